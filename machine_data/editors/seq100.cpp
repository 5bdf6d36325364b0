/*
 * Sequence numbers (seq100_), subroutine calls (mac100_) and user commands (usr100_): the editors
 * of the major words SEQNO, MACALL and USERCM, run from the postprocessor command menu.
 *
 * SEQNO edits the sequence number word (format 46, whose address is kept in C(88) and loaded
 * into the format around its editor; an address left as it was puts the format's address back),
 * the increment R(1210), the blocks per number I(135), the first and the largest number R(1211),
 * R(1204) and the alignment (restart) block character C(87) with where it is valid (L(836) TMARK,
 * L(837) tool change). The format bounds the numbers: the largest number it can hold is
 * L = (10^digits - 1) / 10^decimals, worked out in double (10^10 does not fit an integer). While
 * SEQNO is valid, rules of consist.cpp hold them (run where format 46's digits or decimals or the
 * numbers change): the largest number becomes L when it is 0 (not set) or above L
 * (seq::largest_number), the increment is at most L (seq::increment) and the first number at
 * most the largest (seq::first_number). A format answer that changed the digits or decimals makes
 * a default increment and first number of 10 fit a format of fewer than 3 whole digits (1.0, or
 * one unit of the last decimal place for none). An unset largest number is shown as L; confirmed
 * so, it stays unset. Format 46 is in use exactly while SEQNO is valid (I(924);
 * seq::sequence_format, a rule).
 *
 * MACALL makes the words MACALL, MACST and MACND valid or not together (I(871..873)) and with
 * them formats 47 to 49 (I(925..927)); not valid, also formats 50 and 60 (the repeat count and
 * the second number): rules of consist.cpp (seq::call_word, seq::call_format,
 * seq::call_format_off). Its screen edits each format with the suppression of sequence numbers in
 * its blocks, the G codes a call needs (428 non-modal, 426 modal, 427 its cancel), the second
 * number (I(938), whose format's address length I(573) is at least 1 once it is used) and the
 * repeat count under the minor word REPEAT (I(928)).
 *
 * USERCM defines up to 25 user words, on two pages of 13 and 12. Word n has its vocabulary code
 * I(1336+n) (0: not used), the codes of ON, OFF, LEFT and RIGHT R(976+n), R(1001+n), R(1026+n),
 * R(1051+n) and the user output buffer f = I(1361+n), one of the word-address formats 66 to 75;
 * the word keeps its own copy of the format's address characters C(282+n) and trailing
 * characters C(316+n), loaded into format f around its editor, so that words sharing a buffer
 * may differ in them; a word's format left as it was puts the format's address and trailing
 * characters back as they were. While USERCM is valid, rules of consist.cpp keep a word whose
 * code is 0 without data (blank copies, codes 0.0, buffer 66: seq::blank_text, seq::zero_code,
 * seq::first_buffer, one rule an entry) and the user formats valid exactly for the buffers of
 * the words in use (I(944..953); seq::user_format). A buffer outside 66..75 (from a file)
 * validates nothing, since I(878+f) would then be another format's or another entry's; its
 * prompt then offers 66. After USERCM's validity answer (and SEQNO's) the rules run at once, so
 * that the screens below show what they derive.
 *
 * Where this departs from the generator it replaces: machine_data/DEVIATIONS.md.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include <torvo/f2c.h>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/wafmt.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;
using scr::A1;
using scr::A2;
using scr::Int;
using scr::Log;
using scr::Real;
using scr::Text;

/* ---- SEQNO --------------------------------------------------------------------------------- */

constexpr int32_t kSequenceFormat = 46;
constexpr int32_t kSequenceAddress = 88; /* C(88), one character */

/* After an answer of SEQNO's format editor changed its digits or decimals: a default increment
   and first number of 10 made to fit a format of fewer than 3 whole digits (1.0, or one unit of the
   last decimal place for none). The pair is read whole, so this is the format answer's, not a
   rule's. */
