// Damaged machine data files through zarv, batch and interactive: each fails or skips with its
// file and line, while a file without its header line is read like any other; saving is a fixed point (a file converted again is the same file, every real
// reads back bit for bit, texts byte for byte); the session's scratch file lives in the
// temporary directory, so a file in a directory the user cannot write converts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <torvo/sys.h>

#include "machine_data/model/mdftemp.h"
#include "tools/kv_fs_support.h"
#include "tools/zarv_kit.h"

namespace {

using kvtest::exists;
using kvtest::mdfa_record;
using kvtest::mdfa_text;
using kvtest::read_file;
using kvtest::tmp;
using kvtest::write_file;

/* The 1-based number of the first line of text that starts with start. */
int line_of(const std::string &text, const std::string &start)
{
    const size_t at = text.find("\n" + start);
    return at == std::string::npos ? 0 : 2 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

/* The line count of a text plus one: the number of a last line that has no end of line. */
int last_line(const std::string &text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

/* A record skipped with the reason, as the screen names it. */
std::string skipped(const std::string &file, int line, const std::string &why, const std::string &record)
{
    return " " + file + " line " + std::to_string(line) + ": " + why + "\n RECORD " + record + " WILL BE IGNORED\n";
}

std::string random_bytes(size_t n)
{
    std::mt19937 gen(12345);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen() & 0xff);
    return s;
}

struct DamageCase {
    std::string name;     // the file's name
    std::string bytes;    // its content
    std::string message;  // what the screen must hold
    int batch_status;     // 0 written, 3 nothing written, 4 written with records skipped
    std::vector<std::string> absent; // entries the output must not hold
    std::vector<std::string> present = {}; // records the output must hold, besides I1,3
};

std::vector<DamageCase> damage_cases()
{
    std::vector<DamageCase> v;
    v.push_back({"e.mdfa", "", " e.mdfa line 1: MDF FILE IS EMPTY\n", 3, {}});
    v.push_back({"j.mdfa", random_bytes(3000), " j.mdfa line 1: MDF FILE IS NOT TEXT\n", 3, {}});
    {
        const std::string t = mdfa_text({"I1,3", std::string("C5,a\0b", 6)});
        v.push_back({"nul.mdfa", t, " nul.mdfa line " + std::to_string(line_of(t, "C5,")) + ": MDF FILE IS NOT TEXT\n", 3, {}});
    }
    {
        // No header line: the first line is a record like any other. A hand-made file; one whose
        // header another program wrote; one of an older release, upgraded (its L777 is set).
        v.push_back({"nohead.mdfa", "I8005,1603\nI1,3\n", "", 0, {}});
        v.push_back({"first.mdfa", "I1,3\nI8005,1603\n", "", 0, {}});
        v.push_back({"other.mdfa", "C0,$$MDFGEN 2.1 EXPORT\nI8005,1603\nI1,3\n", "", 0, {}});
        v.push_back({"older.mdfa", "I8005,1200\nI1,3\n", "", 0, {}, {"L777,T"}});
        // Lines skipped before the first record are named when a record comes, in their order.
        v.push_back({"hand.mdfa", "# lathe 3, made by hand\nI1,3\nX1,1\n",
                     skipped("hand.mdfa", 1, "INVALID RECORD FORMAT IN MDF FILE", "# lathe 3, made by hand") +
                         skipped("hand.mdfa", 3, "INVALID RECORD FORMAT IN MDF FILE", "X1,1"),
                     4, {}});
    }
    {
        // Text without one line of a record's form: refused with one message, the skipped lines
        // unnamed. A letter whose lines begin with record letters (held without a comma, an
        // entry that is no number, a C line continued by a last line without its end), and a
        // program source.
        v.push_back({"letter.mdfa", "Dear Sir,\nI hope the new lathe runs well\nRegards, and\nCheers,\nMike",
                     " letter.mdfa: MDF FILE HAS NO MACHINE DATA RECORD\n", 3, {}});
        v.push_back({"prog.mdfa", "#include <stdio.h>\nint main(void)\n{\n    puts(\"I1,3\");\n    return 0;\n}\n",
                     " prog.mdfa: MDF FILE HAS NO MACHINE DATA RECORD\n", 3, {}});
    }
    {
        // A good file cut short inside a line, and one cut before the comma of its last record.
        // A last line without its end of line is refused, and the message says why: a file cut
        // there and a complete file made by hand without its final end of line look alike.
        const std::string no_end = "LAST LINE OF MDF FILE HAS NO END OF LINE: THE FILE MAY BE CUT SHORT; A "
                                   "COMPLETE FILE ENDS WITH AN END OF LINE\n";
        const std::string whole = read_file(kvtest::golden_file("golden_inch.mdfa"));
        const std::string cut = whole.substr(0, whole.find('\n', whole.size() / 2) - 3);
        v.push_back({"cut.mdfa", cut, " cut.mdfa line " + std::to_string(last_line(cut)) + ": " + no_end, 3, {}});
        v.push_back({"noeol.mdfa", "I8005,1603\nI1,3", " noeol.mdfa line 2: " + no_end, 3, {}});
        const std::string comma = mdfa_text({"I1,3", "R85"});
        v.push_back({"comma.mdfa", comma, " comma.mdfa line " + std::to_string(line_of(comma, "R85")) + ": LAST LINE OF MDF FILE IS CUT SHORT\n", 3, {}});
    }
    {
        // Values that do not parse, entries outside their arrays: skipped, the rest converts.
        const std::vector<std::pair<std::string, std::string>> bad = {
            {"I136,abc", "INVALID VALUE IN MDF FILE"},        {"R852,1e999", "INVALID VALUE IN MDF FILE"},
            {"R853,NaN", "INVALID VALUE IN MDF FILE"},         {"R854,0x10", "INVALID VALUE IN MDF FILE"},
            {"I137,1.5", "INVALID VALUE IN MDF FILE"},         {"I138,4294967297", "INVALID VALUE IN MDF FILE"},
            {"R4294967297,1.5", "INVALID ENTRY NUMBER IN MDF FILE"}, {"I8108,1", "INVALID ENTRY NUMBER IN MDF FILE"},
        };
        std::vector<std::string> records{"I1,3"};
        for (const auto &b : bad)
            records.push_back(b.first);
        const std::string t = mdfa_text(records);
        std::string message;
        std::vector<std::string> absent{"I136", "R852", "R853", "R854", "I137", "I138", "I8108", "R4294967297"};
        for (const auto &b : bad)
            message += skipped("bad.mdfa", line_of(t, b.first), b.second, b.first);
        v.push_back({"bad.mdfa", t, message, 4, absent});
        // R1 is not set by the entry that wraps to it.
        v.back().absent.push_back("R1");
    }
    {
        // After ten invalid records one line counts the rest.
        std::vector<std::string> records;
        for (int i = 0; i < 13; ++i)
            records.push_back("X" + std::to_string(i) + ",1");
        std::vector<std::string> lines = records;
        lines.push_back("I1,3");
        const std::string t = mdfa_text(lines);
        std::string message;
        for (size_t i = 0; i < 10; ++i)
            message += skipped("many.mdfa", line_of(t, records[i]), "INVALID RECORD FORMAT IN MDF FILE", records[i]);
        message += " many.mdfa: 3 MORE INVALID RECORDS SKIPPED\n";
        v.push_back({"many.mdfa", t, message, 4, {}});
    }
    {
        // A value of 100000 digits is too large for any field: refused, never written as stars.
        const std::string digits = "R5," + std::string(100000, '7') + ".0";
        const std::string t = mdfa_text({digits, "I1,3"});
        v.push_back({"long.mdfa", t, skipped("long.mdfa", 3, "RECORD TOO LONG IN MDF FILE", digits.substr(0, 80) + "..."), 4, {"R5"}});
    }
    return v;
}

TEST(MdfDamage, DamagedFilesFailAndInvalidRecordsAreSkippedWithTheirFileAndLine)
{
    for (const DamageCase &c : damage_cases()) {
        SCOPED_TRACE(c.name);
        write_file(tmp(c.name), c.bytes);
        const std::string out = tmp("out_" + c.name);
        ::unlink(out.c_str());
        // Batch conversion.
        kvtest::ZarvRun r = kvtest::run_zarv({c.name, "-ou=" + out}, "");
        EXPECT_EQ(r.status, c.batch_status) << r.out;
        EXPECT_EQ(r.out, "\f" + c.message);
        EXPECT_EQ(exists(out), c.batch_status != 3);
        if (c.batch_status != 3) {
            EXPECT_EQ(mdfa_record(out, "I1"), "I1,3");
            for (const std::string &e : c.absent)
                EXPECT_EQ(mdfa_record(out, e), "") << e;
            for (const std::string &r : c.present)
                EXPECT_EQ(mdfa_record(out, r.substr(0, r.find(','))), r);
            // The writer puts its own header first.
            EXPECT_EQ(read_file(out).rfind("C0,$$ZARV REL = ", 0), 0u);
        }
        // An interactive load: a failure returns to the main menu (not cleared) with the data
        // as they were; skipped records are named and the load goes on to the units.
        r = kvtest::run_zarv({}, kvtest::load_file(c.name) + (c.batch_status == 3 ? "3\n" : kvtest::end_without_saving()));
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string head = kvtest::edit_prompt() + "**editing " + c.name + "**\n" + c.message;
        EXPECT_NE(r.out.find(head + (c.batch_status == 3 ? kvtest::main_menu(false) : kvtest::units_menu(1))),
                  std::string::npos)
            << r.out;
    }
}

TEST(MdfDamage, SavingIsAFixedPoint)
{
    // Reals that ten decimals do not all hold, at the ends of a real's field, and a text of
    // UTF-8; each must read back to the double its text gives (strtod), and a file converted
    // again must be the same file.
    const std::vector<std::string> reals = {
        "R5,1000000000000000.0", "R6,1000000.0", "R7,10000000.0", "R8,.1", "R9,.30000000000000004",
        "R10,-.50", "R11,123456.789", "R12,1" + std::string(199, '0') + ".0",
        "R13,." + std::string(199, '0') + "1", "R14,." + std::string(150, '0') + "123456789",
        "R15,-2.2250738585", "R16,99999999999999.99", "R17,.3333333333333333"};
    std::vector<std::string> records = reals;
    records.push_back("C5,\xc3\x89" "cole");
    const std::string input = mdfa_text(records);
    for (const char *units : {"inches", "millimeters"}) {
        SCOPED_TRACE(units);
        std::string text = input;
        if (std::string(units) == "millimeters")
            text = kvtest::with_records(text, {"L756,F", "M1,99.99", "M5,.0012", "M21,2539.99746", "M3,25.4"});
        text.replace(text.find("inches"), 6, units);
        write_file(tmp("fp.mdfa"), text);
        kvtest::ZarvRun r = kvtest::run_zarv({"fp.mdfa", "-ou=once"}, "");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string once = read_file(tmp("once.mdfa"));
        write_file(tmp("first.mdfa"), once);
        r = kvtest::run_zarv({"once.mdfa", "-ou=once"}, "");
        ASSERT_EQ(r.status, 0) << r.out;
        kvtest::expect_same_lines(kvtest::masked_mdfa_lines(tmp("once.mdfa")),
                                  kvtest::masked_mdfa_lines(tmp("first.mdfa")), "converted again");
        const auto date_free = [](std::string s) {
            const size_t at = s.find("\nC112,");
            return at == std::string::npos ? s : s.erase(at, s.find('\n', at + 1) - at);
        };
        EXPECT_TRUE(date_free(read_file(tmp("once.mdfa"))) == date_free(once)) << "converted again: not the same bytes";
        std::vector<std::string> all = reals;
        if (std::string(units) == "millimeters")
            all.insert(all.end(), {"M1,99.99", "M5,.0012", "M21,2539.99746", "M3,25.4"});
        for (const std::string &rec : all) {
            const std::string entry = rec.substr(0, rec.find(','));
            const std::string got = mdfa_record(tmp("once.mdfa"), entry);
            const double want = std::strtod(rec.c_str() + entry.size() + 1, nullptr);
            if (got.empty()) {
                ADD_FAILURE() << entry << " not written";
                continue;
            }
            const double back = std::strtod(got.c_str() + entry.size() + 1, nullptr);
            EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0) << rec << " written " << got;
            EXPECT_LE(got.size(), 264u) << got;
        }
        const std::string c5 = mdfa_record(tmp("once.mdfa"), "C5");
        EXPECT_EQ(c5.substr(0, 9), "C5,\xc3\x89" "cole") << c5;
    }
}

/* A file of the oldest layout (no version record) is upgraded by its first conversion; the
   output codes the upgrade rebuilds from their numbers hold their defaults, and are not written:
   converted again, the file is the same. */
TEST(MdfDamage, AFileWithoutAVersionIsTheSameFileConvertedAgain)
{
    std::string text = mdfa_text({"I1,1", "R7,1.0"});
    text.erase(text.find("I8005,1603\n"), 11);
    write_file(tmp("old.mdfa"), text);
    kvtest::ZarvRun r = kvtest::run_zarv({"old.mdfa", "-ou=once"}, "");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(mdfa_record(tmp("once.mdfa"), "I8005"), "I8005,1603");
    r = kvtest::run_zarv({"once.mdfa", "-ou=twice"}, "");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> once = kvtest::masked_mdfa_lines(tmp("once.mdfa"));
    std::vector<std::string> twice = kvtest::masked_mdfa_lines(tmp("twice.mdfa"));
    // C(6) holds the name of the output, the only difference the two may have
    const auto without_name = [](std::vector<std::string> &lines) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string &l) { return l.rfind("C6,", 0) == 0; }),
                    lines.end());
    };
    without_name(once);
    without_name(twice);
    kvtest::expect_same_lines(twice, once, "converted again");
}

