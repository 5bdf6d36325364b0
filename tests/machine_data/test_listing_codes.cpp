// The word address format section, the G and M code lists with their punch and nibble lines,
// the command formats card and the vocabulary table. Golden lines are written by hand from the
// defaults of a new file (a three-axis mill, inch and millimetre) and the layouts of the
// sections; variants switch single entries and check the lines they turn on and off.
#include "listing_fixture.h"

#include <algorithm>
#include <cstring>

#include "machine_data/listing/dscomm.h"
#include "machine_data/listing/dsplay.h"
#include "machine_data/listing/dspun.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/usrtbl.h"

namespace {

using namespace listing_test;

std::string line(const std::string &s) { return pad(s, 132); }

/* A section title: the title, then the MDFA name in columns 90 to 114. */
std::string title(const std::string &t) { return listing_test::section_title(t); }

/* A register line of the word address format section, column by column. */
std::string reg(const std::string &address, const std::string &digits, const std::string &dec,
                bool plus, bool minus, bool ld, bool tr, bool point, const std::string &trailing,
                const std::string &use)
{
    std::string l(132, ' ');
    const auto put = [&](int col, const std::string &t, size_t w) {
        l.replace(static_cast<size_t>(col - 1), w, pad(t, w));
    };
    const auto yn = [](bool y) { return std::string(y ? " YES" : "  NO"); };
    put(2, address, 12);
    put(18, digits, 5);
    put(25, dec, 2);
    put(29, yn(plus), 6);
    put(36, yn(minus), 6);
    put(43, yn(ld), 6);
    put(50, yn(tr), 6);
    put(57, yn(point), 6);
    put(66, trailing, 10);
    put(76, use, 32);
    return l;
}

/* A code list line: the code text, the function at 26, the command at 66. */
std::string code(const std::string &c, const std::string &function, const std::string &command)
{
    return line(pad(c, 25) + pad(function, 40) + command);
}

/* A card line: word at 1, then texts at their columns. */
std::string card(const std::string &word, std::initializer_list<std::pair<int, std::string>> at)
{
    std::string l = pad(word, 132);
    for (const auto &[col, t] : at)
        l.replace(static_cast<size_t>(col - 1), t.size(), t);
    return l;
}

const std::string kFormatHead1 =
    " WORD         DIGITS DECMAL SUPRES SUPRES SUPRES SUPRES OUTPUT   TRAILING  FUNCTION";
const std::string kFormatHead2 =
    " ADDRESS             PLACES  PLUS  MINUS  LDZERO TRZERO DECMAL   CHARACTER";

class CodeSections : public listing_test::ListingTest {
protected:
    /* What a section printed on the terminal, split into lines, form feeds removed. */
    static std::vector<std::string> terminal(const std::function<void()> &f)
    {
        I(1027) = 2;
        std::string out = console_run("", f);
        std::string clean;
        for (char c : out)
            if (c != '\f')
                clean += c;
        return lines_of(clean);
    }
    static void expect_lines(const std::vector<std::string> &got,
                             const std::vector<std::string> &want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].size(), want[i].size()) << "line " << i + 1;
            EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
        }
    }
    /* The section written to a summary file through the menus (summary menu item). */
    static std::vector<std::string> to_file(int item, const std::string &file)
    {
        console_run("3\n" + file + "\n" + std::to_string(item) + "\n13\n", [] { dsplay_(); });
        return lines_of(read_file(file));
    }
};

/* ---- word address formats ------------------------------------------------------------------ */

std::vector<std::string> default_formats(bool inch)
{
    const std::string axis_dec = inch ? "4" : "3";
    return {
        title("***** WORD ADDRESS FORMATS *****"),
        line(" "),
        line(kFormatHead1),
        line(kFormatHead2),
        reg("N", "4", "0", true, true, false, false, false, "NOT USED", "SEQUENCE NUMBER"),
        reg("G", "2", "0", true, true, false, false, false, "NOT USED", "PREPARATORY G CODES"),
        reg("X", "7", axis_dec, true, false, true, true, true, "NOT USED", "X COORDINATE"),
        reg("Y", "7", axis_dec, true, false, true, true, true, "NOT USED", "Y COORDINATE"),
        reg("Z", "7", axis_dec, true, false, true, true, true, "NOT USED", "Z COORDINATE"),
        reg("I", "7", axis_dec, true, false, true, true, true, "NOT USED", "CIRCLE CENTER X"),
        reg("J", "7", axis_dec, true, false, true, true, true, "NOT USED", "CIRCLE CENTER Y"),
        reg("K", "7", axis_dec, true, false, true, true, true, "NOT USED", "CIRCLE CENTER Z"),
        // feed rate register: one line for the IPM mode (code 103 valid), I(10), I(11)
        reg("F", inch ? "4" : "5", inch ? "1" : "0", true, false, true, true, true, "NOT USED",
            "IPM/MMPM"),
        // spindle register: RPM, I(699) digits, zero suppression I(684) = 2, no point
        reg("S", "4", "0", true, true, true, false, false, "NOT USED", "RPM"),
        reg("D", "2", "0", true, true, false, false, false, "NOT USED", "TOOL ADJUST NO."),
        reg("T", "4", "0", true, true, false, false, false, "NOT USED", "TOOL NUMBER"),
        reg("M", "2", "0", true, true, false, false, false, "NOT USED", "MISCELLANEOUS CODE"),
    };
}

TEST_F(CodeSections, FormatsInchAndMillimetreGolden)
{
    create("mill1", 1);
    expect_lines(to_file(3, "inch.txt"), default_formats(true));
    fresh_pass();
    create("metric", 2);
    expect_lines(to_file(3, "mm.txt"), default_formats(false));
}

