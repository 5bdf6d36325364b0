// The header section of the summary: golden lines derived by hand from the defaults of a new
// file (inch and millimetre) written to a summary file, and the machine type, history and
// identification variants on the terminal.
#include "listing_fixture.h"

#include "machine_data/listing/dsplay.h"
#include "machine_data/listing/sections.h"

namespace {

using namespace listing_test;

const std::string kInchUnits = "ALL DIMENSIONS AND FEED RATES WILL BE DISPLAYED IN UNITS OF INCHES";
const std::string kMmUnits =
    "ALL DIMENSIONS AND FEED RATES WILL BE DISPLAYED IN UNITS OF MILLIMETERS";

/* A "MACHINE TYPE :" line: the label, the text from column 20, 132 columns. */
std::string type_line(const std::string &text) { return pad(pad("MACHINE TYPE :", 19) + text, 132); }

/* The expected header of a new file from the defaults: a three-axis mill, no history, blank
   control name. The date columns 18 to 24 of the identification line hold DDMMMYY (masked). */
std::vector<std::string> expected_default_header(const std::string &name, const std::string &units)
{
    return {
        "***** CURRENT MDFA PARAMETERS SUMMARY *****",
        " ",
        "ZARV  MDFA_NAME  DATE    CONTROL_NAME",
        pad("16.0.3" + pad(name, 11) + "DDMMMYY" + " " + pad("", 24), 132),
        pad(units, 132),
        type_line(pad("3 AXIS MILL XYZ", 79)),
    };
}

/* Masks the date of the identification line (the line after the column heads). */
void mask_date(std::vector<std::string> &lines)
{
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i - 1] == "ZARV  MDFA_NAME  DATE    CONTROL_NAME" && lines[i].size() >= 24)
            lines[i].replace(17, 7, "DDMMMYY");
}

class HeaderSection : public listing_test::ListingTest {
protected:
    /* The header section written to a summary file through the menus. */
    std::vector<std::string> header_file(const std::string &file, std::string *screen = nullptr)
    {
        std::string out = console_run("3\n" + file + "\n2\n13\n", [] { dsplay_(); });
        if (screen)
            *screen = out;
        std::vector<std::string> lines = lines_of(read_file(file));
        mask_date(lines);
        return lines;
    }
    /* The header section on the terminal; the lines after the leading form feed. */
    static std::vector<std::string> header_terminal()
    {
        I(1027) = 2;
        std::string out = console_run("", [] { dshead_(); });
        EXPECT_EQ(out.substr(0, 1), "\f");
        std::vector<std::string> lines = lines_of(out.substr(1));
        mask_date(lines);
        return lines;
    }
};

TEST_F(HeaderSection, InchDefaultsGolden)
{
    create("mill1", 1);
    std::string screen;
    const std::vector<std::string> got = header_file("sum.txt", &screen);
    const std::vector<std::string> want = expected_default_header("mill1", kInchUnits);
    ASSERT_EQ(got.size(), want.size()) << read_file("sum.txt");
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].size(), want[i].size()) << "line " << i + 1;
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    }
    // the real date, from the fixed clock, in the line and in C(112); no page break in a file
    EXPECT_NE(read_file("sum.txt").find("16.0.3mill1      07MAR26 "), std::string::npos);
    EXPECT_EQ(std::string(C(112).view()), "07 MAR 26");
    EXPECT_EQ(read_file("sum.txt").find('\f'), std::string::npos);
    // the terminal is cleared before the section of a file summary
    EXPECT_NE(screen.find("\f"), std::string::npos);
}

TEST_F(HeaderSection, MillimetreDefaultsGolden)
{
    create("metric.part.mdfa", 2);
    const std::vector<std::string> got = header_file("mm.lst");
    // the name is cut at its first "." among its first 10 characters
    const std::vector<std::string> want = expected_default_header("metric", kMmUnits);
    ASSERT_EQ(got, want) << read_file("mm.lst");
}

TEST_F(HeaderSection, RevisionHistoryListsEveryFilledLine)
{
    create("hist", 1);
    H(1).set("001 ANN       07MAR26 09:05 16.0.3 hist.mdfa first");
    H(3).set("003 BOB       08MAR26 10:00 16.0.3 hist.mdfa third");
    H(999).set("last line of the history");
    const std::vector<std::string> got = header_terminal();
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got[0], "***** MDFA REVISION HISTORY *****");
    EXPECT_EQ(got[1], " ");
    EXPECT_EQ(got[2], "REV WHO       DATE    TIME  ZARV  MDFA_NAME  COMMENT");
    EXPECT_EQ(got[3], pad("001 ANN       07MAR26 09:05 16.0.3 hist.mdfa first", 70));
    EXPECT_EQ(got[4], pad("003 BOB       08MAR26 10:00 16.0.3 hist.mdfa third", 70));
    EXPECT_EQ(got[5], pad("last line of the history", 70));
    EXPECT_EQ(got[6], " ");
    EXPECT_EQ(got[7], "***** CURRENT MDFA PARAMETERS SUMMARY *****");

    // with H(1) blank nothing of the history is written
    H(1).set("");
    const std::vector<std::string> none = header_terminal();
    EXPECT_EQ(none[0], "***** CURRENT MDFA PARAMETERS SUMMARY *****");
}

