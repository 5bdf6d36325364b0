/*
 * Spindle section of the summary, with its range block routine dsrang_: the RPM limits of each
 * spindle range (with the spindle code table, or the odd/even or sign rule of the codes), how
 * the spindle direction and ranges are controlled, and the constant surface speed block.
 *
 * Each line reads what the spindle editors set. The direction code goes out before, after or
 * with the S code (L(441), L(758), L(442), the direction editor's one choice); the direction M
 * codes go out only when the direction changes when the CLW and CCLW codes (123, 124) that are
 * valid are modal, the modality their code editor sets, else at every SPINDL start-up. The MAXRPM
 * code 411 goes out with the S code when the minor word MAXRPM is valid (I(1058)), and the SFM
 * inhibit code 263 during rapid moves when the surface speed editor made it valid (I(1064)).
 * The S code going out with the T code (L(444)) is the RPM editor's answer, listed whatever
 * controls the direction. With two ranges or more the range selection is named for the range
 * editor's modes (M codes, combined with the speed or with the direction code, else by the RPM
 * codes), and where a range code of its own goes (I(8013)). The surface speed start-up names the
 * radius or the diameter, the one required (L(410), L(728)); IPR mode is forced during SFM when the
 * editor always has IPR mode for SFM (L(824)), and the IPR code goes out before the SFM block when
 * it asked for that (L(588)).
 *
 * The section only reads the machine data. Spindle tables of the oldest layout are moved to their
 * current entries once, when such a file is loaded (cnvmdf_); data made or saved by this program
 * is in the current layout, so R(86) holding its default 9999.0 says nothing about R(1139..).
 *
 * Bounds: a range count is clamped to its table (10 ranges in the main table, 6 in a mode table)
 * and the code table entries of a range to 1..360, so no count or entry ratio from a file reads
 * outside the tables; the entry ratio is held to 0..361 before any product, so a huge one never
 * overflows (floating-point overflow traps). A range number is shown as its decimal text (10 takes two characters).
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "machine_data/listing/dsmach.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;

constexpr std::string_view kTitle = "***** SPINDLE PARAMETERS *****";
constexpr int kLimitColumn = 30;
constexpr int kTableColumn = 20;
constexpr size_t kLabel = 24;
constexpr int kMainRanges = 10;
constexpr int kModeRanges = 6;
constexpr int kTableEntries = 360;
constexpr size_t kMaxRpmPiece = 40;

void text_blank(std::string_view text)
{
    ds::line(text);
    ds::blank();
}

/* Entry index of the spindle code table, int(x) clamped to 0..361 (NaN gives 0). */
long long entry_index(double x)
{
    if (!(x > 0.0))
        return 0;
    return x >= kTableEntries + 1 ? kTableEntries + 1 : static_cast<long long>(x);
}

void code_table(int r)
{
    ds::line("RANGE " + std::to_string(r) + " SPINDLE TABLE");
    ds::value("SPINDLE CODE", kTableColumn, "RPM");
    /* Entries per range: a ratio above the table or not above 0 gives the same entries as
       361 or 0 would; held to that range so that the products below never overflow. */
    double per = R(kSpindleTableEntries);
    if (!(per > 0.0))
        per = 0.0;
    else if (per > kTableEntries + 1)
        per = kTableEntries + 1;
    const long long first = std::max(1LL, entry_index((r - 1) * per + 1.0));
    const long long last = std::min<long long>(kTableEntries, entry_index(r * per));
    for (long long k = first; k <= last; ++k)
        ds::value(ds::real(R(119 + k), 0), kTableColumn, ds::real(R(479 + k), I(kFmtDecimals + 25)));
    ds::blank();
}

/* Mill or lathe mode table as maxima and minima of capacity 6. */
void mode_block(int max_first, int min_first, int32_t count, std::string_view title)
{
    double maxima[kModeRanges], minima[kModeRanges];
    for (int r = 0; r < kModeRanges; ++r) {
        maxima[r] = R(max_first + r);
        minima[r] = R(min_first + r);
    }
    ds::range_block(maxima, minima, count, kModeRanges, title);
}