TEST_F(CodeSections, FormatListingOrderAndSkippedRegisters)
{
    // only formats 1 (X) and 2 (Y) and whatever the case sets are listed
    for (int k = 1; k <= 75; ++k)
        I(878 + k) = 2;
    const auto body = [] {
        std::vector<std::string> l = terminal([] { dsffil_(); });
        return std::vector<std::string>(l.begin() + 4, l.end());
    };
    const std::string x = reg("X", "7", "4", true, false, true, true, true, "NOT USED",
                              "X COORDINATE");
    const std::string y = reg("Y", "7", "4", true, false, true, true, true, "NOT USED",
                              "Y COORDINATE");
    I(879) = 1;
    I(880) = 1;
    // equal keys: ascending format number
    I(1214) = 7;
    I(1215) = 7;
    EXPECT_EQ(body(), (std::vector<std::string>{x, y}));
    // Y first by its key; a key of 0 or above 75 is never listed
    I(1215) = 2;
    EXPECT_EQ(body(), (std::vector<std::string>{y, x}));
    I(1214) = 0;
    I(1215) = 76;
    EXPECT_TRUE(body().empty());
    // valid formats 33 to 40 are not listed; trailing characters shown when set
    I(1214) = 3;
    I(1215) = 3;
    for (int k = 33; k <= 40; ++k) {
        I(878 + k) = 1;
        I(1213 + k) = 1;
    }
    C(113).set("ABC");
    EXPECT_EQ(body(), (std::vector<std::string>{
                          reg("X", "7", "4", true, false, true, true, true, "ABC", "X COORDINATE"),
                          y}));
}

TEST_F(CodeSections, FormatRegistersWithSeveralUses)
{
    for (int k = 1; k <= 75; ++k)
        I(878 + k) = 2;
    const auto body = [] {
        std::vector<std::string> l = terminal([] { dsffil_(); });
        return std::vector<std::string>(l.begin() + 4, l.end());
    };
    // feed register with no feed mode: nothing
    I(878 + 24) = 1;
    I(3576) = 0;
    EXPECT_TRUE(body().empty());
    // all feed modes
    I(3576) = 1;
    I(3577) = 1;
    I(3578) = 1;
    I(830) = 1;
    L(684) = 1;
    L(555) = 1;
    I(2) = 1;
    I(954) = 3;
    I(1290) = 6;
    I(1291) = 3;
    const auto f = [](const std::string &d, const std::string &p, const std::string &use) {
        return reg("F", d, p, true, false, true, true, true, "NOT USED", use);
    };
    EXPECT_EQ(body(), (std::vector<std::string>{
                          f("4", "1", "IPM/MMPM"), f("4", "1", "CANNED CYCLE FEED RATE"),
                          f("4", "3", "IPR/MMPR"), f("4", "1", "INVERSE TIME"),
                          f("6", "3", "EXTENDED INVERSE TIME"), f("4", "0", "DEGREES PER MINUTE")}));
    I(878 + 24) = 2;
    // cycle registers on a mill: one line per cycle axis; none without an axis flag
    I(878 + 10) = 1;
    I(1134) = I(1135) = I(1136) = 0;
    EXPECT_TRUE(body().empty());
    I(1134) = 1;
    I(1136) = 1;
    EXPECT_EQ(body(), (std::vector<std::string>{
                          reg("R", "7", "4", true, false, true, true, true, "NOT USED",
                              pad("CYCLE RAPID PLANE", 19) + " ALONG X AXIS"),
                          reg("R", "7", "4", true, false, true, true, true, "NOT USED",
                              pad("CYCLE RAPID PLANE", 19) + " ALONG Z AXIS")}));
    // on a lathe format 10 is listed once; on a mill formats 7 and 8 have no use text
    I(1) = 0;
    EXPECT_EQ(body(), (std::vector<std::string>{reg("R", "7", "4", true, false, true, true,
                                                    true, "NOT USED", "CSS RADIUS PARAMETER")}));
    I(1) = 1;
    I(878 + 10) = 2;
    I(878 + 7) = 1;
    EXPECT_EQ(body(), (std::vector<std::string>{
                          reg("U", "7", "4", true, false, true, true, true, "NOT USED", "")}));
}

