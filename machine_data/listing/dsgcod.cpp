/*
 * G and M code lists of the summary: the preparatory (G) and miscellaneous (M) output codes of
 * the controller, each with what it does and the postprocessor command that outputs it, then
 * the user-defined commands whose address is G or M.
 *
 * Lines are table rows: an output code, its function and command texts, and the condition
 * under which the row is written (most rows also need their code to be valid). A row's first
 * column is the text of the output code (dswr6_, cut to the code's length); rows that show a
 * number instead write it through dswr2_ at the same columns 1, 26 and 66.
 *
 * Each row says what its editor set: a row is listed only while the command it names is valid
 * (CUTCOM's codes and planes, SPINDL's modes and SFM inhibit, TLSTCK, TURRET's index codes, OP,
 * SELECT's heads and pallets) and its code is valid (THREAD's, the absolute and incremental and
 * the inch and metric codes too, whose groups stay valid while one code of the pair is). The
 * AGIECUT type makes ON, LEFT and RIGHT's codes not valid and outputs its start-up and point
 * codes instead; on a wire EDM LOAD is LOAD/WIRE (no tool change rows), and its own codes (wire
 * load and unload, flush, power, wire height, rapid with and without wire) are listed where
 * their code type puts them, G or M.
 *
 * Older machine data held the first pallet M code as a number in R(851). While it is above 0 the
 * M list shows it as output code 253, valid, with the text it has once converted: the 12 address
 * characters of format 31 followed by the number. It used to be converted here (moved into code
 * 253 and R(1187)); looking never changes a file (a deviation), so the list only shows what the
 * file means and the conversion is left to SELECT/PALLET's answer (sel100.cpp).
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/listing/dspun.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/listing/dswr.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;

constexpr int kFunctionColumn = 26;
constexpr int kCommandColumn = 66;
constexpr int kHeadingWidth = 40;

/* A row: output code, function text, command text, its condition; with needs_code the code
   must be valid as well. */
struct Row {
    int code;
    std::string_view function;
    std::string_view command;
    bool (*when)();
    bool needs_code = true;
};

bool always() { return true; }
bool load_tool() { return I(kLoadValid) == 1 && !is_wire_edm(); } /* a wire EDM loads its wire */
bool group_valid(int g) { return I(kGroupValid + g) == 1; }
/* A punch whose punch cycles are valid and nibble: the punch set-up's nibble codes. CYCLE turned off
   turns the punch cycles off and leaves the nibble output type as it was. */
bool nibbling() { return punch_cycles() && I(kPunchNibbling) != 0; }

/* The line of output code n. */
void code_line(int n, std::string_view function, std::string_view command)
{
    const int32_t code = n, c2 = kFunctionColumn, c3 = kCommandColumn;
    dswr6_(&code, &c2, function.data(), &c3, command.data(),
           static_cast<md_ftnlen>(function.size()), static_cast<md_ftnlen>(command.size()));
}

/* A line whose first column is a text rather than an output code. */
void text_line(std::string_view first, std::string_view function, std::string_view command)
{
    ds::three(first, kFunctionColumn, function, kCommandColumn, command);
}

void rows(std::initializer_list<Row> table)
{
    for (const Row &r : table)
        if (r.when() && (!r.needs_code || ds::code_valid(r.code)))
            code_line(r.code, r.function, r.command);
}

bool agiecut() { return I(kCutcomType) == 4; }

constexpr int32_t kGType = 1, kMType = 2; /* output code types */

/* A wire EDM's codes, each with the command whose editor sets it valid. */
bool edm() { return is_wire_edm(); }
bool flush() { return edm() && I(760) == 1; }
bool power() { return I(759) == 1; }
bool wire_rapid() { return edm() && Lt(833); }

