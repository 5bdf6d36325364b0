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
