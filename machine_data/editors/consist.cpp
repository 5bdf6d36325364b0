/*
 * The rules of what the editors derive (consist.h), in the order they run: a rule that reads what
 * another derives comes after it. Each rule's function lives in its editor's file and is declared
 * in its editor's header.
 */
#include "machine_data/editors/consist.h"

#include "machine_data/editors/col100.h"
#include "machine_data/editors/commands.h"
#include "machine_data/editors/cycles.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/motion.h"
#include "machine_data/editors/spindle.h"
#include "machine_data/editors/tmk100.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

namespace {

using namespace md::names;
using ed::codes;
using ed::ints;
using ed::logs;
using ed::reals;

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
constexpr ed::Entries kOnCodeSources[] = {codes(123, 124), reals(899)};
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

constexpr ed::Rule kRules[] = {
    /* COOLNT, FLUSH, SPINDL, SEQNO, MACALL, USERCM */
    {"COOLNT not valid on a wire EDM", kKind, col::coolant_refused},
    {"SPINDL and group 7 not valid on a wire EDM", kKind, spn::spindle_refused},
    {"FLUSH not valid off a wire EDM", kKind, cmd::flush_refused},
    {"group 12 from COOLNT's validity (FLUSH's on a wire EDM)", kCoolantSources, col::coolant_group},
    {"group 7 from SPINDL and its speed modes", kSpindleModeSources, spn::mode_group},
    {"register 25 from SPINDL and RPM (FLUSH on a wire EDM)", kSRegisterSources, spn::s_register},
    {"format 56, the orient angle, from ORIENT's validity", kOrientWord, spn::orient_format},
    {"SFM inhibit and cancel selectors from codes 263 and 264", kInhibitSources, spn::inhibit_selectors},
    {"default ON code from the code of its direction", kOnCodeSources, spn::on_code},
    {"range count, group 15 and combined range codes from the range modes", kRangeSources, spn::range_rules},
    {"format 46 in use from SEQNO's validity", kSequenceWord, seq::sequence_format},
    {"sequence numbers held to format 46", kSequenceFormat, seq::sequence_numbers},
    {"MACST, MACND and formats 47 to 50, 60 from MACALL's validity", kCallWord, seq::call_words},
    {"an unused user word holds no data", kUserCodes, seq::unused_words},
    {"user formats in use for the buffers of the user words", kUserFormatSources, seq::user_formats},
    /* CYCLE and its parameters, cycles.h (cyc100.cpp, cyc200.cpp) */
    {"the old RTRCTO type spread into its array", kOldRtrctoSources, cyc::spread_old_rtrcto_type},
    {"RAPTO's format 10 valid while CYCLE outputs it", kRaptoFormatSources, cyc::parameter_format<10>},
    {"FEDTO's format 11 valid while CYCLE outputs it", kFedtoFormatSources, cyc::parameter_format<11>},
    {"RTRCTO's format 12 valid while CYCLE outputs it", kRtrctoFormatSources, cyc::parameter_format<12>},
    {"the step's format 13 valid while CYCLE outputs it", kStepFormatSources, cyc::parameter_format<13>},
    {"the step modifier's format 14 valid while CYCLE outputs it", kStepFormatSources, cyc::parameter_format<14>},
    {"the dwell's format 15 valid while CYCLE outputs it", kDwellFormatSources, cyc::parameter_format<15>},
    {"the bore parameters' format 16 valid while CYCLE outputs one", kBoreFormatSources, cyc::parameter_format<16>},
    /* THREAD and SLOWDN, commands.h (thd100.cpp) */
    {"the formats THREAD's answers use valid while THREAD is", kThreadFormatSources, thd::derive_thread_formats},
    {"SLOWDN's word, format 53, valid while SLOWDN is and outputs it", kSlowdownFormatSources,
     thd::derive_slowdown_format},
    /* TURRET, LOAD, ADJUST, alignment blocks, merging lathe: turret.h, tmk100.h (tur100.cpp, ldt100.cpp,
       ldt220.cpp, tmk100.cpp, tur300.cpp) */
    {"the ADJUST validity in every entry that holds it", kAdjustSources, turret::derive_adjust_validity},
    {"the index direction's tape and M code control", kIndexDirectionSources, turret::derive_index_direction},
    {"the index direction group 16", kIndexGroupSources, turret::derive_index_group},
    {"the tool change and adjust groups 17, 18, 20", kToolGroupSources, md::derive_tool_groups},
    {"the tool code register 26 valid while TURRET or LOAD is", kToolRegisterSources, turret::derive_tool_register},
    {"the turret's coordinate output", kCoordinateSources, turret::derive_coordinate_output},
    {"format 28 the turret direction code of a lathe's alignment block", kTurretFormatSources,
     tmk::derive_turret_direction_format},
    {"type 3 merging: the dependent head's feed rate and lead characters", kSequenceMergingSources,
     turret::derive_sequence_merging},
    {"OP/ON and OP/OFF valid while one of their codes is", kOpWordSources, turret::derive_op_words},
    {"type 1 merging: the synchronization codes used while valid", kSynchronizationSources,
     turret::derive_synchronization},
    /* machine kind and motion: mchtyp_, axs100_, cyc500_, mot100_ and its editors, cmntry_ */
    {"a production centre's working axes from their side copies", kind_motion::kFromCentreKind,
     ed::centre_working_axes},
    {"a production centre's mill mode axes moving at once, I(1396)", kind_motion::kFromCentreMillAxes,
     ed::centre_mill_axes},
    {"a polar production centre uses no tool axis, I(1426)", kind_motion::kFromPolarCentre,
     ed::polar_centre_tool_axis},
    {"a lathe's commentary has no third coordinate, L(390)", kind_motion::kFromKindAlone, ed::lathe_commentary},
    {"a fine motion code is valid, I(1049)", kind_motion::kFromFineCodes, ed::fine_codes_used},
    {"group 10, inch and metric G codes", kind_motion::kFromInchMetricCodes, ed::inch_metric_group},
    {"an optional rapid rate is used, I(1137)", kind_motion::kFromOptionalRates, ed::optional_rates},
    {"the circular planes of a lathe and an EDM, I(7)", kind_motion::kFromPlanesOfKind, ed::circular_planes},
    {"the plane codes of the planes not chosen", kind_motion::kFromPlaneChoice, ed::unused_plane_codes},
    {"a plane code of circular interpolation is valid, I(1402)", kind_motion::kFromPlaneCodes, ed::arc_plane_code},
    {"group 4, plane select G codes", kind_motion::kFromArcPlaneCode, ed::plane_select_group},
    {"group 19, circular type code", kind_motion::kFromCircularTypeCode, ed::circular_type_group},
    {"the HELIX word from the helical output", kind_motion::kFromHelical, ed::helix_word},
    {"a punch's nibble formats 4, 5, 6, 16 and 61", kind_motion::kFromPunchSetUp, ed::punch_formats},
    {"the nibbling type's copy, I(1647)", kind_motion::kFromNibbling, ed::punch_nibbling},
    {"deceleration spans required, L(689), while I(792) is 1", kind_motion::kFromSpansRequired,
     ed::deceleration_flag},
    {"a four-axis wire EDM's wire height format 14 valid while output", kind_motion::kFromWireHeight,
     ed::wire_height_validity},
    /* CUTCOM, cycles.h (ccm100.cpp): after the plane code of circular interpolation, I(1402) */
    {"groups 6 and 4 and the formats of CUTCOM's control type", kCutcomSources, ccm::derive_control_type},
};

} // namespace

std::span<const ed::Rule> ed::rules() { return kRules; }

void ed::derive_changed(const Visit &visit)
{
    for (const Rule &r : kRules)
        if (r.derive && visit.changed(r.sources))
            r.derive();
}

void ed::run_deriving(void (*routine)())
{
    const Visit visit;
    routine();
    derive_changed(visit);
}

void ed::make_consistent()
{
    for (const Rule &r : kRules)
        if (r.derive)
            r.derive();
}

extern "C" void mdcons_(void) { ed::make_consistent(); }
