/*
 * Run time options (runtim_, item 9 of the edit menu), listing and punch control (ioset_, item 6,
 * with the punch code parity and end of block, eobset_) and listing commentary data (cmntry_,
 * item 7): how the postprocessor writes its punch output and its listing.
 *
 * runtim_: the punch output I(750) (0 none, 1 file, 2 paper tape) and listing output I(749) (0
 * none, 1 file, 2 line printer, 3 terminal), each to a file with a suffix template (C(1107),
 * C(1108)) and an extension (C(420), C(419), a point and three characters); error messages to
 * the terminal and the listing (L(435), L(436)); input and output units (L(415), L(416), true for
 * millimetres); the listing format (L(413) packed, L(834) tool list only, neither columnar); the
 * commentary L(437); the decimal character, whose code is I(8014).
 *
 * ioset_: lines per page I(136) and columns per line I(589) (stored as entered), the punch device
 * C(422), the tape code and end of block (eobset_), the spaces between fields in the punch output
 * I(1686) and in the listing I(1687) (answers below 0 are ignored), and the machine/control name:
 * characters 1 to 24 of C(6). The rest of C(6) holds the name of the file it was filed under and
 * is kept. The two spacings stay ordered, the punch's never above the listing's: a punch spacing
 * answered raises the listing's to it, a listing spacing answered lowers the punch's to it (rules
 * of consist.cpp, out::raise_listing_spacing and out::lower_punch_spacing).
 *
 * eobset_: parity EIA (L(414)), ISO (neither) or 7-bit ASCII MCD (L(579)), then the end of block
 * of EIA (L(749) EOB, L(750) $, L(751) *, L(752) user-defined) or ISO (L(417) CR, L(418) LF, both
 * CR LF, L(748) LF CR CR, L(750), L(751), L(752)), whose text is C(424) and its length I(1752).
 * Changing to EIA or ISO first sets that code's usual end of block; the end-of-block menu then
 * offers the current one, or the one chosen last time when none is set. The tape code text shows
 * the first I(1752) characters of C(424), held to its 25.
 *
 * cmntry_: which values the listing's commentary shows (L(387..392), L(394..396)); a lathe names
 * its coordinates Z and X, has no third one (L(390) is cleared where the machine becomes a lathe:
 * lathe_commentary, a rule of consist.cpp) and chooses where the coordinates are taken, I(590).
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/outputs.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::set_L;
using scr::Int;
using scr::Log;
using scr::Text;

/* ---- run time options ---------------------------------------------------------------------- */

constexpr int kRunWidth = 35;

/* The file screen of one output: its suffix template and its extension. */
constexpr std::string_view kExtensionPrompt = "ENTER 3 CHARACTERS FOR FILE EXTENSION";
constexpr std::string_view kExtensionPoint = ".";
constexpr int kExtensionChars = 3;

void ask_extension(scr::Ctx &c)
{
    const md::Field ext = scr::text_slot(c, c.it->ref);
    const std::string current(ext.view().substr(1));
    std::string answer(kExtensionChars, ' ');
    scr::ask_text(scr::label(kExtensionPrompt), current, md::Field{answer.data(), kExtensionChars},
                  false);
    ext.set(std::string(kExtensionPoint) + answer);
}

constexpr std::array<scr::Item, 3> file_items(int32_t suffix, int32_t extension)
{
    return {scr::text("SUFFIX TEMPLATE", Text(suffix))
                .titled("ENTER SUFFIX TEMPLATE")
                .when_blank("NONE"),
            scr::text("EXTENSION", Text(extension), false).acts(ask_extension),
            scr::exit_item()};
}
constexpr auto kPunchFileItems = file_items(1107, 420);
constexpr auto kListingFileItems = file_items(1108, 419);
constexpr scr::Screen file_screen(std::span<const scr::Item> items)
{
    return {.title = "     CREATE FILE", .items = items, .clear = false, .width = kRunWidth};
}
constexpr scr::Screen kPunchFile = file_screen(kPunchFileItems);
constexpr scr::Screen kListingFile = file_screen(kListingFileItems);

constexpr int32_t kCreateFile = 1;

void punch_file(scr::Ctx &)
{
    if (I(kPunchOutput) == kCreateFile) {
        scr::run(kPunchFile);
    }
}

void listing_file(scr::Ctx &)
{
    if (I(kListingDevice) == kCreateFile) {
        scr::run(kListingFile);
    }
}

