/*
 * The rules of what the editors derive (consist.h), in the order they run: a rule that reads what
 * another derives comes after it. Each rule's function lives in its editor's file and is declared
 * in its editor's header.
 */
#include "machine_data/editors/consist.h"

#include <algorithm>
#include <array>
#include <cstddef>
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

// Each set must name whatever its rule's condition and derivation read: settle() reruns a rule
// only when one of these entries differs from what the rule last saw, so an entry left out is a
// change that goes unnoticed. I(kCoolntValid) is the rule's target as well as an input, so the
// refusal is looked at both when the machine type changes and when COOLNT is set again on the same
// machine.
constexpr ed::Entries kCoolntRefusal[] = {ints(kMachineType), ints(kCoolntValid)};
// The target is an input here too. The rule stands before those of group 7 and register 25, which
// read SPINDL's validity: when the machine becomes a wire EDM, SPINDL is refused first and both
// see the refusal in the same pass.
constexpr ed::Entries kSpindlRefusal[] = {ints(kMachineType), ints(kSpindlValid)};
// The machine test runs the other way for FLUSH, which is refused on a machine that is not a wire
// EDM. The rule comes ahead of group 12 and register 25, since both read FLUSH's validity.
constexpr ed::Entries kFlushRefusal[] = {ints(kMachineType), ints(kFlushValid)};
// Group 12 has two possible owners, picked by the machine type: FLUSH on a wire EDM, COOLNT
// elsewhere. Both validities are named although one of them counts at a time, because the other
// takes over as soon as the machine type changes.
constexpr ed::Entries kCoolantGroup[] = {ints(kMachineType), ints(kCoolntValid), ints(kFlushValid)};
// The code entries are validities, not code numbers: making code 114, 115 or 411 valid or not
// valid runs the rule, while giving one of them another number does not.
constexpr ed::Entries kModeGroup[] = {ints(kMachineType), ints(kSpindlValid),         ints(kRpmWord),
                                      ints(kSfmValid),    ints(kSmmValid),            ints(kCodeValid + 114),
                                      ints(kCodeValid + 115), ints(kCodeValid + 411)};
// Register 25 serves SPINDL's RPM output, or FLUSH on a wire EDM. Its rule has a condition, so
// while neither case applies the rule is looked at but writes nothing, and the register's validity
// stays as it was answered.
constexpr ed::Entries kSRegister[] = {ints(kMachineType), ints(kSpindlValid), ints(kRpmWord), ints(kFlushValid)};
// SPINDL's validity is there for the condition, ORIENT's for the formula. When SPINDL stops being
// valid the changed input is noted but nothing is derived, so format 56 keeps its last state.
constexpr ed::Entries kOrient[] = {ints(kSpindlValid), ints(kOrientWord)};
// The first three entries decide whether constant surface speed is reached, the last is what the
// selector follows. The condition's entries matter as much as the formula's: were SFM left out,
// making it valid would not derive the selector until code 263 changed too.
constexpr ed::Entries kInhibit[] = {ints(kSpindlValid), ints(kSfmValid), ints(kSmmValid), ints(kCodeValid + 263)};
// The same shape as kInhibit with code 264 in place of 263. Two sets rather than one keep the
// selectors apart: a change to one code's validity does not rewrite the other code's selector.
constexpr ed::Entries kCancel[] = {ints(kSpindlValid), ints(kSfmValid), ints(kSmmValid), ints(kCodeValid + 264)};
// Group 11 needs both answers: that the direction is under tape control and that an M code gives
// it. The rule is conditional on SPINDL being valid, so the group is left alone while SPINDL is
// not.
constexpr ed::Entries kDirectionGroup[] = {ints(kSpindlValid), logs(kSpindleDirByMCode), logs(kSpindleDirOffTape)};
// The before, with and after flags place the direction code relative to the S code. The with flag
// is target and input at once: clearing it by hand while neither of the others is set runs the
// rule again, which puts it back.
constexpr ed::Entries kWithS[] = {ints(kSpindlValid), logs(kSpindleDirOffTape), logs(kDirWithS), logs(kDirBeforeS),
                                  logs(kDirAfterS)};
// Code 122 is a copy, so the codes it may be copied from (123 and 124) are inputs together with
// the direction numbers that choose between them. Code 122 itself is not named: an answer given to
// it stands until one of these entries changes.
constexpr ed::Entries kOnCode[] = {ints(kSpindlValid), logs(kSpindleDirOffTape), logs(kSpindleDirByMCode),
                                   codes(123, 124),    reals(kDirClw),           reals(kDirCclw),
                                   reals(kDirOn)};
// The number of ranges is limited in place, so it is input and target. With odd/even codes and a
// count set to 8, the rule runs and lowers it to 6; settle() then records the inputs with 6 in
// them, and the next pass finds nothing changed.
constexpr ed::Entries kHoldRanges[] = {ints(kSpindlValid), ints(kRangeWord), logs(kRpmOddEven), logs(kRangeBySign),
                                       ints(kSpindleRanges)};
// Group 15 follows the choice of M codes for the range. SPINDL's validity and the RANGE word are
// named for the condition ranges_reached, which the limit on the ranges and the combined codes
// share.
constexpr ed::Entries kRangeGroup[] = {ints(kSpindlValid), ints(kRangeWord), logs(kRangeByMCode)};
// One set serves the twenty rules of codes 134 to 153. It reads the number of ranges, so those
// rules stand after the one that limits the count to 6: with a count lowered from 8, the combined
// codes are judged by 6 in the same pass.
constexpr ed::Entries kCombinedCode[] = {ints(kSpindlValid), ints(kRangeWord), logs(kRangeWithDir),
                                         ints(kSpindleRanges)};
/* a production centre's working set: the slot of each mode, r = 1..6 */
template <int32_t lathe, int32_t mill, char kind = 'R'>
constexpr ed::Entries kWorkingCopy[] = {ints(kSpindlValid), ints(kCentreFlag), logs(kPairedMdf),
                                        ints(kCentreSpindles), {kind, lathe, lathe}, {kind, mill, mill}};
// The rule of format 46 has no condition, so it works in both directions: the format comes into
// use when SEQNO becomes valid and goes out of use when it stops being valid.
constexpr ed::Entries kSeqnoWord[] = {ints(kSeqnoValid)};
// The digits and decimals of format 46 bound the largest number, and the number itself is an
// input. A smaller format or a larger answer therefore both lead back to a number the format can
// hold.
constexpr ed::Entries kLargestNumber[] = {ints(kSeqnoValid), ints(kFmtDigits + 46), ints(kFmtDecimals + 46),
                                          reals(kMaxSequence)};
// The increment is held within format 46 by the same two fields as the largest number, and is its
// own input for the same reason: an answer too large for the format is looked at at once, not at
// the next change of the format.
constexpr ed::Entries kIncrement[] = {ints(kSeqnoValid), ints(kFmtDigits + 46), ints(kFmtDecimals + 46),
                                     reals(kSeqIncrement)};
// The first number may not exceed the largest, so kMaxSequence is an input. The largest number is
// settled by an earlier rule: when fewer digits lower it, the first number is compared with the
// lowered value in the same pass.
constexpr ed::Entries kFirstNumber[] = {ints(kSeqnoValid), ints(kFmtDigits + 46), ints(kFmtDecimals + 46),
                                        reals(kMaxSequence), reals(kSeqInitial)};
// Seven rules hang on this one entry. MACST, MACND and formats 47 to 49 follow MACALL both ways;
// formats 50 and 60 have the condition macall_not_valid, so they are taken out of use with MACALL
// but are not put back when it becomes valid again.
constexpr ed::Entries kMacallWord[] = {ints(kMacallValid)};
/* user word n */
template <int32_t n>
constexpr ed::Entries kUserWord[] = {ints(kUsercmValid), ints(kUserWordCode + n)};
// A user format is in use when some word in use names it as its buffer, which takes all 25 words
// and all 25 buffer numbers to decide. A change to one word thus runs the rules of all ten
// formats, 66 to 75. They follow the rules of the single words, because an unused word's buffer is
// first reset to 66 there.
constexpr ed::Entries kUserFormat[] = {ints(kUsercmValid), ints(kUserWordCode + 1, kUserWordCode + 25),
                                       ints(kUserWordFormat + 1, kUserWordFormat + 25)};
} // namespace family_a

/* THREAD, SLOWDN, CYCLE and its parameters, CUTCOM, punch cycles: commands.h (thd100.cpp), cycles.h
   (cyc100.cpp, cyc200.cpp, cyc500.cpp, ccm100.cpp). */
