/*
 * Field editors: one output code entry, one word-address format, and the small value texts and
 * choosers the editors share.
 *
 * ut500_ edits output code n (text C(493+n) and its length I(4073+n), validity I(3473+n), type
 * I(4673+n), modality I(2773+n), functional group I(2173+n), and the validity I(3373+g) of that
 * group, which all codes of the group share). ut501_ is its variant for code 445, whose code is the
 * real R(102) rather than a text. esdfmt_ edits format k (address C(8+k) and length I(513+k),
 * digits I(138+k), decimals I(213+k), zero and sign suppression I(288+k), I(363+k), decimal point
 * L(11+k), trailing characters C(112+k) when L(477+k)), and after a choice that changed the
 * digits or the address derives the address-only flag L(161+k): true when there are no digits
 * and an address, whose length is then at least 1. A choice that changed neither leaves the flag
 * and the length as they were.
 *
 * All three are screens of the table engine (edscreen.h): the tables below hold their items, and
 * the hooks only what the engine's kinds do not: the text length of a code, the functional group
 * (its list, its range), the group validity, the agreement of digits and decimals, the trailing
 * characters after YES.
 *
 * A minor word (COOLNT/ON, ZERO/CHECK, ...) is output through its own output code and has a
 * selector beside it: 1 output through the code, 2 not valid with a warning, 3 not valid and
 * ignored. ut510_ and ut511_ are the code editors above for such a word, with two differences:
 * the code text is asked for under the word itself, and leaving brings the selector into step
 * with the code's validity when that validity changed in the editor: a code made valid makes the
 * selector 1, and a code made not valid asks whether the word is to be warned about or ignored.
 * So the user switches a word on or off through the VALIDITY of its code. A code left as valid
 * or not valid as it was leaves the selector as it is, whatever it holds: a confirm changes
 * nothing (a selector 2 or 3 beside a valid code, or 1 beside a code that is not valid, is the
 * user's, and shows as "NOT VALID", "IGNORE" or "NOT VALID").
 *
 * Rules kept here: digit counts and decimals are held to 0..10 (an answer below 0 is stored as 0)
 * and decimals never exceed digits; a functional group outside 1..100 is refused with diagnostic
 * 122 and kept; a code whose group lies outside 1..100 (from a file) shows its GROUP VALIDITY as
 * NOT VALID and choosing it changes nothing; a base code of neither G nor M type is shown with the
 * G format's decimals.
 */
#include "machine_data/editors/fldedt.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/listing/pperror.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using scr::A1;
using scr::A2;

constexpr int kLabel = 50;
constexpr int kCodes = 600;
constexpr int kGroups = 100;
constexpr int32_t kGroupOutOfRange = 122;

/* ---- output code entry ------------------------------------------------------------------- */

constexpr scr::Shown kValidityTexts[] = {{0, "NOT VALID"}};
constexpr scr::Map kValidity{kValidityTexts, "VALID"};
constexpr scr::Shown kTypeTexts[] = {{1, "G CODE"}, {2, "M CODE"}};
constexpr scr::Map kType{kTypeTexts, "OTHER"};
constexpr std::string_view kTypeItems[] = {"G CODE", "M CODE", "OTHER"};
constexpr int32_t kTypeStores[] = {1, 2, 0};
constexpr scr::Menu kTypeMenu{"CODE TYPE", kTypeItems, kTypeStores, false};
constexpr scr::Shown kModalityTexts[] = {{1, "NOT MODAL"}};
constexpr scr::Map kModality{kModalityTexts, "MODAL"};

constexpr std::string_view kGroupPrompt = "ENTER FUNCTIONAL GROUP NUMBER(1-100)";
constexpr int kGroupRows = 8;
constexpr int kGroupCell = 24;

int32_t code_of(scr::Ctx &c) { return c.arg[0]; }
int32_t group_of(scr::Ctx &c) { return md::I(kCodeGroup + code_of(c)); }

