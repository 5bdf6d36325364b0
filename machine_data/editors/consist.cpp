/*
 * The rules of what the editors derive (consist.h), in the order they run: a rule that reads what
 * another derives comes after it. Each rule's function lives in its editor's file and is declared
 * in its editor's header.
 */
#include "machine_data/editors/consist.h"

#include <string>
#include <vector>

#include "machine_data/editors/col100.h"
#include "machine_data/editors/commands.h"
#include "machine_data/editors/cycles.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/motion.h"
#include "machine_data/editors/outputs.h"
#include "machine_data/editors/spindle.h"
#include "machine_data/editors/tmk100.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

namespace {

using namespace md::names;
using ed::codes;
using ed::ints;
using ed::logs;
using ed::reals;
using ed::texts;

/* COOLNT, FLUSH, SPINDL, SEQNO, MACALL, USERCM (col100.cpp, stn100.cpp, spn100.cpp, spn220.cpp,
   spn230.cpp, seq100.cpp). */
constexpr ed::Entries kKind[] = {ints(kMachineType)};
constexpr ed::Entries kCoolantSources[] = {ints(kMachineType), ints(806), ints(760)};
constexpr ed::Entries kSpindleModeSources[] = {ints(kMachineType), ints(kSpindlValid), ints(kRpmWord),
                                               ints(kSfmValid),    ints(kSmmValid),    ints(kCodeValid + 114),
                                               ints(kCodeValid + 115), ints(kCodeValid + 411)};
constexpr ed::Entries kSRegisterSources[] = {ints(kMachineType), ints(kSpindlValid), ints(kRpmWord), ints(760)};
constexpr ed::Entries kOrientWord[] = {ints(1062)};
constexpr ed::Entries kInhibitSources[] = {ints(kCodeValid + 263), ints(kCodeValid + 264)};
constexpr ed::Entries kOnCodeSources[] = {logs(kSpindleDirOffTape), logs(kSpindleDirByMCode), codes(123, 124),
                                          reals(896, 897), reals(899)};
constexpr ed::Entries kRangeSources[] = {ints(kSpindleRanges), logs(477), logs(554), logs(590), logs(682)};
constexpr ed::Entries kSequenceWord[] = {ints(795)};
constexpr ed::Entries kSequenceFormat[] = {ints(kFmtDigits + 46), ints(kFmtDecimals + 46)};
constexpr ed::Entries kCallWord[] = {ints(kMacallValid)};
constexpr ed::Entries kUserCodes[] = {ints(kUserWordCode + 1, kUserWordCode + 25)};
constexpr ed::Entries kUserFormatSources[] = {ints(765), ints(kUserWordCode + 1, kUserWordFormat + 25)};

/* CYCLE and its parameters (cyc100.cpp, cyc200.cpp). */
constexpr ed::Entries kOldRtrctoSources[] = {ed::ints(kRtrctoTypeOld)};
constexpr ed::Entries kRaptoFormatSources[] = {ed::ints(kCycleValid), ed::ints(92, 128)};
constexpr ed::Entries kFedtoFormatSources[] = {ed::ints(kCycleValid), ed::ints(55, 91)};
constexpr ed::Entries kRtrctoFormatSources[] = {ed::ints(kCycleValid), ed::ints(1429, 1465)};
constexpr ed::Entries kStepFormatSources[] = {ed::ints(kCycleValid), ed::ints(kCycleStep)};
constexpr ed::Entries kDwellFormatSources[] = {ed::ints(kCycleValid), ed::ints(kCycleDwell)};
constexpr ed::Entries kBoreFormatSources[] = {ed::ints(kCycleValid), ed::ints(kNodragOutput, kBackOutput)};

/* THREAD and SLOWDN (thd100.cpp). */
constexpr ed::Entries kThreadFormatSources[] = {ed::ints(kThreadValid), ed::ints(kLeadOutput), ed::ints(kFineWord),
                                                ed::ints(kDecrWord, kIncrWord)};
constexpr ed::Entries kSlowdownFormatSources[] = {ed::ints(kWordValid + 88), ed::ints(kSlowdownGCodes)};

/* TURRET, LOAD, ADJUST, the alignment blocks, SET, the merging lathe and SELECT (tur100.cpp,
   ldt100.cpp, ldt220.cpp, tmk100.cpp, set100.cpp, sel100.cpp, tur300.cpp). */
namespace tools {
using namespace md::names;
using ed::dims;
using ed::ints;
using ed::logs;
using ed::reals;
using ed::texts;

constexpr ed::Entries kIndexGroupIn[] = {ints(kTurretValid), logs(kIndexByMCode)};
constexpr ed::Entries kToolMGroupIn[] = {ints(kMachineType),   ints(kLoadValid),        ints(kToolChangeCodes),
                                         ints(kTurretValid),   logs(kIndexMCode),       ints(kUnloadValid),
                                         ints(kCodeGroup + kLoadWireCode), ints(kCodeGroup + kUnloadCode),
                                         ints(kCodeValid + kLoadWireCode), ints(kCodeValid + kUnloadCode)};
constexpr ed::Entries kToolGGroupIn[] = {ints(kMachineType),   ints(kLoadValid),        ints(kToolChangeCodes),
                                         ints(kTurretValid),   logs(kIndexGCode),       ints(kUnloadValid),
                                         ints(kCodeGroup + kLoadWireCode), ints(kCodeGroup + kUnloadCode),
                                         ints(kCodeValid + kLoadWireCode), ints(kCodeValid + kUnloadCode)};
constexpr ed::Entries kAdjustGroupIn[] = {ints(kMachineType),   ints(kLoadValid),        ints(kLoadAdjustWord),
                                          ints(kTurretValid),   ints(kTurretAdjustWord), ints(kUnloadValid),
                                          ints(kCodeGroup + kLoadWireCode), ints(kCodeGroup + kUnloadCode),
                                          ints(kCodeValid + kLoadWireCode), ints(kCodeValid + kUnloadCode)};
constexpr ed::Entries kLoadWireIn[] = {ints(kMachineType), ints(kLoadValid)};
constexpr ed::Entries kLoadWireCodeIn[] = {ints(kMachineType), ints(kLoadValid), ints(kCodeValid + kLoadWireCode)};

/* ADJUST: where it is reachable, and its validity (the kind says which entry holds the answer) */
constexpr ed::Entries kLoadAdjustIn[] = {ints(kMachineType), ints(kTurretValid), ints(kLoadValid),
                                         ints(kTurretAdjustWord)};
constexpr ed::Entries kTurretAdjustIn[] = {ints(kMachineType), ints(kTurretValid), ints(kLoadValid),
                                           ints(kLoadAdjustWord)};
constexpr ed::Entries kAdjustIn[] = {ints(kMachineType), ints(kTurretValid), ints(kLoadValid),
                                     ints(kTurretAdjustWord), ints(kLoadAdjustWord)};
constexpr ed::Entries kOffWordIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                      ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOffWord)};
constexpr ed::Entries kLoadOffWordIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                          ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                          ints(kAdjustPlusWord),   ints(kAdjustOffWord)};
constexpr ed::Entries kPlusCopyIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                       ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                       ints(kAdjustPlusWord)};
constexpr ed::Entries kMinusCopyIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                        ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                        ints(kAdjustMinusWord)};
constexpr ed::Entries kOnTypeIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                     ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType)};
/* (an entry that a rule only switches off, and which no answer sets while the rule's condition
   holds, is also an input: the rule then also runs when the entry is set elsewhere) */
