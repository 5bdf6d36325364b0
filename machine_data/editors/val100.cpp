/*
 * Output validation (val100_), item 11 of the edit menu, and the register editor val200_.
 *
 * val100_ is a menu of register groups: each opens a screen of its registers (word-address
 * formats), each register "VALID" or "NOT VALID" by I(878+k) and, when made valid, edited with
 * the format editor under its name. Item 5 pages through the 600 output codes, 17 a page, with
 * the paged column menu; a code chosen opens the output code editor labelled by its description.
 * Item 9 is the maintenance menu.
 *
 * Register names are the register name table, with the names of an EDM for registers 14 and 25
 * to 27, and on the validation screens the names of the coordinate registers by machine (a lathe
 * the lathe's Z, X, "NOT USED FOR LATHES" ...; every other machine, a production centre too, X,
 * Y, Z..., as its axes screen names formats 1 to 6), the thread lead registers of a machine that
 * is neither a mill nor a production centre by I(712), and the unassigned and USERCM registers
 * 63 to 75 by number. The register screens are built from these tables when the menu opens them.
 *
 * val200_ opens the format editor on one register for the output sequence editor; seven
 * registers that other editors derive are read-only there: their seven format fields are kept
 * and put back, and their address-only flag is derived again from the restored fields.
 */
#include "machine_data/editors/val100.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/modata.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/ocodes.h"

using namespace md::names;

