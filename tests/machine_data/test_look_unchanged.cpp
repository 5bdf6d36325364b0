// Looking at a machine data file changes only what a confirmation writes: zarv run as a user
// would, a saved file loaded, looked at (a section of the summary on the terminal, or an editor
// entered and left with empty answers or ENTRY COMPLETE), filed again and compared with the file
// as it was, the filing date C(112) apart (listing the header writes today's date there). The
// summary changes nothing: the file comes back byte for byte. An editor left with its default
// answers writes nothing but the mark that a screen was seen, where it has one: the file comes
// back with exactly those records changed, byte for byte otherwise, the listing layout apart
// (filing derives the layout from the data again).
//
// All the looks are taken in one session; when that changes the file otherwise than all of them
// should, each is taken alone in a session of its own, so that the failure names the looks that
// went wrong.
//
// Two files are looked at: a new mill saved with its defaults, and one whose first spindle range
// was set to 1500 / 20 RPM in the spindle editor (R(1139), R(1149)) while R(86), the first place
// of the oldest spindle layout, keeps its default 9999.0. Both were set to list on the terminal
// (I(1027) = 2) and loaded and filed once before, so that the file compared is one that a plain
// load and save leaves as it is. Old layouts are converted once, at load: a file without a
// version gets its spindle tables moved, a file of an older release its rotary increment; a file
// of the current release is never converted, neither at load nor by listing.
//
// An editor walked with its defaults also keeps what another editor set in an entry that both
// reach: a file holding the first setting (or a session typing it), the other editor entered and
// left with its default answers, and the saved file still holds the setting.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace kvtest;

const std::string kFile = "m";
const std::string kSaved = "m.mdfa";

/* The entry of a record or of a change: "I3385" for "I3385,1" or "+I3385,1". */
std::string entry_of(const std::string &record)
{
    const size_t from = !record.empty() && (record[0] == '+' || record[0] == '-') ? 1 : 0;
    return record.substr(from, record.find(',') - from);
}

/* The lines of a file's text that are compared, as one text: all but its C(112) record, the date
   that listing the header writes; when entries changed (changes as changed_records gives them),
   also all but those entries' records and the listing layout that filing derives from them. */
std::string compared_lines(const std::string &bytes, const std::vector<std::string> &changes = {})
{
    const auto changed = [&](const std::string &line) {
        const auto same = [&](const std::string &c) { return entry_of(c) == entry_of(line); };
        return std::any_of(changes.begin(), changes.end(), same);
    };
    std::string kept;
    for (const std::string &l : lines_of(bytes))
        if (l.rfind("C112,", 0) != 0 && (changes.empty() || (!layout_record(l) && !changed(l))))
            kept += l + "\n";
    return kept;
}

/* The same for the file at path, the date alone left out. */
std::string without_date(const std::string &path) { return compared_lines(read_file(path)); }

/* The changes that writing the records makes in the file at path: "+R" for each record that the
   file does not hold already. */
std::vector<std::string> changes_by(const std::vector<std::string> &writes, const std::string &path)
{
    std::vector<std::string> v;
    for (const std::string &r : writes)
        if (mdfa_record(path, entry_of(r)) != r)
            v.push_back("+" + r);
    return v;
}

/* The changes in sorted order, each once. */
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

/* How often the text shows in the screens. */
size_t count_of(const std::string &screens, const std::string &text)
{
    size_t n = 0;
    for (size_t at = screens.find(text); at != std::string::npos; at = screens.find(text, at + 1))
        ++n;
    return n;
}

/* The edit menu's title line of the file. */
const std::string kEditMenu = "GENERATE MDFA   FILE " + kSaved;

/* Summary menu item on the terminal: PRINT MDF SUMMARY, TERMINAL, the item, RETURN TO MAIN MENU. */
std::string on_terminal(int item) { return "12\n2\n" + std::to_string(item) + "\n13\n"; }

/* Entry n of the command selection left with k empty answers, then the selection and the
   command menu left. */
std::string command(int n, int k)
{
    return "5\n1\n" + std::to_string(n) + "\n" + std::string(size_t(k), '\n') + "40\n3\n";
}

/* Loads the file, runs the answers (from the edit menu back to it) and files it over itself. */
ZarvRun look_and_file(const std::string &dir, const std::string &answers)
{
    return run_zarv({}, load_file(kFile) + answers + save_and_end(true), {dir, {}});
}

/* One way of looking: what it is, the answers from the edit menu back to the edit menu, and the
   records that its editor, left with those answers, writes: the marks that a screen was seen, as
   the file then holds them. None for the summary and for most editors. */
struct Look {
    std::string what;
    std::string answers;
    std::vector<std::string> writes = {};
};

