/*
 * Coolant, clamp and zero editors: the major words COOLNT (col100_), CLAMP (clm100_) and ZERO
 * (zro100_), run from the postprocessor command menu, and the automatic clamping texts of the
 * rotary axes (autoc_).
 *
 * Each code of these words belongs to a minor word (COOLNT/MIST, CLAMP/AAXIS,ON, ZERO/THRU ...)
 * and is shown and edited through its minor word selector (1 output through the code, 2 not
 * valid with a warning, 3 ignored): the screens below are tables of minor word items, each
 * naming its selector, its code and the word.
 *
 *   COOLNT  refused on a wire EDM (FLUSH serves there). Its validity I(806) decides the
 *           coolant/flush functional group 12, I(3385): valid while the word is valid, on a wire
 *           EDM while FLUSH is (col::coolant_group, a rule of consist.cpp; COOLNT made not valid
 *           on a wire EDM is col::coolant_refused). Then ON, OFF, FLOOD and MIST (I(668..671)),
 *           whether the codes go out with Z motion L(439), and, when the user wants more, THRU
 *           and its three combinations (I(672..675)), which otherwise become not valid (2). More
 *           is offered while any of the four is set (output or ignored).
 *   CLAMP   ON, OFF, OPEN, CLOSE, HIGH and LOW (I(1080..1085)), whether a dwell of R(115)
 *           seconds goes with them L(431), and, when the user wants more, the axis clamps
 *           (I(1086..1097)) and the automatic clamping of the 4th and 5th axes L(793), whose two
 *           states I(1098), I(1099) follow the answer when it changes it (1 allowed, 2 not). NO
 *           to more codes makes all fourteen not valid (2); more is offered while any of them is
 *           set (an axis clamp output or ignored, automatic clamping allowed).
 *   ZERO    CHECK, ON, OFF and THRU (I(692..695)) and N, whose code is the number R(102)
 *           (I(691)); the screen marks the item chosen last.
 *
 * Automatic clamping text n (4th axis ON, OFF, 5th axis ON, OFF) is C(484 + n) with its length
 * I(2137 + n), 0 meaning not valid. It is read as one raw line: its first 24 characters are
 * kept and the rest of the line is dropped, so it never reaches the next prompt; an empty line
 * keeps the text, a line that starts with a blank is asked again, and the end of input ends the
 * session as at any prompt. A text can be set only for an axis that is rotary.
 *
 * Where this departs from the generator it replaces: machine_data/DEVIATIONS.md.
 */
#include "machine_data/editors/col100.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using scr::Int;

constexpr Int code_no(int32_t n) { return Int::constant(n); }

constexpr int32_t kNotValidWarned = 2;

/* True when any of the selectors first..last is other than not valid with a warning: a word
   that is output or ignored is a setting that NO to more codes would undo. */
bool any_set(int32_t first, int32_t last)
{
    for (int32_t e = first; e <= last; ++e)
        if (I(e) != kNotValidWarned)
            return true;
    return false;
}

void set_all(int32_t first, int32_t last, int32_t v)
{
    for (int32_t e = first; e <= last; ++e)
        I(e) = v;
}

/* ---- COOLNT -------------------------------------------------------------------------------- */

constexpr cmd::Refusal kCoolantOnWireEdm{true, "COOLNT NOT VALID FOR WIRE EDM - USE FLUSH", kCoolntValid, 0};
constexpr int32_t kCoolantGroup = 12; /* COOLANT/FLUSH M */

