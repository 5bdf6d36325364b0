/*
 * Feed rate section of the summary: the default feed rate, how often feed codes are output, the
 * default output mode, the feed rate limits of every feed mode whose output code is valid, the
 * rapid traverse rate and how rapid motion is coded, and the codes of short rapid moves (L(596)).
 * Printed only when feed rates are tape controlled (format 24 valid, I(902) = 1). Reads the
 * machine data only.
 *
 * How often feed codes are output is what the feed rate editor keeps for each feed mode: I(1688),
 * I(1689), I(1690) for IPM, IPR and FRN (a wire EDM has the IPM one alone). The modes in use are
 * those whose G code is valid (output codes 103, 104, 105), the IPM mode when none is. One line
 * says it for all of them when they agree; otherwise each mode in use gets its own line, named
 * as its limits are.
 *
 * The degrees per minute limits are listed for a 4th axis in a plane while the feed rate editor
 * has degrees per minute in use (the rotary contouring or rapid mode I(954), I(1755) is 3).
 *
 * The rapid code text is built from one of two sets of entries (Rapid below): the normal rapid
 * and the rapid of short moves.
 */
#include <iterator>
#include <string>
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;

constexpr std::string_view kTitle = "***** FEED RATE PARAMETERS *****";
constexpr int kColumn = 50;
constexpr size_t kChoice = 50;
constexpr int kFeedFormat = 24;

/* The entries that describe how a rapid move is coded. */
struct Rapid {
    int rate_flag;   /* L: the rapid rate is output by a feed code */
    int mode;        /* I: rapid feed mode */
    int value;       /* M: rapid feed value */
    int to_frn;      /* I: 1 = rapid converted to inverse time */
    int word_flag;   /* L: a rapid word text is output */
    int word;        /* C: the 12-character rapid word text */
    int slash_flag;  /* L: a slash is output */
};
constexpr Rapid kFirst = {10, 1477, 47, 1165, 569, 348, 572};
constexpr Rapid kSecond = {592, 1478, 48, 1479, 593, 349, 594};

std::string rapid_text(const Rapid &s)
{
    if (Lt(s.rate_flag)) {
        std::string_view mode = ds::choice(I(s.mode), {"IPM/MMPM", "IPR/MMPR", "FRN"});
        if (mode.empty())
            mode = "CURRENT";
        return std::string(ds::address(kFeedFormat)) + ds::piece(ds::real(M(s.value), 4), 8) +
               " IN " + ds::piece(mode, 8) + " FEEDRATE MODE";
    }
    if (I(s.to_frn) == 1)
        return "RAPID TRAVERSE RATE CONVERTED TO FRN";
    if (Lt(s.word_flag))
        return ds::piece(md::C(s.word).view(), 12);
    if (Lt(s.slash_flag))
        return "/";
    return {};
}

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

void limits(std::string_view max_label, double max, std::string_view min_label, double min, int d)
{
    ds::real_line(max_label, kColumn, max, d);
    ds::real_line(min_label, kColumn, min, d);
}

/* Output mode by I(1480), counted from 0. */
std::string_view output_mode(int32_t n)
{
    if (n < 0 || n > 3)
        return {};
    return ds::choice(n + 1, {"SAME AS INPUT MODE (IPM/MMPM OR IPR/MMPR)", "IPM/MMPM", "IPR/MMPR",
                              "INVERSE TIME (FRN)"});
}

/* A feed mode's output frequency: the mode's output code, its frequency entry and its name. */
struct Frequency {
    int code;
    int entry;
    std::string_view mode;
};
constexpr Frequency kFrequencies[] = {
    {103, kIpmFrequency, "IPM/MMPM"}, {104, kIprFrequency, "IPR/MMPR"}, {105, kFrnFrequency, "FRN"}};

/* "FEED RATE CODES ARE OUTPUT " and the choice by the frequency, after the prefix; nothing for
   a frequency outside 1..3. Returns whether a line was written. */
bool frequency_line(std::string_view prefix, int32_t frequency)
{
    const std::string_view when = ds::choice(
        frequency, {"ONLY WHEN DIFFERENT FROM PREVIOUS", "WITH EVERY MOTION BLOCK", "WITH EVERY PROGRAM BLOCK"});
    if (when.empty())
        return false;
    ds::Line().add(prefix).add("FEED RATE CODES ARE OUTPUT ").add(when, kChoice).write();
    return true;
}

