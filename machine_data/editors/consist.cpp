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
   spn230.cpp, seq100.cpp): the inputs of their rules. */
namespace family_a {
using namespace md::names;
using ed::codes;
using ed::ints;
using ed::logs;
using ed::reals;

constexpr ed::Entries kCoolntRefusal[] = {ints(kMachineType), ints(kCoolntValid)};
constexpr ed::Entries kSpindlRefusal[] = {ints(kMachineType), ints(kSpindlValid)};
constexpr ed::Entries kFlushRefusal[] = {ints(kMachineType), ints(kFlushValid)};
constexpr ed::Entries kCoolantGroup[] = {ints(kMachineType), ints(kCoolntValid), ints(kFlushValid)};
constexpr ed::Entries kModeGroup[] = {ints(kMachineType), ints(kSpindlValid),         ints(kRpmWord),
                                      ints(kSfmValid),    ints(kSmmValid),            ints(kCodeValid + 114),
                                      ints(kCodeValid + 115), ints(kCodeValid + 411)};
constexpr ed::Entries kSRegister[] = {ints(kMachineType), ints(kSpindlValid), ints(kRpmWord), ints(kFlushValid)};
constexpr ed::Entries kOrient[] = {ints(kSpindlValid), ints(kOrientWord)};
constexpr ed::Entries kInhibit[] = {ints(kSpindlValid), ints(kSfmValid), ints(kSmmValid), ints(kCodeValid + 263)};
constexpr ed::Entries kCancel[] = {ints(kSpindlValid), ints(kSfmValid), ints(kSmmValid), ints(kCodeValid + 264)};
constexpr ed::Entries kDirectionGroup[] = {ints(kSpindlValid), logs(kSpindleDirByMCode), logs(kSpindleDirOffTape)};
constexpr ed::Entries kWithS[] = {ints(kSpindlValid), logs(kSpindleDirOffTape), logs(kDirWithS), logs(kDirBeforeS),
                                  logs(kDirAfterS)};
constexpr ed::Entries kOnCode[] = {ints(kSpindlValid), logs(kSpindleDirOffTape), logs(kSpindleDirByMCode),
                                   codes(123, 124),    reals(kDirClw),           reals(kDirCclw),
                                   reals(kDirOn)};
constexpr ed::Entries kHoldRanges[] = {ints(kSpindlValid), ints(kRangeWord), logs(kRpmOddEven), logs(kRangeBySign),
                                       ints(kSpindleRanges)};
constexpr ed::Entries kRangeGroup[] = {ints(kSpindlValid), ints(kRangeWord), logs(kRangeByMCode)};
constexpr ed::Entries kCombinedCode[] = {ints(kSpindlValid), ints(kRangeWord), logs(kRangeWithDir),
                                         ints(kSpindleRanges)};
/* a production centre's working set: the slot of each mode, r = 1..6 */
template <int32_t lathe, int32_t mill, char kind = 'R'>
constexpr ed::Entries kWorkingCopy[] = {ints(kSpindlValid), ints(kCentreFlag), logs(kPairedMdf),
                                        ints(kCentreSpindles), {kind, lathe, lathe}, {kind, mill, mill}};
constexpr ed::Entries kSeqnoWord[] = {ints(kSeqnoValid)};
constexpr ed::Entries kLargestNumber[] = {ints(kSeqnoValid), ints(kFmtDigits + 46), ints(kFmtDecimals + 46),
                                          reals(kMaxSequence)};
constexpr ed::Entries kIncrement[] = {ints(kSeqnoValid), ints(kFmtDigits + 46), ints(kFmtDecimals + 46),
                                     reals(kSeqIncrement)};
constexpr ed::Entries kFirstNumber[] = {ints(kSeqnoValid), ints(kFmtDigits + 46), ints(kFmtDecimals + 46),
                                        reals(kMaxSequence), reals(kSeqInitial)};
constexpr ed::Entries kMacallWord[] = {ints(kMacallValid)};
/* user word n */
template <int32_t n>
constexpr ed::Entries kUserWord[] = {ints(kUsercmValid), ints(kUserWordCode + n)};
constexpr ed::Entries kUserFormat[] = {ints(kUsercmValid), ints(kUserWordCode + 1, kUserWordCode + 25),
                                       ints(kUserWordFormat + 1, kUserWordFormat + 25)};
} // namespace family_a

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
    /* FAMILY: spindle, coolant, STAN and FLUSH, SEQNO, MACALL, USERCM (col100.h, spindle.h, commands.h) */
    {ints(kCoolntValid), family_a::kCoolntRefusal, nullptr, col::coolant_refused, "COOLNT not valid on a wire EDM"},
    {ints(kSpindlValid), family_a::kSpindlRefusal, nullptr, spn::spindle_refused, "SPINDL not valid on a wire EDM"},
    {ints(kFlushValid), family_a::kFlushRefusal, nullptr, cmd::flush_refused, "FLUSH not valid off a wire EDM"},
    {ints(kGroupValid + 12), family_a::kCoolantGroup, nullptr, col::coolant_group,
     "group 12 valid while COOLNT is (FLUSH on a wire EDM)"},
    {ints(kGroupValid + 7), family_a::kModeGroup, nullptr, spn::mode_group, "group 7 from SPINDL and its speed modes"},
    {ints(kFmtValid + kSpindleFormat), family_a::kSRegister, spn::s_register_derived, spn::s_register,
     "register 25 valid while SPINDL and RPM are (FLUSH on a wire EDM)"},
    {ints(kFmtValid + kOrientFormat), family_a::kOrient, spn::spindl_valid, spn::orient_format,
     "format 56, the orient angle, in use while ORIENT is valid"},
    {ints(kSfmInhibitWord), family_a::kInhibit, spn::css_reached, spn::inhibit_selector,
     "the SFM inhibit selector from code 263's validity"},
    {ints(kSfmAllowWord), family_a::kCancel, spn::css_reached, spn::cancel_selector,
     "the SFM inhibit cancel selector from code 264's validity"},
    {ints(kGroupValid + 11), family_a::kDirectionGroup, spn::spindl_valid, spn::direction_group,
     "group 11 valid while an M code controls a tape controlled direction"},
    {logs(kDirWithS), family_a::kWithS, spn::direction_tape_controlled, spn::direction_with_s,
     "the direction code with the S code when neither before nor after it"},
    {codes(122), family_a::kOnCode, spn::direction_by_m_code, spn::on_code,
     "the default ON code a copy of the code of its direction"},
    {ints(kSpindleRanges), family_a::kHoldRanges, spn::ranges_reached, spn::hold_ranges,
     "at most 6 ranges with odd/even or signed RPM codes"},
    {ints(kGroupValid + 15), family_a::kRangeGroup, spn::ranges_reached, spn::range_group,
     "group 15 valid while M codes select the range"},