constexpr scr::Item kCoolantItems[] = {
    scr::selector("CODE FOR ON", Int(kCoolntOn), code_no(161), "ON"),
    scr::selector("CODE FOR OFF", Int(kCoolntOff), code_no(160), "OFF"),
    scr::selector("CODE FOR FLOOD", Int(kCoolntFlood), code_no(154), "FLOOD"),
    scr::selector("CODE FOR MIST", Int(kCoolntMist), code_no(155), "MIST"),
    scr::exit_item(),
};
constexpr scr::Item kCoolantThruItems[] = {
    scr::selector("CODE FOR THRU", Int(kCoolntThru), code_no(156), "THRU"),
    scr::selector("CODE FOR FLOOD,THRU", Int(kCoolntFloodThru), code_no(157), "FLOOD,THRU"),
    scr::selector("CODE FOR MIST,THRU", Int(kCoolntMistThru), code_no(158), "MIST,THRU"),
    scr::selector("CODE FOR THRU,OPTION", Int(kCoolntThruOption), code_no(159), "THRU,OPTION"),
    scr::exit_item(),
};
constexpr scr::Screen kCoolant{.title = "     COOLNT PARAMETERS", .items = kCoolantItems};
constexpr scr::Screen kCoolantThru{.title = "     COOLNT PARAMETERS", .items = kCoolantThruItems};

constexpr std::string_view kWithZ = "COOLNT CODE TO GO OUT WITH Z MOTION?";
constexpr std::string_view kMoreCoolant = "ANY MORE COOLNT CODES?";
constexpr int32_t kFirstThru = kCoolntThru, kLastThru = kCoolntThruOption;

/* ---- CLAMP --------------------------------------------------------------------------------- */

constexpr scr::Item kClampItems[] = {
    scr::selector("ON CODE", Int(kClampOn), code_no(222), "ON"),
    scr::selector("OFF CODE", Int(kClampOff), code_no(221), "OFF"),
    scr::selector("OPEN CODE", Int(kClampOpen), code_no(225), "OPEN"),
    scr::selector("CLOSE CODE", Int(kClampClose), code_no(226), "CLOSE"),
    scr::selector("HIGH CODE", Int(kClampHigh), code_no(224), "HIGH"),
    scr::selector("LOW CODE", Int(kClampLow), code_no(223), "LOW"),
    scr::exit_item(),
};
constexpr scr::Screen kClamp{.title = "     MAJOR WORD CLAMP", .items = kClampItems};

constexpr std::string_view kWithDwell = "     CLAMP CODES TO GO OUT WITH DWELL ?";
constexpr std::string_view kSeconds = "ENTER SECONDS REQUIRED FOR CLAMPING";
constexpr std::string_view kMoreClamp = "     ANY MORE CLAMP CODES ?";
constexpr int32_t kFirstAxisClamp = kClampAOn, kLastAxisClamp = kAutomatic5th;

/* Rotary axes: the 4th when I(895) = 1, the 5th when I(896) = 1. */
bool rotary_4th(scr::Ctx &) { return I(kFmtValid + 17) == 1; }
bool rotary_5th(scr::Ctx &) { return I(kFmtValid + 18) == 1; }

/* Automatic clamping text k: its text while it has a length, else "NOT VALID". */
std::string automatic_text(scr::Ctx &c)
{
    const int32_t k = c.showing->num;
    if (I(2137 + k) == 0)
        return "NOT VALID";
    return std::string(md::C(484 + k).view());
}
void automatic_edit(scr::Ctx &c)
{
    const int32_t k = c.it->num;
    autoc_(&k);
}

constexpr scr::Item kAutomaticItems[] = {
    scr::shown("4TH AXIS AUTOMATIC CLAMP ON", automatic_text, automatic_edit).with(1).only_if(rotary_4th),
    scr::shown("4TH AXIS AUTOMATIC CLAMP OFF", automatic_text, automatic_edit).with(2).only_if(rotary_4th),
    scr::shown("5TH AXIS AUTOMATIC CLAMP ON", automatic_text, automatic_edit).with(3).only_if(rotary_5th),
    scr::shown("5TH AXIS AUTOMATIC CLAMP OFF", automatic_text, automatic_edit).with(4).only_if(rotary_5th),
    scr::exit_item(),
};
constexpr scr::Screen kAutomatic{
    .title = "     4TH OR 5TH AXIS AUTOMATIC CLAMPING CODES", .items = kAutomaticItems, .clear = false};