constexpr scr::Shown kPunchTexts[] = {{0, "NONE"}, {1, "CREATE FILE"}, {2, "PAPERTAPE PUNCH"}};
constexpr scr::Map kPunchShown{kPunchTexts, ""};
constexpr std::string_view kPunchItems[] = {"NONE", "CREATE FILE", "PAPERTAPE PUNCH"};
constexpr int32_t kFromZero[] = {0, 1, 2, 3};
constexpr scr::Menu kPunchMenu{
    .title = "     PUNCH OUTPUT", .items = kPunchItems, .stores = kFromZero, .width = kRunWidth};

constexpr scr::Shown kListingTexts[] = {
    {0, "NONE"}, {1, "CREATE FILE"}, {2, "LINEPRINTER"}, {3, "TERMINAL"}};
constexpr scr::Map kListingShown{kListingTexts, ""};
constexpr std::string_view kListingItems[] = {"NONE", "CREATE FILE", "LINEPRINTER", "TERMINAL"};
constexpr scr::Menu kListingMenu{.title = "     LISTING OUTPUT",
                                 .items = kListingItems,
                                 .stores = kFromZero,
                                 .width = kRunWidth};

/* Units: the menus store true for millimetres. */
constexpr std::string_view kUnitItems[] = {"MM", "INCHES"};
constexpr int32_t kUnitStores[] = {1, 0};
constexpr scr::Menu kInputUnits{
    .title = "     INPUT UNITS", .items = kUnitItems, .stores = kUnitStores, .width = kRunWidth};
constexpr scr::Menu kOutputUnits{
    .title = "     OUTPUT UNITS", .items = kUnitItems, .stores = kUnitStores, .width = kRunWidth};
constexpr scr::Shown kUnitTexts[] = {{1, "MM"}};
constexpr scr::Map kUnitShown{kUnitTexts, "IN"};

std::string units_value(scr::Ctx &)
{
    return std::string(scr::map_text(kUnitShown, Lt(kInputMetric) ? 1 : 0)) +
           std::string(scr::map_text(kUnitShown, Lt(kOutputMetric) ? 1 : 0));
}

void output_units(scr::Ctx &) { scr::set_by_menu(kOutputUnits, &md::L(kOutputMetric)); }

/* The listing format: menu item by L(413), L(834). */
struct ListingFormat {
    std::string_view shown;
    bool packed, tool_list;
};
constexpr ListingFormat kFormats[] = {
    {"PACKED", true, false}, {"COLUMN", false, false}, {"TOOL LIST", false, true}};
constexpr std::string_view kFormatItems[] = {"PACKED LISTING", "COLUMNAR LISTING",
                                             "TOOL LIST ONLY"};
constexpr scr::Menu kFormatMenu{
    .title = "     LISTING FORMAT", .items = kFormatItems, .width = kRunWidth};

int listing_format() { return Lt(kListingToolsOnly) ? 3 : (Lt(kListingPacked) ? 1 : 2); }

std::string listing_format_value(scr::Ctx &)
{
    return std::string(kFormats[listing_format() - 1].shown);
}

void choose_listing_format(scr::Ctx &)
{
    const int sel = scr::choose(kFormatMenu, listing_format());
    if (sel < 1)
        return;
    set_L(413, kFormats[sel - 1].packed);
    set_L(834, kFormats[sel - 1].tool_list);
}

/* The decimal character: the character whose code is I(8014). */
constexpr int kOneCharacter = 1;

std::string decimal_value(scr::Ctx &)
{
    std::string v(kOneCharacter, ' ');
    xlchr_(&I(kDecimalChar), v.data(), kOneCharacter);
    return v;
}

void ask_decimal(scr::Ctx &c)
{
    const std::string current = decimal_value(c);
    std::string answer(kOneCharacter, ' ');
    scr::ask_text(scr::label(c.it->text), current, md::Field{answer.data(), kOneCharacter}, false);
    xlichr_(answer.data(), &I(kDecimalChar), kOneCharacter);
}

constexpr scr::Item kRunItems[] = {
    scr::choice("PUNCH OUTPUT", Int(kPunchOutput), kPunchShown, kPunchMenu).then(punch_file),
    scr::choice("LISTING OUTPUT", Int(kListingDevice), kListingShown, kListingMenu).then(listing_file),
    scr::toggle("ERROR MESSAGE TERMINAL", Log(kErrorsToTerminal)),
    scr::toggle("ERROR MESSAGE LISTING", Log(kErrorsToListing)),
    scr::choice("UNITS", Log(kInputMetric), kUnitShown, kInputUnits).shows(units_value).then(output_units),
    scr::sub("LISTING FORMAT", choose_listing_format, listing_format_value),
    scr::toggle("COMMENTARY DATA", Log(kListingColumnHeads)),
    scr::shown("CHARACTER FOR DECIMAL FORMAT", decimal_value, ask_decimal),
    scr::exit_item(),
};
constexpr scr::Screen kRun{.title = "     RUN TIME OPTIONS",
                           .items = kRunItems,
                           .dflt = scr::always(9),
                           .width = kRunWidth};