/* The wire EDM rows whose code is of the given type (G or M). */
void wire_rows(int32_t type)
{
    static constexpr Row kWire[] = {
        {450, "LOAD WIRE", "LOAD/WIRE", [] { return edm() && I(kLoadValid) == 1; }},
        {451, "UNLOAD WIRE", "UNLOAD/WIRE", [] { return I(761) == 1; }},
        {283, "FLUSHING NOZZLE ON", "FLUSH/ON", flush},
        {284, "FLUSHING NOZZLE OFF", "FLUSH/OFF", flush},
        {285, "FLUSHING NOZZLE ON,UPPER", "FLUSH/ON,UPPER", flush},
        {286, "FLUSHING NOZZLE OFF,UPPER", "FLUSH/OFF,UPPER", flush},
        {287, "FLUSHING NOZZLE ON,LOWER", "FLUSH/ON,LOWER", flush},
        {288, "FLUSHING NOZZLE OFF,LOWER", "FLUSH/OFF,LOWER", flush},
        {289, "FLUSHING NOZZLE ON,ALL", "FLUSH/ON,ALL", flush},
        {290, "FLUSHING NOZZLE OFF,ALL", "FLUSH/OFF,ALL", flush},
        {293, "FLUSHING NOZZLE ON,FLOOD", "FLUSH/ON,FLOOD", flush},
        {294, "FLUSHING NOZZLE OFF,FLOOD", "FLUSH/OFF,FLOOD", flush},
        {297, "FLUSHING PRESSURE LOW", "FLUSH/LOW", flush},
        {296, "FLUSHING PRESSURE MEDIUM", "FLUSH/MEDIUM", flush},
        {295, "FLUSHING PRESSURE HIGH", "FLUSH/HIGH", flush},
        {298, "FLUSHING TANK IN", "FLUSH/IN", flush},
        {299, "FLUSHING TANK OUT", "FLUSH/OUT", flush},
        {452, "", "POWER/N", power},
        {453, "", "POWER/0", power},
        {454, "", "POWER/INTENS,ON", power},
        {455, "", "POWER/INTENS,OFF", power},
        {431, "WIRE HEIGHT", "", wire_height_format},
        {300, "RAPID MOTION WITH WIRE", "RAPID", wire_rapid},
        {301, "RAPID MOTION WITHOUT WIRE", "RAPID", wire_rapid},
    };
    for (const Row &r : kWire)
        if (I(kCodeType + r.code) == type && r.when() && ds::code_valid(r.code))
            code_line(r.code, r.function, r.command);
}

/* A number as left-justified text of 3 columns. */
std::string int3(int v) { return ds::piece(ds::integer(v), 3); }
std::string real3(double v) { return ds::piece(ds::real(v, 0), 3); }

/* The vocabulary word of a code, six characters, blank-padded. */
std::string head_name(int32_t code) { return vocab::word6(code); }

/* The address characters of a register without trailing blanks. */
std::string_view register_text(int n) { return md::C(n).trimmed(); }

/* Page, title and the column heads. */
void page(std::string_view title, const std::string &register_heading)
{
    ds::begin(title);
    text_line(ds::piece(register_heading, kHeadingWidth), "FUNCTION", "POSTPROCESSOR COMMAND");
}

/* The user-defined commands whose one-character address starts with letter. */
void user_commands(char letter)
{
    if (I(kUsercmValid) != 1)
        return;
    static constexpr std::string_view kModifiers[4] = {",ON", ",OFF", ",LEFT", ",RIGHT"};
    for (int j = 1; j <= 25; ++j) {
        const int32_t f = I(kUserWordFormat + j);
        const int32_t word = I(kUserWordCode + j);
        if (f <= 0 || word <= 0 || f > 75)
            continue;
        if (md::C(kUserWordAddress + j).view().substr(0, 1) != std::string_view(&letter, 1) ||
            I(kFmtAddressLength + f) != 1)
            continue;
        const std::string command = "USERCM/" + vocab::word(word);
        text_line("N", "USER DEFINED", command + ",N");
        const double values[4] = {R(kUserWordOn + j), R(kUserWordOff + j), R(kUserWordLeft + j),
                                  R(kUserWordRight + j)};
        for (int m = 0; m < 4; ++m)
            if (values[m] != 0.0)
                text_line(real3(values[m]), "USER DEFINED", command + std::string(kModifiers[m]));
    }
}