constexpr ed::Entries kCombinedOffIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                          ints(kTurretAdjustWord), ints(kLoadAdjustWord), logs(kAdjustWithTool)};
constexpr ed::Entries kCombinationIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                          ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                          logs(kAdjustWithTool)};

/* TURRET's index direction, coordinate output, heads and indexing G code */
constexpr ed::Entries kOffTapeIn[] = {ints(kTurretValid), logs(kIndexDirOffTape)};
constexpr ed::Entries kSignOrMIn[] = {ints(kTurretValid), logs(kIndexDirBySign), logs(kIndexByMCode)};
constexpr ed::Entries kOffTapeOrMIn[] = {ints(kTurretValid), logs(kIndexDirOffTape), logs(kIndexByMCode)};
constexpr ed::Entries kOffTapeOrSignIn[] = {ints(kTurretValid), logs(kIndexDirOffTape), logs(kIndexDirBySign)};
constexpr ed::Entries kIndexFirstIn[] = {ints(kTurretValid), logs(kIndexDirOffTape), logs(kIndexByMCode),
                                        logs(kIndexMCodeFirst)};
constexpr ed::Entries kIndexValue1In[] = {ints(kTurretValid), logs(kIndexByMCode), reals(kIndexDirValues)};
constexpr ed::Entries kIndexValue2In[] = {ints(kTurretValid), logs(kIndexByMCode), reals(kIndexDirValues + 1)};
constexpr ed::Entries kTrackIn[] = {ints(kTurretValid), logs(kTrackToolTip)};
constexpr ed::Entries kTlanglIn[] = {ints(kTurretValid), logs(kApplyTlangl)};
constexpr ed::Entries kResetTlanglIn[] = {ints(kTurretValid), logs(kApplyTlangl), logs(kNoResetCoords)};
constexpr ed::Entries kIndexGCodeIn[] = {logs(kIndexGCode), ints(kCodeValid + kToolChangeGCode)};
constexpr ed::Entries kHeadWordsIn[] = {ints(kTurretValid), ints(kTurretHeadWords)};

/* LOAD's tool change, spindles, unload codes and T code timing */
constexpr ed::Entries kChangeGCodeIn[] = {ints(kToolChangeCodes), ints(kCodeValid + kToolChangeGCode)};
constexpr ed::Entries kSpindlesIn[] = {ints(kMachineType), ints(kLoadValid), ints(kSpindleWords)};
constexpr ed::Entries kUnloadLargeIn[] = {ints(kMachineType), ints(kLoadValid), ints(kUnloadSelector + 1),
                                          ints(kUnloadSelector + 3)};
constexpr ed::Entries kUnloadSmallIn[] = {ints(kMachineType), ints(kLoadValid), ints(kUnloadSelector + 2),
                                          ints(kUnloadSelector + 4)};
constexpr ed::Entries kBeforeChangeIn[] = {ints(kMachineType), ints(kLoadValid), logs(kToolBeforeChange)};
constexpr ed::Entries kWithMotionIn[] = {ints(kMachineType), ints(kLoadValid), logs(kToolWithMotion)};

/* format 28: SET/SWITCH's, or the turret direction code of a lathe's alignment block */
#define TURRET_DIRECTION_IN                                                                                        \
    ints(kMachineType), ints(kSetSwitchWord), ints(kTmarkValid), logs(kTurretDirInBlock), ints(kTurretValid),   \
        logs(kTurretForcesBlock), logs(kTurretDirInBlock + 1)
constexpr ed::Entries kTurretDirectionIn[] = {TURRET_DIRECTION_IN};
constexpr ed::Entries kTurretDigitsIn[] = {TURRET_DIRECTION_IN, ints(kFmtDigits + kMCodeFormat)};
constexpr ed::Entries kTurretDecimalsIn[] = {TURRET_DIRECTION_IN, ints(kFmtDecimals + kMCodeFormat)};
constexpr ed::Entries kTurretZeroIn[] = {TURRET_DIRECTION_IN, ints(kFmtZero + kMCodeFormat)};
constexpr ed::Entries kTurretSignIn[] = {TURRET_DIRECTION_IN, ints(kFmtSign + kMCodeFormat)};
constexpr ed::Entries kTurretPointIn[] = {TURRET_DIRECTION_IN, logs(kFmtPoint + kMCodeFormat)};
constexpr ed::Entries kTurretDependentIn[] = {TURRET_DIRECTION_IN, texts(kFmtAddress2 + kMCodeFormat)};
#undef TURRET_DIRECTION_IN

/* the alignment blocks' user buffers */
constexpr ed::Entries kTmarkBuffersIn[] = {ints(kMachineType), ints(kTmarkValid), ints(kUserWordCode + 1, kUserWordCode + 25),
                                           ints(kTmarkBuffers + 1, kTmarkBuffers + 25)};
