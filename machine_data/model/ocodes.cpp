/*
 * Output code table: the built-in code defaults, the copy of code slots, the description tables
 * of codes and functional groups, and the one rule by which the tool change and tool adjust groups
 * that LOAD and TURRET share are derived from both commands (and from the wire EDM's LOAD/WIRE
 * and UNLOAD/WIRE codes, which lie in the tool change M group by default).
 *
 * funcos_ resets all 600 codes to "G, group 1, not modal, blank, not valid", then applies the range
 * table kKinds (type, modality, group), the default texts and validities of kTexts, the text
 * lengths (last non-blank position), the group validities and the output sequence (vldmap_).
 * Descriptions are constant tables; lookups check their numbers.
 *
 * Invariant after funcos_: I(4073+n) is the position of the last non-blank character of C(493+n).
 */
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

#include <cstring>

#include "machine_data/model/outseq.h"

using namespace md::names;

namespace {

// Values stored in the type entry of a code. The enum is unscoped, so G and Mc convert to int
// without a cast, both in the kKinds rows and when funcos_ writes them.
enum : int { G = 1, Mc = 2 };
// The sense is the reverse of the validity entries: 0 is the modal state and 1 the non-modal one,
// so a code whose modality entry is merely zeroed counts as modal.
constexpr int kModal = 0, kNotModal = 1;

// One row gives the same three properties to a whole run of codes, both ends included, so {17, 17,
// ...} covers a single code. The rows of kKinds follow each other from 1 to 600 without gap or
// overlap; thus each code takes its kind from exactly one row. When a range is split, adjust the
// neighbouring bounds so that this stays true, since with an overlap the later row would win.
struct KindRange {
    int first, last, type, modality, group;
};

// Type, modality and functional group of the default codes, by entry range.
constexpr KindRange kKinds[] = {
    {1, 16, G, kModal, 3},         {17, 17, G, kNotModal, 3},     {18, 99, G, kModal, 3},
    {100, 102, G, kModal, 4},      {103, 106, G, kModal, 5},      {107, 113, G, kModal, 6},
    {114, 115, G, kModal, 7},      {116, 117, G, kModal, 8},      {118, 119, G, kModal, 9},
    {120, 121, G, kModal, 10},     {122, 153, Mc, kNotModal, 11}, {154, 161, Mc, kNotModal, 12},
    {162, 163, Mc, kNotModal, 13}, {164, 165, Mc, kNotModal, 14}, {166, 199, Mc, kNotModal, 15},
    {200, 203, Mc, kNotModal, 16}, {204, 204, Mc, kNotModal, 17}, {205, 205, G, kNotModal, 18},
    {206, 209, G, kNotModal, 20},  {210, 259, Mc, kNotModal, 2},  {260, 262, G, kNotModal, 1},
    {263, 282, Mc, kNotModal, 2},  {283, 299, Mc, kNotModal, 12}, {300, 399, Mc, kNotModal, 2},
    {400, 416, G, kNotModal, 1},   {417, 420, G, kNotModal, 3},   {421, 424, G, kNotModal, 1},
    {425, 425, G, kNotModal, 3},   {426, 429, G, kNotModal, 1},   {430, 430, G, kModal, 19},
    {431, 444, G, kNotModal, 1},   {445, 445, G, kNotModal, 3},   {446, 449, G, kNotModal, 1},
    {450, 451, Mc, kNotModal, 17}, {452, 455, G, kNotModal, 1},   {456, 456, G, kModal, 6},
    {457, 600, G, kNotModal, 1},
};

// Text and validity are independent of each other. Code 5 is valid with a blank text, while code
// 27 carries "G81" but is not valid, so neither can be derived from the other. The rows are
// applied by their number n, one after the other, so their order has no effect as long as no
// number occurs twice.
struct CodeText {
    int n;
    const char *text;
    // Stored as 1 or 0 in the validity entry of the code. It says nothing about the group: code
    // 204 is valid here although its group 17 is not in kValidGroups.
    bool valid;
};

// Default code texts and validities; every other code is blank and not valid.
constexpr CodeText kTexts[] = {
    {1, "G00", true},    {2, "G01", true},    {3, "G02", true},    {4, "G03", true},
    {5, "", true},       {6, "", true},       {7, "G02", true},    {8, "G03", true},
    {9, "G00", true},    {11, "G01", true},   {18, "G80", true},   {19, "G81", true},
    {20, "", true},      {21, "G82", true},   {27, "G81", false},  {29, "G82", true},
    {31, "G85", true},   {33, "G86", true},   {37, "G87", true},   {39, "G88", true},
    {41, "G89", false},  {45, "G84", true},   {55, "G33", true},   {56, "G34", false},
    {57, "G35", false},  {58, "G33", true},   {100, "G17", true},  {101, "G18", true},
    {102, "G19", true},  {103, "G94", true},  {104, "G95", false}, {105, "G93", false},
    {106, "G94", false}, {107, "G42", true},  {108, "G40", true},  {109, "G41", true},
    {110, "G42", true},  {111, "G43", true},  {112, "G40", true},  {113, "G44", true},
    {114, "G97", true},  {115, "G96", true},  {116, "G90", true},  {117, "G91", true},
    {118, "G98", true},  {119, "G99", true},  {120, "G70", true},  {121, "G71", true},
    {122, "M03", true},  {123, "M03", true},  {124, "M04", true},  {125, "M05", true},
    {126, "M03", true},  {127, "M03", true},  {128, "M04", true},  {129, "M05", true},
    {130, "M03", true},  {131, "M03", true},  {132, "M04", true},  {133, "M05", true},
    {134, "M13", false}, {135, "M23", false}, {136, "M33", false}, {137, "M43", false},
    {138, "M53", false}, {139, "M63", false}, {140, "M73", false}, {141, "M83", false},
    {142, "M93", false}, {143, "M03", false}, {144, "M14", false}, {145, "M24", false},
    {146, "M34", false}, {147, "M44", false}, {148, "M54", false}, {149, "M64", false},
    {150, "M74", false}, {151, "M84", false}, {152, "M94", false}, {153, "M04", false},
    {154, "M08", true},  {155, "M07", true},  {160, "M09", false}, {161, "M08", false},
    {162, "M16", true},  {163, "M15", true},  {164, "M16", true},  {165, "M15", true},
    {166, "M41", true},  {167, "M42", true},  {168, "M43", true},  {169, "M44", true},
    {170, "M45", true},  {171, "M46", true},  {176, "M41", true},  {177, "M42", true},
    {178, "M43", true},  {179, "M44", true},  {180, "M45", true},  {181, "M46", true},
    {186, "M41", true},  {187, "M42", true},  {188, "M43", true},  {189, "M44", true},
    {190, "M45", true},  {191, "M46", true},  {204, "M06", true},  {206, "G43", false},
    {207, "G44", false}, {208, "G43", false}, {209, "G49", false}, {217, "M19", true},
    {218, "M19", true},  {239, "M00", true},  {240, "M49", true},  {241, "M48", true},
    {242, "M02", true},  {243, "M30", true},  {244, "M01", true},  {245, "M00", true},
    {259, "M15", true},  {260, "G06", false}, {261, "G23", false}, {262, "G24", false},
    {272, "M06", false}, {300, "M21", true},  {301, "M22", true},  {302, "M22", true},
    {411, "G92", true},  {412, "G04", true},  {414, "G09", true},  {415, "G60", true},
    {416, "G64", true},  {417, "G27", true},  {418, "G28", true},  {419, "G29", true},
    {420, "G30", true},  {422, "G45", false}, {423, "G46", false}, {424, "G47", false},
    {425, "G53", true},  {431, "G92", true},  {432, "G92", true},  {445, "G53", true},
    {450, "M63", true},  {451, "M62", true},  {452, "G80", false}, {453, "G81", false},
    {456, "G42", true},
};

// Functional groups valid by default.
constexpr int kValidGroups[] = {1, 2, 3, 8, 10, 11};

// Names of the functional groups 1..24 (rows 21..24 are blank).
constexpr const char *kGroupNames[24] = {
    " 1 - MISCELLANEOUS G", " 2 - MISCELLANEOUS M", " 3 - MOTION CONTROL G",
    " 4 - PLANE SELECT G", " 5 - FEED MODE G", " 6 - CUTTER COMP. G",
    " 7 - SPINDLE MODE G", " 8 - ABS/INCR G", " 9 - FANUC RETRACT G",
    "10 - INCH/METRIC G", "11 - SPINDLE DIR. M", "12 - COOLANT/FLUSH M",
    "13 - 4TH AXIS ROT. M", "14 - 5TH AXIS ROT. M", "15 - SPINDLE RANGE M",
    "16 - TURRET INDEX DIR. M", "17 - TOOL CHANGE M", "18 - TOOL CHANGE G",
    "19 - CIRCULAR INTERP. G", "20 - TOOL ADJUST G CODE", "",
    "", "", "",
};

// Rows must ascend by n, because code_description searches them by halving. A text may have at
// most MD_CODE_DESC_LEN (36) characters, because funstr_ copies it whole into a row of that size;
// "CIRC. INTERP CCLW COARSE MODE G CODE" already fills all 36.
struct Description {
    int n;
    const char *text;
};

// Descriptions of the output codes (the codes not listed have none).
constexpr Description kDescriptions[] = {
    {1, "RAPID MOTION G"},
    {2, "FEED MOTION G"},
    {3, "CIRC. INTERP CLW DEFAULT G CODE"},
    {4, "CIRC. INTERP CCLW DEFAULT G CODE"},
    {5, "CIRC. INTERP CLW FINE MODE G CODE"},
    {6, "CIRC. INTERP CCLW FINE MODE G CODE"},
    {7, "CIRC. INTERP CLW COARSE MODE G CODE"},
    {8, "CIRC. INTERP CCLW COARSE MODE G CODE"},
    {9, "RAPID MOTION COARSE MODE G"},
    {10, "RAPID MOTION FINE MODE G"},
    {11, "LINEAR MOTION COARSE MODE G"},
    {12, "LINEAR MOTION FINE MODE G"},
    {13, "RAPID G FINE MODE DELTA DIST GREATER"},
    {14, "RAPID G FINE MODE DELTA DIST LESS"},
    {15, "RAPID MOTION SET/MAXRAP,OFF G"},
    {16, "TEMPORARY RAPID G"},
    {17, "CYCLE ON FOR MAHO G"},
    {18, "CYCLE/OFF G"},
    {19, "CYCLE/DRILL G"},
    {20, "CYCLE/DRILL,OPTION G"},
    {21, "CYCLE/DRILL,DWELL G"},
    {22, "CYCLE/DRILL,DWELL,OPTION G"},
    {23, "CYCLE/DRILL,DEEP G"},
    {24, "CYCLE/DRILL,DEEP,OPTION G"},
    {25, "CYCLE/DRILL,BRKCHP G"},
    {26, "CYCLE/DRILL,BRKCHP,OPTION G"},
    {27, "CYCLE/DRILL,CSINK G"},
    {28, "CYCLE/DRILL,CSINK,OPTION G"},
    {29, "CYCLE/DRILL,CSINK,DWELL G"},
    {30, "CYCLE/DRILL,CSINK,DWELL,OPTION G"},
    {31, "CYCLE/BORE G"},
    {32, "CYCLE/BORE,OPTION G"},
    {33, "CYCLE/BORE,DRAG G"},
    {34, "CYCLE/BORE,DRAG,OPTION G"},
    {35, "CYCLE/BORE,NODRAG G"},
    {36, "CYCLE/BORE,NODRAG,OPTION G"},
    {37, "CYCLE/BORE,MANUAL G"},
    {38, "CYCLE/BORE,MANUAL,OPTION G"},
    {39, "CYCLE/BORE,MANUAL,DWELL G"},
    {40, "CYCLE/BORE,MANUAL,DWELL,OPTION G"},
    {41, "CYCLE/BORE,DWELL G"},
    {42, "CYCLE/BORE,DWELL,OPTION G"},
    {43, "CYCLE/BORE,BACK G"},
    {44, "CYCLE/BORE,BACK,OPTION G"},
    {45, "CYCLE/TAP(,CLW) G"},
    {46, "CYCLE/TAP(,CLW),OPTION G"},
    {47, "CYCLE/TAP(,CCLW) G"},
    {48, "CYCLE/TAP(,CCLW),OPTION G"},
    {49, "CYCLE/TAP,DWELL G"},
    {50, "CYCLE/TAP,DWELL,OPTION G"},
    {51, "CYCLE/MILL G"},
    {52, "CYCLE/MILL,OPTION G"},
    {53, "CYCLE/MANUAL G"},
    {54, "CYCLE/MANUAL,OPTION G"},
    {55, "CONSTANT LEAD THREADING G"},
    {56, "DECREASING LEAD THREADING G"},
    {57, "INCREASING LEAD THREADING G"},
    {58, "DEFAULT THREADING G"},
    {59, "NIBBLE MODE ON 1ST G"},
    {60, "NIBBLE MODE ON 2ND G"},
    {61, "NIBBLE MODE OFF 1ST G"},
    {62, "NIBBLE MODE OFF 2ND G"},
    {63, "NIBBLE MODE START 1ST G"},
    {64, "NIBBLE MODE START 2ND G"},
    {65, "PUNCH MODE ON 1ST G"},
    {66, "PUNCH MODE ON 2ND G"},
    {67, "PUNCH MODE OFF 1ST G"},
    {68, "PUNCH MODE OFF 2ND G"},
    {69, "CIRC. CENTER REF. BLOCK G"},
    {70, "SPLINE MOTION G"},
    {100, "XY PLANE G"},
    {101, "ZX PLANE G"},
    {102, "YZ PLANE G"},
    {103, "IPM (MMPM) FEEDRATE MODE G"},
    {104, "IPR (MMPR) FEEDRATE MODE G"},
    {105, "FRN FEEDRATE MODE G"},
    {106, "DPM FEEDRATE MODE G"},
    {107, "CUTCOM ON G"},
    {108, "CUTCOM/OFF G"},
    {109, "CUTCOM/LEFT G"},
    {110, "CUTCOM/RIGHT G"},
    {111, "AGIECUT G CODE"},
    {112, "AGIECUT 1ST POINT G CODE"},
    {113, "AGIECUT 2ND POINT G CODE"},
    {114, "SPINDLE RPM MODE G"},
    {115, "SPINDLE CSF MODE G"},
    {116, "ABSOLUTE MODE G"},
    {117, "INCREMENTAL MODE G"},
    {118, "FANUC RETRACT PLANE ON G"},
    {119, "FANUC RETRACT PLANE OFF G"},
    {120, "INCH MODE G"},
    {121, "METRIC MODE G"},
    {122, "SPINDLE ON M"},
    {123, "SPINDLE CLW M"},
    {124, "SPINDLE CCLW M"},
    {125, "SPINDLE OFF M"},
    {126, "SPINDLE ON P.C. LATHE M"},
    {127, "SPINDLE CLW P.C. LATHE M"},
    {128, "SPINDLE CCLW P.C. LATHE M"},
    {129, "SPINDLE OFF P.C. LATHE M"},
    {130, "SPINDLE ON P.C. MILL M"},
    {131, "SPINDLE CLW P.C. MILL M"},
    {132, "SPINDLE CCLW P.C. MILL M"},
    {133, "SPINDLE OFF P.C. MILL M"},
    {134, "SPINDLE CLW AND RANGE 1"},
    {135, "SPINDLE CLW AND RANGE 2"},
    {136, "SPINDLE CLW AND RANGE 3"},
    {137, "SPINDLE CLW AND RANGE 4"},
    {138, "SPINDLE CLW AND RANGE 5"},
    {139, "SPINDLE CLW AND RANGE 6"},
    {140, "SPINDLE CLW AND RANGE 7"},
    {141, "SPINDLE CLW AND RANGE 8"},
    {142, "SPINDLE CLW AND RANGE 9"},
    {143, "SPINDLE CLW AND RANGE 10"},
    {144, "SPINDLE CCLW AND RANGE 1"},
    {145, "SPINDLE CCLW AND RANGE 2"},
    {146, "SPINDLE CCLW AND RANGE 3"},
    {147, "SPINDLE CCLW AND RANGE 4"},
    {148, "SPINDLE CCLW AND RANGE 5"},
    {149, "SPINDLE CCLW AND RANGE 6"},
    {150, "SPINDLE CCLW AND RANGE 7"},
    {151, "SPINDLE CCLW AND RANGE 8"},
    {152, "SPINDLE CCLW AND RANGE 9"},
    {153, "SPINDLE CCLW AND RANGE 10"},
    {154, "COOLANT FLOOD M"},
    {155, "COOLANT MIST M"},
    {156, "COOLANT OPTIONAL 1 M"},
    {157, "COOLANT OPTIONAL 2 M"},
    {158, "COOLANT OPTIONAL 3 M"},
    {159, "COOLANT OPTIONAL 4 M"},
    {160, "COOLANT OFF M"},
    {161, "COOLANT ON M"},
    {162, "CLW ROTATION OF 4TH AXIS M"},
    {163, "CCLW ROTATION OF 4TH AXIS M"},
    {164, "CLW ROTATION OF 5TH AXIS M"},
    {165, "CCLW ROTATION OF 5TH AXIS M"},
    {166, "SPINDLE RANGE 1 M"},
    {167, "SPINDLE RANGE 2 M"},
    {168, "SPINDLE RANGE 3 M"},
    {169, "SPINDLE RANGE 4 M"},
    {170, "SPINDLE RANGE 5 M"},
    {171, "SPINDLE RANGE 6 M"},
    {172, "SPINDLE RANGE 7 M"},
    {173, "SPINDLE RANGE 8 M"},
    {174, "SPINDLE RANGE 9 M"},
    {175, "SPINDLE RANGE 10 M"},
    {176, "SPINDLE RANGE 1 P.C. MILL M"},
    {177, "SPINDLE RANGE 2 P.C. MILL M"},
    {178, "SPINDLE RANGE 3 P.C. MILL M"},
    {179, "SPINDLE RANGE 4 P.C. MILL M"},
    {180, "SPINDLE RANGE 5 P.C. MILL M"},
    {181, "SPINDLE RANGE 6 P.C. MILL M"},
    {186, "SPINDLE RANGE 1 P.C. LATHE M"},
    {187, "SPINDLE RANGE 2 P.C. LATHE M"},
    {188, "SPINDLE RANGE 3 P.C. LATHE M"},
    {189, "SPINDLE RANGE 4 P.C. LATHE M"},
    {190, "SPINDLE RANGE 5 P.C. LATHE M"},
    {191, "SPINDLE RANGE 6 P.C. LATHE M"},
    {200, "INDEX TURRET CLW M"},
    {201, "INDEX TURRET CCLW M"},
    {202, "INDEX TURRET CLW DEP. HEAD M"},
    {203, "INDEX TURRET CCLW DEP. HEAD M"},
    {204, "TOOL CHANGE M"},
    {205, "TOOL CHANGE G"},
    {206, "SET/LOAD/TURRET ADJUST PLUS G"},
    {207, "SET/LOAD/TURRET ADJUST MINUS G"},
    {208, "SET/LOAD/TURRET ADJUST DEFAULT G"},
    {209, "SET ADJUST OFF G"},
    {210, "SET MODE MILL M"},
    {211, "SET MODE TURN M"},
    {212, "SET MODE PUNCH M"},
    {213, "SET MODE LASER M"},
    {214, "SET MODE ARC M"},
    {215, "INDEP. SPINDLE M"},
    {216, "DEP. SPINDLE M"},
    {217, "SPINDLE LOCK M"},
    {218, "SPINDLE ORIENT M"},
    {219, "AIR OFF M"},
    {220, "AIR ON M"},
    {221, "CLAMP OFF M"},
    {222, "CLAMP ON M"},
    {223, "CLAMP LOW M"},
    {224, "CLAMP HIGH M"},
    {225, "CLAMP OPEN M"},
    {226, "CLAMP CLOSE M"},
    {227, "CLAMP XAXIS ON M"},
    {228, "CLAMP YAXIS ON M"},
    {229, "CLAMP ZAXIS ON M"},
    {230, "CLAMP AAXIS ON M"},
    {231, "CLAMP BAXIS ON M"},
    {232, "CLAMP CAXIS ON M"},
    {233, "CLAMP XAXIS OFF M"},
    {234, "CLAMP YAXIS OFF M"},
    {235, "CLAMP ZAXIS OFF M"},
    {236, "CLAMP AAXIS OFF M"},
    {237, "CLAMP BAXIS OFF M"},
    {238, "CLAMP CAXIS OFF M"},
    {239, "MANUAL TOOL CHANGE M"},
    {240, "SAFETY OFF M"},
    {241, "SAFETY ON M"},
    {242, "END M"},
    {243, "REWIND M"},
    {244, "OPSTOP M"},
    {245, "STOP M"},
    {246, "TLSTCK/IN,AUTO M"},
    {247, "TLSTCK/IN M"},
    {248, "TLSTCK/OUT,AUTO M"},
    {249, "TLSTCK/OUT M"},
    {252, "PALLET TRANSFER M"},
    {253, "SELECT PALLET 1 M"},
    {254, "SELECT PALLET 2 M"},
    {255, "SELECT PALLET 3 M"},
    {256, "SELECT PALLET 4 M"},
    {257, "SELECT PALLET 5 M"},
    {258, "SELECT PALLET 6 M"},
    {259, "ROTATE ONE M CODE PER STOP"},
    {260, "SELECT TOOL COLLET G"},
    {261, "SELECT TOOL COLLET SMALL G"},
    {262, "SELECT TOOL COLLET LARGE G"},
    {263, "INHIBIT SFM M"},
    {264, "CANCEL INHIBIT SFM M"},
    {265, "THREAD TURN M"},
    {266, "THREAD FACE M"},
    {267, "OP/ON M"},
    {268, "OP/OFF M"},
    {269, "SELECT/HEAD1 M"},
    {270, "SELECT/HEAD2 M"},
    {271, "SPINDLE SPEED CHANGE M"},
    {272, "RETRACT M"},
    {273, "NIBBLE MODE ON 1ST M"},
    {274, "NIBBLE MODE ON 2ND M"},
    {275, "NIBBLE MODE OFF 1ST M"},
    {276, "NIBBLE MODE OFF 2ND M"},
    {277, "NIBBLE MODE START 1ST M"},
    {278, "NIBBLE MODE START 2ND M"},
    {279, "PUNCH MODE ON 1ST M"},
    {280, "PUNCH MODE ON 2ND M"},
    {281, "PUNCH MODE OFF 1ST M"},
    {282, "PUNCH MODE OFF 2ND M"},
    {283, "FLUSH/ON"},
    {284, "FLUSH/OFF"},
    {285, "FLUSH/ON UPPER"},
    {286, "FLUSH/OFF UPPER"},
    {287, "FLUSH/ON LOWER"},
    {288, "FLUSH/OFF LOWER"},
    {289, "FLUSH/ON ALL"},
    {290, "FLUSH/OFF ALL"},
    {291, "FLUSH/ON PIPE"},
    {292, "FLUSH/OFF PIPE"},
    {293, "FLUSH/ON FLOOD"},
    {294, "FLUSH/OFF FLOOD"},
    {295, "FLUSH/HIGH"},
    {296, "FLUSH/MEDIUM"},
    {297, "FLUSH/LOW"},
    {298, "FLUSH/IN"},
    {299, "FLUSH/OUT"},
    {300, "AGIECUT RAPID M CODE WITH WIRE"},
    {301, "AGIECUT RAPID M CODE WITHOUT WIRE"},
    {302, "AGIECUT RAPID M CODE FOR OUTPUT"},
    {400, "SET MODE MILL G"},
    {401, "SET MODE TURN G"},
    {402, "SET MODE PUNCH G"},
    {403, "SET MODE LASER G"},
    {404, "SET MODE ARC G"},
    {405, "INDEP. SPINDLE G"},
    {406, "DEP. SPINDLE G"},
    {407, "LARGE HOLDER INDEP. SPINDLE G"},
    {408, "SMALL HOLDER INDEP. SPINDLE G"},
    {409, "LARGE HOLDER DEP. SPINDLE G"},
    {410, "SMALL HOLDER DEP. SPINDLE G"},
    {411, "SFM MAX RPM G"},
    {412, "DELAY SECONDS G"},
    {413, "DELAY REVS G"},
    {414, "SINGLE BLOCK SLOWDOWN G"},
    {415, "SLOWDOWN OFF G"},
    {416, "SLOWDOWN ON G"},
    {417, "ZERO/CHECK G"},
    {418, "ZERO/ON G"},
    {419, "ZERO/OFF G"},
    {420, "ZERO/THRU G"},
    {421, "RESET OFF G"},
    {422, "CUTCOM LINEAR G"},
    {423, "CUTCOM DIAMETER G"},
    {424, "CUTCOM RADIUS G"},
    {425, "ZERO G CODE"},
    {426, "MODAL MACRO CALL ON G"},
    {427, "MODAL MACRO CALL OFF G"},
    {428, "NON-MODAL MACRO CALL G"},
    {429, "RETRACT G"},
    {430, "CIRC. INTERP TYPE G"},
    {431, "EDM SET HEIGHT G"},
    {432, "RESET G"},
    {433, "OP/ON G"},
    {434, "OP/OFF G"},
    {435, "SELECT/HEAD1 G"},
    {436, "SELECT/HEAD2 G"},
    {437, "SPINDL/SFM,..,HEAD1 G"},
    {438, "SPINDL/SFM,..,HEAD2 G"},
    {439, "TOOL HOLDER #1 M CODE"},
    {440, "TOOL HOLDER #2 M CODE"},
    {441, "TOOL HOLDER #3 M CODE"},
    {442, "TOOL HOLDER #4 M CODE"},
    {443, "TOOL HOLDER #5 M CODE"},
    {444, "TOOL HOLDER #6 M CODE"},
    {445, "ZERO/n CODE"},
    {450, "LOAD/WIRE"},
    {451, "UNLOAD/WIRE"},
};
// The row count is fixed on purpose: adding or dropping a row stops the build until this number is
// changed with it, which catches a line lost or doubled by accident.
static_assert(sizeof kDescriptions / sizeof kDescriptions[0] == 307);

// Compares each row with the one before it. The test is >=, so two rows with the same number fail
// as well as two in the wrong order, and a number has at most one description.
constexpr bool descriptions_sorted()
{
    // Starts at 1 because row 0 has no predecessor to be compared with.
    for (size_t i = 1; i < sizeof kDescriptions / sizeof kDescriptions[0]; ++i)
        if (kDescriptions[i - 1].n >= kDescriptions[i].n)
            return false;
    return true;
}
// Evaluated at compile time, so a misplaced row is a build error instead of a description that the
// binary search silently misses.
static_assert(descriptions_sorted());

} // namespace