namespace thread_cycle_cutcom {
using namespace md::names;
using ed::codes;
using ed::ints;
using ed::logs;
using ed::texts;

/* The inputs of several sets in one. */
template <size_t... N>
constexpr auto join(const std::array<ed::Entries, N> &...parts)
{
    // The size is the sum of the parts' sizes, fixed at compile time: kRaptoUse joins 1, 1 and 9
    // entries into 11. At least one part is needed, since a fold over + has no value for an empty
    // pack.
    std::array<ed::Entries, (N + ...)> all{};
    // The place where the next part begins. The comma fold below runs from left to right, so parts
    // of 1, 1 and 9 entries are copied to places 0, 1 and 2, and the offset ends at 11.
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    // The order of the parts is kept and repeated entries are not removed. A repetition does no
    // harm: the value is recorded twice and compared twice.
    return all;
}

/* What the holders of shared formats read (holders.h): the constant surface speed in use and its
   start-up format (and, for format 12, its one block and MAXRPM), a wire EDM's axes and wire
   height, a punch's set-up, THREAD's FINE and variable lead, CUTCOM's type. */
constexpr std::array kCss{ints(kSpindlValid),      ints(kSfmValid),     ints(kSmmValid),
                          ints(kCentreFlag),       logs(kPairedMdf),    ints(kCentreCssSlots, kCentreCssSlots + 3),
                          ints(kCssStartupFormat), logs(kCssRadius),    logs(kCssDiameter)};
// Kept apart from kCss because only format 12's holder depends on the one block form and on
// MAXRPM. Adding them to kCss would run the other shared formats' rules for changes that do not
// concern them.
constexpr std::array kCssMaxRpm{logs(kCssOneBlock), ints(kMaxRpmWord)};
// The machine type as a set of its own, so that it can be joined to others: join() takes arrays,
// not single entries.
constexpr std::array kKind{ints(kMachineType)};
// For settings that depend on how many axes a wire EDM has. The number of axes means something
// only together with the machine type, so the two are named together.
constexpr std::array kEdm{ints(kMachineType), ints(kEdmAxes)};
// Format 14 belongs to the wire height only on a four-axis wire EDM that outputs it, hence the
// three entries: machine type, axes and the output flag. A change to one of them may hand the
// format over to CYCLE's step modifier or take it back.
constexpr std::array kWireHeight{ints(kMachineType), ints(kEdmAxes), logs(kWireHeightOutput)};
// Read by the rule that clears the nibbling type of a punch whose punch cycles are not valid. The
// nibbling type is its target and is not named here, so the rule waits for a change of the machine
// type or of the punch cycles.
constexpr std::array kPunchCycles{ints(kMachineType), ints(kPunchCyclesValid)};
// The punch set-up with the nibbling type added, for format 16 (the punch diameter) and format 61.
// The rule that clears the nibbling type stands before both in the table, so they read the cleared
// value.
constexpr std::array kPunch{ints(kMachineType), ints(kPunchCyclesValid), ints(kPunchNibbling)};
// THREAD's claim on format 21: its FINE word, which counts only while THREAD itself is valid.
constexpr std::array kThreadFine{ints(kThreadValid), ints(kFineWord)};
// THREAD's claim on format 22 is the variable lead. The range from kDecrWord to kIncrWord covers
// the two words with one entry, and it depends on DECR's place being the lower one.
constexpr std::array kThreadLead{ints(kThreadValid), ints(kDecrWord, kIncrWord)};
// The validity of CUTCOM and its type. Nearly everything derived for CUTCOM turns on the type: the
// I,J start-up, the P,Q vectors, AGIECUT and the P and V codes each fix different words, codes and
// formats.
constexpr std::array kCutcom{ints(kCutcomValid), ints(kCutcomType)};
// Joined into the sets of CYCLE's rules, since their conditions ask first whether CYCLE is valid
// at all.
constexpr std::array kCycle{ints(kCycleValid)};

/* THREAD: the lead and format 19's fields, INCR and DECR, the threading M codes; SLOWDN. */
constexpr std::array kLead{ints(kThreadValid), ints(kLeadOutput)};
// One field of format 19, picked by the first entry of that field's table: kLeadField<kFmtDigits>
// watches I(kFmtDigits + kLeadFormat), the digits of format 19. Copies of the digits, decimals,
// zero and sign suppression each get a set of their own, so a change to the digits does not copy
// the decimals again.
template <int32_t field>
constexpr auto kLeadField = join(kLead, std::array{ints(field + kLeadFormat)});
// The decimal point is a logical, in another array than the integer fields, so kLeadField cannot
// express it.
constexpr auto kLeadPoint = join(kLead, std::array{logs(kFmtPoint + kLeadFormat)});
// Read when the lead is output as E or F: the address is then copied from format 19 into
// kLeadAddress, and a new address character there has to run the copy again.
constexpr auto kLeadAddress19 = join(kLead, std::array{texts(kFmtAddress + kLeadFormat)});
// The merging control is an input because a merging lathe may hold format 20's address characters
// itself, so whether K is written depends on the control as well as on the lead.
constexpr auto kKAddress = join(kLead, std::array{ints(kMergingControl)});
// Drives the marker of INCR. The rule runs when INCR or THREAD changes but writes -1 only while
// the word is not output; it does not restore a number when INCR becomes valid again.
constexpr std::array kIncr{ints(kThreadValid), ints(kIncrWord)};
// The same for DECR. Separate sets keep the two words independent, although kThreadLead reads them
// as one range.
constexpr std::array kDecr{ints(kThreadValid), ints(kDecrWord)};
// The turning code's marker is set to -1 while that code is not required, which depends on the
// question about threading M codes as well as on the code's own validity.
constexpr std::array kTurnCode{ints(kThreadValid), logs(kThreadMCode), ints(kCodeValid + kTurnThreadCode)};
// The facing code's counterpart. A lathe may require one of the two codes without the other, so
// each marker watches its own code.
constexpr std::array kFaceCode{ints(kThreadValid), logs(kThreadMCode), ints(kCodeValid + kFaceThreadCode)};
// There is one modality flag for threading but two codes it may come from. The validities tell
// which code is required and the modalities give the value, so both pairs are inputs; a change of
// either code's modality is carried over.
constexpr std::array kThreadingModal{ints(kThreadValid),
                                     logs(kThreadMCode),
                                     ints(kCodeValid + kTurnThreadCode),
                                     ints(kCodeValid + kFaceThreadCode),
                                     ints(kCodeModality + kTurnThreadCode),
                                     ints(kCodeModality + kFaceThreadCode)};
// For format 53, which holds SLOWDN as a word. The G code answer is named because SLOWDN is output
// either by G codes or as a word, and the format is wanted for the second.
constexpr std::array kSlowdown{ints(kSlowdnValid), ints(kSlowdownGCodes)};
// Adds the digits of format 53: the word is its address alone while it has no digits, so giving it
// digits must clear the address-only flag and removing them must set it.
constexpr auto kSlowdownDigits = join(kSlowdown, std::array{ints(kFmtDigits + kSlowdownFormat)});

/* CYCLE: its validity, the drill codes, the parameters' answers and their formats' holders, the
   old RTRCTO type, CAM, the spindle axis and its characters, the step of SWINC controls. */
constexpr auto kCycleOffAPunch = join(kCycle, kKind);
// Drill code i, for i = 0 to 3, each the source of one countersink code. The countersink code is
// not an input, so one entered by hand is kept until its own drill code or CYCLE's validity
// changes; with a single set for all four, editing one drill code would overwrite every
// countersink code.
template <int32_t i>
constexpr auto kDrill = join(kCycle, std::array{codes(kDrillCode + i)});
// Format 10 is shared between RAPTO and the start-up of constant surface speed, so the nine
// entries of kCss are watched besides CYCLE and RAPTO's type. Turning constant surface speed off
// may release the format, turning it on may claim it.
constexpr auto kRaptoUse = join(kCycle, std::array{ints(kRaptoType)}, kCss);
// The same for FEDTO's format 11. The sets of formats 10 to 16 differ in the answer that gives
// CYCLE its claim and in the other settings that may hold the format.
constexpr auto kFedtoUse = join(kCycle, std::array{ints(kFedtoType)}, kCss);
// Format 12 needs the two entries of kCssMaxRpm as well, because constant surface speed uses it in
// the one block form with MAXRPM: 13 entries in all, against 11 for formats 10 and 11.
constexpr auto kRtrctoUse = join(kCycle, std::array{ints(kRtrctoType)}, kCss, kCssMaxRpm);
// The step type decides about format 13 here and about format 14 in the next set, so an answer to
// kCycleStep runs the rules of both formats.
constexpr auto kStepUse = join(kCycle, std::array{ints(kCycleStep)}, kCss);
// Format 14 has three possible holders: CYCLE's step modifier, the wire height of a four-axis wire
// EDM and the start-up of constant surface speed. The entries of all three are joined so that the
// one rule can weigh them together.
constexpr auto kModifierUse = join(kCycle, std::array{ints(kCycleStep)}, kWireHeight, kCss);
// Format 15 has no holder from the wire EDM or the punch in its set, only CYCLE's dwell and
// constant surface speed.
constexpr auto kDwellUse = join(kCycle, std::array{ints(kCycleDwell)}, kCss);
// Format 16 carries either of two bore outputs, NODRAG or BACK, or a punch's punch diameter. The
// punch entries are there because the diameter depends on the punch cycles and on the nibbling
// type.
constexpr auto kBoreUse = join(kCycle, std::array{ints(kNodragOutput), ints(kBackOutput)}, kPunch, kCss);
// The old type is input to 38 rules: 37 that each spread it to one entry of kRtrctoTypes, and a
// last one that marks it done. That one has to stay behind the others, since the mark ends the
// condition old_rtrcto_waiting. In the following pass the 37 rules find the old type changed,
// their condition no longer holds, and the spread types are left as they are.
constexpr auto kOldRtrcto = join(kCycle, std::array{ints(kRtrctoTypeOld)});
// Group 9 belongs to the automatic retract plane, so RTRCTO's type alone decides it once CYCLE is
// valid. The old type is not read here; it has been dealt with by the rules before.
constexpr auto kRetractType = join(kCycle, std::array{ints(kRtrctoType)});
// Format 58 follows CAM while CYCLE is valid. When CYCLE is not valid the condition keeps the rule
// from writing, whatever CAM says.
constexpr auto kCam = join(kCycle, std::array{ints(kCamWord)});
// The spindle axis and the three characters to choose from, at chars + 1 for X, chars + 2 for Y
// and chars + 3 for Z. Naming all three means that a new character for an axis reaches the
// format's address at once if that axis is the spindle axis.
template <int32_t chars>
constexpr auto kAxis = join(kCycle, std::array{ints(kCycleSpindleAxis), texts(chars + 1, chars + 3)});
// The address may be written only while CYCLE is the holder of format 10, so the set carries
// RAPTO's type and kCss again: when constant surface speed lets go of the format, the axis's
// character has to be put back.
constexpr auto kRaptoAxis = join(kAxis<kRaptoAxisChars>, std::array{ints(kRaptoType)}, kCss);
// FEDTO's characters and format 11, on the same pattern as RAPTO's.
constexpr auto kFedtoAxis = join(kAxis<kFedtoAxisChars>, std::array{ints(kFedtoType)}, kCss);
// As for format 12's validity, the one block form and MAXRPM are added, so the address rule
// notices the same changes of holder as the validity rule does.
constexpr auto kRtrctoAxis = join(kAxis<kRtrctoAxisChars>, std::array{ints(kRtrctoType)}, kCss, kCssMaxRpm);
// The characters read here may themselves be derived: for SWINC, earlier rules write them, such as
// "(TD" for the axis in use. The address rule follows those in the table and so copies the new
// characters in the same pass.
constexpr auto kStepAxis = join(kAxis<kStepAxisChars>, std::array{ints(kCycleStep)}, kCss);
// The wire height is named because it can own both format 14 and the characters of an axis. The
// characters are settled by the shared rules of C(344 + a), which come before this address.
constexpr auto kModifierAxis = join(kAxis<kModifierAxisChars>, std::array{ints(kCycleStep)}, kWireHeight, kCss);
// The trailing character, the address length and the trailing flag of format 13 read this set. The
// first two are written for SWINC alone, while the flag is also derived for other step types, so
// that leaving SWINC can clear it.
constexpr auto kStepSwinc = join(kCycle, std::array{ints(kCycleStep)}, kCss);
// The same three fields for format 14, with the wire height added: SWINC's modifier characters may
// not be forced on a format that the wire height holds.
constexpr auto kModifierSwinc = join(kCycle, std::array{ints(kCycleStep)}, kWireHeight, kCss);
// Adds the spindle axis, because SWINC's opening characters go to the entry of that axis. Changing
// the axis from X to Z makes the rule for Z apply and the one for X stop applying.
constexpr auto kStepSwincAxis = join(kStepSwinc, std::array{ints(kCycleSpindleAxis)});
// The modifier's counterpart. It is not used by a rule directly but extended in namespace shared
// with the wire height format's address, which may be what the characters are taken from.
constexpr auto kModifierSwincAxis = join(kModifierSwinc, std::array{ints(kCycleSpindleAxis)});

/* The punch set-up. */
constexpr std::array kNibbling{ints(kMachineType), ints(kPunchNibbling)};

/* CUTCOM, and the settings that share formats 21 and 22 with it. */
constexpr auto kFirstUse = join(kEdm, kThreadFine, kCutcom);
// Format 22 has more claimants than format 21: the variable lead, CUTCOM, a wire EDM, the punch
// cycles and constant surface speed. kCutcomGroup is itself derived, so the rule of group 6 comes
// first in the table.
constexpr auto kSecondUse = join(kEdm, std::array{ints(kPunchCyclesValid)}, kThreadLead, kCutcom,
                                 std::array{ints(kCutcomGroup)}, kCss);
// For the address, length, sign and digits that CUTCOM imposes on format 21. The wire EDM and FINE
// are named because CUTCOM may write these fields only while the format is not theirs.
constexpr auto kFirstWords = join(kCutcom, kEdm, kThreadFine, kCss);
// The counterpart for format 22, with the punch cycles and the variable lead as the other users.
// Each field set of format 22 below is built on it, so one addition here reaches them all.
constexpr auto kSecondWords = join(kCutcom, kEdm, std::array{ints(kPunchCyclesValid)}, kThreadLead, kCss);
// Adds THREAD's modifier address, the value that format 22 gets back when THREAD uses it. Without
// it a new modifier character would reach the format only at the next change of CUTCOM or THREAD.
constexpr auto kSecondAddress = join(kSecondWords, std::array{texts(kModifierAddress)});
// A field of format 21, although the rules using it write format 22: kSecondField<kFmtDigits>
// watches the digits of format 21, from which the P,Q vectors take theirs. The rules that fix
// format 21's own sign, digits and decimals come earlier, so the copy takes the settled values.
template <int32_t field>
constexpr auto kSecondField = join(kSecondWords, std::array{ints(field + kFineFormat)});
// The decimal point, a logical, is the one copied field that kSecondField cannot name.
constexpr auto kSecondPoint = join(kSecondWords, std::array{logs(kFmtPoint + kFineFormat)});
// One answer covers both vectors: the Q flag is made equal to the P flag. The Q flag is not an
// input, so the copy runs from P to Q and not back.
constexpr auto kQFlag = join(kCutcom, std::array{logs(kCutcomPFlag)});
// The codes of the three planes are watched as one range, since one valid code among them is
// enough. The group entry is there because the plane codes count only for CUTCOM by G codes.
constexpr auto kPlaneCodes3 =
    join(kCutcom, std::array{ints(kCutcomGroup), ints(kCodeValid + kPlaneCodes, kCodeValid + kPlaneCodes + 2)});
} // namespace thread_cycle_cutcom
/* TURRET, LOAD, ADJUST, the alignment blocks, SET, the merging lathe and SELECT (tur100.cpp,
   ldt100.cpp, ldt220.cpp, tmk100.cpp, set100.cpp, sel100.cpp, tur300.cpp). */