/* ---- listing and punch control --------------------------------------------------------------- */

/* The tape code text: each rule that holds replaces the text of those before it. */
constexpr std::string_view kEiaEob = "EIA, <EOB>";
constexpr std::string_view kAsciiMcd = "7-BIT ASCII MCD";
constexpr std::string_view kIsoCr = "ISO, CR ONLY", kIsoLf = "ISO, LF ONLY";
constexpr std::string_view kIsoCrLf = "ISO, CR,LF";
constexpr std::string_view kIsoLfCrCr = "ISO, LF,CR,CR";
constexpr std::string_view kIso = "ISO, ", kEia = "EIA, ";
constexpr std::string_view kDollar = "$", kAsterisk = "*", kUserDefinedText = "USER DEFINED";

std::string tape_code_value(scr::Ctx &)
{
    std::string v;
    if (Lt(kParityEia) || Lt(kEobEia))
        v = kEiaEob;
    if (Lt(kParityAscii))
        v = kAsciiMcd;
    if (Lt(kIsoEobCr) && !Lt(kIsoEobLf))
        v = kIsoCr;
    if (Lt(kIsoEobLf) && !Lt(kIsoEobCr))
        v = kIsoLf;
    if (Lt(kIsoEobCr) && Lt(kIsoEobLf))
        v = kIsoCrLf;
    if (Lt(kIsoEobLfCrCr))
        v = kIsoLfCrCr;
    const std::string code(Lt(kParityEia) ? kEia : kIso);
    if (Lt(kEobDollar))
        v = code + std::string(kDollar);
    if (Lt(kEobAsterisk))
        v = code + std::string(kAsterisk);
    if (Lt(kEobUser)) {
        /* The first I(1752) characters of the string, held to its field. */
        const md::Field eob = md::C(kEobText);
        const size_t n = static_cast<size_t>(std::clamp(I(kEobLength), 0, eob.w));
        v = code + std::string(I(kEobLength) < 1 ? kUserDefinedText : eob.view().substr(0, n));
    }
    return v;
}

/* PUNCH DEVICE ACCESS is asked with a blank current value. */
void ask_punch_device(scr::Ctx &c)
{
    const md::Field f = md::C(kPunchAccess);
    scr::ask_text(scr::label(c.it->text), " ", f, false);
}

constexpr scr::Limits kNotNegative{0, INT32_MAX, scr::Limits::ignore};
constexpr int kControlNameWidth = 24;

constexpr scr::Item kControlItems[] = {
    scr::number("LINES PER PAGE", Int(kLinesPerPage)),
    scr::number("COLUMNS PER LINE", Int(kColumnsPerLine)),
    scr::text("PUNCH DEVICE ACCESS", Text(kPunchAccess), false).acts(ask_punch_device),
    scr::sub("PUNCH OUTPUT CODE FORMAT", eobset_, tape_code_value),
    scr::number("SPACES BETWEEN FIELDS IN PUNCH OUTPUT CODE", Int(kPunchSpaces), kNotNegative),
    scr::number("SPACES BETWEEN FIELDS IN LISTING", Int(kListingSpaces), kNotNegative),
    scr::text("MACHINE/CONTROL NAME, MAX 24 CHAR", Text(kControlName), false).first(kControlNameWidth),
    scr::exit_item(),
};
constexpr scr::Screen kControl{
    .title = "     LISTING AND PUNCH CONTROL", .items = kControlItems, .dflt = scr::always(8)};

/* ---- parity and end of block ----------------------------------------------------------------- */

constexpr std::string_view kParityItems[] = {"EIA   ( ODD PARITY PUNCHES )",
                                             "ISO   ( EVEN PARITY PUNCHES )", "7-BIT ASCII MCD"};
constexpr scr::Menu kParityMenu{.title = "PUNCH OUTPUT CODE PARITY FORMAT", .items = kParityItems};
enum Parity { kEiaParity = 1, kIsoParity = 2, kAsciiParity = 3 };

/* One end of block: the logicals it sets (the first two, 0 for none), its text and length. */
struct EndOfBlock {
    int32_t first, second;
    std::string_view text;
};
constexpr EndOfBlock kEiaBlocks[] = {{749, 0, "<EOB>"}, {750, 0, "$"}, {751, 0, "*"}, {752, 0, {}}};
constexpr std::string_view kEiaBlockItems[] = {"EIA, <EOB>", "EIA, $", "EIA, *",
                                               "EIA, USER DEFINED"};