namespace md {

// The view returned points into a constant string and stays valid for the whole run; callers need
// not copy it.
std::string_view group_name(long long g)
{
    // The limit is the 24 rows of kGroupNames, not MD_NGROUPS: groups 25 to 100 exist in the data
    // but have no name row, and reading one would go past the table.
    if (g < 1 || g > 24)
        return {};
    // Group 1 lies in row 0, hence the shift by one.
    return kGroupNames[g - 1];
}

// Binary search for the first row whose number is not below n, followed by a test for equality.
// The parameter is wider than the table's int, so out-of-range numbers are compared as they are
// and simply find nothing.
std::string_view code_description(long long n)
{
    // The rows still in question are lo up to but not including hi. Rows before lo have numbers
    // below n, rows from hi on have numbers of at least n.
    size_t lo = 0, hi = sizeof kDescriptions / sizeof kDescriptions[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (kDescriptions[mid].n < n)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Both tests are needed, and in this order. For n = 600 the search ends at lo = 307, one past
    // the last row, which must not be read. For n = 71 it ends at index 70, the row of code 100,
    // which exists but is not the code asked for.
    if (lo < sizeof kDescriptions / sizeof kDescriptions[0] && kDescriptions[lo].n == n)
        return kDescriptions[lo].text;
    return {};
}

// Uses the group stored in the data, not the default one of kKinds, so a code moved to another
// group follows the validity of its new group. With the values of kTexts and kValidGroups, code
// 122 (group 11) passes, while code 154 (group 12) is valid itself but fails through its group.
bool code_item_valid(long long n)
{
    // Must come before the first access, since n is used as an offset into the shared array I,
    // where a number outside the range would hit the entries of some other table.
    if (n < 1 || n > MD_NCODES)
        return false;
    int32_t g = I(kCodeGroup + n);
    // The group number is data and can hold any value; it is checked before it serves as an index
    // in turn.
    if (g < 1 || g > MD_NGROUPS)
        return false;
    // Only the value 1 counts as valid; any other content of either entry is taken as not valid.
    return I(kGroupValid + g) == 1 && I(kCodeValid + n) == 1;
}

namespace {
/* Whether a wire command (its word validity entry) outputs its code n (valid, with the code) or
   was left by its editor with the code not valid (0), the code lying in group g. */
bool wire_code_in(int32_t word, int32_t n, int32_t g)
{
    // word is the number of the entry in I, not its value. With the value 1 the code must be valid
    // too; with 0 the code's validity is not looked at; any other value gives false. The group is
    // compared in each case, so by default code 451 (group 17) can answer for 17 but not for 18 or
    // 20.
    return ((I(word) == 1 && I(kCodeValid + n) == 1) || I(word) == 0) && I(kCodeGroup + n) == g;
}
} // namespace

// Only reads the data and returns the result; storing it is up to the caller. The validity already
// stored for the group plays no part, so the result depends on the commands and codes alone and
// can be computed again at any time.
int32_t tool_group_validity(int32_t g)
{
    // A wire EDM's LOAD is LOAD/WIRE: no tool change codes and no ADJUST, only its code 450.
    const bool wire = I(kMachineType) == kWireEdm;
    // On a wire EDM load is false even when the LOAD entry is 1, which takes LOAD out of the three
    // ordinary conditions below; there it acts through wire_codes only. TURRET is not restricted
    // by the machine type.
    const bool load = I(kLoadValid) == 1 && !wire, turret = I(kTurretValid) == 1;
    // Depends on g through the group in which codes 450 and 451 now lie. The LOAD part is tied to
    // the wire EDM, the UNLOAD part is not.
    const bool wire_codes =
        (wire && wire_code_in(kLoadValid, kLoadWireCode, g)) || wire_code_in(kUnloadValid, kUnloadCode, g);
    // The odd test and the test above 1 together read this as a combination: 0 asks for neither
    // code, 1 for the M code, 2 for the G code, 3 for both. So 3 makes groups 17 and 18 valid, 2
    // only group 18.
    const int32_t change = I(kToolChangeCodes);
    switch (g) {
    // The alternatives are joined by "or", so one command cannot switch the group off while
    // another still needs it: with the value 2 LOAD asks for no M code, yet a valid TURRET that
    // indexes with an M code keeps the result at 1.
    case kToolChangeMGroup: return (load && change % 2 != 0) || (turret && Lt(kIndexMCode)) || wire_codes ? 1 : 0;
    // The wire codes are tested here and in the adjust group as well, because a code can be given
    // another group; if code 451 is moved to group 18, it is this case that it keeps valid.
    case kToolChangeGGroup: return (load && change > 1) || (turret && Lt(kIndexGCode)) || wire_codes ? 1 : 0;
    case kToolAdjustGroup:
        return (load && I(kLoadAdjustWord) == 1) || (turret && I(kTurretAdjustWord) == 1) || wire_codes ? 1 : 0;
    // The 0 means that no rule exists here for the group, not that the group is invalid. Storing
    // it for, say, group 3 would switch off the motion codes, so write the result back for the
    // three shared groups only.
    default: return 0;
    }
}

// Overwrites the stored validities, whatever they were. LOAD, TURRET, UNLOAD and the codes' groups
// and validities must hold their final values before the call.
void derive_tool_groups()
{
    // The order of the three groups does not matter, because tool_group_validity does not read the
    // entries written here.
    for (int32_t g : {kToolChangeMGroup, kToolChangeGGroup, kToolAdjustGroup})
        I(kGroupValid + g) = tool_group_validity(g);
}

// Checks nothing: both numbers go straight into offsets, so the caller has to test them first, as
// ut520_ does. The current code of the group is left alone too; that is also handled in ut520_,
// before the copy.
void copy_code_fields(int32_t from, int32_t to)
{
    /* through a copy, so that a code copied onto itself stays as it is */
    char text[MD_CODE_TEXT_LEN];
    // Takes the full 24 characters including trailing blanks. The local array has no terminating
    // null, so its length must be passed explicitly wherever it is used.
    std::memcpy(text, C(kCodeText + from).p, sizeof text);
    C(kCodeText + to).set(std::string_view(text, sizeof text));
    // The length is copied along with the text, which keeps it equal to the position of the last
    // non-blank character without scanning the new text again.
    for (int32_t base : {kCodeValid, kCodeType, kCodeModality, kCodeGroup, kCodeLength, kCodeListColumn})
        I(base + to) = I(base + from);
}
} // namespace md

extern "C" {

// The steps build on each other: the reset has to precede the tables, which change only what they
// list, and the lengths are measured from the finished texts. Everything previously stored for the
// codes and groups is lost, so this is for setting up fresh data, not for repairing single
// entries.
void funcos_(void)
{
    using md::I;
    I(2146) = 239;
    // A full reset first, because kTexts names only part of the codes; without it the others would
    // keep the text and validity of earlier data.
    for (int n = 1; n <= MD_NCODES; ++n) {
        I(kCodeType + n) = G;
        I(kCodeGroup + n) = 1;
        I(kCodeModality + n) = kNotModal;
        md::C(kCodeText + n).set("");
        I(kCodeValid + n) = 0;
    }
    // Runs after the reset, which would otherwise put every code back to a non-modal G code of
    // group 1.
    for (const KindRange &r : kKinds)
        for (int n = r.first; n <= r.last; ++n) {
            I(kCodeType + n) = r.type;
            I(kCodeModality + n) = r.modality;
            I(kCodeGroup + n) = r.group;
        }
    // Touches text and validity only; type, modality and group stay as set from kKinds.
    for (const CodeText &t : kTexts) {
        md::C(kCodeText + t.n).set(t.text);
        I(kCodeValid + t.n) = t.valid ? 1 : 0;
    }
    // All 100 groups are cleared before the few default ones are set, so that no validity from
    // earlier data survives. Groups 17, 18 and 20 therefore come out of these two loops as 0;
    // derive_tool_groups is not called here.
    for (int g = 1; g <= MD_NGROUPS; ++g)
        I(kGroupValid + g) = 0;
    for (int g : kValidGroups)
        I(kGroupValid + g) = 1;
    for (int n = 1; n <= MD_NCODES; ++n) {
        md::Field text = md::C(kCodeText + n);
        // Scans backwards from the field width, so blanks inside a text count and only trailing
        // ones are dropped. "G00" gives 3; an entirely blank text, such as that of valid code 5,
        // gives 0, where the test len > 0 stops the loop before it reads ahead of the field.
        int len = text.w;
        while (len > 0 && text.p[len - 1] == ' ')
            --len;
        I(kCodeLength + n) = len;
        I(5273 + n) = 0;
    }
    // 0 stands for "no current code"; ut520_ relies on it and skips the comparison of texts for
    // such a group.
    for (int g = 1; g <= MD_NGROUPS; ++g)
        I(kGroupCurrent + g) = 0;
    I(kSeqCount) = MD_NSEQ;
    // This run takes in the listing columns of all codes: I(5948+n) for n = 1 to 600 is 5949 to
    // 6548, so each code starts in column 1. The 75 entries before them, 5874 to 5948, get the
    // same value.
    for (int e = 5874; e <= 6548; ++e)
        I(e) = 1;
    // Called last, when codes, groups and lengths already hold their defaults.
    vldmap_();
}

// Two steps in a fixed order: first the current code of the source's group is checked against the
// source text, then the slot is copied.
void ut520_(const int32_t *from_arg, const int32_t *to_arg)
{
    using md::I;
    // Both numbers are read once into locals, so the writes below cannot change them even if the
    // caller passes entries of the table itself.
    const int32_t from = *from_arg, to = *to_arg;
    // Guards every access below, including the unchecked copy_code_fields. One bad number, such as
    // 0 or 601, is enough to leave everything untouched.
    if (from < 1 || from > MD_NCODES || to < 1 || to > MD_NCODES)
        return;
    // It is the source's group that matters, not the one the target had before. A source that is
    // not valid leaves the current code as it is, but is still copied.
    if (I(kCodeValid + from) == 1) {
        const int32_t g = I(kCodeGroup + from);
        if (g >= 1 && g <= MD_NGROUPS) {
            const int32_t c = I(kGroupCurrent + g);
            // Texts are compared, not code numbers. In group 11 codes 122 and 123 both hold "M03"
            // by default: with 122 current, copying 123 keeps it, while copying 124 ("M04") sets
            // it to 0. The range test on c comes first, since c is used to address a text.
            if (c >= 1 && c <= MD_NCODES && !md::C(kCodeText + from).equals(md::C(kCodeText + c).view()))
                I(kGroupCurrent + g) = 0;
        }
    }
    // Must follow the check above. If the target is itself the current code, as when 124 is copied
    // onto a current 122, copying first would make both texts equal and the stale current code
    // would stay.
    md::copy_code_fields(from, to);
}

// Writes exactly text_len characters and no terminating null, as a Fortran CHARACTER argument
// expects.
void funstr_(const int32_t *n, char *text, md_ftnlen text_len)
{
    // A negative length is treated as 0, since it would become a huge size when cast for memcpy.
    const int w = text_len < 0 ? 0 : text_len;
    std::string_view d = md::code_description(*n);
    char row[MD_CODE_DESC_LEN];
    // Blanks go in first, so that a short or absent description needs no padding of its own.
    std::memset(row, ' ', sizeof row);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    // The size needs no test, because no text in kDescriptions is longer than the row.
    if (!d.empty())
        std::memcpy(row, d.data(), d.size());
    // The smaller of the caller's width and 36. A width of 20 receives the first 20 characters; a
    // width of 80 receives all 36, and the 44 behind them are blanked below.
    size_t k = static_cast<size_t>(w) < sizeof row ? static_cast<size_t>(w) : sizeof row;
    std::memcpy(text, row, k);
    if (static_cast<size_t>(w) > k)
        std::memset(text + k, ' ', w - k);
}

} // extern "C"
