/*
 * Rotate section of the summary: the fourth axis configuration (positioning and index tables,
 * rotary tables, heads), the block each rotary axis shares (dsrtsb_), the fifth axis, the
 * distances between rotary centres, pivot and tool tip, and what happens when a rotary motion
 * violates the axis limits.
 *
 * The fourth axis is absent when its plane I(2) is 0 and its output is by word address (I(983)
 * 1 or 4), as the ROTATE editor counts it; the section then says NOT VALID for it and goes on
 * with the fifth axis. The direction of rotation I(1291+k) is listed for each of the editor's
 * eight rules. What a rotary motion that violates the axis limits gives is listed only when the
 * reset screen chose it (I(1632) 1 or 2; 0 is no choice).
 *
 * Printed only when the ROTATE command is valid (I(842) = 1). The section only reads the machine
 * data: an angular increment kept in the old form (R(15+k) with a decimal exponent I(7+k) > 0,
 * which the defaults themselves hold) is shown as its value R(15+k) / 10^I(7+k), and an unknown
 * rotary feed mode as the default mode, IPM, without storing either. Files of older releases
 * have both brought to the current form once, when they are loaded (cnvmdf_).
 *
 * Index table stops are at most 36 (the editors' limit); a larger count from a file lists the
 * first 36 instead of reading the entries that follow the stop tables.
 */
#include "machine_data/listing/dsrot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/mdnum.h"
#include "machine_data/listing/sections.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;

constexpr int kColumn = 50;
constexpr int kValueColumn = 30;
constexpr int kMaxStops = 36;
constexpr std::string_view kFourth = "FOURTH AXIS CONFIGURATION : ";
constexpr int32_t kWordAddress = 1, kNoRapidG = 4; /* the table output types of word address */

/* "A-AXIS": the first character of the address of format 16+k, then "-AXIS". */
std::string axis_text(int k) { return std::string(1, md::C(kFmtAddress + 16 + k).p[0]) + "-AXIS"; }

void configuration(std::string_view label, std::string_view text)
{
    ds::Line l;
    l.add(label).add(text);
    l.write();
}

void distances(std::string_view heading, int first)
{
    ds::line(heading);
    ds::real_line("  XAXIS", kValueColumn, M(first), I(kLengthDecimals));
    ds::real_line("  YAXIS", kValueColumn, M(first + 1), I(kLengthDecimals));
    ds::real_line("  ZAXIS", kValueColumn, M(first + 2), I(kLengthDecimals));
    ds::blank();
}

/* The stop table of an index table; stops numbered (kind 3, 5) or by their M codes (kind 6). */
void stops(bool by_m_code)
{
    const int n = std::min(I(kTablePositions), kMaxStops);
    ds::value(by_m_code ? "M CODE" : "STOP NUMBER", kValueColumn, "ANGULAR POSITION");
    for (int i = 1; i <= n; ++i)
        ds::value(ds::integer(by_m_code ? I(kTableMCode + i) : i), kValueColumn,
                  ds::real(R(kTableAngle + i), by_m_code ? 0 : 3));
}

/* Step 1: a positioning fourth axis (I(4) = 0 or 3), by its table kind. Returns true when it
   is an index table that ends the section. */
bool positioning_table()
{
    switch (I(kTableOutput)) {
    case 1:
    case 4:
        ds::blank();
        configuration(kFourth, "POSITIONING ROTARY OR INDEX TABLE, WORD ADDRESS");
        return false;
    case 2:
        ds::line("HYPERDEX INDEX TABLE");
        ds::integer_line("CLW M CODE STARTING BASE", kValueColumn, I(kHyperdexClwBase));
        ds::integer_line("CCW M CODE STARTING BASE", kValueColumn, I(kHyperdexCclwBase));
        return true;
    case 3:
        ds::line("INDEX TABLE, ONE STOP PER M CODE");
        ds::value("M CODE THAT CAUSES INDEX", kValueColumn, ds::code_text(259, true));
        stops(false);
        return true;
    case 5:
        ds::line("INDEX TABLE, ONE STOP PER CHARACTER CODE");
        ds::value("INDEX CHARACTER CODE", kValueColumn, md::C(kTableIndexChar).view().substr(0, 1));
        stops(false);
        return true;
    case 6:
        ds::line("INDEX TABLE, MOVE TO POSITION DEFINED BY AN M CODE");
        stops(true);
        return true;
    default:
        ds::blank();
        configuration(kFourth, "");
        return false;
    }
}