namespace tools {
using namespace md::names;
using ed::dims;
using ed::ints;
using ed::logs;
using ed::reals;
using ed::texts;

// Group 16 has no condition on its rule, so it is also switched off when TURRET stops being valid
// or the M code control is given up.
constexpr ed::Entries kIndexGroupIn[] = {ints(kTurretValid), logs(kIndexByMCode)};
// Group 17 is used by LOAD's tool change, by TURRET's indexing M code and by a wire EDM's load and
// unload codes. For the last two the group they belong to is itself an entry (kCodeGroup + code),
// so moving such a code to another group must run the rules of both the group it leaves and the
// group it joins.
constexpr ed::Entries kToolMGroupIn[] = {ints(kMachineType),   ints(kLoadValid),        ints(kToolChangeCodes),
                                         ints(kTurretValid),   logs(kIndexMCode),       ints(kUnloadValid),
                                         ints(kCodeGroup + kLoadWireCode), ints(kCodeGroup + kUnloadCode),
                                         ints(kCodeValid + kLoadWireCode), ints(kCodeValid + kUnloadCode)};
// The G code counterpart of kToolMGroupIn, with kIndexGCode in place of kIndexMCode. The load and
// unload codes appear here as well, because they may be placed in any of groups 17, 18 and 20.
constexpr ed::Entries kToolGGroupIn[] = {ints(kMachineType),   ints(kLoadValid),        ints(kToolChangeCodes),
                                         ints(kTurretValid),   logs(kIndexGCode),       ints(kUnloadValid),
                                         ints(kCodeGroup + kLoadWireCode), ints(kCodeGroup + kUnloadCode),
                                         ints(kCodeValid + kLoadWireCode), ints(kCodeValid + kUnloadCode)};
// Group 20 replaces the tool change answers by the ADJUST words of LOAD and TURRET. Both words are
// named, since the machine type decides which of them holds the answer.
constexpr ed::Entries kAdjustGroupIn[] = {ints(kMachineType),   ints(kLoadValid),        ints(kLoadAdjustWord),
                                          ints(kTurretValid),   ints(kTurretAdjustWord), ints(kUnloadValid),
                                          ints(kCodeGroup + kLoadWireCode), ints(kCodeGroup + kUnloadCode),
                                          ints(kCodeValid + kLoadWireCode), ints(kCodeValid + kUnloadCode)};
// Deliberately without the code's validity: the rule makes code 450 valid when LOAD/WIRE is. Were
// the code an input, making it not valid would run this rule first and put it back before the next
// rule could react.
constexpr ed::Entries kLoadWireIn[] = {ints(kMachineType), ints(kLoadValid)};
// The way back from the code to the word. When code 450 is made not valid, kLoadWireIn is
// unchanged and its rule is passed over; this set has changed, so LOAD/WIRE becomes 0. When
// LOAD/WIRE is set valid instead, the earlier rule has already made the code valid and this one
// finds nothing to refuse.
constexpr ed::Entries kLoadWireCodeIn[] = {ints(kMachineType), ints(kLoadValid), ints(kCodeValid + kLoadWireCode)};

/* ADJUST: where it is reachable, and its validity (the kind says which entry holds the answer) */
constexpr ed::Entries kLoadAdjustIn[] = {ints(kMachineType), ints(kTurretValid), ints(kLoadValid),
                                         ints(kTurretAdjustWord)};
// The mirror of kLoadAdjustIn. On a lathe TURRET's word is copied to LOAD's, off a lathe LOAD's to
// TURRET's, and the two conditions exclude each other, so the copies do not chase one another.
// Each set names the source and not the target.
constexpr ed::Entries kTurretAdjustIn[] = {ints(kMachineType), ints(kTurretValid), ints(kLoadValid),
                                           ints(kLoadAdjustWord)};
// Both ADJUST words are named, so the nine rules on this set need not know which one holds the
// answer. They come after the two rules that make the words equal, and so read the same validity
// from either.
constexpr ed::Entries kAdjustIn[] = {ints(kMachineType), ints(kTurretValid), ints(kLoadValid),
                                     ints(kTurretAdjustWord), ints(kLoadAdjustWord)};
// The OFF word is the value copied to I(651); the rest covers the condition. ADJUST,OFF is itself
// written by an earlier rule while ADJUST is not valid, and that value is what this copy then
// picks up.
constexpr ed::Entries kOffWordIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                      ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOffWord)};
// I(718) has two meanings: it repeats ADJUST,PLUS or ADJUST,OFF according to the type of the ON
// code. The type and both source words are inputs, so a change of type alone switches the entry
// from one source to the other.
constexpr ed::Entries kLoadOffWordIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                          ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                          ints(kAdjustPlusWord),   ints(kAdjustOffWord)};
// The condition is adjust_g_codes, hence the type of the ON code in the set. While ADJUST does not
// use G codes the copy in I(653) is left as it was, even if ADJUST,PLUS changes.
constexpr ed::Entries kPlusCopyIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                       ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                       ints(kAdjustPlusWord)};
// Feeds two copies of ADJUST,MINUS: TURRET's in I(654) and LOAD's in I(719). They share the inputs
// but not the condition, so one may be derived while the other is not.
constexpr ed::Entries kMinusCopyIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                        ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                        ints(kAdjustMinusWord)};
// L(446) restates the type of the ON code as a yes or no. It is derived wherever ADJUST can be
// reached, so it is cleared as well as set.
constexpr ed::Entries kOnTypeIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                     ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType)};
/* (an entry that a rule only switches off, and which no answer sets while the rule's condition
   holds, is also an input: the rule then also runs when the entry is set elsewhere) */
constexpr ed::Entries kCombinedOffIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                          ints(kTurretAdjustWord), ints(kLoadAdjustWord), logs(kAdjustWithTool)};
// Reads kAdjustWithTool after the rule that switches it off while ADJUST is not valid. The
// combination in I(905) is thus worked out from the corrected flag in the same pass.
constexpr ed::Entries kCombinationIn[] = {ints(kMachineType),      ints(kTurretValid),    ints(kLoadValid),
                                          ints(kTurretAdjustWord), ints(kLoadAdjustWord), ints(kAdjustOnType),
                                          logs(kAdjustWithTool)};

/* TURRET's index direction, coordinate output, heads and indexing G code */
constexpr ed::Entries kOffTapeIn[] = {ints(kTurretValid), logs(kIndexDirOffTape)};
// Three flags, of which one at most stays on, and the latest answer wins: each rule names the
// other two flags and not its own target. Suppose tape control is on and M code control is
// switched on. This rule switches tape control off, the next one sees the M code flag and keeps
// the sign flag off, and the third finds neither of its flags set, so the M code control stays.
constexpr ed::Entries kSignOrMIn[] = {ints(kTurretValid), logs(kIndexDirBySign), logs(kIndexByMCode)};
// For the sign flag. If tape control is switched on instead, the first rule is passed over, since
// its flags have not changed, and the tape flag survives; this rule and the next one then switch
// the other two off.
constexpr ed::Entries kOffTapeOrMIn[] = {ints(kTurretValid), logs(kIndexDirOffTape), logs(kIndexByMCode)};
// For the M code flag. Naming the target here would not change which flag wins, but would run the
// rule for answers that concern the other two.
constexpr ed::Entries kOffTapeOrSignIn[] = {ints(kTurretValid), logs(kIndexDirOffTape), logs(kIndexDirBySign)};
// The order of the index M code means something only under M code control. The flag is an input as
// well as the target, so setting it while there is no such control is undone.
constexpr ed::Entries kIndexFirstIn[] = {ints(kTurretValid), logs(kIndexDirOffTape), logs(kIndexByMCode),
                                        logs(kIndexMCodeFirst)};
// R(928) is kept unset while no M code controls the index, and is its own input: a number entered
// there in the meantime is cleared again.
constexpr ed::Entries kIndexValue1In[] = {ints(kTurretValid), logs(kIndexByMCode), reals(kIndexDirValues)};
// R(929), the second value, has its own set, so that each rule watches just the number it clears.
constexpr ed::Entries kIndexValue2In[] = {ints(kTurretValid), logs(kIndexByMCode), reals(kIndexDirValues + 1)};
// Tracking the turret reference rather than the tool tip switches kNoResetCoords on. The rule does
// not switch it off again when the tool tip is tracked; the flag then keeps its value and is open
// to an answer.
constexpr ed::Entries kTrackIn[] = {ints(kTurretValid), logs(kTrackToolTip)};
// One answer decides two words, TLANGL,A and RADIUS,R. They are derived in both directions while
// TURRET is valid.
constexpr ed::Entries kTlanglIn[] = {ints(kTurretValid), logs(kApplyTlangl)};
// kNoResetCoords is input here and target of the rule for kTrackIn, which stands earlier: choosing
// the turret reference switches the reset coordinates off and, in the same pass, the TLANGL on
// them.
constexpr ed::Entries kResetTlanglIn[] = {ints(kTurretValid), logs(kApplyTlangl), logs(kNoResetCoords)};
// The flag is an input so that choosing a G code for indexing while code 205 is not valid is taken
// back. TURRET's validity is not named: the rule rests on the code alone.
constexpr ed::Entries kIndexGCodeIn[] = {logs(kIndexGCode), ints(kCodeValid + kToolChangeGCode)};
// The first head word is the source and the next entry its copy. An answer given to the copy alone
// does not run the rule.
constexpr ed::Entries kHeadWordsIn[] = {ints(kTurretValid), ints(kTurretHeadWords)};

/* LOAD's tool change, spindles, unload codes and T code timing */
constexpr ed::Entries kChangeGCodeIn[] = {ints(kToolChangeCodes), ints(kCodeValid + kToolChangeGCode)};
// The first spindle word is copied to the second and the third. The copies are not inputs, so the
// rules wait for a change of the first word, of LOAD or of the machine type.
constexpr ed::Entries kSpindlesIn[] = {ints(kMachineType), ints(kLoadValid), ints(kSpindleWords)};
// The large holder reads selectors 1 and 3, the small one below 2 and 4. An answer about one
// holder therefore leaves the other holder's word alone.
constexpr ed::Entries kUnloadLargeIn[] = {ints(kMachineType), ints(kLoadValid), ints(kUnloadSelector + 1),
                                          ints(kUnloadSelector + 3)};
// The small holder's half of the pair. LOAD's validity is shared, so making LOAD valid derives
// both words.
constexpr ed::Entries kUnloadSmallIn[] = {ints(kMachineType), ints(kLoadValid), ints(kUnloadSelector + 2),
                                          ints(kUnloadSelector + 4)};
// Before the tool change and with motion exclude each other, and the latest answer wins. Switching
// the first on runs the rule of this set, which switches the second off; the second's rule then
// sees its flag off and leaves the first alone.
constexpr ed::Entries kBeforeChangeIn[] = {ints(kMachineType), ints(kLoadValid), logs(kToolBeforeChange)};
// The other direction. When with motion is switched on, the rule of kBeforeChangeIn is passed over
// because its flag has not changed, so the new answer is not lost to the old one.
constexpr ed::Entries kWithMotionIn[] = {ints(kMachineType), ints(kLoadValid), logs(kToolWithMotion)};

/* format 28: SET/SWITCH's, or the turret direction code of a lathe's alignment block */
#define TURRET_DIRECTION_IN                                                                                        \
    ints(kMachineType), ints(kSetSwitchWord), ints(kTmarkValid), logs(kTurretDirInBlock), ints(kTurretValid),   \
        logs(kTurretForcesBlock), logs(kTurretDirInBlock + 1)
