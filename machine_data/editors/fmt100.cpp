/*
 * Preparatory (G), auxiliary (M) and event code formats (fmt100_), item 3 of the edit menu.
 *
 * The screen edits the G code format (format 32) and the M code format (format 31), the number of
 * G and M codes per block (I(137), I(7900); only answers above 0 are stored), whether the control
 * takes SYS10 event codes (L(687), with their output switch I(937): 1 in use, 2 not) and whether
 * user-defined text is output (L(792), whose editor then runs).
 *
 * Event codes are valid for lathes and mills only. While they are required, register 59 is the
 * event code register, in use (I(937) 1), address "( )" with no digits and the suppressions 4 and
 * 3 that no format screen offers; while they are not, it is not in use (2). These are rules of
 * consist.cpp (out::event_register_validity and the register's fields), which follow the answer
 * where it changes L(687). YES then opens the event code screen of the machine (lathe or mill);
 * its texts are working copies stored into C(402..412) only when the screen is left, then L(812)
 * is asked. On another machine YES is refused with a message and left as NO.
 *
 * At the exit the G and M formats are compared with the copy taken at entry (address and its
 * length, digits, decimals, zero and sign suppression, decimal point). For a format that changed,
 * the user may have every code of its type rewritten: the number each code holds is read back with
 * the old format (unfrmt_), written with the new one (xlrcs_, on copies of the format's fields),
 * and put behind the first L characters of the code text, L the address length now; the text
 * length becomes L plus the non-blank characters among the first (digits) characters of the new
 * number. A code whose text does not read as a number under the old format is left as it is.
 */
#include <cstdio>
#include <string_view>

#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/outputs.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/wafmt.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;

constexpr int kCodeTextWidth = MD_CODE_TEXT_LEN;

/* ---- event codes --------------------------------------------------------------------------- */

using scr::Text;

constexpr scr::Item kLatheEvents[] = {
    scr::text("POSITION EVENT CODE", Text(402), false),
    scr::text("TURN EVENT CODE", Text(403), false),
    scr::text("FACE EVENT CODE", Text(404), false),
    scr::text("TAPER EVENT CODE", Text(405), false),
    scr::text("CIRCULAR EVENT CODE", Text(406), false),
    scr::text("SUBROUTINE EVENT CODE", Text(407), false),
    scr::text("M FUNC EVENT CODE", Text(408), false),
    scr::exit_item(),
};
constexpr scr::Item kMillEvents[] = {
    scr::text("POSITION EVENT CODE", Text(402), false),
    scr::text("LINEAR EVENT CODE", Text(409), false),
    scr::text("CIRCULAR EVENT CODE", Text(406), false),
    scr::text("SUBROUTINE EVENT CODE", Text(407), false),
    scr::text("M FUNC EVENT CODE", Text(408), false),
    scr::text("DELAY EVENT CODE", Text(410), false),
    scr::text("ROTATE EVENT CODE", Text(411), false),
    scr::text("REPEAT EVENT CODE", Text(412), false),
    scr::exit_item(),
};
constexpr scr::Screen kLatheEventScreen{.title = "    EVENT CODES FOR LATHES",
                                        .items = kLatheEvents,
                                        .value_width = 12,
                                        .dflt = scr::after_choice(8),
                                        .held = true};
constexpr scr::Screen kMillEventScreen{.title = "    EVENT CODES FOR MILLS",
                                       .items = kMillEvents,
                                       .value_width = 12,
                                       .dflt = scr::after_choice(9),
                                       .held = true};

constexpr std::string_view kLathesAndMillsOnly = "EVENT CODES ARE VALID ONLY FOR LATHES AND MILLS";
constexpr std::string_view kEobSuppression = "SYS10 EOB=$ OUTPUT SUPRESSSION?";

/* The G and M formats as they were at entry. */
struct Entry {
    scr::FormatCopy m, g;
};

/* After the answer to EVENT CODES REQUIRED?: refused off a lathe or mill, else the event codes
   (register 59 follows the answer: rules of consist.cpp). */
void event_codes(scr::Ctx &)
{
    if (!Lt(kEventCodes))
        return;
    if (!is_lathe() && !is_mill()) {
        std::printf("%.*s\n", static_cast<int>(kLathesAndMillsOnly.size()),
                    kLathesAndMillsOnly.data());
        md::set_L(kEventCodes, false);
        return;
    }
    ed::settle();
    scr::Ctx events;
    scr::run(is_lathe() ? kLatheEventScreen : kMillEventScreen, events);
    md::set_L(kEventNoEob, scr::ask_yes_no(kEobSuppression, Lt(kEventNoEob), true));
}

void user_text(scr::Ctx &)
{
    if (Lt(kUserTextRequired))
        udt100_();
}

/* ---- the format change step ---------------------------------------------------------------- */

struct Change {
    int32_t format;
    int32_t type;
    std::string_view title;
    std::string_view items[2];
};
constexpr Change kChanges[] = {
    {MD_FORMAT_M, 2, "AUXILIARY CODE FORMAT HAS BEEN MODIFIED",
     {"APPLY NEW FORMAT TO ALL M CODE STRINGS", "DO NOT APPLY NEW FORMAT TO ALL M CODE STRINGS"}},
    {MD_FORMAT_G, 1, "PREPARATORY CODE FORMAT HAS BEEN MODIFIED",
     {"APPLY NEW FORMAT TO ALL G CODE STRINGS", "DO NOT APPLY NEW FORMAT TO ALL G CODE STRINGS"}},
};