std::vector<Look> looks()
{
    std::vector<Look> v;
    const char *const sections[] = {"COMPLETE MDF SUMMARY",     "HEADER INFORMATION",     "WORD ADDRESS FORMATS",
                                    "G CODE SUMMARY",           "M CODE SUMMARY",         "MACHINE/CONTROL LIMITS",
                                    "MOTION PARAMETERS",        "ROTATE PARAMETERS",      "CANNED CYCLE DEFINITIONS",
                                    "COMMAND FORMATS",          "USERCM FORMATS",         "USER DEFINED TEXT OUTPUT"};
    for (int i = 1; i <= 12; ++i)
        v.push_back({std::string("summary: ") + sections[i - 1], on_terminal(i)});

    // Edit menu items; menus whose default is not ENTRY COMPLETE are left by choosing it.
    v.push_back({"MACHINE TOOL TYPE", "1\n\n"});
    v.push_back({"MACHINE TOOL COORDINATE AXES VALIDITY", "2\n\n"});
    v.push_back({"PREPARATORY, AUXILIARY, AND EVENT CODE FORMATS", "3\n" + std::string(13, '\n')});
    v.push_back({"MACHINE TOOL MOTION CONTROL", "4\n9\n"});
    // its editors, each left with empty answers, then the menu with ENTRY COMPLETE (9): none
    // writes anything. (The fine codes' screen left as it stands leaves I(1049); a new mill's
    // plane code makes I(1402) and group 4, plane select, valid from its creation; the
    // deceleration spans' NO, the default of a new mill, leaves its I(792) = 3, the validation
    // summary's MCHTOL not valid without a warning.)
    const struct {
        int item, empty;
        const char *what;
        std::vector<std::string> writes = {};
    } motion[] = {{1, 9, "MOTION G CODES"},
                  {2, 1, "RAPID TRAVERSE POSITIONING PARAMETERS"},
                  {3, 1, "LINEAR INTERPOLATION MOTION PARAMETERS"},
                  {4, 4, "CIRCULAR INTERPOLATION MOTION PARAMETERS"},
                  {5, 1, "DECELERATION SPAN PARAMETERS"},
                  {6, 1, "LINEAR AXIS MODALITY"},
                  {7, 1, "ROTARY AXIS MODALITY"},
                  {8, 1, "SPLINE INTERPOLATION MOTION PARAMETERS"}};
    for (const auto &m : motion)
        v.push_back({std::string("motion: ") + m.what,
                     "4\n" + std::to_string(m.item) + "\n" + std::string(size_t(m.empty), '\n') + "9\n", m.writes});
    v.push_back({"LISTING AND PUNCH CONTROL", "6\n\n"});
    v.push_back({"LISTING COMMENTARY DATA", "7\n\n"});
    v.push_back({"INITIAL CODES", "8\n\n"});
    v.push_back({"RUN TIME OPTIONS", "9\n\n"});
    v.push_back({"EDIT WORD ADDRESS CHARACTER OUTPUT SEQUENCE", "10\n\n"});
    v.push_back({"OUTPUT FILE VALIDATION", "11\n10\n"});
    v.push_back({"POSTPROCESSOR COMMAND VALIDATION SUMMARY", "5\n2\n" + std::string(7, '\n') + "3\n"});

    // The command editors: the empty answers that walk each one (its validity kept, every screen
    // and sub-editor on its default path) until the selection shows again. FLUSH and STAN refuse
    // a mill at once.
    const struct {
        const char *word;
        int empty;
    } commands[] = {{"AIR", 1},    {"CHECK", 2},  {"CLAMP", 1},  {"COOLNT", 4},  {"CUTCOM", 1}, {"CYCLE", 1},
                    {"DELAY", 1},  {"END", 2},    {"FEDRAT", 3}, {"FINI", 1},    {"FLUSH", 0},  {"FROM", 1},
                    {"INSERT", 1}, {"LEADER", 2}, {"LINTOL", 1}, {"LOAD", 1},    {"MACALL", 1}, {"OPSTOP", 2},
                    {"PARTNO", 1}, {"POWER", 1},  {"RESET", 1},  {"RETRCT", 1},  {"REWIND", 2}, {"ROTATE", 1},
                    {"SAFETY", 1}, {"SELECT", 2}, {"SEQNO", 3},  {"SET", 2},     {"SLOWDN", 1}, {"SPINDL", 17},
                    {"STAN", 0},   {"STOP", 2},   {"THREAD", 1}, {"TLSTCK", 1},  {"TMARK", 2},  {"TURRET", 1},
                    {"UNLOAD", 1}, {"USERCM", 1}, {"ZERO", 1}};
    // The command editors that write when left so, and what: FEDRAT marks its miscellaneous
    // screen answered (L(697)), a mark that a screen was seen. Nothing else: COOLNT's group 12 and
    // SPINDL's group 7 follow their words where those change (a new file has them valid), and
    // SEQNO shows an unset maximum as its format's largest number without writing it.
    const struct {
        const char *word;
        std::vector<std::string> writes;
    } derived[] = {{"FEDRAT", {"L697,T"}}};
    int n = 0;
    for (const auto &c : commands) {
        Look look{std::string("command: ") + c.word, command(++n, c.empty)};
        for (const auto &d : derived)
            if (std::string(d.word) == c.word)
                look.writes = d.writes;
        v.push_back(look);
    }
    return v;
}

/* A file looked at: what it is and the edits that make it, from the edit menu of the new file
   back to it (the terminal is then chosen as the summary device, nothing listed). */
struct Base {
    const char *what;
    std::string edits;
};

void PrintTo(const Base &b, std::ostream *os) { *os << b.what; }

// SPINDL (entry 30) with its validity kept, RANGE (5) with its validity kept, no odd/even rule,
// range 1's maximum 1500 and minimum 20, ENTRY COMPLETE of the range and of SPINDL.
const std::string kSpindleRange = "5\n1\n30\n\n5\n\n\n1\n1500\n2\n20\n\n6\n40\n3\n";

const Base kBases[] = {
    {"new mill", ""},
    {"spindle range 1500 to 20", kSpindleRange},
};

/* Makes the file in dir as the base says, files it, then loads and files it once more; returns
   its bytes. */
