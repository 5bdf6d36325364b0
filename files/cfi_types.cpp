/*
 * The file type table and the file interface's start-up values.
 *
 * Every file of the system has a type 0..139 naming its four-character code, its three-
 * character extension (upper case, blank when the type has none), its kind (binary, text,
 * directory), the longer extension shown in file dialogs and a description. The specification
 * layer adds, strips and finds extensions through this table.
 */
#include <torvo/cfi.h>

#include <cstddef>
#include <cstring>

// Serves as the fixed lookup table from a file type number to its row, and fills in the start-up
// values of the shared cfiCom record. The lookup is a bounds check plus an index, so a type number
// is simply a row position and rows must never be reordered. The table is a compile-time constant,
// so lookups do not depend on the start-up routine having run. That routine touches only cfiCom,
// and apart from the prefix characters it fills only values that are still zero. The assertions
// here stop the build if the row layout changes.
static_assert(sizeof(CFI_file_type_t) == 55, "file type rows are 55 bytes");
// The four-character code and its terminating NUL take bytes 0 to 4, so the extension begins at 5.
static_assert(offsetof(CFI_file_type_t, extension) == 5);
// Three extension characters and a NUL fill bytes 5 to 8. Blank extensions are three spaces, not
// empty strings, so a test for "no extension" must compare with blanks.
static_assert(offsetof(CFI_file_type_t, kind) == 9);
// The kind takes the single byte 9, leaving no padding before this field. Widening it to an int
// would move every later field and break this check.
static_assert(offsetof(CFI_file_type_t, full_extension) == 10);
// Bytes 10 to 21 hold the longer extension: at most 11 characters and a NUL, enough for entries
// such as "XMT_TXT". The description gets what remains of the 55 bytes, 33 at most, so a longer
// text in a new row does not compile.
static_assert(offsetof(CFI_file_type_t, description) == 22);

