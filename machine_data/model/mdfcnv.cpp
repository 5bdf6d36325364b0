/*
 * Upgrading older machine data.
 *
 * cnvmdf_ runs a fixed list of steps, each guarded by the data version v of the loaded file
 * (I(8005) as loaded; 0 for files without a version, 1 and 2 the early codes of 1030 and 1034).
 * A step's changes never change v. Every entry number, count and index that a step takes from
 * the data is checked before use: an index outside its family leaves that step's copy undone,
 * and a character count is clamped to its field, so that no value from a file reaches outside
 * the arrays or the field being built.
 *
 * Old layouts are converted here and only here, once per load: the spindle tables of a file
 * without a version (spncnv_) and the old forms of the rotary axes of a file of an older release.
 * Listing and the editors read what this leaves and never convert again, so data made or saved by
 * this program (whose R(86) holds its default 9999.0 beside the current spindle tables) stays as
 * it is however often it is looked at.
 */
#include "machine_data/model/mdfcnv.h"

#include <algorithm>
#include <string>

#include "machine_data/model/confun.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/mdnum.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/outseq.h"
#include "machine_data/model/session.h"

using namespace md::names;

using md::C;
using md::I;
using md::L;
using md::Lt;
using md::M;
using md::R;
using md::set_L;

namespace {

constexpr double kUnsetOld = -939.0;

void copy_code(int32_t from, int32_t to) { ut520_(&from, &to); }

/* The first n characters of C(entry), n clamped to the field. */
std::string head(int entry, int32_t n)
{
    const md::Field f = C(entry);
    return std::string(f.view().substr(0, static_cast<size_t>(std::clamp(n, 0, f.w))));
}

/* Step 3l: the program identification block built from the old sequence/identification
   switches into C(1094 + I(7904)). */
void build_program_id()
{
    const md::Field target = C(kHeaderLine + I(kHeaderBlockCount));
    if (target.w <= 0)
        return;
    std::string s;
    if (Lt(461))
        s += "<SEQNO>";
    if (Lt(460))
        s += Lt(kParityEia) ? head(101, I(kEiaControlOutLength)) : head(99, I(kIsoControlOutLength));
    s += "<PROGID><PARTNO,1,";
    s += I(1040) >= 1 && I(1040) <= 66 ? std::to_string(I(1040)) : "4";
    s += '>';
    if (Lt(460))
        s += Lt(kParityEia) ? head(102, I(kEiaControlInLength)) : head(100, I(kIsoControlInLength));
    target.set(s);
    int32_t position = static_cast<int32_t>(std::min<size_t>(s.size(), size_t(target.w)));
    addeob_(target.p, &position, target.w);
}

void step3_no_version()
{
    if (I(kRtrctoTypeOld) >= 0) {
        for (int n = 1429; n <= 1465; ++n)
            I(n) = I(kRtrctoTypeOld);
        I(kRtrctoTypeOld) = -1;
    }
    if (R(86) != kUnsetOld)
        spncnv_();
    if (!C(85).equals("*******")) {
        C(kPrinterVariable).set(C(85).view());
        C(kPunchAccess).set(C(86).view());
        C(86).set("*****");
        C(85).set("*******");
    }
    if (!Lt(kEventCodes))
        I(kFmtValid + 59) = 2;
    if (I(134) != -999) {
        R(kSeqIncrement) = I(134);
        R(kSeqInitial) = I(1699);
        I(134) = -999;
    }
    if (R(1207) != -999.0) {
        M(49) = R(1207);
        R(1207) = -999.0;
    }
    if (I(kFedtoType) < 4)
        I(kFmtValid + 11) = 1;
    I(kFmtOrderKey + 74) = I(kFmtOrderKey + 50);
    if (!Lt(697))
        I(kIpmFrequency) = I(kIprFrequency) = I(kFrnFrequency) = I(kFeedFrequency);
    if (R(kFrnFactor) == 0.0)
        R(kFrnFactor) = 1.0;
    if (I(kRewindStop) != 4) {
        C(1095).set("<RWS>");
        I(kHeaderBlockCount) = 1;
    } else {
        I(kHeaderBlockCount) = 0;
    }
    if (Lt(459)) {
        I(kHeaderBlockCount) = I(kHeaderBlockCount) + 1;
        set_L(459, false);
        build_program_id();
    }
    for (int n = 1691; n <= 1694; ++n)
        if (I(n) != 1)
            R(n - 497) = -1.0;
    if (I(kCycleSpindleAxis) == 0)
        I(kCycleSpindleAxis) = 3;
    const int32_t j = I(kCycleSpindleAxis);
    if (j >= 1 && j <= 3) {
        C(341 + j).set(C(kFmtAddress + 13).view());
        C(343 + j).set(C(kFmtAddress + 14).view());
        C(306 + j).set(C(kFmtAddress + 11).view());
        C(309 + j).set(C(kFmtAddress + 10).view());
        C(312 + j).set(C(kFmtAddress + 12).view());
        I(kFmtListColumn + j) = I(kFmtListColumn + 11);
    }
    I(8006) = I(8007) = I(kRangeWord);
    if (I(2149) == 0)
        I(2149) = I(kSfmValid);
    if (I(2151) == 0)
        I(2151) = I(kSmmValid);
    if (I(2150) == 0)
        I(2150) = I(kSfmValid);
    if (I(2152) == 0)
        I(2152) = I(kSmmValid);
    confun_();
    copy_code(3, 7);
    copy_code(4, 8);
}

void step10_before_1108(int32_t v)
{
    if (I(kCycleSpindleAxis) == 0)
        I(kCycleSpindleAxis) = 3;
    if (I(kFedtoType) == 4 && I(kCycleSpindleAxis) >= 1 && I(kCycleSpindleAxis) <= 75)
        I(kFmtValid + 11) = I(kFmtValid + I(kCycleSpindleAxis));
    I(kFmtValid + 4) = 1;
    I(kFmtValid + 5) = 1;
    if (is_mill())
        I(kFmtValid + 6) = 1;
    if (Lt(kArcRadiusAbs) && Lt(kArcRadiusIncr))
        I(kFmtValid + 4) = I(kFmtValid + 5) = I(kFmtValid + 6) = 2;
    if (I(kFmtValid + 62) != 1) {
        if (!Lt(kArcRadiusIncr)) {
            if (Lt(kArcRadiusAbs) || Lt(745) || Lt(746))
                I(kFmtValid + 62) = 1;
        } else if (Lt(kArcRadiusAbs)) {
            I(kFmtValid + 62) = 1;
        } else {
            I(kFmtValid + 62) = 1;
            C(kFmtAddress + 62).set(C(kFmtAddress + 4).view());
            I(kFmtDigits + 62) = I(kFmtDigits + 4);
            I(kFmtDecimals + 62) = I(kFmtDecimals + 4);
            I(kFmtZero + 62) = I(kFmtZero + 4);
            I(kFmtSign + 62) = I(kFmtSign + 4);
            L(kFmtPoint + 62) = L(kFmtPoint + 4);
            L(kFmtTrailRequired + 62) = L(kFmtTrailRequired + 4);
            L(kFmtAddressOnly + 62) = L(kFmtAddressOnly + 4);
            I(kFmtAddressLength + 62) = I(kFmtAddressLength + 4);
            I(kFmtListColumn + 62) = I(kFmtListColumn + 4);
        }
    }
    if (I(kAbsIncrMode) == 1) {
        I(kFmtValid + 38) = 1;
        I(kGroupValid + 8) = 1;
    } else {
        I(kCodeValid + 116) = 0;
        I(kCodeValid + 117) = 0;
        I(kGroupValid + 8) = 0;
        I(kFmtValid + 38) = 2;
    }
    I(kMillAxesCopy) = I(kMillAxes);
    if (I(1706) == 1)
        for (int n = 2935; n <= 2938; ++n)
            I(n) = 0;
    if (I(1706) == 2)
        for (int n = 2935; n <= 2938; ++n)
            I(n) = 1;
    if (v > 0) {
        copy_code(162, 600);
        copy_code(164, 162);
        copy_code(165, 164);
        copy_code(163, 165);
        copy_code(600, 163);
    }
}

/* Rotary axes of a file of an older release: the minimum angle increment of an axis in use that
   is kept with a decimal exponent (R(15+k) and I(7+k) > 0, the defaults' own form) becomes its
   value with exponent 0, and an unknown rotary feed mode I(954) becomes 1, IPM. Done once here;
   the rotate section of the summary shows both forms alike and writes neither. */
void rotary_current_form()
{
    for (int k = 1; k <= 2; ++k)
        if (I(kRotaryPlane + k) != 0 && I(kAngleExponent + k) > 0) {
            R(kAngleIncrement + k) = md::scaled_down(R(kAngleIncrement + k), I(kAngleExponent + k));
            I(kAngleExponent + k) = 0;
        }
    const int32_t mode = I(kRotaryFeedMode);
    if (mode != 1 && mode != 2 && mode != 3 && mode != 5)
        I(kRotaryFeedMode) = 1;
}

void step14_before_1200()
{
    if (I(kPartRotation) > 5) {
        I(kLatheSpindleCoord) = I(kPartRotation);
        I(kPartRotation) = 1;
    } else {
        I(kLatheSpindleCoord) = 1;
    }
    if (I(kMergingControl) == 0)
        I(kCodeValid + 435) = I(kCodeValid + 269) = I(kCodeValid + 436) = I(kCodeValid + 270) = 0;
    if (I(kRotaryDirection + 1) < 1 || I(kRotaryDirection + 1) > 8)
        I(kRotaryDirection + 1) = 2;
    if (I(kRotaryDirection + 2) < 1 || I(kRotaryDirection + 2) > 8)
        I(kRotaryDirection + 2) = 2;
    set_L(8, R(kRotaryMax4) <= 360 && R(kRotaryMin4) >= 0);
    set_L(9, R(kRotaryMax5) <= 360 && R(kRotaryMin5) >= 0);
    if (Lt(kDefaultIncremental)) {
        if (I(kRotaryIncremental) == 1) {
            set_L(103, true);
            set_L(104, true);
        } else if (I(kRotaryIncremental) == 2) {
            set_L(103, false);
            set_L(104, false);
        }
    }
    I(kRangeCodePlace) = Lt(kRangeModeFlag) ? 3 : 1;
}

} // namespace