void fit_default_numbers()
{
    double &increment = R(kSeqIncrement), &first = R(kSeqInitial);
    if (increment != 10.0 || first != 10.0)
        return;
    const int32_t decimals = I(kFmtDecimals + kSequenceFormat);
    const long long whole = static_cast<long long>(I(kFmtDigits + kSequenceFormat)) - decimals;
    if (whole < 1) {
        const double ten = 10.0;
        const int32_t power =
            static_cast<int32_t>(std::clamp<long long>(-static_cast<long long>(decimals), INT32_MIN, INT32_MAX));
        increment = first = F2C_pow_di(&ten, &power);
    } else if (whole < 3) {
        increment = first = 1.0;
    }
}

/* The largest number: one held outside the format (a file's 0, not set, or a number above what
   the format holds, until its rule has run) shown as the largest the format holds. The answer is
   stored, but for an unset number confirmed as shown, which stays unset. */
std::string largest_value(scr::Ctx &)
{
    return scr::real_string(md::sequence_maximum(), I(kFmtDecimals + kSequenceFormat));
}
void ask_largest(scr::Ctx &c)
{
    const double shown = md::sequence_maximum();
    const double answer = scr::ask_real(scr::label(c.it->text), shown, I(kFmtDecimals + kSequenceFormat));
    if (answer != shown || R(kMaxSequence) != 0.0)
        R(kMaxSequence) = answer;
}

constexpr scr::Item kAlignmentItems[] = {
    scr::toggle("VALID FOR TMARK", Log(kAlignTmark)),
    scr::toggle("VALID FOR TOOL CHANGE", Log(kAlignToolChange)),
    scr::exit_item(),
};
constexpr scr::Screen kAlignment{.title = "CHARACTER FOR ALIGNMENT (RESTART) BLOCK",
                                 .items = kAlignmentItems};

void alignment_uses(scr::Ctx &)
{
    scr::Ctx c;
    scr::run(kAlignment, c);
}

constexpr Int kSequenceDecimals = Int(kFmtDecimals + kSequenceFormat);
constexpr scr::Item kSequenceItems[] = {
    scr::text("CHARACTER FOR ALIGNMENT (RESTART) BLOCK", Text(kRestartChar), false).then(alignment_uses),
    scr::real_text("SEQNO INCREMENT", Real(kSeqIncrement), kSequenceDecimals),
    scr::number_text("NUMBER OF BLOCKS PER SEQNO", Int(kBlocksPerSequence)),
    scr::real("INITIAL SEQUENCE NUMBER", Real(kSeqInitial), kSequenceDecimals),
    scr::shown("MAXIMUM SEQUENCE NUMBER", largest_value, ask_largest),
    scr::exit_item(),
};
constexpr scr::Screen kSequence{.title = "     MAJOR WORD SEQNO (SEQUENCE NUMBER)", .items = kSequenceItems};

/* ---- MACALL -------------------------------------------------------------------------------- */

constexpr scr::Item kCallCodeItems[] = {
    scr::code("NON-MODAL G CODE", Int::constant(428)),
    scr::code("MODAL G CODE", Int::constant(426)),
    scr::code("G CODE TO CANCEL MODAL G CODE", Int::constant(427)),
    scr::exit_item(),
};
constexpr scr::Screen kCallCodes{.title = "    G CODES FOR MACALL", .items = kCallCodeItems};

void call_codes(scr::Ctx &)
{
    if (!Lt(kMacallGCodes))
        return;
    scr::Ctx c;
    scr::run(kCallCodes, c);
}

/* After the format of a call word: whether its blocks go without sequence numbers. */
struct Suppression {
    int32_t format;
    std::string_view question;
    int32_t entry;
};
constexpr Suppression kSuppressions[] = {
    {47, "SUPPRESS SEQUENCE NUMBERS IN MACST BLKS?", 604},
    {48, "SUPPRESS SEQUENCE NUMBER IN MACND BLKS?", 603},
    {49, "SUPPRESS SEQUENCE NUMBER IN MACALL BLKS?", 434},
};

void suppression(scr::Ctx &c)
{
    for (const Suppression &s : kSuppressions)
        if (s.format == c.it->num)
            md::set_L(s.entry, scr::ask_yes_no(s.question, Lt(s.entry), true));
}

constexpr int32_t kSecondNumberFormat = 60;
constexpr int32_t kRepeatFormat = 50;
constexpr std::string_view kYesNo[] = {"YES", "NO"};