std::string make_base(const std::string &dir, const Base &b)
{
    ZarvRun r = run_zarv({}, create_file(kFile) + b.edits + "12\n2\n13\n" + save_and_end(false), {dir, {}});
    EXPECT_EQ(r.status, 0);
    r = run_zarv({}, load_file(kFile) + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    return read_file(dir + "/" + kSaved);
}

class LookWithoutChanging : public ::testing::TestWithParam<Base> {};

TEST_P(LookWithoutChanging, EverySectionLeavesTheSavedFileAsItWasAndEveryEditorWritesOnlyWhatItDerives)
{
    const std::string dir = make_dir("work");
    const std::string file = dir + "/" + kSaved;
    const std::string base = dir + "/base.mdfa"; // the file as it was, to compare with
    const std::string before = make_base(dir, GetParam());
    ASSERT_FALSE(before.empty());
    write_file(base, before);
    if (GetParam().edits == kSpindleRange) {
        ASSERT_EQ(mdfa_record(file, "R1139"), "R1139,1500.0");
        ASSERT_EQ(mdfa_record(file, "R1149"), "R1149,20.0");
        ASSERT_EQ(mdfa_record(file, "R86"), "") << "R(86) keeps its default";
    }
    ASSERT_EQ(mdfa_record(file, "I1027"), "I1027,2");

    // A plain load and save writes the same bytes: what follows compares only the looking.
    ZarvRun r = look_and_file(dir, "");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(read_file(file), before);

    const std::vector<Look> all = looks();

    // Every look in one session, one after another: the file comes back with the changes of all
    // of them and nothing else. (The looks that write derive distinct entries, and none derives
    // from an entry that another writes.) Otherwise each look is taken on its own to name the
    // ones that went wrong.
    std::string answers;
    std::vector<std::string> all_changes;
    for (const Look &look : all) {
        answers += look.answers;
        for (const std::string &c : changes_by(look.writes, base))
            all_changes.push_back(c);
    }
    all_changes = sorted(all_changes);
    write_file(file, before);
    r = look_and_file(dir, answers);
    if (r.status == 0 && count_of(r.out, kEditMenu) == all.size() + 1 &&
        r.out.find("SAVING " + kSaved) != std::string::npos &&
        sorted(changed_records(file, base)) == all_changes &&
        compared_lines(read_file(file), all_changes) == compared_lines(before, all_changes))
        return;
    ADD_FAILURE() << "looking at the file in one session changed it otherwise or lost its way; each look alone follows";
    for (const Look &look : all) {
        SCOPED_TRACE(look.what);
        write_file(file, before);
        r = look_and_file(dir, look.answers);
        EXPECT_EQ(r.status, 0);
        // the answers left the editor where the edit menu shows again, and the file was filed
        EXPECT_EQ(count_of(r.out, kEditMenu), 2u);
        EXPECT_NE(r.out.find("SAVING " + kSaved), std::string::npos);
        // exactly the records it writes changed; the rest byte for byte, the date apart (and the
        // layout where entries changed); the differing lines named first
        const std::vector<std::string> changes = sorted(changes_by(look.writes, base));
        EXPECT_EQ(sorted(changed_records(file, base)), changes);
        const std::string now = compared_lines(read_file(file), changes), want = compared_lines(before, changes);
        expect_same_lines(lines_of(now), lines_of(want), look.what);
        EXPECT_TRUE(now == want);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LookWithoutChanging, ::testing::ValuesIn(kBases));

/* The line of a listing on the terminal that starts with the label at column 1 and shows the
   value at column 30. */
std::string limit_line(const std::string &label, const std::string &value)
{
    return "\n" + pad(label, 29) + value + " ";
}

TEST(LookWithoutChanging, RangeLimitsTypedInTheSpindleEditorSurviveACompleteSummaryAndASave)
{
    // Range 1 set to 1500 / 20 RPM and saved; loaded, the complete summary on the terminal,
    // filed: the summary shows the typed limits and the file keeps them, R(86) at its default.
    const std::string dir = make_dir("work");
    const std::string file = dir + "/sp.mdfa";
    ZarvRun r = run_zarv({}, create_file("sp") + kSpindleRange + save_and_end(false), {dir, {}});
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(mdfa_record(file, "R1139"), "R1139,1500.0");
    ASSERT_EQ(mdfa_record(file, "R1149"), "R1149,20.0");
    r = run_zarv({}, load_file("sp") + on_terminal(1) + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(limit_line("MAXIMUM RPM, RANGE 1", "1500")), std::string::npos);
    EXPECT_NE(r.out.find(limit_line("MINIMUM RPM, RANGE 1", "20")), std::string::npos);
    EXPECT_EQ(mdfa_record(file, "R1139"), "R1139,1500.0");
    EXPECT_EQ(mdfa_record(file, "R1149"), "R1149,20.0");
    for (const char *entry : {"R86", "R92", "R39"})
        EXPECT_EQ(mdfa_record(file, entry), "") << entry << " keeps its default";
}

/* "<letter><first + i>,<values[i]>" for each value. */
std::vector<std::string> records(char letter, int first, const std::vector<std::string> &values)
{
    std::vector<std::string> v;
    for (size_t i = 0; i < values.size(); ++i)
        v.push_back(std::string(1, letter) + std::to_string(first + int(i)) + "," + values[i]);
    return v;
}

TEST(LookWithoutChanging, AFileWithoutAVersionHasItsSpindleTablesConvertedOnceAtLoad)
{
    // The oldest layout: range limits in R(86..91) and R(92..97), range codes in R(39..44), and no
    // version record (I(8005)). Loaded and filed at once, they are in their current places; the
    // file then looks like any other: a complete summary changes nothing more, and the spindle
    // editor walked with empty answers only the validity of group 7 that it derives.
    const std::vector<std::string> maxima = {"5001.0", "5002.0", "5003.0", "5004.0", "5005.0", "5006.0"};
    const std::vector<std::string> minima = {"11.0", "12.0", "13.0", "14.0", "15.0", "16.0"};
    const std::vector<std::string> codes = {"61.0", "62.0", "63.0", "64.0", "65.0", "66.0"};
    std::string old = "C0,$$ZARV REL = 10.2, DATA UNITS = inches\nI1027,2\n";
    for (const auto &part : {records('R', 39, codes), records('R', 86, maxima), records('R', 92, minima)})
        for (const std::string &rec : part)
            old += rec + "\n";
    const std::string dir = make_dir("work");
    const std::string file = dir + "/" + kSaved;
    write_file(file, old);

    const auto expect_converted = [&](const std::string &when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(mdfa_record(file, "I8005"), "I8005,1603");
        // each real record of the file against the one wanted
        const auto expect_real = [&](int n, const std::string &value) {
            const std::string entry = "R" + std::to_string(n);
            EXPECT_EQ(mdfa_record(file, entry), entry + "," + value);
        };
        for (size_t i = 0; i < 6; ++i) {
            const int k = static_cast<int>(i);
            expect_real(1139 + k, maxima[i]);
            expect_real(1149 + k, minima[i]);
            expect_real(1160 + k, codes[i]);
            expect_real(39 + k, "-1.0");
        }
        for (int n = 86; n <= 97; ++n)
            expect_real(n, "-939.0");
    };
    ZarvRun r = look_and_file(dir, "");
    ASSERT_EQ(r.status, 0);
    expect_converted("filed after the load that converted it");
    // Loaded and filed again: nothing is converted a second time. (This also settles the code
    // texts that the upgrade of a file without a version rebuilds.)
    r = look_and_file(dir, "");
    ASSERT_EQ(r.status, 0);
    expect_converted("loaded and filed again");

    const std::string converted = dir + "/converted.mdfa";
    write_file(converted, read_file(file));
    r = look_and_file(dir, on_terminal(1) + command(30, 17));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(limit_line("MAXIMUM RPM, RANGE 1", "5001")), std::string::npos);
    EXPECT_NE(r.out.find(limit_line("MINIMUM RPM, RANGE 1", "11")), std::string::npos);
    // converted once, at load (which made the validity of group 7 consistent with SPINDL):
    // looking at SPINDL writes nothing
    EXPECT_EQ(changed_records(file, converted), std::vector<std::string>{});
    EXPECT_EQ(read_file(file), read_file(converted));
}

TEST(LookWithoutChanging, OldRotaryFormsAreShownAsTheyReadAndConvertedOnlyInFilesOfOlderReleases)
{
    // An A rotary table (I(2) = 1, I(4) = 1) moving with the axes (I(1032) = 8) with ROTATE valid,
    // the increment in its default old form (R(16) = 1 with exponent I(8) = 3: .001) and an
    // unknown rotary feed mode I(954) = 9.
    const std::vector<std::string> table = {"I2,1", "I4,1", "I842,1", "I954,9", "I1027,2", "I1032,8"};
    const std::string dir = make_dir("work");
    const std::string file = dir + "/" + kSaved;

    // A file of this release: the rotate section shows .001 and IPM, and nothing is stored.
    write_file(file, mdfa_text(table));
    ZarvRun r = look_and_file(dir, "");
    ASSERT_EQ(r.status, 0);
    const std::string saved = read_file(file);
    for (const std::string &rec : table)
        ASSERT_EQ(mdfa_record(file, rec.substr(0, rec.find(','))), rec);
    r = look_and_file(dir, on_terminal(8) + on_terminal(1));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("MINIMUM ANGULAR INCREMENT IS .001 DEGREES"), std::string::npos);
    EXPECT_NE(r.out.find("ROTARY MOTION FEED RATES ARE OUTPUT AS DIRECT IPM/MMPM"), std::string::npos);
    EXPECT_EQ(without_date(file), compared_lines(saved));

    // A file of release 12.0: converted when loaded, once: the increment .001 with exponent 0,
    // the feed mode back at its default 1 (so not saved).
    std::string older = mdfa_text(table);
    older.replace(older.find("I8005,1603"), 10, "I8005,1200");
    write_file(file, older);
    r = look_and_file(dir, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(mdfa_record(file, "I8"), "I8,0");
    EXPECT_EQ(mdfa_record(file, "R16"), "R16,.0010");
    EXPECT_EQ(mdfa_record(file, "I954"), "");
    const std::string converted = without_date(file);
    r = look_and_file(dir, on_terminal(8));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("MINIMUM ANGULAR INCREMENT IS .001 DEGREES"), std::string::npos);
    EXPECT_EQ(without_date(file), converted);
}