// For what has a fixed value or only a yes or no: format 28's address M and its validity. The
// validity rule has no condition and also covers SET/SWITCH, the other holder of the format.
constexpr ed::Entries kTurretDirectionIn[] = {TURRET_DIRECTION_IN};
// The sets from here to kTurretDependentIn each add one field of format 31, the source that format
// 28 copies for the turret direction. One field per set means that a change to the decimals does
// not rewrite the digits.
constexpr ed::Entries kTurretDigitsIn[] = {TURRET_DIRECTION_IN, ints(kFmtDigits + kMCodeFormat)};
// The source entry is format 31's, not format 28's: while the turret direction holds format 28, a
// change there lasts only until one of these entries changes.
constexpr ed::Entries kTurretDecimalsIn[] = {TURRET_DIRECTION_IN, ints(kFmtDecimals + kMCodeFormat)};
// The condition turret_direction_format is what protects SET/SWITCH: while SET/SWITCH holds format
// 28, this and the other fields are not copied over its answers.
constexpr ed::Entries kTurretZeroIn[] = {TURRET_DIRECTION_IN, ints(kFmtZero + kMCodeFormat)};
// An integer field like the digits, and copied by the same turret_direction_field template in the
// rule.
constexpr ed::Entries kTurretSignIn[] = {TURRET_DIRECTION_IN, ints(kFmtSign + kMCodeFormat)};
// The decimal point lives among the logicals, so its rule uses a function of its own instead of
// the integer template.
constexpr ed::Entries kTurretPointIn[] = {TURRET_DIRECTION_IN, logs(kFmtPoint + kMCodeFormat)};
// The second address table, used for a dependent head. It is copied separately from the main
// address, which is not taken from format 31 but set to M.
constexpr ed::Entries kTurretDependentIn[] = {TURRET_DIRECTION_IN, texts(kFmtAddress2 + kMCodeFormat)};
#undef TURRET_DIRECTION_IN

/* the alignment blocks' user buffers */
constexpr ed::Entries kTmarkBuffersIn[] = {ints(kMachineType), ints(kTmarkValid), ints(kUserWordCode + 1, kUserWordCode + 25),
                                           ints(kTmarkBuffers + 1, kTmarkBuffers + 25)};
// Whether TURRET's block repeats user buffers takes the 25 buffers chosen for the block and the 25
// user words. Making a user word not valid can therefore change the answer without a visit to
// TURRET.
constexpr ed::Entries kTurretBuffersIn[] = {ints(kTurretValid), logs(kTurretForcesBlock),
                                            ints(kUserWordCode + 1, kUserWordCode + 25),
                                            ints(kTurretBuffers + 1, kTurretBuffers + 25)};
// LOAD/TOOL's block works the same way on its own 25 buffers. The machine type is added because
// LOAD is asked about according to the kind of machine.
constexpr ed::Entries kLoadBuffersIn[] = {ints(kMachineType), ints(kLoadValid), logs(kLoadForcesBlock),
                                          ints(kUserWordCode + 1, kUserWordCode + 25),
                                          ints(kLoadBuffers + 1, kLoadBuffers + 25)};

/* SET's production centre and the wire EDM set-up; SELECT */
constexpr ed::Entries kCentreSystemIn[] = {ints(kCentreMillAxes)};
// The old M code is input and target, so a number that appears while PALLET is not valid is
// removed again.
constexpr ed::Entries kOldPalletIn[] = {ints(kPalletWord), reals(kOldPalletCode)};
// Only the switching off is derived: when PALLET becomes valid again the flag stays off until it
// is answered.
constexpr ed::Entries kPalletMIn[] = {ints(kPalletWord), logs(kPalletMRequired)};
// The coordinates' flag, separate from the M code's, so that answering one question does not run
// the other's rule.
constexpr ed::Entries kPalletXyzIn[] = {ints(kPalletWord), logs(kPalletCoordinates)};

/* the merging lathe */
constexpr ed::Entries kMergingIn[] = {ints(kMergingControl)};
// Register 52's validity is derived by the rule of kMergingIn just before. For type 1 the
// synchronization flag and the four OP words follow it; for other types the register is made not
// valid but these entries are not touched.
constexpr ed::Entries kSyncIn[] = {ints(kMergingControl), ints(kSyncValid)};
// OP/ON may be output by a G code, an M code or both; one valid code is enough for the word. Both
// validities are inputs, so removing the last valid code makes the word not valid.
constexpr ed::Entries kOpOnIn[] = {ints(kMergingControl), ints(kCodeValid + kOpOnGCode), ints(kCodeValid + kOpOnMCode)};
// OP/OFF has codes of its own, so ON can be valid while OFF is not.
constexpr ed::Entries kOpOffIn[] = {ints(kMergingControl), ints(kCodeValid + kOpOffGCode),
                                    ints(kCodeValid + kOpOffMCode)};
// The merging control and one address text, the source of the rule. Several rules may share an
// instance: with format 32's address it serves both the addresses and the lengths of formats 33 to
// 40, and those lengths are measured on the source itself, not on the copies.
template <int32_t from>
constexpr ed::Entries kCharactersIn[] = {ints(kMergingControl), texts(from)};
} // namespace tools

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
   centre formats (formats 4 to 6 themselves: shared::axis_format) */
template <int32_t I>
constexpr ed::Entries kFromSides[] = {ints(kCentreFlag), logs(kPairedMdf), ints(kLatheSideValid + I),
                                      ints(kMillSideValid + I)};
template <int32_t I>
constexpr ed::Entries kFromMillAddress[] = {ints(kCentreFlag), logs(kPairedMdf), ed::texts(kMillSideAddress + I)};
// The arc answers give the formats of the arc centre on each side of a production centre. The
// sides' validities are derived first and the working axis after them, so a change from arcs to a
// radius passes through both in one pass.
constexpr ed::Entries kFromArcCentreOfSides[] = {logs(kArcsCircular), logs(kArcRadiusAbs), logs(kArcRadiusIncr),
                                                 ints(kCentreFlag), logs(kPairedMdf)};
// Axis 6 of the mill side has one more input, the axis system of the mill: in the polar system
// that axis is not used for the arc centre.
constexpr ed::Entries kFromArcCentreOfMillK[] = {logs(kArcsCircular), logs(kArcRadiusAbs), logs(kArcRadiusIncr),
                                                 ints(kCentreFlag),    logs(kPairedMdf),    ints(kCentreMillAxes)};
// The number of axes moving at once is repeated for the mill mode of a production centre. The
// centre flags are inputs because the entry depends on the machine being such a centre.
constexpr ed::Entries kFromCentreMillAxes[] = {ints(kMillAxes), ints(kCentreFlag), logs(kPairedMdf)};
/* linear interpolation (mot210.cpp) */
constexpr ed::Entries kFromMirrorX[] = {logs(kMirrorX)};
// The two mirror rules cross over: the Z flag of the machine governs the dependent head's X flag,
// and the X flag governs its Z flag. Keep the pairs crossed when changing either.
constexpr ed::Entries kFromMirrorZ[] = {logs(kMirrorZ)};
// A wire EDM counts its axes in kEdmAxes and other machines in kMillAxes. The copy may come from
// either, so both are named together with what tells the kinds of machine apart.
constexpr ed::Entries kFromMillingAxes[] = {ints(kMillAxes), ints(kMachineType), ints(kCentreFlag), logs(kPairedMdf),
                                            ints(kEdmAxes)};
// When no rotary axis can move, ROTATE becomes not valid. This rule precedes those of the rotary
// axes, whose planes, types and registers then fall away in the same pass.
constexpr ed::Entries kFromAxesOfRotary[] = {ints(kMillAxes), ints(kMachineType), ints(kCentreFlag),
                                             logs(kPairedMdf)};
/* rotary axes (rot100.cpp) */
constexpr ed::Entries kFromRotate[] = {ints(kRotateValid)};
// The 5th axis needs ROTATE and no table that excludes it, so its plane and type read the table
// output as well; the 4th axis's plane and type need ROTATE alone. Register 17 reads the table
// because a table is output through it.
constexpr ed::Entries kFromRotateAndTable[] = {ints(kRotateValid), ints(kTableOutput)};
// CUTCOM is named because C axis grinding, a CUTCOM type, makes register 18 valid even without a
// 5th axis.
constexpr ed::Entries kFromFifthAxisUse[] = {ints(kRotateValid), ints(kTableOutput), ints(kCutcomValid),
                                             ints(kCutcomType)};
// The source is an entry derived one rule earlier, so the copy reads the fresh validity of
// register 17.
constexpr ed::Entries kFromFourthRegister[] = {ints(kFmtValid + kFourthRegister)};
// Shared by the six fields that turn register 17 into an address without digits. The fields
// themselves are not inputs; they are rewritten when the table output changes.
constexpr ed::Entries kFromTable[] = {ints(kTableOutput)};
// The table's index character becomes the address of register 17, so both the kind of table and
// the character are watched.
constexpr ed::Entries kFromIndexCharacter[] = {ints(kTableOutput), ed::texts(kTableIndexChar)};
// Axis A, 1 for the 4th and 2 for the 5th. Its direction entry and its plane decide the group of
// its direction M codes; the plane tells whether the axis exists at all, since it is cleared when
// the axis is not used.
template <int32_t A>
constexpr ed::Entries kFromDirection[] = {ints(kRotaryDirection + A), ints(kRotaryPlane + A)};
/* what makes the screen of an axis reachable (rotary_screen) */
#define KV_FOURTH_SCREEN ints(kRotateValid), ints(kRotaryPlane + 1), ints(kTableOutput)
// The 5th axis's screen also depends on CUTCOM, because of C axis grinding. The planes are entries
// derived by earlier rules, so the rules using these macros have to stay behind them.
#define KV_FIFTH_SCREEN ints(kRotateValid), ints(kRotaryPlane + 2), ints(kTableOutput), ints(kCutcomValid), ints(kCutcomType)
// The lower and upper limit of the 4th axis, entries 2 and 3 of the table; the 5th axis has 4 and
// 5. Both limits are needed to tell whether the range lies within one turn.
constexpr ed::Entries kFromFourthAngles[] = {reals(kRotaryAngleLimits + 2, kRotaryAngleLimits + 3), KV_FOURTH_SCREEN};
// The screen's entries are named so that the range is also judged when the axis comes into use,
// not only when one of its limits is changed.
constexpr ed::Entries kFromFifthAngles[] = {reals(kRotaryAngleLimits + 4, kRotaryAngleLimits + 5), KV_FIFTH_SCREEN};
// Register and group rules read the direction elsewhere; here it answers a single question,
// whether the 5th axis turns by the sign of its angle.
constexpr ed::Entries kFromFifthDirection[] = {ints(kRotaryDirection + 2)};
// Older data gives the increment with a separate exponent. The increment is brought into the
// current form first and the exponent is cleared by a later rule; the other way round the exponent
// would be gone before it was applied. The increment is its own input, so a newly entered one is
// looked at as well.
constexpr ed::Entries kFromFourthIncrement[] = {ints(kAngleExponent + 1), reals(kAngleIncrement + 1), KV_FOURTH_SCREEN};
// The 5th axis's increment, by the same two steps. Both increments are converted before either
// exponent is cleared.
constexpr ed::Entries kFromFifthIncrement[] = {ints(kAngleExponent + 2), reals(kAngleIncrement + 2), KV_FIFTH_SCREEN};
// The exponent is input and target. Clearing it changes an input of the increment's rule, which
// runs again in the next pass and finds no older form left to convert.
constexpr ed::Entries kFromFourthExponent[] = {ints(kAngleExponent + 1), KV_FOURTH_SCREEN};
// The 5th axis's exponent, with the longer list of what makes its screen reachable.
constexpr ed::Entries kFromFifthExponent[] = {ints(kAngleExponent + 2), KV_FIFTH_SCREEN};
// Register 54 can be reached from either axis's screen, so both lists are named. ROTATE and the
// table output stand in both and are recorded twice, which changes nothing in the comparison.
constexpr ed::Entries kFromTipRadius[] = {logs(kTipRadiusOutput), KV_FOURTH_SCREEN, KV_FIFTH_SCREEN};
// The pivot distance falls away when neither axis is a swivelling head, so both types are inputs.
// The rule has no condition and writes a distance entry, not a validity.
constexpr ed::Entries kFromAxisTypes[] = {ints(kRotaryType + 1, kRotaryType + 2), KV_FOURTH_SCREEN, KV_FIFTH_SCREEN};
#undef KV_FOURTH_SCREEN
#undef KV_FIFTH_SCREEN
/* listing commentary (runtim.cpp) */
constexpr ed::Entries kFromKind[] = {ints(kMachineType)};

