/*
 * Turret and tool change section of the summary: turret faces and head distances, tool number
 * limits, change and index times, the tool reference of a lathe, tool and adjust codes with the
 * tool length compensation, the turret index direction and the tool load rules.
 *
 * Printed on every machine but a wire EDM without TURRET: a lathe gets the turret title, any
 * other machine the tool change title, a machine with lathe and mill modes (I(1300) = 1) both.
 * Reads the machine data only.
 *
 * Each line says what the TURRET, LOAD and ADJUST editors set, in their meaning: the turret has
 * the heads its editor chose (two_turret_heads: a merging lathe's two heads have no distance
 * between them); the change and
 * index times are stored in seconds; ADJUST that is not valid or ignored (as its editor shows it:
 * TURRET's I(643) on a lathe, LOAD's I(717) elsewhere) activates no length compensation, whatever
 * code types I(1469), I(1470) still hold, and the compensation's cancel and output lines are left
 * out with it; ADJUST,OFF that is not valid or ignored (I(1121) 2 or 3) cancels nothing, whatever
 * its code type I(1470) still holds; the index direction is tape controlled while L(403) is
 * false, by the sign of the tool code, by M codes or by neither; a lathe outputs its reset
 * coordinates (code 432) with the turret data while its coordinates track the tool tip (L(399))
 * and the coordinate output screen did not answer NO to them (L(599)).
 *
 * A wire EDM changes no tools: its LOAD is LOAD/WIRE and its formats 26 and 27 are the power and
 * taper registers, so it has no tool lines, and no section at all unless TURRET is valid.
 */
#include <string>
#include <string_view>

#include "machine_data/listing/dsmach.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/listing/dswr.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;

constexpr std::string_view kTurretTitle = "***** TURRET PARAMETERS *****";
constexpr std::string_view kToolTitle = "***** TOOL CHANGE PARAMETERS *****";
constexpr int kColumn = 50;
constexpr size_t kLong = 60;
constexpr size_t kChangeText = 24;
constexpr int kAdjustFormat = 27;

void title(std::string_view t) { dswr4_(t.data(), static_cast<md_ftnlen>(t.size())); }

void text_blank(std::string_view text)
{
    ds::line(text);
    ds::blank();
}

/* A time of the turret or the tool change, in seconds as the editors store it. */
void seconds(std::string_view label, double v)
{
    ds::Line().add(label).add(ds::compact(ds::real(v, 2))).add(" SECONDS").write();
}

/* The face numbers of one head, or of both with (unless the heads merge, where the editor does
   not use them) the distance between them. */
void turret_faces()
{
    if (!two_turret_heads()) {
        ds::real_line("MAXIMUM TURRET FACES", kColumn, R(kFaceMax1), 0);
        ds::real_line("MINIMUM TURRET FACES", kColumn, R(kFaceMin1), 0);
        ds::blank();
        return;
    }
    ds::real_line("MAXIMUM TURRET FACES, INDEPENDENT HEAD", kColumn, R(kFaceMax1), 0);
    ds::real_line("MINIMUM TURRET FACES, INDEPENDENT HEAD", kColumn, R(kFaceMin1), 0);
    ds::real_line("MAXIMUM TURRET FACES, DEPENDENT HEAD", kColumn, R(kFaceMax2), 0);
    ds::real_line("MINIMUM TURRET FACES, DEPENDENT HEAD", kColumn, R(kFaceMin2), 0);
    ds::blank();
    if (I(kMergingControl) != 0)
        return;
    ds::line("DISTANCE INDEPENDENT HEAD TO DEPENDENT HEAD");
    ds::real_line("DISTANCE ALONG XAXIS", kColumn, M(kHeadDistanceY), I(kFmtDecimals + 2));
    ds::real_line("DISTANCE ALONG ZAXIS", kColumn, M(kHeadDistanceX), I(kLengthDecimals));
    ds::blank();
}