constexpr EndOfBlock kIsoBlocks[] = {{417, 0, "<CR>"},   {418, 0, "<LF>"}, {417, 418, "<CR><LF>"},
                                     {748, 0, "<LF><CR><CR>"}, {750, 0, "$"},  {751, 0, "*"},
                                     {752, 0, {}}};
constexpr std::string_view kIsoBlockItems[] = {"ISO, CR ONLY", "ISO, LF ONLY", "ISO, CR,LF",
                                               "ISO, LF,CR,CR", "ISO, $", "ISO, *",
                                               "ISO, USER DEFINED"};
constexpr std::string_view kBlockTitle = "PUNCH END-OF-BLOCK CODE FORMAT";
constexpr int32_t kEiaBlockLogicals[] = {749, 750, 751, 752};
constexpr int32_t kIsoBlockLogicals[] = {417, 418, 748, 750, 751, 752};

constexpr auto kUserBlockText = scr::wide<190>(
    "     DEFINE THE CHARACTER STRING FOR USER DEFINED END-OF-BLOK CODE. SPECIFY UNPRINTABLE "
    "CHARACTERS  BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE   BRACKETS (EXAMPLE: ESCAPE = "
    "<033>).");
constexpr auto kUserBlockLength = scr::wide<122>(
    "SPECIFY THE LENGTH OF THE USR END-OF-BLOCK CHARACTER STRING (LENGTH = NUMBER OF CHARACTERS. "
    "EXAMPLE:LENGTH OF <033> = 5).");
constexpr scr::Limits kAtLeastOne{1, INT32_MAX, scr::Limits::clamp};

constexpr scr::Item kUserBlockItems[] = {
    scr::text("USER DEFIND END-OF BLOCK CHARACTER STRING", Text(kEobText), false).titled(kUserBlockText),
    scr::number("LENGTH OF USR END-OF-BLOCK CHARACTER-STRING", Int(kEobLength), kAtLeastOne)
        .titled(kUserBlockLength),
    scr::exit_item(),
};
constexpr scr::Screen kUserBlock{.title = "     USER DEFINED END-OF-BLOCK",
                                 .items = kUserBlockItems};

/* The end-of-block menus remember the answer last given, offered when no end of block is set. */
struct EobState {
    int eia_default = 0;
    int iso_default = 0;
};
EobState eob;

void set_block_text(std::string_view text)
{
    md::C(kEobText).set(text);
    I(kEobLength) = static_cast<int32_t>(text.size());
}

/* The current end of block, as the tape code text names it (the last rule that holds), 0 when
   none is set. */
int current_eia_block()
{
    int current = 0;
    for (int i = 1; i <= 4; ++i)
        if (Lt(kEobEia - 1 + i))
            current = i;
    return current;
}

int current_iso_block()
{
    int current = 0;
    if (Lt(kIsoEobCr) && !Lt(kIsoEobLf))
        current = 1;
    if (Lt(kIsoEobLf) && !Lt(kIsoEobCr))
        current = 2;
    if (Lt(kIsoEobCr) && Lt(kIsoEobLf))
        current = 3;
    if (Lt(kIsoEobLfCrCr))
        current = 4;
    for (int i = 5; i <= 7; ++i)
        if (Lt(kEobEia - 4 + i))
            current = i;
    return current;
}

void choose_block(std::span<const EndOfBlock> blocks, std::span<const std::string_view> items,
                  std::span<const int32_t> logicals, int current, int &remembered)
{
    if (current != 0)
        remembered = current;
    const int sel = scr::choose(kBlockTitle, items, remembered, false);
    if (sel < 1)
        return;
    remembered = sel;
    for (const int32_t l : logicals)
        set_L(l, false);
    const EndOfBlock &b = blocks[static_cast<size_t>(sel - 1)];
    set_L(b.first, true);
    if (b.second)
        set_L(b.second, true);
    if (!b.text.empty()) {
        set_block_text(b.text);
        return;
    }
    scr::run(kUserBlock);
}

int current_parity() { return Lt(kParityEia) ? kEiaParity : (Lt(kParityAscii) ? kAsciiParity : kIsoParity); }

/* ---- commentary data ------------------------------------------------------------------------- */

constexpr int kCommentaryWidth = 128;
constexpr int kCommentaryValue = 3;

constexpr scr::Item commentary_item(std::string_view text, int32_t l)
{
    return scr::toggle(text, Log(l));
}