/* motion G codes and rapid traverse (mot200.cpp) */
constexpr ed::Entries kFromFineCodes[] = {ints(kCodeValid + kFineClwCode, kCodeValid + kFineCclwCode),
                                          ints(kCodeValid + kFineTraverseCode), ints(kCodeValid + kFineLinearCode)};
// The two codes are watched as one range, inch first. One group holds both, so a change of either
// validity is enough to work it out again.
constexpr ed::Entries kFromInchMetricCodes[] = {ints(kCodeValid + kInchCode, kCodeValid + kMetricCode)};
// This and the next sets each name the whole code, not just its validity, so that a new number,
// group or modality of the coarse code is carried to the default code.
constexpr ed::Entries kFromCoarseTraverse[] = {codes(kCoarseTraverseCode)};
// The copy runs from the coarse code to the default one. The default is not an input: a value put
// there directly remains until the coarse code changes.
constexpr ed::Entries kFromCoarseLinear[] = {codes(kCoarseLinearCode)};
// On a punch the source also serves as a circular nibble code; the copy makes no difference
// between the two uses.
constexpr ed::Entries kFromCoarseClw[] = {codes(kCoarseClwCode)};
// The counter-clockwise code has its own rule, so changing the clockwise code does not rewrite it.
constexpr ed::Entries kFromCoarseCclw[] = {codes(kCoarseCclwCode)};
// A plain copy again, for rapid motion without the wire.
constexpr ed::Entries kFromRapidWithoutWire[] = {codes(kRapidWithoutWire)};
// Just the number of the code is copied here, unlike the rules above, so a change of the code's
// other properties does not run this one.
constexpr ed::Entries kFromRapidValue[] = {reals(kRapidTraverseValue)};
// The input is itself derived: an earlier rule sets it to -1.0 while the small moves' codes are
// not used, and this rule then passes that number on.
constexpr ed::Entries kFromSmallRapidValue[] = {reals(kSmallRapidValue + 1)};
// One answer drives five entries: the two code numbers, set to -1.0 when the codes are not used,
// and the three flags that say the codes are used.
constexpr ed::Entries kFromSmallRapidCodes[] = {logs(kSmallRapidCodes)};
// Either optional rate is enough, so both answers are inputs of the one flag.
constexpr ed::Entries kFromOptionalRates[] = {logs(kCycleRapid), logs(kSmallRapidCodes)};
// Register 55 follows this answer both ways, since its rule has no condition.
constexpr ed::Entries kFromCycleRapid[] = {logs(kCycleRapid)};
// Register 57's validity needs only the two flags; the letters themselves matter for its address
// and are named in the next set.
constexpr ed::Entries kFromLetterFlags[] = {logs(kRapidWord), logs(kSmallRapidWord)};
// Two rapid codes may be given as letters and there is one register for them, so both flags and
// both texts are needed to choose the address.
constexpr ed::Entries kFromLetters[] = {logs(kRapidWord), texts(kRapidLetters), logs(kSmallRapidWord),
                                        texts(kSmallRapidLetters)};
// The mode output control stands at the head of a chain: eight rules read it directly, and the
// default mode it settles is passed on to the axes by the rules after it.
constexpr ed::Entries kFromModeControl[] = {ints(kAbsIncrMode)};
// The default mode may be answered or derived; the three linear axes take it over in either case.
// Their own flags are not inputs, so a mode set for one axis holds until the default changes.
constexpr ed::Entries kFromDefaultMode[] = {logs(kDefaultIncremental)};
// A rotary axis may be incremental on its own account, so kRotaryIncremental is watched next to
// the default mode.
constexpr ed::Entries kFromRotaryMode[] = {logs(kDefaultIncremental), ints(kRotaryIncremental)};
/* a format that the trailing characters tell the mode of, unless it is a punch's nibble radius or
   start angle */
constexpr ed::Entries kFromTrailingMode[] = {ints(kAbsIncrMode), ints(kMachineType), ints(kPunchCyclesValid),
                                             ints(kPunchNibbling)};
/* circular interpolation (mot220.cpp) */
constexpr ed::Entries kFromPlanesOfKind[] = {ints(kMachineType), ints(kEdmAxes)};
// Read by the rules that make unused plane codes not valid. The codes are numbered downwards from
// kPlaneCode: plane 1, YZ, is at kPlaneCode - 1, ZX at - 2 and XY at - 3.
constexpr ed::Entries kFromPlaneChoice[] = {ints(kCircularPlanes), ints(kEdmAxes)};
// Another choice of planes marks the three planes to be looked at again. The flags are not inputs,
// otherwise looking at a plane would itself run the rule that resets it.
constexpr ed::Entries kFromChosenPlanes[] = {ints(kCircularPlanes)};
// The range runs from XY at kPlaneCode - 3 to YZ at kPlaneCode - 1. These validities may have been
// cleared by the rules of the plane choice, which therefore come first.
constexpr ed::Entries kFromPlaneCodes[] = {ints(kCodeValid + kPlaneCode - 3, kCodeValid + kPlaneCode - 1),
                                           logs(kArcsCircular), ints(kMachineType)};
// Group 4 is shared by circular interpolation and CUTCOM. CUTCOM's entry, I(1401), is derived
// further down the table than the group, so a change there reaches the group in the next pass of
// settle().
constexpr ed::Entries kFromArcPlaneCodes[] = {ints(kArcPlaneCode), ints(kCutcomPlaneCode)};
// The group exists for one code, so that code's validity decides it.
constexpr ed::Entries kFromCircularTypeCode[] = {ints(kCodeValid + kCircularTypeCode)};
// The helical output is an answer with its own coding; HELIX is the validity of the word that goes
// with it.
constexpr ed::Entries kFromHelical[] = {ints(kHelix)};
// The rule takes format 41 out of use for linear arcs. The answer to the arcs question is also
// read by the arc centre's formats, in sets of their own.
constexpr ed::Entries kFromArcs[] = {logs(kArcsCircular)};
// The radius may be output or merely requested, in absolute or incremental mode. One of the four
// flags is enough to keep format 62 in use, so it goes out of use only when the last is cleared.
constexpr ed::Entries kFromRadius[] = {logs(kArcRadiusAbs), logs(kArcRadiusIncr), logs(kRadiusRequestAbs),
                                       logs(kRadiusRequestIncr)};
/* deceleration spans (mot100.cpp) */
constexpr ed::Entries kFromSpansRequired[] = {ints(kMchtolValid)};
// The range of reals begins at kOvershootFeed + 1, past the target kOvershootFeed itself, and runs
// through to the last overshoot amount. It takes in the feed and the amount tables in one entry,
// which relies on the amounts lying after the feeds.
constexpr ed::Entries kFromOvershoots[] = {ints(kMchtolValid), reals(kDefaultOvershoot), ints(kOvershootPairs),
                                           reals(kOvershootFeed + 1, kOvershootAmount + kMostOvershootPairs)};
} // namespace kind_motion


/* Entries that settings of two families derive, each one rule: the union of what both formulas
   read, derived where either condition holds, the meaning picked by the machine kind and the
   condition (where both hold, the later setting in the order of the table wins). */
namespace shared {
using namespace md::names;
using ed::codes;
using ed::ints;
using ed::logs;
using ed::texts;
namespace B = thread_cycle_cutcom;

/* C(344 + a), format 14's characters of spindle axis a: a four-axis wire EDM's wire height
   address (its format 14's), or SWINC's step modifier characters "(FI". */
constexpr auto kModifierCharactersIn = B::join(B::kModifierSwincAxis, std::array{texts(kFmtAddress + kWireHeightFormat)});
// True when either holder claims the characters of axis a. While it is false the rule writes
// nothing, so characters entered by the user are kept.
template <int32_t a>
bool modifier_characters_derived()
{
    // The two claims are joined because one entry may have one rule: two separate rules would each
    // write it and leave the result to their order.
    return turret::wire_height_on_axis(a) || cyc::swinc_axis(kStepModifierFormat, a);
}
// Runs only after modifier_characters_derived() was true, so the second branch may take SWINC for
// granted without asking again.
template <int32_t a>
void modifier_characters()
{
    // The wire height is asked first and wins where both claims hold. SWINC's "(FI" is written
    // only when the wire height does not use this axis.
    if (turret::wire_height_on_axis(a))
        turret::wire_height_characters<a>();
    else
        cyc::swinc_axis_address(kStepModifierFormat, a);
}

/* I(533), format 20's address length: the length of its address characters on a merging lathe
   of type 2, else format 19's while THREAD's lead is I and K. */
constexpr auto kLeadKLengthIn =
    B::join(B::kLeadField<kFmtAddressLength>, std::array{ints(kMergingControl), texts(kFmtAddress + kLeadKFormat)});
bool lead_k_length_derived() { return thd::lead_i_and_k() || turret::merging_type_2(); }
// The rule stands after those of THREAD, which may have just written K as format 20's address, so
// the length is measured on the new address.
void lead_k_length()
{
    if (turret::merging_type_2())
        turret::format_address_length<kLeadKFormat>();
    else
        thd::k_address_length();
}

/* I(881 + i), formats 4 to 6 (i = 4..6): a production centre's working axis from its sides; a
   punch's nibble radius, start and delta angle (valid while it nibbles by radius and angle);
   else the arc centre's. */
template <int32_t i>
constexpr ed::Entries kAxisFormatIn[] = {logs(kArcsCircular),     logs(kArcRadiusAbs),       logs(kArcRadiusIncr),
                                         ints(kMachineType),      ints(kCentreFlag),         logs(kPairedMdf),
                                         ints(kPunchCyclesValid), ints(kPunchNibbling),      ints(kLatheSideValid + i),
                                         ints(kMillSideValid + i)};
// The rule has no condition, so the validity of formats 4 to 6 is written whenever an input
// changes. The sides' validities are inputs and are themselves derived from the arc answers by
// rules placed before this one.
template <int32_t i>
void axis_format()
{
    // The order of the tests decides. A production centre goes by its two sides whatever the punch
    // entries still hold; a punch nibbling by radius and angle needs all three formats, so they
    // are simply set to 1; everything else follows the arc answers.
    if (is_production_centre())
        ed::centre_axis_valid(i);
    else if (punch_radius_angle())
        md::I(kFmtValid + i) = 1;
    else
        ed::arc_centre_format(i);
}

/* I(896), register 18: valid for C axis grinding, else not valid without a 5th axis. */
void fifth_register()
{
    // The general rule goes first and may take register 18 out of use for want of a 5th axis.
    // Grinding comes second and overrules it; in the other order its setting would be lost again.
    ed::fifth_register();
    if (grinding_c_axis())
        ccm::grinding_axis();
}

/* I(1426), the CL tool axis method: not used (1) for C axis grinding, on a polar production
   centre and with a table. */
constexpr ed::Entries kToolAxisIn[] = {ints(kCentreFlag), ints(kCentreMillAxes), ints(kTableOutput),
                                       ints(kCutcomValid), ints(kCutcomType)};
// Three settings lead to the same result, so their entries are joined in one set: the polar
// production centre, the table and the C axis grinding of CUTCOM.
void tool_axis()
{
    // Covers the production centre and the table; the grinding case below is added to it. Both
    // steps lead to the same value, so neither undoes the other.
    ed::tool_axis_unused();
    if (grinding_c_axis())
        ccm::grinding_tool_axis();
}
} // namespace shared