/* A machine whose complete summary must leave its file as it was: what it is, its records and a
   line the summary shows (none: the section that names the registers). */
struct Listed {
    const char *what;
    std::vector<std::string> records;
    std::string shown = {};
};

TEST(LookWithoutChanging, ACompleteSummaryOfEveryMachineKindLeavesItsFileAsItWas)
{
    // Each machine holds a register that the word address format section lists from another
    // command's entries (the thread lead's, the variable lead modifier's) or in another meaning
    // (ATANGL, an EDM axis); listing it must not copy those entries into the register's own.
    const Listed machines[] = {
        // a lathe merging by word address characters: format 19 valid with the lead I and K
        // (I(712) = 1), its own digits 5 and decimals 4 beside the E or F lead's 8 and 5 (I(1029),
        // I(1030)); THREAD valid with INCR, the modifier 6 and 3 (I(1077), I(1078)) beside format
        // 22's 4 and 2
        {"merging lathe",
         {"I1,0", "I1166,2", "I812,1", "I897,1", "I157,5", "I232,4", "I1029,8", "I1030,5", "I735,1",
          "I900,1", "I160,4", "I235,2", "I1077,6", "I1078,3"}},
        // a punch whose ATANGL (format 22, C) has 2 decimals; THREAD valid with DECR, the
        // modifier's 3 decimals
        {"punch with ATANGL and THREAD DECR",
         {"I1,2", "I1425,1", "I1424,3", "I900,1", "C30,C", "I160,5", "I235,2", "I812,1", "I734,1",
          "I1077,7", "I1078,3"}},
        // a four-axis EDM: its V axis is format 22 (4 digits, 2 decimals); THREAD valid with INCR
        {"four-axis EDM with THREAD INCR",
         {"I1,3", "I1709,2", "I899,1", "I900,1", "C29,U", "C30,V", "I160,4", "I235,2",
          "I812,1", "I735,1", "I1077,6", "I1078,3"}},
        // a production centre: listed in a lathe and a mill pass, its mill side RPM address SM
        // (C(282)) beside the RPM address S (C(110))
        {"production centre", {"I1300,1", "I1302,2", "C282,SM"}},
        // a mill with an old pallet M code number (R(851) = 7) and pallet M codes required
        // (L(451)): the M code list shows it as output code 253 would hold it converted (the M
        // register's 12 address characters and 7, cut at its last character), and leaves it in
        // R(851); code 253, R(1187) stay at their defaults
        {"old pallet code", {"L451,T", "R851,7.0"},
         "\n" + pad("M           7", 25) + pad("SELECT PALLET TRANSFER 1", 40) + "SELECT/PALLET,1"},
    };
    for (const Listed &m : machines) {
        SCOPED_TRACE(m.what);
        const std::string dir = make_dir("listed");
        const std::string file = dir + "/" + kSaved;
        std::vector<std::string> records = m.records;
        records.push_back("I1027,2"); // the summary on the terminal
        write_file(file, mdfa_text(records));
        // loaded and filed once: the file compared is one that a plain load and save keeps
        ZarvRun r = look_and_file(dir, "");
        ASSERT_EQ(r.status, 0);
        for (const std::string &rec : m.records)
            ASSERT_EQ(mdfa_record(file, entry_of(rec)), rec);
        const std::string before = without_date(file);
        r = look_and_file(dir, on_terminal(1));
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(m.shown.empty() ? std::string("WORD ADDRESS FORMATS") : m.shown), std::string::npos);
        expect_same_lines(lines_of(without_date(file)), lines_of(before), m.what);
    }
}

TEST(LookWithoutChanging, PrintingOnThePrintQueueLeavesTheFileAsItWas)
{
    // The print queue's channel takes I(751) while the queue is open; I(751) is machine data,
    // filed with the rest, so the file must hold what it held before (nothing, at its default).
    // A fake lp takes the job. The device menu's LINEPRINTER is the file's device already.
    const std::string dir = make_dir("queue");
    const std::string bin = make_dir("queue_bin");
    write_file(bin + "/lp", "#!/bin/sh\nexit 0\n");
    ::chmod((bin + "/lp").c_str(), 0700);
    const std::string path = "PATH=" + bin + ":" + std::getenv("PATH");
    const struct {
        const char *what;
        const char *queue;
        std::string answers;
        const char *shown;
    } cases[] = {
        {"a summary section on the print queue", "office", "12\n1\n2\n13\n", "**PRINT QUEUE = office**"},
        {"a print queue that cannot be opened", "q|sh", "12\n1\n", "UNABLE TO OPEN PRINT DEVICE"},
        // OUTPUT FILE VALIDATION, MODIFY DATA BASE ELEMENTS on the print queue, left at once
        {"the maintenance dump's print queue", "office", "11\n9\n1\n9\n10\n", "**PRINT QUEUE = office**"},
    };
    const std::string file = dir + "/" + kSaved;
    write_file(file, mdfa_text({}));
    ZarvRun r = look_and_file(dir, "");
    ASSERT_EQ(r.status, 0);
    const std::string before = without_date(file);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        r = run_zarv({}, load_file(kFile) + c.answers + save_and_end(true),
                     {dir, {path, std::string("KVII_PRINTER=") + c.queue}});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        EXPECT_EQ(mdfa_record(file, "I751"), "");
        expect_same_lines(lines_of(without_date(file)), lines_of(before), c.what);
    }
}

/* One setting that another editor must leave as it is: the machine as its file holds it (with
   the first setting, where the editor that sets it takes many screens), the answers from the edit
   menu back to it (typing the first setting, where that is short, then walking the other editor
   with its default answers), the records that the saved file must still hold, and a line that
   the screens must show; and the entries that must stay at their defaults, which the saved file
   then holds no record of. */
struct Kept {
    std::string what;
    std::vector<std::string> file;
    std::string answers;
    std::vector<std::string> kept;
    std::string shown = {};
    std::vector<std::string> at_default = {};
};

/* The file of a Kept case, the other editor walked with its answers, the records checked. */
void expect_kept(const Kept &k)
{
    SCOPED_TRACE(k.what);
    const std::string dir = make_dir("kept");
    const std::string file = dir + "/" + kSaved;
    write_file(file, mdfa_text(k.file));
    const ZarvRun r = look_and_file(dir, k.answers);
    EXPECT_EQ(r.status, 0);
    // the answers ended where the edit menu shows again, and the file was filed
    EXPECT_NE(r.out.find("SAVING " + kSaved), std::string::npos);
    for (const std::string &rec : k.kept)
        EXPECT_EQ(mdfa_record(file, entry_of(rec)), rec);
    for (const std::string &entry : k.at_default)
        EXPECT_EQ(mdfa_record(file, entry), "") << entry;
    if (!k.shown.empty()) {
        EXPECT_EQ(count_of(r.out, k.shown), 1u) << r.out;
    }
}