constexpr scr::Item kCommentaryItems[] = {
    commentary_item("RECORD NUMBER", 387),   commentary_item("X COORDINATE", 388),
    commentary_item("Y COORDINATE", 389),    commentary_item("Z COORDINATE", 390),
    commentary_item("4TH AXIS ANGLE", 391),  commentary_item("5TH AXIS ANGLE", 392),
    commentary_item("FEED", 394),            commentary_item("RPM", 395),
    commentary_item("BLOCK TIME", 396),      scr::exit_item(),
};
constexpr scr::Item kLatheCommentaryItems[] = {
    commentary_item("RECORD NUMBER", 387),   commentary_item("Z COORDINATE", 388),
    commentary_item("X COORDINATE", 389),    commentary_item("NOT USED FOR LATHES", 390),
    commentary_item("4TH AXIS ANGLE", 391),  commentary_item("5TH AXIS ANGLE", 392),
    commentary_item("FEED", 394),            commentary_item("RPM", 395),
    commentary_item("BLOCK TIME", 396),      scr::exit_item(),
};
constexpr scr::Screen commentary_screen(std::span<const scr::Item> items)
{
    return {.title = "    COMMENTARY DATA",
            .title2 = "     INDICATE WHICH ITEMS YOU WANT TO INCLUDE IN LISTING",
            .items = items,
            .value_width = kCommentaryValue,
            .dflt = scr::always(10),
            .width = kCommentaryWidth};
}
constexpr scr::Screen kCommentary = commentary_screen(kCommentaryItems);
constexpr scr::Screen kLatheCommentary = commentary_screen(kLatheCommentaryItems);

constexpr scr::Shown kCoordinateTexts[] = {
    {0, "TOOL TIP"}, {1, "TURRET REFERENCE"}, {2, "CL POINT"}};
constexpr scr::Map kCoordinateShown{kCoordinateTexts, ""};
constexpr std::string_view kCoordinateItems[] = {"TOOL TIP", "TURRET REFERENCE", "CL POINT"};
constexpr scr::Menu kCoordinateMenu{.title = "     COMMENTARY COORDINATE DATA TO BE",
                                    .items = kCoordinateItems,
                                    .stores = kFromZero,
                                    .clear = true};
constexpr scr::Item kLatheOnlyItems[] = {
    scr::choice("COMMENTARY COORDINATE DATA TO BE", Int(kCommentaryCoords), kCoordinateShown, kCoordinateMenu),
    scr::exit_item(),
};
constexpr scr::Screen kLatheOnly{.title = "     LATHES ONLY", .items = kLatheOnlyItems};

} // namespace

extern "C" {

void runtim_(void) { scr::run(kRun); }

void ioset_(void) { scr::run(kControl); }

void eobset_(void)
{
    const int before = current_parity();
    switch (scr::choose(kParityMenu, before)) {
    case kEiaParity:
        set_L(414, true);
        for (const int32_t l : {579, 417, 418, 748})
            set_L(l, false);
        if (before != kEiaParity) {
            set_L(749, true);
            set_block_text(kEiaBlocks[0].text);
        }
        choose_block(kEiaBlocks, kEiaBlockItems, kEiaBlockLogicals, current_eia_block(),
                     eob.eia_default);
        return;
    case kIsoParity:
        for (const int32_t l : {414, 749, 579})
            set_L(l, false);
        if (before != kIsoParity) {
            set_L(417, true);
            set_L(418, true);
            set_block_text(kIsoBlocks[2].text);
        }
        choose_block(kIsoBlocks, kIsoBlockItems, kIsoBlockLogicals, current_iso_block(),
                     eob.iso_default);
        return;
    case kAsciiParity:
        set_L(579, true);
        for (const int32_t l : {414, 417, 418, 748, 749, 750, 751, 752})
            set_L(l, false);
        return;
    default: return;
    }
}

void cmntry_(void)
{
    const bool lathe = is_lathe();
    scr::run(lathe ? kLatheCommentary : kCommentary);
    if (lathe && I(kCommentaryCoords) >= 0 && I(kCommentaryCoords) <= 2)
        scr::run(kLatheOnly);
}

} // extern "C"

void out::raise_listing_spacing()
{
    if (I(kListingSpaces) < I(kPunchSpaces))
        I(kListingSpaces) = I(kPunchSpaces);
}

void out::lower_punch_spacing()
{
    if (I(kPunchSpaces) > I(kListingSpaces))
        I(kPunchSpaces) = I(kListingSpaces);
}

void ed::lathe_commentary()
{
    if (is_lathe())
        set_L(390, false);
}