TEST_F(CodeSections, ThreadRegistersAreListedFromTheEntriesTheThreadEditorSetsAndKeepTheirOwn)
{
    // format 19 with the finish mode (X, 7 digits, 6 decimals as the defaults hold it) and format
    // 22 as the variable lead modifier (C(93), I(1077), I(1078)); format 19's own address and
    // counts beside the E or F lead's (C(94), I(1029), I(1030))
    const auto set_up = [](int32_t lead) {
        for (int k = 1; k <= 75; ++k)
            I(878 + k) = 2;
        I(878 + 19) = 1;
        I(741) = 1;
        I(712) = lead; // 1 I and K, 2 E or F
        C(27).set("I");
        I(157) = 7;
        I(232) = 3;
        I(1029) = 5;
        I(1030) = 2;
        I(878 + 22) = 1;
        I(812) = 1;
        I(734) = 1;
        I(1077) = 6;
        I(1078) = 3;
        I(160) = 4;
        I(235) = 1;
    };
    const std::string modifier =
        reg("E", "6", "3", true, false, true, true, true, "NOT USED", "THREAD VARIABLE LEAD");
    const std::string finish =
        reg("X", "7", "6", true, false, true, true, true, "NOT USED", "I THREAD FINISH MODE ");
    const struct {
        const char *what;
        int32_t lead;
        std::string register19;
    } cases[] = {
        // E or F: the one lead address and counts the THREAD editor copied from format 19
        {"E or F", 2, reg("F", "5", "2", true, false, true, true, true, "NOT USED", "THREAD LEAD")},
        // I and K: format 19 is the I lead itself
        {"I and K", 1, reg("I", "7", "3", true, false, true, true, true, "NOT USED", "I THREAD LEAD")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_pass();
        set_up(c.lead);
        std::vector<std::string> l = terminal([] { dsffil_(); });
        l.erase(l.begin(), l.begin() + 4);
        // listing keys: format 22 is 7th, format 19 9th
        EXPECT_EQ(l, (std::vector<std::string>{modifier, finish, c.register19}));
        // listing writes nothing: each format keeps its own counts
        EXPECT_EQ(I(157), 7);
        EXPECT_EQ(I(232), 3);
        EXPECT_EQ(I(160), 4);
        EXPECT_EQ(I(235), 1);
    }
}

TEST_F(CodeSections, FormatPassesOfTwoHeadsAndProductionCentre)
{
    for (int k = 1; k <= 75; ++k)
        I(878 + k) = 2;
    const auto body = [] {
        std::vector<std::string> l = terminal([] { dsffil_(); });
        return std::vector<std::string>(l.begin() + 4, l.end());
    };
    // two heads merged by the postprocessor: two passes, the second with the second addresses
    I(1) = 0;
    I(1166) = 2;
    I(878 + 1) = 1;
    C(188).set("W");
    EXPECT_EQ(body(), (std::vector<std::string>{
                          reg("X", "7", "4", true, false, true, true, true, "NOT USED",
                              "Z COORDINATE FRONT  HEAD"),
                          reg("W", "7", "4", true, false, true, true, true, "NOT USED",
                              "Z COORDINATE REAR   HEAD")}));
    // a production centre: lathe mode, then the mill mode axes; the machine type and the RPM
    // address stay as they were (the mill side's RPM address C(282) apart from C(110))
    fresh_pass();
    for (int k = 1; k <= 75; ++k)
        I(878 + k) = 2;
    I(1300) = 1;
    for (int n = 1303; n <= 1316; ++n)
        I(n) = 2;
    I(1303) = 1; // lathe format 1 valid, address C(267) "Z"
    I(1310) = 1; // mill format 1 valid, address C(275) "X"
    I(878 + 26) = 1;
    C(282).set("SM");
    EXPECT_EQ(body(), (std::vector<std::string>{
                          reg("Z", "7", "4", true, false, true, true, true, "NOT USED",
                              "Z COORDINATE LATHE MODE"),
                          reg("T", "4", "0", true, true, false, false, false, "NOT USED",
                              "TOOL NUMBER"),
                          reg("X", "7", "4", true, false, true, true, true, "NOT USED",
                              "X COORDINATE MILL MODE")}));
    EXPECT_EQ(I(1), 1);
    EXPECT_EQ(C(110).trimmed(), "S");
}

/* ---- G and M code lists ------------------------------------------------------------------- */

TEST_F(CodeSections, CodeListsGolden)
{
    create("mill1", 1);
    expect_lines(to_file(4, "g.txt"),
                 {title("***** PREPARATORY FUNCTION LIST *****"), line(" "),
                  code("G OUTPUT STRINGS", "FUNCTION", "POSTPROCESSOR COMMAND"),
                  code("G00", "POSITIONING MODE", "RAPID"),
                  code("G01", "LINEAR INTERPOLATION MODE", "GOTO"),
                  code("G02", "CLOCKWISE CIRCULAR INTERPOLATION", "SET/MODE,LINCIR"),
                  code("G03", "COUNTERCLOCKWISE CIRCULAR INTERPOLATION", "SET/MODE,LINCIR"),
                  // codes 5 and 6 (blank texts) are not valid in an opened file
                  code("G70", "IMPERIAL (INCH) TAPE FORMAT", ""),
                  code("G71", "METRIC TAPE FORMAT", ""),
                  code("G90", "ABSOLUTE MODE", "SET/MODE,ABSOL"),
                  code("G91", "INCREMENTAL MODE", "SET/MODE,INCR")});
    expect_lines(to_file(5, "m.txt"),
                 {title("***** MISCELLANEOUS FUNCTION CODE LIST *****"), line(" "),
                  code("M OUTPUT STRINGS", "FUNCTION", "POSTPROCESSOR COMMAND"),
                  code("M00", "STOP OPERATION", "STOP"), code("M01", "OPTIONAL STOP", "OPSTOP"),
                  code("M02", "END OF PROGRAM", "END"),
                  code("M03", "DEFAULT SPINDLE DIRECTION", "SPINDL/ON"),
                  code("M03", "SPINDLE CLOCKWISE", "SPINDL/..,CLW"),
                  code("M04", "SPINDLE COUNTER CLOCKWISE", "SPINDL/..,CCLW"),
                  code("M05", "SPINDLE STOP", "SPINDL/OFF"),
                  code("M07", "COOLNT MIST CODE", "COOLNT/MIST"),
                  code("M08", "COOLNT FLOOD CODE", "COOLNT/FLOOD"),
                  code("M30", "END OF PROGRAM, REWIND", "REWIND")});
}

/* The body of the G list (after title, blank and heading). */
std::vector<std::string> g_body()
{
    I(1027) = 2;
    std::string out = console_run("", [] { dsgcod_(); });
    std::vector<std::string> l = lines_of(out.substr(out.find('\n', out.find("POSTPROCESSOR COMMAND")) + 1));
    return l;
}

TEST_F(CodeSections, DelayLinesByCodeValidity)
{
    for (int n = 1; n <= 600; ++n)
        I(3473 + n) = 0;
    for (int g = 1; g <= 100; ++g)
        I(3373 + g) = 0;
    I(786) = 1;
    const struct {
        int v412, v413;
        std::vector<std::string> want;
    } cases[] = {
        {1, 0, {code("G04", "DWELL", "DELAY")}},
        {1, 1, {code("G04", "DWELL SECONDS", "DELAY"), code("", "DWELL REVOLUTIONS", "DELAY")}},
        {0, 1, {code("", "DWELL REVOLUTIONS", "DELAY")}},
        {0, 0, {}},
    };
    for (const auto &c : cases) {
        I(3473 + 412) = c.v412;
        I(3473 + 413) = c.v413;
        EXPECT_EQ(g_body(), c.want) << c.v412 << c.v413;
    }
}

TEST_F(CodeSections, PunchLinesOnlyForPunches)
{
    for (int n = 59; n <= 68; ++n) {
        I(3473 + n) = 1;
        C(493 + n).set(std::string("G").append(std::to_string(n)));
        I(4073 + n) = 3;
    }
    for (int n = 273; n <= 282; ++n) {
        I(3473 + n) = 1;
        C(493 + n).set(std::string("M").append(std::to_string(n)));
        I(4073 + n) = 4;
    }
    const std::string nibble_on = "TURN NIBBLE MODE ON";
    // a non-punch never lists them
    std::string out = console_run("", [] {
        I(1027) = 2;
        dsgcod_();
        dsmcod_();
    });
    EXPECT_EQ(out.find(nibble_on), std::string::npos);
    // dspun_ directly: all ten lines, the description at L+8 and the commands at L+49
    const std::vector<std::string> lines = terminal([] {
        const int32_t unused = 0, base = 59;
        dspun_(&unused, &base);
    });
    const auto punch = [](const std::string &c, int len, const std::string &d,
                          const std::string &cmd) {
        return line(pad(c, static_cast<size_t>(len + 7)) + pad(d, 41) + cmd);
    };
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], punch("G59", 3, nibble_on, "CYCLE/SCALOP, CYCLE/STEP"));
    EXPECT_EQ(lines[3], punch("G62", 3, "TURN NIBBLE MODE OFF", "CYCLE/OFF, CYCLE/AVOID"));
    EXPECT_EQ(lines[5], punch("G64", 3, "FIRST PUNCH OF NIBBLE CYCLE", "CYCLE/SCALOP, CYCLE/STEP"));
    EXPECT_EQ(lines[6], punch("G65", 3, "TURN ON SINGLE PUNCH MODE", "CYCLE/PUNCH"));
    EXPECT_EQ(lines[9], punch("G68", 3, "TURN OFF SINGLE PUNCH MODE", "CYCLE/PUNCH"));
    // an invalid code writes nothing; in the M list of a punch the lines follow the SFM codes
    I(3473 + 60) = 0;
    EXPECT_EQ(terminal([] {
                  const int32_t unused = 0, base = 59;
                  dspun_(&unused, &base);
              }).size(),
              9u);
    // a punch whose punch cycles are valid
    I(1) = 2;
    I(1425) = 1;
    I(1424) = 1;
    const std::vector<std::string> m = terminal([] { dsmcod_(); });
    const auto at = std::find(m.begin(), m.end(),
                              punch("M273", 4, nibble_on, "CYCLE/SCALOP, CYCLE/STEP"));
    ASSERT_NE(at, m.end());
    EXPECT_EQ(m.end() - at, 10);
    // and the G list of a punch names the nibble modes
    const std::vector<std::string> g = g_body();
    EXPECT_EQ(g[1], code("G01", "LINEAR NIBBLE MODE", "CYCLE/SCALOP OR STEP"));
    EXPECT_EQ(g[4], punch("G59", 3, nibble_on, "CYCLE/SCALOP, CYCLE/STEP"));
}