TEST(KeptSettings, AnEditorLeftWithItsDefaultsKeepsTheEntryOfAnotherEditorsSetting)
{
    const Kept cases[] = {
        // SET (28) valid, SET/SWITCH valid with its format 28 as Q and 3 digits; then the lathe's
        // TMARK (35) block left as it is, the turret direction code in it.
        {"format 28 of SET/SWITCH against the lathe's TMARK block",
         {"I1,0"},
         "5\n1\n28\n\n1\n1\n1\nQ\n2\n3\n\n\n\n35\n\n\n40\n3\n",
         {"C36,Q", "I166,3", "I906,1", "I1034,1"},
         "\n  FORMAT 28 IS IN USE FOR SET/SWITCH; TMARK LEAVES IT UNCHANGED\n\n"},
        // A lathe using the constant surface speed (SFM valid) with the diameter required for its
        // start-up (format I(683), 10 by default, in use) and MAXRPM in the one CSS block (format
        // 12 in use); CYCLE (6) left not valid.
        {"the constant surface speed's formats against CYCLE not valid",
         {"I1,0", "I1060,1", "L728,T", "I888,1", "L685,T", "I1058,1", "I890,1"},
         "5\n1\n6\n\n40\n3\n",
         {"I888,1", "I890,1"}},
        // A four-axis EDM that outputs the wire height (format 14 valid); CYCLE (6) valid, its
        // PARAMETERS, STEP (7) with its default answer, the step format and modality as they are.
        {"a four-axis EDM's wire height format against CYCLE's STEP",
         {"I1,3", "I1709,2", "I892,1", "I830,1"},
         "5\n1\n6\n\n\n7\n\n\n\n14\n8\n40\n3\n",
         {"I892,1"}},
        // A lathe with the CSS formats in use as above (10 for the diameter, 12 for MAXRPM in the
        // one block) and RAPTO not output (I(93) = 1); CYCLE (6) valid, its PARAMETERS, RAPTO (2)
        // and RTRCTO (4) each confirmed with its default answer.
        {"the constant surface speed's formats against CYCLE's RAPTO and RTRCTO",
         {"I1,0", "I1060,1", "L728,T", "I888,1", "L685,T", "I1058,1", "I890,1", "I830,1", "I93,1"},
         "5\n1\n6\n\n\n2\n\n4\n\n14\n8\n40\n3\n",
         {"I888,1", "I890,1"}},
        // CLAMP valid, without a dwell (L(431)), its A axis ON clamp ignored (I(1086) = 3); CLAMP
        // (3) confirmed with its default answers: more codes offered with YES, the axis clamp
        // screen left as it is.
        {"an ignored axis clamp against CLAMP's more codes",
         {"I850,1", "L431,F", "I1086,3"},
         "5\n1\n3\n\n\n\n\n\n40\n3\n",
         {"I850,1", "I1086,3"}},
        // A lathe merging by word address characters, its turn lead address L (format 20); THREAD
        // (33) valid, its first item (the lead, I AND K as it was, its format) and ENTRY COMPLETE.
        {"the merging lathe's turn lead address against THREAD",
         {"I1,0", "I1166,2", "C28,L", "I812,1"},
         "5\n1\n33\n\n\n\n\n\n14\n40\n3\n",
         {"C28,L"}},
        // A two-axis EDM whose secondary axes (items 7 and 8, formats 21 and 22) are given U and
        // V in the axes editor; then the machine type confirmed: EDM, TWO AXIS.
        {"a two-axis EDM's secondary axis addresses against the machine type confirmed",
         {"I1,3", "I1709,1", "I899,1", "I900,1"},
         "2\n7\n\n1\nU\n\n8\n\n1\nV\n\n\n1\n\n\n",
         {"C29,U", "C30,V", "I899,1", "I900,1"}},
        // A merging lathe with the distances between its heads; the machine type confirmed: the
        // merging lathe, its control type and screens as they stand.
        {"a merging lathe's head distances against the machine type confirmed",
         {"I1,0", "I1166,1", "M13,5.50", "M14,2.250"},
         "1\n\n\n\n\n",
         {"M13,5.50", "M14,2.250"}},
        // A production centre: circular interpolation (motion item 4) by radius in absolute and
        // in incremental mode (items 7 and 8, answer 5), which leaves no I, J, K; then the axes
        // editor confirmed on its lathe side and its mill side.
        {"circular interpolation's I, J, K against the production centre's axes confirmed",
         {"I1300,1"},
         "4\n4\n\n\n\n7\n5\n\n8\n5\n\n\n9\n2\n\n\n",
         {"I882,2", "I883,2", "I884,2"}},
        // A two-axis wire EDM whose FLUSH outputs the pressure value (format 25, valid) with the
        // address P; loaded and saved.
        {"a wire EDM's flush pressure address against the save",
         {"I1,3", "I1709,1", "I760,1", "I903,1", "C33,P"},
         "",
         {"C33,P"}},
        // A four-axis EDM outputting the wire height in format 14 as H (also the Z axis's step
        // modifier character, as its set-up stores it); CYCLE (6) valid, its PARAMETERS, STEP (7)
        // answered 4 (SWINC), the step format as it is, ENTRY COMPLETE of both menus.
        {"a four-axis EDM's wire height format against CYCLE's SWINC step",
         {"I1,3", "I1709,2", "L730,T", "I892,1", "C22,H", "C347,H", "I830,1"},
         "5\n1\n6\n\n\n7\n4\n\n14\n8\n40\n3\n",
         {"C22,H", "C347,H", "I892,1"},
         "\n  FORMAT 14 IS IN USE FOR WIRE HEIGHT DISTANCE PARAMETER; CYCLE LEAVES IT UNCHANGED\n\n"},
        // A punch with ATANGL valid as AT (format 22) and THREAD (33) valid with DECR (its G code
        // 56 valid) and the modifier E: the cycle type kept, DECR's selector screen left, the
        // modifier's address changed to F (which THREAD would take into format 22), ENTRY
        // COMPLETE.
        {"a punch's ATANGL format against THREAD's DECR modifier",
         {"I1,2", "I1425,1", "I1424,1", "I1647,1", "I900,1", "C30,AT", "I812,1", "I734,1", "I3529,1"},
         "5\n1\n33\n\n\n7\n\nF\n14\n40\n3\n",
         {"C30,AT", "I900,1"},
         "\n  FORMAT 22 IS IN USE FOR PUNCH CYCLE PARAMETER ATANGL; THREAD LEAVES IT UNCHANGED\n\n"},
        // A punch whose set-up made the punch cycles valid, nibbling by radius and angle with the
        // punch diameter (format 16); CYCLE (6) confirmed not valid, as it is.
        {"a punch's punch cycles against CYCLE confirmed not valid",
         {"I1,2", "I1425,1", "I1424,3", "I1647,3", "I894,1"},
         "5\n1\n6\n\n40\n3\n",
         {"I1425,1", "I1424,3", "I894,1"}},
        // The same punch with CYCLE valid: its PARAMETERS, NODRAG (8) confirmed not tape
        // controlled (BORE/BACK is not either), ENTRY COMPLETE of both menus.
        {"a punch's punch diameter against CYCLE's NODRAG confirmed",
         {"I1,2", "I1425,1", "I1424,3", "I1647,3", "I894,1", "I830,1"},
         "5\n1\n6\n\n\n8\n\n14\n8\n40\n3\n",
         {"I1425,1", "I894,1"}},
        // A mill with CYCLE valid and the feed rate before the cycle block; CYCLE (6), its
        // PARAMETERS walked with empty answers through every parameter editor (32 answers for items
        // 1 to 12 on a mill), one more empty answer at the item after the last; then ENTRY
        // COMPLETE (14, not an item of the cycle menu once the parameters are left) and 8.
        {"the feed rate before the cycle block against CYCLE's PARAMETERS walked with empty answers",
         {"I830,1", "L839,T"},
         "5\n1\n6\n\n\n" + std::string(33, '\n') + "14\n8\n40\n3\n",
         {"L839,T"}},
        // A mill with FINE valid from a time THREAD was valid, THREAD now not valid; CUTCOM (5)
        // valid by plain G codes, the I,J start-up (type 2) chosen, both screens left.
        {"CUTCOM's I,J start-up against a FINE left from a THREAD not valid",
         {"I812,2", "I740,1", "I783,1"},
         "5\n1\n5\n\n2\n\n\n40\n3\n",
         {"I899,1", "L182,T"}},
        // The I,J start-up's X and Y (formats 21, 22) are address-only words: CUTCOM (5) valid by
        // plain G codes, the I,J start-up chosen as above, then the output validation (11), its
        // ROTARY, LEAD, MISC FILES (3), MISC X (5) confirmed valid with its format as it stands,
        // ENTRY COMPLETE of both screens.
        {"CUTCOM's I,J start-up X against its format confirmed in the output validation",
         {"I783,1"},
         "5\n1\n5\n\n2\n\n\n40\n3\n11\n3\n5\n\n\n8\n10\n",
         {"I899,1", "L182,T"}},
        // A punch nibbling by radius and angle, its formats 4 to 6 with decimals and sign
        // suppression of their own; the axes editor (2), the X axis confirmed valid with its
        // decimals changed from 4 to 3 (item 3 of its format), ENTRY COMPLETE.
        {"a punch's nibble radius and angle formats against the X axis format",
         {"I1,2", "I1425,1", "I1424,3", "I1647,3", "I882,1", "I883,1", "I884,1", "I217,2", "I218,1", "I219,0",
          "I367,2", "I368,2", "I369,2"},
         "2\n1\n\n3\n3\n\n\n",
         {"I215,3", "I217,2", "I218,1", "I219,0", "I367,2", "I368,2", "I369,2"},
         "\n  FORMAT 4 IS IN USE FOR PUNCH NIBBLE RADIUS; COORDINATE AXES LEAVES IT UNCHANGED\n\n"},
        // A mill whose cycle formats 10 to 12 have digits and decimals of their own; the axes
        // editor (2), the X axis confirmed valid with its format as it is, ENTRY COMPLETE.
        {"a mill's cycle formats against the X axis format confirmed",
         {"I148,6", "I149,6", "I150,6", "I223,2", "I224,2"},
         "2\n1\n\n\n\n",
         {"I148,6", "I149,6", "I150,6", "I223,2", "I224,2"}},
        // A merging lathe (control type 1) whose LOAD has two spindles apart by M(13), M(14);
        // TURRET (36) valid with two heads: HEADS, TWO, FACE and its format as they are, then the
        // head control (7) confirmed MERGING with its type and screens, and the distances (8, 9),
        // which a merging lathe's heads do not use, chosen; ENTRY COMPLETE, TURRET left (4).
        {"a merging lathe's spindle distances against TURRET's two heads confirmed",
         {"I1,0", "I809,1", "I648,1", "I649,1", "I1166,1", "M13,5.50", "M14,2.250"},
         "5\n1\n36\n\n\n\n\n\n7\n\n\n\n\n8\n9\n\n4\n40\n3\n",
         {"I1166,1", "M13,5.50", "M14,2.250"}},
        // OPSTOP valid with its code 244 made not valid; OPSTOP (18) confirmed: the word valid,
        // the code editor left as it stands.
        {"OPSTOP's code made not valid against OPSTOP confirmed",
         {"I754,1", "I3717,0"},
         "5\n1\n18\n\n\n40\n3\n",
         {"I3717,0"}},
        // ROTATE valid, its 4th axis an index table of one M code per stop, so register 17 not
        // valid (I(895), I(1316) at their default 2); ROTATE (24) confirmed: the 4th axis VALID
        // with its parameters as they are, the 5th refused, ENTRY COMPLETE.
        {"an M code index table's register 17 against ROTATE confirmed",
         {"I842,1", "I983,3"},
         "5\n1\n24\n\n\n\n\n\n\n40\n3\n",
         {"I842,1", "I983,3"},
         "",
         {"I895", "I1316"}},
        // Register 18 made valid in the output validation with ROTATE not valid; ROTATE (24)
        // confirmed not valid.
        {"register 18 of the output validation against ROTATE confirmed not valid",
         {"I896,1"},
         "5\n1\n24\n\n40\n3\n",
         {"I896,1"}},
        // A lathe's TMARK block holds format 28 for the turret direction code (I(906) = 1) while
        // SET/SWITCH is not valid; SET (28) valid, SET/SWITCH (1) confirmed not valid.
        {"the lathe's turret direction format 28 against SET/SWITCH confirmed not valid",
         {"I1,0", "I906,1"},
         "5\n1\n28\n\n1\n\n\n40\n3\n",
         {"I906,1"}},
        // ROTATE set up as a contouring A table (I(2) = 3, I(4) = 1, register 17 valid) while the
        // axes moving at once stay X, Y, Z (7); the linear interpolation (motion item 3) with its
        // axes (1) answered with the current 7.
        {"ROTATE's set-up against the axes of simultaneous motion confirmed",
         {"I842,1", "I2,3", "I4,1", "I895,1", "I1316,1"},
         "4\n3\n1\n\n\n9\n",
         {"I842,1", "I2,3", "I4,1", "I895,1", "I1316,1"}},
        // A merging lathe with LOAD valid and ADJUST,OFF not valid (I(1121), and its copy I(651),
        // at their default 2); LOAD (16) with its ADJUST (3) confirmed valid, then left (5).
        {"ADJUST,OFF not valid against LOAD's ADJUST confirmed",
         {"I1,0", "I1166,1", "I851,1"},
         "5\n1\n16\n\n3\n\n\n5\n40\n3\n",
         {"I851,1"},
         "",
         {"I651", "I1121"}},
        // A four-axis EDM without the wire height whose CYCLE outputs the step modifier (STEP
        // answered 3, format 14 valid as Z); the machine type confirmed: EDM, FOUR AXIS, the
        // distance parameter's screen and its NO confirmed.
        {"CYCLE's step modifier format against a four-axis EDM's set-up without the wire height",
         {"I1,3", "I1709,2", "L730,F", "I830,1", "I130,2", "I892,1", "C22,Z"},
         "1\n\n\n1\n1\n\n\n\n",
         {"I892,1", "C22,Z"}},
        // A punch nibbling by radius and angle (formats 4 to 6 its nibble radius and angles, valid
        // as by default) whose arcs are not output as circular blocks; the circular interpolation
        // (motion item 4) confirmed NOT VALID.
        {"a punch's nibble radius and angle formats against circular interpolation not valid",
         {"I1,2", "I1425,1", "I1424,3", "I1647,3", "L470,F"},
         "4\n4\n\n9\n",
         {"I1424,3", "L470,F"},
         "",
         {"I882", "I883", "I884"}},
        // The same punch whose absolute and incremental mode, told by G codes, becomes told by a
        // trailing character; the motion G codes (motion item 1), that mode (3) chosen (5) with
        // its trailing characters: X and Y take the indicator, the nibble radius and start angle
        // (formats 4 and 5) keep their own trailing characters, not required.
        {"a punch's nibble radius and angle formats against the trailing character mode chosen",
         {"I1,2", "I1425,1", "I1424,3", "I1647,3"},
         "4\n1\n3\n1\n5\n3\n6\n5\n9\n",
         {"I1048,5", "L478,T", "L479,T"},
         "\n  FORMAT 4 IS IN USE FOR PUNCH NIBBLE RADIUS; MOTION CONTROL LEAVES IT UNCHANGED\n\n",
         {"L481", "L482"}},
        // The same punch: the axes editor (2), its I COORDINATE (4), which is format 4, the nibble
        // radius, chosen, then 10 and 2 (ENTRY COMPLETE and the axes editor again, or, where the
        // item opens its VALID/NOT VALID menu, a refused answer and NOT VALID), 10.
        {"a punch's nibble radius format against the axes editor's I coordinate",
         {"I1,2", "I1425,1", "I1424,3", "I1647,3", "I217,2"},
         "2\n4\n10\n2\n10\n",
         {"I1424,3", "I217,2"},
         "\n  FORMAT 4 IS IN USE FOR PUNCH NIBBLE RADIUS; COORDINATE AXES LEAVES IT UNCHANGED\n\n",
         {"I882"}},
    };
    for (const Kept &k : cases)
        expect_kept(k);
}

