// The zarv program end to end against golden files: new inch and millimetre files created from
// the defaults and saved through the dialogue, the same files loaded and saved again, converted
// in batch from the ASCII and from the binary form, and the screens of that road.
//
// The golden files in data/golden/ are made by gen_golden.py from the documented defaults and
// the record layout; they are never copied from the program's output. The filing date C(112)
// is masked in every comparison. New files of every kind, and a file of an older release loaded,
// are held to the records that gen_new_files.py derives from the editors' documentation
// (new_files.txt), each with its reason.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kvtest;

std::string golden(const std::string &name) { return kvtest::data_file("golden/" + name); }

/* Runs zarv in the folder dir with the arguments and standard input, as a user would. */
ZarvRun run_in(const std::string &dir, const std::vector<std::string> &args, const std::string &input,
               const std::vector<std::string> &env = {})
{
    return run_zarv(args, input, {dir, env});
}

/* Compares a written file with its golden file line by line, naming every differing line. */
void expect_golden(const std::string &written, const std::string &golden_name)
{
    const std::vector<std::string> want = masked_mdfa_lines(golden(golden_name));
    ASSERT_FALSE(want.empty()) << golden_name;
    expect_same_lines(masked_mdfa_lines(written), want, written + " against " + golden_name);
}

/* Creates a file from the defaults and files it. */
std::string create_answers(const std::string &stem, int units) { return create_file(stem, units) + save_and_end(false); }

/* Loads a file with its units and files it over itself. */
std::string edit_answers(const std::string &name) { return load_file(name) + save_and_end(true); }

struct Case {
    const char *stem;
    int units;  // 1 inch, 2 millimetres
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.stem; }

class GoldenFiles : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenFiles, NewFileFromTheDefaultsMatchesTheGoldenAlongWithItsScreens)
{
    const Case c = GetParam();
    const std::string dir = make_dir("work");
    const std::string name = std::string(c.stem) + ".mdfa";
    ZarvRun r = run_in(dir, {}, create_answers(c.stem, c.units));
    EXPECT_EQ(r.status, 0);
    expect_golden(dir + "/" + name, name);

    const std::string want = "\f" + main_menu(true) + create_prompt() + "**creating " + name + "**\n" +
                             units_menu(1) + edit_menu(name, 1) + filing_dialogue(name, false) +
                             main_menu(true);
    EXPECT_EQ(r.out, want);
}

TEST_P(GoldenFiles, LoadedAndSavedAgainGivesTheUpgradedGoldenThenStaysTheSame)
{
    const Case c = GetParam();
    const std::string dir = make_dir("work");
    const std::string name = std::string(c.stem) + ".mdfa";
    const std::string loaded = std::string(c.stem) + "_loaded.mdfa";
    run_in(dir, {}, create_answers(c.stem, c.units));
    expect_golden(dir + "/" + name, name);
    const std::vector<std::string> created = masked_mdfa_lines(dir + "/" + name);

    // Loading a file of the current version settles the suppressions still unset (-1) to 0; a new
    // file has them settled from its creation, so that its first load and save changes nothing.
    ZarvRun r = run_in(dir, {}, edit_answers(c.stem));
    EXPECT_EQ(r.status, 0);
    expect_golden(dir + "/" + name, loaded);
    EXPECT_EQ(masked_mdfa_lines(dir + "/" + name), created);
    const std::string want = "\f" + main_menu(true) + edit_prompt() + "**editing " + name + "**\n" +
                             units_menu(c.units) + edit_menu(name, 1) + filing_dialogue(name, true) +
                             main_menu(true);
    EXPECT_EQ(r.out, want);

    // A second load and save changes nothing, the date aside.
    const std::vector<std::string> first = masked_mdfa_lines(dir + "/" + name);
    r = run_in(dir, {}, edit_answers(name));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(masked_mdfa_lines(dir + "/" + name), first);
}

TEST_P(GoldenFiles, BatchConversionOfTheAsciiFileGivesTheUpgradedGolden)
{
    const Case c = GetParam();
    const std::string src = make_dir("src");
    const std::string dst = make_dir("dst");
    run_in(src, {}, create_answers(c.stem, c.units));
    ZarvRun r = run_in(dst, {"-ou=" + std::string(c.stem), src + "/" + c.stem + ".mdfa"}, "");
    EXPECT_EQ(r.status, 0);
    // Batch shows no screen: only the clear at start.
    EXPECT_EQ(r.out, "\f");
    expect_golden(dst + "/" + c.stem + ".mdfa", std::string(c.stem) + "_loaded.mdfa");
}