TEST_F(CodeSections, UserCommandsOnGAndMAddresses)
{
    I(765) = 1;
    I(910) = 2; // G register not valid: no page, no title
    I(1336 + 1) = 1031; // SPINDL
    I(1361 + 1) = 32;   // format 32, address "G" of length 1
    C(282 + 1).set("G");
    R(976 + 1) = 12.0;  // ON
    R(1051 + 1) = 7.0;  // RIGHT
    I(1336 + 2) = 1074; // CLAMP on an M address, no modifier values
    I(1361 + 2) = 31;
    C(282 + 2).set("M");
    I(1336 + 3) = 1075; // an address of two characters is left out
    I(1361 + 3) = 26;
    I(513 + 26) = 2;
    C(282 + 3).set("G");
    I(1027) = 2;
    const std::string out = console_run("", [] { dsgcod_(); });
    EXPECT_EQ(out.find('\f'), std::string::npos);
    EXPECT_EQ(lines_of(out), (std::vector<std::string>{
                                    code("N", "USER DEFINED", "USERCM/SPINDL,N"),
                                    code("12", "USER DEFINED", "USERCM/SPINDL,ON"),
                                    code("7", "USER DEFINED", "USERCM/SPINDL,RIGHT")}));
    const std::vector<std::string> m = terminal([] { dsmcod_(); });
    EXPECT_EQ(m.back(), code("N", "USER DEFINED", "USERCM/CLAMP,N"));
}