std::string second_number_text(scr::Ctx &)
{
    return I(kFmtValid + kSecondNumberFormat) == 1 ? std::string(md::C(kFmtAddress + kSecondNumberFormat).view()) : "NOT VALID";
}

/* Whether a call takes two numbers (I(938): 1 yes, 2 no); yes edits the second number's format,
   whose address then has a length of at least 1. */
void second_number(scr::Ctx &c)
{
    int32_t &two = I(kFmtValid + kSecondNumberFormat);
    const int def = two == 1 || two == 2 ? two : 0;
    const int sel = scr::choose("ARE TWO NUMBERS REQUIRED TO CALL SUBROUTINE?", kYesNo, def, true);
    if (sel == 0)
        return;
    two = sel;
    if (sel != 1)
        return;
    scr::edit_format(kSecondNumberFormat, c.it->text);
    if (I(kFmtAddressLength + kSecondNumberFormat) == 0)
        I(kFmtAddressLength + kSecondNumberFormat) = 1;
}

/* The repeat count: the minor word REPEAT's validity is its format's (I(928)). */
void repeat_code(scr::Ctx &c)
{
    if (cmd::word_valid("REPEAT", kFmtValid + kRepeatFormat))
        scr::edit_format(kRepeatFormat, c.it->text);
}

constexpr scr::Item kCallItems[] = {
    scr::yes_no("DOES MACALL REQUIRE G CODE(S)?", Log(kMacallGCodes)).cleared().then(call_codes),
    scr::format("FORMAT FOR MACST CODE?", 47).then(suppression),
    scr::format("FORMAT FOR MACND CODE?", 48).then(suppression),
    scr::format("FORMAT FOR MACALL CODE?", 49).then(suppression),
    scr::shown("FORMAT FOR MACALL 2ND NUMBER", second_number_text, second_number),
    scr::format("FORMAT FOR MACALL REPEAT CODE?", kRepeatFormat).acts(repeat_code),
    scr::exit_item(),
};
constexpr scr::Screen kCall{.title = "     SUBROUTINE CALL REQUIREMENTS",
                            .items = kCallItems,
                            .dflt = scr::same_choice(1)};

/* ---- USERCM -------------------------------------------------------------------------------- */

constexpr int kUserWords = 25;
constexpr int32_t kFirstBuffer = 66, kLastBuffer = 75;
constexpr std::string_view kNotUsed = "NOT USED";
constexpr int kWordWidth = 20; /* the answer to VOCABULARY WORD */

int32_t &code_of(int32_t n) { return I(kUserWordCode + n); }
int32_t &buffer_of(int32_t n) { return I(kUserWordFormat + n); }

/* The word of word n's code, or NOT USED. */
std::string word_text(int32_t n)
{
    return code_of(n) == 0 ? std::string(kNotUsed) : vocab::word(code_of(n));
}

/* ---- one word (A1 = n, A2 = the decimals of its buffer's format) ---- */

bool user_buffer(int32_t f) { return f >= kFirstBuffer && f <= kLastBuffer; }

/* The decimals of the word's buffer's format (those of the first user format for a buffer
   outside them). */
void word_decimals(scr::Ctx &c)
{
    const int32_t f = buffer_of(c.arg[0]);
    c.arg[1] = I(kFmtDecimals + (user_buffer(f) ? f : kFirstBuffer));
}

std::string vocabulary_word(scr::Ctx &c) { return word_text(c.arg[0]); }

/* A word typed is looked up in the vocabulary; a word it does not hold leaves the code. */
void ask_word(scr::Ctx &c)
{
    const int32_t n = c.arg[0];
    const std::string question = scr::label(c.it->text), current = word_text(n);
    std::string answer(kWordWidth, ' ');
    const int pw = static_cast<int>(question.size()), cw = static_cast<int>(current.size());
    const int aw = kWordWidth;
    evdc_(question.data(), current.data(), answer.data(), &pw, &cw, &aw);
    int32_t code = code_of(n), mode = 2;
    usrtbl_(&code, answer.data(), &mode, kWordWidth);
    if (mode == 0)
        code_of(n) = code;
}

