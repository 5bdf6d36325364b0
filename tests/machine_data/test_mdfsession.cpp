// Opening, filing and renaming machine data files, the edit menu and the listing column layout:
// screens driven by scripted standard input, files written through the file manager and read
// back.
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "machine_data/model/colset.h"
#include "machine_data/model/confun.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/filing.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfbin.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/outseq.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "tests/machine_data/pass_fixture.h"
#include "tools/kv_fs_support.h"
#include "tools/zarv_kit.h"

namespace {

using md::C;
using md::H;
using md::I;
using md::M;
using md::R;

using kvtest::console_run;
using kvtest::exists;
using kvtest::pad;
using kvtest::read_file;
using kvtest::two_items;
using kvtest::units_menu;

const std::string kCreatePrompt = kvtest::create_prompt();
const std::string kEditPrompt = kvtest::edit_prompt();


struct Rec {
    int32_t kind, entry;
    std::vector<int32_t> payload;
};

std::vector<int32_t> text_words(const std::string &t) { return mdf::pack_text(t); }

/* A binary machine data file of the given records. */
void write_binary(const std::string &path, const std::vector<Rec> &recs)
{
    std::ofstream out(path, std::ios::binary);
    for (const Rec &r : recs) {
        std::vector<int32_t> w = mdf::encode(r.kind, r.entry, r.payload);
        out.write(reinterpret_cast<const char *>(w.data()),
                  static_cast<std::streamsize>(w.size() * 4));
    }
}

/* The lines of a file without their trailing blanks. */
std::vector<std::string> trimmed_lines(const std::string &path)
{
    std::vector<std::string> lines = kvtest::lines_of(read_file(path));
    for (std::string &l : lines)
        l = kvtest::rtrim(l);
    return lines;
}

/* A word writer that fails from the given call on. */
int writes_left = 0;
void failing_words(const int *channel, const int *n, const void *words, int *status)
{
    if (writes_left-- <= 0) {
        *status = -5;
        return;
    }
    fm1201_(channel, n, words, status);
}

/* The ASCII file's line writer on a disk that fills up: after full_after lines every line
   fails as on a full disk; with full_after below 0 every line is taken, but the disk is full
   from the first line on, so that the close, which writes the buffered lines, fails. */
int full_after = 0;
std::optional<kvtest::FileSizeLimit> disk_limit;
void full_disk_lines(const int *channel, const int *n, const char *text, int *status)
{
    if (full_after < 0) {
        if (!disk_limit)
            disk_limit.emplace(64);
    } else if (full_after-- <= 0) {
        *status = -120;
        return;
    }
    fm1210_(channel, n, text, status);
}

std::vector<std::string> temp_files()
{
    std::vector<std::string> found;
    DIR *d = opendir(kvtest::tmp_dir().c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (std::strstr(e->d_name, "_tmpmd_"))
            found.push_back(e->d_name);
    if (d)
        closedir(d);
    return found;
}

class MdfSession : public md_test::PassTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(md_test::PassTest::SetUp());
        filing_set_writers(nullptr, nullptr);
    }
    static std::string open_file(int32_t &sel, int32_t &status, const std::string &name,
                                 const std::string &input)
    {
        std::string fixed = pad(name, 132);
        return console_run(input, [&] { getmdf_(&sel, &status, fixed.data(), 132); });
    }
    static int32_t batch_file(const std::string &out_name, std::string *out = nullptr)
    {
        int32_t mode = -1, cont = 1;
        std::string fixed = pad(out_name, 132);
        std::string o = console_run("", [&] { flemdf_(&mode, fixed.data(), &cont, 132); });
        if (out)
            *out = o;
        return filing_last_status();
    }
};

// ---- opening -------------------------------------------------------------------------------