void g_rows()
{
    const bool p = nibbling();
    rows({{1, "POSITIONING MODE", "RAPID", always}});
    if (p)
        rows({{2, "LINEAR NIBBLE MODE", "CYCLE/SCALOP OR STEP", always},
              {7, "CLOCKWISE CIRCULAR NIBBLE", "CYCLE/SCALOP OR STEP", always},
              {8, "COUNTERCLOCKWISE CIRCULAR NIBBLE", "CYCLE/SCALOP OR STEP", always}});
    else
        rows({{2, "LINEAR INTERPOLATION MODE", "GOTO", always},
              {7, "CLOCKWISE CIRCULAR INTERPOLATION", "SET/MODE,LINCIR", always},
              {8, "COUNTERCLOCKWISE CIRCULAR INTERPOLATION", "SET/MODE,LINCIR", always}});
    if (p) {
        const int32_t unused = 0, base = 59;
        dspun_(&unused, &base);
    }
    if (I(kDelayValid) == 1) {
        if (ds::code_valid(412) && I(kCodeValid + 413) == 0)
            code_line(412, "DWELL", "DELAY");
        if (ds::code_valid(412) && ds::code_valid(413)) {
            code_line(412, "DWELL SECONDS", "DELAY");
            code_line(413, "DWELL REVOLUTIONS", "DELAY");
        }
        if (ds::code_valid(413) && !ds::code_valid(412))
            code_line(413, "DWELL REVOLUTIONS", "DELAY");
    }
    rows({
        {205, "TURRET INDEX", "TURRET/FACE", [] { return I(kTurretValid) == 1; }},
        {205, "AUTOMATIC TOOL CHANGE", "LOAD/TOOL", load_tool},
        {260, "TOOL PICKUP", "SELECT/TOOL,N,COLLET", [] { return I(877) == 1 && I(kSelectCollet) == 1; }},
        {261, "TOOL PICKUP SMALL GRIPPER", "SELECT/TOOL,N,COLLET,SMALL",
         [] { return I(877) == 1 && I(kSelectColletSmall) == 1; }},
        {262, "TOOL PICKUP LARGE GRIPPER", "SELECT/TOOL,N,COLLET,LARGE",
         [] { return I(877) == 1 && I(kSelectColletLarge) == 1; }},
        // the non-modal code causes deceleration or prevents it, as SLOWDN sets it (L(473))
        {414, "DECELERATION ON", "SLOWDN/AUTO", [] { return I(kSlowdnValid) == 1 && Lt(kNonModalDecel); }},
        {414, "DECELERATION OFF", "SLOWDN/AUTO", [] { return I(kSlowdnValid) == 1 && !Lt(kNonModalDecel); }},
        {416, "DECELERATION ON", "SLOWDN/ON", [] { return I(kSlowdnValid) == 1; }},
        {415, "DECELERATION OFF", "SLOWDN/OFF", [] { return I(kSlowdnValid) == 1; }},
    });
    static constexpr struct {
        int code;
        std::string_view function;
        int cutcom_flag;
        std::string_view cutcom;
    } kPlanes[3] = {{100, "XY PLANE", 1109, "CUTCOM/XYPLAN"},
                    {101, "ZX PLANE", 1110, "CUTCOM/ZXPLAN"},
                    {102, "YZ PLANE", 1111, "CUTCOM/YZPLAN"}};
    for (const auto &plane : kPlanes)
        if (group_valid(4) && ds::code_valid(plane.code)) {
            code_line(plane.code, plane.function, "CIRCULAR INTERPOLATION");
            if (I(kCutcomValid) == 1 && I(plane.cutcom_flag) == 1)
                code_line(plane.code, "", plane.cutcom);
        }
    const auto cutcom = [] { return I(kCutcomValid) == 1 && group_valid(6) && I(kCutcomType) != 3; };
    rows({
        {10, "RAPID POSITIONING, EXACT STOP", "SET/MODE,FINE ; RAPID", always},
        {12, "LINEAR INTERPOLATION, EXACT STOP", "SET/MODE,FINE ; GOTO", always},
        {5, "CIRC. INTERPOLATION CLW, EXACT STOP", "SET/MODE,FINE", always},
        {6, "CIRC. INTERPOLATION CCLW, EXACT STOP", "SET/MODE,FINE", always},
        {417, "", "ZERO/CHECK", [] { return I(kZeroValid) == 1 && I(kZeroCheck) == 1; }, false},
        {418, "", "ZERO/ON", [] { return I(kZeroValid) == 1 && I(kZeroOn) == 1; }, false},
        {419, "", "ZERO/OFF", [] { return I(kZeroValid) == 1 && I(kZeroOff) == 1; }, false},
        {420, "", "ZERO/THRU", [] { return I(kZeroValid) == 1 && I(kZeroThru) == 1; }, false},
        {55, "CONSTANT LEAD THREAD", "THREAD", [] { return I(kThreadValid) == 1; }},
        {56, "DECREASING LEAD THREAD", "THREAD/DECR",
         [] { return I(kThreadValid) == 1 && I(kDecrWord) == 1; }},
        {57, "INCREASING LEAD THREAD", "THREAD/INCR",
         [] { return I(kThreadValid) == 1 && I(kIncrWord) == 1; }},
    });
    if (cutcom())
        rows({
            {107, "CUTTER COMPENSATION ON", "CUTCOM/ON", [] { return I(kCutcomOnWord) == 1; }},
            {108, "CUTTER COMPENSATION OFF", "CUTCOM/OFF", [] { return I(1106) == 1; }},
            {109, "CUTTER COMPENSATION LEFT", "CUTCOM/LEFT", [] { return I(kCutcomLeftWord) == 1; }},
            {110, "CUTTER COMPENSATION RIGHT", "CUTCOM/RIGHT",
             [] { return I(kCutcomRightWord) == 1; }},
            {422, "CUTTER COMP STARTUP LINEAR", "CUTCOM/...,LINEAR",
             [] { return I(kCutcomLinearWord) == 1; }},
            {423, "CUTTER COMP STARTUP DIAMTR", "CUTCOM/...,DIAMTR", [] { return I(1113) == 1; }},
            {424, "CUTTER COMP STARTUP RADIUS", "CUTCOM/...,RADIUS", [] { return I(1114) == 1; }},
            // the AGIECUT type's codes of its first screen
            {111, "CUTTER COMPENSATION STARTUP", "CUTCOM/LEFT OR RIGHT", agiecut},
            {112, "CUTTER COMPENSATION 1ST POINT", "CUTCOM/LEFT OR RIGHT", agiecut},
            {113, "CUTTER COMPENSATION 2ND POINT", "CUTCOM/LEFT OR RIGHT", agiecut},
            {456, "CUTTER COMPENSATION CONTINUOUS CHANGE", "CUTCOM/LEFT OR RIGHT", agiecut},
        });
    wire_rows(kGType);
    if (Lt(446)) {
        if (I(kAdjustPlusWord) == 1) {
            code_line(206, "TOOL LENGTH ADJUST PLUS", "SET/ADJUST,N,PLUS");
            text_line("", "", "LOAD/...,ADJUST,N,PLUS");
        }
        if (I(kAdjustMinusWord) == 1) {
            code_line(207, "TOOL LENGTH ADJUST MINUS", "SET/ADJUST,N,MINUS");
            text_line("", "", "LOAD/...,ADJUST,N,MINUS");
        }
        code_line(208, "DEFAULT TOOL LENGTH ADJUST CODE", "LOAD/TOOL,ADJUST");
        if (I(kFmtValid + 27) == 1 && I(1121) == 1 && ds::code_valid(209))
            code_line(209, "CANCEL TOOL LENGTH COMPENSATION", "SET/ADJUST,OFF");
    }
    if (I(kZeroValid) == 1 && I(691) == 1)
        text_line(real3(R(kZeroN)), "", "ZERO/N");
    const auto macall = [] { return I(kMacallValid) == 1 && Lt(kMacallGCodes); };
    rows({
        {426, "MODAL SUBROUTINE CALL", "MACALL/AUTO", macall},
        {428, "NON-MODAL SUBROUTINE CALL", "MACALL/N", macall},
        {427, "CANCEL MODAL SUBROUTINE CALL", "MACALL/OFF", macall},
        {120, "IMPERIAL (INCH) TAPE FORMAT", "", [] { return group_valid(10); }},
        {121, "METRIC TAPE FORMAT", "", [] { return group_valid(10); }},
    });
    if (I(kCycleValid) == 1 && !p) {
        if (ds::code_valid(17) && I(kCyclePositioning) == 4)
            code_line(17, "OUTPUT PREVIOUSLY DEFINED CYCLE", "CYCLE/");
        for (int k = 1; k <= 37; ++k) {
            const bool csink = k >= 10 && k <= 13 && ds::code_valid(9 + k);
            if (ds::code_valid(17 + k) || csink) {
                const std::string name = "CYCLE/" + std::string(ds::kCycleTypes[k - 1]);
                code_line(17 + k, name, name);
            }
        }
    }
    rows({
        {116, "ABSOLUTE MODE", "SET/MODE,ABSOL", [] { return group_valid(8); }},
        {117, "INCREMENTAL MODE", "SET/MODE,INCR", [] { return group_valid(8); }},
        {432, "ABSOLUTE POSITION PRESET", "RESET", [] { return I(766) == 1; }},
        {421, "ABSOLUTE POSITION PRESET CANCEL", "RESET/OFF", [] { return I(766) == 1; }},
        {411, "RPM MAXIMUM FOR SFM MODE", "SPINDL/SFM",
         [] { return I(kSpindlValid) == 1 && I(kSfmValid) == 1; }},
        {105, "INVERSE TIME FEED RATE MODE", "SET/MODE,INVERS", [] { return group_valid(5); }},
        {103, "DIRECT IPM/MMPM FEED RATE MODE", "SET/MODE,IPM(MMPM)",
         [] { return group_valid(5); }},
        {104, "DIRECT IPR/MMPR FEED RATE MODE", "SET/MODE,IPR(MMPR)",
         [] { return group_valid(5); }},
        {115, "SFM/SMM SPINDL MODE", "SPINDL/SFM(SMM)",
         [] { return I(kSpindlValid) == 1 && group_valid(7); }},
        {114, "RPM SPINDL MODE", "SPINDL/RPM", [] { return I(kSpindlValid) == 1 && group_valid(7); }},
    });
    if (I(kCycleValid) == 1 && group_valid(9) && I(kRtrctoType) == 1) {
        text_line("98", "CYCLE RETRACT TO INITIAL PLANE", "CYCLE/...,RTRCTO,AUTO");
        text_line("99", "CYCLE RETRACT TO RAPTO PLANE", "");
    }
    rows({
        {433, "ACTIVATE MERGING LATHE MODE", "OP/ON", [] { return I(kOpValid) == 1; }},
        {434, "DEACTIVATE MERGING LATHE MODE", "OP/OFF", [] { return I(kOpValid) == 1; }},
    });
    const std::string head[2] = {head_name(I(kHeadName1)), head_name(I(kHeadName2))};
    for (int h = 0; h < 2; ++h)
        if (I(877) == 1 && ds::code_valid(435 + h))
            code_line(435 + h, "REFERENCE DATA TO " + head[h] + " HEAD", "SELECT/HEAD," + head[h]);
    for (int h = 0; h < 2; ++h)
        if (I(kSpindlValid) == 1 && I(kMergingControl) != 0 && ds::code_valid(437 + h))
            code_line(437 + h, "DESIGNATE " + head[h] + " CONTROLLING HEAD",
                      "SPINDL/SFM,...," + head[h]);
    rows({
        {400, "DESIGNATE MILL MODE", "SET/MODE,MILL", [] { return I(kCentreFlag) != 0; }},
        {401, "DESIGNATE TURN MODE", "SET/MODE,TURN", [] { return I(kCentreFlag) != 0; }},
    });
}