/* The text length: the position of the last non-blank character, 0 for a blank text. */
void set_code_length(scr::Ctx &c)
{
    const int32_t n = code_of(c);
    md::I(kCodeLength + n) = static_cast<int32_t>(md::C(kCodeText + n).trimmed().size());
}

std::string group_value(scr::Ctx &c)
{
    const int32_t g = group_of(c);
    if (g >= 1 && g <= 9)
        return std::string(md::group_name(g).substr(1));
    if (g >= 10 && g <= 20)
        return std::string(md::group_name(g));
    return std::to_string(g);
}

/* The functional group list: 8 lines of three 24-character names (rows r, r+8, r+16). */
void print_groups(const char *indent)
{
    for (int r = 1; r <= kGroupRows; ++r) {
        std::string line = indent;
        for (int col = 0; col < 3; ++col) {
            if (col > 0)
                line += "  ";
            line += scr::fit(md::group_name(r + col * kGroupRows), kGroupCell);
        }
        std::printf("%s\n", line.c_str());
    }
}

void ask_group(scr::Ctx &c, const char *indent)
{
    print_groups(indent);
    const int32_t current = group_of(c);
    int answer = 0;
    const int pw = static_cast<int>(kGroupPrompt.size());
    evdi_(kGroupPrompt.data(), &current, &answer, &pw);
    if (answer >= 1 && answer <= kGroups) {
        md::I(kCodeGroup + code_of(c)) = answer;
    } else {
        const int32_t diagnostic = kGroupOutOfRange, field = 0;
        pp_error_(&diagnostic, &field);
    }
}

void group_edit(scr::Ctx &c) { ask_group(c, ""); }
void group_edit_indented(scr::Ctx &c) { ask_group(c, " "); }

std::string group_validity_value(scr::Ctx &c)
{
    const int32_t g = group_of(c);
    if (g < 1 || g > kGroups || md::I(kGroupValid + g) == 0)
        return "NOT VALID";
    return "VALID";
}

void group_validity_flip(scr::Ctx &c)
{
    const int32_t g = group_of(c);
    if (g < 1 || g > kGroups)
        return;
    int32_t &v = md::I(kGroupValid + g);
    v = static_cast<int32_t>(1LL - v);
}

constexpr scr::Item kCodeItems[] = {
    scr::text("CODE", scr::Text(kCodeText, A1)).labelled(scr::Label::screen).then(set_code_length),
    scr::toggle("VALIDITY", scr::Int(kCodeValid, A1), scr::Step::one_minus, kValidity),
    scr::choice("CODE TYPE", scr::Int(kCodeType, A1), kType, kTypeMenu),
    scr::toggle("MODALITY", scr::Int(kCodeModality, A1), scr::Step::one_minus, kModality),
    scr::shown("FUNCTIONAL GROUP", group_value, group_edit),
    scr::shown("GROUP VALIDITY", group_validity_value, group_validity_flip),
    scr::exit_item(),
};
constexpr scr::Screen kCodeScreen{.title = {}, .items = kCodeItems, .clear = false, .dflt = scr::always(7)};

/* The base code's decimals: the M format's for an M code, else the G format's. */
void base_decimals(scr::Ctx &c) { c.arg[1] = md::I(kCodeType + code_of(c)) == 2 ? md::I(kFmtDecimals + 31) : md::I(kFmtDecimals + 32); }

constexpr scr::Item kBaseItems[] = {
    scr::real_text("BASE CODE", scr::Real::caller(), scr::Int::of(A2)),
    kCodeItems[1],
    kCodeItems[2],
    kCodeItems[3],
    scr::shown("FUNCTIONAL GROUP", group_value, group_edit_indented),
    scr::exit_item(),
};
constexpr scr::Screen kBaseScreen{
    .title = {}, .items = kBaseItems, .clear = false, .dflt = scr::always(6), .before = base_decimals};

/* ---- minor word code selectors ------------------------------------------------------------ */

/* The minor word being edited: its selector, the word, and its code's validity on entry. */
struct MinorWord {
    int32_t *selector;
    std::string_view word;
    int32_t entry_validity;
};

