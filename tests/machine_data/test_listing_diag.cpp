// The diagnostic printer: numbered diagnostics on the listing and the terminal, the listing page
// heading and its page breaks, the title page, the clock and the direction angle.
#include "listing_fixture.h"

#include <cmath>
#include <cstring>

#include <torvo/arg.h>

#include "machine_data/model/clkdr.h"
#include "machine_data/listing/lpc.h"
#include "machine_data/listing/pperror.h"
#include "machine_data/listing/ppio.h"

namespace {

using namespace listing_test;

const std::string kRecord0 = "*** RECORD NUMBER = 0  ***";
const std::string kMessage122 = "FUNCTIONAL OUTPUT GROUP OUT OF RANGE";

/* True when a banner line has the three letters side by side: 83 columns, R in 1..27, a blank,
   V in 29..55, a blank, X in 57..83, each drawn with its own letter. */
bool banner_line(const std::string &l)
{
    if (l.size() != 83 || l[27] != ' ' || l[55] != ' ')
        return false;
    const char letters[3] = {'R', 'V', 'X'};
    for (int g = 0; g < 3; ++g)
        for (int c = 0; c < 27; ++c) {
            const char ch = l[static_cast<size_t>(g * 28 + c)];
            if (ch != ' ' && ch != letters[g])
                return false;
        }
    return true;
}

/* Checks the banner part of a title page and replaces it by a marker. */
void check_banner(std::vector<std::string> &lines)
{
    ASSERT_GE(lines.size(), 20u);
    // every glyph has ink in its first and its last row
    for (size_t row : {size_t{0}, size_t{19}})
        for (size_t g = 0; g < 3; ++g)
            EXPECT_NE(lines[row].substr(g * 28, 27).find_first_not_of(' '), std::string::npos)
                << row << " " << g;
    for (size_t r = 0; r < 20; ++r) {
        EXPECT_TRUE(banner_line(lines[r])) << "row " << r + 1;
        lines[r] = "banner";
    }
}

/* The title page of the defaults with C(489) = C(490) = "16.0.3", the date of the fixed clock
   in C(112), no cutter location file and no machine data file name. */
std::vector<std::string> title_page()
{
    std::vector<std::string> lines(20, "banner");
    for (int i = 0; i < 5; ++i)
        lines.push_back(" ");
    const std::vector<std::string> tail = {
        "RVX EXECUTION DATE 07 MAR 26", "", "RVX EXECUTION TIME 09:05", "",
        "RVX VERSION        16.0.3",    "", "MDF[A] VERSION     16.0.3", "",
        "CL FILE",                      "", "MDF FILE",                  "",
        "MDF FILE DATE      07 MAR 26", "\f"};
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

/* The page heading of the defaults: line 1, the blank second heading line, the column heads. */
std::vector<std::string> heading(int page)
{
    // the heading line is blank: its length counts as 1
    std::string l1 = pad("  ::   :: , V16.0.3, 07 MAR 26 :: ", 112) + "RVX V16.0.3 " + "PAGE " +
                     pad(std::to_string(page), 3);
    std::string heads(132, ' ');
    auto put = [&](int col, const std::string &t) { heads.replace(col - 1, t.size(), t); };
    // the commentary items the defaults choose: record number, X, Y, Z (L(387..390)), feed, RPM
    // and block time (L(394..396)); columns 5 to 7 (L(391..393)) are not in use. From column 73,
    // widths 5, 9, 9, 9 and 6, 4, 5, one blank between columns, each label centred.
    put(73, "RECNO");
    put(81, "ABS-X");
    put(91, "ABS-Y");
    put(101, "ABS-Z");
    put(110, "FEED");
    put(117, "RPM");
    put(122, "MIN");
    heads.resize(124);
    return {l1, " ", heads};
}

class Diagnostics : public listing_test::ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        pperror::reset();
        C(490).set("16.0.3");
        C(112).set("07 MAR 26");
    }
    /* Opens the listing file as the listing channel. */
    static void open_listing(const std::string &name)
    {
        CMSG n{};
        std::memcpy(n.text, name.data(), name.size());
        n.count = static_cast<uint32_t>(name.size());
        const int32_t mode = 1, type = 0;
        int32_t status = 0;
        ppopen_(&mode, &n, &iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1], &status, &type);
        ASSERT_GE(status, 0);
    }
    static void close_listing() { ppclos_(&iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1]); }
    /* What a diagnostic prints on the terminal. */
    static std::string report(int32_t n, int32_t f = 0)
    {
        return console_run("", [&] { pp_error_(&n, &f); });
    }
};