void surface_speed()
{
    if (ds::code_valid(411) && I(kMaxRpmWord) == 1) {
        ds::Line().add(ds::code_text(411)).add("WITH S CODE DEFINES MAX RPM DURING SFM").write();
        ds::blank();
        if (R(kCssMaxRpm) >= 0.0) {
            ds::Line()
                .add("DEFAULT MAXIMUM RPM DURING SFM IS ")
                .add(ds::real(R(kCssMaxRpm), 0), kMaxRpmPiece)
                .write();
            ds::blank();
        }
    }
    /* The start-up radius or diameter, the one the surface speed editor requires, goes in the
       G92 block (code 411) or the G96 block (code 115). */
    if (Lt(kCssRadius) || Lt(kCssDiameter))
        ds::Line()
            .add(Lt(kCssRadius) ? "RADIUS" : "DIAMETER")
            .add(" WORD OUTPUT IN SFM STARTUP BLOCK WITH ")
            .add(ds::code_text(Lt(kCssRadiusG92) ? 411 : 115))
            .add(" CODE")
            .write();
    else
        ds::line("RADIUS WORD NOT OUTPUT IN SFM STARTUP BLOCKS");
    ds::blank();
    text_blank(I(kSfmInhibitWord) == 1 && ds::code_valid(263) ? "SFM INHIBIT CODES ARE OUTPUT DURING RAPID MOVES"
                                                              : "SFM INHIBIT CODES NOT OUTPUT DURING RAPID MOVES");
    ds::blank();
    ds::line(Lt(kSfmAlwaysIpr) ? "IPR MODE WILL BE FORCED OUT DURING SFM MODE"
                               : "IPR MODE WILL BE NOT FORCED DURING SFM MODE");
    if (Lt(kG95BeforeG96)) {
        ds::blank();
        ds::Line()
            .add(ds::code_text(104))
            .add(" WILL BE OUTPUT PRIOR TO ")
            .add(ds::code_text(115))
            .add(" BLOCK")
            .write();
    }
    if (Lt(kG97BeforeSfm)) {
        ds::blank();
        ds::line("A RPM BLOCK WILL BE OUTPUT PRIOR TO SFM MODE TO ESTABLISH RPM OF FIRST RAPID "
                 "POSITION");
    }
}

/* The S code goes out with the T code: the RPM editor's answer, whatever controls the direction. */
void s_with_t()
{
    if (Lt(kSWithT))
        text_blank("SPINDL RPM CODE & TOOL CODE OUTPUT IN SAME BLOCK");
}

/* Where a range code of its own goes, by the range editor's answer I(8013), in the words of the
   direction code's line: range codes by M codes or combined with the direction code. */
void range_code_place()
{
    if (!Lt(kRangeByMCode) && !Lt(kRangeWithDir))
        return;
    const std::string_view place =
        ds::choice(I(kRangeCodePlace), {"SPINDLE RANGE CODE OUTPUT BEFORE RPM CODE",
                                        "SPINDLE RANGE CODE OUTPUT AFTER RPM CODE",
                                        "SPINDLE RANGE CODE & RPM CODE IN SAME BLOCK"});
    if (!place.empty())
        text_blank(place);
}

/* The valid ones of the CLW and CCLW direction codes are all modal (at least one is valid). */
bool direction_codes_modal()
{
    bool any = false;
    for (const int n : {123, 124}) {
        if (!ds::code_valid(n))
            continue;
        if (I(kCodeModality + n) == 1) /* 1: not modal */
            return false;
        any = true;
    }
    return any;
}

} // namespace

namespace ds {

void range_block(const double *maxima, const double *minima, int32_t count, int capacity,
                 std::string_view title)
{
    ds::line(title);
    ds::blank();
    const int ranges = std::clamp<int32_t>(count, 0, capacity);
    const int d = I(kFmtDecimals + 25);
    for (int r = 1; r <= std::max(ranges, 1); ++r) {
        const std::string n = std::to_string(r);
        ds::value(ds::piece("MAXIMUM RPM, RANGE " + n, kLabel), kLimitColumn,
                  ds::real(maxima[r - 1], d));
        ds::value(ds::piece("MINIMUM RPM, RANGE " + n, kLabel), kLimitColumn,
                  ds::real(minima[r - 1], d));
    }
    ds::blank();

    for (int r = 1; r <= ranges; ++r) {
        const std::string n = std::to_string(r);
        if (Lt(kSpindleTable))
            code_table(r);
        else if (Lt(kRpmOddEven))
            text_blank("ALL SPINDLE RPM CODES FOR RANGE " + n +
                       (I(kRangeParity + r) == 1 ? " WILL BE ODD" : " WILL BE EVEN"));
        else if (Lt(kRangeBySign))
            text_blank("ALL SPINDLE RPM CODES FOR RANGE " + n +
                       (I(1636 + r) == 1 ? " WILL BE POSITIVE" : " WILL BE NEGATIVE"));
    }
}

} // namespace ds