namespace B = thread_cycle_cutcom;

/* Listing and punch control, code formats, the output code commands (runtim.cpp, fmt100.cpp,
   codcmd.cpp): outputs.h. */
namespace outputs {
using namespace md::names;
using ed::ints;
using ed::logs;

// The punch output's spacing may not exceed the listing's, and the latest answer is the one kept.
// With both at 1, setting the punch to 3 runs this rule, which raises the listing to 3; the second
// rule then finds the two equal.
constexpr ed::Entries kPunchSpacing[] = {ints(kPunchSpaces)};
// The other way round. With both at 3, setting the listing to 1 leaves the first rule's input
// unchanged; this one lowers the punch to 1. In the next pass the first rule finds equal values,
// so the listing stays at 1.
constexpr ed::Entries kListingSpacing[] = {ints(kListingSpaces)};
// Nine rules of register 59 read this answer. The validity follows it both ways; the other eight
// have a condition, so the fixed address and fields are written when event codes are required and
// remain when they no longer are.
constexpr ed::Entries kEventCodesAnswer[] = {logs(kEventCodes)};
// The register is made valid while POWER is. Since the condition is power_valid, it is not taken
// out of use when POWER stops being valid.
constexpr ed::Entries kPowerWord[] = {ints(kPowerValid)};
// The code is left out on purpose: this rule answers a change of the word. If it also ran for the
// code, a code made not valid would be made valid again before the next rule saw it.
constexpr ed::Entries kStopWord[] = {ints(kStopValid)};
// Runs for the code as well as the word. Making code 245 not valid turns STOP to 2; making STOP
// valid has already set the code through the rule before, so nothing is refused.
constexpr ed::Entries kStopCodeAndWord[] = {ints(kCodeValid + kStopCode), ints(kStopValid)};
// OPSTOP has the first half of STOP's pair alone: the word makes code 244 valid, and no rule leads
// from the code back to the word.
constexpr ed::Entries kOpstopWord[] = {ints(kOpstopValid)};
// The first half of UNLOAD's pair, again without the code among its inputs.
constexpr ed::Entries kUnloadWord[] = {ints(kUnloadValid)};
// The second half: with code 451 made not valid, UNLOAD becomes 0, where STOP becomes 2. The
// code's validity is also read by the tool groups 17, 18 and 20 higher up the table, which take
// the change in the next pass.
constexpr ed::Entries kUnloadCodeAndWord[] = {ints(kCodeValid + kUnloadCode), ints(kUnloadValid)};
} // namespace outputs

// A row gives the entry derived, the inputs, an optional condition (nullptr for none), the
// function that writes the entry and a description. settle() compares just the inputs, so they
// must cover the condition too. Position matters three ways: a later rule sees what an earlier one
// wrote in the same pass, the later of two rules for opposite directions gets the last word, and
// make_consistent() has a single pass to get everything right.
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
    /* FAMILY: THREAD, SLOWDN, CYCLE and its parameters, CUTCOM, punch cycles */
    /* CYCLE, its parameters and the punch set-up; formats 14 and 16, which they share with a wire
       EDM and a punch (cycles.h: cyc100.cpp, cyc200.cpp, cyc500.cpp) */
    {ints(kPunchCyclesValid), B::kCycleOffAPunch, cyc::cycle_not_valid_off_a_punch, cyc::punch_cycles_off, "CYCLE not valid: the punch cycles not valid (off a punch)"},
    {codes(kCountersinkCode), B::kDrill<0>, cyc::cycle_valid, cyc::copied_code<kDrillCode, kCountersinkCode>, "CYCLE/DRILL copied into CYCLE/DRILL,CSINK"},
    {codes(kCountersinkCode + 1), B::kDrill<1>, cyc::cycle_valid, cyc::copied_code<kDrillCode + 1, kCountersinkCode + 1>, "CYCLE/DRILL,OPTION copied into its countersink code"},
    {codes(kCountersinkCode + 2), B::kDrill<2>, cyc::cycle_valid, cyc::copied_code<kDrillCode + 2, kCountersinkCode + 2>, "CYCLE/DRILL,DWELL copied into its countersink code"},
    {codes(kCountersinkCode + 3), B::kDrill<3>, cyc::cycle_valid, cyc::copied_code<kDrillCode + 3, kCountersinkCode + 3>, "CYCLE/DRILL,DWELL,OPTION copied into its countersink code"},
    {ints(kRtrctoTypes + 0), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<0>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 1), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<1>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 2), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<2>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 3), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<3>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 4), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<4>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 5), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<5>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 6), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<6>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 7), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<7>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 8), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<8>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 9), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<9>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 10), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<10>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 11), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<11>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 12), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<12>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 13), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<13>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 14), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<14>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 15), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<15>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 16), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<16>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 17), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<17>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 18), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<18>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 19), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<19>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 20), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<20>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 21), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<21>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 22), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<22>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 23), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<23>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 24), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<24>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 25), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<25>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 26), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<26>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 27), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<27>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 28), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<28>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 29), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<29>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 30), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<30>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 31), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<31>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 32), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<32>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 33), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<33>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 34), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<34>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 35), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<35>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypes + 36), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::spread_old_rtrcto_entry<36>, "the old RTRCTO type spread"},
    {ints(kRtrctoTypeOld), B::kOldRtrcto, cyc::old_rtrcto_waiting, cyc::old_rtrcto_done, "the old RTRCTO type done once spread"},
    {ints(kRetractGroup), B::kRetractType, cyc::retract_type_answered, cyc::retract_group, "group 9 valid for the automatic retract plane RTRCTO type"},
    {ints(kFmtValid + kCamFormat), B::kCam, cyc::cycle_valid, cyc::cam_format, "format 58 valid while CAM is"},
    {ints(kPunchNibbling), B::kPunchCycles, cyc::punch_cycles_not_valid, cyc::no_nibbling, "a punch without punch cycles has no nibbling"},
    {ints(kNibblingCopy), B::kNibbling, cyc::on_a_punch, cyc::nibbling_copy, "a punch's nibbling type copied, I(1647)"},
    {ints(kFmtValid + kRaptoFormat), B::kRaptoUse, cyc::parameter_format_derived<kRaptoFormat>, cyc::parameter_format<kRaptoFormat>, "RAPTO's format 10 valid while CYCLE outputs it"},
    {ints(kFmtValid + kFedtoFormat), B::kFedtoUse, cyc::parameter_format_derived<kFedtoFormat>, cyc::parameter_format<kFedtoFormat>, "FEDTO's format 11 valid while CYCLE outputs it"},
    {ints(kFmtValid + kRtrctoFormat), B::kRtrctoUse, cyc::parameter_format_derived<kRtrctoFormat>, cyc::parameter_format<kRtrctoFormat>, "RTRCTO's format 12 valid while CYCLE outputs it"},
    {ints(kFmtValid + kStepFormat), B::kStepUse, cyc::parameter_format_derived<kStepFormat>, cyc::parameter_format<kStepFormat>, "the step's format 13 valid while CYCLE outputs it"},
    {ints(kFmtValid + kStepModifierFormat), B::kModifierUse, cyc::parameter_format_derived<kStepModifierFormat>, cyc::parameter_format<kStepModifierFormat>, "format 14 valid while a four-axis wire EDM's wire height or CYCLE's step modifier is output"},
    {ints(kFmtValid + kCycleDwellFormat), B::kDwellUse, cyc::parameter_format_derived<kCycleDwellFormat>, cyc::parameter_format<kCycleDwellFormat>, "the dwell's format 15 valid while CYCLE outputs it"},
    {ints(kFmtValid + kBoreFormat), B::kBoreUse, cyc::parameter_format_derived<kBoreFormat>, cyc::parameter_format<kBoreFormat>, "format 16 valid while a punch's punch diameter or CYCLE's bore parameter is output"},
    {ints(kFmtValid + kNibbleDistanceFormat), B::kPunch, cyc::nibbling_answered, cyc::distance_format, "format 61 valid for a punch's interpolating control"},
    {ed::texts(kFmtAddress + kRaptoFormat), B::kRaptoAxis, cyc::axis_address_when<kRaptoFormat>, cyc::axis_address_of<kRaptoFormat>, "format 10's address the spindle axis's"},
    {ed::texts(kFmtAddress + kFedtoFormat), B::kFedtoAxis, cyc::axis_address_when<kFedtoFormat>, cyc::axis_address_of<kFedtoFormat>, "format 11's address the spindle axis's"},
    {ed::texts(kFmtAddress + kRtrctoFormat), B::kRtrctoAxis, cyc::axis_address_when<kRtrctoFormat>, cyc::axis_address_of<kRtrctoFormat>, "format 12's address the spindle axis's"},
    {ed::texts(kStepAxisChars + 1), B::kStepSwincAxis, cyc::swinc_axis_when<kStepFormat, 1>, cyc::swinc_axis_of<kStepFormat, 1>, "SWINC: the X axis's step characters (TD"},
    {ed::texts(kStepAxisChars + 2), B::kStepSwincAxis, cyc::swinc_axis_when<kStepFormat, 2>, cyc::swinc_axis_of<kStepFormat, 2>, "SWINC: the Y axis's step characters (TD"},
    {ed::texts(kStepAxisChars + 3), B::kStepSwincAxis, cyc::swinc_axis_when<kStepFormat, 3>, cyc::swinc_axis_of<kStepFormat, 3>, "SWINC: the Z axis's step characters (TD"},
    {ed::texts(kModifierAxisChars + 1), shared::kModifierCharactersIn, shared::modifier_characters_derived<1>, shared::modifier_characters<1>, "format 14's characters of spindle axis X: a four-axis wire EDM's wire height address, or SWINC's (FI"},
    {ed::texts(kModifierAxisChars + 2), shared::kModifierCharactersIn, shared::modifier_characters_derived<2>, shared::modifier_characters<2>, "format 14's characters of spindle axis Y: a four-axis wire EDM's wire height address, or SWINC's (FI"},
    {ed::texts(kModifierAxisChars + 3), shared::kModifierCharactersIn, shared::modifier_characters_derived<3>, shared::modifier_characters<3>, "format 14's characters of spindle axis Z: a four-axis wire EDM's wire height address, or SWINC's (FI"},
    {ed::texts(kFmtAddress + kStepFormat), B::kStepAxis, cyc::axis_address_when<kStepFormat>, cyc::axis_address_of<kStepFormat>, "format 13's address the spindle axis's, or SWINC's"},
    {ed::texts(kFmtAddress + kStepModifierFormat), B::kModifierAxis, cyc::axis_address_when<kStepModifierFormat>, cyc::axis_address_of<kStepModifierFormat>, "format 14's address the spindle axis's, or SWINC's"},
    {ed::texts(kFmtTrail + kStepFormat), B::kStepSwinc, cyc::swinc_when<kStepFormat>, cyc::swinc_trail_of<kStepFormat>, "SWINC: format 13's trailing character )"},
    {ed::texts(kFmtTrail + kStepModifierFormat), B::kModifierSwinc, cyc::swinc_when<kStepModifierFormat>, cyc::swinc_trail_of<kStepModifierFormat>, "SWINC: format 14's trailing character )"},
    {ints(kFmtAddressLength + kStepFormat), B::kStepSwinc, cyc::swinc_when<kStepFormat>, cyc::swinc_length_of<kStepFormat>, "SWINC: format 13's address length 3"},
    {ints(kFmtAddressLength + kStepModifierFormat), B::kModifierSwinc, cyc::swinc_when<kStepModifierFormat>, cyc::swinc_length_of<kStepModifierFormat>, "SWINC: format 14's address length 3"},
    {logs(kFmtTrailRequired + kStepFormat), B::kStepSwinc, cyc::step_answered_when<kStepFormat>, cyc::trail_required_of<kStepFormat>, "format 13's trailing characters required for SWINC"},
    {logs(kFmtTrailRequired + kStepModifierFormat), B::kModifierSwinc, cyc::step_answered_when<kStepModifierFormat>, cyc::trail_required_of<kStepModifierFormat>, "format 14's trailing characters required for SWINC"},
    /* THREAD and SLOWDN, commands.h (thd100.cpp) */
    {ints(kFmtValid + kLeadFormat), B::kLead, thd::lead_output, thd::lead_format_valid, "format 19 valid for THREAD's lead"},
    {ints(kFmtValid + kLeadKFormat), B::kLead, thd::lead_output, thd::k_format_valid, "format 20 valid for the lead I and K, else not"},
    {ints(kFmtDigits + kLeadKFormat), B::kLeadField<kFmtDigits>, thd::lead_i_and_k, thd::k_digits, "format 20's digits format 19's for I and K"},
    {ints(kFmtDecimals + kLeadKFormat), B::kLeadField<kFmtDecimals>, thd::lead_i_and_k, thd::k_decimals, "format 20's decimals format 19's for I and K"},
    {ints(kFmtZero + kLeadKFormat), B::kLeadField<kFmtZero>, thd::lead_i_and_k, thd::k_zero, "format 20's zero suppression format 19's for I and K"},
    {ints(kFmtSign + kLeadKFormat), B::kLeadField<kFmtSign>, thd::lead_i_and_k, thd::k_sign, "format 20's sign suppression format 19's for I and K"},
    {logs(kFmtPoint + kLeadKFormat), B::kLeadPoint, thd::lead_i_and_k, thd::k_point, "format 20's decimal point format 19's for I and K"},
    {ed::texts(kFmtAddress + kLeadKFormat), B::kKAddress, thd::lead_k_address, thd::k_address, "format 20's address K for I and K"},
    {ed::texts(kLeadAddress), B::kLeadAddress19, thd::lead_e_or_f, thd::ef_address, "the E or F lead's address format 19's"},
    {ints(kLeadDigits), B::kLeadField<kFmtDigits>, thd::lead_e_or_f, thd::ef_digits, "the E or F lead's digits format 19's"},
    {ints(kLeadDecimals), B::kLeadField<kFmtDecimals>, thd::lead_e_or_f, thd::ef_decimals, "the E or F lead's decimals format 19's"},
    {reals(kIncrMarker), B::kIncr, thd::incr_not_output, thd::incr_marker, "INCR not valid: its old code number -1"},
    {reals(kDecrMarker), B::kDecr, thd::decr_not_output, thd::decr_marker, "DECR not valid: its old code number -1"},
    {reals(kTurnThreadMarker), B::kTurnCode, thd::turn_code_not_required, thd::turn_marker, "the thread turning M code not required: -1"},
    {reals(kFaceThreadMarker), B::kFaceCode, thd::face_code_not_required, thd::face_marker, "the thread facing M code not required: -1"},
    {logs(kThreadMCodeModal), B::kThreadingModal, thd::threading_code_required, thd::threading_code_modal, "the required threading M code's modality"},
    {ints(kFmtValid + kSlowdownFormat), B::kSlowdown, thd::slowdown_answered, thd::slowdown_format_valid, "SLOWDN's word, format 53, valid while it is output"},
    {logs(kFmtAddressOnly + kSlowdownFormat), B::kSlowdownDigits, thd::slowdown_answered, thd::slowdown_address_only, "SLOWDN's word address only while it has no digits"},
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
    C_LENGTH(1), C_LENGTH(2), C_LENGTH(4), C_LENGTH(5), C_LENGTH(19), C_LENGTH(26), C_LENGTH(32),