void lathe_reference()
{
    const bool centre = Lt(kTrackToolTip), tip = Lt(kApplyTlangl);
    text_blank(!centre && !tip  ? "X AND Z COORDINATE OUTPUT IS TURRET REFERENCE"
               : !centre        ? "X AND Z COORDINATE OUTPUT IS TURRET REFERENCE MODIFIED FOR "
                                  "IMAGINARY TOOL TIP"
               : !tip           ? "X AND Z COORDINATE OUTPUT IS TOOL NOSE CENTER"
                                : "X AND Z COORDINATE OUTPUT IS IMAGINERY TOOL TIP");
    text_blank(Lt(kFromToolTip) ? "FROM IS TOOL TIP" : "FROM IS TURRET REFERENCE");
    /* The reset coordinates go out with the turret data only while the output tracks the tool
       tip and the user has not said NO to them (the editor shows them NOT VALID otherwise). */
    if (centre && !Lt(kNoResetCoords)) {
        ds::Line()
            .add("A ")
            .add(ds::code_text(432))
            .add(" WILL BE OUTPUT WITH X AND Z TO ")
            .add("APPLY THE NEW XOFF AND YOFF VALUES")
            .write();
        ds::blank();
    }
    if (Lt(kResetCancelsOffsets) && centre && ds::code_valid(421))
        text_blank("RESET/OFF WILL CANCEL XOFF AND YOFF AND A BLOCK WILL BE OUTPUT TO RELOCATE "
                   "THE TOOL TIP");
    if (M(kMinResolution) < M(kHeadDistanceX) && M(kMinResolution) < M(kHeadDistanceY)) {
        ds::value("MAIN OR INDEPENDENT TURRET", kColumn, vocab::word6(I(kHeadName1)));
        ds::value("SECONDARY OR DEPENDENT TURRET", kColumn, vocab::word6(I(kHeadName2)));
    }
}

/* The codes that cancel the length compensation while ADJUST,OFF is valid, by its code type. */
void cancelled_by(bool combined)
{
    const std::string r = ds::real(R(kAdjustOffRegister), 0);
    const std::string adjust = std::string(ds::address(kAdjustFormat)) + r;
    std::string cancel;
    if (I(kAdjustOffType) == 3)
        cancel = "G CODE ONLY";
    else if (I(kAdjustOffType) == 2)
        cancel = combined ? "G CODE AND CURRENT TOOL CODE COMBINED WITH ADJUST CODE " + r
                          : "G CODE AND " + adjust;
    else
        cancel = combined ? "CURRENT TOOL CODE COMBINED WITH ADJUST CODE " + r : adjust;
    ds::Line().add("TOOL LENGTH COMPENSATION IS CANCELLED BY ").add(cancel, kLong).write();
    ds::blank();
}

void tool_codes()
{
    const bool combined = Lt(kAdjustWithTool);
    if (combined) {
        ds::line("TOOL CODE AND ADJUST CODE WILL BE COMBINED");
        text_blank(Lt(kToolOnLeft) ? "TOOL CODE WILL BE ON THE LEFT AND ADJUST CODE ON THE RIGHT"
                           : "TOOL CODE WILL BE ON THE RIGHT AND ADJUST CODE ON THE LEFT");
    }
    if (I(kFmtValid + 27) == 1) {
        ds::real_line("MAXIMUM TOOL ADJUST NUMBER", kColumn, R(kAdjustMax), 0);
        ds::real_line("MINIMUM TOOL ADJUST NUMBER", kColumn, R(kAdjustMin), 0);
        ds::blank();
    }
    /* no ADJUST: no compensation codes, so nothing to cancel or to time */
    if (adjust_word() == 2) {
        text_blank("TOOL LENGTH COMPENSATION IS NOT ACTIVATED, ADJUST IS NOT VALID");
        return;
    }
    if (adjust_word() == 3) {
        text_blank("TOOL LENGTH COMPENSATION IS NOT ACTIVATED, ADJUST IS IGNORED");
        return;
    }
    ds::Line()
        .add("TOOL LENGTH COMPENSATION IS ACTIVATED BY ")
        .add(I(kAdjustOnType) == 3   ? "G CODE ONLY"
             : I(kAdjustOnType) == 2 ? "OFFSET REGISTER AND G CODE"
                            : "OFFSET REGISTER ONLY",
             kLong)
        .write();
    ds::blank();

    if (I(kAdjustOffWord) == 2)
        text_blank("TOOL LENGTH COMPENSATION IS NOT CANCELLED, ADJUST,OFF IS NOT VALID");
    else if (I(kAdjustOffWord) == 3)
        text_blank("TOOL LENGTH COMPENSATION IS NOT CANCELLED, ADJUST,OFF IS IGNORED");
    else
        cancelled_by(combined);
    text_blank(Lt(kAdjustHeldForZ) ? "TOOL LENGTH COMPENSATION CODES WILL BE OUTPUT WITH Z MOTION"
                       : "TOOL LENGTH COMPENSATION CODES WILL BE OUTPUT IMMEDIATELY");
}