/* Rotate lines of the M list (ROTATE valid). */
void rotary_rows()
{
    const auto directions = [] {
        if (I(kRotaryDirection + 1) == 3 && I(kFmtValid + 17) == 1)
            rows({{162, "4TH AXIS ROTATE CLW", "ROTATE/.../CLW", always},
                  {163, "4TH AXIS ROTATE CCLW", "ROTATE/.../CCLW", always}});
        if (I(kRotaryDirection + 2) == 3 && I(kFmtValid + 18) == 1)
            rows({{164, "5TH AXIS ROTATE CLW", "ROTATE/.../CLW", always},
                  {165, "5TH AXIS ROTATE CCLW", "ROTATE/.../CCLW", always}});
    };
    if (I(kRotaryType + 1) == 0 && I(kTableOutput) == 3) {
        /* One M code per stop: the code that executes the index, as the table editor sets it. */
        rows({{259, "TABLE INDEX", "ROTATE/TABLE", always}});
    } else if (I(kTableOutput) == 6) {
        /* The table holds at most 36 positions. */
        const int positions = std::min<int32_t>(I(kTablePositions), 36);
        for (int k = 1; k <= positions; ++k)
            text_line(int3(I(kTableMCode + k)), "TABLE INDEX", "ROTATE/TABLE");
    } else {
        directions();
    }
}