TEST_F(CodeSections, OldPalletCodeListedAsCode253WithoutConvertingIt)
{
    // Pallet M codes required (L(451)) and an old pallet code number in R(851) (5): the M list
    // shows it as code 253 would hold it converted, the M register's 12 address characters and 5,
    // whatever code 253 holds (M77, not valid); listing changes nothing, so a second listing shows
    // the same. Without an old code (R(851) -1) code 253 is listed as it stands, while valid.
    L(451) = 1;
    R(851) = 5.0;
    C(493 + 253).set("M77");
    I(4073 + 253) = 3;
    I(3473 + 253) = 0;
    const auto row = [](const std::string &code) {
        return line(pad(code, 25) + pad("SELECT PALLET TRANSFER 1", 40) + "SELECT/PALLET,1");
    };
    for (const int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        const std::vector<std::string> m = terminal([] { dsmcod_(); });
        EXPECT_NE(std::find(m.begin(), m.end(), row(pad("M", 12) + "5")), m.end());
        EXPECT_EQ(R(851), 5.0);
        EXPECT_EQ(R(1187), -1.0);
        EXPECT_EQ(I(3473 + 253), 0);
        EXPECT_EQ(std::string(C(493 + 253).trimmed()), "M77");
        EXPECT_EQ(I(4073 + 253), 3);
    }
    R(851) = -1.0;
    std::vector<std::string> m = terminal([] { dsmcod_(); });
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string &l) { return l.find("SELECT PALLET") != std::string::npos; }),
              0);
    I(3473 + 253) = 1;
    m = terminal([] { dsmcod_(); });
    EXPECT_NE(std::find(m.begin(), m.end(), row("M77")), m.end());
}

/* True when want appears in got in order (other lines may stand between). */
bool in_order(const std::vector<std::string> &got, const std::vector<std::string> &want)
{
    auto at = got.begin();
    for (const std::string &w : want) {
        at = std::find(at, got.end(), w);
        if (at == got.end())
            return false;
        ++at;
    }
    return true;
}

TEST_F(CodeSections, CodeRowsByCondition)
{
    struct Case {
        const char *what;
        bool m_list;
        std::function<void()> set;
        std::vector<std::string> want;
        std::vector<std::string> gone = {};
    };
    const std::vector<Case> cases = {
        // one M code per stop: the code that executes the index (259), as the table editor sets
        // it; I(985), which no editor writes, names nothing
        {"one M code per index stop", true,
         [] {
             I(842) = 1; I(4) = 0; I(983) = 3; I(985) = 15;
             C(493 + 259).set("M60");
         },
         {code("M60", "TABLE INDEX", "ROTATE/TABLE")}, {code("15", "TABLE INDEX", "ROTATE/TABLE")}},
        // its code not valid: no index line, nor the direction codes that such a table does not use
        {"one M code per index stop not valid", true,
         [] { I(842) = 1; I(4) = 0; I(983) = 3; I(985) = -1; I(1292) = 3; I(895) = 1; I(3473 + 259) = 0; },
         {},
         {code("M15", "TABLE INDEX", "ROTATE/TABLE"), code("M16", "4TH AXIS ROTATE CLW", "ROTATE/.../CLW")}},
        {"M code defines the position", true,
         [] { I(842) = 1; I(4) = 1; I(983) = 6; I(984) = 2; I(1713) = 21; I(1714) = 22; },
         {code("21", "TABLE INDEX", "ROTATE/TABLE"), code("22", "TABLE INDEX", "ROTATE/TABLE")}},
        // range counts as the spindle editor stores them: I(1392) lathe, I(1393) mill
        {"production centre with lathe and mill spindle codes", true,
         [] { I(1300) = 1; I(1302) = 2; I(1061) = 1; I(1391) = 5; I(1392) = 2; I(1393) = 3; },
         {code("M03", "DEFAULT SPINDLE DIRECTION LATHE", "SPINDL/ON"),
          code("M03", "SPINDLE CLOCKWISE LATHE", "SPINDL/..,CLW"),
          code("M04", "SPINDLE COUNTER CLOCKWISE LATHE", "SPINDL/..,CCLW"),
          code("M05", "SPINDLE STOP LATHE", "SPINDL/OFF"),
          code("M03", "DEFAULT SPINDLE DIRECTION MILL ", "SPINDL/ON"),
          code("M05", "SPINDLE STOP MILL ", "SPINDL/OFF"),
          code("M41", "SELECT SPINDLE RANGE 1  LATHE", "SPINDL/...,RANGE,1  LATH"),
          code("M42", "SELECT SPINDLE RANGE 2  LATHE", "SPINDL/...,RANGE,2  LATH"),
          code("M41", "SELECT SPINDLE RANGE 1  MILL ", "SPINDL/...,RANGE,1  MILL"),
          code("M42", "SELECT SPINDLE RANGE 2  MILL ", "SPINDL/...,RANGE,2  MILL"),
          code("M43", "SELECT SPINDLE RANGE 3  MILL ", "SPINDL/...,RANGE,3  MILL")}},
        {"two turrets by head name", true,
         [] {
             I(809) = 1; // TURRET valid, with two heads
             I(648) = 1;
             L(468) = 1;
             for (int n = 200; n <= 203; ++n) {
                 I(3473 + n) = 1;
                 C(493 + n).set("M1" + std::to_string(n - 200));
                 I(4073 + n) = 3;
             }
         },
         {code("M10", "INDEX FRONT  TURRET CLW", "TURRET/...,CLW"),
          code("M11", "INDEX FRONT  TURRET CCLW", "TURRET/...,CCLW"),
          code("M12", "INDEX REAR   TURRET CLW", "TURRET/...,CLW"),
          code("M13", "INDEX REAR   TURRET CCLW", "TURRET/...,CCLW")}},
        {"tool length adjust", false, [] { L(446) = 1; I(1122) = 1; },
         {code("G43", "TOOL LENGTH ADJUST PLUS", "SET/ADJUST,N,PLUS"),
          code("", "", "LOAD/...,ADJUST,N,PLUS"),
          code("G43", "DEFAULT TOOL LENGTH ADJUST CODE", "LOAD/TOOL,ADJUST")}},
        {"zero base code and cycle retract", false,
         [] { I(764) = 1; I(691) = 1; I(830) = 1; I(3382) = 1; I(1430) = 1; },
         {code("53", "", "ZERO/N"),
          code("98", "CYCLE RETRACT TO INITIAL PLANE", "CYCLE/...,RTRCTO,AUTO"),
          code("99", "CYCLE RETRACT TO RAPTO PLANE", "")}},
        // SLOWDN valid: the non-modal code (414) prevents or causes deceleration by L(473)
        {"slowdown codes, the non-modal one preventing deceleration", false, [] { I(839) = 1; L(473) = 0; },
         {code("G09", "DECELERATION OFF", "SLOWDN/AUTO"), code("G64", "DECELERATION ON", "SLOWDN/ON"),
          code("G60", "DECELERATION OFF", "SLOWDN/OFF")}},
        {"slowdown codes, the non-modal one causing deceleration", false, [] { I(839) = 1; L(473) = 1; },
         {code("G09", "DECELERATION ON", "SLOWDN/AUTO"), code("G64", "DECELERATION ON", "SLOWDN/ON")}},
        // the SFM inhibit (263) and its cancel (264) as the surface speed editor makes them valid
        {"SFM inhibit and its cancel", true,
         [] {
             for (int n : {263, 264}) {
                 I(3473 + n) = 1;
                 C(493 + n).set("M" + std::to_string(n - 225));
                 I(4073 + n) = 3;
             }
             I(1064) = I(1065) = 1;
         },
         {code("M38", "INHIBIT SFM SPEED CHANGE", "SPINDL/SFM"), code("M39", "ALLOW SFM SPEED CHANGE", "SPINDL/SFM")}},
        {"heads of a merging lathe", false,
         [] {
             I(3473 + 435) = 1;
             C(493 + 435).set("G35");
             I(4073 + 435) = 3;
         },
         {code("G35", "REFERENCE DATA TO FRONT  HEAD", "SELECT/HEAD,FRONT ")}},
    };
    for (const Case &c : cases) {
        fresh_pass();
        c.set();
        const std::vector<std::string> got =
            terminal([&] { c.m_list ? dsmcod_() : dsgcod_(); });
        EXPECT_TRUE(in_order(got, c.want)) << c.what;
        for (const std::string &g : c.gone)
            EXPECT_EQ(std::find(got.begin(), got.end(), g), got.end()) << c.what << ": " << g;
    }
}