TEST_F(MdfSession, CreateAsksNameAndUnitsAndStoresTheNames)
{
    int32_t sel = 2, status = 7;
    std::string out = open_file(sel, status, "", " new file \n\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(out, kCreatePrompt + "**creating newfile.mdfa**\n" + units_menu(1));
    EXPECT_EQ(md::ascii_name(), "newfile.mdfa");
    EXPECT_EQ(std::string(cmdfcm_.ascii_name, 132), pad("newfile.mdfa", 132));
    EXPECT_EQ(std::string(C(6).view().substr(25)), pad("newfile.mdfa", 25));
    EXPECT_TRUE(md::Lt(756));
    EXPECT_EQ(C(490).view(), md::DC(490).view()); // a new file is never upgraded
}

TEST_F(MdfSession, CreateRefusals)
{
    std::ofstream("have.mdfa") << "x";
    const struct {
        const char *name;
        std::string screen;
    } cases[] = {
        {"have", "**have.mdfa**\n**FILE EXISTS, CANNOT CREATE**\n"},
        {"have.mdfa", "**have.mdfa**\n**FILE EXISTS, CANNOT CREATE**\n"},
        {"mill.mdf", "**mill.mdf**\n**.mdf CANNOT BE CREATED**\n"},
        // a name the file layer refuses is asked again, here followed by one that exists
        {"a#b\nhave", "**a#b.mdfa**\n**CHARACTER NOT ALLOWED IN A FILE NAME, CANNOT BE USED**\n" + kCreatePrompt +
                          "**have.mdfa**\n**FILE EXISTS, CANNOT CREATE**\n"},
    };
    for (const auto &c : cases) {
        int32_t sel = 2, status = 0;
        std::string out = open_file(sel, status, "", std::string(c.name) + "\n");
        EXPECT_EQ(status, -1) << c.name;
        EXPECT_EQ(out, kCreatePrompt + c.screen) << c.name;
    }
}

TEST_F(MdfSession, EditingAMissingFileIsRefused)
{
    int32_t sel = 1, status = 0;
    std::string out = open_file(sel, status, "", "mill\n");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out, kEditPrompt + "**mill.mdfa**\n**FILE DOES NOT EXIST, CANNOT EDIT**\n");
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(MdfSession, CommandLineNameChoosesCreateOrEdit)
{
    int32_t sel = 0, status = 0;
    std::string out = open_file(sel, status, "fresh", "1\n");
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(out, "**creating fresh.mdfa**\n" + units_menu(1));

    fresh_pass();
    I(1) = 0;
    ASSERT_EQ(batch_file("lathe"), 0);
    fresh_pass();
    sel = 0;
    out = open_file(sel, status, "lathe", "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sel, 1);
    EXPECT_EQ(out, "**editing lathe.mdfa**\n" + units_menu(1));
    EXPECT_EQ(I(1), 0);
}

TEST_F(MdfSession, SavedDataComeBackAndTheTemporaryFileIsGone)
{
    I(1) = 3;
    R(5) = -0.5;
    M(3) = 2.25;
    md::set_L(694, true);
    C(6).set("MY MACHINE");
    H(1).set("001 earlier line");
    ASSERT_EQ(batch_file("round"), 0);
    ASSERT_TRUE(exists("round.mdfa"));
    EXPECT_TRUE(temp_files().empty());

    fresh_pass();
    int32_t sel = 1, status = 0;
    std::string out = open_file(sel, status, "", "round.mdfa\n\n");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(I(1), 3);
    EXPECT_EQ(R(5), -0.5);
    EXPECT_EQ(M(3), 2.25);
    EXPECT_TRUE(md::Lt(694));
    EXPECT_EQ(std::string(C(6).view().substr(0, 10)), "MY MACHINE");
    EXPECT_EQ(std::string(H(1).trimmed()), "001 earlier line");
    EXPECT_EQ(I(8005), 1603);
    EXPECT_EQ(std::string(C(490).view()), "16.0.3"); // the upgrade ran
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(MdfSession, TemporaryFileIsPrivateUniqueAndRemoved)
{
    md::TempMdf a, b;
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(b.create());
    EXPECT_NE(a.name(), b.name());
    const std::string dir = kvtest::tmp_dir() + "/";
    EXPECT_EQ(a.name().rfind(dir, 0), 0u) << a.name();
    EXPECT_EQ(a.name().substr(a.name().size() - 4), ".mdf");
    struct stat sb;
    ASSERT_EQ(::lstat(a.name().c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_EQ(sb.st_mode & 0777u, 0600u);
    a.remove();
    EXPECT_FALSE(exists(a.name()));
    EXPECT_TRUE(exists(b.name()));
    b.remove();
    std::string name;
    {
        md::TempMdf c;
        ASSERT_TRUE(c.create());
        name = c.name();
        ASSERT_TRUE(exists(name));
    }
    EXPECT_FALSE(exists(name)); // destruction removes it
}

// The scratch file's records are written and read back on its one channel: what was written
// comes back whole, whether the channel still held it all or had written most of it out, and
// the file goes with the channel.
TEST_F(MdfSession, TemporaryFileIsReadBackOnItsOwnChannel)
{
    for (const int words : {10, 5000}) {
        SCOPED_TRACE(words);
        md::TempMdf temp;
        ASSERT_TRUE(temp.create());
        const int32_t channel = temp.open_channel();
        ASSERT_GE(channel, 0);
        EXPECT_EQ(temp.channel(), channel);
        std::vector<int32_t> written(static_cast<size_t>(words));
        for (int i = 0; i < words; ++i)
            written[static_cast<size_t>(i)] = i * 7919 - 40000;
        int status = 0;
        fm1201_(&channel, &words, written.data(), &status);
        ASSERT_GE(status, 0);
        ASSERT_EQ(temp.rewind_channel(), 0);
        std::vector<int32_t> read(static_cast<size_t>(words), -1);
        status = 0;
        fm1101_(&channel, &words, read.data(), &status);
        EXPECT_GE(status, 0);
        EXPECT_EQ(read, written);
        const int one = 1;
        int32_t past = 0;
        fm1101_(&channel, &one, &past, &status);
        EXPECT_EQ(status, -23); // nothing after what was written
        const std::string name = temp.name();
        temp.remove();
        EXPECT_EQ(temp.channel(), -1);
        EXPECT_FALSE(exists(name));
    }
}

// The temporary directory is the system's, named however the system names it: a part longer
// than a name part of a user's file may be, or a name longer than a whole one. The scratch file
// is made there, written and read back on its channel, and leaves nothing behind.
TEST_F(MdfSession, TemporaryFileWorksWhereverTheTemporaryDirectoryIs)
{
    const std::string part31 = "a_temporary_directory_of_31_chr";
    ASSERT_EQ(part31.size(), 31u);
    const std::string part30(30, 'p');
    const struct {
        const char *what;
        std::vector<std::string> parts;
    } cases[] = {
        {"a part of 31 characters", {part31}},
        {"a name of more than 132 characters", {part30, part30, part30, part30, part30}},
    };
    const char *const before = std::getenv("KVII_TMP_DIR");
    const std::string saved = before ? before : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = kvtest::tmp_dir();
        for (const std::string &part : c.parts) {
            dir += "/" + part;
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
        }
        ASSERT_EQ(::setenv("KVII_TMP_DIR", dir.c_str(), 1), 0);
        md::TempMdf temp;
        const bool made = temp.create();
        ::setenv("KVII_TMP_DIR", saved.c_str(), 1);
        ASSERT_TRUE(made) << temp.failure();
        EXPECT_EQ(temp.name().rfind(dir + "/" + md::login_name() + "_tmpmd_", 0), 0u) << temp.name();
        struct stat sb;
        ASSERT_EQ(::lstat(temp.name().c_str(), &sb), 0);
        EXPECT_TRUE(S_ISREG(sb.st_mode));
        EXPECT_EQ(sb.st_mode & 0777u, 0600u);
        const int32_t channel = temp.open_channel();
        ASSERT_GE(channel, 0);
        const int words = 3000;
        std::vector<int32_t> written(words);
        for (int i = 0; i < words; ++i)
            written[static_cast<size_t>(i)] = 31 * i - 7;
        int status = 0;
        fm1201_(&channel, &words, written.data(), &status);
        ASSERT_GE(status, 0);
        ASSERT_EQ(temp.rewind_channel(), 0);
        std::vector<int32_t> read(words, 0);
        fm1101_(&channel, &words, read.data(), &status);
        EXPECT_GE(status, 0);
        EXPECT_EQ(read, written);
        // What was written is in the file of that name, not anywhere else.
        EXPECT_GE(::lstat(temp.name().c_str(), &sb), 0);
        EXPECT_EQ(sb.st_size, static_cast<off_t>(words) * 4);
        temp.remove();
        EXPECT_EQ(kvtest::names_in(dir), std::set<std::string>{});
    }
}

// The scratch file is deleted by its name only while that name is still the file: a file put in
// its place is left alone, whether the scratch file's owner removes it or the process exits with
// it alive (the session ended inside a dialogue).
TEST_F(MdfSession, TemporaryFileRemovalLeavesAFileThatTookItsName)
{
    const std::string record = kvtest::tmp("scratch_name"); // where the run notes the name
    for (const bool at_exit : {false, true}) {
        SCOPED_TRACE(at_exit ? "at the exit of the process" : "by its owner");
        const auto replaced_then_removed = [&] {
            md::TempMdf temp;
            ASSERT_TRUE(temp.create());
            ASSERT_GE(temp.open_channel(), 0);
            const std::string name = temp.name();
            kvtest::write_file(record, name);
            ASSERT_EQ(::unlink(name.c_str()), 0);
            kvtest::write_file(name, "another file");
            if (at_exit)
                std::exit(0);
            temp.remove();
        };
        if (at_exit)
            EXPECT_EXIT(replaced_then_removed(), ::testing::ExitedWithCode(0), "");
        else
            replaced_then_removed();
        const std::string name = read_file(record);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(read_file(name), "another file");
        ::unlink(name.c_str());
        ::unlink(record.c_str());
    }
}

TEST_F(MdfSession, FormsAndExtensions)
{
    // Only mill.mdf present: the binary form; saved later as mill.mdfa.
    write_binary("mill.mdf", {{1, 1, {0}}});
    int32_t sel = 1, status = 0;
    std::string out = open_file(sel, status, "", "mill\n\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, kEditPrompt + "**editing mill.mdf**\n" + units_menu(1));
    EXPECT_EQ(md::binary_name(), "mill.mdf");
    EXPECT_EQ(md::ascii_name(), "mill.mdfa");
    EXPECT_EQ(I(1), 0);
    EXPECT_TRUE(temp_files().empty());

    // Capitals are kept as typed; a mixed-case extension is not an extension.
    fresh_pass();
    sel = 2;
    out = open_file(sel, status, "", "MILL.MDFA\n\n");
    EXPECT_EQ(md::ascii_name(), "MILL.MDFA");
    fresh_pass();
    sel = 2;
    out = open_file(sel, status, "", "Mill.Mdfa\n\n");
    EXPECT_EQ(md::ascii_name(), "Mill.Mdfa.mdfa");
    fresh_pass();
    sel = 2;
    out = open_file(sel, status, "", "m ill.mdfa_v2xyz9\n\n");
    EXPECT_EQ(md::ascii_name(), "mill.mdfa_v2xy");
}

TEST_F(MdfSession, RecordsApplyAsTheBinaryFileDefinesThem)
{
    const std::string hist(70, 'h');
    write_binary(
        "old.mdf",
        {{1, 8005, {1200}},
         {3, 111, text_words("ZZZ")},
         {3, 5, text_words("ABCDEFGHIJ")},    // cut to the width of C(5)
         {3, 1108, text_words("pre-1300 history")}, // version 1200: a history line
         {4, 12, text_words("xT")},
         {4, 13, text_words("F")},
         {4, 14, text_words("X")},
         {6, 77, text_words(hist)},
         {9, 1, {5}}}); // rejected, skipped
    md::set_L(14, true);
    int32_t sel = 1, status = 0;
    std::string out = open_file(sel, status, "", "old.mdf\n\n");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(std::string(C(111).view()), std::string(md::DC(111).view()));
    EXPECT_EQ(std::string(C(5).view()), "ABCDEF");
    EXPECT_EQ(std::string(H(1).trimmed()), "pre-1300 history");
    EXPECT_EQ(std::string(H(2).view()), hist);
    EXPECT_TRUE(md::Lt(12));
    EXPECT_FALSE(md::Lt(13));
    EXPECT_TRUE(md::Lt(14));
}

TEST_F(MdfSession, ReadFailureIsReported)
{
    // A record count below three: the reader stops on a damaged file.
    std::ofstream("bad.mdf", std::ios::binary).write("\x02\0\0\0\x01\0\0\0\x01\0\0\0", 12);
    int32_t sel = 1, status = 0;
    std::string out = open_file(sel, status, "", "bad.mdf\n");
    EXPECT_EQ(status, -1);
    const std::string head = kEditPrompt + "**editing bad.mdf**\n ERROR READING MDF[A] FILE\n \n";
    EXPECT_EQ(out.substr(0, head.size()), head);
}

TEST_F(MdfSession, UnitsOfTheSession)
{
    M(3) = 2.0;
    ASSERT_EQ(batch_file("inch"), 0);

    // Keeping inches leaves M alone; switching to metric warns and converts.
    fresh_pass();
    int32_t sel = 1, status = 0;
    std::string out = open_file(sel, status, "", "inch\n2\n");
    EXPECT_EQ(out, kEditPrompt + "**editing inch.mdfa**\n" + units_menu(1) +
                       "WARNING: VERIFY ALL DIMENSIONAL DATA IN MDFA\n"
                       "(SWITCHING INCH/METRIC MAY CAUSE DATA TRUNCATION)\n");
    EXPECT_FALSE(md::Lt(756));
    EXPECT_DOUBLE_EQ(M(3), 2.0 * 25.4);

    // Batch keeps the loaded units and asks nothing.
    fresh_pass();
    sel = -1;
    out = open_file(sel, status, "inch", "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(M(3), 2.0);

    // A new metric file takes the metric defaults.
    fresh_pass();
    sel = 2;
    out = open_file(sel, status, "", "metric\n2\n");
    EXPECT_EQ(out, kCreatePrompt + "**creating metric.mdfa**\n" + units_menu(1));
    EXPECT_FALSE(md::Lt(756));
    EXPECT_TRUE(md::Lt(415));
}

TEST_F(MdfSession, DimensionsTooLargeForTheirFieldAreRefusedWhenRead)
{
    // A damaged binary file's dimensions too large for a real's field (they could not be
    // written back) are refused as they are read, counted and reported; they keep their
    // defaults, and the others convert as usual.
    const double m3 = md::DM(3), m4 = md::DM(4);
    const auto real = [](double v) {
        const std::vector<int32_t> w = mdf::pack_real(v);
        return w;
    };
    const int32_t v1603 = 1603;
    write_binary("huge.mdf", {{MDF_I, 8005, {v1603}},
                              {MDF_M, 3, real(std::numeric_limits<double>::max() / 2)},
                              {MDF_M, 4, real(-std::numeric_limits<double>::max())},
                              {MDF_M, 5, real(1.5)}});
    int32_t sel = 1, status = 0;
    const std::string out = open_file(sel, status, "", "huge\n2\n");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(" huge.mdf: 2 INVALID RECORDS SKIPPED\n"), std::string::npos) << out;
    EXPECT_EQ(getmdf_skipped_records(), 2);
    EXPECT_EQ(M(3), m3 * 25.4);
    EXPECT_EQ(M(4), m4 * 25.4);
    EXPECT_DOUBLE_EQ(M(5), 1.5 * 25.4);
}

TEST_F(MdfSession, CodesWithoutTextAreNotValid)
{
    I(4073 + 20) = 0;
    I(3473 + 20) = 1;
    ASSERT_EQ(batch_file("codes"), 0);
    fresh_pass();
    int32_t sel = -1, status = 0;
    open_file(sel, status, "codes", "");
    EXPECT_EQ(I(3473 + 20), 0);
}

// ---- filing --------------------------------------------------------------------------------

TEST_F(MdfSession, BatchNamesAndStamps)
{
    std::string out;
    EXPECT_EQ(batch_file("out.mdf", &out), -1);
    EXPECT_EQ(out, "**out.mdf**\n**.mdf CANNOT BE CREATED**\n");
    EXPECT_FALSE(exists("out.mdf"));
    EXPECT_FALSE(exists("out.mdfa"));

    EXPECT_EQ(batch_file(" o ut", &out), 0);
    EXPECT_EQ(out, "");
    ASSERT_TRUE(exists("out.mdfa"));
    EXPECT_EQ(I(8005), 1603);
    EXPECT_EQ(std::string(C(490).view()), "16.0.3");
    EXPECT_EQ(std::string(C(112).view()), "07 MAR 26");
    EXPECT_EQ(std::string(C(6).view().substr(25)), pad("out.mdfa", 25));

    // The records: header first, then only what differs, C(111) always, I before C.
    auto lines = trimmed_lines("out.mdfa");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "C0,$$ZARV REL = 16.0.3, DATA UNITS = inches");
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < lines.size(); ++i)
        at[lines[i].substr(0, lines[i].find(','))] = i;
    ASSERT_TRUE(at.count("I8005"));
    ASSERT_TRUE(at.count("C111"));
    EXPECT_EQ(lines[at["I8005"]], "I8005,1603");
    EXPECT_EQ(lines[at["C112"]], "C112,07 MAR 26");
    EXPECT_LT(at["I8005"], at["C111"]);
    EXPECT_FALSE(at.count("I1")); // I(1) equals its default

    EXPECT_EQ(batch_file("OUT.MDFA"), 0);
    EXPECT_TRUE(exists("OUT.MDFA"));
}

TEST_F(MdfSession, WriteFailureKeepsTheOldFileAndIsReported)
{
    std::ofstream("keep.mdfa") << "old contents";
    md::set_L(694, false);
    writes_left = 10;
    filing_set_writers(failing_words, nullptr);
    std::string out;
    EXPECT_EQ(batch_file("keep", &out), -1);
    EXPECT_EQ(read_file("keep.mdfa"), "old contents");
    // every write from the tenth on fails: the first failure is reported, once, with its reason
    const size_t at = out.find("Error writing MDF data: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("Error writing MDF", at + 1), std::string::npos) << out;
    EXPECT_NE(out.find("\n Invalid file name\n", at), std::string::npos) << out;

    EXPECT_NE(out.find("**keep.mdfa NOT SAVED**\n"), std::string::npos);
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(MdfSession, RealsTheFileCannotHoldAreEachReportedAndNothingIsSaved)
{
    // A file holds 0 and magnitudes from 1e-200 to below 1e200: values computed beyond them (here
    // set directly) are each named with their entry and their value, shown as the shortest text
    // that gives it back (never 0 for a tiny value nor hundreds of digits for a huge one), and
    // the save fails as a whole.
    std::ofstream("keep.mdfa") << "old contents";
    R(846) = -1e300;
    M(45) = 5e-201;
    std::string out;
    EXPECT_EQ(batch_file("keep", &out), -1);
    const std::string reason =
        " Real out of the range of an MDF file (0, or 1E-200 <= magnitude < 1E200)\n";
    EXPECT_EQ(out, "Error writing MDF data: R(846) = -1E+300\n" + reason +
                       "Error writing MDF data: M(45) = 5E-201\n" + reason +
                       "**keep.mdfa NOT SAVED**\n");
    EXPECT_EQ(read_file("keep.mdfa"), "old contents");
    EXPECT_TRUE(temp_files().empty());

    // The largest and smallest magnitudes the file holds are saved and read back.
    R(846) = std::nextafter(1e200, 0.0);
    M(45) = -1e-200;
    EXPECT_EQ(batch_file("keep", &out), 0);
    EXPECT_EQ(out, "");
    fresh_pass();
    int32_t sel = 1, status = 0;
    const std::string loaded = open_file(sel, status, "", "keep.mdfa\n\n");
    ASSERT_EQ(status, 0) << loaded;
    EXPECT_EQ(R(846), std::nextafter(1e200, 0.0));
    EXPECT_EQ(M(45), -1e-200);
}

TEST_F(MdfSession, FailedAsciiWriteOrCloseLeavesNoPartialFile)
{
    const struct {
        const char *what;
        int lines_before_full; /* below 0: the close fails */
        bool existing;
    } cases[] = {
        {"a line fails, new file", 3, false},
        {"a line fails, old file", 3, true},
        {"the close fails, new file", -1, false},
        {"the close fails, old file", -1, true},
    };
    md::set_L(694, false);
    const std::string dir = kvtest::tmp_dir();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink("full.mdfa");
        if (c.existing)
            std::ofstream("full.mdfa") << "old contents";
        std::ofstream(dir + "/stdin.txt"); // the scripted input's file, made by the run
        const std::set<std::string> before = kvtest::names_in(dir);
        full_after = c.lines_before_full;
        filing_set_writers(nullptr, full_disk_lines);
        std::string out;
        const int32_t result = batch_file("full", &out);
        disk_limit.reset();
        filing_set_writers(nullptr, nullptr);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out, " Disk full\n**full.mdfa NOT SAVED**\n");
        EXPECT_EQ(kvtest::names_in(dir), before);
        if (c.existing) {
            EXPECT_EQ(read_file("full.mdfa"), "old contents");
        }
    }
}

/* A batch output that the ASCII file's open refuses (a name that is a directory) is reported with
   the open's reason and "NOT SAVED"; one whose directory does not exist is refused before the save,
   naming the directory. Neither leaves a scratch file. */
TEST_F(MdfSession, ConversionFailureIsReported)
{
    std::string out;
    ASSERT_EQ(::mkdir((kvtest::tmp_dir() + "/taken.mdfa").c_str(), 0700), 0);
    EXPECT_EQ(batch_file("taken", &out), -1);
    EXPECT_NE(out.find("********* taken.mdfa *********\n**ASCII MDFA OPEN ERROR**\n Is a directory\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("**taken.mdfa NOT SAVED**\n"), std::string::npos);
    EXPECT_TRUE(temp_files().empty());

    EXPECT_EQ(batch_file("missing-dir/x", &out), -1);
    EXPECT_EQ(out, "**missing-dir/x.mdfa**\n**DIRECTORY " + kvtest::tmp_dir() +
                       "/missing-dir DOES NOT EXIST, CANNOT SAVE**\n");
    EXPECT_TRUE(temp_files().empty());
}

std::string filing_screen(const std::string &name, bool clear, const char *one, const char *two)
{
    return two_items("     FILE/TERMINATE    FILE " + name.substr(0, 22), one, two, clear);
}

TEST_F(MdfSession, InteractiveMenusWithoutSaving)
{
    md::set_ascii_name("a very long machine data file name.mdfa");
    int32_t mode = 14, cont = 1;
    char work[132];
    std::memset(work, ' ', sizeof work);
    std::string out = console_run("\n2\n\n1\n", [&] { flemdf_(&mode, work, &cont, 132); });
    const std::string shown = "averylongmachinedatafi";
    const std::string first =
        filing_screen(shown, true, "SAVE CURRENT MDFA", "DO NOT SAVE MDFA");
    const std::string second = filing_screen(shown, false, "CONTINUE EDITING CURRENT MDFA",
                                             "TERMINATE EDITING SESSION");
    EXPECT_EQ(out, first + first + second + second);
    EXPECT_EQ(cont, 1);
    EXPECT_EQ(filing_last_status(), -1);

    out = console_run("2\n2\n", [&] { flemdf_(&mode, work, &cont, 132); });
    EXPECT_EQ(cont, 0);
}

TEST_F(MdfSession, InteractiveSaveWithRevisionHistory)
{
    ::setenv("KVII_RVX_REV_HISTORY", "1", 1);
    md::set_ascii_name("sub/mill.mdfa");
    md::c_area(md::c_start(6) + 25, 25).set("sub/mill.mdfa");
    int32_t mode = 14, cont = 1;
    char work[132];
    ::mkdir("sub", 0700);
    std::string out = console_run("1\n   \nthe first comment is longer than allowed\n2\n",
                          [&] { flemdf_(&mode, work, &cont, 132); });
    const std::string question = "REVISION COMMENT[24 characters <CR>]?\n";
    EXPECT_NE(out.find("SAVING sub/mill.mdfa\n" + question + question), std::string::npos)
        << out;
    // The login name of the file services, its first 9 characters.
    EXPECT_EQ(std::string(H(1).view()), "001 " + pad(md::login_name(), 9) +
                                            " 07MAR26 09:05 16.0.3sub/mill   the first comment is lon ");
    EXPECT_EQ(H(1).view().size(), 70u);
    EXPECT_EQ(cont, 0);

    // Full history: the oldest line goes, the number after 999 is 001.
    for (int n = 1; n <= 999; ++n) {
        char num[5];
        std::snprintf(num, sizeof num, "%03d ", n);
        H(n).set(std::string(num) + "line");
    }
    cont = 1;
    out = console_run("1\n1\nagain\n1\n", [&] { flemdf_(&mode, work, &cont, 132); });
    EXPECT_EQ(std::string(H(1).trimmed()), "002 line");
    EXPECT_EQ(std::string(H(998).trimmed()), "999 line");
    EXPECT_EQ(std::string(H(999).view().substr(0, 4)), "001 ");
    EXPECT_EQ(cont, 1);
}

TEST_F(MdfSession, EndOfInputInsideFilingLeavesNoTemporaryFile)
{
    ::setenv("KVII_RVX_REV_HISTORY", "1", 1);
    md::set_ascii_name("eof.mdfa");
    int32_t mode = 14, cont = 1;
    char work[132];
    // Input ends at the revision comment, while the temporary file exists.
    EXPECT_EXIT(console_run("1\n", [&] { flemdf_(&mode, work, &cont, 132); }),
                ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(temp_files().empty());
    EXPECT_FALSE(exists("eof.mdfa"));
}

TEST_F(MdfSession, OverwriteRefusedAsksANewName)
{
    std::ofstream("exist.mdfa") << "old";
    md::set_ascii_name("exist.mdfa");
    int32_t mode = 14, cont = 1;
    char work[132];
    std::string out = console_run("1\n2\nother.mdf\nother\n2\n",
                          [&] { flemdf_(&mode, work, &cont, 132); });
    const std::string overwrite =
        two_items("NAME ALREADY EXISTS. OVERWRITE?", "YES", "NO", true);
    const std::string ask = "ENTER NEW NAME FOR CURRENT MDFA: \n";
    EXPECT_NE(out.find(overwrite + ask + "**other.mdf**\n**.mdf CANNOT BE CREATED**\n" + ask +
                       "SAVING other.mdfa\n" +
                       filing_screen("other.mdfa", false, "CONTINUE EDITING CURRENT MDFA",
                                     "TERMINATE EDITING SESSION")),
              std::string::npos)
        << out;
    EXPECT_TRUE(exists("other.mdfa"));
    EXPECT_EQ(read_file("exist.mdfa"), "old");
    EXPECT_EQ(filing_last_status(), 0);
}

TEST_F(MdfSession, ADirectoryUnderTheSessionNameAsksANewName)
{
    // the session's name became a directory since it was given: no overwrite is offered, a new
    // name is asked, and a directory given there is refused too
    ASSERT_EQ(::mkdir("late.mdfa", 0700), 0);
    md::set_ascii_name("late.mdfa");
    int32_t mode = 14, cont = 1;
    char work[132];
    md_test::abort_at_end_of_input();
    std::string out =
        console_run("1\nlate\nother\n2\n", [&] { flemdf_(&mode, work, &cont, 132); });
    console_set_end_of_input(nullptr);
    const std::string refused = "**late.mdfa**\n**NAME IS A DIRECTORY, CANNOT SAVE**\n";
    const std::string ask = "ENTER NEW NAME FOR CURRENT MDFA: \n";
    EXPECT_EQ(out.substr(0, out.find(filing_screen("other.mdfa", false,
                                                   "CONTINUE EDITING CURRENT MDFA",
                                                   "TERMINATE EDITING SESSION"))),
              filing_screen("late.mdfa", true, "SAVE CURRENT MDFA", "DO NOT SAVE MDFA") +
                  refused + ask + refused + ask + "SAVING other.mdfa\n");
    EXPECT_TRUE(exists("other.mdfa"));
    EXPECT_TRUE(kvtest::names_in("late.mdfa").empty());
    EXPECT_EQ(filing_last_status(), 0);
    EXPECT_EQ(cont, 0);
}

TEST_F(MdfSession, ABinaryFileWhoseAsciiNameTheFileLayerRefusesAsksANewNameAtTheSave)
{
    // A stem of 26 characters: the binary file's name has 30, the ASCII name made of it 31.
    const std::string stem(26, 'b');
    write_binary(stem + ".mdf", {{1, 1, {0}}});
    int32_t sel = 1, status = 0;
    open_file(sel, status, "", stem + "\n\n");
    ASSERT_EQ(status, 0);
    ASSERT_EQ(md::ascii_name(), stem + ".mdfa");
    int32_t mode = 14, cont = 1;
    char work[132];
    const std::string out = console_run("1\nother\n2\n", [&] { flemdf_(&mode, work, &cont, 132); });
    const std::string ask = "ENTER NEW NAME FOR CURRENT MDFA: \n";
    EXPECT_NE(out.find("**" + stem + ".mdfa**\n**NAME PART LONGER THAN 30 CHARACTERS, CANNOT BE USED**\n" + ask +
                       "SAVING other.mdfa\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(exists("other.mdfa"));
    EXPECT_FALSE(exists(stem + ".mdfa"));
    EXPECT_EQ(filing_last_status(), 0);
}

TEST_F(MdfSession, RenameOverAnExistingFile)
{
    std::ofstream("taken.mdfa") << "x";
    const std::string ask = "ENTER NEW NAME FOR CURRENT MDFA: \n";
    const std::string del =
        two_items("NAME ALREADY EXISTS. DELETE EXISTING MDFA?", "YES", "NO", true);
    std::string out = console_run("\n  \ntaken\n\nfree.x\n", [] { nammdf_(); });
    EXPECT_EQ(out, ask + ask + ask + del + ask);
    EXPECT_EQ(md::ascii_name(), "free.x.mdfa");
    EXPECT_EQ(std::string(C(6).view().substr(25)), pad("free.x.mdfa", 25));

    out = console_run("taken.mdfa\n1\n", [] { nammdf_(); });
    EXPECT_EQ(out, ask + del);
    EXPECT_EQ(md::ascii_name(), "taken.mdfa");
}

// ---- edit menu -------------------------------------------------------------------------------

std::vector<std::string> screens_of(const std::string &out)
{
    std::vector<std::string> s;
    size_t p = out.find('\f');
    while (p != std::string::npos) {
        size_t q = out.find('\f', p + 1);
        s.push_back(out.substr(p, q == std::string::npos ? std::string::npos : q - p));
        p = q;
    }
    return s;
}

TEST_F(MdfSession, EditMenuDefaultsTitleAndEnd)
{
    md::set_ascii_name("a-name-longer-than-24-characters.mdfa");
    // Item 4 is an editor still to come: it answers that it is not available. Item 9, the run
    // time options, is left at once.
    std::string out = console_run("4\n9\n\n13\nrenamed\n14\n2\n1\n14\n2\n2\n", [] { genmdf_(); });
    auto s = screens_of(out);
    const std::string cut = "a-name-longer-than-24-ch";
    const std::string na = " NOT AVAILABLE IN THIS VERSION\n";
    ASSERT_EQ(s.size(), 8u) << out;
    EXPECT_EQ(s[0], kvtest::edit_menu(cut, 1) + na);
    EXPECT_EQ(s[1], kvtest::edit_menu(cut, 5));
    EXPECT_EQ(s[2].substr(0, 24), "\f\n     RUN TIME OPTIONS\n");
    EXPECT_EQ(s[3], kvtest::edit_menu(cut, 10) + "ENTER NEW NAME FOR CURRENT MDFA: \n");
    EXPECT_EQ(s[4], kvtest::edit_menu("renamed.mdfa", 14));
    EXPECT_EQ(s[5].substr(0, 43), "\f\n     FILE/TERMINATE    FILE renamed.mdfa\n");
    EXPECT_EQ(s[6], kvtest::edit_menu("renamed.mdfa", 1));
}

TEST_F(MdfSession, MachineToolTypeLine)
{
    const struct {
        int type, centre, paired;
        const char *line;
    } cases[] = {
        {1, 1, 0, "MACHINE TOOL TYPE - PRODUCTION CENTER"},
        {1, 1, 1, "MACHINE TOOL TYPE - MILL"},
        {0, 0, 0, "MACHINE TOOL TYPE - LATHE"},
        {2, 0, 0, "MACHINE TOOL TYPE - PUNCH"},
        {3, 0, 1, "MACHINE TOOL TYPE - EDM"},
    };
    for (const auto &c : cases) {
        I(1) = c.type;
        I(1300) = c.centre;
        md::set_L(693, c.paired != 0);
        std::string out = console_run("14\n2\n2\n", [] { genmdf_(); });
        EXPECT_NE(out.find("  1.>" + pad(c.line, 50) + "\n"), std::string::npos) << c.line;
    }
}

// ---- listing column layout ----------------------------------------------------------------

class Layout : public MdfSession {
protected:
    /* A sequence of the given items in this order. */
    static void sequence(const std::vector<int> &items)
    {
        I(7901) = static_cast<int32_t>(items.size());
        for (size_t p = 0; p < items.size(); ++p) {
            I(7223 + static_cast<int>(p) + 1) = items[p];
            I(6548 + items[p]) = static_cast<int32_t>(p) + 1;
        }
    }
    static void code(int n, int group, int type, int len, int valid = 1)
    {
        I(3473 + n) = valid;
        I(2173 + n) = group;
        I(4673 + n) = type;
        I(4073 + n) = len;
        I(3373 + group) = 1;
    }
};

TEST_F(Layout, CodeColumnsShareByGroupAndType)
{
    I(1) = 1;
    I(1687) = 1;
    I(137) = 0;
    I(788) = 0;
    code(200, 40, 3, 3);
    code(201, 41, 3, 5, 0); // not valid: passed over
    code(202, 40, 3, 4);
    code(203, 42, 3, 2);     // another group: a new column
    code(204, 43, 1, 2);     // G code
    code(205, 44, 1, 6);     // G code of another group: shares only when I(137) = 1
    sequence({275, 276, 277, 278, 279, 280});
    colset_();
    EXPECT_EQ(I(5948 + 200), 1);
    EXPECT_EQ(I(5948 + 202), 1);
    EXPECT_EQ(I(5948 + 203), 1 + 5); // widest of the first column: 4 + 1
    EXPECT_EQ(I(5948 + 204), 1 + 5 + 3);
    EXPECT_EQ(I(5948 + 205), 1 + 5 + 3 + 3);
    EXPECT_EQ(I(601), 6);
    EXPECT_EQ(I(591), 7);
    EXPECT_EQ(I(599), I(609) + 1);

    I(137) = 1;
    I(5948 + 205) = 0;
    colset_();
    EXPECT_EQ(I(5948 + 205), 1 + 5 + 3);
    // The heading holds the G address over the G column, blanks elsewhere.
    const std::string g = std::string(C(8 + 32).view().substr(0, I(513 + 32) < 7 ? I(513 + 32) : 7));
    EXPECT_EQ(std::string(C(7).view().substr(8, g.size())), g);
}

TEST_F(Layout, LatheSlashAndRegisters)
{
    I(1) = 0;
    I(788) = 1;
    for (int k = 1; k <= 75; ++k)
        I(878 + k) = 2;
    I(878 + 1) = I(878 + 2) = 1;
    I(878 + 35) = 1; // takes no column
    for (int n = 1; n <= 600; ++n)
        I(3473 + n) = 0;
    // Stored positions: register 1 before 2; the lathe lists 2 (X) first.
    if (I(6549) > I(6550)) {
        std::swap(I(6549), I(6550));
        colsor_();
    }
    const int32_t pos1 = I(6549), pos2 = I(6550);
    colset_();
    EXPECT_EQ(C(7).p[0], '/');
    EXPECT_EQ(I(438 + 2), 2);
    EXPECT_GT(I(438 + 1), 2);
    EXPECT_EQ(I(6549), pos1);
    EXPECT_EQ(I(6550), pos2);
    EXPECT_EQ(I(438 + 35), md::DI(438 + 35));
}

TEST_F(Layout, TheSpindleRegisterTakesTheRpmAddressButAWireEdmsFlushPressureKeepsItsOwn)
{
    // Register 25 valid (I(903)) with the address P: the S code's register takes the RPM code's
    // address C(110) on every machine but a wire EDM, whose register 25 is its flush pressure.
    const struct {
        const char *what;
        int32_t type, edm_axes; /* I(1), I(1709) */
        const char *address;
    } cases[] = {
        {"mill", 1, 0, "S"},
        {"lathe", 0, 0, "S"},
        {"punch", 2, 0, "S"},
        {"two-axis wire EDM", 3, 1, "P"},
        {"four-axis wire EDM", 3, 2, "P"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        I(1) = k.type;
        I(1709) = k.edm_axes;
        I(878 + 25) = 1;
        C(8 + 25).set("P");
        C(110).set("S");
        colset_();
        EXPECT_EQ(C(8 + 25).trimmed(), k.address);
        EXPECT_GT(I(438 + 25), 0); // its listing column
    }
}

TEST_F(Layout, InstalledForTheUpgrade)
{
    int32_t sel = 2, status = 0;
    open_file(sel, status, "", "x\n\n");
    // Opening installs the layout so that the upgrade's recomputation reaches it.
    EXPECT_EQ(confun_set_layout(nullptr), &colset_);
}

} // namespace