void limit_lines()
{
    /* |max - min| > 360, computed on halves so that limits near the largest double never
       overflow (the halves and their difference are exact wherever the difference is). */
    const auto apart = [](double a, double b) { return std::fabs(a / 2 - b / 2) > 180.0; };
    const bool fourth = I(kFmtValid + 17) == 1 && apart(R(kRotaryMax4), R(kRotaryMin4));
    const bool fifth = I(kFmtValid + 18) == 1 && apart(R(kRotaryMax5), R(kRotaryMin5));
    /* No output chosen for a limit violation (0): the reset screen offers none unless the 4th
       axis is a word address table whose direction is by the magnitude of the angle. */
    if ((!fourth && !fifth) || I(kRotaryLimitAction) == 0)
        return;
    ds::line("WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS THE POSTPROCESSOR WILL OUTPUT");
    if (I(kRotaryLimitAction) == 1 && ds::code_valid(432)) {
        ds::Line l;
        l.add("A ")
            .add(ds::code_text(432))
            .add(" WITH PREVIOUS ROTARY")
            .add(" POSITION TO MAINTAIN CURRENT DESIRED DIRECTION ")
            .add("OR SHORTEST ROTATION");
        l.write();
    } else {
        ds::line("THE VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION");
    }
    ds::blank();
}

} // namespace