TEST_F(HeaderSection, IdentificationLine)
{
    const struct {
        const char *mdfa;
        const char *control;
        const char *shown;
    } cases[] = {
        {"abcdefgh.mdfa", "FANUC 16M", "abcdefgh   "},   // first "." the ninth character
        {"abcdefghijkl.mdfa", "", "abcdefghij "},         // no "." in the first ten
        {".hidden.mdfa", "CTL", "           "},            // "." first: nothing shown
    };
    for (const auto &c : cases) {
        md::Field c6 = C(6);
        c6.set(pad(c.control, 25) + c.mdfa);
        const std::vector<std::string> got = header_terminal();
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(got[3], pad(std::string("16.0.3") + c.shown + "DDMMMYY " + pad(c.control, 24), 132))
            << c.mdfa;
    }
    // NUL characters of the line become blanks
    md::Field c6 = C(6);
    c6.p[2] = '\0';
    c6.p[0] = 'A';
    const std::vector<std::string> got = header_terminal();
    EXPECT_EQ(got[3].substr(25, 3), "AT "); // "CTL" with its first letter A and third NUL
}

TEST_F(HeaderSection, MachineTypes)
{
    struct Case {
        const char *what;
        std::function<void()> set;
        std::vector<std::string> tail; // the lines after the units line
    };
    const std::vector<Case> cases = {
        {"lathe one turret", [] { I(1) = 0; },
         {type_line("2 AXIS LATHE WITH 1 TURRET")}},
        {"lathe two turrets", [] { I(1) = 0; M(14) = 1.5; },
         {type_line("2 AXIS LATHE WITH 2 TURRETS")}},
        // TURRET valid: the heads its editors chose (I(648) 1 TWO, 3 ONE), the distances aside
        {"TURRET's two heads", [] { I(1) = 0; I(809) = 1; I(648) = 1; },
         {type_line("2 AXIS LATHE WITH 2 TURRETS")}},
        {"TURRET's one head", [] { I(1) = 0; I(809) = 1; I(648) = 3; M(14) = 1.5; },
         {type_line("2 AXIS LATHE WITH 1 TURRET")}},
        {"merging by control", [] { I(1) = 0; I(1166) = 1; },
         {type_line("4 AXIS MERGING LATHE, CONTROL DOES MERGING")}},
        {"merging by post", [] { I(1) = 0; I(1166) = 2; },
         {type_line("4 AXIS MERGING LATHE, POST PROCESSOR DOES MERGING")}},
        {"production centre XZ", [] { I(1300) = 1; I(1301) = 2; },
         {pad("PRODUCTION CENTER LATHE/MILL", 132), type_line("2 AXIS LATHE WITH 1 TURRET"),
          type_line(pad("2 AXIS MILL XZ", 79))}},
        {"index table", [] { I(842) = 1; I(2) = 0; I(4) = 0; },
         {type_line(pad("3 AXIS MILL XYZ", 16) + pad("WITH INDEX OR", 14) + pad("POSITIONING", 12) +
                    pad("TABLE", 6) + pad("", 31))}},
        {"five axis head", [] { I(1032) = 15; I(842) = 1; I(2) = 1; I(4) = 2; I(3) = 2; I(5) = 3; },
         {type_line(pad("5 AXIS MILL XYZ", 16) + pad("WITH 4TH AXIS", 14) + pad("CONTOURING", 12) +
                    pad("HEAD", 6) + pad("AND 5TH AXIS", 13) + pad("POSITIONING", 12) +
                    pad("HEAD", 6))}},
        {"one axis", [] { I(1032) = 1; }, {type_line(pad("1 AXIS MILL", 79))}},
        {"two axes", [] { I(1032) = 4; }, {type_line(pad("2 AXIS MILL XY", 79))}},
        {"four axes", [] { I(1032) = 11; }, {type_line(pad("4 AXIS MILL XYZ", 79))}},
        {"punch by post", [] { I(1) = 2; I(1424) = 1; },
         {type_line("2 AXIS PUNCH, POSTPROCESSOR DOES NIBBLING")}},
        {"punch by control", [] { I(1) = 2; I(1424) = 3; },
         {type_line("2 AXIS PUNCH, CONTROL DOES NIBBLING")}},
        // the nibbling a punch set-up left does not make a mill a punch
        {"mill after a punch", [] { I(1424) = 1; }, {type_line(pad("3 AXIS MILL XYZ", 79))}},
        {"two-axis wire", [] { I(1) = 3; I(1709) = 1; }, {type_line("2 AXIS WIRE EDM")}},
        {"four-axis wire", [] { I(1) = 3; I(1709) = 2; I(1710) = 3; },
         {type_line("4 AXIS WIRE EDM"),
          "SECONDARY PLANE OUTPUT MODE = " + pad("INCLINATION OF WIRE", 40)}},
        {"four-axis wire, mode 5", [] { I(1) = 3; I(1709) = 2; I(1710) = 5; },
         {type_line("4 AXIS WIRE EDM"), "SECONDARY PLANE OUTPUT MODE = " + pad("", 40)}},
    };
    for (const Case &c : cases) {
        fresh_pass();
        c.set();
        const std::vector<std::string> got = header_terminal();
        ASSERT_GE(got.size(), 5u) << c.what;
        EXPECT_EQ(got[4], pad(kInchUnits, 132)) << c.what;
        EXPECT_EQ(std::vector<std::string>(got.begin() + 5, got.end()), c.tail) << c.what;
    }
}

} // namespace