#undef C_LENGTH
    {ints(kFmtAddressLength + kLeadKFormat), shared::kLeadKLengthIn, shared::lead_k_length_derived, shared::lead_k_length, "format 20's address length: its characters' on a merging lathe of type 2, else format 19's for the lead I and K"},
    C_RULE(ints(kFmtAddressLength + kSequenceNumberFormat), kCharactersIn<kFmtAddress + kSequenceNumberFormat>, turret::merging_by_characters, turret::format_address_length<kSequenceNumberFormat>, "types 2 and 3: format 46's address length"),
    C_RULE(ed::texts(kSequenceCharacter), kCharactersIn<kFmtAddress + kSequenceNumberFormat>, turret::merging_by_characters, turret::sequence_character, "types 2 and 3: C(88), the sequence character"),
    C_RULE(ed::texts(kDependentFeedAddress + 1), kCharactersIn<kIpmAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 1, kIpmAddress>), "type 3: the dependent head's IPM character"),
    C_RULE(ed::texts(kDependentFeedAddress + 2), kCharactersIn<kIprAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 2, kIprAddress>), "type 3: the dependent head's IPR character"),
    C_RULE(ed::texts(kDependentFeedAddress + 3), kCharactersIn<kFrnAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 3, kFrnAddress>), "type 3: the dependent head's FRN character"),
    C_RULE(ed::texts(kDependentFeedAddress + 4), kCharactersIn<kVariableLeadAddress>, turret::merging_type_3, (turret::copied_text<kDependentFeedAddress + 4, kVariableLeadAddress>), "type 3: the dependent head's variable lead character"),
#undef C_RULE
    /* machine kind and motion: mchtyp_, axs100_, cyc500_, mot100_ and its editors, rot100_, cmntry_ */
    /* the axes */
    {ints(kLatheSideValid + 4), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kLatheSideValid, 4>, "a production centre's lathe side axis 4 by the arc centre"},
    {ints(kLatheSideValid + 5), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kLatheSideValid, 5>, "a production centre's lathe side axis 5 by the arc centre"},
    {ints(kMillSideValid + 4), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kMillSideValid, 4>, "a production centre's mill side axis 4 by the arc centre"},
    {ints(kMillSideValid + 5), kind_motion::kFromArcCentreOfSides, nullptr, ed::side_validity_of<kMillSideValid, 5>, "a production centre's mill side axis 5 by the arc centre"},
    {ints(kMillSideValid + 6), kind_motion::kFromArcCentreOfMillK, nullptr, ed::side_validity_of<kMillSideValid, 6>, "a production centre's mill side axis 6 by the arc centre, off the polar system"},
    {ints(kFmtValid + 1), kind_motion::kFromSides<1>, nullptr, ed::centre_axis_valid_of<1>, "a production centre's axis 1 valid on either side"},
    {ed::texts(kFmtAddress + 1), kind_motion::kFromMillAddress<1>, nullptr, ed::centre_axis_address_of<1>, "a production centre's axis 1 address, the mill side's"},
    {ints(kFmtValid + 2), kind_motion::kFromSides<2>, nullptr, ed::centre_axis_valid_of<2>, "a production centre's axis 2 valid on either side"},
    {ed::texts(kFmtAddress + 2), kind_motion::kFromMillAddress<2>, nullptr, ed::centre_axis_address_of<2>, "a production centre's axis 2 address, the mill side's"},
    {ints(kFmtValid + 3), kind_motion::kFromSides<3>, nullptr, ed::centre_axis_valid_of<3>, "a production centre's axis 3 valid on either side"},
    {ed::texts(kFmtAddress + 3), kind_motion::kFromMillAddress<3>, nullptr, ed::centre_axis_address_of<3>, "a production centre's axis 3 address, the mill side's"},
    {ints(kFmtValid + 4), shared::kAxisFormatIn<4>, nullptr, shared::axis_format<4>, "format 4: a production centre's axis valid on either side, a punch's nibble radius or angle valid, else by the arc centre"},
    {ed::texts(kFmtAddress + 4), kind_motion::kFromMillAddress<4>, nullptr, ed::centre_axis_address_of<4>, "a production centre's axis 4 address, the mill side's"},
    {ints(kFmtValid + 5), shared::kAxisFormatIn<5>, nullptr, shared::axis_format<5>, "format 5: a production centre's axis valid on either side, a punch's nibble radius or angle valid, else by the arc centre"},
    {ed::texts(kFmtAddress + 5), kind_motion::kFromMillAddress<5>, nullptr, ed::centre_axis_address_of<5>, "a production centre's axis 5 address, the mill side's"},
    {ints(kFmtValid + 6), shared::kAxisFormatIn<6>, nullptr, shared::axis_format<6>, "format 6: a production centre's axis valid on either side, a punch's nibble radius or angle valid, else by the arc centre"},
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
    {ints(kFmtValid + kFifthRegister), kind_motion::kFromFifthAxisUse, nullptr, shared::fifth_register, "register 18 valid for C axis grinding, else not valid without a 5th axis"},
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
    {ints(kToolAxisMethod), shared::kToolAxisIn, nullptr, shared::tool_axis, "no tool axis for C axis grinding, on a polar production centre and with a table"},
    {logs(kCommentaryItem + 4), kind_motion::kFromKind, nullptr, ed::lathe_commentary, "a lathe's commentary has no third coordinate"},
    /* motion G codes and rapid traverse */
    {ints(kFineCoarseValid), kind_motion::kFromFineCodes, nullptr, ed::fine_codes_used, "a fine motion code is valid"},
    {ed::groups(kInchMetricGroup), kind_motion::kFromInchMetricCodes, nullptr, ed::inch_metric_group, "group 10, inch and metric G codes"},
    {codes(kTraverseCode), kind_motion::kFromCoarseTraverse, nullptr, ed::code_copy<kCoarseTraverseCode, kTraverseCode>, "the default traverse code, the coarse one"},
    {codes(kLinearCode), kind_motion::kFromCoarseLinear, nullptr, ed::code_copy<kCoarseLinearCode, kLinearCode>, "the default linear code, the coarse one"},
    {codes(kClwCode), kind_motion::kFromCoarseClw, nullptr, ed::code_copy<kCoarseClwCode, kClwCode>, "the default clockwise code, the coarse one (a punch's circular nibble code)"},
    {codes(kCclwCode), kind_motion::kFromCoarseCclw, nullptr, ed::code_copy<kCoarseCclwCode, kCclwCode>, "the default counter-clockwise code, the coarse one (a punch's circular nibble code)"},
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
    {logs(kDecelSpans), kind_motion::kFromSpansRequired, nullptr, ed::deceleration_flag, "deceleration spans required while MCHTOL's entry is 1"},
    {reals(kOvershootFeed), kind_motion::kFromOvershoots, nullptr, ed::default_overshoot_feed, "the default overshoot's feed rate from the overshoot table"},
    /* FAMILY: THREAD, SLOWDN, CYCLE and its parameters, CUTCOM, punch cycles (CUTCOM after motion) */
    /* CUTCOM, and formats 21 and 22, which it shares with THREAD, a wire EDM and a punch (cycles.h:
       ccm100.cpp); after the plane codes (I(1401) reads them) */
    {ints(kCutcomGroup), B::kCutcom, ccm::group_derived, ccm::cutcom_group, "group 6 valid for CUTCOM by G codes"},
    {ints(kFmtValid + kFineFormat), B::kFirstUse, ccm::first_format_used, ccm::first_format_valid, "format 21 valid while FINE, CUTCOM or a wire EDM uses it"},
    {ints(kFmtValid + kModifierFormat), B::kSecondUse, ccm::second_format_derived, ccm::second_format_valid, "format 22 valid while THREAD, CUTCOM or a wire EDM uses it"},
    {ed::texts(kFmtAddress + kFineFormat), B::kFirstWords, ccm::first_words, ccm::first_address, "format 21's address X or P for CUTCOM"},
    {ed::texts(kFmtAddress + kModifierFormat), B::kSecondAddress, ccm::second_address_held, ccm::second_address, "format 22's address Y or Q for CUTCOM, THREAD's modifier's"},
    {logs(kFmtAddressOnly + kFineFormat), B::kFirstWords, ccm::first_words, ccm::first_address_only, "format 21 address only for the I,J start-up"},
    {logs(kFmtAddressOnly + kModifierFormat), B::kSecondWords, ccm::second_words, ccm::second_address_only, "format 22 address only for the I,J start-up"},
    {ints(kFmtAddressLength + kFineFormat), B::kFirstWords, ccm::first_words, ccm::first_address_length, "format 21's address length 1 for CUTCOM"},
    {ints(kFmtAddressLength + kModifierFormat), B::kSecondWords, ccm::second_words, ccm::second_address_length, "format 22's address length 1 for CUTCOM"},
    {ints(kFmtSign + kFineFormat), B::kFirstWords, ccm::first_startup, ccm::first_sign, "format 21 plus suppressed for the I,J start-up"},
    {ints(kFmtDigits + kFineFormat), B::kFirstWords, ccm::first_startup, ccm::first_digits, "format 21 without digits for the I,J start-up"},
    {ints(kFmtDecimals + kFineFormat), B::kFirstWords, ccm::first_startup, ccm::first_decimals, "format 21 without decimals for the I,J start-up"},
    {ints(kFmtSign + kModifierFormat), B::kSecondField<kFmtSign>, nullptr, ccm::second_sign, "format 22's sign suppression for CUTCOM"},
    {ints(kFmtDigits + kModifierFormat), B::kSecondField<kFmtDigits>, nullptr, ccm::second_digits, "format 22's digits for CUTCOM"},
    {ints(kFmtDecimals + kModifierFormat), B::kSecondField<kFmtDecimals>, nullptr, ccm::second_decimals, "format 22's decimals for CUTCOM"},
    {ints(kFmtZero + kModifierFormat), B::kSecondField<kFmtZero>, nullptr, ccm::second_zero, "format 22's zero suppression format 21's for the P,Q vectors"},
    {logs(kFmtPoint + kModifierFormat), B::kSecondPoint, nullptr, ccm::second_point, "format 22's decimal point format 21's for the P,Q vectors"},
    {logs(kCutcomQFlag), B::kQFlag, ccm::vectors_valid, ccm::q_flag, "the Q vector's flag the P vector's"},
    {ints(kCutcomPlaneWords), B::kCutcom, ccm::words_kept_not_valid, cyc::set_int<kCutcomPlaneWords, 2>, "XYPLAN not valid for the I,J start-up and AGIECUT"},
    {ints(kCutcomPlaneWords + 1), B::kCutcom, ccm::words_kept_not_valid, cyc::set_int<kCutcomPlaneWords + 1, 2>, "ZXPLAN not valid for the I,J start-up and AGIECUT"},
    {ints(kCutcomPlaneWords + 2), B::kCutcom, ccm::words_kept_not_valid, cyc::set_int<kCutcomPlaneWords + 2, 2>, "YZPLAN not valid for the I,J start-up and AGIECUT"},
    {ints(kCutcomLinearWord), B::kCutcom, ccm::words_kept_not_valid, cyc::set_int<kCutcomLinearWord, 2>, "LINEAR not valid for the I,J start-up and AGIECUT"},
    {ints(kCutcomLinearWord + 1), B::kCutcom, ccm::words_kept_not_valid, cyc::set_int<kCutcomLinearWord + 1, 2>, "DIAMTR not valid for the I,J start-up and AGIECUT"},
    {ints(kCutcomRadiusWord), B::kCutcom, ccm::words_kept_not_valid, cyc::set_int<kCutcomRadiusWord, 2>, "RADIUS not valid for the I,J start-up and AGIECUT"},
    {ints(kCodeValid + kCutcomOnCode), B::kCutcom, ccm::agiecut, cyc::set_int<kCodeValid + kCutcomOnCode, 0>, "AGIECUT: code 107 not valid"},
    {ints(kCodeValid + kCutcomLeftCode), B::kCutcom, ccm::agiecut, cyc::set_int<kCodeValid + kCutcomLeftCode, 0>, "AGIECUT: code 109 not valid"},
    {ints(kCodeValid + kCutcomRightCode), B::kCutcom, ccm::agiecut, cyc::set_int<kCodeValid + kCutcomRightCode, 0>, "AGIECUT: code 110 not valid"},
    {ints(kCutcomOnWord), B::kCutcom, ccm::on_side_words, cyc::set_int<kCutcomOnWord, 1>, "ON valid for the P,Q vectors, AGIECUT and the P and V codes"},
    {ints(kCutcomOffWord), B::kCutcom, ccm::off_word, cyc::set_int<kCutcomOffWord, 1>, "OFF valid for the P,Q vectors and the P and V codes"},
    {ints(kCutcomLeftWord), B::kCutcom, ccm::on_side_words, cyc::set_int<kCutcomLeftWord, 1>, "LEFT valid for the P,Q vectors, AGIECUT and the P and V codes"},
    {ints(kCutcomRightWord), B::kCutcom, ccm::on_side_words, cyc::set_int<kCutcomRightWord, 1>, "RIGHT valid for the P,Q vectors, AGIECUT and the P and V codes"},
    {ints(kCutcomPlaneCode), B::kPlaneCodes3, ccm::g_codes_compensate, ccm::plane_code, "a plane code is valid for CUTCOM by G codes, I(1401)"},
    {ints(kCutcomOnWhen), B::kCutcom, ccm::startup_type, ccm::on_immediately, "the I,J start-up's ON codes IMMEDIATELY"},
    {ints(kCutcomOffWhen), B::kCutcom, ccm::startup_type, ccm::off_immediately, "the I,J start-up's OFF codes IMMEDIATELY"},
    {ints(kFmtValid + kCutcomDistanceFormat), B::kCutcom, ccm::startup_type, ccm::no_distance, "the I,J start-up has no start-up distance, format 23"},
    {ints(kFmtValid + kCutcomRegisterFormat), B::kCutcom, ccm::register_derived, ccm::register_validity, "the offset register, format 29, for the P,Q vectors and the P and V codes"},
    {reals(kCutcomOnNumber), B::kCutcom, ccm::pv_type, ccm::on_number, "the P and V codes: ON's code number 41"},
    {reals(kCutcomLeftNumber), B::kCutcom, ccm::pv_type, ccm::left_number, "the P and V codes: LEFT's code number 41"},
    {reals(kCutcomRightNumber), B::kCutcom, ccm::pv_type, ccm::right_number, "the P and V codes: RIGHT's code number 42"},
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
    // All bits set stands for no data taken yet: the first begin() finds a different generation
    // and takes the inputs, which also gives `last` its size.
    unsigned long long generation = ~0ULL;
    // One string per rule, at the rule's own index in kRules. It is empty until take_inputs() has
    // run, so begin() must come before the first comparison.
    std::vector<std::string> last;
    int waiting = 0; /* Unsettled guards alive */
};
// The one record behind every function below. It is shared by all editors and not locked, so they
// have to be run from a single thread.
Settled settled;