extern "C" {

void dsrtsb_(const int32_t *kp)
{
    const int k = *kp;
    if (k != 1 && k != 2)
        return;
    const bool fourth = k == 1;
    const std::string axis = axis_text(k);

    /* 1. and 2. Designation and plane. */
    ds::blank();
    ds::value(fourth ? "FOURTH AXIS DESIGNATION" : "FIFTH AXIS DESIGNATION", kColumn, axis);
    const int32_t kind = I(kRotaryPlane + k);
    const std::string_view plane = ds::choice(kind, {"YZ PLANE", "ZX PLANE", "XY PLANE"});
    const std::string_view letter = ds::choice(kind, {"X", "Y", "Z"});
    ds::value(fourth ? "FOURTH AXIS PLANE DESIGNATION" : "FIFTH AXIS PLANE DESIGNATION", kColumn,
              plane);
    ds::blank();

    /* 3. Sense of rotation. */
    ds::Line sense;
    sense.add(axis)
        .add(" ROTATION ABOUT THE ")
        .add(letter, 1)
        .add("-AXIS IN THE ")
        .add(plane, 8)
        .add(" IS ")
        .add(Lt(kRotaryReversed + k) ? "REVERSE CARTESIAN" : "STANDARD CARTESIAN");
    sense.write();
    ds::blank();

    /* 4. Direction. */
    switch (I(kRotaryDirection + k)) {
    case 1: ds::line("SIGN DETERMINES THE DIRECTION, PLUS IS CLW AND MINUS IS CCLW"); break;
    case 2:
        ds::line("SIGNED VALUE OF ANGLE DETERMINES THE ALGEBRAIC DISTANCE IN DEGREES FROM THE "
                 "ROTARY ZERO POSITION");
        break;
    case 3: {
        ds::line("M CODES DETERMINE DIRECTION OF AXIS ROTATION");
        const int clw = fourth ? 162 : 164;
        ds::Line a, b;
        // the codes' texts at their stored lengths (cut to two characters, M10 would show M1)
        a.add("   ").add(ds::code_text(clw)).add(" FORCES CLOCKWISE ROTATION");
        b.add("   ").add(ds::code_text(clw + 1)).add(" FORCES COUNTERCLOCKWISE ROTATION");
        a.write();
        b.write();
        break;
    }
    case 4:
        ds::line("ROTATION IS ALWAYS CLOCKWISE, DIRECTION IS NOT CONTROLLED BY POST PROCESSOR");
        break;
    case 5:
        ds::line("ROTATION IS ALWAYS COUNTERCLOCKWISE, DIRECTION IS NOT CONTROLLED BY POST "
                 "PROCESSOR");
        break;
    case 6:
        ds::line("ROTATION IS ALWAYS IN THE SHORTEST DIRECTION, DIRECTION IS NOT CONTROLLED BY "
                 "POST PROCESSOR");
        break;
    case 7: ds::line("SIGN DETERMINES THE DIRECTION, MINUS IS CLW AND PLUS IS CCLW"); break;
    case 8:
        ds::line("SIGNED VALUE OF ANGLE DETERMINES THE ALGEBRAIC DISTANCE IN DEGREES FROM THE "
                 "ROTARY ZERO POSITION, CCLW TO A LARGER ANGLE");
        break;
    default: ds::blank(); break;
    }
    ds::blank();

    /* 5. Minimum angular increment, an old-form decimal exponent applied to the value shown. */
    const double increment = I(kAngleExponent + k) > 0
                                 ? md::scaled_down(R(kAngleIncrement + k), I(kAngleExponent + k))
                                 : R(kAngleIncrement + k);
    ds::Line inc;
    inc.add("MINIMUM ANGULAR INCREMENT IS ")
        .add(ds::compact(ds::real(increment, I(229 + k))))
        .add(" DEGREES");
    inc.write();
    ds::blank();

    /* 6. Rotary feed rates of a contouring table. */
    if (I(kRotaryType + k) == 1) {
        std::string_view mode;
        switch (I(kRotaryFeedMode)) {
        case 5: mode = "DIRECT IPR/MMPR"; break;
        case 2: mode = "INVERSE TIME"; break;
        case 3: mode = "DEGREES PER MINUTE"; break;
        default: mode = "DIRECT IPM/MMPM"; break; /* 1, and an unknown mode read as 1 */
        }
        ds::Line l;
        l.add("ROTARY MOTION FEED RATES ARE OUTPUT AS ").add(mode);
        l.write();
        ds::blank();
    }

    /* 7. Word scale. */
    if (I(894 + k) == 1 && R(kRotaryFactor + k) != 1.0) {
        ds::Line l;
        l.add(axis)
            .add(" WORD OUTPUT TO MACHINE CONTROL = ")
            .add("PROGRAMMED ROTARY ANGLE * ")
            .add(ds::real(R(kRotaryFactor + k), 6));
        l.write();
        ds::blank();
    }

    /* 8. Rotated input coordinates. */
    ds::Line rot;
    if (I(1426 + k) == 1)
        rot.add("ALL PROGRAMMED INPUT X,Y,Z COORDINATES WILL BE ROTATED BY PROGRAMMED ROTARY ")
            .add(axis)
            .add(" ANGLE");
    else
        rot.add("PROGRAMMED INPUT X,Y,Z COORDINATES WILL BE ROTATED BY PROGRAMMED ROTARY ")
            .add(axis)
            .add(" ANGLE ONLY WHEN ROTREF ")
            .add("IS PROGRAMMED");
    rot.write();
    ds::blank();
}

void dsrot_(void)
{
    if (I(kRotateValid) != 1)
        return;
    ds::begin("***** ROTATE PARAMETERS *****");

    /* 1. and 2. The fourth axis configuration. A word address axis without a plane is no
       fourth axis at all (the ROTATE editor shows it NOT VALID): the section says so and goes
       on with the fifth axis, which needs no fourth. */
    const int32_t form = I(kRotaryType + 1);
    const bool word_address = I(kTableOutput) == kWordAddress || I(kTableOutput) == kNoRapidG;
    const bool fourth = I(kRotaryPlane + 1) != 0 || !word_address;
    bool index_table = false;
    if (!fourth) {
        ds::blank();
        configuration(kFourth, "NOT VALID");
    } else if (form == 0 || form == 3) {
        index_table = positioning_table();
    } else {
        ds::blank();
        configuration(kFourth, form == 1   ? "ROTARY OR TILTING TABLE"
                               : form == 2 ? "CONTOURING SWIVELING OR TILTING HEAD"
                                           : "");
    }

    /* 3. An index table, or another fourth axis without a plane: nothing more. */
    if (index_table || (fourth && I(kRotaryPlane + 1) == 0))
        return;

    /* 4. The fourth axis. */
    const int32_t one = 1, two = 2;
    if (fourth) {
        dsrtsb_(&one);
        distances("DISTANCE FROM MACHINE REFERENCE ZERO TO CENTER OF ROTARY AXIS", 7);
    }

    /* 5. The fifth axis. */
    if (I(kFmtValid + 18) == 1) {
        ds::blank();
        configuration("FIFTH AXIS CONFIGURATION : ",
                      ds::choice(I(kRotaryType + 2) + 1, {"POSITIONING OR INDEX TABLE, WORD ADDRESS",
                                            "CONTOURING ROTARY OR TILTING TABLE",
                                            "CONTOURING SWIVELING OR TILTING HEAD",
                                            "POSITIONING SWIVELING OR TILTING HEAD"}));
        if (I(kRotaryPlane + 2) != 0) {
            dsrtsb_(&two);
            distances("DISTANCE FROM 4TH AXIS CENTER OF ROTATION TO 5TH AXIS CENTER OF ROTATION",
                      25);
        }
    }

    /* 6. Tool tip distance word. */
    if (Lt(kTipRadiusOutput)) {
        ds::Line l;
        l.add("THE DISTANCE FROM CENTER OF ROTARY AXIS TO TOOL TIP WILL BE OUTPUT WITH WORD "
              "ADDRESS ")
            .add(ds::address(54))
            .add(" IN ROTARY MOTION ")
            .add("BLOCK");
        l.write();
        ds::blank();
    }

    /* 7. Pivot to gage line, for a rotary head. */
    if ((I(kRotaryPlane + 1) != 0 && I(kRotaryType + 1) > 1) || (I(kRotaryPlane + 2) != 0 && I(kRotaryType + 2) > 1)) {
        ds::Line l;
        l.add("DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE : ").add(ds::real(M(kPivotGage), I(kLengthDecimals)), 30);
        l.write();
        ds::blank();
    }

    /* 8. Axis limits more than a turn apart. */
    limit_lines();
}

} // extern "C"