TEST_F(Diagnostics, FirstDiagnosticOnTheListingFileHasTitlePageAndHeading)
{
    open_listing("diag.lst");
    const std::string out = report(122);
    close_listing();
    // the terminal gets the two lines as well (the listing is not the terminal)
    EXPECT_EQ(out, kRecord0 + "\n" + kMessage122 + "\n");
    std::vector<std::string> want = title_page();
    for (const std::string &l : heading(1))
        want.push_back(l);
    want.push_back(kRecord0);
    want.push_back(kMessage122);
    std::vector<std::string> got = lines_of(read_file("diag.lst"));
    ASSERT_EQ(got.size(), want.size()) << read_file("diag.lst");
    check_banner(got);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(rppmsc_.r[0], 1.0);
    EXPECT_EQ(headr2_.w[0], 5); // three heading lines and two diagnostic lines
    EXPECT_EQ(headr2_.w[1], 1);
}

TEST_F(Diagnostics, WithNoListingOpenTheDiagnosticGoesToTheScreenOnly)
{
    // the listing file (the default device) and the print queue, neither of them open: the
    // listing lines are not written and no write failure is reported
    const struct {
        int32_t device, channel; // I(749) and the channel it would write to
    } cases[] = {{1, -1}, {2, -1}, {2, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        pperror::reset();
        I(749) = c.device;
        iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1] = c.device == 1 ? c.channel : -1;
        I(751) = c.device == 2 ? c.channel : -1;
        rppmsc_.r[0] = 0.0;
        EXPECT_EQ(report(122), kRecord0 + "\n" + kMessage122 + "\n");
        EXPECT_EQ(rppmsc_.r[0], 1.0);
    }
    EXPECT_FALSE(exists(listing_test::lp_args_path()));
}

TEST_F(Diagnostics, TerminalListingShowsTheLinesOnceWithHeadingButNoTitlePage)
{
    I(749) = 3;
    std::string out = report(122);
    std::string want;
    for (const std::string &l : heading(1))
        want += l + "\n";
    EXPECT_EQ(out, want + kRecord0 + "\n" + kMessage122 + "\n");
    // the next diagnostic has no heading; the field number is shown less one
    out = report(4, 3);
    EXPECT_EQ(out, "*** RECORD NUMBER = 0  FIELD NUMBER = 2 ***\n"
                   "INPUT VALUE UNDER MINIMUM.  ASSUMED MINIMUM VALUE.\n");
    EXPECT_EQ(rppmsc_.r[0], 2.0);
}

TEST_F(Diagnostics, PageBreaksWhenThePageIsFull)
{
    I(749) = 3;
    I(136) = 5;
    report(1);              // heading (3 lines) + 2 lines: the page is full
    std::string out = report(2);
    std::string want;
    for (const std::string &l : heading(2))
        want += l + "\n";
    EXPECT_EQ(out, want + kRecord0 + "\nINVALID MAJOR WORD COMMAND FOR THIS POSTPROCESSOR.  "
                                      "IGNORED COMMAND.\n");
    // a print queue gets a form feed record before every page after the first
    ::setenv("KVII_PRINTER", "q", 1);
    I(749) = 2;
    int32_t flag = 0;
    const md::Field f = C(421);
    console_run("", [&] { lpcopn_(&I(751), f.p, &flag, f.w); });
    ASSERT_EQ(flag, 1);
    out = report(3);
    console_run("", [&] { lpccls_(&I(751)); });
    const std::vector<std::string> job = lines_of(read_file(listing_test::lp_job_path()));
    ASSERT_EQ(job.size(), 6u) << read_file(listing_test::lp_job_path());
    EXPECT_EQ(job[0], "\f");
    EXPECT_EQ(job[1], heading(3)[0]);
    EXPECT_EQ(job[5], "INVALID MINOR WORD FOR THIS COMMAND.  IGNORED MINOR WORD");
    EXPECT_EQ(out, kRecord0 + "\nINVALID MINOR WORD FOR THIS COMMAND.  IGNORED MINOR WORD\n");
}