/* ---- command formats ---------------------------------------------------------------------- */

TEST_F(CodeSections, CommandFormatsGolden)
{
    create("mill1", 1);
    const std::vector<std::string> want = {
        title("***** POSTPROCESSOR COMMAND FORMATS ****"),
        line(" "),
        card("VALID MAJOR WORDS", {{30, "VALID MINOR WORDS"}}),
        card("AUXFUN", {{30, "N"}}),
        card("CHECK", {{30, "XAXIS,N,N"}}),
        card("", {{30, "YAXIS,N,N"}}),
        card("", {{30, "ZAXIS,N,N"}}),
        card("COOLNT", {{30, "ON"}}),
        card("", {{30, "OFF"}}),
        card("", {{30, "FLOOD"}}),
        card("", {{30, "MIST"}}),
        card("END", {}),
        card("FEDRAT", {{30, "N"}}),
        card("", {{30, "IPM,N"}}),
        card("", {{30, "MMPM,N"}}),
        card("", {{30, "IPR,N"}}),
        card("", {{30, "MMPR,N"}}),
        card("GOHOME", {{30, "X,Y,Z"}}),
        card("", {{30, "XAXIS,N"}}),
        card("", {{30, "YAXIS,N"}}),
        card("", {{30, "ZAXIS,N"}}),
        card("INSERT", {}),
        card("LEADER", {{30, "N"}}),
        card("OPSKIP", {{30, "ON"}}),
        card("", {{30, "OFF"}}),
        card("OPSTOP", {}),
        card("ORIGIN", {{30, "X,Y,Z"}}),
        card("PARTNO", {}),
        card("PPRINT", {}),
        card("PREFUN", {{30, "N"}}),
        card("RAPID", {}),
        card("REWIND", {}),
        card("SELECT", {{30, "ZAXIS,N"}}),
        card("SEQNO", {{30, "N"}}),
        card("", {{30, "INCR,N"}}),
        card("", {{30, "OFF"}}),
        card("", {{30, "ON"}}),
        card("", {{30, "NEXT"}}),
        card("", {{30, "AUTO"}}),
        // ADJUST,OFF is not valid in a new file (I(1121) = 2)
        card("SET", {{30, "ADJUST"}, {38, ",N"}}),
        card("", {{38, "ON"}}),
        card("SET", {{30, "LOCK"}, {38, "XAXIS"}, {46, "XYPLAN"}}),
        card("", {{46, "ZXPLAN"}}),
        card("", {{38, "YAXIS"}, {46, "XYPLAN"}}),
        card("", {{46, "YZPLAN"}}),
        card("", {{38, "ZAXIS"}, {46, "YZPLAN"}}),
        card("", {{46, "ZXPLAN"}}),
        card("", {{38, "AAXIS"}}),
        card("", {{38, "BAXIS"}}),
        card("", {{38, "CAXIS"}}),
        card("", {{46, "N"}}),
        card("", {{38, "OFF"}}),
        card("SET", {{30, "MODE"}, {38, "ABSOL"}}),
        card("", {{38, "INCR"}}),
        card("", {{38, "LINEAR"}}),
        card("", {{38, "LINCIR"}}),
        card("", {{38, "IPM"}}),
        card("", {{38, "MMPM"}}),
        card("", {{38, "OFF"}}),
        card("", {{38, "COMBIN"}, {46, "ON"}}),
        card("", {{46, "ON,N"}}),
        card("", {{46, "OFF"}}),
        card("", {{38, "RETRCT,N,M"}, {50, "IPM,F"}}),
        card("", {{50, "IPR,F"}}),
        card("", {{50, "MMPM,F"}}),
        card("", {{50, "MMPR,F"}}),
        card("", {{38, "INDEX"}, {46, "ON"}}),
        card("", {{46, "OFF"}}),
        card("SPINDL", {{30, "N"}}),
        card("", {{30, "ON"}}),
        card("", {{30, "OFF"}}),
        card("", {{30, "RPM,N"}}),
        card("", {{38, "CLW"}}),
        card("", {{38, "CCLW"}}),
        card("", {{38, "RADIUS"}}),
        card("STOP", {}),
        card("TIME", {{30, "N"}}),
        card("", {{30, "SCALE,S"}}),
        card("", {{30, "NOW"}}),
        card("TMARK", {{30, "N"}}),
        card("", {{30, "AUTO"}}),
        card("TRANS", {{30, "X,Y,Z"}}),
    };
    expect_lines(to_file(10, "comm.txt"), want);
}