/* Before each display of the axis clamps: whether automatic clamping was allowed. */
void note_automatic(scr::Ctx &c) { *static_cast<bool *>(c.data) = Lt(793); }

/* After the question: the codes when allowed; the two states follow the answer when it changed
   (both allowed, or both not). */
void automatic_clamping(scr::Ctx &c)
{
    const bool changed = *static_cast<const bool *>(c.data) != Lt(793);
    if (!Lt(793)) {
        if (changed)
            I(kAutomatic4th) = I(kAutomatic5th) = 2;
        return;
    }
    scr::run(kAutomatic);
    if (changed)
        I(kAutomatic4th) = I(kAutomatic5th) = 1;
}

constexpr scr::Item kClampAxesItems[] = {
    scr::selector("CODE FOR CLAMP/AAXIS,ON", Int(kClampAOn), code_no(230), "AAXIS/ON"),
    scr::selector("CODE FOR CLAMP/AAXIS,OFF", Int(kClampAOff), code_no(236), "AAXIS/OFF"),
    scr::selector("CODE FOR CLAMP/BAXIS,ON", Int(kClampBOn), code_no(231), "BAXIS/ON"),
    scr::selector("CODE FOR CLAMP/BAXIS,OFF", Int(kClampBOff), code_no(237), "BAXIS/OFF"),
    scr::selector("CODE FOR CLAMP/CAXIS,ON", Int(kClampCOn), code_no(232), "CAXIS/ON"),
    scr::selector("CODE FOR CLAMP/CAXIS,OFF", Int(kClampCOff), code_no(238), "CAXIS/OFF"),
    scr::selector("CODE FOR CLAMP/XAXIS,ON", Int(kClampXOn), code_no(227), "XAXIS/ON"),
    scr::selector("CODE FOR CLAMP/XAXIS,OFF", Int(kClampXOff), code_no(233), "XAXIS/OFF"),
    scr::selector("CODE FOR CLAMP/YAXIS,ON", Int(kClampYOn), code_no(228), "YAXIS/ON"),
    scr::selector("CODE FOR CLAMP/YAXIS,OFF", Int(kClampYOff), code_no(234), "YAXIS/OFF"),
    scr::selector("CODE FOR CLAMP/ZAXIS,ON", Int(kClampZOn), code_no(229), "ZAXIS/ON"),
    scr::selector("CODE FOR CLAMP/ZAXIS,OFF", Int(kClampZOff), code_no(235), "ZAXIS/OFF"),
    scr::yes_no("4TH OR 5TH AXIS AUTOMATIC CLAMPING", scr::Log(793))
        .titled("     4TH OR 5TH AXIS AUTOMATIC CLAMPING ALLOWED?")
        .then(automatic_clamping),
    scr::exit_item(),
};
constexpr scr::Screen kClampAxes{.title = "     CLAMP PARAMETERS", .items = kClampAxesItems, .before = note_automatic};

/* The automatic clamping texts. */
constexpr std::string_view kAutomaticTitles[] = {
    "     4TH AXIS AUTOMATIC CLAMPING ON", "     4TH AXIS AUTOMATIC CLAMPING OFF",
    "     5TH AXIS AUTOMATIC CLAMPING ON", "     5TH AXIS AUTOMATIC CLAMPING OFF"};
constexpr std::string_view kValidItems[] = {"VALID", "NOT VALID"};
constexpr const char kEnterText[] = "\nENTER TEXT STRING (24 CHARACTERS MAXIMUM):\n";

/* ---- ZERO ---------------------------------------------------------------------------------- */

constexpr int32_t kZeroBase = 445;   /* ZERO/n code */
constexpr int kValueWidth = 24;

std::string base_value(scr::Ctx &)
{
    std::string t(kValueWidth, ' ');
    ut300_(&I(kZeroNWord), &md::R(kZeroN), t.data(), kValueWidth);
    return t;
}
void base_edit(scr::Ctx &c)
{
    const std::string label = scr::label(c.it->text);
    ut511_(&I(kZeroNWord), "N", &kZeroBase, label.data(), &md::R(kZeroN), 1,
           scr::ftn_len(label));
}