TEST_F(Diagnostics, AxisLettersAndConversionCharacters)
{
    I(749) = 0; // terminal only
    I(2) = 2;
    I(3) = 3;
    EXPECT_EQ(report(49), kRecord0 + "\n\"B\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.\n");
    EXPECT_EQ(report(52), kRecord0 + "\n\"C\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.\n");
    // the text is never a format: a letter that makes a conversion comes out as it is
    for (int32_t axis : {'%' - 64, 's' - 64, 'n' - 64}) {
        I(2) = axis;
        const char letter = static_cast<char>(64 + axis);
        EXPECT_EQ(report(50), kRecord0 + "\n\"" + letter +
                                  "\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.\n");
        EXPECT_EQ(pperror::message_line(50).substr(0, 3), std::string("\"") + letter + "\"");
    }
    // no message keeps a placeholder; the others are their texts
    I(2) = 1;
    I(3) = 1;
    for (int32_t n = 1; n <= PPERROR_MESSAGES; ++n)
        EXPECT_EQ(pperror::message_line(n).find("%c"), std::string::npos) << n;
    EXPECT_EQ(pperror::message_line(59), " ");
    EXPECT_EQ(pperror::message_line(131), "SMALL ARC MOVE GENERATED, SOME CONTROLLERS MAY FAULT");
    // numbers outside the table give a blank message, and are still counted
    EXPECT_EQ(report(0), kRecord0 + "\n \n");
    EXPECT_EQ(report(500), kRecord0 + "\n \n");
}

TEST_F(Diagnostics, SwitchesAndSuppression)
{
    I(749) = 3;
    md::set_L(435, false);
    md::set_L(436, false);
    EXPECT_EQ(report(122), "");
    EXPECT_EQ(rppmsc_.r[0], 1.0);

    // only the terminal: printed directly, no heading
    md::set_L(435, true);
    EXPECT_EQ(report(122), kRecord0 + "\n" + kMessage122 + "\n");

    // listing lines suppressed
    md::set_L(436, true);
    md::set_L(834, true);
    EXPECT_EQ(report(122), "");
    EXPECT_EQ(rppmsc_.r[0], 3.0);

    // the two suppressing words stop everything, the count too
    md::set_L(834, false);
    iclrdt_.w[20] = 5000;
    iclrdt_.w[21] = 3;
    EXPECT_EQ(report(122), "");
    EXPECT_EQ(rppmsc_.r[0], 3.0);
}

TEST_F(Diagnostics, HeadingLayouts)
{
    I(749) = 3;
    md::set_L(413, true);  // no second heading line
    md::set_L(437, false); // no column heads
    std::memcpy(file2_.name, pad("/data/mdf/mill.mdfa", 132).data(), 132);
    md::Field c6 = C(6);
    c6.set("FANUC");
    const std::string control = "FANUC 16M-B CONTROL UNIT";
    const std::string text = "mill.mdfa, V16.0.3, 07 MAR 26";
    const std::string rvx = "RVX V16.0.3 ";

    // everything on one line
    std::string out = console_run("", [] { header_(); });
    EXPECT_EQ(out, pad("  :: FANUC :: " + text + " :: ", 112) + rvx + "PAGE 1  \n");

    // a heading and control that leave no room for the text: the text goes to line 2
    std::memcpy(headr1_.heading, pad(std::string(60, 'H'), 66).data(), 66);
    c6.set(control);
    pperror::reset();
    out = console_run("", [] { header_(); });
    EXPECT_EQ(out, pad(std::string(60, 'H') + " :: " + control + " :: ", 112) + rvx + "PAGE 2  \n" +
                       pad(text, 132) + "\n");

    // a narrow line: the control and the text on line 2, the heading cut
    I(589) = 80;
    pperror::reset();
    out = console_run("", [] { header_(); });
    EXPECT_EQ(out, std::string(56, 'H') + " :: " + rvx + "PAGE 3  \n" +
                       pad(control + " :: " + text, 80) + "\n");

    // a new machine data file name rebuilds the lines; the same name keeps them
    I(589) = 132;
    std::memcpy(headr1_.heading, pad("", 66).data(), 66);
    pperror::reset();
    console_run("", [] { header_(); });
    std::memcpy(file2_.name, pad("other.mdfa", 132).data(), 132);
    out = console_run("", [] { header_(); });
    EXPECT_EQ(out.substr(0, 34), "  :: " + control + " :: o");
    EXPECT_NE(out.find(":: other.mdfa, V16.0.3, 07 MAR 26"), std::string::npos);
}