constexpr ed::Entries kTurretBuffersIn[] = {ints(kTurretValid), logs(kTurretForcesBlock),
                                            ints(kUserWordCode + 1, kUserWordCode + 25),
                                            ints(kTurretBuffers + 1, kTurretBuffers + 25)};
constexpr ed::Entries kLoadBuffersIn[] = {ints(kMachineType), ints(kLoadValid), logs(kLoadForcesBlock),
                                          ints(kUserWordCode + 1, kUserWordCode + 25),
                                          ints(kLoadBuffers + 1, kLoadBuffers + 25)};

/* SET's production centre and the wire EDM set-up; SELECT */
constexpr ed::Entries kCentreSystemIn[] = {ints(kCentreMillAxes)};
constexpr ed::Entries kWireHeightAxisIn[] = {ints(kMachineType), ints(kEdmAxes), logs(kWireHeightOutput),
                                             ints(kCycleSpindleAxis), texts(kFmtAddress + kWireHeightFormat)};
constexpr ed::Entries kOldPalletIn[] = {ints(kPalletWord), reals(kOldPalletCode)};
constexpr ed::Entries kPalletMIn[] = {ints(kPalletWord), logs(kPalletMRequired)};
constexpr ed::Entries kPalletXyzIn[] = {ints(kPalletWord), logs(kPalletCoordinates)};

/* the merging lathe */
constexpr ed::Entries kMergingIn[] = {ints(kMergingControl)};
constexpr ed::Entries kSyncIn[] = {ints(kMergingControl), ints(kSyncValid)};
constexpr ed::Entries kOpOnIn[] = {ints(kMergingControl), ints(kCodeValid + kOpOnGCode), ints(kCodeValid + kOpOnMCode)};
constexpr ed::Entries kOpOffIn[] = {ints(kMergingControl), ints(kCodeValid + kOpOffGCode),
                                    ints(kCodeValid + kOpOffMCode)};
template <int32_t from>
constexpr ed::Entries kCharactersIn[] = {ints(kMergingControl), texts(from)};
} // namespace tools

/* The sources of the rules of the machine kind and its motion: MACHINE TOOL TYPE (with the punch
   set-up), the axes, MOTION CONTROL and LISTING COMMENTARY DATA. The machine kind itself is no
   source: the machine tool type makes a machine whose kind changed consistent at once. */
namespace kind_motion {
using namespace md::names;
using ed::ints;
using ed::logs;

constexpr ed::Entries kFromCentreKind[] = {ints(kCentreFlag), logs(kPairedMdf)};
constexpr ed::Entries kFromCentreMillAxes[] = {ints(kMillAxes), ints(kCentreFlag), logs(kPairedMdf)};
constexpr ed::Entries kFromPolarCentre[] = {ints(kCentreFlag), ints(kCentreMillAxes)};
/* where the machine becomes a lathe: nothing but the change of kind (make_consistent) */
constexpr std::span<const ed::Entries> kFromKindAlone = {};
constexpr ed::Entries kFromFineCodes[] = {ints(kCodeValid + 5, kCodeValid + 6), ints(kCodeValid + 10),
                                          ints(kCodeValid + 12)};
constexpr ed::Entries kFromInchMetricCodes[] = {ints(kCodeValid + 120, kCodeValid + 121)};
constexpr ed::Entries kFromOptionalRates[] = {logs(595), logs(596)};
constexpr ed::Entries kFromPlanesOfKind[] = {ints(kEdmAxes), ints(kCircularPlanes)};
constexpr ed::Entries kFromPlaneChoice[] = {ints(kCircularPlanes), ints(kEdmAxes)};
constexpr ed::Entries kFromPlaneCodes[] = {ints(kCodeValid + 100, kCodeValid + 102), logs(470)};
constexpr ed::Entries kFromArcPlaneCode[] = {ints(kArcPlaneCode)};
constexpr ed::Entries kFromCircularTypeCode[] = {ints(kCodeValid + 430)};
constexpr ed::Entries kFromHelical[] = {ints(1635)};
constexpr ed::Entries kFromPunchSetUp[] = {ints(kPunchNibbling), ints(kPunchCyclesValid)};
constexpr ed::Entries kFromNibbling[] = {ints(kPunchNibbling)};
constexpr ed::Entries kFromSpansRequired[] = {ints(792)};
constexpr ed::Entries kFromWireHeight[] = {ints(kMachineType), ints(kEdmAxes), logs(kWireHeightOutput)};
} // namespace kind_motion

/* CUTCOM (ccm100.cpp). */
constexpr ed::Entries kCutcomSources[] = {ed::ints(kCutcomValid), ed::ints(kCutcomType)};

/* Listing and punch control, code formats, the output code commands (runtim.cpp, fmt100.cpp,
   codcmd.cpp): outputs.h. */
namespace outputs {
using namespace md::names;
using ed::ints;
using ed::logs;

constexpr ed::Entries kPunchSpacing[] = {ints(kPunchSpaces)};
constexpr ed::Entries kListingSpacing[] = {ints(kListingSpaces)};
constexpr ed::Entries kEventCodesAnswer[] = {logs(kEventCodes)};
constexpr ed::Entries kPowerWord[] = {ints(kPowerValid)};
constexpr ed::Entries kStopWord[] = {ints(kStopValid)};
constexpr ed::Entries kStopCodeAndWord[] = {ints(kCodeValid + kStopCode), ints(kStopValid)};
constexpr ed::Entries kOpstopWord[] = {ints(kOpstopValid)};
constexpr ed::Entries kUnloadWord[] = {ints(kUnloadValid)};
constexpr ed::Entries kUnloadCodeAndWord[] = {ints(kCodeValid + kUnloadCode), ints(kUnloadValid)};
} // namespace outputs