namespace {

using md::I;

/* The register name table; 33 to 45 are blank. */
constexpr std::string_view kNames[kFormatCount] = {
    "X COORDINATE", "Y COORDINATE", "Z COORDINATE", "I COORDINATE", "J COORDINATE",
    "K COORDINATE", "U COORDINATE", "V COORDINATE", "W COORDINATE",
    "CYCLE RAPTO", "CYCLE FEDTO", "CYCLE RTRCTO", "CYCLE STEP", "CYCLE STEPI", "CYCLE DWELL",
    "MISC CYCLE PARAMETERS",
    "ROTARY 4TH AXIS", "ROTARY 5TH AXIS", "THREAD LEAD FACING", "THREAD LEAD TURNING", "MISC X",
    "MISC Y", "MISC Z",
    "FEEDRATE F CODES", "SPINDLE S CODES", "TOOL T CODES", "TOOL LENGTH ADJUST CODES",
    "FIXTURE OFFSET CODES", "CUTTER COMPENSATION REGISTER CODES", "DELAY SECONDS OR REVOLUTIONS",
    "AUXILIARY FUNCTION(AUXFUN) M CODES", "PREPARATORY FUNCTION(PREFUN) G CODES",
    "", "", "", "", "", "", "", "", "", "", "", "", "",
    "SEQUENCE NUMBER", "MACRO START CODE", "MACRO END CODE", "MACRO CALL CODE",
    "MACRO REPEAT CODE", "TRAILING CHARACTER CODE",
    "MERGING LATHE SYNCH", "NON-MODAL SLOW DOWN", "FRN ROTATE RADIUS", "CYCLE RAPID  FEED RATE",
    "SPINDLE ORIENT ANGLE", "LETTER CODE ONLY FOR RAPID TRAVERSE", "CYCLE CAM CODE",
    "BENDIX SYSTEM EVENT CODE", "MACRO CALL, 2ND WORD", "DISTANCE PARAMETER FOR PUNCH NIBBLING",
    "CIRCULAR INTERPOLATION RADIUS",
    "SPLINE/NURBS ORDER CODE", "SPLINE/NURBS KNOT CODE",
    "USERCM", "USERCM", "USERCM", "USERCM", "USERCM", "USERCM", "USERCM", "USERCM", "USERCM",
    "USERCM", "USERCM",
};

struct Rename {
    int k;
    std::string_view name;
};
/* An EDM's own names. */
constexpr Rename kEdmNames[] = {{14, "WIRE HEIGHT DISTANCE PARAMETER"},
                                {25, "FLUSH REGISTER CODES"},
                                {26, "POWER REGISTER CODES"},
                                {27, "WIRE ANGLE REGISTER CODES"}};
/* The validation screens: coordinate registers of a lathe (not a production centre; a punch and
   an EDM name theirs X, Y, I, J as their axes screens do), the thread lead registers of every
   machine that is neither a mill nor a production centre, registers 63 to 75. */
constexpr std::string_view kLatheCoordinates[9] = {
    "Z COORDINATE", "X COORDINATE", "NOT USED FOR LATHES", "K COORDINATE", "I COORDINATE",
    "NOT USED FOR LATHES", "W COORDINATE", "U COORDINATE", "NOT USED FOR LATHES"};
constexpr Rename kSingleLead[] = {{19, "THREAD LEAD"}, {20, "NOT USED"}};
constexpr Rename kScreenNames[] = {
    {63, "#63 UNASSIGNED"}, {64, "#64 UNASSIGNED"}, {65, "#65 UNASSIGNED"}, {66, "#66 USERCM"},
    {67, "#67 USERCM"},     {68, "#68 USERCM"},     {69, "#69 USERCM"},     {70, "#70 USERCM"},
    {71, "#71 USERCM"},     {72, "#72 USERCM"},     {73, "#73 USERCM"},     {74, "#74 USERCM"},
    {75, "#75 USERCM"}};

/* Registers other editors derive: read-only in val200_. */
constexpr int kReadOnly[] = {10, 11, 12, 14, 22, 24, 25};
constexpr std::string_view kReadOnlyNote = "OUTPUT FILE IS READ ONLY";

std::string_view renamed(std::span<const Rename> table, int k, std::string_view name)
{
    for (const Rename &r : table)
        if (r.k == k)
            return r.name;
    return name;
}

/* A register's name on the validation screens. */
std::string_view screen_name(int k)
{
    std::string_view name = val::register_name(k);
    const bool mill = is_mill() || I(kCentreFlag) == 1;
    if (is_lathe() && !mill && k >= 1 && k <= 9)
        name = kLatheCoordinates[k - 1];
    if (!mill && I(kLeadOutput) == 2)
        name = renamed(kSingleLead, k, name);
    return renamed(kScreenNames, k, name);
}

/* ---- the register screens ------------------------------------------------------------------ */

struct Group {
    int first, last;
};
constexpr Group kGroups[] = {{1, 9}, {10, 16}, {17, 23}, {24, 32}, {46, 51}, {52, 63}, {64, 75}};

void register_screen(scr::Ctx &c)
{
    const Group g = kGroups[c.it->num];
    std::vector<scr::Item> items;
    for (int k = g.first; k <= g.last; ++k)
        items.push_back(scr::valid(screen_name(k), scr::Int(kFmtValid + k), k));
    items.push_back(scr::exit_item());
    const scr::Screen s{.title = {}, .items = items};
    scr::run(s);
}

/* ---- the code pages ---------------------------------------------------------------------------- */

constexpr int kPage = 17;
constexpr int kCodeWidth = 62;
constexpr int kValidityWidth = 10, kTypeWidth = 5, kStatusWidth = 10, kGroupWidth = 5;
constexpr std::string_view kHeading =
    "    CODE                     VALIDITY   TYPE  STATUS     GROUP";
constexpr std::string_view kUninitialized = "UNINITIALIZED";
constexpr std::string_view kPaging[] = {"NEXT MENU", "PREVIOUS MENU", "ENTRY COMPLETE"};
constexpr scr::Shown kValidTexts[] = {{1, "VALID"}};
constexpr scr::Map kValid{kValidTexts, "NOT VALID"};
constexpr scr::Shown kTypeTexts[] = {{1, "G"}, {2, "M"}};
constexpr scr::Map kType{kTypeTexts, "OTHER"};
constexpr scr::Shown kStatusTexts[] = {{1, "NON-MODAL"}};
constexpr scr::Map kStatus{kStatusTexts, "MODAL"};
enum PageMode { kFirstPage = 3, kMiddlePage = 2, kLastPage = 4 };

std::string group_text(int32_t g)
{
    if (g == 0)
        return "OTHER";
    return std::to_string(g);
}

/* The code pages: the screen cleared once, then page after page until ENTRY COMPLETE. The first
   page offers NEXT MENU, the last PREVIOUS MENU, the others both; the paged menu marks and
   prints them itself. */
void code_pages()
{
    const int clear_once = 1;
    esclr_(&clear_once);
    int first = 1;
    for (;;) {
        const int last = std::min(first + kPage - 1, static_cast<int>(MD_NCODES));
        const bool first_page = first == 1, last_page = last == MD_NCODES;
        const int codes = last - first + 1;
        const int paging = first_page || last_page ? 2 : 3;
        const int n = codes + paging;
        const int mode = first_page ? kFirstPage : (last_page ? kLastPage : kMiddlePage);

        /* A code text is shown escaped and whole: the items are as wide as the widest. */
        std::vector<std::string> texts;
        int w = kCodeWidth;
        for (int code = first; code <= last; ++code) {
            const md::Field t = md::C(kCodeText + code);
            texts.push_back(t.blank() || t.equals(kUninitialized)
                                ? std::string()
                                : console_printable_field(t.view(), kCodeWidth));
            w = std::max(w, static_cast<int>(texts.back().size()));
        }
        std::string table = scr::fit(kHeading, w);
        std::string c1, c2, c3, c4;
        for (int code = first; code <= last; ++code) {
            table += scr::fit(texts[static_cast<size_t>(code - first)], w);
            c1 += scr::fit(scr::map_text(kValid, I(kCodeValid + code)), kValidityWidth);
            c2 += scr::fit(scr::map_text(kType, I(kCodeType + code)), kTypeWidth);
            c3 += scr::fit(scr::map_text(kStatus, I(kCodeModality + code)), kStatusWidth);
            c4 += scr::fit(group_text(I(kCodeGroup + code)), kGroupWidth);
        }
        /* The paging items: placeholders the menu prints itself, then the exit. */
        for (int i = 0; i < 3; ++i) {
            if ((last_page && i == 0) || (first_page && i == 1))
                continue;
            table += scr::fit(kPaging[i], w);
            c1 += scr::fit("", kValidityWidth);
            c2 += scr::fit("", kTypeWidth);
            c3 += scr::fit("", kStatusWidth);
            c4 += scr::fit("", kGroupWidth);
        }
        const int no_clear = 0, w1 = kValidityWidth, w2 = kTypeWidth,
                  w3 = kStatusWidth, w4 = kGroupWidth;
        int sel = 0;
        esmdc1_(&n, table.data(), c1.data(), c2.data(), c3.data(), c4.data(), &mode, &no_clear,
                &sel, &w, &w1, &w2, &w3, &w4);
        if (sel < 1 || sel > n)
            continue;
        if (sel == n)
            return;
        if (sel > codes) {
            const bool next = !last_page && sel == codes + 1;
            first += next ? kPage : -kPage;
            continue;
        }
        const int32_t code = first + sel - 1;
        char label[MD_CODE_DESC_LEN];
        funstr_(&code, label, MD_CODE_DESC_LEN);
        scr::edit_code(code, std::string_view(label, MD_CODE_DESC_LEN));
    }
}

/* ---- the main menu --------------------------------------------------------------------------- */

constexpr scr::Item kItems[] = {
    scr::sub("COORDINATE FILES", register_screen).with(0),
    scr::sub("CYCLE PARAMETER FILES", register_screen).with(1),
    scr::sub("ROTARY, LEAD, MISC FILES", register_screen).with(2),
    scr::sub("FEEDRATE,SPINDLE,TOOL,ADJUST,DELAY,M,G FILES", register_screen).with(3),
    scr::sub("NON-FORMATTED CODES", code_pages),
    scr::sub("SUBROUTINE PROGRAMMING FILES", register_screen).with(4),
    scr::sub("MISCELLANEOUS FILES", register_screen).with(5),
    scr::sub("USERCM FILES", register_screen).with(6),
    scr::sub("MODIFY DATA BASE ELEMENTS", modata_),
    scr::exit_item(),
};
constexpr scr::Screen kScreen{.title = "     VALIDITY OF FILE OUTPUT",
                              .items = kItems,
                              .dflt = scr::after_choice(1),
                              .plain = true};

} // namespace

std::string_view val::register_name(int k)
{
    if (k < 1 || k > kFormatCount)
        return {};
    const std::string_view name = kNames[k - 1];
    return is_wire_edm() ? renamed(kEdmNames, k, name) : name;
}

extern "C" {

void val100_(void)
{
    scr::run(kScreen);
}

void val200_(const int32_t *k_arg)
{
    const int32_t k = *k_arg;
    if (k < 1 || k > kFormatCount)
        return;
    bool read_only = false;
    for (int r : kReadOnly)
        read_only = read_only || r == k;
    scr::FormatCopy kept;
    if (read_only) {
        std::printf("\n%.*s\n", static_cast<int>(kReadOnlyNote.size()), kReadOnlyNote.data());
        kept = scr::keep_format(k);
    }
    scr::edit_format(k, val::register_name(k));
    if (read_only) {
        scr::restore_format(k, kept);
        md::set_L(kFmtAddressOnly + k, I(kFmtDigits + k) == 0 && I(kFmtAddressLength + k) > 0);
    }
}

} // extern "C"
