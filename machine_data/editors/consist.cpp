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

/* TURRET, LOAD, ADJUST, the alignment blocks and the merging lathe (tur100.cpp, ldt100.cpp,
   ldt220.cpp, tmk100.cpp, tur300.cpp). */
constexpr ed::Entries kAdjustSources[] = {ed::ints(kTurretAdjustWord), ed::ints(kLoadAdjustWord),
                                          ed::ints(kTurretValid), ed::ints(kLoadValid), ed::ints(kMachineType)};
constexpr ed::Entries kIndexDirectionSources[] = {ed::ints(kTurretValid), ed::logs(kIndexDirOffTape),
                                                  ed::logs(kIndexByMCode)};
constexpr ed::Entries kIndexGroupSources[] = {ed::ints(kTurretValid), ed::logs(kIndexByMCode)};
/* (the wire EDM's LOAD/WIRE and UNLOAD/WIRE make their codes' groups valid themselves: their
   codes are read, not sources) */
constexpr ed::Entries kToolGroupSources[] = {ed::ints(kTurretValid),      ed::ints(kLoadValid),
                                             ed::ints(kToolChangeCodes),  ed::logs(kIndexMCode),
                                             ed::logs(kIndexGCode),       ed::ints(kTurretAdjustWord),
                                             ed::ints(kLoadAdjustWord)};
constexpr ed::Entries kToolRegisterSources[] = {ed::ints(kTurretValid), ed::ints(kLoadValid), ed::ints(kMachineType)};
constexpr ed::Entries kCoordinateSources[] = {ed::ints(kTurretValid), ed::logs(kTrackToolTip), ed::logs(kApplyTlangl),
                                              ed::logs(kNoResetCoords)};
constexpr ed::Entries kTurretFormatSources[] = {ed::ints(kWordValid + 30), ed::ints(kTurretValid), ed::logs(775, 777),
                                                ed::formats(31),         ed::ints(kSetSwitchWord), ed::ints(kMachineType)};
constexpr ed::Entries kSequenceMergingSources[] = {ed::ints(kMergingControl), ed::texts(105, 107), ed::texts(93)};
constexpr ed::Entries kOpWordSources[] = {ed::ints(kMergingControl), ed::codes(433, 434), ed::codes(267, 268)};
constexpr ed::Entries kSynchronizationSources[] = {ed::ints(kMergingControl), ed::ints(kFmtValid + 52)};
/* The inputs of the rules of the machine kind and its motion: MACHINE TOOL TYPE (with the punch
   set-up), the axes, MOTION CONTROL, ROTATE, FEDRAT and LISTING COMMENTARY DATA. A rule that reads
   the machine kind names the entries it reads of it (I(1), I(1300), L(693), I(1709)). */
