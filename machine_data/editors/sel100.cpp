/*
 * Tool and pallet selection: the editor of the SELECT command (sel100_) and its pallet sub-editor
 * (sel210_).
 *
 * SELECT answered not valid changes nothing more. Otherwise a small menu offers the minor words
 * TOOL and PALLET, each shown by its validity. TOOL left valid opens the SELECT/TOOL screen: the
 * three COLLET selectors (codes 260 to 262), when the code goes out (L(699)) and the dwell
 * (L(704), R(1202); the seconds are read even while no dwell is required, and shown only when
 * one is). PALLET left valid opens sel210_; while PALLET is not valid there is no old pallet M
 * code number (R(851) = -1.0) and neither pallet logical: rules (turret.h), which run when PALLET's
 * answer changes (SELECT turned valid or not changes neither).
 *
 * Older machine data held the pallet M code as a number in R(851). When the user answers that
 * pallet M codes are required (convert_old_pallet_code) that number becomes output code
 * 253: format 31's 12 address characters (blanks included) followed by the number, with the code's
 * text length set to its last non-blank character as for every code of the table, made valid;
 * R(1187) keeps the number and R(851) becomes -1.0, so the conversion happens once. It changes how
 * the file holds the code, not what it means: the summary's M code list shows the old number as
 * code 253 without converting anything (looking never changes a file).
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;
using scr::Int;

constexpr int32_t kToolWord = 994;
constexpr int32_t kConvertedFrom = 1187; /* R: what R(851) held when converted */
constexpr int32_t kFirstPalletCode = 253;
constexpr int32_t kDwellFormat = 30;

constexpr scr::Shown kValidityTexts[] = {{1, "VALID"}, {2, "NOT VALID"}, {3, "IGNORE"}};
constexpr scr::Map kValidity{kValidityTexts, ""};
constexpr scr::Shown kYesNoTexts[] = {{1, "YES"}, {0, "NO"}};
constexpr scr::Map kYesNo{kYesNoTexts, ""};

/* ---- SELECT/TOOL ---------------------------------------------------------------------------- */

constexpr scr::Shown kWhenTexts[] = {{1, "NEXT GOTO OR LOAD/TOOL"}, {0, "IMMEDIATELY"}};
constexpr scr::Map kWhen{kWhenTexts, ""};

std::string dwell_seconds(scr::Ctx &)
{
    if (!Lt(704))
        return "NOT REQUIRED";
    return scr::real_string(R(1202), I(kFmtDecimals + kDwellFormat));
}

constexpr scr::Item kToolItems[] = {
    scr::selector("SELECT/TOOL,COLLET", Int(kSelectCollet), Int::constant(260), "SELECT/TOOL,COLLET"),
    scr::selector("SELECT/TOOL,COLLET,SMALL", Int(kSelectColletSmall), Int::constant(261), "SELECT/TOOL,COLLET,SMALL"),
    scr::selector("SELECT/TOOL,COLLET,LARGE", Int(kSelectColletLarge), Int::constant(262), "SELECT/TOOL,COLLET,LARGE"),
    scr::toggle("SELECT/TOOL TO BE OUTPUT", scr::Log(699), kWhen),
    scr::toggle("DOES SELECT/TOOL REQUIRE A DWELL?", scr::Log(704)),
    scr::real_text("HOW MANY SECONDS TO DWELL?", scr::Real(1202), Int(kFmtDecimals + kDwellFormat)).shows(dwell_seconds),
    scr::exit_item(),
};
constexpr scr::Screen kTool{.title = "     SELECT/TOOL MINOR WORD DEFINITIONS", .items = kToolItems};

void tool(scr::Ctx &)
{
    if (!cmd::word_valid("TOOL", kToolWord))
        return;
    scr::run(kTool);
}

void pallet(scr::Ctx &)
{
    if (cmd::word_valid("PALLET", kPalletWord))
        sel210_();
}