std::string code_text(scr::Ctx &c)
{
    const int32_t n = c.arg[0];
    if (code_of(n) == 0)
        return std::string(kNotUsed);
    return scr::int_string(code_of(n));
}

/* The code (a word whose code becomes 0 is reset by its rules, before its screen shows again). */
void ask_code(scr::Ctx &c)
{
    const int32_t n = c.arg[0];
    code_of(n) = scr::ask_int_text(scr::label(c.it->text), code_text(c));
}

/* The buffer, asked until it is one of the user formats; its format is then edited with the
   word's own address and trailing characters, and the word's screen ends. A format left with
   the word's characters as they were gets its own characters back. */
void ask_buffer(scr::Ctx &c)
{
    const int32_t n = c.arg[0];
    const std::string question = scr::label("ENTER NUMBER FROM 66 THRU 75");
    const int32_t current = user_buffer(buffer_of(n)) ? buffer_of(n) : kFirstBuffer;
    int32_t f = 0;
    do
        f = scr::ask_int(question, current);
    while (!user_buffer(f));
    buffer_of(n) = f;
    const std::string address(md::C(kFmtAddress + f).view()), trail(md::C(kFmtTrail + f).view());
    const std::string word_address(md::C(kUserWordAddress + n).view()), word_trail(md::C(kWordTrail + n).view());
    md::C(kFmtAddress + f).set(word_address);
    md::C(kFmtTrail + f).set(word_trail);
    scr::edit_format(f, c.title);
    if (md::C(kFmtAddress + f).view() == std::string_view(word_address) &&
        md::C(kFmtTrail + f).view() == std::string_view(word_trail)) {
        md::C(kFmtAddress + f).set(address);
        md::C(kFmtTrail + f).set(trail);
    } else {
        md::C(kUserWordAddress + n).set(md::C(kFmtAddress + f).view());
        md::C(kWordTrail + n).set(md::C(kFmtTrail + f).view());
    }
    c.done = true;
}

constexpr scr::Item kWordItems[] = {
    scr::shown("VOCABULARY WORD", vocabulary_word, ask_word),
    scr::shown("INTEGER CODE FOR USER WORD", code_text, ask_code),
    scr::real_text("CODE FOR \"ON\"", Real(kUserWordOn, A1), Int::of(A2)),
    scr::real_text("CODE FOR \"OFF\"", Real(kUserWordOff, A1), Int::of(A2)),
    scr::real_text("CODE FOR \"LEFT\"", Real(kUserWordLeft, A1), Int::of(A2)),
    scr::real_text("CODE FOR \"RIGHT\"", Real(kUserWordRight, A1), Int::of(A2)),
    scr::number("USER OUTPUT BUFFER NUMBER", Int(kUserWordFormat, A1)).acts(ask_buffer),
    scr::exit_item(),
};
constexpr scr::Screen kWord{.title = {},
                            .items = kWordItems,
                            .dflt = scr::after_choice(1),
                            .before = word_decimals};

/* ---- the pages ---- */

std::string listed_word(scr::Ctx &c) { return word_text(c.showing->num); }

/* Word n's screen; finishing the page's last word ends the page. */
void edit_word(scr::Ctx &c)
{
    scr::Ctx w;
    w.set_title(c.it->text);
    w.arg[0] = c.it->num;
    scr::run(kWord, w);
    c.done = c.item + 1 == static_cast<int>(c.screen->items.size());
}