constexpr std::string_view kWordTitle = "     VOCABULARY WORD ";
constexpr std::string_view kNotValidItems[] = {"INVALID VOCABULARY WORD, GIVE WARNING",
                                               "INVALID VOCBAULARY WORD, IGNORE"};

MinorWord &minor_of(scr::Ctx &c) { return *static_cast<MinorWord *>(c.data); }

/* The code text, asked for under the minor word (in its own width). */
void ask_code_under_word(scr::Ctx &c)
{
    const md::Field f = md::C(kCodeText + code_of(c));
    scr::ask_text(minor_of(c).word, f.view(), f, true);
}

/* At ENTRY COMPLETE: the selector brought into step with the code's validity, when it changed. */
bool selector_in_step(scr::Ctx &c)
{
    MinorWord &m = minor_of(c);
    const int32_t now = md::I(kCodeValid + code_of(c));
    int32_t &s = *m.selector;
    if (now == m.entry_validity)
        return true;
    if (now != 0) {
        s = 1;
        return true;
    }
    std::string title(kWordTitle);
    title += m.word;
    const int sel = scr::choose(scr::fit(title, kLabel), kNotValidItems, 1, true);
    if (sel == 1 || sel == 2)
        s = sel + 1;
    return true;
}

constexpr scr::Item kMinorCodeItems[] = {
    kCodeItems[0].acts(ask_code_under_word),
    kCodeItems[1],
    kCodeItems[2],
    kCodeItems[3],
    kCodeItems[4],
    kCodeItems[5],
    kCodeItems[6],
};
constexpr scr::Screen kMinorCodeScreen{.title = {},
                                       .items = kMinorCodeItems,
                                       .clear = false,
                                       .dflt = scr::always(7),
                                       .leave = selector_in_step};
constexpr scr::Screen kMinorBaseScreen{.title = {},
                                       .items = kBaseItems,
                                       .clear = false,
                                       .dflt = scr::always(6),
                                       .before = base_decimals,
                                       .leave = selector_in_step};

/* ---- word-address format ----------------------------------------------------------------- */

constexpr scr::Limits kDigits{0, 10, scr::Limits::clamp};

constexpr scr::Shown kZeroTexts[] = {{0, "NONE"}, {1, "TRAILING"}, {2, "LEADING"}};
constexpr scr::Map kZero{kZeroTexts, "LEADING AND TRAILING"};
constexpr std::string_view kZeroItems[] = {"NO SUPPRESSION", "SUPPRESS TRAILING",
                                           "SUPPRESS LEADING", "SUPPRESS LEADING AND TRAILING"};
constexpr int32_t kZeroStores[] = {0, 1, 2, 3};
constexpr scr::Menu kZeroMenu{"     ZERO SUPPRESSION", kZeroItems, kZeroStores, false};
constexpr scr::Shown kSignTexts[] = {{0, "NONE"}, {1, "PLUS"}};
constexpr scr::Map kSign{kSignTexts, "PLUS AND MINUS"};

int32_t format_of(scr::Ctx &c) { return c.arg[0]; }

void set_address_length(scr::Ctx &c)
{
    const int32_t k = format_of(c);
    md::I(kFmtAddressLength + k) = static_cast<int32_t>(md::C(kFmtAddress + k).trimmed().size());
}

void lower_decimals(scr::Ctx &c)
{
    const int32_t k = format_of(c);
    if (md::I(kFmtDecimals + k) > md::I(kFmtDigits + k))
        md::I(kFmtDecimals + k) = md::I(kFmtDigits + k);
}

void raise_digits(scr::Ctx &c)
{
    const int32_t k = format_of(c);
    if (md::I(kFmtDigits + k) < md::I(kFmtDecimals + k))
        md::I(kFmtDigits + k) = md::I(kFmtDecimals + k);
}