constexpr scr::Item kSelectItems[] = {
    scr::sub("SELECT TOOL", tool, Int(kToolWord), kValidity),
    scr::sub("SELECT PALLET", pallet, Int(kPalletWord), kValidity),
    scr::exit_item(),
};
constexpr scr::Screen kSelect{.title = "     SELECT OUTPUT REQUIREMENTS", .items = kSelectItems};

/* ---- SELECT/PALLET -------------------------------------------------------------------------- */

/* An old pallet M code number becomes output code 253 (once). */
void convert_old_pallet_code()
{
    if (R(kOldPalletCode) < 0.0)
        return;
    const std::string number = scr::real_string(R(kOldPalletCode), 0, 12);
    const md::Field code = md::C(kCodeText + kFirstPalletCode);
    code.set(scr::fit(md::C(kFmtAddress + kMCodeFormat).view(), 12) + number);
    const size_t end = code.view().find_last_not_of(' ');
    I(kCodeLength + kFirstPalletCode) = end == std::string_view::npos ? 0 : static_cast<int32_t>(end + 1);
    I(kCodeValid + kFirstPalletCode) = 1;
    R(kConvertedFrom) = R(kOldPalletCode);
    R(kOldPalletCode) = -1.0;
}

constexpr scr::Item kMCodeItems[] = {
    scr::code("M CODE # 1", Int::constant(253)), scr::code("M CODE # 2", Int::constant(254)),
    scr::code("M CODE # 3", Int::constant(255)), scr::code("M CODE # 4", Int::constant(256)),
    scr::code("M CODE # 5", Int::constant(257)), scr::code("M CODE # 6", Int::constant(258)),
    scr::exit_item(),
};
constexpr scr::Screen kMCodes{.title = "     M CODES FOR SELECT/PALLET", .items = kMCodeItems};

void m_codes(scr::Ctx &)
{
    const bool yes = scr::ask_yes_no("M CODE FOR PALLET REQUIRED ?", Lt(kPalletMRequired), true);
    md::set_L(kPalletMRequired, yes);
    if (!yes)
        return;
    convert_old_pallet_code();
    scr::run(kMCodes);
}

constexpr int32_t kFourDecimals = 4;
constexpr scr::Item kCoordinateItems[] = {
    scr::real("X COORDINATE", scr::Real::dim(15), Int::constant(kFourDecimals)),
    scr::real("Y COORDINATE", scr::Real::dim(16), Int::constant(kFourDecimals)),
    scr::real("Z COORDINATE", scr::Real::dim(17), Int::constant(kFourDecimals)),
    scr::real("B COORDINATE", scr::Real(kPalletB), Int::constant(kFourDecimals)),
    scr::exit_item(),
};
constexpr scr::Screen kCoordinates{
    .title = "     COORDINATES FOR SELECT/PALLET", .items = kCoordinateItems, .dflt = scr::after_choice(5)};

void coordinates(scr::Ctx &)
{
    const bool yes = scr::ask_yes_no("COORDINATES FOR PALLET REQUIRED ?", Lt(kPalletCoordinates), true);
    md::set_L(kPalletCoordinates, yes);
    if (!yes)
        return;
    scr::run(kCoordinates);
}

constexpr scr::Item kPalletItems[] = {
    scr::sub("M CODE TO PRODUCE  SELECT PALLET", m_codes, scr::Log(kPalletMRequired), kYesNo),
    scr::sub("COORDINATE OUTPUT FOR SELECT PALLET", coordinates, scr::Log(kPalletCoordinates), kYesNo),
    scr::exit_item(),
};
constexpr scr::Screen kPallet{.title = "     SELECT/PALLET OUTPUT REQUIREMENTS", .items = kPalletItems};

} // namespace

extern "C" {

void sel100_(void)
{
    if (!cmd::word_valid("SELECT", kSelectValid))
        return;
    scr::run(kSelect);
}

void sel210_(void)
{
    scr::run(kPallet);
}

} // extern "C"

bool turret::pallet_not_valid() { return I(kPalletWord) != 1; }
