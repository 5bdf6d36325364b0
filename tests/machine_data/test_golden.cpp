// The zarv program end to end against golden files: new inch and millimetre files created from
// the defaults and saved through the dialogue, the same files loaded and saved again, converted
// in batch from the ASCII and from the binary form, and the screens of that road.
//
// The golden files in data/golden/ are made by gen_golden.py from the documented defaults and
// the record layout; they are never copied from the program's output. The filing date C(112)
// is masked in every comparison.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kv_test_support.h"

extern char **environ;

namespace {

struct ZarvRun {
    std::string out;
    int status = -1;
};

std::string tmp(const std::string &name) { return std::string(std::getenv("KVII_TMP_DIR")) + "/" + name; }

std::string golden(const std::string &name) { return kvtest::staged(KV_TEST_DATA_DIR "/golden/" + name); }

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

/* Runs zarv in the directory dir with the arguments and standard input, as a user would. */
ZarvRun run_zarv(const std::string &dir, const std::vector<std::string> &args, const std::string &input,
                 const std::vector<std::string> &extra_env = {})
{
    const std::string in = tmp("zarv_in.txt");
    const std::string out = tmp("zarv_out.txt");
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    const std::string zarv = kvtest::staged(KV_ZARV_PATH);
    std::vector<std::string> argv_s{zarv};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::mkdir(tmp("root").c_str(), 0700);
    std::vector<std::string> env_s{"KVII_CHECKING_LEVEL=0", "LC_ALL=C", "KVII_ROOT_DIR=" + tmp("root")};
    env_s.insert(env_s.end(), extra_env.begin(), extra_env.end());
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "KVII_CHECKING_LEVEL=", 20) != 0 && std::strncmp(*e, "LC_ALL=", 7) != 0 &&
            std::strncmp(*e, "KVII_ROOT_DIR=", 14) != 0 && std::strncmp(*e, "KVII_RVX_REV_HISTORY=", 21) != 0 &&
            std::strncmp(*e, "KVII_MDF_DIR=", 13) != 0)
            env_s.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ZarvRun r;
    EXPECT_EQ(posix_spawn(&pid, zarv.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int ws = 0;
    EXPECT_EQ(waitpid(pid, &ws, 0), pid);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = slurp(out);
    return r;
}

std::string make_dir(const std::string &name)
{
    const std::string d = tmp(name);
    ::mkdir(d.c_str(), 0700);
    return d;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> v;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);)
        v.push_back(l);
    return v;
}

/* The lines of an ASCII machine data file with the filing date masked, and the login, date
   and time columns of revision history lines. What is masked must have its form. */
std::vector<std::string> masked_lines(const std::string &path)
{
    std::vector<std::string> v = lines_of(slurp(path));
    static const std::regex date_line(R"(C112,(\d\d [A-Z]{3} \d\d|DD MON YY)  )");
    static const std::regex when(R"( (\d\d[A-Z]{3}\d\d \d\d:\d\d|DDMONYY HH:MM) )");
    for (std::string &l : v)
        if (l.rfind("C112,", 0) == 0) {
            EXPECT_TRUE(std::regex_match(l, date_line)) << path << ": " << l;
            l = "C112,<date>";
        } else if (l[0] == 'H') {
            const size_t at = l.find(',') + 1;
            EXPECT_GE(l.size(), at + 28) << path << ": " << l;
            if (l.size() < at + 28)
                continue;
            EXPECT_NE(l[at + 4], ' ') << "login column: " << l;
            EXPECT_TRUE(std::regex_match(l.substr(at + 13, 15), when)) << path << ": " << l;
            l.replace(at + 4, 24, 24, '#');
        }
    return v;
}