namespace {

/* Types 5, 15 and 16 belong to another product of the suite; their codes and extensions are
   not used by this system and stay blank. */
constexpr CFI_file_type_t kFileTypes[CFI_N_FILE_TYPES] = {
    {"    ", "   ", 0, "*", "All Files"}, // 0
    {"CKPT", "CKP", 0, "", ""}, // 1
    {"PART", "PRT", 0, "PRT", "Quorvelland Part Files"}, // 2
    {"SYMB", "SYM", 0, "", ""}, // 3
    {"TEXT", "   ", 1, "", ""}, // 4
    {"    ", "   ", 0, "", ""}, // 5
    {"VKXU", "VKX", 0, "VKX", "VRAK Executable Files"}, // 6
    {"CUST", "CST", 0, "", ""}, // 7
    {"USLD", "USD", 0, "", ""}, // 8
    {"KVI ", "KVI", 0, "", ""}, // 9
    {"RES ", "RES", 1, "RES", "ADAMS Results Files"}, // 10
    {"MDB ", "MDB", 1, "", ""}, // 11
    {"MSG ", "MSG", 1, "", ""}, // 12
    {"EXP ", "EXP", 1, "EXP", "Expression Data Files"}, // 13
    {"OPT ", "OPT", 1, "OPT", "Operation Template Files"}, // 14
    {"    ", "   ", 0, "", ""}, // 15
    {"    ", "   ", 0, "", ""}, // 16
    {"FLTR", "FLT", 1, "FLT", "Filter Text/Rlist Filter files"}, // 17
    {"UTD ", "UTD", 1, "UTD", "User Tools Definition Files"}, // 18
    {"SNP ", "SNP", 0, "", ""}, // 19
    {"DISP", "DSP", 0, "", ""}, // 20
    {"CLF ", "CLF", 0, "CLF", "Apt Format CL Files"}, // 21
    {"IMAG", "IMG", 0, "", ""}, // 22
    {"UTM ", "UTM", 1, "", ""}, // 23
    {"MKP ", "MKP", 1, "MKP", "Dellomark Markup Files"}, // 24
    {"STD ", "STD", 1, "", ""}, // 25
    {"MDF ", "MDF", 0, "MDF", "Post Machining Data Files"}, // 26
    {"USCK", "UCK", 0, "", ""}, // 27
    {"TUR ", "TUR", 1, "", ""}, // 28
    {"LGCP", "LGP", 0, "", ""}, // 29
    {"OPGE", "OPG", 0, "", ""}, // 30
    {"PTP ", "PTP", 1, "", ""}, // 31
    {"CMP ", "CMP", 1, "CMP", "Component List Files"}, // 32
    {"STEP", "STP", 1, "STP", "STEP Files"}, // 33
    {"PLT ", "PLT", 1, "", ""}, // 34
    {"PDS ", "PDS", 1, "", ""}, // 35
    {"TIFF", "TIF", 0, "TIF", "ALDUS TIFF Files"}, // 36
    {"IGS ", "IGS", 1, "IGS", "IGES Files"}, // 37
    {"ACF ", "ACF", 1, "", ""}, // 38
    {"C4X ", "C4X", 1, "C4X", "GM C4X Files"}, // 39
    {"PLC ", "PLC", 1, "", ""}, // 40
    {"DXF ", "DXF", 1, "DXF", "AutoCad DXF Files"}, // 41
    {"STT ", "STT", 1, "", ""}, // 42
    {"SAV ", "SAV", 1, "", ""}, // 43
    {"SRA ", "SRA", 1, "", ""}, // 44
    {"MIC ", "MIC", 0, "", ""}, // 45
    {"ARI ", "ARI", 1, "", ""}, // 46
    {"LOG ", "LOG", 1, "LOG", "Translator Log Files"}, // 47
    {"CMD ", "CMD", 1, "", ""}, // 48
    {"CLS ", "CLS", 1, "CLS", "CL Source File"}, // 49
    {"SEA ", "SEA", 1, "", ""}, // 50
    {"UAI ", "UAI", 0, "", ""}, // 51
    {"UAM ", "UAM", 0, "", ""}, // 52
    {"DSS ", "DSS", 0, "", ""}, // 53
    {"CGP ", "CGP", 0, "CGP", "CGP Display Files"}, // 54
    {"GRS ", "GRS", 1, "", ""}, // 55
    {"TRI ", "TRI", 1, "", ""}, // 56
    {"MDL ", "MDL", 1, "", ""}, // 57
    {"LPT ", "LPT", 1, "", ""}, // 58
    {"LSF ", "LSF", 1, "", ""}, // 59
    {"    ", "   ", 1, "", ""}, // 60
    {"ERR ", "ERR", 1, "", ""}, // 61
    {"OUT ", "OUT", 1, "", ""}, // 62
    {"MENU", "MEN", 1, "", ""}, // 63
    {"MFL ", "MFL", 1, "", ""}, // 64
    {"FMT ", "FMT", 0, "FMT", "Rlist display/Plist format"}, // 65
    {"CDF ", "CDF", 1, "CDF", "Color Definition File"}, // 66
    {"FNT ", "FNT", 1, "", ""}, // 67
    {"MTE ", "MTE", 1, "", ""}, // 68
    {"ANL ", "ANL", 1, "", ""}, // 69
    {"REQ ", "REQ", 1, "", ""}, // 70
    {"LIB ", "LIB", 1, "", ""}, // 71
    {"PAB ", "PAB", 0, "", ""}, // 72
    {"UT1 ", "UT1", 0, "", ""}, // 73
    {"BCL ", "BCL", 0, "BCL", "BINARY CL Files"}, // 74
    {"CKPE", "CKE", 0, "", ""}, // 75
    {"BIN ", "BIN", 0, "", ""}, // 76
    {"WIN ", "WIN", 1, "WIN", "Window Layout Files"}, // 77
    {"STL ", "STL", 0, "STL", "Stereo Lithography Files"}, // 78
    {"TXT ", "TXT", 1, "TXT", "Text Files"}, // 79
    {"    ", "   ", 0, "", ""}, // 80
    {"PPL ", "PPL", 1, "", ""}, // 81
    {"DEF ", "DEF", 1, "DEF", "Translator def Files"}, // 82
    {"KSM ", "KSM", 1, "", ""}, // 83
    {"LANG", "LNG", 0, "", ""}, // 84
    {"PBNF", "BNF", 0, "", ""}, // 85
    {"PIXL", "PIX", 0, "PIX", "Pixel Files"}, // 86
    {"DATA", "DAT", 0, "DAT", "Data Files"}, // 87
    {"FDF ", "FDF", 1, "FDF", "Font Definition Files"}, // 88
    {"PCH ", "PCH", 1, "", ""}, // 89
    {"NCTV", "NCT", 0, "", ""}, // 90
    {"FCET", "FCT", 0, "", ""}, // 91
    {"NTL ", "NTL", 1, "", ""}, // 92
    {"JOB ", "JOB", 1, "", ""}, // 93
    {"CGM ", "CGM", 0, "CGM", "Computer Graphics Meta Files"}, // 94
    {"SBF ", "SBF", 0, "SBF", "Symbol Font Files"}, // 95
    {"ISO ", "ISO", 1, "ISO", "ASCII CL Files"}, // 96
    {"PFAC", "FAC", 0, "", ""}, // 97
    {"UDF ", "UDF", 0, "UDF", "User Defined Feature Files"}, // 98
    {"CHX ", "CHX", 1, "CHX", "ASCII Crosshatch Files"}, // 99
    {"DIR ", "   ", 2, "", ""}, // 100
    {"DLG ", "DLG", 0, "DLG", "Pelmor Dialog Files"}, // 101
    {"TBL ", "TBL", 1, "", ""}, // 102
    {"TCL ", "TCL", 1, "TCL", ""}, // 103
    {"ODVL", "   ", 2, "", ""}, // 104
    {"    ", "FNX", 0, "", ""}, // 105
    {"FMPT", "PAR", 0, "PAR", "Flintmoor Part Files"}, // 106
    {"FMSM", "PSM", 0, "PSM", "Flintmoor Sheet Metal Files"}, // 107
    {"MACR", "   ", 1, "MACRO", "Macro Files"}, // 108
    {"OTVL", "   ", 2, "", ""}, // 109
    {"TVOL", "   ", 2, "", ""}, // 110
    {"TBR ", "TBR", 1, "TBR", "Quorvelland Toolbar Files"}, // 111
    {"BKM ", "BKM", 1, "BKM", "Bookmarks"}, // 112
    {"CEO ", "CEO", 1, "CEO", ""}, // 113
    {"CFG ", "CFG", 1, "CFG", ""}, // 114
    {"DLL ", "DLL", 0, "DLL", "Dynamic Loadable Libraries"}, // 115
    {"X_T ", "X_T", 1, "X_T", "Brenthorm Text Files"}, // 116
    {"INVT", "IV ", 0, "IV", "Inventor Files"}, // 117
    {"ACL ", "ACL", 0, "ACL", "ACL Files"}, // 118
    {"SLOG", "   ", 1, "SYSLOG", "Quorvelland Syslog Files"}, // 119
    {"C   ", "C  ", 1, "C", "C Files"}, // 120
    {"UBM ", "UBM", 0, "UBM", "Bitmap Files"}, // 121
    {"VRML", "   ", 0, "WRL", "VRML files"}, // 122
    {"HARN", "HRN", 0, "HRN", "Connection List Files"}, // 123
    {"ZVRM", "   ", 0, "WRL.GZ", "Compressed VRML files"}, // 124
    {"MDFA", "   ", 0, "MDFA", "ASCII Post Machining Data Files"}, // 125
    {"PLY ", "PLY", 0, "PLY", "Vericut Polygon Files"}, // 126
    {"    ", "   ", 1, "XMT_TXT", "Brenthorm Text Files"}, // 127
    {"    ", "   ", 0, "XMT_BIN", "Brenthorm Binary Files"}, // 128
    {"SO  ", "SO ", 0, "SO", "Shared Library"}, // 129
    {"SL  ", "SL ", 0, "SL", "Shared Library"}, // 130
    {"X_B ", "X_B", 0, "X_B", "Brenthorm Binary Files"}, // 131
    {"HTML", "   ", 1, "HTML", "CAM SHOP DOC Files"}, // 132
    {"JT  ", "JT ", 0, "JT", "Sarnevue Files"}, // 133
    {"PLV ", "PLV", 1, "PLV", "Routing Part Library View Files"}, // 134
    {"DR  ", "DR ", 1, "DR", "Routing Design Rule Files"}, // 135
    {"APV ", "APV", 1, "APV", "Routing Application View Files"}, // 136
    {"PTB ", "PTB", 1, "PTB", "Routing Part Table Files"}, // 137
    {"CLLG", "CLG", 1, "CLONE", "Cloning Log Files"}, // 138
    {"ZSTL", "STL", 0, "STL.GZ", "Compressed ASCII STL files"}, // 139
};

} // namespace

