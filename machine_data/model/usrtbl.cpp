/*
 * Vocabulary table: the words of the part-programming language by integer code (1..1200, six
 * characters each). The machine data stores words as their codes; the summary prints the words
 * and several editors turn a typed word into its code.
 *
 * The table is constant data: a list of (code, word) pairs expanded at compile time into 1200
 * six-character slots. Codes without a word are blank slots. Three codes were once given two
 * words (10 MINUS/UNLOAD, 77 LINCIR/PARAB, 229 WAXIS/YOFF); the later word of the alphabetical
 * order holds the slot, so MINUS, LINCIR and WAXIS are not in the table. A blank word never
 * matches.
 */
#include "machine_data/model/usrtbl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

// Highest code the table can hold. It bounds the array, the range check in slot and the scan for a
// typed word, so a word with a higher code needs this raised first; otherwise its out-of-range
// index stops make_slots from compiling.
constexpr int kSlots = 1200;
constexpr size_t kWord = 6;

// One source pair for make_slots. The code is used directly as an array index, and letters of a
// word past the sixth are dropped without a message.
struct Entry {
    int code;
    std::string_view word;
};

// Each code appears once, and gaps in the numbering are codes without a word. Keep codes unique
// when adding entries, because make_slots writes only the letters a word has: LINCIR followed by
// PARAB at 77 would leave PARABR.
constexpr Entry kWords[] = {
    {1, "ATANGL"}, {2, "CENTER"}, {3, "OPSTOP"}, {4, "HELIX"}, {5, "RAPID"}, {6, "INVERS"},
    {7, "LARGE"}, {8, "LEFT"}, {9, "LENGTH"}, {10, "UNLOAD"}, {11, "PENUP"}, {12, "PENDWN"},
    {13, "ZERO"}, {14, "USERCM"}, {15, "RESET"}, {16, "BREAK"}, {17, "GOHOME"}, {19, "PLUS"},
    {22, "FACEML"}, {23, "RADIUS"}, {24, "RIGHT"}, {25, "SCALE"}, {26, "SMALL"}, {28, "TIMES"},
    {33, "XYPLAN"}, {37, "YZPLAN"}, {41, "ZXPLAN"}, {48, "IN"}, {49, "OUT"}, {51, "ALL"},
    {52, "TPI"}, {53, "NOMORE"}, {54, "SAME"}, {55, "MODIFY"}, {57, "START"}, {58, "ENDARC"},
    {59, "CCLW"}, {60, "CLW"}, {61, "MEDIUM"}, {62, "HIGH"}, {63, "LOW"}, {65, "DECR"},
    {66, "INCR"}, {67, "PITCH"}, {68, "ROTREF"}, {71, "ON"}, {72, "OFF"}, {73, "IPM"}, {74, "IPR"},
    {75, "CIRCUL"}, {76, "LINEAR"}, {77, "PARAB"}, {78, "RPM"}, {79, "MAXRPM"}, {80, "TURN"},
    {81, "FACE"}, {82, "BORE"}, {83, "BOTH"}, {84, "XAXIS"}, {85, "YAXIS"}, {86, "ZAXIS"},
    {87, "MAXDPM"}, {88, "AUTO"}, {89, "FLOOD"}, {90, "MIST"}, {92, "STEP"}, {93, "RAIL"},
    {94, "SIDE"}, {95, "PICKUP"}, {96, "PROBE"}, {97, "REV"}, {108, "SWITCH"}, {109, "NORMAL"},
    {110, "TRFORM"}, {111, "VTLAXS"}, {112, "UP"}, {113, "DOWN"}, {114, "LOCK"}, {115, "SFM"},
    {116, "XCOORD"}, {117, "YCOORD"}, {118, "ZCOORD"}, {123, "SOLID"}, {124, "DASH"},
    {125, "DOTTED"}, {126, "CTRLIN"}, {127, "DITTO"}, {128, "PEN"}, {129, "SCRIBE"}, {130, "ACT"},
    {131, "AMP"}, {132, "ARM"}, {133, "BAR"}, {134, "INTENS"}, {135, "CANCEL"}, {136, "CAR"},
    {137, "CLEAR"}, {138, "DEACT"}, {139, "COLLET"}, {140, "AAXIS"}, {141, "BAXIS"},
    {142, "CAXIS"}, {144, "OPTION"}, {145, "RANGE"}, {146, "TO"}, {147, "FULL"}, {148, "FRONT"},
    {149, "REAR"}, {150, "SADDLE"}, {151, "MILL"}, {152, "THRU"}, {153, "DEEP"}, {154, "SLOPE"},
    {155, "SETOOL"}, {156, "SETANG"}, {157, "HOLDER"}, {158, "MANUAL"}, {159, "ADJUST"},
    {160, "CUTANG"}, {161, "NOW"}, {162, "NEXT"}, {163, "DRILL"}, {164, "DOOR"}, {165, "PART"},
    {166, "NEUTRL"}, {167, "GAS"}, {168, "TAP"}, {169, "NOX"}, {170, "NOY"}, {171, "NOZ"},
    {172, "CHASE"}, {173, "CSKDIA"}, {174, "OXYGEN"}, {175, "POWDER"}, {176, "INHIBT"},
    {177, "TABLE"}, {178, "POWER"}, {179, "MAXFED"}, {180, "DISABL"}, {181, "ENABLE"},
    {182, "ARC"}, {183, "RAMP"}, {184, "RETURN"}, {185, "SHUTTR"}, {186, "PRESS"}, {187, "AVOID"},
    {188, "PRESET"}, {189, "AT"}, {190, "NIBBLE"}, {191, "VOLT"}, {192, "WATT"}, {193, "FINE"},
    {194, "NOBACK"}, {195, "COARSE"}, {196, "NUMBER"}, {197, "SKIP"}, {202, "OPEN"},
    {203, "CLOSE"}, {205, "DIAMTR"}, {208, "COMBIN"}, {218, "ABSOL"}, {222, "SCALOP"},
    {225, "TLAXIS"}, {226, "TOOL"}, {228, "XOFF"}, {229, "YOFF"}, {230, "ZOFF"}, {236, "TAPER"},
    {237, "CAM"}, {238, "CHAMFR"}, {239, "PALLET"}, {246, "ORIENT"}, {247, "ROUGH"},
    {248, "FINISH"}, {249, "GROOVE"}, {254, "REPEAT"}, {256, "CSINK"}, {257, "ENGAGE"},
    {258, "LIFT"}, {262, "REAM"}, {267, "BEVEL"}, {269, "LINE"}, {271, "UAXIS"}, {272, "VAXIS"},
    {274, "CORNER"}, {275, "TORCH"}, {278, "DRAG"}, {279, "DWELL"}, {280, "RAPTO"}, {281, "FEDTO"},
    {287, "QUILL"}, {288, "BRKCHP"}, {289, "NODRAG"}, {293, "HOLDIA"}, {294, "TLANGL"},
    {295, "RTRCTO"}, {298, "TANGNT"}, {301, "MM"}, {302, "CM"}, {303, "INCHES"}, {304, "FEET"},
    {305, "DEPTH"}, {306, "GRID"}, {310, "CLIMB"}, {311, "FORWRD"}, {315, "MMPM"}, {316, "MMPR"},
    {317, "BACK"}, {319, "CSS"}, {320, "DELZ"}, {321, "BAKWRD"}, {322, "FPM"}, {323, "FPR"},
    {324, "GAGE"}, {325, "HEIGHT"}, {326, "LEAD"}, {327, "LOWLFT"}, {328, "MANOP"},
    {329, "NOREVR"}, {330, "RAPOUT"}, {332, "STEPR"}, {335, "UPRGT"}, {340, "R0"}, {341, "R1"},
    {342, "R2"}, {343, "R3"}, {344, "R4"}, {345, "R5"}, {346, "R6"}, {347, "R7"}, {348, "R8"},
    {349, "R9"}, {500, "RAM"}, {505, "SMM"}, {513, "MAIN"}, {1002, "HEAD"}, {1003, "MODE"},
    {1004, "CLEARP"}, {1005, "TMARK"}, {1006, "REWIND"}, {1007, "CUTCOM"}, {1008, "REVERS"},
    {1009, "FEDRAT"}, {1010, "DELAY"}, {1011, "AIR"}, {1012, "OPSKIP"}, {1013, "LEADER"},
    {1014, "PPLOT"}, {1015, "MACHIN"}, {1016, "MCHTOL"}, {1017, "PIVOTZ"}, {1018, "MCHFIN"},
    {1019, "SEQNO"}, {1021, "DISPLY"}, {1022, "AUXFUN"}, {1023, "CHECK"}, {1025, "TOOLNO"},
    {1027, "ORIGIN"}, {1029, "ARCSLP"}, {1030, "COOLNT"}, {1031, "SPINDL"}, {1033, "TURRET"},
    {1035, "ROTHED"}, {1036, "THREAD"}, {1037, "TRANS"}, {1041, "PLOT"}, {1042, "OVPLOT"},
    {1043, "LETTER"}, {1044, "PPRINT"}, {1045, "PARTNO"}, {1046, "INSERT"}, {1048, "PREFUN"},
    {1049, "COUPLE"}, {1053, "ASLOPE"}, {1054, "CYCLE"}, {1057, "CLRSRF"}, {1059, "DRAFT"},
    {1060, "MIRROR"}, {1063, "SLOWDN"}, {1064, "MAXVEL"}, {1065, "UNITS"}, {1066, "ROTATE"},
    {1067, "LINTOL"}, {1069, "SAFETY"}, {1072, "SENSOR"}, {1073, "CHUCK"}, {1074, "CLAMP"},
    {1075, "LOAD"}, {1077, "OP"}, {1080, "IGNORE"}, {1081, "RESTOR"}, {1083, "OFSTNO"},
    {1084, "LASER"}, {1085, "EDM"}, {1086, "FLAME"}, {1087, "SET"}, {1088, "TIME"},
    {1089, "PUNCH"}, {1090, "TLSTCK"}, {1091, "CATCHR"}, {1092, "BARFED"}, {1093, "JAWS"},
    {1095, "MACALL"}, {1096, "MACST"}, {1097, "MACND"}, {1098, "STLOOP"}, {1099, "NDLOOP"},
    {1101, "SELECT"},
};