/* The lines of one command block of the card: from the line with the word to the next word. */
std::vector<std::string> block(const std::vector<std::string> &all, const std::string &word)
{
    std::vector<std::string> out;
    bool in = false;
    for (const std::string &l : all) {
        const bool has_word = l.substr(0, 29).find_first_not_of(' ') != std::string::npos;
        if (has_word)
            in = l.substr(0, word.size() + 1) == pad(word, word.size() + 1);
        if (in)
            out.push_back(l);
    }
    return out;
}

TEST_F(CodeSections, CommandFormatVariants)
{
    const auto card_lines = [] { return terminal([] { dscomm_(); }); };
    // a lathe lists CHECK with XAXIS (its format 2) and ZAXIS (its format 1); with format 2
    // invalid the word goes with XAXIS, with format 1 invalid ZAXIS is left out
    I(1) = 0;
    EXPECT_EQ(block(card_lines(), "CHECK"),
              (std::vector<std::string>{card("CHECK", {{30, "XAXIS,N,N"}}),
                                        card("", {{30, "ZAXIS,N,N"}})}));
    I(880) = 2;
    std::vector<std::string> all = card_lines();
    EXPECT_EQ(block(all, "CHECK"), std::vector<std::string>{});
    EXPECT_EQ(all[4], card("", {{30, "ZAXIS,N,N"}})); // straight after AUXFUN N
    I(880) = 1;
    I(879) = 2;
    EXPECT_EQ(block(card_lines(), "CHECK"), std::vector<std::string>{card("CHECK", {{30, "XAXIS,N,N"}})});
    fresh_pass();
    // ROTATE with no rotary axis still lists TABLE and the modifier forms
    I(842) = 1;
    EXPECT_EQ(block(card_lines(), "ROTATE"),
              (std::vector<std::string>{
                  card("ROTATE", {{30, "TABLE"}}), card("", {{38, "A"}}),
                  card("", {{38, "ATANGL,A"}}), card("", {{38, "INCR,I"}}),
                  card("", {{38, "ABSOL,I"}}), card("", {{46, "CLW"}}), card("", {{46, "CCLW"}}),
                  card("", {{46, "COMBIN"}}), card("", {{46, "ROTREF"}})}));
    // a rotary axis whose address is not A, B or C takes its designation, else B
    I(878 + 17) = 1;
    I(2) = 3;
    C(25).set("Q");
    EXPECT_EQ(block(card_lines(), "ROTATE")[1], card("", {{30, "CAXIS"}}));
    I(2) = 1;
    C(25).set("B");
    EXPECT_EQ(block(card_lines(), "ROTATE")[1], card("", {{30, "BAXIS"}}));
    fresh_pass();
    // a punch with I(1425) = 1 lists the punch cycle forms and no drilling type
    I(830) = 1;
    I(1) = 2;
    I(1425) = 1;
    std::vector<std::string> cyc = block(card_lines(), "CYCLE");
    ASSERT_GE(cyc.size(), 6u);
    EXPECT_EQ(cyc[2], card("", {{30, "AVOID"}}));
    EXPECT_EQ(cyc[4], card("", {{30, "SCALOP,S,DIAMTR,D"}}));
    EXPECT_EQ(cyc[5], card("", {{30, "STEP,N"}}));
    EXPECT_EQ(cyc[6], card("", {{38, "RAPTO,A"}}));
    // otherwise the types, cut to 18; the countersink types need codes 19 to 22
    I(1425) = 2;
    cyc = block(card_lines(), "CYCLE");
    EXPECT_EQ(cyc[9], card("", {{30, "DRILL,BRKCHP,OPTIO"}}));
    EXPECT_EQ(cyc[10], card("", {{30, "DRILL,CSINK"}})); // codes 19 to 21 valid by default
    EXPECT_EQ(cyc[11], card("", {{30, "DRILL,CSINK,OPTION"}}));
    EXPECT_EQ(cyc[12], card("", {{30, "DRILL,CSINK,DWELL"}}));
    EXPECT_EQ(cyc[13], card("", {{30, "BORE"}})); // code 22 is not
    I(3473 + 20) = 0;
    I(3473 + 22) = 1;
    cyc = block(card_lines(), "CYCLE");
    EXPECT_EQ(cyc[11], card("", {{30, "DRILL,CSINK,DWELL"}}));
    EXPECT_EQ(cyc[12], card("", {{30, "DRILL,CSINK,DWELL,"}}));
}