// Returns a pointer into the constant table itself, valid for the whole run; the caller must
// neither free nor modify it. Type 2 gives the "PART" row, while -1 gives null. A non-null result
// does not mean the type is in use: blank rows such as 5 or 80 are returned like the others.
// Extensions are not unique either, since types 78 and 139 both have "STL", so a search by
// extension depends on which row it meets first.
const CFI_file_type_t *CFI__file_type(int type)
{
    // The type is signed, so both ends need checking before it is used as an index.
    if (type < 0 || type >= CFI_N_FILE_TYPES)
        return nullptr;
    return &kFileTypes[type];
}

extern "C" {

// Can be called again without losing settings: a default or parameter that is already non-zero is
// kept, whether it was set before the first call or between calls. The prefix characters are the
// exception and are rewritten each time.
KV_API void CFI__init(void)
{
    // Stored unconditionally, so a different prefix put here earlier does not survive this call.
    // Only three characters are written, with no NUL after them.
    cfiCom.prefix[0] = '$';
    cfiCom.prefix[1] = '!';
    cfiCom.prefix[2] = '>';
    // A zero count marks a default as unset. This one stays empty, but its text still gets a NUL
    // at the front so that leftover characters are not read as a C string.
    if (cfiCom.defaults[0].count == 0) {
        cfiCom.defaults[0].count = 0;
        cfiCom.defaults[0].text[0] = '\0';
    }
    // Unlike the first default, an unset second one receives a real value. An intentionally empty
    // string therefore cannot be kept here, because its count of 0 looks the same as unset.
    if (cfiCom.defaults[1].count == 0) {
        // Seven bytes are copied, the six letters and the NUL, while the count below is 6 because
        // it leaves out the terminator. A changed text needs both numbers changed together.
        std::memcpy(cfiCom.defaults[1].text, "NATIVE", 7);
        cfiCom.defaults[1].count = 6;
    }
    // Zero means unset here too: 0 becomes 4, while a value such as 2 set beforehand stays 2.
    if (cfiCom.parameter13 == 0)
        cfiCom.parameter13 = 4;
}

} // extern "C"