#define FAMILY_A_COMBINED(n)                                                                                   \
    {ints(kCodeValid + n), family_a::kCombinedCode, spn::ranges_reached, spn::combined_code<n>,                \
     "combined range and direction code " #n " valid for a range in use"}
    FAMILY_A_COMBINED(134), FAMILY_A_COMBINED(135), FAMILY_A_COMBINED(136), FAMILY_A_COMBINED(137),
    FAMILY_A_COMBINED(138), FAMILY_A_COMBINED(139), FAMILY_A_COMBINED(140), FAMILY_A_COMBINED(141),
    FAMILY_A_COMBINED(142), FAMILY_A_COMBINED(143), FAMILY_A_COMBINED(144), FAMILY_A_COMBINED(145),
    FAMILY_A_COMBINED(146), FAMILY_A_COMBINED(147), FAMILY_A_COMBINED(148), FAMILY_A_COMBINED(149),
    FAMILY_A_COMBINED(150), FAMILY_A_COMBINED(151), FAMILY_A_COMBINED(152), FAMILY_A_COMBINED(153),
#undef FAMILY_A_COMBINED
#define FAMILY_A_WORKING(r)                                                                                    \
    {reals(kRangeMaxRpm + r), family_a::kWorkingCopy<kLatheMaxRpm + r, kMillMaxRpm + r>, spn::working_set_held,  \
     spn::working_copy<'R', kRangeMaxRpm + r, kLatheMaxRpm + r, kMillMaxRpm + r>,                                \
     "a production centre's maximum RPM of range " #r " from its mode's"},                                       \
    {reals(kRangeMinRpm + r), family_a::kWorkingCopy<kLatheMinRpm + r, kMillMinRpm + r>, spn::working_set_held,  \
     spn::working_copy<'R', kRangeMinRpm + r, kLatheMinRpm + r, kMillMinRpm + r>,                                \
     "a production centre's minimum RPM of range " #r " from its mode's"},                                       \
    {reals(kModeRangeCode + r), family_a::kWorkingCopy<kLatheRangeCode + r, kMillRangeCode + r, 'I'>,             \
     spn::working_set_held, spn::working_copy<'I', kModeRangeCode + r, kLatheRangeCode + r, kMillRangeCode + r>, \
     "a production centre's range code value of range " #r " from its mode's"}
    FAMILY_A_WORKING(1), FAMILY_A_WORKING(2), FAMILY_A_WORKING(3),
    FAMILY_A_WORKING(4), FAMILY_A_WORKING(5), FAMILY_A_WORKING(6),
#undef FAMILY_A_WORKING
    {ints(kFmtValid + 46), family_a::kSeqnoWord, nullptr, seq::sequence_format, "format 46 in use while SEQNO is valid"},
    {reals(kMaxSequence), family_a::kLargestNumber, seq::seqno_valid, seq::largest_number,
     "the largest sequence number within format 46"},
    {reals(kSeqIncrement), family_a::kIncrement, seq::seqno_valid, seq::increment,
     "the sequence number increment within format 46"},
    {reals(kSeqInitial), family_a::kFirstNumber, seq::seqno_valid, seq::first_number,
     "the first sequence number at most the largest"},
    {ints(kMacstValid), family_a::kMacallWord, nullptr, seq::call_word<kMacstValid>, "MACST as valid as MACALL"},
    {ints(kMacndValid), family_a::kMacallWord, nullptr, seq::call_word<kMacndValid>, "MACND as valid as MACALL"},
    {ints(kFmtValid + 47), family_a::kMacallWord, nullptr, seq::call_format<47>, "format 47 in use while MACALL is valid"},
    {ints(kFmtValid + 48), family_a::kMacallWord, nullptr, seq::call_format<48>, "format 48 in use while MACALL is valid"},
    {ints(kFmtValid + 49), family_a::kMacallWord, nullptr, seq::call_format<49>, "format 49 in use while MACALL is valid"},
    {ints(kFmtValid + 50), family_a::kMacallWord, seq::macall_not_valid, seq::call_format_off<50>,
     "format 50 not in use while MACALL is not valid"},
    {ints(kFmtValid + 60), family_a::kMacallWord, seq::macall_not_valid, seq::call_format_off<60>,
     "format 60 not in use while MACALL is not valid"},
#define FAMILY_A_WORD(n)                                                                                       \
    {texts(kUserWordAddress + n), family_a::kUserWord<n>, seq::word_unused<n>,                                    \
     seq::blank_text<kUserWordAddress + n>, "user word " #n " not used: no address"},                            \
    {texts(kWordTrail + n), family_a::kUserWord<n>, seq::word_unused<n>, seq::blank_text<kWordTrail + n>,        \
     "user word " #n " not used: no trailing characters"},                                                      \
    {reals(kUserWordOn + n), family_a::kUserWord<n>, seq::word_unused<n>, seq::zero_code<kUserWordOn + n>,       \
     "user word " #n " not used: no ON code"},                                                                  \
    {reals(kUserWordOff + n), family_a::kUserWord<n>, seq::word_unused<n>, seq::zero_code<kUserWordOff + n>,     \
     "user word " #n " not used: no OFF code"},                                                                 \
    {reals(kUserWordLeft + n), family_a::kUserWord<n>, seq::word_unused<n>, seq::zero_code<kUserWordLeft + n>,   \
     "user word " #n " not used: no LEFT code"},                                                                \
    {reals(kUserWordRight + n), family_a::kUserWord<n>, seq::word_unused<n>, seq::zero_code<kUserWordRight + n>, \
     "user word " #n " not used: no RIGHT code"},                                                               \
    {ints(kUserWordFormat + n), family_a::kUserWord<n>, seq::word_unused<n>,                                      \
     seq::first_buffer<kUserWordFormat + n>, "user word " #n " not used: buffer 66"}
    FAMILY_A_WORD(1), FAMILY_A_WORD(2), FAMILY_A_WORD(3), FAMILY_A_WORD(4), FAMILY_A_WORD(5),
    FAMILY_A_WORD(6), FAMILY_A_WORD(7), FAMILY_A_WORD(8), FAMILY_A_WORD(9), FAMILY_A_WORD(10),
    FAMILY_A_WORD(11), FAMILY_A_WORD(12), FAMILY_A_WORD(13), FAMILY_A_WORD(14), FAMILY_A_WORD(15),
    FAMILY_A_WORD(16), FAMILY_A_WORD(17), FAMILY_A_WORD(18), FAMILY_A_WORD(19), FAMILY_A_WORD(20),
    FAMILY_A_WORD(21), FAMILY_A_WORD(22), FAMILY_A_WORD(23), FAMILY_A_WORD(24), FAMILY_A_WORD(25),
#undef FAMILY_A_WORD
#define FAMILY_A_USER_FORMAT(f)                                                                                \
    {ints(kFmtValid + f), family_a::kUserFormat, seq::usercm_valid, seq::user_format<f>,                        \
     "user format " #f " in use while a word in use has it as its buffer"}
    FAMILY_A_USER_FORMAT(66), FAMILY_A_USER_FORMAT(67), FAMILY_A_USER_FORMAT(68), FAMILY_A_USER_FORMAT(69),
    FAMILY_A_USER_FORMAT(70), FAMILY_A_USER_FORMAT(71), FAMILY_A_USER_FORMAT(72), FAMILY_A_USER_FORMAT(73),
    FAMILY_A_USER_FORMAT(74), FAMILY_A_USER_FORMAT(75),
#undef FAMILY_A_USER_FORMAT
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