TEST_F(CodeSections, CommandFormatGroupsAndWordPlacement)
{
    const auto card_lines = [] { return terminal([] { dscomm_(); }); };
    // a fourth axis A: the rotary group of SET and its ROTREF group, each starting with SET
    I(878 + 17) = 1;
    I(4) = 1;
    I(2) = 1;
    const std::vector<std::string> set = block(card_lines(), "SET");
    EXPECT_TRUE(in_order(set, {card("SET", {{30, "AAXIS,A,XAXIS,X"}}),
                               card("", {{30, "AAXIS,A,YAXIS,Y"}}),
                               card("", {{30, "AAXIS,A,ZAXIS,Z"}}),
                               card("", {{30, "AAXIS,ON"}}), card("", {{30, "AAXIS,OFF"}}),
                               card("", {{46, "SCALE,S"}}),
                               card("SET", {{30, "LOCK"}, {38, "XAXIS"}, {46, "XYPLAN"}}),
                               card("SET", {{30, "MODE"}, {38, "ABSOL"}}),
                               card("SET", {{30, "ROTREF"}, {38, "AAXIS"}}),
                               card("", {{46, "ON"}}), card("", {{46, "OFF"}}),
                               card("", {{30, "XAXIS,X,YAXIS,Y,ZAXIS,Z"}})}));
    fresh_pass();
    // TURRET: the word on the first of FACE,N, ADJUST,N and XOFF written, never later
    I(809) = 1;
    const std::vector<std::string> all = {
        card("TURRET", {{30, "FACE,N"}}), card("", {{30, "ADJUST,N"}}), card("", {{30, "XOFF"}}),
        card("", {{30, "YOFF"}}),         card("", {{30, "ZOFF"}}),     card("", {{38, "FRONT"}}),
        card("", {{38, "REAR"}})};
    EXPECT_TRUE(in_order(card_lines(), all));
    I(642) = 2;
    EXPECT_TRUE(in_order(card_lines(), {card("TURRET", {{30, "ADJUST,N"}}),
                                        card("", {{30, "XOFF"}})}));
    I(643) = I(644) = 2;
    const std::vector<std::string> none = card_lines();
    EXPECT_TRUE(block(none, "TURRET").empty());
    EXPECT_TRUE(in_order(none, {card("", {{30, "YOFF"}}), card("", {{30, "ZOFF"}})}));
    // a second-level list shares the line of its form only when there is room before it
    I(643) = 1;
    I(1122) = I(1123) = 1;
    EXPECT_TRUE(in_order(card_lines(), {card("TURRET", {{30, "ADJUST,N"}, {46, "PLUS"}}),
                                        card("", {{46, "MINUS"}})}));
    I(1061) = 1;
    EXPECT_TRUE(in_order(card_lines(), {card("", {{38, "RANGE,N"}}), card("", {{44, "LOW"}}),
                                        card("", {{44, "MEDIUM"}}), card("", {{44, "HIGH"}})}));
}

/* ---- vocabulary table --------------------------------------------------------------------- */

TEST(CodeSectionsVocabulary, BothDirections)
{
    struct {
        int32_t code;
        const char *word;
    } known[] = {{1031, "SPINDL"}, {10, "UNLOAD"}, {77, "PARAB"}, {229, "YOFF"}, {1, "ATANGL"},
                 {1101, "SELECT"}, {513, "MAIN"}};
    for (const auto &k : known) {
        int32_t code = k.code, mode = 1;
        char word[6];
        usrtbl_(&code, word, &mode, 6);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(std::string(word, 6), pad(k.word, 6));
        char field[24];
        std::memcpy(field, pad(k.word, 24).data(), 24);
        code = -7;
        mode = 2;
        usrtbl_(&code, field, &mode, 24);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(code, k.code);
    }
    // blank slots, codes out of range, unknown words, other modes
    for (int32_t c : {18, 1200, 1102, 0, -3, 1201}) {
        int32_t code = c, mode = 1;
        char word[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
        usrtbl_(&code, word, &mode, 6);
        EXPECT_EQ(mode, -1) << c;
        EXPECT_EQ(std::string(word, 6), "      ") << c;
    }
    for (const char *w : {"MINUS", "LINCIR", "WAXIS", "SPINDLE", "", "spindl"}) {
        int32_t code = 55, mode = 2;
        std::string f = pad(w, 24);
        usrtbl_(&code, f.data(), &mode, 24);
        EXPECT_EQ(mode, -1) << w;
        EXPECT_EQ(code, 55) << w;
    }
    int32_t code = 1031, mode = 3;
    char word[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    usrtbl_(&code, word, &mode, 6);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(std::string(word, 6), "      ");
}

/* ---- the complete summary ----------------------------------------------------------------- */

TEST_F(CodeSections, CompleteSummaryOrder)
{
    create("mill1", 1);
    const std::string out = console_run("2\n1\n13\n", [] { dsplay_(); });
    const char *order[] = {"***** CURRENT MDFA PARAMETERS SUMMARY *****",
                           "***** WORD ADDRESS FORMATS *****",
                           "***** PREPARATORY FUNCTION LIST *****",
                           "***** MISCELLANEOUS FUNCTION CODE LIST *****",
                           "***** POSTPROCESSOR COMMAND FORMATS ****"};
    size_t at = 0;
    for (const char *t : order) {
        const size_t next = out.find(t, at);
        ASSERT_NE(next, std::string::npos) << t;
        at = next + 1;
    }
    // every section starts on a new page
    EXPECT_GE(std::count(out.begin(), out.end(), '\f'), 5);
}

} // namespace