namespace kind_motion {
using namespace md::names;
using ed::codes;
using ed::ints;
using ed::logs;
using ed::reals;
using ed::texts;

/* the axes (mchtyp.cpp): a production centre's working axis i from its sides, and its sides' arc
   centre formats; another machine's arc centre formats */
template <int32_t I>
constexpr ed::Entries kFromSides[] = {ints(kCentreFlag), logs(kPairedMdf), ints(kLatheSideValid + I),
                                      ints(kMillSideValid + I)};
constexpr ed::Entries kFromArcCentre[] = {logs(kArcsCircular), logs(kArcRadiusAbs),  logs(kArcRadiusIncr),
                                          ints(kMachineType),  ints(kCentreFlag),    logs(kPairedMdf),
                                          ints(kPunchCyclesValid), ints(kPunchNibbling)};
template <int32_t I>
constexpr ed::Entries kFromMillAddress[] = {ints(kCentreFlag), logs(kPairedMdf), ed::texts(kMillSideAddress + I)};
constexpr ed::Entries kFromArcCentreOfSides[] = {logs(kArcsCircular), logs(kArcRadiusAbs), logs(kArcRadiusIncr),
                                                 ints(kCentreFlag), logs(kPairedMdf)};
constexpr ed::Entries kFromCentreMillAxes[] = {ints(kMillAxes), ints(kCentreFlag), logs(kPairedMdf)};
/* linear interpolation (mot210.cpp) */
constexpr ed::Entries kFromMirrorX[] = {logs(kMirrorX)};
constexpr ed::Entries kFromMirrorZ[] = {logs(kMirrorZ)};
constexpr ed::Entries kFromMillingAxes[] = {ints(kMillAxes), ints(kMachineType), ints(kCentreFlag), logs(kPairedMdf),
                                            ints(kEdmAxes)};
constexpr ed::Entries kFromAxesOfRotary[] = {ints(kMillAxes), ints(kMachineType), ints(kCentreFlag),
                                             logs(kPairedMdf)};
constexpr ed::Entries kFromToolAxis[] = {ints(kCentreFlag), ints(kCentreMillAxes), ints(kTableOutput)};
/* rotary axes (rot100.cpp) */
constexpr ed::Entries kFromRotate[] = {ints(kRotateValid)};
constexpr ed::Entries kFromRotateAndTable[] = {ints(kRotateValid), ints(kTableOutput)};
constexpr ed::Entries kFromFifthAxisUse[] = {ints(kRotateValid), ints(kTableOutput), ints(kCutcomValid),
                                             ints(kCutcomType)};
constexpr ed::Entries kFromFourthRegister[] = {ints(kFmtValid + kFourthRegister)};
constexpr ed::Entries kFromTable[] = {ints(kTableOutput)};
constexpr ed::Entries kFromIndexCharacter[] = {ints(kTableOutput), ed::texts(kTableIndexChar)};
template <int32_t A>
constexpr ed::Entries kFromDirection[] = {ints(kRotaryDirection + A), ints(kRotaryPlane + A)};
/* what makes the screen of an axis reachable (rotary_screen) */
#define KV_FOURTH_SCREEN ints(kRotateValid), ints(kRotaryPlane + 1), ints(kTableOutput)
#define KV_FIFTH_SCREEN ints(kRotateValid), ints(kRotaryPlane + 2), ints(kTableOutput), ints(kCutcomValid), ints(kCutcomType)
constexpr ed::Entries kFromFourthAngles[] = {reals(kRotaryAngleLimits + 2, kRotaryAngleLimits + 3), KV_FOURTH_SCREEN};
constexpr ed::Entries kFromFifthAngles[] = {reals(kRotaryAngleLimits + 4, kRotaryAngleLimits + 5), KV_FIFTH_SCREEN};
constexpr ed::Entries kFromFifthDirection[] = {ints(kRotaryDirection + 2)};
constexpr ed::Entries kFromFourthIncrement[] = {ints(kAngleExponent + 1), reals(kAngleIncrement + 1), KV_FOURTH_SCREEN};
constexpr ed::Entries kFromFifthIncrement[] = {ints(kAngleExponent + 2), reals(kAngleIncrement + 2), KV_FIFTH_SCREEN};
constexpr ed::Entries kFromFourthExponent[] = {ints(kAngleExponent + 1), KV_FOURTH_SCREEN};
constexpr ed::Entries kFromFifthExponent[] = {ints(kAngleExponent + 2), KV_FIFTH_SCREEN};
constexpr ed::Entries kFromTipRadius[] = {logs(kTipRadiusOutput), KV_FOURTH_SCREEN, KV_FIFTH_SCREEN};
constexpr ed::Entries kFromAxisTypes[] = {ints(kRotaryType + 1, kRotaryType + 2), KV_FOURTH_SCREEN, KV_FIFTH_SCREEN};
#undef KV_FOURTH_SCREEN
#undef KV_FIFTH_SCREEN
/* listing commentary (runtim.cpp) */
constexpr ed::Entries kFromKind[] = {ints(kMachineType)};

/* motion G codes and rapid traverse (mot200.cpp) */
constexpr ed::Entries kFromFineCodes[] = {ints(kCodeValid + kFineClwCode, kCodeValid + kFineCclwCode),
                                          ints(kCodeValid + kFineTraverseCode), ints(kCodeValid + kFineLinearCode)};
constexpr ed::Entries kFromInchMetricCodes[] = {ints(kCodeValid + kInchCode, kCodeValid + kMetricCode)};
constexpr ed::Entries kFromCoarseTraverse[] = {codes(kCoarseTraverseCode)};
constexpr ed::Entries kFromCoarseLinear[] = {codes(kCoarseLinearCode)};
constexpr ed::Entries kFromCoarseClw[] = {codes(kCoarseClwCode)};
constexpr ed::Entries kFromCoarseCclw[] = {codes(kCoarseCclwCode)};
constexpr ed::Entries kFromRapidWithoutWire[] = {codes(kRapidWithoutWire)};
constexpr ed::Entries kFromRapidValue[] = {reals(kRapidTraverseValue)};
constexpr ed::Entries kFromSmallRapidValue[] = {reals(kSmallRapidValue + 1)};
constexpr ed::Entries kFromSmallRapidCodes[] = {logs(kSmallRapidCodes)};
constexpr ed::Entries kFromOptionalRates[] = {logs(kCycleRapid), logs(kSmallRapidCodes)};
constexpr ed::Entries kFromCycleRapid[] = {logs(kCycleRapid)};
constexpr ed::Entries kFromLetterFlags[] = {logs(kRapidWord), logs(kSmallRapidWord)};
constexpr ed::Entries kFromLetters[] = {logs(kRapidWord), texts(kRapidLetters), logs(kSmallRapidWord),
                                        texts(kSmallRapidLetters)};
constexpr ed::Entries kFromModeControl[] = {ints(kAbsIncrMode)};
constexpr ed::Entries kFromDefaultMode[] = {logs(kDefaultIncremental)};
constexpr ed::Entries kFromRotaryMode[] = {logs(kDefaultIncremental), ints(kRotaryIncremental)};
/* a format that the trailing characters tell the mode of, unless it is a punch's nibble radius or
   start angle */
constexpr ed::Entries kFromTrailingMode[] = {ints(kAbsIncrMode), ints(kMachineType), ints(kPunchCyclesValid),
                                             ints(kPunchNibbling)};
/* circular interpolation (mot220.cpp) */
constexpr ed::Entries kFromPlanesOfKind[] = {ints(kMachineType), ints(kEdmAxes)};
constexpr ed::Entries kFromPlaneChoice[] = {ints(kCircularPlanes), ints(kEdmAxes)};
constexpr ed::Entries kFromChosenPlanes[] = {ints(kCircularPlanes)};
constexpr ed::Entries kFromPlaneCodes[] = {ints(kCodeValid + kPlaneCode - 3, kCodeValid + kPlaneCode - 1),
                                           logs(kArcsCircular), ints(kMachineType)};
constexpr ed::Entries kFromArcPlaneCodes[] = {ints(kArcPlaneCode), ints(kCutcomPlaneCode)};
constexpr ed::Entries kFromCircularTypeCode[] = {ints(kCodeValid + kCircularTypeCode)};
constexpr ed::Entries kFromHelical[] = {ints(kHelix)};
constexpr ed::Entries kFromArcs[] = {logs(kArcsCircular)};
constexpr ed::Entries kFromRadius[] = {logs(kArcRadiusAbs), logs(kArcRadiusIncr), logs(kRadiusRequestAbs),
                                       logs(kRadiusRequestIncr)};
/* the punch set-up (cyc500.cpp) */
constexpr ed::Entries kFromPunchSetUp[] = {ints(kPunchNibbling), ints(kPunchCyclesValid)};
constexpr ed::Entries kFromNibbling[] = {ints(kPunchNibbling)};
/* deceleration spans (mot100.cpp) */
constexpr ed::Entries kFromSpansRequired[] = {ints(kMchtolValid)};
constexpr ed::Entries kFromOvershoots[] = {ints(kMchtolValid), reals(kDefaultOvershoot), ints(kOvershootPairs),
                                           reals(kOvershootFeed + 1, kOvershootAmount + kMostOvershootPairs)};
/* the wire EDM set-up */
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
    /* TURRET, LOAD, ADJUST, alignment blocks, merging lathe: turret.h, tmk100.h (tur100.cpp, ldt100.cpp,
       ldt220.cpp, tmk100.cpp, tur300.cpp) */
    {{}, kAdjustSources, nullptr, turret::derive_adjust_validity, "the ADJUST validity in every entry that holds it"},
    {{}, kIndexDirectionSources, nullptr, turret::derive_index_direction, "the index direction's tape and M code control"},
    {{}, kIndexGroupSources, nullptr, turret::derive_index_group, "the index direction group 16"},
    {{}, kToolGroupSources, nullptr, md::derive_tool_groups, "the tool change and adjust groups 17, 18, 20"},
    {{}, kToolRegisterSources, nullptr, turret::derive_tool_register, "the tool code register 26 valid while TURRET or LOAD is"},
    {{}, kCoordinateSources, nullptr, turret::derive_coordinate_output, "the turret's coordinate output"},
    {{}, kTurretFormatSources, nullptr, tmk::derive_turret_direction_format, "format 28 the turret direction code of a lathe's alignment block"},
    {{}, kSequenceMergingSources, nullptr, turret::derive_sequence_merging, "type 3 merging: the dependent head's feed rate and lead characters"},
    {{}, kOpWordSources, nullptr, turret::derive_op_words, "OP/ON and OP/OFF valid while one of their codes is"},
    {{}, kSynchronizationSources, nullptr, turret::derive_synchronization, "type 1 merging: the synchronization codes used while valid"},
    /* machine kind and motion: mchtyp_, axs100_, cyc500_, mot100_ and its editors, rot100_, cmntry_ */
    /* the axes */
    {ints(kLatheSideValid + 4), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kLatheSideValid, 4>, "a production centre's lathe side axis 4 by the arc centre"},
    {ints(kLatheSideValid + 5), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kLatheSideValid, 5>, "a production centre's lathe side axis 5 by the arc centre"},
    {ints(kMillSideValid + 4), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kMillSideValid, 4>, "a production centre's mill side axis 4 by the arc centre"},
    {ints(kMillSideValid + 5), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kMillSideValid, 5>, "a production centre's mill side axis 5 by the arc centre"},
    {ints(kMillSideValid + 6), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kMillSideValid, 6>, "a production centre's mill side axis 6 by the arc centre"},
    {ints(kFmtValid + 1), kind_motion::kFromSides<1>, nullptr, ed::centre_axis_valid_of<1>, "a production centre's axis 1 valid on either side"},
    {ed::texts(kFmtAddress + 1), kind_motion::kFromMillAddress<1>, nullptr, ed::centre_axis_address_of<1>, "a production centre's axis 1 address, the mill side's"},
    {ints(kFmtValid + 2), kind_motion::kFromSides<2>, nullptr, ed::centre_axis_valid_of<2>, "a production centre's axis 2 valid on either side"},
    {ed::texts(kFmtAddress + 2), kind_motion::kFromMillAddress<2>, nullptr, ed::centre_axis_address_of<2>, "a production centre's axis 2 address, the mill side's"},
    {ints(kFmtValid + 3), kind_motion::kFromSides<3>, nullptr, ed::centre_axis_valid_of<3>, "a production centre's axis 3 valid on either side"},
    {ed::texts(kFmtAddress + 3), kind_motion::kFromMillAddress<3>, nullptr, ed::centre_axis_address_of<3>, "a production centre's axis 3 address, the mill side's"},
    {ints(kFmtValid + 4), kind_motion::kFromSides<4>, nullptr, ed::centre_axis_valid_of<4>, "a production centre's axis 4 valid on either side"},
    {ints(kFmtValid + 4), kind_motion::kFromArcCentre, nullptr, ed::of<ed::arc_centre_format, 4>, "format 4 by the arc centre on another machine"},
    {ed::texts(kFmtAddress + 4), kind_motion::kFromMillAddress<4>, nullptr, ed::centre_axis_address_of<4>, "a production centre's axis 4 address, the mill side's"},
    {ints(kFmtValid + 5), kind_motion::kFromSides<5>, nullptr, ed::centre_axis_valid_of<5>, "a production centre's axis 5 valid on either side"},
    {ints(kFmtValid + 5), kind_motion::kFromArcCentre, nullptr, ed::of<ed::arc_centre_format, 5>, "format 5 by the arc centre on another machine"},
    {ed::texts(kFmtAddress + 5), kind_motion::kFromMillAddress<5>, nullptr, ed::centre_axis_address_of<5>, "a production centre's axis 5 address, the mill side's"},
    {ints(kFmtValid + 6), kind_motion::kFromSides<6>, nullptr, ed::centre_axis_valid_of<6>, "a production centre's axis 6 valid on either side"},
    {ints(kFmtValid + 6), kind_motion::kFromArcCentre, nullptr, ed::of<ed::arc_centre_format, 6>, "format 6 by the arc centre on another machine"},
    {ed::texts(kFmtAddress + 6), kind_motion::kFromMillAddress<6>, nullptr, ed::centre_axis_address_of<6>, "a production centre's axis 6 address, the mill side's"},
    {ints(kCentreSimultaneous), kind_motion::kFromCentreMillAxes, nullptr, ed::centre_mill_axes, "a production centre's mill mode axes moving at once"},
    /* linear interpolation */
    {logs(kMirrorZDependent), kind_motion::kFromMirrorX, nullptr, ed::of<ed::dependent_mirror, kMirrorZDependent>, "the dependent head not mirrored about Z while the machine X axis is"},
    {logs(kMirrorXDependent), kind_motion::kFromMirrorZ, nullptr, ed::of<ed::dependent_mirror, kMirrorXDependent>, "the dependent head not mirrored about X while the machine Z axis is"},
    {ints(kMillAxesCopy), kind_motion::kFromMillingAxes, nullptr, ed::mill_axes_copy, "the copy of the axes moving at once"},
    {ints(kRotateValid), kind_motion::kFromAxesOfRotary, nullptr, ed::rotate_of_axes, "ROTATE not valid while no rotary axis moves at once"},
    /* rotary axes */
    {ints(kRotaryPlane + 1), kind_motion::kFromRotate, nullptr, ed::of<ed::rotary_axis_entry, kRotaryPlane + 1>, "the 4th axis's plane, none while ROTATE is not valid"},
    {ints(kRotaryType + 1), kind_motion::kFromRotate, nullptr, ed::of<ed::rotary_axis_entry, kRotaryType + 1>, "the 4th axis's type, none while ROTATE is not valid"},
    {ints(kRotaryPlane + 2), kind_motion::kFromRotateAndTable, nullptr, ed::of<ed::rotary_axis_entry, kRotaryPlane + 2>, "the 5th axis's plane, none without a 5th axis"},
    {ints(kRotaryType + 2), kind_motion::kFromRotateAndTable, nullptr, ed::of<ed::rotary_axis_entry, kRotaryType + 2>, "the 5th axis's type, none without a 5th axis"},
    {ints(kFmtValid + kFourthRegister), kind_motion::kFromRotateAndTable, nullptr, ed::fourth_register, "register 17 by ROTATE and the 4th axis's table"},
    {ints(kFourthValidCopy), kind_motion::kFromFourthRegister, nullptr, ed::fourth_register_copy, "the copy of register 17's validity"},
    {ints(kFmtValid + kFifthRegister), kind_motion::kFromFifthAxisUse, nullptr, ed::fifth_register, "register 18 not valid without a 5th axis, unless C axis grinding holds it"},
    {ed::groups(kRotaryDirectionGroup + 1), kind_motion::kFromDirection<1>, nullptr, ed::of<ed::direction_code_group, 1>, "group 13, the 4th axis's direction M codes"},
    {ed::groups(kRotaryDirectionGroup + 2), kind_motion::kFromDirection<2>, nullptr, ed::of<ed::direction_code_group, 2>, "group 14, the 5th axis's direction M codes"},
    {reals(kAngleIncrement + 1), kind_motion::kFromFourthIncrement, nullptr, ed::of<ed::increment_in_current_form, 1>, "the 4th axis's increment of older data in the current form"},
    {reals(kAngleIncrement + 2), kind_motion::kFromFifthIncrement, nullptr, ed::of<ed::increment_in_current_form, 2>, "the 5th axis's increment of older data in the current form"},
    {ints(kAngleExponent + 1), kind_motion::kFromFourthExponent, nullptr, ed::of<ed::older_exponent, 1>, "the 4th axis's increment exponent, none in the current form"},
    {ints(kAngleExponent + 2), kind_motion::kFromFifthExponent, nullptr, ed::of<ed::older_exponent, 2>, "the 5th axis's increment exponent, none in the current form"},
    {logs(kRotaryWithinTurn + 1), kind_motion::kFromFourthAngles, nullptr, ed::of<ed::within_a_turn, 1>, "the 4th axis's range within a turn"},
    {logs(kRotaryWithinTurn + 2), kind_motion::kFromFifthAngles, nullptr, ed::of<ed::within_a_turn, 2>, "the 5th axis's range within a turn"},
    {logs(kFifthBySign), kind_motion::kFromFifthDirection, nullptr, ed::fifth_by_sign, "the 5th axis turns by the sign of its angle"},
    {ints(kFmtValid + kTipRadiusFormat), kind_motion::kFromTipRadius, nullptr, ed::tip_radius_register, "register 54 valid while the tool tip radius is output"},
    {ed::dims(kPivotGage), kind_motion::kFromAxisTypes, nullptr, ed::pivot_distance, "no pivot distance without a swivelling head"},
    {ed::texts(kFmtAddress + kFourthRegister), kind_motion::kFromIndexCharacter, nullptr, ed::index_character, "register 17's address, a character table's index character"},
    {ints(kFmtDigits + kFourthRegister), kind_motion::kFromTable, nullptr, ed::of<ed::address_only_field, 0>, "register 17 an address-only register of a character table"},
    {ints(kFmtDecimals + kFourthRegister), kind_motion::kFromTable, nullptr, ed::of<ed::address_only_field, 1>, "register 17 an address-only register of a character table"},
    {ints(kFmtZero + kFourthRegister), kind_motion::kFromTable, nullptr, ed::of<ed::address_only_field, 2>, "register 17 an address-only register of a character table"},
    {ints(kFmtSign + kFourthRegister), kind_motion::kFromTable, nullptr, ed::of<ed::address_only_field, 3>, "register 17 an address-only register of a character table"},
    {logs(kFmtPoint + kFourthRegister), kind_motion::kFromTable, nullptr, ed::of<ed::address_only_field, 4>, "register 17 an address-only register of a character table"},
    {logs(kFmtAddressOnly + kFourthRegister), kind_motion::kFromTable, nullptr, ed::of<ed::address_only_field, 5>, "register 17 an address-only register of a character table"},
    {ints(kToolAxisMethod), kind_motion::kFromToolAxis, nullptr, ed::tool_axis_unused, "no tool axis on a polar production centre and with a table"},
    {logs(kCommentaryItem + 4), kind_motion::kFromKind, nullptr, ed::lathe_commentary, "a lathe's commentary has no third coordinate"},
    /* motion G codes and rapid traverse */
    {ints(kFineCoarseValid), kind_motion::kFromFineCodes, nullptr, ed::fine_codes_used, "a fine motion code is valid"},
    {ed::groups(kInchMetricGroup), kind_motion::kFromInchMetricCodes, nullptr, ed::inch_metric_group, "group 10, inch and metric G codes"},
    {codes(kTraverseCode), kind_motion::kFromCoarseTraverse, nullptr, ed::code_copy<kCoarseTraverseCode, kTraverseCode>, "the default traverse code, the coarse one"},
    {codes(kLinearCode), kind_motion::kFromCoarseLinear, nullptr, ed::code_copy<kCoarseLinearCode, kLinearCode>, "the default linear code, the coarse one"},
    {codes(kClwCode), kind_motion::kFromCoarseClw, nullptr, ed::code_copy<kCoarseClwCode, kClwCode>, "the default clockwise code, the coarse one"},
    {codes(kCclwCode), kind_motion::kFromCoarseCclw, nullptr, ed::code_copy<kCoarseCclwCode, kCclwCode>, "the default counter-clockwise code, the coarse one"},
    {codes(kRapidWithoutWireCopy), kind_motion::kFromRapidWithoutWire, nullptr, ed::code_copy<kRapidWithoutWire, kRapidWithoutWireCopy>, "the copy of the rapid motion without wire"},
    {reals(kRapidGNumber), kind_motion::kFromRapidValue, nullptr, ed::rapid_traverse_number, "code 1's number, the coarse traverse code's"},
    {reals(kSmallRapidValue), kind_motion::kFromSmallRapidCodes, nullptr, ed::of<ed::small_rapid_value, 0>, "code 13's number -1.0 while the small moves' codes are not used"},
    {reals(kSmallRapidValue + 1), kind_motion::kFromSmallRapidCodes, nullptr, ed::of<ed::small_rapid_value, 1>, "code 15's number -1.0 while the small moves' codes are not used"},
    {reals(kSmallRapidGNumber), kind_motion::kFromSmallRapidValue, nullptr, ed::small_rapid_number, "the small moves' coarse rapid number, code 15's"},
    {ints(kSmallRapidCodesUsed), kind_motion::kFromSmallRapidCodes, nullptr, ed::of<ed::small_rapid_code_used, 0>, "the small moves' codes used"},
    {ints(kSmallRapidCodesUsed + 1), kind_motion::kFromSmallRapidCodes, nullptr, ed::of<ed::small_rapid_code_used, 1>, "the small moves' codes used"},
    {ints(kSmallRapidCodesUsed + 2), kind_motion::kFromSmallRapidCodes, nullptr, ed::of<ed::small_rapid_code_used, 2>, "the small moves' codes used"},
    {ints(kOptionalRatesUsed), kind_motion::kFromOptionalRates, nullptr, ed::optional_rates, "an optional rapid rate is used"},
    {ints(kFmtValid + kCycleRapidFormat), kind_motion::kFromCycleRapid, nullptr, ed::cycle_rapid_register, "register 55 valid while the canned cycle rapid rate is output"},
    {ints(kFmtValid + kLettersFormat), kind_motion::kFromLetterFlags, nullptr, ed::letters_register, "register 57 valid while a rapid code is letters only"},
    {ed::texts(kFmtAddress + kLettersFormat), kind_motion::kFromLetters, nullptr, ed::letters_address, "register 57's address, the letters-only rapid code"},
    {ints(kAbsoluteAvailable), kind_motion::kFromModeControl, nullptr, ed::absolute_available, "absolute mode available by the mode output control"},
    {ints(kIncrementalAvailable), kind_motion::kFromModeControl, nullptr, ed::incremental_available, "incremental mode available by the mode output control"},
    {logs(kModeByWords), kind_motion::kFromModeControl, nullptr, ed::mode_by_words, "the words tell the mode"},
    {logs(kDefaultIncremental), kind_motion::kFromModeControl, nullptr, ed::default_mode, "the default mode while only one mode is available"},
    {logs(kAxisIncremental + 1), kind_motion::kFromDefaultMode, nullptr, ed::of<ed::axis_mode, 1>, "the X axis's mode, the default mode"},
    {logs(kAxisIncremental + 2), kind_motion::kFromDefaultMode, nullptr, ed::of<ed::axis_mode, 2>, "the Y axis's mode, the default mode"},
    {logs(kAxisIncremental + 3), kind_motion::kFromDefaultMode, nullptr, ed::of<ed::axis_mode, 3>, "the Z axis's mode, the default mode"},
    {logs(kRotaryAxisIncremental + 1), kind_motion::kFromRotaryMode, nullptr, ed::of<ed::rotary_axis_mode, 1>, "the 4th axis's mode"},
    {logs(kRotaryAxisIncremental + 2), kind_motion::kFromRotaryMode, nullptr, ed::of<ed::rotary_axis_mode, 2>, "the 5th axis's mode"},
    {ints(kFmtValid + kModeRegister), kind_motion::kFromModeControl, nullptr, ed::mode_register, "register 38 valid while a G code tells the mode"},
    {ints(kCodeValid + kAbsModeCode), kind_motion::kFromModeControl, nullptr, ed::of<ed::mode_code, kAbsModeCode>, "the absolute mode code not valid while no G code tells the mode"},
    {ints(kCodeValid + kIncrModeCode), kind_motion::kFromModeControl, nullptr, ed::of<ed::mode_code, kIncrModeCode>, "the incremental mode code not valid while no G code tells the mode"},
    {ed::groups(kModeGroup), kind_motion::kFromModeControl, nullptr, ed::mode_group, "group 8 valid while a G code tells the mode"},
    {logs(kFmtTrailRequired + 1), kind_motion::kFromTrailingMode, nullptr, ed::of<ed::trailing_required, 1>, "format 1 requires the trailing characters that tell the mode"},
    {logs(kFmtTrailRequired + 2), kind_motion::kFromTrailingMode, nullptr, ed::of<ed::trailing_required, 2>, "format 2 requires the trailing characters that tell the mode"},
    {logs(kFmtTrailRequired + 3), kind_motion::kFromTrailingMode, nullptr, ed::of<ed::trailing_required, 3>, "format 3 requires the trailing characters that tell the mode"},
    {logs(kFmtTrailRequired + 4), kind_motion::kFromTrailingMode, nullptr, ed::of<ed::trailing_required, 4>, "format 4 requires the trailing characters that tell the mode"},
    {logs(kFmtTrailRequired + 5), kind_motion::kFromTrailingMode, nullptr, ed::of<ed::trailing_required, 5>, "format 5 requires the trailing characters that tell the mode"},
    {logs(kFmtTrailRequired + 6), kind_motion::kFromTrailingMode, nullptr, ed::of<ed::trailing_required, 6>, "format 6 requires the trailing characters that tell the mode"},
    /* circular interpolation */
    {ints(kCircularPlanes), kind_motion::kFromPlanesOfKind, nullptr, ed::circular_planes, "the plane choice of a lathe and of an EDM, XY"},
    {ints(kCodeValid + kPlaneCode - 1), kind_motion::kFromPlaneChoice, nullptr, ed::of<ed::unused_plane_code, 1>, "the YZ plane code not valid while the plane choice leaves YZ out"},
    {ints(kCodeValid + kPlaneCode - 2), kind_motion::kFromPlaneChoice, nullptr, ed::of<ed::unused_plane_code, 2>, "the ZX plane code not valid while the plane choice leaves ZX out"},
    {ints(kCodeValid + kPlaneCode - 3), kind_motion::kFromPlaneChoice, nullptr, ed::of<ed::unused_plane_code, 3>, "the XY plane code not valid while the plane choice leaves XY out"},
    {logs(kPlaneLookedAt + 1), kind_motion::kFromChosenPlanes, nullptr, ed::of<ed::plane_not_looked_at, 1>, "the YZ plane to be looked at again after another plane choice"},
    {logs(kPlaneLookedAt + 2), kind_motion::kFromChosenPlanes, nullptr, ed::of<ed::plane_not_looked_at, 2>, "the ZX plane to be looked at again after another plane choice"},
    {logs(kPlaneLookedAt + 3), kind_motion::kFromChosenPlanes, nullptr, ed::of<ed::plane_not_looked_at, 3>, "the XY plane to be looked at again after another plane choice"},
    {ints(kArcPlaneCode), kind_motion::kFromPlaneCodes, nullptr, ed::arc_plane_code, "a plane code of circular interpolation is valid"},
    {ed::groups(kPlaneSelectGroup), kind_motion::kFromArcPlaneCodes, nullptr, ed::plane_select_group, "group 4, plane select, from circular interpolation's and CUTCOM's plane codes"},
    {ed::groups(kCircularTypeGroup), kind_motion::kFromCircularTypeCode, nullptr, ed::circular_type_group, "group 19, circular type code"},
    {ints(kHelixWord), kind_motion::kFromHelical, nullptr, ed::helix_word, "the HELIX word from the helical output"},
    {ints(kFmtValid + kCircleFormat), kind_motion::kFromArcs, nullptr, ed::circle_format, "format 41 not valid while arcs are linear"},
    {ints(kFmtValid + kCircleRadiusFormat), kind_motion::kFromRadius, nullptr, ed::radius_format, "format 62 valid while a mode uses the circle radius"},
    {{}, kind_motion::kFromPunchSetUp, nullptr, ed::punch_formats, "a punch's nibble formats 4, 5, 6, 16 and 61"},
    {{}, kind_motion::kFromNibbling, nullptr, ed::punch_nibbling, "the nibbling type's copy, I(1647)"},
    {logs(kDecelSpans), kind_motion::kFromSpansRequired, nullptr, ed::deceleration_flag, "deceleration spans required while MCHTOL's entry is 1"},
    {reals(kOvershootFeed), kind_motion::kFromOvershoots, nullptr, ed::default_overshoot_feed, "the default overshoot's feed rate from the overshoot table"},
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