constexpr ed::Rule kRules[] = {
    /* COOLNT, FLUSH, SPINDL, SEQNO, MACALL, USERCM */
    {{}, kKind, nullptr, col::coolant_refused, "COOLNT not valid on a wire EDM"},
    {{}, kKind, nullptr, spn::spindle_refused, "SPINDL and group 7 not valid on a wire EDM"},
    {{}, kKind, nullptr, cmd::flush_refused, "FLUSH not valid off a wire EDM"},
    {{}, kCoolantSources, nullptr, col::coolant_group, "group 12 from COOLNT's validity (FLUSH's on a wire EDM)"},
    {{}, kSpindleModeSources, nullptr, spn::mode_group, "group 7 from SPINDL and its speed modes"},
    {{}, kSRegisterSources, nullptr, spn::s_register, "register 25 from SPINDL and RPM (FLUSH on a wire EDM)"},
    {{}, kOrientWord, nullptr, spn::orient_format, "format 56, the orient angle, from ORIENT's validity"},
    {{}, kInhibitSources, nullptr, spn::inhibit_selectors, "SFM inhibit and cancel selectors from codes 263 and 264"},
    {{}, kOnCodeSources, spn::direction_by_m_code, spn::on_code, "default ON code from the code of its direction"},
    {{}, kRangeSources, nullptr, spn::range_rules, "range count, group 15 and combined range codes from the range modes"},
    {{}, kSequenceWord, nullptr, seq::sequence_format, "format 46 in use from SEQNO's validity"},
    {{}, kSequenceFormat, nullptr, seq::sequence_numbers, "sequence numbers held to format 46"},
    {{}, kCallWord, nullptr, seq::call_words, "MACST, MACND and formats 47 to 50, 60 from MACALL's validity"},
    {{}, kUserCodes, nullptr, seq::unused_words, "an unused user word holds no data"},
    {{}, kUserFormatSources, nullptr, seq::user_formats, "user formats in use for the buffers of the user words"},
    /* CYCLE and its parameters, cycles.h (cyc100.cpp, cyc200.cpp) */
    {{}, kOldRtrctoSources, nullptr, cyc::spread_old_rtrcto_type, "the old RTRCTO type spread into its array"},
    {{}, kRaptoFormatSources, nullptr, cyc::parameter_format<10>, "RAPTO's format 10 valid while CYCLE outputs it"},
    {{}, kFedtoFormatSources, nullptr, cyc::parameter_format<11>, "FEDTO's format 11 valid while CYCLE outputs it"},
    {{}, kRtrctoFormatSources, nullptr, cyc::parameter_format<12>, "RTRCTO's format 12 valid while CYCLE outputs it"},
    {{}, kStepFormatSources, nullptr, cyc::parameter_format<13>, "the step's format 13 valid while CYCLE outputs it"},
    {{}, kStepFormatSources, nullptr, cyc::parameter_format<14>, "the step modifier's format 14 valid while CYCLE outputs it"},
    {{}, kDwellFormatSources, nullptr, cyc::parameter_format<15>, "the dwell's format 15 valid while CYCLE outputs it"},
    {{}, kBoreFormatSources, nullptr, cyc::parameter_format<16>, "the bore parameters' format 16 valid while CYCLE outputs one"},
    /* THREAD and SLOWDN, commands.h (thd100.cpp) */
    {{}, kThreadFormatSources, nullptr, thd::derive_thread_formats, "the formats THREAD's answers use valid while THREAD is"},
    {{}, kSlowdownFormatSources, nullptr, thd::derive_slowdown_format, "SLOWDN's word, format 53, valid while SLOWDN is and outputs it"},
    /* TURRET, LOAD, ADJUST, alignment blocks, SET, merging lathe, SELECT: turret.h, tmk100.h (tur100.cpp,
       ldt100.cpp, ldt220.cpp, tmk100.cpp, set100.cpp, sel100.cpp, tur300.cpp) */
#define C_RULE(what, in, when, derive, says) {what, tools::in, when, derive, says}
    /* ADJUST's validity where it is held, and what ADJUST not valid implies */
    C_RULE(ints(kLoadAdjustWord), kLoadAdjustIn, turret::adjust_reachable_on_lathe, (turret::copied<kLoadAdjustWord, kTurretAdjustWord>), "LOAD's ADJUST validity on a lathe, TURRET's"),
    C_RULE(ints(kTurretAdjustWord), kTurretAdjustIn, turret::adjust_reachable_off_lathe, (turret::copied<kTurretAdjustWord, kLoadAdjustWord>), "TURRET's ADJUST validity off a lathe, LOAD's"),
    C_RULE(ints(kLoadAdjustCopy1), kAdjustIn, turret::adjust_reachable, turret::adjust_copy<kLoadAdjustCopy1>, "ADJUST's validity, I(720)"),
    C_RULE(ints(kLoadAdjustCopy2), kAdjustIn, turret::adjust_reachable, turret::adjust_copy<kLoadAdjustCopy2>, "ADJUST's validity, I(721)"),
    C_RULE(ints(kTurretAdjustCopy), kAdjustIn, turret::adjust_reachable, turret::adjust_copy<kTurretAdjustCopy>, "ADJUST's validity, I(652)"),
    C_RULE(ints(kAdjustOffWord), kAdjustIn, turret::adjust_not_valid, turret::adjust_copy<kAdjustOffWord>, "ADJUST,OFF as ADJUST not valid"),
    C_RULE(ints(kAdjustPlusWord), kAdjustIn, turret::adjust_not_valid, turret::adjust_copy<kAdjustPlusWord>, "ADJUST,PLUS as ADJUST not valid"),
    C_RULE(ints(kAdjustMinusWord), kAdjustIn, turret::adjust_not_valid, turret::adjust_copy<kAdjustMinusWord>, "ADJUST,MINUS as ADJUST not valid"),
    C_RULE(ints(kAdjustSelector4), kAdjustIn, turret::adjust_not_valid, turret::adjust_copy<kAdjustSelector4>, "I(1124) as ADJUST not valid"),
    C_RULE(ints(kAdjustOnWord), kAdjustIn, turret::adjust_not_valid, turret::adjust_copy<kAdjustOnWord>, "ADJUST,ON as ADJUST not valid"),
    C_RULE(ints(kTurretOffWord), kOffWordIn, turret::adjust_reachable, turret::off_word<kTurretOffWord>, "TURRET's OFF word, I(651)"),
    C_RULE(ints(kLoadOffWord), kLoadOffWordIn, turret::adjust_reachable, turret::load_plus_or_off_word, "LOAD's copy of ADJUST,PLUS or OFF, I(718)"),
    C_RULE(ints(kTurretPlusWord), kPlusCopyIn, turret::adjust_g_codes, (turret::copied<kTurretPlusWord, kAdjustPlusWord>), "TURRET's copy of ADJUST,PLUS, I(653)"),
    C_RULE(ints(kTurretMinusWord), kMinusCopyIn, turret::adjust_g_codes, (turret::copied<kTurretMinusWord, kAdjustMinusWord>), "TURRET's copy of ADJUST,MINUS, I(654)"),
    C_RULE(ints(kLoadMinusWord), kMinusCopyIn, turret::minus_word_derived, turret::load_minus_word, "LOAD's copy of ADJUST,MINUS, I(719)"),
    C_RULE(logs(kAdjustByGCode), kOnTypeIn, turret::adjust_reachable, turret::adjust_by_g_code, "the ADJUST ON code includes a G code, L(446)"),
    C_RULE(logs(kAdjustWithTool), kCombinedOffIn, turret::adjust_not_valid, turret::switched_off<kAdjustWithTool>, "no combined offset register code, ADJUST not valid"),
    C_RULE(logs(kAdjustHeldForZ), kAdjustIn, turret::adjust_not_valid, turret::switched_off<kAdjustHeldForZ>, "no adjust code held for Z, ADJUST not valid"),
    C_RULE(ints(kAdjustCombined), kCombinationIn, turret::register_combination_derived, turret::register_combination, "the offset register code combined or separate, I(905)"),
    /* TURRET's index direction, coordinate output, heads and indexing G code */
    C_RULE(logs(kIndexDirOffTape), kSignOrMIn, turret::sign_or_m_controls, turret::switched_off<kIndexDirOffTape>, "index direction tape controlled under sign or M code control"),
    C_RULE(logs(kIndexDirBySign), kOffTapeOrMIn, turret::off_tape_or_m_controls, turret::switched_off<kIndexDirBySign>, "no sign control off tape or under M code control"),
    C_RULE(logs(kIndexByMCode), kOffTapeOrSignIn, turret::off_tape_or_sign_controls, turret::switched_off<kIndexByMCode>, "no M code control off tape or under sign control"),
    C_RULE(logs(kIndexMCodeFirst), kIndexFirstIn, turret::index_m_code_first_off, turret::switched_off<kIndexMCodeFirst>, "no index M code before the face code without M code control"),
    C_RULE(reals(kIndexDirValues), kIndexValue1In, turret::no_index_m_code, turret::unset<kIndexDirValues>, "R(928) unset without M code control"),
    C_RULE(reals(kIndexDirValues + 1), kIndexValue2In, turret::no_index_m_code, turret::unset<kIndexDirValues + 1>, "R(929) unset without M code control"),
    C_RULE(ints(kIndexDirWords), kOffTapeIn, turret::turret_valid, turret::index_word<kIndexDirWords>, "CLW valid under tape control"),
    C_RULE(ints(kIndexDirWords + 1), kOffTapeIn, turret::turret_valid, turret::index_word<kIndexDirWords + 1>, "CCLW valid under tape control"),
    C_RULE(logs(kNoResetCoords), kTrackIn, turret::tracks_reference, turret::switched_on<kNoResetCoords>, "no reset coordinates while tracking the turret reference"),
    C_RULE(ints(kTlanglWords), kTlanglIn, turret::turret_valid, turret::tlangl_word<kTlanglWords>, "TLANGL,A valid while applied"),
    C_RULE(ints(kTlanglWords + 1), kTlanglIn, turret::turret_valid, turret::tlangl_word<kTlanglWords + 1>, "RADIUS,R valid while applied"),
    C_RULE(logs(kResetTlangl), kResetTlanglIn, turret::reset_tlangl_off, turret::switched_off<kResetTlangl>, "TLANGL on the reset coordinates only while applied to both"),
    C_RULE(logs(kIndexGCode), kIndexGCodeIn, turret::index_g_code_not_valid, turret::switched_off<kIndexGCode>, "turret indexing by a G code only while code 205 is valid"),
    C_RULE(ints(kTurretHeadWords + 1), kHeadWordsIn, turret::turret_valid, (turret::copied<kTurretHeadWords + 1, kTurretHeadWords>), "the dependent head's name a minor word as the independent's"),
    /* LOAD's tool change, spindles, unload codes and T code timing */
    C_RULE(ints(kToolChangeCodes), kChangeGCodeIn, turret::tool_change_g_code_not_valid, turret::tool_change_g_code_off, "LOAD's G code for a tool change only while code 205 is valid"),
    C_RULE(ints(kSpindleWords + 1), kSpindlesIn, turret::load_valid, (turret::copied<kSpindleWords + 1, kSpindleWords>), "the second spindle minor word as the first"),
    C_RULE(ints(kSpindleWords + 2), kSpindlesIn, turret::load_valid, (turret::copied<kSpindleWords + 2, kSpindleWords>), "the third spindle minor word as the first"),
    C_RULE(ints(kUnloadLargeWord), kUnloadLargeIn, turret::load_valid, turret::unload_large_word, "the large holder unload word, I(727)"),
    C_RULE(ints(kUnloadSmallWord), kUnloadSmallIn, turret::load_valid, turret::unload_small_word, "the small holder unload word, I(728)"),
    C_RULE(logs(kToolWithMotion), kBeforeChangeIn, turret::t_code_before_change, turret::switched_off<kToolWithMotion>, "the T code not with motion when before the tool change"),
    C_RULE(logs(kToolBeforeChange), kWithMotionIn, turret::t_code_with_motion, turret::switched_off<kToolBeforeChange>, "the T code not before the tool change when with motion"),
    /* the wire EDM's LOAD/WIRE: its code valid while it is; 0 once its code is made not valid */
    C_RULE(ints(kCodeValid + kLoadWireCode), kLoadWireIn, turret::load_wire_valid, turret::load_wire_code_valid, "LOAD/WIRE's code 450 valid while LOAD/WIRE is"),
    C_RULE(ints(kLoadValid), kLoadWireCodeIn, turret::load_wire_code_refused, turret::load_wire_off, "LOAD/WIRE 0 once its code is made not valid"),
    /* the groups of TURRET, LOAD and the wire EDM's LOAD/WIRE and UNLOAD/WIRE */
    C_RULE(ints(kGroupValid + kIndexDirGroup), kIndexGroupIn, nullptr, turret::index_group, "the index direction group 16"),
    C_RULE(ints(kGroupValid + kToolChangeMGroup), kToolMGroupIn, nullptr, turret::tool_group<kToolChangeMGroup>, "the tool change M group 17"),
    C_RULE(ints(kGroupValid + kToolChangeGGroup), kToolGGroupIn, nullptr, turret::tool_group<kToolChangeGGroup>, "the tool change G group 18"),
    C_RULE(ints(kGroupValid + kToolAdjustGroup), kAdjustGroupIn, nullptr, turret::tool_group<kToolAdjustGroup>, "the tool adjust G group 20"),
    /* format 28: SET/SWITCH's switch code, or a lathe's turret direction code */
    C_RULE(ed::texts(kFmtAddress + kSwitchCodeFormat), kTurretDirectionIn, tmk::turret_direction_format, tmk::turret_direction_address, "format 28's address M for the turret direction"),
    C_RULE(ints(kFmtDigits + kSwitchCodeFormat), kTurretDigitsIn, tmk::turret_direction_format, tmk::turret_direction_field<kFmtDigits>, "format 28's digits, format 31's"),
    C_RULE(ints(kFmtDecimals + kSwitchCodeFormat), kTurretDecimalsIn, tmk::turret_direction_format, tmk::turret_direction_field<kFmtDecimals>, "format 28's decimals, format 31's"),
    C_RULE(ints(kFmtZero + kSwitchCodeFormat), kTurretZeroIn, tmk::turret_direction_format, tmk::turret_direction_field<kFmtZero>, "format 28's zero suppression, format 31's"),
    C_RULE(ints(kFmtSign + kSwitchCodeFormat), kTurretSignIn, tmk::turret_direction_format, tmk::turret_direction_field<kFmtSign>, "format 28's sign suppression, format 31's"),
    C_RULE(logs(kFmtPoint + kSwitchCodeFormat), kTurretPointIn, tmk::turret_direction_format, tmk::turret_direction_point, "format 28's decimal point, format 31's"),
    C_RULE(ed::texts(kFmtAddress2 + kSwitchCodeFormat), kTurretDependentIn, tmk::turret_direction_format, tmk::turret_direction_dependent_address, "format 28's dependent head address, format 31's"),
    C_RULE(ints(kFmtValid + kSwitchCodeFormat), kTurretDirectionIn, nullptr, tmk::switch_or_turret_direction_validity, "format 28 valid while SET/SWITCH or the turret direction holds it"),
    /* the alignment blocks' USERCM items */
    C_RULE(logs(kLatheBlockUsercm), kTmarkBuffersIn, tmk::lathe_tmark_block, tmk::lathe_tmark_buffers, "a lathe's TMARK block repeats user buffers"),
    C_RULE(logs(kOtherBlockUsercm), kTmarkBuffersIn, tmk::other_tmark_block, tmk::other_tmark_buffers, "a TMARK block off a lathe repeats user buffers"),
    C_RULE(logs(kLatheBlockUsercm + 1), kTurretBuffersIn, tmk::turret_block, tmk::turret_buffers, "TURRET's block repeats user buffers"),
    C_RULE(logs(kOtherBlockUsercm + 1), kLoadBuffersIn, tmk::load_block, tmk::load_buffers, "LOAD/TOOL's block repeats user buffers"),
    /* SET's production centre, the wire EDM set-up, SELECT */
    C_RULE(logs(kCrossDrilling), kCentreSystemIn, turret::cartesian_centre, turret::switched_off<kCrossDrilling>, "no cross drilling in a cartesian production centre"),
    C_RULE(ed::texts(kWireHeightCharacters + 1), kWireHeightAxisIn, turret::wire_height_on_axis<1>, turret::wire_height_characters<1>, "format 14's address for spindle axis X"),
    C_RULE(ed::texts(kWireHeightCharacters + 2), kWireHeightAxisIn, turret::wire_height_on_axis<2>, turret::wire_height_characters<2>, "format 14's address for spindle axis Y"),
    C_RULE(ed::texts(kWireHeightCharacters + 3), kWireHeightAxisIn, turret::wire_height_on_axis<3>, turret::wire_height_characters<3>, "format 14's address for spindle axis Z"),
    C_RULE(reals(kOldPalletCode), kOldPalletIn, turret::pallet_not_valid, turret::unset<kOldPalletCode>, "no old pallet M code while PALLET is not valid"),
    C_RULE(logs(kPalletMRequired), kPalletMIn, turret::pallet_not_valid, turret::switched_off<kPalletMRequired>, "no pallet M code while PALLET is not valid"),
    C_RULE(logs(kPalletCoordinates), kPalletXyzIn, turret::pallet_not_valid, turret::switched_off<kPalletCoordinates>, "no pallet coordinates while PALLET is not valid"),
    /* the merging lathe */
    C_RULE(ints(kSyncValid), kMergingIn, turret::not_merging_type_1, turret::synchronization_not_valid, "register 52 not valid but for merging type 1"),
    C_RULE(logs(kSyncUsed), kSyncIn, turret::merging_type_1, turret::synchronization_used, "type 1: the synchronization codes used as register 52"),
    C_RULE(ints(kOpNextWord), kSyncIn, turret::merging_type_1, turret::op_sync_word<kOpNextWord>, "type 1: OP/NEXT as register 52"),
    C_RULE(ints(kOpSyncWords + 1), kSyncIn, turret::merging_type_1, turret::op_sync_word<kOpSyncWords + 1>, "type 1: OP/INCR as register 52"),
    C_RULE(ints(kOpSyncWords + 2), kSyncIn, turret::merging_type_1, turret::op_sync_word<kOpSyncWords + 2>, "type 1: OP/ENABLE as register 52"),
    C_RULE(ints(kOpSyncWords + 3), kSyncIn, turret::merging_type_1, turret::op_sync_word<kOpSyncWords + 3>, "type 1: OP/CANCEL as register 52"),
    C_RULE(ints(kOpOnWord), kOpOnIn, turret::merging, turret::op_on_word, "OP/ON valid while one of its codes is"),
    C_RULE(ints(kOpOffWord), kOpOffIn, turret::merging, turret::op_off_word, "OP/OFF valid while one of its codes is"),
    C_RULE(ed::dims(kHeadDistanceX), kMergingIn, turret::merging, turret::no_head_distance<kHeadDistanceX>, "merging heads have no X distance"),
    C_RULE(ed::dims(kHeadDistanceY), kMergingIn, turret::merging, turret::no_head_distance<kHeadDistanceY>, "merging heads have no Y distance"),
#define C_PREPARATORY(k)                                                                                            \
    C_RULE(ed::texts(kFmtAddress + k), kCharactersIn<kFmtAddress + kPreparatoryFormat>, turret::merging_type_2, turret::preparatory_address<k>, "type 2: format " #k "'s address, format 32's"), \
    C_RULE(ints(kFmtAddressLength + k), kCharactersIn<kFmtAddress + kPreparatoryFormat>, turret::merging_type_2, (turret::format_address_length<k, kPreparatoryFormat>), "type 2: format " #k "'s address length"), \
    C_RULE(ed::texts(kFmtAddress2 + k), kCharactersIn<kFmtAddress2 + kPreparatoryFormat>, turret::merging_type_2, turret::dependent_preparatory_address<k>, "type 2: format " #k "'s dependent address, format 32's")
    C_PREPARATORY(33), C_PREPARATORY(34), C_PREPARATORY(35), C_PREPARATORY(36),
    C_PREPARATORY(37), C_PREPARATORY(38), C_PREPARATORY(39), C_PREPARATORY(40),
#undef C_PREPARATORY
/* the formats whose addresses the word address screens hold: X and Z (2, 1), I and K (5, 4), the
   thread lead (19, 20), the tool code (26) and the G codes (32) */
#define C_LENGTH(k)                                                                                                 \
    C_RULE(ints(kFmtAddressLength + k), kCharactersIn<kFmtAddress + k>, turret::merging_type_2, turret::format_address_length<k>, "type 2: format " #k "'s address length")
    C_LENGTH(1), C_LENGTH(2), C_LENGTH(4), C_LENGTH(5), C_LENGTH(19), C_LENGTH(20), C_LENGTH(26), C_LENGTH(32),
#undef C_LENGTH
    C_RULE(ints(kFmtAddressLength + kSequenceNumberFormat), kCharactersIn<kFmtAddress + kSequenceNumberFormat>, turret::merging_by_characters, turret::format_address_length<kSequenceNumberFormat>, "types 2 and 3: format 46's address length"),
    C_RULE(ed::texts(kSequenceCharacter), kCharactersIn<kFmtAddress + kSequenceNumberFormat>, turret::merging_by_characters, turret::sequence_character, "types 2 and 3: C(88), the sequence character"),
    C_RULE(ed::texts(kDependentFeedAddress + 1), kCharactersIn<kIpmAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 1, kIpmAddress>), "type 3: the dependent head's IPM character"),
    C_RULE(ed::texts(kDependentFeedAddress + 2), kCharactersIn<kIprAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 2, kIprAddress>), "type 3: the dependent head's IPR character"),
    C_RULE(ed::texts(kDependentFeedAddress + 3), kCharactersIn<kFrnAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 3, kFrnAddress>), "type 3: the dependent head's FRN character"),
    C_RULE(ed::texts(kDependentFeedAddress + 4), kCharactersIn<kVariableLeadAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 4, kVariableLeadAddress>), "type 3: the dependent head's variable lead character"),
#undef C_RULE
    /* machine kind and motion: mchtyp_, axs100_, cyc500_, mot100_ and its editors, cmntry_ */
    {{}, kind_motion::kFromCentreKind, nullptr, ed::centre_working_axes, "a production centre's working axes from their side copies"},
    {{}, kind_motion::kFromCentreMillAxes, nullptr, ed::centre_mill_axes, "a production centre's mill mode axes moving at once, I(1396)"},
    {{}, kind_motion::kFromPolarCentre, nullptr, ed::polar_centre_tool_axis, "a polar production centre uses no tool axis, I(1426)"},
    {{}, kind_motion::kFromKindAlone, nullptr, ed::lathe_commentary, "a lathe's commentary has no third coordinate, L(390)"},
    {{}, kind_motion::kFromFineCodes, nullptr, ed::fine_codes_used, "a fine motion code is valid, I(1049)"},
    {{}, kind_motion::kFromInchMetricCodes, nullptr, ed::inch_metric_group, "group 10, inch and metric G codes"},
    {{}, kind_motion::kFromOptionalRates, nullptr, ed::optional_rates, "an optional rapid rate is used, I(1137)"},
    {{}, kind_motion::kFromPlanesOfKind, nullptr, ed::circular_planes, "the circular planes of a lathe and an EDM, I(7)"},
    {{}, kind_motion::kFromPlaneChoice, nullptr, ed::unused_plane_codes, "the plane codes of the planes not chosen"},
    {{}, kind_motion::kFromPlaneCodes, nullptr, ed::arc_plane_code, "a plane code of circular interpolation is valid, I(1402)"},
    {{}, kind_motion::kFromArcPlaneCode, nullptr, ed::plane_select_group, "group 4, plane select G codes"},
    {{}, kind_motion::kFromCircularTypeCode, nullptr, ed::circular_type_group, "group 19, circular type code"},
    {{}, kind_motion::kFromHelical, nullptr, ed::helix_word, "the HELIX word from the helical output"},
    {{}, kind_motion::kFromPunchSetUp, nullptr, ed::punch_formats, "a punch's nibble formats 4, 5, 6, 16 and 61"},
    {{}, kind_motion::kFromNibbling, nullptr, ed::punch_nibbling, "the nibbling type's copy, I(1647)"},
    {{}, kind_motion::kFromSpansRequired, nullptr, ed::deceleration_flag, "deceleration spans required, L(689), while I(792) is 1"},
    {{}, kind_motion::kFromWireHeight, nullptr, ed::wire_height_validity, "a four-axis wire EDM's wire height format 14 valid while output"},
    /* CUTCOM, cycles.h (ccm100.cpp): after the plane code of circular interpolation, I(1402) */
    {{}, kCutcomSources, nullptr, ccm::derive_control_type, "groups 6 and 4 and the formats of CUTCOM's control type"},
    /* FAMILY: listing and run time options, initial codes, code formats, output validation, the command
       menu, user-defined text */
    /* LISTING AND PUNCH CONTROL, outputs.h (runtim.cpp) */
    {ints(kListingSpaces), outputs::kPunchSpacing, nullptr, out::raise_listing_spacing,
     "the listing's spacing raised to the punch output's"},
    {ints(kPunchSpaces), outputs::kListingSpacing, nullptr, out::lower_punch_spacing,
     "the punch output's spacing lowered to the listing's"},
    /* EVENT CODES REQUIRED? (fmt100.cpp): register 59 the event code register */
    {ints(kFmtValid + kEventFormat), outputs::kEventCodesAnswer, nullptr, out::event_register_validity,
     "register 59 valid while event codes are required"},
    {texts(kFmtAddress + kEventFormat), outputs::kEventCodesAnswer, out::event_codes, out::event_address,
     "register 59's address ( ) while event codes are required"},
    {ints(kFmtAddressLength + kEventFormat), outputs::kEventCodesAnswer, out::event_codes,
     out::event_address_length, "register 59's address length 3 while event codes are required"},
    {ints(kFmtDigits + kEventFormat), outputs::kEventCodesAnswer, out::event_codes, out::event_digits,
     "register 59 without digits while event codes are required"},
    {ints(kFmtDecimals + kEventFormat), outputs::kEventCodesAnswer, out::event_codes, out::event_decimals,
     "register 59 without decimals while event codes are required"},
    {ints(kFmtZero + kEventFormat), outputs::kEventCodesAnswer, out::event_codes, out::event_zero_suppression,
     "register 59's zero suppression 4 while event codes are required"},
    {ints(kFmtSign + kEventFormat), outputs::kEventCodesAnswer, out::event_codes, out::event_sign_suppression,
     "register 59's sign suppression 3 while event codes are required"},
    {logs(kFmtPoint + kEventFormat), outputs::kEventCodesAnswer, out::event_codes, out::event_point,
     "register 59 without a decimal point while event codes are required"},
    {logs(kFmtAddressOnly + kEventFormat), outputs::kEventCodesAnswer, out::event_codes, out::event_address_only,
     "register 59 the address alone while event codes are required"},
    /* POWER, STOP, OPSTOP, UNLOAD (codcmd.cpp) */
    {ints(kFmtValid + kPowerFormat), outputs::kPowerWord, out::power_valid, out::power_register,
     "the power register, format 26, valid while POWER is"},
    {ints(kCodeValid + kStopCode), outputs::kStopWord, out::stop_valid, out::stop_code_valid,
     "STOP's code 245 valid while STOP is"},
    {ints(kStopValid), outputs::kStopCodeAndWord, out::stop_code_refused, out::stop_not_valid,
     "STOP not valid (2) once its code is made not valid"},
    {ints(kCodeValid + kOpstopCode), outputs::kOpstopWord, out::opstop_valid, out::opstop_code_valid,
     "OPSTOP's code 244 valid while OPSTOP is"},
    {ints(kCodeValid + kUnloadCode), outputs::kUnloadWord, out::unload_valid, out::unload_code_valid,
     "UNLOAD's code 451 valid while UNLOAD is"},
    {ints(kUnloadValid), outputs::kUnloadCodeAndWord, out::unload_code_refused, out::unload_off,
     "UNLOAD 0 once its code is made not valid"},
};