using Slots = std::array<std::array<char, kWord>, kSlots + 1>;

// Runs during compilation and spreads the pairs into fixed six-character slots. The array has one
// element more than kSlots so that a code indexes its own slot without subtracting 1; element 0
// stays blank.
constexpr Slots make_slots()
{
    Slots s{};
    // Blanks must go in before the words: slot strips trailing blanks only, so the zero bytes left
    // by the initialiser would otherwise count as part of a short word.
    for (auto &slot : s)
        for (char &c : slot)
            c = ' ';
    for (const Entry &e : kWords)
        for (size_t i = 0; i < e.word.size() && i < kWord; ++i)
            s[static_cast<size_t>(e.code)][i] = e.word[i];
    return s;
}

constexpr Slots kTable = make_slots();

// Gives a view into kTable, which lives as long as the program, so nothing is copied. A code
// outside 1..1200 and a code with a blank slot both come back empty, and callers cannot tell them
// apart. Code 48 is stored as IN and four blanks; the last non-blank is at index 1, so the view
// has length 2.
std::string_view slot(int32_t code)
{
    if (code < 1 || code > kSlots)
        return {};
    const auto &s = kTable[static_cast<size_t>(code)];
    std::string_view v(s.data(), kWord);
    const size_t end = v.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : v.substr(0, end + 1);
}