int clamp_text(int32_t v) { return v < 0 ? 0 : (v > kCodeTextWidth ? kCodeTextWidth : v); }

/* Code n read with the old format and written again with format k as it is now. */
void rewrite_code(int32_t n, int32_t k, const scr::FormatCopy &old)
{
    const int32_t prefix_len = old.length, digits_old = old.digits, zero_old = old.zero;
    double value = 0.0;
    int32_t status = 1;
    unfrmt_(&n, &prefix_len, &digits_old, &zero_old, old.address.data(), &value, &status,
            scr::ftn_len(old.address));
    if (status != 0)
        return;
    int32_t digits = I(kFmtDigits + k);
    const int32_t decimals = I(kFmtDecimals + k), zero = I(kFmtZero + k), point = Lt(kFmtPoint + k) ? 1 : 0;
    int32_t overflow = 0;
    char number[kCodeTextWidth];
    xlrcs_(&value, &digits, &decimals, &zero, &point, number, &overflow, kCodeTextWidth);

    const int l = clamp_text(I(kFmtAddressLength + k));
    md::Field text = md::C(kCodeText + n);
    for (int i = l; i < kCodeTextWidth; ++i)
        text.p[i] = number[i - l];
    int kept = 0;
    for (int i = 0; i < clamp_text(I(kFmtDigits + k)); ++i)
        if (number[i] != ' ' && number[i] != '\0')
            ++kept;
    I(kCodeLength + n) = l + kept;
}

bool format_change(scr::Ctx &c)
{
    const Entry &entry = *static_cast<const Entry *>(c.data);
    for (const Change &ch : kChanges) {
        const scr::FormatCopy &old = ch.format == MD_FORMAT_M ? entry.m : entry.g;
        if (scr::keep_format(ch.format) == old)
            continue;
        if (scr::choose(ch.title, ch.items, 1, true) != 1)
            continue;
        for (int32_t n = 1; n <= MD_NCODES; ++n)
            if (I(kCodeType + n) == ch.type)
                rewrite_code(n, ch.format, old);
    }
    return true;
}

/* ---- the screen ------------------------------------------------------------------------------ */

constexpr scr::Limits kAboveZero{1, INT32_MAX, scr::Limits::ignore};

constexpr scr::Item kItems[] = {
    scr::format("PREPARATORY CODES (PREFUN) FORMAT", MD_FORMAT_G),
    scr::format("AUXILIARY CODES (AUXFUN) FORMAT", MD_FORMAT_M),
    scr::number("NUMBER OF PREPARATORY CODES PER BLOCK", scr::Int(kGCodesPerBlock), kAboveZero),
    scr::number("NUMBER OF AUXILIARY FUNCTION CODES PER BLOCK", scr::Int(kMCodesPerBlock), kAboveZero),
    scr::yes_no("EVENT CODES (SYS10 CONTROLS) REQUIRED?", scr::Log(kEventCodes)).cleared().then(event_codes),
    scr::yes_no("USER DEFINED TEXT OUTPUT REQUIRED?", scr::Log(kUserTextRequired)).then(user_text),
    scr::exit_item(),
};
constexpr scr::Screen kScreen{.title = "PREPARATORY, AUXILIARY AND EVENT CODE PARAMETERS",
                              .items = kItems,
                              .dflt = scr::after_choice(1),
                              .leave = format_change};

} // namespace

extern "C" void fmt100_(void)
{
    Entry entry{scr::keep_format(MD_FORMAT_M), scr::keep_format(MD_FORMAT_G)};
    scr::Ctx c;
    c.data = &entry;
    scr::run(kScreen, c);
}

/* ---- the event code register: rules of consist.cpp ------------------------------------------- */

namespace {
constexpr std::string_view kEventAddress = "( )";
constexpr int32_t kEventZero = 4, kEventSign = 3; /* beyond what the format screen offers */
} // namespace

bool out::event_codes() { return Lt(kEventCodes); }
void out::event_register_validity() { I(kFmtValid + kEventFormat) = Lt(kEventCodes) ? 1 : 2; }
void out::event_address() { md::C(kFmtAddress + kEventFormat).set(kEventAddress); }
void out::event_address_length() { I(kFmtAddressLength + kEventFormat) = static_cast<int32_t>(kEventAddress.size()); }
void out::event_digits() { I(kFmtDigits + kEventFormat) = 0; }
void out::event_decimals() { I(kFmtDecimals + kEventFormat) = 0; }
void out::event_zero_suppression() { I(kFmtZero + kEventFormat) = kEventZero; }
void out::event_sign_suppression() { I(kFmtSign + kEventFormat) = kEventSign; }
void out::event_point() { md::set_L(kFmtPoint + kEventFormat, false); }
void out::event_address_only() { md::set_L(kFmtAddressOnly + kEventFormat, true); }