/* What the engine remembers: for each rule, its inputs as they stood when it last ran, and the
   data generation those belong to. */
struct Settled {
    unsigned long long generation = ~0ULL;
    std::vector<std::string> last;
    int waiting = 0; /* Unsettled guards alive */
};
Settled settled;

std::string inputs_now(const ed::Rule &r)
{
    std::string v;
    for (const ed::Entries &e : r.inputs)
        ed::append_values(e, v);
    return v;
}

/* Every rule's inputs taken as they stand. */
void take_inputs()
{
    settled.last.resize(std::size(kRules));
    for (size_t i = 0; i < std::size(kRules); ++i)
        settled.last[i] = inputs_now(kRules[i]);
    settled.generation = md::data_generation();
}

/* A rule's entry may be another's input: the table is run again while a rule ran, a few times at
   most (a chain of rules is short; the bound only keeps a cycle from hanging the editor). */
constexpr int kMostPasses = 8;

} // namespace

std::span<const ed::Rule> ed::rules() { return kRules; }

void ed::begin()
{
    if (settled.generation != md::data_generation())
        take_inputs();
}

ed::Unsettled::Unsettled() { ++settled.waiting; }

ed::Unsettled::~Unsettled()
{
    if (--settled.waiting == 0)
        settle();
}

void ed::settle()
{
    if (settled.waiting > 0)
        return;
    begin();
    std::string now;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        bool ran = false;
        for (size_t i = 0; i < std::size(kRules); ++i) {
            const Rule &r = kRules[i];
            now = inputs_now(r);
            if (now == settled.last[i])
                continue;
            if (!r.when || r.when())
                r.derive();
            settled.last[i] = inputs_now(r);
            ran = true;
        }
        if (!ran)
            return;
    }
}

void ed::run_deriving(void (*routine)())
{
    begin();
    routine();
    settle();
}

void ed::make_consistent()
{
    for (const Rule &r : kRules)
        if (!r.when || r.when())
            r.derive();
    take_inputs();
}

extern "C" void mdcons_(void) { ed::make_consistent(); }