/* The word of a fixed-width field without trailing blanks (NULs count as blanks). */
std::string_view trimmed(const char *word, md_ftnlen width)
{
    // A negative width counts as 0. Only the end is trimmed, so a word with a leading blank keeps
    // it and will not match.
    size_t n = width > 0 ? static_cast<size_t>(width) : 0;
    while (n > 0 && (word[n - 1] == ' ' || word[n - 1] == '\0'))
        --n;
    return {word, n};
}

} // namespace

extern "C" void usrtbl_(int32_t *code, char *word, int32_t *mode, md_ftnlen width)
{
    // The request has to be read before the failure status replaces it, since mode carries both.
    // Every early return below then reports not found. Callers must set mode again before each
    // call, because the returned 0 or -1 is not a valid request.
    const int32_t m = *mode;
    *mode = -1;
    if (m == 2) {
        const std::string_view w = trimmed(word, width);
        // An empty word must be refused here because slot also returns empty for unused codes:
        // without this test a blank field would match code 18, the first gap. Words over six
        // characters cannot match any slot.
        if (w.empty() || w.size() > kWord)
            return;
        // The comparison is exact, in case and in length, so CLEAR finds 137 and not the CLEARP of
        // 1004.
        for (int32_t c = 1; c <= kSlots; ++c)
            if (slot(c) == w) {
                *code = c;
                *mode = 0;
                return;
            }
        return;
    }
    // Blanking comes before the mode and code checks, so a failed lookup leaves a blank field
    // rather than old text. The blanks also pad a short word copied in below.
    if (width > 0)
        std::memset(word, ' ', static_cast<size_t>(width));
    if (m != 1)
        return;
    const std::string_view w = slot(*code);
    if (w.empty())
        return;
    // A field narrower than the word receives only its first letters and the status is still 0:
    // code 5 with width 4 gives RAPI. No terminating NUL is written.
    std::memcpy(word, w.data(), std::min(w.size(), static_cast<size_t>(width > 0 ? width : 0)));
    *mode = 0;
}

namespace vocab {

std::string word(int32_t code) { return std::string(slot(code)); }

std::string word6(int32_t code)
{
    // The resize pads with blanks up to six, so code 48 gives IN and four blanks, and an unknown
    // code gives six blanks.
    std::string w(slot(code).substr(0, 6));
    w.resize(6, ' ');
    return w;
}

} // namespace vocab