/* Compares a written file with its golden file line by line, naming every differing line. */
void expect_golden(const std::string &written, const std::string &golden_name)
{
    const std::vector<std::string> got = masked_lines(written);
    const std::vector<std::string> want = masked_lines(golden(golden_name));
    ASSERT_FALSE(want.empty()) << golden_name;
    EXPECT_EQ(got.size(), want.size()) << written << " against " << golden_name;
    int reported = 0;
    for (size_t i = 0; i < std::max(got.size(), want.size()) && reported < 20; ++i) {
        const std::string g = i < got.size() ? got[i] : "<none>";
        const std::string w = i < want.size() ? want[i] : "<none>";
        if (g != w) {
            ADD_FAILURE() << golden_name << " line " << i + 1 << ": written '" << g << "', golden '" << w << "'";
            ++reported;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Screens of the main road, written from the texts the program must show.

std::string main_menu(bool clear)
{
    std::string s = clear ? "\f" : "";
    s += "\n     ZARV VERSION 16.0.3\n\n";
    s += "  1. EDIT AN MDFA/MDF        \n";
    s += "  2. CREATE NEW MDFA         \n";
    s += "  3. TERMINATE               \n";
    s += "\nENTER SELECTION:\n";
    return s;
}

std::string pad(const std::string &s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); }

std::string create_prompt()
{
    return pad("FILE NAME (default extension: mdfa)", 47) + "\n" + pad("MDFA TO CREATE?", 47) + "\n";
}

std::string edit_prompt()
{
    return pad("FILE NAME (default extension:1st=mdfa, 2nd=mdf)", 47) + "\n" + pad("MDFA/MDF TO EDIT?", 47) + "\n";
}

std::string units_menu(int dflt)
{
    std::string s = "\f\n       SELECT THE INPUT DATA TYPE\n\n";
    s += std::string("  1.") + (dflt == 1 ? ">" : " ") + pad("ALL DATA VALUES ARE ENTERED IN INCH UNITS", 45) + "\n";
    s += std::string("  2.") + (dflt == 2 ? ">" : " ") + pad("ALL DATA VALUES ARE ENTERED ON METRIC UNITS", 45) + "\n";
    return s + "\nENTER SELECTION:\n";
}

std::string edit_menu(const std::string &name, int dflt)
{
    static const char *const items[] = {"MACHINE TOOL TYPE - MILL",
                                        "MACHINE TOOL COORDINATE AXES VALIDITY",
                                        "PREPARATORY, AUXILIARY, AND EVENT CODE FORMATS",
                                        "MACHINE TOOL MOTION CONTROL",
                                        "POSTPROCESSOR COMMANDS",
                                        "LISTING AND PUNCH CONTROL",
                                        "LISTING COMMENTARY DATA",
                                        "INITIAL CODES",
                                        "RUN TIME OPTIONS",
                                        "EDIT WORD ADDRESS CHARACTER OUTPUT SEQUENCE",
                                        "OUTPUT FILE VALIDATION",
                                        "PRINT MDF SUMMARY",
                                        "RENAME FILE",
                                        "FILE/TERMINATE"};
    std::string s = "\f\n     GENERATE MDFA   FILE " + name.substr(0, 24) + "\n\n";
    for (int i = 1; i <= 14; ++i) {
        char num[8];
        std::snprintf(num, sizeof num, "%3d.", i);
        s += num + std::string(i == dflt ? ">" : " ") + pad(items[i - 1], 50) + "\n";
    }
    return s + "\nENTER SELECTION:\n";
}

std::string two_items(const std::string &title, const char *a, const char *b, bool clear)
{
    std::string s = clear ? "\f" : "";
    s += "\n" + title + "\n\n";
    s += "  1. " + pad(a, 50) + "\n";
    s += "  2. " + pad(b, 50) + "\n";
    return s + "\nENTER SELECTION:\n";
}

/* The filing dialogue: save, (overwrite), saving line, end the editing session. */
std::string filing_dialogue(const std::string &name, bool overwrite)
{
    const std::string title = "     FILE/TERMINATE    FILE " + name;
    std::string s = two_items(title, "SAVE CURRENT MDFA", "DO NOT SAVE MDFA", true);
    if (overwrite)
        s += two_items("NAME ALREADY EXISTS. OVERWRITE?", "YES", "NO", true);
    s += "SAVING " + name + "\n";
    s += two_items(title, "CONTINUE EDITING CURRENT MDFA", "TERMINATE EDITING SESSION", false);
    return s;
}

/* Answers: create (2), the name, the units, FILE/TERMINATE (14), save (1), end editing (2),
   then TERMINATE (3). */
std::string create_answers(const std::string &stem, int units)
{
    return "2\n" + stem + "\n" + std::to_string(units) + "\n14\n1\n2\n3\n";
}

/* Answers: edit (1), the name, the units as loaded (empty), FILE/TERMINATE, save, overwrite
   (1), end editing, TERMINATE. */
std::string edit_answers(const std::string &name) { return "1\n" + name + "\n\n14\n1\n1\n2\n3\n"; }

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
    ZarvRun r = run_zarv(dir, {}, create_answers(c.stem, c.units));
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
    run_zarv(dir, {}, create_answers(c.stem, c.units));
    expect_golden(dir + "/" + name, name);

    // Loading a file of the current version sets the suppressions still at -1 to 0; saving
    // writes them as differences from the defaults.
    ZarvRun r = run_zarv(dir, {}, edit_answers(c.stem));
    EXPECT_EQ(r.status, 0);
    expect_golden(dir + "/" + name, loaded);
    const std::string want = "\f" + main_menu(true) + edit_prompt() + "**editing " + name + "**\n" +
                             units_menu(c.units) + edit_menu(name, 1) + filing_dialogue(name, true) +
                             main_menu(true);
    EXPECT_EQ(r.out, want);

    // A second load and save changes nothing, the date aside.
    const std::vector<std::string> first = masked_lines(dir + "/" + name);
    r = run_zarv(dir, {}, edit_answers(name));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(masked_lines(dir + "/" + name), first);
}

TEST_P(GoldenFiles, BatchConversionOfTheAsciiFileGivesTheUpgradedGolden)
{
    const Case c = GetParam();
    const std::string src = make_dir("src");
    const std::string dst = make_dir("dst");
    run_zarv(src, {}, create_answers(c.stem, c.units));
    ZarvRun r = run_zarv(dst, {"-ou=" + std::string(c.stem), src + "/" + c.stem + ".mdfa"}, "");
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
    for (const std::string &line : lines_of(slurp(ascii))) {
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
    ZarvRun r = run_zarv(dst, {"-ou=" + std::string(c.stem), bin}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\f");
    expect_golden(dst + "/" + c.stem + ".mdfa", std::string(c.stem) + "_loaded.mdfa");
}

TEST(GoldenUnits, AnInchFileSwitchedToMillimetresIsWarnedAndConverted)
{
    const std::string dir = make_dir("work");
    run_zarv(dir, {}, create_answers("golden_inch", 1));
    // Edit, choose metric units, FILE/TERMINATE, save, overwrite, end, TERMINATE.
    ZarvRun r = run_zarv(dir, {}, "1\ngolden_inch\n2\n14\n1\n1\n2\n3\n");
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
    std::ofstream(src + "/old_1108.mdfa", std::ios::binary) << slurp(golden("old_1108.mdfa"));
    ZarvRun r = run_zarv(dst, {"-ou=old_1108_converted", src + "/old_1108.mdfa"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\f");
    expect_golden(dst + "/old_1108_converted.mdfa", "old_1108_converted.mdfa");
}

TEST(GoldenHistory, SavesWithTheRevisionHistoryKeptAddNumberedLines)
{
    const std::string dir = make_dir("work");
    const std::string name = "golden_history.mdfa";
    // An empty comment is asked again; a long one is cut to 24 characters.
    ZarvRun r = run_zarv(dir, {}, "2\ngolden_history\n1\n14\n1\n\nFIRST REVISION OF THE GOLDEN FILE\n2\n3\n",
                         {"KVII_RVX_REV_HISTORY=yes"});
    EXPECT_EQ(r.status, 0);
    const std::string question = "REVISION COMMENT[24 characters <CR>]?\n";
    EXPECT_NE(r.out.find("SAVING " + name + "\n" + question + question + "\n     FILE/TERMINATE"), std::string::npos)
        << r.out;
    expect_golden(dir + "/" + name, "golden_history.mdfa");

    // Edit, keep the units, FILE/TERMINATE, save, overwrite, the comment, end, TERMINATE.
    r = run_zarv(dir, {}, "1\ngolden_history\n\n14\n1\n1\nSECOND\n2\n3\n", {"KVII_RVX_REV_HISTORY=yes"});
    EXPECT_EQ(r.status, 0);
    expect_golden(dir + "/" + name, "golden_history_2.mdfa");
}

TEST(GoldenFullFile, BatchConversionOfAFileWithEveryArraySetMatchesTheGolden)
{
    // Every entry set, long texts over continuation lines, the whole revision history: the
    // conversion keeps them, lays out the listing columns again and stamps the version.
    const std::string src = make_dir("src");
    const std::string dst = make_dir("dst");
    std::ofstream(src + "/full_input.mdfa", std::ios::binary) << slurp(golden("full_input.mdfa"));
    ZarvRun r = run_zarv(dst, {"-ou=full_converted", src + "/full_input.mdfa"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\f");
    expect_golden(dst + "/full_converted.mdfa", "full_converted.mdfa");

    // Converting the result again changes nothing but the name.
    r = run_zarv(src, {"-ou=full_converted", dst + "/full_converted.mdfa"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(masked_lines(src + "/full_converted.mdfa"), masked_lines(dst + "/full_converted.mdfa"));
}

TEST_P(GoldenFiles, EditingTheBinaryFormSavesTheAsciiFile)
{
    const Case c = GetParam();
    const std::string dir = make_dir("work");
    const std::string bin_name = std::string(c.stem) + ".mdf";
    const std::string name = std::string(c.stem) + ".mdfa";
    write_binary(golden(name), dir + "/" + bin_name);
    // The name without extension finds the binary file when there is no ASCII one.
    ZarvRun r = run_zarv(dir, {}, "1\n" + std::string(c.stem) + "\n\n14\n1\n2\n3\n");
    EXPECT_EQ(r.status, 0);
    const std::string want = "\f" + main_menu(true) + edit_prompt() + "**editing " + bin_name + "**\n" +
                             units_menu(c.units) + edit_menu(name, 1) + filing_dialogue(name, false) +
                             main_menu(true);
    EXPECT_EQ(r.out, want);
    expect_golden(dir + "/" + name, std::string(c.stem) + "_loaded.mdfa");
}

INSTANTIATE_TEST_SUITE_P(Units, GoldenFiles, ::testing::Values(Case{"golden_inch", 1}, Case{"golden_mm", 2}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.stem); });

}  // namespace