TEST(KeptSettings, RegistersAndWordsSetAgainstWhatCommandsDeriveStayWhenTheCommandsAreConfirmed)
{
    // A register's validity set in the output validation (or a word's in the validation summary)
    // against what a command derives; the command then walked with its default answers: the
    // setting stays, an entry at its default stays there (no record).
    const std::vector<std::string> cycle_walk_answers = {"5\n1\n6\n\n\n" + std::string(33, '\n') + "14\n8\n40\n3\n"};
    const Kept cases[] = {
        // A mill with CYCLE valid and its parameters as by default: RAPTO, FEDTO, the step and
        // the dwell output, yet their registers 10, 11, 13, 15 not valid (at their default 2);
        // RTRCTO, the step modifier and the bore parameters not output, yet 12, 14, 16 valid.
        // DELAY in revolutions, its format 30 as DELAY left it (6 digits, 3 decimals, which the
        // cycle dwell's seconds, 7 and 4, must not replace). CYCLE (6) and every parameter walked
        // with empty answers, as above.
        {"the cycle registers and DELAY's format 30 against CYCLE's parameters walked",
         {"I830,1", "I890,1", "I892,1", "I894,1", "I786,1", "I908,1", "I1026,2", "I1024,6", "I1025,3", "I168,6",
          "I243,3"},
         cycle_walk_answers[0],
         {"I890,1", "I892,1", "I894,1", "I168,6", "I243,3"},
         "",
         {"I888", "I889", "I891", "I893"}},
        // THREAD (33) valid with the lead I and K and INCR output with its modifier Q; registers 19,
        // 20 and 22 not valid (their default 2), format 22's address Y as by default: the cycle type
        // and the lead (1, I AND K, its format) confirmed, INCR's selector (6) confirmed with the
        // modifier Q typed back, the modifier's format (10) confirmed; ENTRY COMPLETE.
        {"THREAD's registers 19, 20 and 22 against THREAD confirmed",
         {"I812,1", "I735,1", "I3530,1", "C93,Q"},
         "5\n1\n33\n\n\n\n\n\n6\n\nQ\n10\n\n14\n40\n3\n",
         {"I812,1", "I735,1", "C93,Q"},
         "",
         {"I897", "I898", "I900", "C30"}},
        // A lathe: TMARK's block outputs the turret direction M code (by default), register 28 not
        // valid (its default 2) and format 28 as by default; TMARK (35) confirmed, its screen left.
        {"the lathe's register 28 against TMARK confirmed",
         {"I1,0"},
         "5\n1\n35\n\n12\n40\n3\n",
         {"I1,0"},
         "",
         {"I906", "C36", "C215"}},
        // SET/SWITCH valid, register 28 not valid: SET (28) confirmed, SET SWITCH (1) confirmed
        // valid, its format and switch screen left as they are.
        {"the switch code's register 28 against SET/SWITCH confirmed",
         {"I1034,1"},
         "5\n1\n28\n\n1\n\n\n\n\n40\n3\n",
         {"I1034,1"},
         "",
         {"I906"}},
        // A lathe with TURRET valid, register 26 not valid: TURRET (36) confirmed and left.
        {"register 26 against TURRET confirmed",
         {"I1,0", "I809,1", "I904,2"},
         "5\n1\n36\n\n4\n40\n3\n",
         {"I809,1", "I904,2"}},
        // A mill with LOAD valid, register 26 not valid: LOAD (16) confirmed and left.
        {"register 26 against LOAD confirmed",
         {"I851,1", "I904,2"},
         "5\n1\n16\n\n5\n40\n3\n",
         {"I851,1", "I904,2"}},
        // A two-axis wire EDM whose group 20 is valid; TURRET (36) confirmed not valid.
        {"a wire EDM's group 20 against TURRET confirmed not valid",
         {"I1,3", "I1709,1", "I3393,1"},
         "5\n1\n36\n\n40\n3\n",
         {"I3393,1"}},
        // CUTCOM valid by plain G codes; MISC Y (register 22) made valid in the output validation
        // (11), ROTARY, LEAD, MISC FILES (3), item 6, VALID with its format as it stands; then
        // CUTCOM (5) confirmed: the validity, the type and both screens as they stand.
        {"register 22 made valid in the output validation against CUTCOM by G codes confirmed",
         {"I783,1"},
         "11\n3\n6\n1\n\n8\n10\n5\n1\n5\n\n\n\n\n40\n3\n",
         {"I783,1", "I900,1"}},
        // CUTCOM valid by G codes with the I,J start-up, its X and Y (registers 21, 22) valid;
        // MISC X (item 5) made NOT VALID in the output validation; CUTCOM confirmed as above.
        {"register 21 made not valid in the output validation against CUTCOM's I,J start-up confirmed",
         {"I783,1", "I958,2", "I899,1", "I900,1", "L182,T", "L183,T", "I990,2", "I991,2"},
         "11\n3\n5\n2\n8\n10\n5\n1\n5\n\n\n\n\n40\n3\n",
         {"I958,2", "I900,1", "L182,T"},
         "",
         {"I899"}},
        // The same MISC Y made valid, then CUTCOM's type changed to P and V codes (5): the P code
        // takes register 21, register 22 goes, the offset register offered valid and so answered
        // (its format 21, the YES, the register screen and format 29 as they stand).
        {"register 22 made valid in the output validation, then CUTCOM's P and V codes chosen",
         {"I783,1"},
         "11\n3\n6\n1\n\n8\n10\n5\n1\n5\n\n5\n\n\n\n\n40\n3\n",
         {"I958,5", "I899,1", "I907,1"},
         "",
         {"I900"}},
        // PALLET not valid with the pallet settings of a time it was valid and an old pallet code:
        // SELECT (26) confirmed, PALLET (2) confirmed not valid, ENTRY COMPLETE.
        {"the pallet settings against PALLET confirmed not valid",
         {"I992,2", "L451,T", "L452,T", "R851,6.0"},
         "5\n1\n26\n\n2\n\n\n40\n3\n",
         {"L451,T", "L452,T", "R851,6.0"}},
    };
    for (const Kept &k : cases)
        expect_kept(k);
}