extern "C" void dsrang_(const double *table, const int32_t *count, const char *title,
                        md_ftnlen width)
{
    ds::range_block(table, table + kMainRanges, *count, kMainRanges,
                    std::string_view(title, static_cast<size_t>(std::max(width, 0))));
}

extern "C" void dsspin_(void)
{
    if (I(kSpindlValid) != 1)
        return;
    ds::begin(kTitle);

    if (I(kCentreFlag) == 0 || I(kCentreSpindles) != 2) {
        double table[2 * kMainRanges];
        for (int i = 0; i < 2 * kMainRanges; ++i)
            table[i] = R(kRangeMaxRpm + 1 + i);
        const int32_t count = I(kSpindleRanges);
        constexpr std::string_view title = "RPM LIMITS";
        dsrang_(table, &count, title.data(), static_cast<md_ftnlen>(title.size()));
    } else {
        /* Each block shows the mode whose data it holds, as the spindle editor stores them:
           lathe maxima R(953..958), minima R(959..964), count I(1392); mill R(965..970),
           R(971..976), I(1393). The mill block comes first. */
        mode_block(965, 971, I(1393), "RPM LIMITS MILL MODE");
        mode_block(953, 959, I(1392), "RPM LIMITS LATHE MODE");
    }

    if (Lt(kSpindleDirOffTape)) {
        text_blank("SPINDLE DIRECTION NOT TAPE CONTROLLED");
        s_with_t();
    } else {
        if (Lt(kSpindleDirByMCode)) {
            text_blank("SPINDLE DIRECTION CONTROLLED BY M CODES");
            text_blank(direction_codes_modal() ? "SPINDLE DIRECTION M CODES ARE OUTPUT ONLY WHEN DIFFERENT "
                                                 "FROM PREVIOUS DIRECTION"
                                               : "SPINDLE DIRECTION M CODES ARE OUTPUT FOR EVERY SPINDL STARTUP");
        } else {
            text_blank("SPINDLE DIRECTION CONTROLLED BY SIGN OF S CODE");
        }
        const std::string_view combined =
            Lt(kRangeWithDir) ? "RANGE AND SPINDLE DIRECTION ARE COMBINED"
            : Lt(kRangeModeFlag) ? "RANGE AND SPINDLE RPM AND/OR SFM ARE COMBINED"
                      : "";
        if (!combined.empty())
            text_blank(combined);
        text_blank(Lt(kDirBeforeS)  ? "SPINDLE DIRECTION CODE OUTPUT BEFORE RPM CODE"
                   : Lt(kDirAfterS) ? "SPINDLE DIRECTION CODE OUTPUT AFTER RPM CODE"
                                    : "SPINDL DIRECTION CODE & RPM CODE IN SAME BLOCK");
        s_with_t();
        text_blank(Lt(kDirChangeOff) ? "SPINDLE STOP REQUIRED FOR DIRECTION CHANGE"
                           : "SPINDLE STOP NOT NEEDED FOR DIRECTION CHANGE");
    }

    if (I(kSpindleRanges) > 1) {
        text_blank(Lt(kRangeByMCode)   ? "M CODES CONTROL SPINDLE RANGES"
                   : Lt(553)           ? "RANGE AND SPINDLE SPEED ARE COMBINED"
                   : Lt(kRangeWithDir) ? "SPINDLE DIRECTION CODES DETERMINE RANGE"
                                       : "SPINDLE RPM CODES DETERMINE RANGE");
        text_blank(Lt(kRangeDwellRequired) ? "DWELL REQUIRED FOR SPINDLE RANGE CHANGE"
                           : "DWELL NOT REQUIRED FOR SPINDLE RANGE CHANGE");
        range_code_place();
    }

    if (I(kSfmValid) == 1 || I(kSmmValid) == 1)
        surface_speed();
}