TEST_F(Diagnostics, ColumnHeads)
{
    I(749) = 3;
    md::set_L(413, true);
    // a lathe as its commentary editor leaves it: item 2 (L(388)) is the Z coordinate, item 3
    // (L(389)) the X coordinate, item 4 (L(390)) not used; the fourth and fifth axis items
    // (L(391), L(392)) labelled from the formats' addresses
    I(1) = 0;
    md::set_L(390, false);
    md::set_L(391, true);
    md::set_L(392, true);
    C(25).set("C");
    C(26).set("W");
    I(592) = 2;  // narrower than its label: widened to the minimum width
    I(8107) = 83; // the heads start at column 83
    std::string out = console_run("", [] { header_(); });
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 2u);
    std::string heads(132, ' ');
    auto put = [&](int col, const std::string &t) { heads.replace(col - 1, t.size(), t); };
    // columns 1 (5 wide), 2 (widened to 5), 3 (9), 5, 6 (8), 8 (6), 9 (4), 10 (5), each label
    // centred in its column, one blank between columns
    put(83, "RECNO");
    put(89, "ABS-Z");
    put(97, "ABS-X");
    put(107, "ABS-C");
    put(116, "ABS-W");
    put(124, "FEED");
    put(131, "RP"); // column 9 runs past the line and is cut there; column 10 is beyond it
    EXPECT_EQ(I(592), 5);
    EXPECT_EQ(lines[1], heads);
}

TEST_F(Diagnostics, TitlePageClFileName)
{
    I(749) = 1;
    open_listing("title.lst");
    const std::string tmp = tmp_dir();
    std::memcpy(ppmsc2_.cl_path, pad(tmp + "/parts/p1.cls", 132).data(), 132);
    console_run("", [] { title_(); });
    close_listing();
    std::vector<std::string> got = lines_of(read_file("title.lst"));
    ASSERT_EQ(got.size(), 39u);
    EXPECT_EQ(got[33], "CL FILE            parts/p1.cls");

    // with DEFO the switch value and the extension of the path
    char prog[] = "zarv", defo[] = "-defo=job7";
    char *argv[] = {prog, defo, nullptr};
    ARG_init_module(2, argv);
    open_listing("title2.lst");
    console_run("", [] { title_(); });
    close_listing();
    got = lines_of(read_file("title2.lst"));
    ASSERT_EQ(got.size(), 39u);
    EXPECT_EQ(got[33], "CL FILE            job7.cls");

    // the terminal gets no title page
    I(749) = 3;
    EXPECT_EQ(console_run("", [] { title_(); }), "");
}

TEST_F(Diagnostics, ClockAndDirectionAngle)
{
    int32_t h, mi, s, mo, d, y;
    clkdr_(&h, &mi, &s, &mo, &d, &y);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(mi, 5);
    EXPECT_EQ(mo, 3);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(y, 2026);

    const double pi = std::acos(-1.0);
    const struct {
        double y, x, angle;
    } cases[] = {
        {0, -1, pi},        {-1, 0, 1.5 * pi},       {-1, 1, 1.75 * pi}, {0, 1, 0},
        {1, 0, 0.5 * pi},   {1, 1, 0.25 * pi},       {1, -1, 0.75 * pi}, {-1, -1, 1.25 * pi},
        {1e-11, -1, pi},    {-1, 1e-11, 1.5 * pi},
    };
    for (const auto &c : cases) {
        double a = -1;
        arctan_(&c.y, &c.x, &a);
        EXPECT_NEAR(a, c.angle, 1e-12) << c.y << " " << c.x;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * pi);
    }
}

} // namespace