/* The output frequency lines of the feed modes in use and the blank line after them. */
void frequencies()
{
    const Frequency *used[std::size(kFrequencies)];
    size_t n = 0;
    for (const Frequency &f : kFrequencies)
        if (ds::code_valid(f.code) && (f.code == kFrequencies[0].code || !is_wire_edm()))
            used[n++] = &f;
    if (n == 0)
        used[n++] = &kFrequencies[0];
    bool same = true;
    for (size_t i = 1; i < n; ++i)
        same = same && I(used[i]->entry) == I(used[0]->entry);

    bool written = false;
    if (same) {
        written = frequency_line("", I(used[0]->entry));
    } else {
        for (size_t i = 0; i < n; ++i)
            written = frequency_line(std::string(used[i]->mode) + " ", I(used[i]->entry)) || written;
    }
    if (written)
        ds::blank();
}

} // namespace

extern "C" void dsfeed_(void)
{
    if (!ds::format_valid(kFeedFormat))
        return;
    ds::begin(kTitle);

    ds::real_line("DEFAULT FEED RATE", kColumn, M(1), I(kIpmDecimals));
    ds::blank();

    frequencies();

    ds::Line().add("DEFAULT FEED RATE OUTPUT MODE IS ").add(output_mode(I(kFeedOutputMode)), kChoice).write();
    ds::blank();

    if (ds::code_valid(103)) {
        limits("MAXIMUM IPM/MMPM FEED RATE", M(2), "MINIMUM IPM/MMPM FEED RATE", M(3), I(kIpmDecimals));
        ds::blank();
    }
    if (ds::code_valid(104)) {
        limits("MAXIMUM IPR/MMPR FEED RATE", M(4), "MINIMUM IPR/MMPR FEED RATE", M(5), I(kIprDecimals));
        ds::blank();
    }
    if (ds::code_valid(105)) {
        limits("MAXIMUM FRN FEED RATE", R(kFrnMax), "MINIMUM FRN FEED RATE", R(kFrnMin), I(kFrnDecimals));
        ds::blank();
        if (Lt(kExtFrn)) {
            limits("MAXIMUM EXTENDED FRN FEED RATE", R(kExtFrnMax), "MINIMUM EXTENDED FRN FEED RATE",
                   R(kExtFrnMin), I(kExtFrnDecimals));
            ds::real_line("MAXIMUM ERROR BEFORE EXTENDED FRN USED", kColumn, R(kExtFrnMaxError), 4);
            ds::blank();
        }
    }
    if (I(kRotaryPlane + 1) > 0 && dpm_in_use()) {
        limits("MAXIMUM DPM FEED RATE", R(kDpmMax), "MINIMUM DPM FEED RATE", R(kDpmMin), I(kDpmDecimals));
        ds::blank();
    }

    ds::real_line("RAPID TRAVERSE RATE", kColumn, M(6), I(kIpmDecimals));
    ds::blank();
    const std::string rapid = rapid_text(kFirst);
    if (!is_blank(rapid)) {
        ds::Line().add("RAPID TRAVERSE FEED RATE CODE IS ").add(rapid, kChoice).write();
        ds::blank();
    }
    if (I(kRapidAtMaxFeed) == 1) {
        ds::line("IF NON-RAPID, NON-CYCLE GOTO IS PROGRAMMED WITH MAXIMUM FEEDRATE, "
                 "POSTPROCESSOR WILL USE RAPID FEED RATE CODES");
        ds::blank();
    }

    if (!Lt(kSmallRapidCodes))
        return;
    ds::Line()
        .add("IF RAPID MOVE DELTA DISTANCE IS LESS THAN ")
        .add(ds::real(M(kRapidDelta), I(kLengthDecimals)), 8)
        .add(" THEN THE FOLLOWING CODES WILL BE USED")
        .write();
    ds::blank();
    const std::string short_rapid = rapid_text(kSecond);
    if (!is_blank(short_rapid))
        ds::Line().add("  RAPID TRAVERSE FEED RATE CODE IS ").add(short_rapid, kChoice).write();
    if (ds::code_valid(9))
        ds::Line()
            .add("  RAPID MOVES UNDER SET/MODE,COARSE USE ")
            .add(ds::code_text(9, true))
            .write();
    if (ds::code_valid(10)) {
        ds::Line()
            .add("  RAPID MOVES UNDER SET/MODE,FINE USE ")
            .add(ds::code_text(10, true))
            .write();
        ds::blank();
    }
}