/* Writes a binary machine data file from the lines of an ASCII one: one record of 32-bit
   words (count, kind, entry, payload) per line. */
void write_binary(const std::string &ascii, const std::string &binary)
{
    std::vector<int32_t> words;
    for (const std::string &line : lines_of(read_file(ascii))) {
        const size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos) << line;
        const int32_t entry = std::atoi(line.substr(1, comma - 1).c_str());
        std::string value = line.substr(comma + 1);
        std::vector<int32_t> payload;
        int32_t kind = 0;
        switch (line[0]) {
        case 'I':
            kind = 1;
            payload.push_back(std::atoi(value.c_str()));
            break;
        case 'R':
        case 'M': {
            kind = line[0] == 'R' ? 2 : 5;
            const double d = std::strtod(value.c_str(), nullptr);
            int32_t w[2];
            std::memcpy(w, &d, sizeof d);
            payload.assign(w, w + 2);
            break;
        }
        case 'C':
        case 'L': {
            kind = line[0] == 'C' ? 3 : 4;
            if (kind == 4)
                value = value.substr(0, 1);
            value.resize((value.size() + 3) / 4 * 4, '\0');
            payload.resize(value.size() / 4);
            std::memcpy(payload.data(), value.data(), value.size());
            break;
        }
        default:
            FAIL() << "unexpected line " << line;
        }
        words.push_back(static_cast<int32_t>(payload.size() + 3));
        words.push_back(kind);
        words.push_back(entry);
        words.insert(words.end(), payload.begin(), payload.end());
    }
    std::ofstream(binary, std::ios::binary).write(reinterpret_cast<const char *>(words.data()),
                                                  static_cast<std::streamsize>(words.size() * 4));
}

