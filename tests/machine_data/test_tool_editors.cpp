// The editors of TURRET, LOAD and SELECT with their sub-editors: one golden session per screen
// family, typed into zarv's standard input as a new user would, its screens compared byte for
// byte and its saved records with the golden file of a new file saved without edits; then rules
// in process on data a session reaches only slowly.
//
// Every expected screen is written here from the editors' texts (laid out by the screen kit of
// zarv_kit.h as the console menus do); the values a new file shows come from the documented
// defaults. Reals in saved records are written with ten decimals, trailing zeros cut to one.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"
#include "machine_data/pass_fixture.h"

namespace {

using namespace kvtest;

const std::string kName = "golden_inch.mdfa";
const std::string kNotValid = "NOT VALID";

std::string created() { return new_inch_file_screens(kName); }
std::string filed() { return filing_dialogue(kName, false) + main_menu(true); }

void expect_screens(const std::string &got, const std::string &want)
{
    expect_same_lines(lines_of(got), lines_of(want), "screens");
    EXPECT_TRUE(got == want) << "the screens differ";
}

/* A status screen with ENTRY COMPLETE last. */
std::string entry_screen(const std::string &title, std::vector<Row> rows, int dflt, bool clear = true)
{
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(title, rows, dflt == 0 ? static_cast<int>(rows.size()) : dflt, clear);
}

/* The session's road to a command's editor: commands (5), selection (1), the entry. */
std::string to_command(int entry) { return create_file("golden_inch") + "5\n1\n" + std::to_string(entry) + "\n"; }
std::string from_command() { return edit_menu(kName, 1) + commands_menu(1) + selection(1) + ""; }
/* Back from an editor chosen by its index: the selection leaves (default 40), the command menu
   leaves (3), the edit menu files. */
std::string back_and_filed() { return selection(40) + commands_menu(3) + edit_menu(kName, 6) + filed(); }
const std::string kBackAndSave = "\n\n" + save_and_end(false);

// ---- SELECT --------------------------------------------------------------------------------------

std::string select_screen(const std::string &tool, const std::string &pallet)
{
    return entry_screen("     SELECT OUTPUT REQUIREMENTS", {{"SELECT TOOL", tool}, {"SELECT PALLET", pallet}}, 0);
}

std::string select_tool_screen(const std::string &dwell)
{
    return entry_screen("     SELECT/TOOL MINOR WORD DEFINITIONS",
                        {{"SELECT/TOOL,COLLET", kNotValid},
                         {"SELECT/TOOL,COLLET,SMALL", kNotValid},
                         {"SELECT/TOOL,COLLET,LARGE", kNotValid},
                         {"SELECT/TOOL TO BE OUTPUT", "IMMEDIATELY"},
                         {"DOES SELECT/TOOL REQUIRE A DWELL?", "NO"},
                         {"HOW MANY SECONDS TO DWELL?", dwell}},
                        0);
}

std::string pallet_screen(const std::string &m, const std::string &xyz)
{
    return entry_screen("     SELECT/PALLET OUTPUT REQUIREMENTS",
                        {{"M CODE TO PRODUCE  SELECT PALLET", m}, {"COORDINATE OUTPUT FOR SELECT PALLET", xyz}}, 0);
}

std::string pallet_coordinates(const std::string &x, int dflt)
{
    return entry_screen("     COORDINATES FOR SELECT/PALLET",
                        {{"X COORDINATE", x}, {"Y COORDINATE", "0.0000"}, {"Z COORDINATE", "0.0000"},
                         {"B COORDINATE", "0.0000"}},
                        dflt);
}

TEST(ToolSessions, SelectToolDwellPalletCodesAndCoordinates)
{
    const std::string dir = make_dir("work");
    const std::string input = to_command(26) +
                              "1\n"         // SELECT left valid
                              "1\n1\n"      // TOOL made valid: the SELECT/TOOL screen
                              "6\n1.5\n\n"  // 1.5 seconds read while no dwell is required
                              "2\n1\n"      // PALLET made valid: the pallet screen
                              "1\n1\n\n"    // M codes required: six codes shown, none edited
                              "2\n1\n1\n2.5\n5\n" // coordinates required: X 2.5
                              "\n\n" +
                              kBackAndSave;
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    std::vector<Row> six;
    for (int k = 1; k <= 6; ++k)
        six.push_back({"M CODE # " + std::to_string(k), kNotValid});
    const std::string want =
        created() + from_command() + word_validity_menu("SELECT", 1) + select_screen(kNotValid, kNotValid) +
        word_validity_menu("TOOL", 2) + select_tool_screen("NOT REQUIRED") +
        real_prompt(pad("HOW MANY SECONDS TO DWELL?", 50), pad("0.00", 24)) + select_tool_screen("NOT REQUIRED") +
        select_screen("VALID", kNotValid) + word_validity_menu("PALLET", 2) + pallet_screen("NO", "NO") +
        yes_no_menu("M CODE FOR PALLET REQUIRED ?", 2, true) + entry_screen("     M CODES FOR SELECT/PALLET", six, 0) +
        pallet_screen("YES", "NO") + yes_no_menu("COORDINATES FOR PALLET REQUIRED ?", 2, true) +
        pallet_coordinates("0.0000", 5) + real_prompt(pad("X COORDINATE", 50), "0.0000") +
        pallet_coordinates("2.5000", 2) + pallet_screen("YES", "YES") + select_screen("VALID", "VALID") +
        back_and_filed();
    expect_screens(r.out, want);

    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I992,1", "+I994,1", "+R1202,1.50", "+L451,T", "+L452,T", "+M15,2.50"}));
}

// ---- the editors' rules in process --------------------------------------------------------------

using md::C;
using md::I;
using md::Lt;
using md::R;

class Tools : public md_test::PassTest {
protected:
    void SetUp() override
    {
        md_test::PassTest::SetUp();
        // A test that runs out of answers is a fault of the test, never a pass.
        console_set_end_of_input([](int) {
            std::fputs("test input ended early\n", stderr);
            std::abort();
        });
    }
};

std::string code_text(int n) { return std::string(C(493 + n).trimmed()); }

TEST_F(Tools, SelectNotValidPalletForgottenAndOldPalletCodeConvertedOnce)
{
    // SELECT not valid: no screen, nothing else changes.
    I(994) = 2;
    std::string out = console_run("2\n", [] { sel100_(); });
    EXPECT_EQ(I(877), 2);
    EXPECT_EQ(count_in(out, "SELECT OUTPUT REQUIREMENTS"), 0u);

    // PALLET answered not valid forgets the old code number and both pallet logicals.
    R(851) = 6.0;
    md::set_L(451, true);
    md::set_L(452, true);
    console_run("1\n2\n2\n\n", [] { sel100_(); });
    EXPECT_EQ(R(851), -1.0);
    EXPECT_FALSE(Lt(451));
    EXPECT_FALSE(Lt(452));

    // Older data with pallet M code 6 and the address "M" of format 31: YES makes code 253 the
    // 12 address characters then 6, its length 13 (the last non-blank), valid; once only.
    R(851) = 6.0;
    C(39).set("M");
    console_run("1\n1\n\n\n", [] { sel210_(); });
    EXPECT_EQ(code_text(253), "M           6");
    EXPECT_EQ(I(4073 + 253), 13);
    EXPECT_EQ(I(3473 + 253), 1);
    EXPECT_EQ(R(1187), 6.0);
    EXPECT_EQ(R(851), -1.0);
    C(493 + 253).set("M60");
    console_run("1\n1\n\n\n", [] { sel210_(); });
    EXPECT_EQ(code_text(253), "M60");
    EXPECT_EQ(R(1187), 6.0);
}

} // namespace