/* Production centre with separate lathe and mill spindle codes: lathe direction codes 126..129
   and range codes from 186, mill 130..133 and from 176 (as the spindle editor stores them). */
void spindle_direction_rows()
{
    static constexpr std::string_view kModes[2] = {"LATHE", "MILL "};
    if (I(kCentreFlag) == 1 && I(kCentreSpindles) == 2) {
        for (int m = 0; m < 2; ++m) {
            const int first = m == 0 ? 126 : 130;
            const std::string mode(kModes[m]);
            const std::string_view functions[4] = {"DEFAULT SPINDLE DIRECTION ",
                                                   "SPINDLE CLOCKWISE ",
                                                   "SPINDLE COUNTER CLOCKWISE ", "SPINDLE STOP "};
            const std::string_view commands[4] = {"SPINDL/ON", "SPINDL/..,CLW", "SPINDL/..,CCLW",
                                                  "SPINDL/OFF"};
            for (int i = 0; i < 4; ++i)
                if (ds::code_valid(first + i))
                    code_line(first + i, std::string(functions[i]) + mode, commands[i]);
        }
        return;
    }
    /* With the range combined with the direction, the direction editor has no CLW and CCLW codes
       of their own: each range's combined codes stand for them (spindle_range_rows). */
    const auto own_direction_codes = [] { return !Lt(kRangeWithDir); };
    rows({{122, "DEFAULT SPINDLE DIRECTION", "SPINDL/ON", always},
          {123, "SPINDLE CLOCKWISE", "SPINDL/..,CLW", own_direction_codes},
          {124, "SPINDLE COUNTER CLOCKWISE", "SPINDL/..,CCLW", own_direction_codes},
          {125, "SPINDLE STOP", "SPINDL/OFF", always}});
}