constexpr scr::Item word_item(std::string_view text, int32_t n)
{
    return scr::shown(text, listed_word, edit_word).with(n);
}
constexpr scr::Item kFirstPageItems[] = {
    word_item("USER WORD 1", 1),   word_item("USER WORD 2", 2),   word_item("USER WORD 3", 3),
    word_item("USER WORD 4", 4),   word_item("USER WORD 5", 5),   word_item("USER WORD 6", 6),
    word_item("USER WORD 7", 7),   word_item("USER WORD 8", 8),   word_item("USER WORD 9", 9),
    word_item("USER WORD 10", 10), word_item("USER WORD 11", 11), word_item("USER WORD 12", 12),
    word_item("USER WORD 13", 13), scr::exit_item(),
};
constexpr scr::Item kSecondPageItems[] = {
    word_item("USER WORD 14", 14), word_item("USER WORD 15", 15), word_item("USER WORD 16", 16),
    word_item("USER WORD 17", 17), word_item("USER WORD 18", 18), word_item("USER WORD 19", 19),
    word_item("USER WORD 20", 20), word_item("USER WORD 21", 21), word_item("USER WORD 22", 22),
    word_item("USER WORD 23", 23), word_item("USER WORD 24", 24), word_item("USER WORD 25", 25),
    scr::exit_item(),
};
constexpr scr::Screen kPages[] = {
    {.title = "USER COMMAND VOCABULARY WORDS 1 THRU 13",
     .items = kFirstPageItems,
     .value_width = 20,
     .dflt = scr::after_choice(1)},
    {.title = "USER COMMAND VOCABULARY WORDS 14 THRU 25",
     .items = kSecondPageItems,
     .value_width = 20,
     .dflt = scr::after_choice(1)},
};

constexpr std::string_view kPageItems[] = {"USER VOCABULARY WORDS 1 THRU 13",
                                           "USER VOCABULARY WORDS 14 THRU 25", "ENTRY COMPLETE"};
constexpr scr::Menu kPageMenu{.title = "     USER COMMAND VOCABULARY", .items = kPageItems, .clear = true};

} // namespace

extern "C" {

void seq100_(void)
{
    if (!cmd::word_valid("SEQNO", kSeqnoValid))
        return;
    ed::settle(); /* made valid: its format and numbers, for the screens below */
    {
        /* the format's answer and what it fits to the format, as one answer: the rules run after */
        const ed::Unsettled one_answer;
        const std::string address(md::C(kFmtAddress + kSequenceFormat).view());
        const int32_t digits = I(kFmtDigits + kSequenceFormat), decimals = I(kFmtDecimals + kSequenceFormat);
        md::C(kFmtAddress + kSequenceFormat).set(md::C(kSequenceAddress).view());
        const std::string loaded(md::C(kFmtAddress + kSequenceFormat).view());
        scr::edit_format(kSequenceFormat, "SEQUENCE NUMBER WORD ADDRESS");
        if (md::C(kFmtAddress + kSequenceFormat).view() == std::string_view(loaded))
            md::C(kFmtAddress + kSequenceFormat).set(address);
        else
            md::C(kSequenceAddress).set(md::C(kFmtAddress + kSequenceFormat).view().substr(0, 1));
        if (digits != I(kFmtDigits + kSequenceFormat) || decimals != I(kFmtDecimals + kSequenceFormat))
            fit_default_numbers();
    }
    scr::run(kSequence);
}

void mac100_(void)
{
    if (!cmd::word_valid("MACALL", kMacallValid))
        return;
    scr::run(kCall);
}

void usr100_(void)
{
    if (!cmd::word_valid("USERCM", kUsercmValid))
        return;
    ed::settle(); /* made valid: the words not used hold no data, for the pages below */
    int def = 1;
    for (;;) {
        const int page = scr::choose(kPageMenu, def);
        if (page == 1 || page == 2) {
            scr::Ctx c;
            scr::run(kPages[page - 1], c);
        }
        if (page + 1 >= 3)
            break;
        def = page + 1;
    }
}

} // extern "C"

/* ---- what these words' answers derive (rules of consist.cpp) ---------------------------------- */

void seq::sequence_format() { I(kFmtValid + kSequenceFormat) = I(kSeqnoValid) == 1 ? 1 : 2; }

bool seq::seqno_valid() { return I(kSeqnoValid) == 1; }

void seq::largest_number()
{
    const double l = md::format_largest(kSequenceFormat);
    double &last = R(kMaxSequence);
    if (last == 0.0 || last > l)
        last = l;
}

void seq::increment() { R(kSeqIncrement) = std::min(R(kSeqIncrement), md::format_largest(kSequenceFormat)); }

void seq::first_number() { R(kSeqInitial) = std::min(R(kSeqInitial), md::sequence_maximum()); }

bool seq::macall_not_valid() { return I(kMacallValid) != 1; }

bool seq::usercm_valid() { return I(kUsercmValid) == 1; }