TEST_P(GoldenFiles, BatchConversionOfTheBinaryFormGivesTheUpgradedGolden)
{
    const Case c = GetParam();
    const std::string src = make_dir("src");
    const std::string dst = make_dir("dst");
    const std::string bin = src + "/" + c.stem + ".mdf";
    write_binary(golden(std::string(c.stem) + ".mdfa"), bin);
    ZarvRun r = run_in(dst, {"-ou=" + std::string(c.stem), bin}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\f");
    expect_golden(dst + "/" + c.stem + ".mdfa", std::string(c.stem) + "_loaded.mdfa");
}

TEST(GoldenUnits, AnInchFileSwitchedToMillimetresIsWarnedAndConverted)
{
    const std::string dir = make_dir("work");
    run_in(dir, {}, create_answers("golden_inch", 1));
    // Edit, choose metric units, FILE/TERMINATE, save, overwrite, end, TERMINATE.
    ZarvRun r = run_in(dir, {}, "1\ngolden_inch\n2\n14\n1\n1\n2\n3\n");
    EXPECT_EQ(r.status, 0);
    const size_t units = r.out.find(units_menu(1));
    const size_t warning = r.out.find("WARNING: VERIFY ALL DIMENSIONAL DATA IN MDFA\n");
    const size_t truncation = r.out.find("(SWITCHING INCH/METRIC MAY CAUSE DATA TRUNCATION)\n");
    ASSERT_NE(units, std::string::npos) << r.out;
    EXPECT_NE(warning, std::string::npos) << r.out;
    EXPECT_NE(truncation, std::string::npos) << r.out;
    EXPECT_LT(units, warning);
    EXPECT_LT(warning, truncation);
    EXPECT_LT(truncation, r.out.find(edit_menu("golden_inch.mdfa", 1)));
    expect_golden(dir + "/golden_inch.mdfa", "golden_inch_to_mm.mdfa");
}

TEST(GoldenUpgrade, AMetricFileOfAnOlderReleaseIsUpgradedByBatchConversion)
{
    // Release 11.0.8: suppressions left at -1 become 3 and 2, the tool and rotation entries of
    // that release are brought up to date, and the dimensional values go to inches and back.
    const std::string src = make_dir("src");
    const std::string dst = make_dir("dst");
    write_file(src + "/old_1108.mdfa", read_file(golden("old_1108.mdfa")));
    ZarvRun r = run_in(dst, {"-ou=old_1108_converted", src + "/old_1108.mdfa"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\f");
    expect_golden(dst + "/old_1108_converted.mdfa", "old_1108_converted.mdfa");
}

TEST(GoldenHistory, SavesWithTheRevisionHistoryKeptAddNumberedLines)
{
    const std::string dir = make_dir("work");
    const std::string name = "golden_history.mdfa";
    // An empty comment is asked again; a long one is cut to 24 characters.
    ZarvRun r = run_in(dir, {}, "2\ngolden_history\n1\n14\n1\n\nFIRST REVISION OF THE GOLDEN FILE\n2\n3\n",
                         {"KVII_RVX_REV_HISTORY=yes"});
    EXPECT_EQ(r.status, 0);
    const std::string question = "REVISION COMMENT[24 characters <CR>]?\n";
    EXPECT_NE(r.out.find("SAVING " + name + "\n" + question + question + "\n     FILE/TERMINATE"), std::string::npos)
        << r.out;
    expect_golden(dir + "/" + name, "golden_history.mdfa");

    // Edit, keep the units, FILE/TERMINATE, save, overwrite, the comment, end, TERMINATE.
    r = run_in(dir, {}, "1\ngolden_history\n\n14\n1\n1\nSECOND\n2\n3\n", {"KVII_RVX_REV_HISTORY=yes"});
    EXPECT_EQ(r.status, 0);
    expect_golden(dir + "/" + name, "golden_history_2.mdfa");
}

TEST(GoldenFullFile, BatchConversionOfAFileWithEveryArraySetMatchesTheGolden)
{
    // Every entry set, long texts over continuation lines, the whole revision history: the
    // conversion keeps them, lays out the listing columns again and stamps the version.
    const std::string src = make_dir("src");
    const std::string dst = make_dir("dst");
    write_file(src + "/full_input.mdfa", read_file(golden("full_input.mdfa")));
    ZarvRun r = run_in(dst, {"-ou=full_converted", src + "/full_input.mdfa"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\f");
    expect_golden(dst + "/full_converted.mdfa", "full_converted.mdfa");

    // Converting the result again changes nothing but the name.
    r = run_in(src, {"-ou=full_converted", dst + "/full_converted.mdfa"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(masked_mdfa_lines(src + "/full_converted.mdfa"), masked_mdfa_lines(dst + "/full_converted.mdfa"));
}

TEST_P(GoldenFiles, EditingTheBinaryFormSavesTheAsciiFile)
{
    const Case c = GetParam();
    const std::string dir = make_dir("work");
    const std::string bin_name = std::string(c.stem) + ".mdf";
    const std::string name = std::string(c.stem) + ".mdfa";
    write_binary(golden(name), dir + "/" + bin_name);
    // The name without extension finds the binary file when there is no ASCII one.
    ZarvRun r = run_in(dir, {}, "1\n" + std::string(c.stem) + "\n\n14\n1\n2\n3\n");
    EXPECT_EQ(r.status, 0);
    const std::string want = "\f" + main_menu(true) + edit_prompt() + "**editing " + bin_name + "**\n" +
                             units_menu(c.units) + edit_menu(name, 1) + filing_dialogue(name, false) +
                             main_menu(true);
    EXPECT_EQ(r.out, want);
    expect_golden(dir + "/" + name, std::string(c.stem) + "_loaded.mdfa");
}

INSTANTIATE_TEST_SUITE_P(Units, GoldenFiles, ::testing::Values(Case{"golden_inch", 1}, Case{"golden_mm", 2}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.stem); });

// ---- new files of every kind ---------------------------------------------------------------------

/* One kind of new file: its section in new_files.txt, the units answered, what the machine tool
   type editor (edit menu item 1) is answered (empty: the editor is not entered; a new file is a
   mill), or, for a file of an older release, the file that is converted in batch. */
struct Kind {
    const char *name;
    int units;
    const char *machine_type;
    const char *converted = nullptr;
};

void PrintTo(const Kind &k, std::ostream *os) { *os << k.name; }

/* The records of a section of new_files.txt: entry to value, and each entry's reason. */
struct Expected {
    std::vector<std::pair<std::string, std::string>> records;
    std::map<std::string, std::string> why;
};

Expected expected_records(const std::string &section)
{
    Expected e;
    bool in = false;
    for (const std::string &line : lines_of(read_file(golden("new_files.txt")))) {
        if (!line.empty() && line[0] == '[') {
            in = line == "[" + section + "]";
            continue;
        }
        if (!in || line.empty() || line[0] == '#')
            continue;
        const size_t hash = line.find("  # ");
        const std::string record = line.substr(0, hash);
        const std::string entry = record.substr(0, record.find(','));
        e.records.emplace_back(entry, record.substr(record.find(',') + 1));
        e.why[entry] = hash == std::string::npos ? "" : line.substr(hash + 4);
    }
    return e;
}

/* Whether a record is one that the list leaves out: the header, the filing stamps, the listing
   layout and the output order list that filing completes at every save. */
bool left_out(const std::string &entry)
{
    const long n = std::strtol(entry.c_str() + 1, nullptr, 10);
    if (entry[0] == 'C')
        return n == 0 || n == 6 || n == 7 || n == 111 || n == 112 || n == 490;
    if (entry[0] == 'I')
        return n == 8005 || (n >= 439 && n <= 513) || (n >= 591 && n <= 620) || (n >= 5949 && n <= 6548) ||
               (n >= 7224 && n <= 7898);
    return false;
}

class NewFiles : public ::testing::TestWithParam<Kind> {};

TEST_P(NewFiles, HoldWhatEveryEditorLeftWithItsShownAnswersDerivesNoMoreNoLess)
{
    // A new file of every kind (the machine tool type chosen, the set-up editor it runs left with
    // the answers it shows) and a file of an older release loaded, saved as they are: they hold
    // the records that new_files.txt derives from the editors' documentation, with the values it
    // gives, and no other (the filing stamps and the listing layout aside).
    const Kind k = GetParam();
    const std::string dir = make_dir("work");
    const std::string name = std::string(k.name) + ".mdfa";
    if (k.converted) {
        const std::string src = make_dir("src");
        write_file(src + "/" + k.converted, read_file(golden(k.converted)));
        ZarvRun r = run_in(dir, {"-ou=" + std::string(k.name), src + "/" + k.converted}, "");
        ASSERT_EQ(r.status, 0) << r.out;
    } else {
        const std::string type = *k.machine_type ? "1\n" + std::string(k.machine_type) : "";
        ZarvRun r = run_in(dir, {}, create_file(k.name, k.units) + type + save_and_end(false));
        ASSERT_EQ(r.status, 0) << r.out;
    }
    const Expected want = expected_records(k.name);
    ASSERT_FALSE(want.records.empty()) << k.name;
    std::map<std::string, std::string> got;
    for (const std::string &r : mdfa_records(dir + "/" + name)) {
        const std::string entry = r.substr(0, r.find(','));
        if (!left_out(entry))
            got[entry] = r.substr(r.find(',') + 1);
    }
    for (const auto &[entry, value] : want.records) {
        const auto it = got.find(entry);
        if (it == got.end())
            ADD_FAILURE() << k.name << " lacks " << entry << "," << value << "  (" << want.why.at(entry) << ")";
        else if (it->second != value)
            ADD_FAILURE() << k.name << " holds " << entry << "," << it->second << " for " << value << "  ("
                          << want.why.at(entry) << ")";
    }
    for (const auto &[entry, value] : got)
        if (!want.why.count(entry))
            ADD_FAILURE() << k.name << " holds " << entry << "," << value << ", which no editor derives";
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, NewFiles,
    ::testing::Values(Kind{"mill_inch", 1, ""}, Kind{"mill_mm", 2, ""}, Kind{"lathe_inch", 1, "1\n"},
                      Kind{"lathe_mm", 2, "1\n"}, Kind{"merge1_inch", 1, "2\n\n\n\n"},
                      Kind{"merge2_inch", 1, "2\n2\n\n\n\n\n"}, Kind{"merge3_inch", 1, "2\n3\n\n\n"},
                      Kind{"punch_inch", 1, "4\n\n"}, Kind{"edm2_inch", 1, "5\n1\n"},
                      Kind{"edm4_inch", 1, "5\n2\n\n"}, Kind{"centre_inch", 1, "6\n\n"},
                      Kind{"upgraded_1109_inch", 1, "", "old_1109.mdfa"}),
    [](const ::testing::TestParamInfo<Kind> &i) { return std::string(i.param.name); });

}  // namespace