TEST(KeptSettings, CycleTurnedNotValidAndValidInTheValidationSummaryDerivesItsFormats)
{
    // A mill with CYCLE valid, RAPTO in the cycle block (register 10 valid) and FEDTO only for
    // time (type 4) yet register 11 made valid. The validation summary walked page by page
    // (CYCLE is page 2, item 1): left as it is, it changes nothing; CYCLE made NOT VALID, the
    // cycle registers 10 to 16 follow (not valid, no record); made VALID again, each follows its
    // parameter: RAPTO 10, the step 13 and the dwell 15 valid, FEDTO 11 (time only), RTRCTO 12,
    // the step modifier 14 and the bore parameters 16 not valid.
    const std::string dir = make_dir("summary");
    const std::string file = dir + "/" + kSaved;
    std::vector<std::string> records = {"I830,1", "I888,1", "I889,1"};
    for (int n = 55; n <= 91; ++n)
        records.push_back("I" + std::to_string(n) + ",4");
    write_file(file, mdfa_text(records));
    const auto summary = [](const std::string &cycle) {
        return "5\n2\n\n" + cycle + "\n\n\n\n\n\n3\n";
    };
    ZarvRun r = look_and_file(dir, summary(""));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(mdfa_record(file, "I888"), "I888,1");
    EXPECT_EQ(mdfa_record(file, "I889"), "I889,1");
    r = look_and_file(dir, summary("1\n2\n"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(mdfa_record(file, "I830"), ""); // not valid, its default
    for (int k = 10; k <= 16; ++k)
        EXPECT_EQ(mdfa_record(file, "I" + std::to_string(878 + k)), "") << "format " << k;
    r = look_and_file(dir, summary("1\n1\n"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(mdfa_record(file, "I830"), "I830,1");
    for (const int k : {10, 13, 15})
        EXPECT_EQ(mdfa_record(file, "I" + std::to_string(878 + k)), "I" + std::to_string(878 + k) + ",1")
            << "format " << k;
    for (const int k : {11, 12, 14, 16})
        EXPECT_EQ(mdfa_record(file, "I" + std::to_string(878 + k)), "") << "format " << k;
}

TEST(KeptSettings, CutcomTurnedValidAndNotValidInTheValidationSummaryDerivesItsGroupAndFormats)
{
    // A mill whose CUTCOM, not valid, was set up for G codes with the I,J start-up, its group 6
    // and registers 21, 22 (the start-up's X and Y) not valid, register 23 valid (set in the
    // output validation). The validation summary walked page by page (CUTCOM is page 1, item 14):
    // left as it is, it changes nothing; CUTCOM made VALID, what its type implies follows: group 6
    // valid, registers 21 and 22 valid, register 23 not valid (no record); made NOT VALID again,
    // group 6 follows (no record), the registers stay.
    const std::string dir = make_dir("summary");
    const std::string file = dir + "/" + kSaved;
    write_file(file, mdfa_text({"I958,2", "I901,1"}));
    const auto summary = [](const std::string &cutcom) { return "5\n2\n" + cutcom + "\n\n\n\n\n\n\n3\n"; };
    ZarvRun r = look_and_file(dir, summary(""));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(mdfa_record(file, "I901"), "I901,1");
    for (const char *entry : {"I783", "I899", "I900", "I3379"})
        EXPECT_EQ(mdfa_record(file, entry), "") << entry;
    r = look_and_file(dir, summary("14\n1\n"));
    ASSERT_EQ(r.status, 0);
    for (const char *rec : {"I783,1", "I899,1", "I900,1", "I3379,1"})
        EXPECT_EQ(mdfa_record(file, entry_of(rec)), rec);
    EXPECT_EQ(mdfa_record(file, "I901"), "");
    r = look_and_file(dir, summary("14\n2\n"));
    ASSERT_EQ(r.status, 0);
    for (const char *entry : {"I783", "I3379", "I901"})
        EXPECT_EQ(mdfa_record(file, entry), "") << entry;
    for (const char *rec : {"I899,1", "I900,1"})
        EXPECT_EQ(mdfa_record(file, entry_of(rec)), rec);
}

TEST(KeptSettings, AnItemThatShowsAStateInPlaceOfItsValueKeepsItWhenChosen)
{
    // An item whose value column shows a state instead of its entry (NOT A VALID AXIS, NOT
    // REQUIRED, NOT APPLICABLE, NOT VALID FOR EDM, NOT USED) is chosen: its entry stays as it is.
    const Kept cases[] = {
        // CHECK (2) valid: the U axis of a mill is not valid; its maximum M(34) (item 8) chosen.
        {"CHECK's limit of an axis that is not valid", {"M34,250.0"}, "5\n1\n2\n\n8\n\n40\n3\n", {"M34,250.0"}},
        // SPINDL (30), RANGE (5) made valid, its range change data (1) without a dwell: the dwell
        // time R(107) (item 3) chosen; back through RANGE DATA (3) and SPINDL (6).
        {"SPINDL's range change dwell not required", {"I807,1", "R107,5.0"},
         "5\n1\n30\n\n5\n1\n\n3\n\n3\n6\n40\n3\n", {"R107,5.0"}},
        // TMARK (35) on a mill without rotary axes: ROTARY MOTION (10), true by default, chosen.
        {"TMARK's rotary motion without rotary axes", {}, "5\n1\n35\n\n10\n\n40\n3\n", {}, "", {"L723"}},
        // A two-axis EDM: the linear interpolation (motion 3), its Z mirror (10) chosen.
        {"the linear interpolation's Z mirror on a wire EDM", {"I1,3", "I1709,1"}, "4\n3\n10\n\n9\n", {}, "",
         {"L755"}},
        // ROTATE (24) on a 4th axis index table of one character per stop: the axis VALID, its
        // rotation (10) and its minimum angle increment (1) chosen, ENTRY COMPLETE; the 5th axis
        // refused; ENTRY COMPLETE.
        {"ROTATE's rotation and increment on an index table", {"I842,1", "I983,5", "I8,0", "R16,0.5"},
         "5\n1\n24\n\n\n\n10\n1\n\n\n\n40\n3\n", {"R16,.50"}, "", {"L570"}},
    };
    for (const Kept &k : cases)
        expect_kept(k);
}

} // namespace