constexpr scr::Item kZeroItems[] = {
    scr::selector("CODE FOR CHECK", Int(kZeroCheck), code_no(417), "CHECK"),
    scr::selector("CODE FOR ON", Int(kZeroOn), code_no(418), "ON"),
    scr::selector("CODE FOR OFF", Int(kZeroOff), code_no(419), "OFF"),
    scr::selector("CODE FOR THRU", Int(kZeroThru), code_no(420), "THRU"),
    scr::shown("BASE CODE FOR N", base_value, base_edit),
    scr::exit_item(),
};
constexpr scr::Screen kZero{.title = "   ZERO PARAMETERS", .items = kZeroItems, .dflt = scr::same_choice(1)};

} // namespace

int autoc_read_line(char *text, int size)
{
    if (size <= 0)
        return 0;
    std::vector<char> line(static_cast<size_t>(size) + 1);
    const int n = std::min(console_read_line_raw(line.data(), size + 1), size);
    std::copy_n(line.data(), n, text);
    return n;
}

extern "C" {

void col100_(void)
{
    if (cmd::refused(kCoolantOnWireEdm))
        return;
    if (!cmd::word_valid("COOLNT", kCoolntValid))
        return;
    ed::settle(); /* made valid: its group, for the code screens below */
    scr::Ctx c;
    scr::run(kCoolant, c);
    md::set_L(439, scr::ask_yes_no(kWithZ, Lt(439), true));
    if (!scr::ask_yes_no(kMoreCoolant, any_set(kFirstThru, kLastThru), false)) {
        set_all(kFirstThru, kLastThru, kNotValidWarned);
        return;
    }
    scr::run(kCoolantThru, c);
}

void clm100_(void)
{
    if (!cmd::word_valid("CLAMP", 850))
        return;
    scr::Ctx c;
    scr::run(kClamp, c);
    const bool dwell = scr::ask_yes_no(kWithDwell, Lt(431), false);
    md::set_L(431, dwell);
    if (dwell)
        md::R(kClampDwell) = scr::ask_real(scr::label(kSeconds), md::R(kClampDwell), 0);
    if (!scr::ask_yes_no(kMoreClamp, any_set(kFirstAxisClamp, kLastAxisClamp), true)) {
        set_all(kFirstAxisClamp, kLastAxisClamp, kNotValidWarned);
        return;
    }
    bool automatic = Lt(793);
    scr::Ctx axes;
    axes.data = &automatic;
    scr::run(kClampAxes, axes);
}

void autoc_(const int32_t *n)
{
    if (*n < 1 || *n > 4)
        return;
    const int32_t k = *n;
    int32_t &length = I(2137 + k);
    const int sel = scr::choose(kAutomaticTitles[k - 1], kValidItems, length != 0 ? 1 : 2, false);
    if (sel == 2) {
        length = 0;
        return;
    }
    if (sel != 1)
        return;
    const md::Field text = md::C(484 + k);
    std::vector<char> line(static_cast<size_t>(std::max(text.w, 1)));
    for (;;) {
        std::fputs(kEnterText, stdout);
        const int got = autoc_read_line(line.data(), text.w);
        if (got == 0)
            return;
        if (line[0] == ' ')
            continue;
        text.set(std::string_view(line.data(), static_cast<size_t>(got)));
        length = static_cast<int32_t>(text.trimmed().size());
        return;
    }
}

void zro100_(void)
{
    if (!cmd::word_valid("ZERO", 764))
        return;
    scr::run(kZero);
}

} // extern "C"

void col::coolant_group()
{
    const int32_t word = is_wire_edm() ? kFlushValid : kCoolntValid;
    I(kGroupValid + kCoolantGroup) = I(word) == 1 ? 1 : 0;
}

void col::coolant_refused() { cmd::as_refused(kCoolantOnWireEdm); }