/* The range rows. A production centre with separate codes lists each mode's range codes (lathe
   from 186, mill from 176) up to the range count the spindle editor stores for the mode, I(1392)
   lathe and I(1393) mill, held to the six codes a mode has. A range combined with the direction
   code has two codes, clockwise 133 + r and counterclockwise 143 + r, as the range editor sets
   them; otherwise range codes by M codes are 165 + r. */
void spindle_range_rows()
{
    if (I(kCentreFlag) == 1 && I(kCentreSpindles) == 2) {
        if (!Lt(kRangeByMCode))
            return;
        static constexpr std::string_view kModes[2] = {"LATHE", "MILL "};
        for (int m = 0; m < 2; ++m) {
            const int first = m == 0 ? 186 : 176;
            const int count = std::min<int32_t>(I(m == 0 ? 1392 : 1393), 6);
            for (int r = 1; r <= count; ++r)
                if (ds::code_valid(first + r - 1))
                    code_line(first + r - 1,
                              "SELECT SPINDLE RANGE " + int3(r) + std::string(kModes[m]),
                              ds::piece("SPINDL/...,RANGE," + int3(r) + std::string(kModes[m]),
                                        24));
        }
        return;
    }
    /* Ten ranges. */
    const int count = std::min<int32_t>(I(kSpindleRanges), 10);
    for (int r = 1; r <= count; ++r) {
        if (Lt(kRangeWithDir)) {
            const std::string n = std::to_string(r);
            if (ds::code_valid(133 + r))
                code_line(133 + r, "SPINDLE CLOCKWISE, RANGE " + n, "SPINDL/..,CLW,RANGE," + n);
            if (ds::code_valid(143 + r))
                code_line(143 + r, "SPINDLE COUNTER CLOCKWISE, RANGE " + n, "SPINDL/..,CCLW,RANGE," + n);
        } else if (ds::code_valid(165 + r)) {
            code_line(165 + r, "SELECT SPINDLE RANGE " + int3(r), "SPINDL/...,RANGE," + int3(r));
        }
    }
}

/* The text of output code 253 that an old pallet code in R(851) stands for (while it is above 0):
   format 31's 12 address characters and the number, cut at its last non-blank character as the
   code's text length would cut it; empty when there is none. */
