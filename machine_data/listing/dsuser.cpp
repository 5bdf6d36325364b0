/*
 * The last two sections of the summary: the output formats of the user-defined commands
 * (dsuser_) and the user-defined text blocks attached to postprocessor events (dsudt_).
 *
 * The user command section starts its page before it tests whether anything is to be listed, so
 * an empty section leaves a page break; its rows are fixed-column pieces. The user text section
 * lists the slots of events 1 to 16 in output order (udt210_), a blank line before each event.
 * Both only read the machine data.
 */
#include "machine_data/model/usrtbl.h"

#include <string>
#include <string_view>

#include "machine_data/model/udt210.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/listing/dswr.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;

constexpr int kUserWords = 25;
constexpr int kEvents = 16;
constexpr int kSlots = 60;

constexpr std::string_view kHeading1 =
    " WORD         DIGITS DECMAL SUPRES SUPRES SUPRES SUPRES OUTPUT   TRAILING     FILE   "
    "GENERATED OUTPUT CODE            WORD  VOCABULARY";
constexpr std::string_view kHeading2 =
    " ADDRESS             PLACES  PLUS  MINUS  LDZERO TRZERO DECMAL   CHARACTERS          ON      "
    "OFF     LEFT    RIGHT    CODE  WORD";

constexpr std::string_view kEventNames[kEvents] = {
    "INITIAL OUTPUT", "END OF OUTPUT",  "FIRST MOTION AFTER TURRET OR LOAD",
    "LOAD",           "TURRET",         "TMARK",
    "CUTCOM",         "CUTCOM/OFF",     "GOHOME",
    "SPINDL",         "SPINDL/OFF",     "SET/MODE, MILL",
    "SET/MODE, TURN", "SET/MODE, PUNCH", "SET/MODE, LASER",
    "SET/MODE, TORCH or FLAME",
};

std::string_view yes_no(bool yes) { return yes ? " YES" : "  NO"; }

/* An integer in a field of width columns, left-justified; asterisks when it does not fit. */
std::string field(int32_t v, int width)
{
    std::string s(static_cast<size_t>(width), ' ');
    xintc_(&v, s.data(), width);
    return s;
}

/* One row of the user command table: user word k (1..25). Its format f describes the digit,
   decimal, suppression and decimal point columns; a format number outside 1..75 names no format,
   and those columns stay blank (the code values are then shown as whole numbers). */
void user_word_row(int k)
{
    const int32_t f = I(kUserWordFormat + k);
    const bool known = f >= 1 && f <= kFormatCount;
    const int32_t decimals = known ? I(kFmtDecimals + f) : 0;
    const md::Field trailing = md::C(kWordTrail + k);
    ds::Line l;
    l.add(" ").add(md::C(kUserWordAddress + k).view(), 12).add("", 4);
    if (known)
        l.add(field(I(kFmtDigits + f), 2), 7)
            .add(field(decimals, 2), 4)
            .add(yes_no(I(kFmtSign + f) != 0), 7)
            .add(yes_no(I(kFmtSign + f) == 2), 7)
            .add(yes_no(I(kFmtZero + f) >= 2), 7)
            .add(yes_no(I(kFmtZero + f) == 1 || I(kFmtZero + f) == 3), 7)
            .add(yes_no(Lt(kFmtPoint + f)), 7);
    else
        l.add("", 7 + 4 + 5 * 7);
    l.add("", 2)
        .add(trailing.blank() ? std::string_view("NOT USED") : trailing.view(), 12)
        .add("", 3)
        .add(field(f, 2), 5)
        .add(ds::real(R(kUserWordOn + k), decimals), 8)
        .add(ds::real(R(kUserWordOff + k), decimals), 8)
        .add(ds::real(R(kUserWordLeft + k), decimals), 8)
        .add(ds::real(R(kUserWordRight + k), decimals), 8)
        .add(" ")
        .add(field(I(kUserWordCode + k), 4), 6)
        .add(vocab::word6(I(kUserWordCode + k)), 6);
    l.write();
}

/* One row of the user text table: slot s. */
void text_row(int s)
{
    const int32_t event = I(kUserEvent + s);
    const int32_t flags = I(kUserFlags + s);
    std::string_view placement;
    if (event != 1)
        placement = ds::choice(I(kUserPlacement + s) + 1, {"BEFORE", "WITH", "AFTER"});
    ds::Line l;
    l.add(md::C(kUserText + s).view(), 66)
        .add(" ")
        .add(placement, 6)
        .add(" ")
        .add(flags == 1 || flags == 3 ? "SEQ NUM" : "", 7)
        .add(" ")
        .add(flags == 2 || flags == 3 ? "ALIGN CHAR" : "", 10)
        .add(" ")
        .add(event >= 1 && event <= kEvents ? kEventNames[event - 1] : "", 33);
    l.write();
}

} // namespace

extern "C" {

void dsuser_(void)
{
    mdfclr_();
    bool any = I(kUsercmValid) == 1;
    for (int k = 1; k <= kUserWords && !any; ++k)
        any = I(kUserWordCode + k) != 0;
    if (!any)
        return;

    const std::string_view title = "***** USERCM OUTPUT FORMATS *****";
    dswr4_(title.data(), static_cast<md_ftnlen>(title.size()));
    ds::blank();
    ds::line(ds::piece(kHeading1, 132));
    ds::line(ds::piece(kHeading2, 132));
    ds::blank();
    for (int k = 1; k <= kUserWords; ++k)
        if (I(kUserWordCode + k) > 0)
            user_word_row(k);
}

void dsudt_(void)
{
    ds::begin("***** USER DEFINED TEXT OUTPUT *****");
    ds::value("IS USER DEFINED TEXT OUTPUT REQUIRED?", 50, Lt(kUserTextRequired) ? "YES" : "NO");
    ds::blank();
    ds::line("ACTIVE USER DEFINED TEXT OUTPUT");

    /* The events that have slots; the others need no look-up. */
    bool used[kEvents + 1] = {};
    for (int s = 1; s <= kSlots; ++s)
        if (I(kUserEvent + s) >= 1 && I(kUserEvent + s) <= kEvents)
            used[I(kUserEvent + s)] = true;

    int32_t list[kSlots];
    bool first = true;
    int32_t previous = 0;
    for (int32_t event = 1; event <= kEvents; ++event) {
        if (!used[event])
            continue;
        int32_t count = 0;
        udt210_(&event, list, &count);
        for (int32_t i = 0; i < count; ++i) {
            const int s = list[i];
            if (first || I(kUserEvent + s) > previous)
                ds::blank();
            first = false;
            previous = I(kUserEvent + s);
            text_row(s);
        }
    }
    if (first) {
        ds::blank();
        ds::line("NO TEXT STRINGS DEFINED");
    }
}

} // extern "C"