/* After YES the trailing characters themselves: the first 5 of the answer. */
void ask_trailing(scr::Ctx &c)
{
    const int32_t k = format_of(c);
    if (!md::Lt(kFmtTrailRequired + k))
        return;
    const md::Field f = md::C(kFmtTrail + k);
    scr::ask_text(scr::fit(c.it->text, kLabel), f.view(), f, true);
}

/* What the address-only flag derives from: the digits, the address and its length. */
struct AddressSources {
    int32_t digits = 0, length = 0;
    std::string address;
    bool operator==(const AddressSources &) const = default;
};
AddressSources address_sources(int32_t k)
{
    return {md::I(kFmtDigits + k), md::I(kFmtAddressLength + k), std::string(md::C(kFmtAddress + k).view())};
}
void before_choice(scr::Ctx &c) { *static_cast<AddressSources *>(c.data) = address_sources(format_of(c)); }

/* After a choice that changed the digits or the address: the derived address-only flag, then an
   address length of at least 1 (a blank address is no address alone, whatever length it is given
   then). */
void derive_address_only(scr::Ctx &c)
{
    const int32_t k = format_of(c);
    if (*static_cast<const AddressSources *>(c.data) == address_sources(k))
        return;
    md::set_L(kFmtAddressOnly + k, md::I(kFmtDigits + k) == 0 && md::I(kFmtAddressLength + k) > 0);
    if (md::I(kFmtAddressLength + k) == 0)
        md::I(kFmtAddressLength + k) = 1;
}

constexpr scr::Item kFormatItems[] = {
    scr::text("CHARACTER FOR WORD ADDRESS", scr::Text(kFmtAddress, A1)).then(set_address_length),
    scr::number("TOTAL NUMBER OF DIGITS", scr::Int(kFmtDigits, A1), kDigits).then(lower_decimals),
    scr::number("NUMBER OF DECIMAL PLACES", scr::Int(kFmtDecimals, A1), kDigits).then(raise_digits),
    scr::choice("ZERO SUPPRESSION", scr::Int(kFmtZero, A1), kZero, kZeroMenu),
    scr::toggle("SIGN SUPPRESSION", scr::Int(kFmtSign, A1), scr::Step::mod3, kSign),
    scr::toggle("DECIMAL POINT OUTPUT?", scr::Log(kFmtPoint, A1)),
    scr::yes_no("TRAILING CHARACTER(S) REQUIRED? (5 MAXIMUM)", scr::Log(kFmtTrailRequired, A1))
        .then(ask_trailing),
    scr::exit_item(),
};
constexpr scr::Screen kFormatScreen{.title = {},
                                    .items = kFormatItems,
                                    .dflt = scr::always(8),
                                    .before = before_choice,
                                    .after = derive_address_only};

/* ---- valid-or-value choosers ------------------------------------------------------------- */

constexpr std::string_view kValidItems[] = {"VALID", "NOT VALID"};

std::string label_of(const char *label, md_ftnlen len)
{
    return scr::fit(scr::ftn_text(label, len), kLabel);
}

} // namespace