std::string old_pallet_code()
{
    if (!(R(851) > 0.0))
        return {};
    std::string text = ds::piece(md::C(kFmtAddress + 31).view(), 12) + ds::piece(ds::real(R(851), 0), 12);
    const size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

/* The pallet rows: codes 253 to 258, the first standing for an old pallet code while one is held. */
void pallet_rows()
{
    const std::string old = old_pallet_code();
    for (int k = 1; k <= 6; ++k) {
        const std::string function = "SELECT PALLET TRANSFER " + int3(k), command = "SELECT/PALLET," + int3(k);
        if (k == 1 && !old.empty())
            text_line(old, function, command);
        else if (ds::code_valid(252 + k))
            code_line(252 + k, function, command);
    }
}

void m_rows()
{
    rows({
        {245, "STOP OPERATION", "STOP", [] { return I(kStopValid) == 1; }},
        {244, "OPTIONAL STOP", "OPSTOP", [] { return I(754) == 1; }},
        {242, "END OF PROGRAM", "END", [] { return I(752) == 1; }},
    });
    if (I(kSpindlValid) == 1)
        spindle_direction_rows();
    rows({
        {204, "AUTOMATIC TOOL CHANGE", "LOAD/TOOL", load_tool},
        {239, "MANUAL TOOL CHANGE", "LOAD/TOOL,...,MANUAL", load_tool},
    });
    if (I(kRotateValid) == 1)
        rotary_rows();
    if (I(kCoolntValid) == 1)
        rows({
            {161, "DEFAULT COOLNT ON", "COOLNT/ON", [] { return I(kCoolntOn) == 1; }},
            {160, "COOLNT OFF", "COOLNT/OFF", [] { return I(kCoolntOff) == 1; }},
            {155, "COOLNT MIST CODE", "COOLNT/MIST", [] { return I(kCoolntMist) == 1; }},
            {154, "COOLNT FLOOD CODE", "COOLNT/FLOOD", [] { return I(kCoolntFlood) == 1; }},
            {156, "OPTIONAL COOLANT 1", "COOLNT,FLOOD,THRU", [] { return I(kCoolntThru) == 1; }},
            {157, "OPTIONAL COOLANT 2", "COOLNT,MIST,THRU", [] { return I(kCoolntFloodThru) == 1; }},
            {158, "OPTIONAL COOLANT 3", "COOLNT,THRU", [] { return I(kCoolntMistThru) == 1; }},
            {159, "OPTIONAL COOLANT 4", "COOLNT,THRU,OPTION", [] { return I(kCoolntThruOption) == 1; }},
        });
    wire_rows(kMType);
    rows({
        {217, "SPINDLE LOCK", "SPINDL/LOCK", [] { return I(kSpindlValid) == 1 && I(kLockWord) == 1; }},
        {218, "ORIENT SPINDLE", "SPINDL/ORIENT", [] { return I(kSpindlValid) == 1 && I(kOrientWord) == 1; }},
        {220, "AIR BLOW ON", "AIR/ON", [] { return I(787) == 1; }},
        {219, "AIR BLOW OFF", "AIR/OFF", [] { return I(787) == 1; }},
    });
    if (I(850) == 1)
        rows({
            {222, "CLAMP", "CLAMP/ON", [] { return I(kClampOn) == 1; }},
            {221, "UNCLAMP", "CLAMP/OFF", [] { return I(kClampOff) == 1; }},
            {225, "OPEN CLAMP", "CLAMP/OPEN", [] { return I(kClampOpen) == 1; }},
            {226, "CLOSE CLAMP", "CLAMP/CLOSE", [] { return I(kClampClose) == 1; }},
            {224, "CLAMP HIGH", "CLAMP/HIGH", [] { return I(kClampHigh) == 1; }},
            {223, "CLAMP LOW", "CLAMP/LOW", [] { return I(kClampLow) == 1; }},
            {227, "CLAMP XAXIS", "CLAMP/XAXIS,ON", [] { return I(kClampXOn) == 1; }},
            {228, "CLAMP YAXIS", "CLAMP/YAXIS,ON", [] { return I(kClampYOn) == 1; }},
            {229, "CLAMP ZAXIS", "CLAMP/ZAXIS,ON", [] { return I(kClampZOn) == 1; }},
            {230, "CLAMP AAXIS", "CLAMP/AAXIS,ON", [] { return I(kClampAOn) == 1; }},
            {231, "CLAMP BAXIS", "CLAMP/BAXIS,ON", [] { return I(kClampBOn) == 1; }},
            {232, "CLAMP CAXIS", "CLAMP/CAXIS,ON", [] { return I(kClampCOn) == 1; }},
            {233, "UNCLAMP XAXIS", "CLAMP/XAXIS,OFF", [] { return I(kClampXOff) == 1; }},
            {234, "UNCLAMP YAXIS", "CLAMP/YAXIS,OFF", [] { return I(kClampYOff) == 1; }},
            {235, "UNCLAMP ZAXIS", "CLAMP/ZAXIS,OFF", [] { return I(kClampZOff) == 1; }},
            {236, "UNCLAMP AAXIS", "CLAMP/AAXIS,OFF", [] { return I(kClampAOff) == 1; }},
            {237, "UNCLAMP BAXIS", "CLAMP/BAXIS,OFF", [] { return I(kClampBOff) == 1; }},
            {238, "UNCLAMP CAXIS", "CLAMP/CAXIS,OFF", [] { return I(kClampCOff) == 1; }},
        });
    rows({
        {266, "THREAD FACE CODE", "THREAD/FACE",
         [] { return I(kThreadValid) == 1 && Lt(kThreadMCode) && I(739) == 1; }},
        {265, "TURN THREAD CODE", "THREAD/TURN",
         [] { return I(kThreadValid) == 1 && Lt(kThreadMCode) && I(738) == 1; }},
        {243, "END OF PROGRAM, REWIND", "REWIND", [] { return I(782) == 1; }},
        {241, "FEEDRATE OVERRIDE ENABLE", "SAFETY/ON", [] { return I(kSafetyValid) == 1; }},
        {240, "FEEDRATE OVERRIDE DISABLE", "SAFETY/OFF", [] { return I(kSafetyValid) == 1; }},
    });
    if (Lt(451) && I(877) == 1)
        pallet_rows();
    if (I(kSpindlValid) == 1 && I(kRangeWord) == 1 && (Lt(kRangeByMCode) || Lt(kRangeWithDir)))
        spindle_range_rows();
    const auto tlstck = [] { return I(866) == 1; };
    rows({
        {247, "TAILSTOCK IN", "TLSTCK/IN", tlstck},
        {249, "TAILSTOCK OUT", "TLSTCK/OUT", tlstck},
        {246, "TAILSTOCK IN AUTO", "TLSTCK/IN,AUTO", tlstck},
        {248, "TAILSTOCK OUT AUTO", "TLSTCK/OUT,AUTO", tlstck},
    });
    if (I(kTurretValid) == 1 && Lt(kIndexByMCode)) {
        if (!two_turret_heads()) {
            rows({{200, "INDEX TURRET CLW", "TURRET/...,CLW", always},
                  {201, "INDEX TURRET CCLW", "TURRET/...,CCLW", always}});
        } else {
            const std::string head[2] = {head_name(I(kHeadName1)), head_name(I(kHeadName2))};
            for (int h = 0; h < 2; ++h) {
                const int n = 200 + 2 * h;
                if (ds::code_valid(n))
                    code_line(n, "INDEX " + head[h] + " TURRET CLW", "TURRET/...,CLW");
                if (ds::code_valid(n + 1))
                    code_line(n + 1, "INDEX " + head[h] + " TURRET CCLW", "TURRET/...,CCLW");
            }
        }
    }
    rows({
        // the SFM inhibit and its cancel, as the surface speed editor makes them valid
        {263, "INHIBIT SFM SPEED CHANGE", "SPINDL/SFM",
         [] { return I(kSpindlValid) == 1 && I(kSfmInhibitWord) == 1; }},
        {264, "ALLOW SFM SPEED CHANGE", "SPINDL/SFM",
         [] { return I(kSpindlValid) == 1 && I(kSfmAllowWord) == 1; }},
    });
    if (nibbling()) {
        const int32_t unused = 0, base = 273;
        dspun_(&unused, &base);
    }
    rows({
        {267, "TURN ON MERGING OP MODE", "OP/ON",
         [] { return I(kOpValid) == 1 && I(kMergingControl) != 0; }},
        {268, "TURN OFF MERGING OP MODE", "OP/OFF",
         [] { return I(kOpValid) == 1 && I(kMergingControl) != 0; }},
    });
    const std::string head[2] = {head_name(I(kHeadName1)), head_name(I(kHeadName2))};
    for (int h = 0; h < 2; ++h)
        if (I(877) == 1 && I(kMergingControl) != 0 && ds::code_valid(269 + h))
            code_line(269 + h, "DESIGNATE " + head[h] + " HEAD", "SELECT/HEAD," + head[h]);
    rows({
        {210, "DESIGNATE MILL MODE", "SET/MODE,MILL", [] { return I(kCentreFlag) != 0; }},
        {211, "DESIGNATE TURN MODE", "SET/MODE,TURN", [] { return I(kCentreFlag) != 0; }},
    });
}

} // namespace

extern "C" void dsgcod_(void)
{
    /* The G register (format 32) valid: page, heading and the code rows. */
    if (I(kFmtValid + 32) == 1) {
        std::string heading(register_text(40));
        if (I(kMergingControl) == 2)
            heading.append("/").append(register_text(219));
        heading.append(" OUTPUT STRINGS");
        page("***** PREPARATORY FUNCTION LIST *****", heading);
        g_rows();
    }
    user_commands('G');
}

extern "C" void dsmcod_(void)
{
    /* The M register (format 31) valid. */
    if (I(kFmtValid + 31) == 1) {
        page("***** MISCELLANEOUS FUNCTION CODE LIST *****",
             std::string(register_text(39)) + " OUTPUT STRINGS");
        m_rows();
    }
    user_commands('M');
}