/* A file in a directory the user may read but not write converts: the scratch file goes to the
   temporary directory (KVII_TMP_DIR, else TMPDIR, else /tmp), never beside the file; one that
   cannot be made there names the directory and the reason. */
TEST(MdfDamage, ScratchFileLivesInTheTemporaryDirectory)
{
    const std::string ro = kvtest::make_dir("ro");
    write_file(ro + "/lathe1.mdfa", mdfa_text({"I1,3"}));
    const std::string scratch = kvtest::make_dir("scratch");
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    const std::string out = tmp("lathe_out.mdfa");
    // KVII_TMP_DIR empty: TMPDIR names the temporary directory.
    kvtest::ZarvRun r = kvtest::run_zarv({"lathe1.mdfa", "-ou=" + out}, "", {ro, {"KVII_TMP_DIR=", "TMPDIR=" + scratch}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(mdfa_record(out, "I1"), "I1,3");
    EXPECT_EQ(kvtest::names_in(ro), std::set<std::string>{"lathe1.mdfa"});
    EXPECT_EQ(kvtest::names_in(scratch), std::set<std::string>{});
    ::chmod(ro.c_str(), 0700);
}

/* A temporary directory that cannot be written (the system log is already open there): the
   scratch file is refused, naming the directory and the reason. */
TEST(MdfDamage, ScratchFileThatCannotBeMadeNamesTheDirectory)
{
    SYS_init_basics();
    const std::string dir = kvtest::tmp_dir();
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    md::TempMdf temp;
    const bool made = temp.create();
    temp.remove();
    ::chmod(dir.c_str(), 0700);
    if (::geteuid() == 0)
        GTEST_SKIP() << "as root every directory is writable; the .user variant checks the refusal";
    EXPECT_FALSE(made);
    EXPECT_EQ(temp.failure(), dir + ": Permission denied");
}

} // namespace