extern "C" void spncnv_(void)
{
    for (int k = 0; k < 6; ++k) {
        R(kRangeMaxRpm + 1 + k) = R(86 + k);
        R(kRangeMinRpm + 1 + k) = R(92 + k);
        R(1160 + k) = R(39 + k);
    }
    for (int n = 86; n <= 97; ++n)
        R(n) = kUnsetOld;
    for (int n = 39; n <= 44; ++n)
        R(n) = -1.0;
}

extern "C" void mdfcnv_settle_suppressions(int32_t v)
{
    const bool middle = v >= 1052 && v < 1110;
    for (int k = 1; k <= 75; ++k) {
        if (I(kFmtZero + k) == -1)
            I(kFmtZero + k) = middle ? 3 : 0;
        if (I(kFmtSign + k) == -1)
            I(kFmtSign + k) = middle ? 2 : 0;
    }
}

extern "C" void cnvmdf_(void)
{
    int32_t v = I(kDataVersion);
    // Step 0: the early version codes.
    if (v == 1)
        v = I(kDataVersion) = 1030;
    else if (v == 2)
        v = I(kDataVersion) = 1034;
    // Step 1: data of 1060 go on as 1108 data from step 11; the version kept stays 1060.
    const int32_t kept = v;
    if (v == 1060)
        v = 1108;
    if (kept != 1060) {
        if (v < 1100 && is_production_centre())
            I(kMachineType) = 1;
        if (v <= 0)
            step3_no_version();
        if (v < 1036 && !is_lathe())
            I(kMergingControl) = 0;
        if (v > 0 && v < 1037)
            I(kGroupValid + 11) = I(kSpindlValid) == 1 && Lt(kSpindleDirByMCode) && !Lt(kSpindleDirOffTape) ? 1 : 0;
        if (v < 1037) {
            if (I(kCutcomType) == 4) {
                I(kCodeValid + 111) = I(kCodeValid + 112) = I(kCodeValid + 113) = 1;
                I(kCodeValid + 107) = I(kCodeValid + 109) = I(kCodeValid + 110) = 0;
                I(kCutcomOnWord) = I(kCutcomLeftWord) = I(kCutcomRightWord) = 1;
            }
            if (!Lt(kNoResetCoords) && C(kCodeText + 432).blank()) {
                C(kCodeText + 432).set("G92");
                I(kCodeValid + 432) = 1;
            }
        }
        if (v < 1050)
            for (int n = 3573; n <= 3575; ++n)
                I(n) = 2 - I(n);
        if (v < 1052) {
            set_L(579, !Lt(kEobEia) && !Lt(kParityEia) && !Lt(kIsoEobCr) && !Lt(kIsoEobLf) &&
                           !Lt(kIsoEobLfCrCr) && !Lt(kEobDollar) && !Lt(kEobAsterisk) && !Lt(kEobUser));
            if (Lt(kEventCodes)) {
                I(kFmtValid + 59) = 1;
                I(kFmtDigits + 59) = 0;
                I(kFmtDecimals + 59) = 0;
                I(kFmtZero + 59) = 4;
                I(kFmtSign + 59) = 3;
                set_L(70, false);
                set_L(220, true);
                C(kFmtAddress + 59).set("( )");
                I(kFmtAddressLength + 59) = 3;
            }
        }
        if (v < 1101) {
            copy_code(418, 445);
            C(kCodeText + 445).set("");
        }
        if (v < 1108)
            step10_before_1108(v);
    }
    // Step 11: unset zero and sign suppression.
    mdfcnv_settle_suppressions(v);
    if (v < 1110) {
        I(kOpOnWord) = I(kCodeValid + 433) == 1 || I(kCodeValid + 267) == 1 ? 1 : 2;
        I(kOpOffWord) = I(kCodeValid + 434) == 1 || I(kCodeValid + 268) == 1 ? 1 : 2;
        I(kGroupValid + 20) = I(kTurretAdjustWord) == 1 || I(kLoadAdjustWord) == 1 ? 1 : 0;
    }
    if (v < 1111) {
        if (v >= 1040)
            I(kDivideContour) = 1;
        if (v >= 1108 && !inches())
            M(kDivideContourValue) = 0.019;
    }
    if (v < 1200)
        step14_before_1200();
    if (v < 1300) {
        set_L(777, true);
        if (I(kGCodesPerBlock) <= 0)
            I(kGCodesPerBlock) = 1;
        if (I(kMCodesPerBlock) <= 0)
            I(kMCodesPerBlock) = 1;
    }
    if (v < MD_PROGRAM_VERSION)
        rotary_current_form();
    if (v >= 1108 && !inches())
        for (int n = 1; n <= MD_NM; ++n)
            M(n) = M(n) * (1.0 / 25.4);
    // Step 17: the file's version stays recorded until the next filing.
    I(kDataVersion) = kept;
    // Step 18: the generator version that wrote the file.
    if (kept > 0) {
        C(kDataVersionText).set(session::version_text(kept));
    } else {
        std::string s;
        for (char c : C(kBinaryMark).view())
            if (c != ' ')
                s += c;
        s = s.substr(0, 6);
        std::string out;
        if (!s.empty()) {
            out += s[0];
            out += '.';
            out += s.substr(1);
        }
        C(kDataVersionText).set(out);
        C(kBinaryMark).set("***");
    }
    // Data of an older version are made consistent with what the editors derive by the load
    // (getmdf_), once their units are settled and their codes without text made not valid.
}

namespace {
mdfcnv_consistency_fn consistency = nullptr;
}

extern "C" mdfcnv_consistency_fn mdfcnv_set_consistency(mdfcnv_consistency_fn fn)
{
    const mdfcnv_consistency_fn previous = consistency;
    consistency = fn;
    return previous;
}

extern "C" void mdfcnv_make_consistent(void)
{
    if (consistency)
        consistency();
}