void with_tool_change(int flag, int code)
{
    if (!Lt(flag))
        return;
    ds::Line().add(ds::code_text(code)).add(" IS OUTPUT WITH TOOL CHANGE CODE").write();
    ds::blank();
}

void index_direction()
{
    std::string_view d = "NOT TAPE CONTROLLED";
    if (!Lt(kIndexDirOffTape)) {
        if (Lt(kIndexDirBySign))
            d = Lt(kPlusIsClw) ? "DETERMINED BY SIGN OF TOOL CODE, + IS CLW, - IS CCLW"
                        : "DETERMINED BY SIGN OF TOOL CODE, - IS CLW, + IS CCLW";
        else if (Lt(kIndexByMCode))
            d = "CONTROLLED BY M CODES";
        else
            d = "TAPE CONTROLLED";
    }
    ds::Line().add("DIRECTION OF TURRET INDEX ").add(d).write();
    ds::blank();
    with_tool_change(681, 205);
    with_tool_change(556, 204);
}

void tool_load()
{
    if (I(994) == 1)
        text_blank(Lt(kToolUnloaded) ? "TOOL CODE GENERATED WITH LOAD COMMAND IS TOOL TO BE UNLOADED, "
                             "SELECT TOOL CODE WILL BE LOADED BY MACHINE TOOL"
                   : Lt(kToolSameAsSelect) ? "SELECT TOOL PRE-SELECTS TOOL TO BE LOADED, TOOL CODE GENERATED "
                               "BY LOAD COMMAND MUST AGREE WITH SELECT TOOL CODE"
                             : "TOOL CODE GENERATED WITH LOAD COMMAND IS TOOL TO BE LOADED, "
                               "PRE-SELECTED TOOL WILL NOT BE CHECKED");
    const bool v205 = ds::code_valid(205), v204 = ds::code_valid(204);
    if (v205 || v204) {
        std::string change;
        if (v205 && v204)
            change = "TOOL CODES " + std::string(ds::code_text(205)) + " AND " +
                     std::string(ds::code_text(204));
        else
            change = "TOOL CHANGE CODE " + std::string(ds::code_text(v205 ? 205 : 204));
        ds::Line()
            .add(Lt(kToolBeforeChange) ? "TOOL CODE OUTPUT BEFORE " : "TOOL CODE OUTPUT IN THE SAME BLOCK WITH ")
            .add(change, kChangeText)
            .write();
        ds::blank();
    }
    text_blank(Lt(kToolIfSameAsSelect) ? "TOOL CODE FORCED OUT WITH EVERY TOOL CHANGE"
                       : "TOOL CODE NOT OUTPUT IF IT HAS ALREADY BEEN PRE-SELECTED");
}

} // namespace

extern "C" void dstool_(void)
{
    const bool edm = is_wire_edm();
    const bool turret = I(kTurretValid) == 1, load = I(kLoadValid) == 1 && !edm,
               tool_word = I(kFmtValid + 26) == 1 && !edm;
    if (edm && !turret)
        return;
    mdfclr_();
    const bool centre = I(kCentreFlag) == 1;
    if (is_lathe() || centre)
        title(kTurretTitle);
    if (!is_lathe() || centre)
        title(kToolTitle);
    ds::blank();

    if (turret)
        turret_faces();
    if (load && tool_word) {
        ds::real_line("MAXIMUM TOOL NUMBER", kColumn, R(kToolMax), 0);
        ds::real_line("MINIMUM TOOL NUMBER", kColumn, R(kToolMin), 0);
        ds::blank();
    }
    if (load) {
        seconds("TIME FOR TOOL CHANGE ", R(kToolChangeTime));
        ds::blank();
    }
    if (turret) {
        seconds("TIME FOR TURRET HEAD CHANGE ", R(kHeadChangeTime));
        seconds("TIME FOR EACH TURRET FACE INDEX ", R(kFaceIndexTime));
        seconds("TIME FOR FIRST TURRET FACE INDEX ", R(kFirstIndexTime));
        ds::blank();
    }
    if (tool_word)
        text_blank(Lt(kToolWithMotion) ? "TOOL CODE WILL BE COMBINED WITH MOTION"
                           : "TOOL CODE WILL NOT BE COMBINED WITH MOTION");
    if (is_lathe())
        lathe_reference();
    if (tool_word && (load || turret))
        tool_codes();
    if (turret)
        index_direction();
    if (load)
        tool_load();
}