extern "C" {

void ut500_(const int32_t *n, const char *label, md_ftnlen label_len)
{
    if (*n < 1 || *n > kCodes)
        return;
    scr::Ctx c;
    c.arg[0] = *n;
    c.set_title(label_of(label, label_len));
    const ed::Unsettled one_answer; /* the fields edited count as one answer */
    scr::run(kCodeScreen, c);
}

void ut501_(const int32_t *n, const char *label, double *base, md_ftnlen label_len)
{
    if (*n < 1 || *n > kCodes)
        return;
    scr::Ctx c;
    c.arg[0] = *n;
    c.var = base;
    c.set_title(label_of(label, label_len));
    const ed::Unsettled one_answer; /* the fields edited count as one answer */
    scr::run(kBaseScreen, c);
}

void esdfmt_(const int32_t *k, const char *title, md_ftnlen title_len)
{
    if (*k < 1 || *k > kFormatCount)
        return;
    AddressSources sources = address_sources(*k);
    scr::Ctx c;
    c.arg[0] = *k;
    c.data = &sources;
    c.set_title(label_of(title, title_len));
    const ed::Unsettled one_answer; /* the fields edited count as one answer */
    scr::run(kFormatScreen, c);
}

void ut490_(const int32_t *n, char *text, md_ftnlen text_len)
{
    const std::string_view v =
        *n >= 1 && *n <= kCodes && md::I(kCodeValid + *n) == 1 ? md::C(kCodeText + *n).view() : "NOT VALID";
    md::Field{text, text_len < 0 ? 0 : text_len}.set(v);
}

void ut110_(const int32_t *value, char *text, md_ftnlen text_len)
{
    if (*value < 0) {
        md::Field{text, text_len < 0 ? 0 : text_len}.set("NOT VALID");
        return;
    }
    xintc_(value, text, text_len);
}

void ut100_(const double *value, char *text, md_ftnlen text_len)
{
    if (*value < 0.0) {
        md::Field{text, text_len < 0 ? 0 : text_len}.set("NOT VALID");
        return;
    }
    const int32_t none = 0;
    xrealc_(value, &none, text, text_len);
}

void ut480_(const int32_t *selector, const int32_t *n, char *text, md_ftnlen text_len)
{
    const md::Field f{text, text_len < 0 ? 0 : text_len};
    switch (*selector) {
    case 1: ut490_(n, text, text_len); return;
    case 2: f.set("NOT VALID"); return;
    case 3: f.set("IGNORE"); return;
    default: return;
    }
}

void ut300_(const int32_t *selector, const double *value, char *text, md_ftnlen text_len)
{
    const md::Field f{text, text_len < 0 ? 0 : text_len};
    const int32_t none = 0;
    switch (*selector) {
    case 1: xrealc_(value, &none, text, text_len); return;
    case 2: f.set("NOT VALID"); return;
    case 3: f.set("IGNORE"); return;
    default: return;
    }
}

void ut510_(int32_t *selector, const char *word, const int32_t *n, const char *label,
            md_ftnlen word_len, md_ftnlen label_len)
{
    if (*n < 1 || *n > kCodes)
        return;
    MinorWord m{selector, scr::ftn_text(word, word_len), md::I(kCodeValid + *n)};
    scr::Ctx c;
    c.arg[0] = *n;
    c.data = &m;
    c.set_title(label_of(label, label_len));
    scr::run(kMinorCodeScreen, c);
}

void ut511_(int32_t *selector, const char *word, const int32_t *n, const char *label, double *base,
            md_ftnlen word_len, md_ftnlen label_len)
{
    if (*n < 1 || *n > kCodes)
        return;
    MinorWord m{selector, scr::ftn_text(word, word_len), md::I(kCodeValid + *n)};
    scr::Ctx c;
    c.arg[0] = *n;
    c.var = base;
    c.data = &m;
    c.set_title(label_of(label, label_len));
    scr::run(kMinorBaseScreen, c);
}

void ut200_(double *value, const char *label, const char *current, md_ftnlen label_len,
            md_ftnlen current_len)
{
    const std::string title = label_of(label, label_len);
    const int sel = scr::choose(title, kValidItems, *value == -1.0 ? 2 : 1, false);
    if (sel == 2) {
        *value = -1.0;
    } else if (sel == 1) {
        const int pw = kLabel, cw = current_len < 0 ? 0 : current_len;
        evrdc_(title.data(), current, value, &pw, &cw);
    }
}

void ut210_(int32_t *value, const char *label, const char *current, md_ftnlen label_len,
            md_ftnlen current_len)
{
    const std::string title = label_of(label, label_len);
    const int sel = scr::choose(title, kValidItems, *value == -1 ? 2 : 1, false);
    if (sel == 2) {
        *value = -1;
    } else if (sel == 1) {
        const int pw = kLabel, cw = current_len < 0 ? 0 : current_len;
        evidc_(title.data(), current, value, &pw, &cw);
    }
}

} // extern "C"