// The inputs of a rule as one string, appended in the order of its set. Two such strings are
// compared only for the same rule, so an equal string means that nothing the rule reads has
// changed.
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
    // The table has a fixed size, so this allocates on the first call and changes nothing later.
    settled.last.resize(std::size(kRules));
    for (size_t i = 0; i < std::size(kRules); ++i)
        settled.last[i] = inputs_now(kRules[i]);
    // Marks the record as belonging to the data now loaded. begin() leaves it alone from here on
    // until the generation changes.
    settled.generation = md::data_generation();
}

/* A rule's entry may be another's input: the table is run again while a rule ran, a few times at
   most (a chain of rules is short; the bound only keeps a cycle from hanging the editor). */
constexpr int kMostPasses = 8;

} // namespace

// The table for callers outside, as a view of static storage that stays usable for the whole run.
std::span<const ed::Rule> ed::rules() { return kRules; }

// Takes the starting point for data not seen before, without deriving anything: opening an editor
// does not by itself alter loaded data. It has to come before the first edit. Run after one, it
// would record the edited value as the old one, and settle() would see no change to react to.
void ed::begin()
{
    // A second call for the same data does nothing, so nested visits may each call it without
    // losing the changes made so far.
    if (settled.generation != md::data_generation())
        take_inputs();
}

// While a guard is alive settle() returns at once, so a group of entries can be changed without
// rules acting on a half finished state. The guard does not take the inputs itself: begin() must
// already have run for the data being edited.
ed::Unsettled::Unsettled() { ++settled.waiting; }

// Guards may be nested. An inner one only lowers the count; the outermost brings it to 0 and
// derives once for all the changes made under them.
ed::Unsettled::~Unsettled()
{
    if (--settled.waiting == 0)
        settle();
}

// Runs the rules whose inputs have changed since they last ran, in table order, and goes over the
// table again until a pass finds no change. Entries that no changed rule derives keep their
// values, which is what lets an answer stand against a rule whose inputs are as before.
void ed::settle()
{
    // Nothing is lost by returning here: the record still holds the old inputs, so the last
    // guard's settle() finds the same differences.
    if (settled.waiting > 0)
        return;
    // If the routine before loaded other data, the generation has changed. The inputs are then
    // taken as the starting point and the first pass finds nothing to do, instead of comparing the
    // new data with the old.
    begin();
    std::string now;
    // More than one pass is needed when a rule writes an input of one above it: code 451's
    // validity is derived near the end of the table and read by group 17 well before. If the bound
    // is reached, the differences still open remain in the record and are taken up by the next
    // settle().
    for (int pass = 0; pass < kMostPasses; ++pass) {
        // Set when some rule's inputs had changed in this pass. The last pass of a normal run
        // therefore only compares.
        bool ran = false;
        for (size_t i = 0; i < std::size(kRules); ++i) {
            const Rule &r = kRules[i];
            now = inputs_now(r);
            // Also the reason why opposite rules can live side by side: of LOAD/WIRE and its code,
            // the rule whose own inputs did not change is passed over and does not overwrite the
            // new answer.
            if (now == settled.last[i])
                continue;
            // A condition that fails leaves the entry untouched, but the inputs are recorded all
            // the same. The rule is asked again only when one of them changes, so whatever can
            // make the condition true must be among them.
            if (!r.when || r.when())
                r.derive();
            // Read again rather than taken from `now`, because the derivation may have changed one
            // of its own inputs. With the ranges lowered from 8 to 6, `now` still says 8;
            // recording it would make the rule run once more for its own result.
            settled.last[i] = inputs_now(r);
            // Set even if the condition failed and nothing was written. That costs one more pass
            // of comparisons and no derivation.
            ran = true;
        }
        // No inputs changed in the whole table, so every rule has seen the present values.
        if (!ran)
            return;
    }
}

// Accepts the present data as the new starting point without deriving: changes made before this
// call will not run any rule later.
void ed::take_as_they_stand()
{
    // Under a guard the request is dropped. Taking the inputs now would hide the changes that the
    // guard is holding back, and its settle() would find nothing.
    if (settled.waiting > 0)
        return;
    // Regardless of the generation, unlike begin(), which would do nothing for data already
    // recorded.
    take_inputs();
}

// The frame for running an editor: starting point, edits, rules. The command menu runs its editors
// through it. Used inside another editor it settles the outer one's changes too, since there is
// one record for all; under a guard its settle() is put off.
void ed::run_deriving(void (*routine)())
{
    // Before the routine, so that its first answer is compared with the value from before the
    // visit.
    begin();
    routine();
    // Deriving waits for the routine to return: rules see the finished answers. It is not reached
    // if the routine leaves by an exception, and the changes then remain for the next settle().
    settle();
}

// Derives the whole table once, whatever has or has not changed, and so may overwrite answers that
// settle() would have left alone. It looks neither at the record nor at the guards.
void ed::make_consistent()
{
    // With a single pass the order of the table decides. Of two opposite rules the first one wins:
    // the listing's spacing is raised to the punch output's, after which the punch output needs no
    // lowering.
    for (const Rule &r : kRules)
        if (!r.when || r.when())
            r.derive();
    // The derived values become the starting point, so the next settle() does not run the same
    // rules again for changes made here.
    take_inputs();
}

// The same step under a C name with a trailing underscore and no arguments, so that it can be
// called as a Fortran subroutine, as commds_ and mjrwrd_ are named.
extern "C" void mdcons_(void) { ed::make_consistent(); }
