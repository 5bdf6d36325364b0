/*
 * Named machine-data entries: the entry numbers that more than one module of zarv reads (the
 * model, the editors and the summary listing), each under one name, with a line on its meaning,
 * and the few predicates that those modules used to work out for themselves (is this a lathe, is
 * this a production centre, are the data in inches).
 *
 * A name is the entry number of one array; the array stays at the call site, so the name reads
 * together with its accessor: I(kMachineType) == kLathe, Lt(kInches), C(kFmtAddress + k). A family
 * (one column of a table indexed from 1) is named by its base: member k of the family is
 * base + k, as the accessors' two-argument forms also compute. Entries that one module alone
 * reads keep their numbers there, with a comment where the module does not already say what
 * they hold.
 *
 * What stays true: every name equals the entry number it replaced, so a module that uses the names
 * reads and writes exactly the entries it did before. Two meanings of "production centre" live
 * here under two names (is_production_centre(), is_centre_any_flag()); they differ only on a
 * flag value other than 0 and 1, which a file may hold, and each caller keeps the sense it had.
 */
#ifndef MACHINE_DATA_MODEL_MDNAMES_H
#define MACHINE_DATA_MODEL_MDNAMES_H

#include <cstdint>

#include "machine_data/model/mdarrays.h"

namespace md::names {

/* ---- the machine --------------------------------------------------------------------------- */
constexpr int kMachineType = 1;        /* I: machine tool type, one of the values below */
constexpr int32_t kLathe = 0;          /* I(kMachineType): lathe */
constexpr int32_t kMill = 1;           /* I(kMachineType): mill (also the mill side of a centre) */
constexpr int32_t kPunch = 2;          /* I(kMachineType): punch press */
constexpr int32_t kWireEdm = 3;        /* I(kMachineType): wire EDM */
constexpr int kCentreFlag = 1300;      /* I: production centre (lathe and mill): 1 yes, 0 no */
constexpr int kCentreMillAxes = 1301;  /* I: centre's mill coordinates: 1 cartesian, 2.. polar */
constexpr int kCentreSpindles = 1302;  /* I: centre's spindle codes: 1 same in both modes, 2 not */
constexpr int kPairedMdf = 693;        /* L: a paired machine data file is required */
constexpr int kMergingControl = 1166;    /* I: two-turret head control: 0 none, 1..3 merging type */
constexpr int kMillAxes = 1032;        /* I: mill axes (1 one, 11 or 14 four, 15 five, ...) */
constexpr int kEdmAxes = 1709;         /* I: EDM axis count: 0 not set, 1 two axes, 2 four axes */
constexpr int kEdmSecondaryMode = 1710; /* I: EDM secondary plane output; 3 names axes Q and R */
constexpr int kPunchNibbling = 1424;   /* I: punch nibbling: 0 none, 1 by postprocessor, 2, 3 control */
constexpr int kToolAxisMethod = 1426;  /* I: CL tool axis: 1 not used, 0 I,J,K used for rotary */
constexpr int kHeadName1 = 1181;       /* I: vocabulary code of the independent head's name */
constexpr int kHeadName2 = 1182;       /* I: vocabulary code of the dependent head's name */
constexpr int kHeadDistanceX = 13;     /* M: X distance from the independent to the dependent head */
constexpr int kHeadDistanceY = 14;     /* M: Y distance from the independent to the dependent head */

/* ---- rotary axes and motion ---------------------------------------------------------------- */
constexpr int kRotaryPlane = 1;        /* I(kRotaryPlane + a), a = 1, 2: plane of rotary axis a */
constexpr int kRotaryType = 3;         /* I(kRotaryType + a), a = 1, 2: type of rotary axis a */
constexpr int kZOutputAs = 6;          /* I: machine Z output as 1 Z, 2 W, 3 V; 0 not defined */
constexpr int kCircularPlanes = 7;     /* I: circular planes: 0 all three, 1 YZ, 2 ZX, 3 XY only */
constexpr int kTableOutput = 983;      /* I: rotary table output type (both axes) */
constexpr int kAbsIncrMode = 1048;     /* I: absolute/incremental mode output control */
constexpr int kRotaryIncremental = 1050; /* I: rotary axis incremental: 1 yes, 2 no */
constexpr int kMinResolution = 41;     /* M: minimum resolution of a motion */
constexpr int kRotaryFeedMode = 954;   /* I: rotary contouring feed: 1 IPM, 5 IPR, 2 FRN, 3 deg/min */
constexpr int kRotaryRapidMode = 1755; /* I: rotary rapid mode: as kRotaryFeedMode, 4 X&Y rapid rate */
constexpr int kIndexByMCode = 468;     /* L: an M code controls the index direction */
constexpr int kSmallRapidCodes = 596;  /* L: optional rapid G and F codes for small rapid moves */
constexpr int kMirrorXDependent = 735; /* L: mirror the CL data about X for the dependent head */
constexpr int kMaxSequence = 1204;     /* R: maximum sequence number, 0 not set */

/* ---- units and data ------------------------------------------------------------------------ */
constexpr int kInches = 756;           /* L: data units: true inches, false millimetres */
constexpr int kDataVersion = 8005;     /* I: data version (the generator's version when filed) */
constexpr int kDecimalChar = 8014;     /* I: character code of the decimal point (46 '.') */
constexpr int kNoErrorOutput = 694;    /* L: the error messages of the listing are not printed */
constexpr int kProgramVersionText = 489; /* C: version text of the program (6 characters) */
constexpr int kDataVersionText = 490;  /* C: version text of the data (6 characters) */

/* ---- listing and punch devices ------------------------------------------------------------- */
constexpr int kListingDevice = 749;    /* I: postprocessor listing: 0 none, 1 file, 2 printer, 3 tty */
constexpr int kSummaryDevice = 1027;   /* I: summary device: 1 line printer, 2 terminal, 3 file */
constexpr int kPunchSpaces = 1686;     /* I: spaces between fields in the punch output code */
constexpr int kListingSpaces = 1687;   /* I: spaces between fields in the listing */
constexpr int kParityEia = 414;        /* L: punch code parity EIA (with kParityAscii false) */
constexpr int kParityAscii = 579;      /* L: punch code 7-bit ASCII, no parity */
constexpr int kIsoEobCr = 417;         /* L: ISO end of block holds CR */
constexpr int kIsoEobLf = 418;         /* L: ISO end of block holds LF */

/* ---- word-address format k, k = 1..75 (the format table) ------------------------------------ */
constexpr int kFormatCount = 75;
constexpr int kFmtAddress = 8;         /* C(kFmtAddress + k): address characters (12) */
constexpr int kFmtDigits = 138;        /* I: total digits */
constexpr int kFmtDecimals = 213;      /* I: decimal places */
constexpr int kFmtZero = 288;          /* I: zero suppression */
constexpr int kFmtSign = 363;          /* I: sign suppression */
constexpr int kFmtListColumn = 438;    /* I: listing start column */
constexpr int kFmtAddressLength = 513; /* I: address length */
constexpr int kFmtValid = 878;         /* I: register validity: 1 valid, 2 not valid */
constexpr int kFmtOrderKey = 1213;     /* I: listing order key */
constexpr int kFmtPoint = 11;          /* L: decimal point output */
constexpr int kFmtAddressOnly = 161;   /* L: the address alone is output */
constexpr int kFmtTrailRequired = 477; /* L: trailing characters required */
constexpr int kFmtTrail = 112;         /* C(kFmtTrail + k): trailing characters (5) */
/* Format 1 (X) gives the decimal places of every length shown by the editors and the listing. */
constexpr int kLengthDecimals = kFmtDecimals + 1;

/* ---- output code n, n = 1..600 (the output code table) -------------------------------------- */
constexpr int kCodeText = 493;         /* C(kCodeText + n): code text (24) */
constexpr int kCodeGroup = 2173;       /* I: functional group */
constexpr int kCodeModality = 2773;    /* I: modality */
constexpr int kCodeValid = 3473;       /* I: validity: 1 valid, 0 not valid */
constexpr int kCodeLength = 4073;      /* I: text length */
constexpr int kCodeType = 4673;        /* I: code type */
constexpr int kCodeListColumn = 5948;  /* I: listing start column */
constexpr int kFeedIpmValid = kCodeValid + 103;  /* I: feed mode IPM output (code 103) valid */
constexpr int kFeedFrnValid = kCodeValid + 105;  /* I: feed mode FRN output (code 105) valid */

/* ---- functional group g, g = 1..100 --------------------------------------------------------- */
constexpr int kGroupValid = 3373;      /* I(kGroupValid + g): group validity */
constexpr int kGroupCurrent = 7904;    /* I(kGroupCurrent + g): the group's current code */

/* ---- output sequence: items 1..75 formats, 75 + n output code n ----------------------------- */
constexpr int kSeqCount = 7901;        /* I: item count, at most 675 */
constexpr int kSeqPosition = 6548;     /* I(kSeqPosition + j): position of item j */
constexpr int kSeqItem = 7223;         /* I(kSeqItem + i): item at position i */

/* ---- major word validity: I(kWordValid + k), vocabulary code k (or k + 975 above 1000) ------ */
constexpr int kWordValid = 751;        /* 1 valid, 2 not valid with a warning, 3 without */
constexpr int kSpindlValid = kWordValid + 56;  /* I: SPINDL valid (1) */
constexpr int kThreadValid = kWordValid + 61;  /* I: THREAD valid (1) */
constexpr int kCycleValid = kWordValid + 79;   /* I: CYCLE valid (1) */
constexpr int kRotateValid = kWordValid + 91;  /* I: ROTATE valid (1) */
constexpr int kStopValid = kWordValid + 2;     /* I: STOP valid (1) */
constexpr int kZeroValid = kWordValid + 13;    /* I: ZERO valid (1) */
constexpr int kUsercmValid = kWordValid + 14;  /* I: USERCM valid (1) */
constexpr int kCutcomValid = kWordValid + 32;  /* I: CUTCOM valid (1) */
constexpr int kDelayValid = kWordValid + 35;   /* I: DELAY valid (1) */
constexpr int kCoolntValid = kWordValid + 55;  /* I: COOLNT valid (1) */
constexpr int kTurretValid = kWordValid + 58;  /* I: TURRET valid (1) */
constexpr int kSlowdnValid = kWordValid + 88;  /* I: SLOWDN valid (1) */
constexpr int kSafetyValid = kWordValid + 94;  /* I: SAFETY valid (1) */
constexpr int kLoadValid = kWordValid + 100;   /* I: LOAD valid (1) */
constexpr int kOpValid = kWordValid + 102;     /* I: OP valid (1) */
constexpr int kMacallValid = kWordValid + 120; /* I: MACALL valid (1) */
constexpr int kSfmValid = 1060;        /* I: minor word SFM valid (1) */
constexpr int kSmmValid = 1063;        /* I: minor word SMM valid (1) */
constexpr int kSpindleRanges = 707;    /* I: number of spindle ranges */
constexpr int kSpindleTableEntries = 840; /* R: spindle table entries per range (whole number) */
constexpr int kSpindleDirByMCode = 475;   /* L: an M code controls the spindle direction */
constexpr int kSpindleDirOffTape = 476;   /* L: the spindle direction is not tape controlled */

/* ---- user-defined text slot i, i = 1..60 ---------------------------------------------------- */
constexpr int kUserEvent = 1755;       /* I(kUserEvent + i): event number, 0 a free slot */
constexpr int kUserPlacement = 1875;   /* I(kUserPlacement + i): placement */
constexpr int kUserOrder = 1995;       /* I(kUserOrder + i): order key */
constexpr int kUserText = 424;         /* C(kUserText + i): text (66) */

/* ---- run time: listing, punch and files ---------------------------------------------------- */
constexpr int kListingFile = 2;        /* C: listing file name (132 characters) */
constexpr int kPunchFile = 3;          /* C: punch file name (132 characters) */
constexpr int kControlName = 6;        /* C: characters 1..24 control name, 26..50 the MDFA name */
constexpr int kHeadingLine2 = 7;       /* C: second heading line of the listing (132 characters) */
constexpr int kRestartChar = 87;       /* C: character of the alignment (restart) block */
constexpr int kBinaryMark = 111;       /* C: mark written into every binary file ("***") */
constexpr int kDataDate = 112;         /* C: date of the data, DD MMM YY (9 characters) */
constexpr int kListingExtension = 419; /* C: extension of the listing file (".lpt") */
constexpr int kPunchExtension = 420;   /* C: extension of the punch file (".ptp") */
constexpr int kPrinterVariable = 421;  /* C: name of the configuration variable naming the print queue */
constexpr int kPunchAccess = 422;      /* C: punch device access (24 characters) */
constexpr int kEobText = 424;          /* C: end-of-block character string (25 characters) */
constexpr int kEobLength = 1752;       /* I: length of the end-of-block string kEobText */
constexpr int kBlocksPerSequence = 135; /* I: number of blocks per sequence number */
constexpr int kLinesPerPage = 136;     /* I: lines per page of the listing */
constexpr int kColumnsPerLine = 589;   /* I: columns per listing line */
constexpr int kGCodesPerBlock = 137;   /* I: number of G codes per block */
constexpr int kMCodesPerBlock = 7900;  /* I: number of M codes per block */
constexpr int kPunchOutput = 750;      /* I: punch output: 0 none, 1 create file, 2 paper tape punch */
constexpr int kPrintQueueChannel = 751; /* I: channel of the open print queue, -1 none (run time) */
constexpr int kListingPacked = 413;    /* L: listing packed (the second heading line not printed) */
constexpr int kInputMetric = 415;      /* L: input units: true millimetres, false inches */
constexpr int kOutputMetric = 416;     /* L: output units: true millimetres, false inches */
constexpr int kErrorsToTerminal = 435; /* L: error messages (diagnostics) on the terminal */
constexpr int kErrorsToListing = 436;  /* L: error messages (diagnostics) on the listing */
constexpr int kListingColumnHeads = 437; /* L: commentary data (column heads) printed in the listing */
constexpr int kListingToolsOnly = 834; /* L: listing lines suppressed, the tool list only */
constexpr int kEobEia = 749;           /* L: end of block: EIA EOB */
constexpr int kEobDollar = 750;        /* L: end of block: dollar */
constexpr int kEobAsterisk = 751;      /* L: end of block: asterisk */
constexpr int kEobUser = 752;          /* L: end of block: user defined (kEobText) */
constexpr int kSeqIncrement = 1210;    /* R: sequence number increment */
constexpr int kSeqInitial = 1211;      /* R: initial sequence number */

/* ---- cutter compensation ------------------------------------------------------------------- */
constexpr int kCutcomType = 958;       /* I: control: 1 G codes, 2 with I,J startup, 3 P,Q vectors,
                                          4 G codes with block rearrangement, 5 P,V codes,
                                          6 C axis grinding */
constexpr int kCutcomOnWhen = 990;     /* I: CUTCOM on codes: 1 with next motion, 2 immediately, ... */
constexpr int kCutcomOffWhen = 991;    /* I: CUTCOM off codes, as kCutcomOnWhen */
constexpr int kCutcomOffOnSwitch = 412; /* L: off code output when switching between left and right */
constexpr int kCutcomRegMax = 50;      /* R: maximum cutter compensation register value */
constexpr int kCutcomRegMin = 51;      /* R: minimum cutter compensation register value */
constexpr int kGrindDivideValue = 55;  /* M: C axis grinding: the value asked with DIVIDE FIRST & LAST
                                          CONTOUR (I(8011) = 1), 0.019 mm by default */

/* ---- rotary axis a, a = 1 (fourth), 2 (fifth) ------------------------------------------------ */
constexpr int kRotaryMax4 = 9;         /* R: fourth axis maximum angle */
constexpr int kRotaryMin4 = 10;        /* R: fourth axis minimum angle */
constexpr int kRotaryMax5 = 11;        /* R: fifth axis maximum angle */
constexpr int kRotaryMin5 = 12;        /* R: fifth axis minimum angle */
constexpr int kAngleIncrement = 15;    /* R(kAngleIncrement + a): minimum angle increment, degrees */
constexpr int kAngleExponent = 7;      /* I(kAngleExponent + a): decimal exponent of an old-form
                                          increment (> 0), 0 in the current form */
constexpr int kRotaryDirection = 1291; /* I(kRotaryDirection + a): direction mode (3: by codes) */

/* ---- extended FRN --------------------------------------------------------------------------- */
constexpr int kExtFrnDigits = 1290;    /* I: extended FRN total digits */
constexpr int kExtFrnDecimals = 1291;  /* I: extended FRN decimal places */

/* ---- user command word j, j = 1..25 (USERCM) ------------------------------------------------- */
constexpr int kUserWordCode = 1336;    /* I(kUserWordCode + j): vocabulary code, 0 not used */
constexpr int kUserWordFormat = 1361;  /* I(kUserWordFormat + j): word-address format number */
constexpr int kUserWordAddress = 282;  /* C(kUserWordAddress + j): address characters (12) */
constexpr int kUserWordOn = 976;       /* R(kUserWordOn + j): code value of ON, 0.0 none */
constexpr int kUserWordOff = 1001;     /* R(kUserWordOff + j): code value of OFF, 0.0 none */
constexpr int kUserWordLeft = 1026;    /* R(kUserWordLeft + j): code value of LEFT, 0.0 none */
constexpr int kUserWordRight = 1051;   /* R(kUserWordRight + j): code value of RIGHT, 0.0 none */

/* ---- cycles ---------------------------------------------------------------------------------- */
constexpr int kCycleSpindleAxis = 1079; /* I: default cycle spindle axis: 1 X, 2 Y, 3 Z, W or V, 0 none */

/* ---- predicates ----------------------------------------------------------------------------- */
inline bool is_lathe() { return I(kMachineType) == kLathe; }
inline bool is_mill() { return I(kMachineType) == kMill; }
inline bool is_wire_edm() { return I(kMachineType) == kWireEdm; }
/* A lathe that is not a production centre (the flag alone, a paired file or not). */
inline bool is_plain_lathe() { return is_lathe() && I(kCentreFlag) == 0; }
/* A production centre as the machine type screen counts one: the flag exactly 1 and no paired
   machine data file. */
inline bool is_production_centre() { return I(kCentreFlag) == 1 && !Lt(kPairedMdf); }
/* A production centre as the motion and spindle editors count one: any non-zero flag (a file's
   stray value included) and no paired machine data file. */
inline bool is_centre_any_flag() { return I(kCentreFlag) != 0 && !Lt(kPairedMdf); }
/* The data are in inches (false: millimetres). */
inline bool inches() { return Lt(kInches); }

} // namespace md::names

#endif
