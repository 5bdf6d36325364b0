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
constexpr int kPolarCentreAxes = 2;   /* I(kCentreMillAxes): the polar system, which has no Y and no K */
constexpr int kCentreSpindles = 1302;  /* I: centre's spindle codes: 1 same in both modes, 2 not */
constexpr int kLatheSideValid = 1302;  /* I(kLatheSideValid + i): centre's lathe side validity of
                                          axis format i = 1..6 (i = 0 is kCentreSpindles) */
constexpr int kMillSideValid = 1309;   /* I(kMillSideValid + i): centre's mill side validity of
                                          axis format i = 1..6 */
constexpr int kLatheSideAddress = 266; /* C(kLatheSideAddress + i): centre's lathe side address of
                                          axis format i = 1..8 */
constexpr int kMillSideAddress = 274;  /* C(kMillSideAddress + i): centre's mill side address of
                                          axis format i = 1..8 */
constexpr int kPairedMdf = 693;        /* L: a paired machine data file is required */
constexpr int kMergingControl = 1166;    /* I: two-turret head control: 0 none, 1..3 merging type */
constexpr int kMillAxes = 1032;        /* I: mill axes (1 one, 11 or 14 four, 15 five, ...) */
constexpr int kEdmAxes = 1709;         /* I: EDM axis count: 0 not set, 1 two axes, 2 four axes */
constexpr int kEdmSecondaryMode = 1710; /* I: EDM secondary plane output; 3 names axes Q and R */
constexpr int kPunchNibbling = 1424;   /* I: punch nibbling: 0 none, 1 by postprocessor, 2, 3 control */
constexpr int kPunchCyclesValid = 1425; /* I: punch cycles (AVOID, PUNCH, STEP, SCALOP) valid (1) */
constexpr int kToolAxisMethod = 1426;  /* I: CL tool axis: 1 not used, 0 I,J,K used for rotary */
constexpr int kHeadName1 = 1181;       /* I: vocabulary code of the independent head's name */
constexpr int kHeadName2 = 1182;       /* I: vocabulary code of the dependent head's name */
constexpr int kHeadDistanceX = 13;     /* M: X distance from the independent to the dependent head */
constexpr int kHeadDistanceY = 14;     /* M: Y distance from the independent to the dependent head */
constexpr int kTurretHeadWords = 648;  /* I(kTurretHeadWords + h), h = 0, 1: the independent and the
                                          dependent head's names as minor words of TURRET: 1 valid
                                          (TWO heads), 3 ignored (ONE head) */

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
constexpr int kMacstValid = kWordValid + 121;  /* I: MACST valid (1), as MACALL */
constexpr int kMacndValid = kWordValid + 122;  /* I: MACND valid (1), as MACALL */
constexpr int kFlushValid = kWordValid + 9;    /* I: FLUSH valid (1) */
constexpr int kSeqnoValid = kWordValid + 44;   /* I: SEQNO valid (1) */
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
constexpr int kCommentaryItem = 386;   /* L(kCommentaryItem + i): commentary item i (listing column
                                          i), i = 1..10: record number, X (lathe Z), Y (lathe X), Z,
                                          4th axis, 5th axis, C axis, feed, RPM, block time */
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
constexpr int kDivideContourValue = 55; /* M: cutter compensation type 4 (block rearrangement): the value
                                          asked with DIVIDE FIRST & LAST CONTOUR (kDivideContour = 1),
                                          0.019 mm by default */

/* ---- rotary axis a, a = 1 (fourth), 2 (fifth) ------------------------------------------------ */
constexpr int kRotaryMax4 = 9;         /* R: fourth axis maximum angle */
constexpr int kRotaryMin4 = 10;        /* R: fourth axis minimum angle */
constexpr int kRotaryMax5 = 11;        /* R: fifth axis maximum angle */
constexpr int kRotaryMin5 = 12;        /* R: fifth axis minimum angle */
constexpr int kRotaryFactor = 13;      /* R(kRotaryFactor + a): conversion factor of rotary axis a,
                                          degrees to revolutions or inches (1.0 none); R(13) itself
                                          is kDecelCosine */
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
constexpr int kCycleSpindleSign = 2157; /* I: direction of the default spindle axis: 0 positive, 1
                                          negative */
/* ---- feed rates ------------------------------------------------------------------------------ */
constexpr int kIpmAddress = 105;       /* C: IPM (and degrees per minute) feed address characters (12) */
constexpr int kIpmDigits = 10;         /* I: IPM feed format total digits */
constexpr int kIpmDecimals = 11;       /* I: IPM feed format decimal places */
constexpr int kIprDigits = 12;         /* I: IPR feed format total digits */
constexpr int kIprDecimals = 13;       /* I: IPR feed format decimal places */
constexpr int kFrnDigits = 14;         /* I: FRN (inverse time) feed format total digits */
constexpr int kFrnDecimals = 15;       /* I: FRN feed format decimal places */
constexpr int kDpmDigits = 16;         /* I: degrees per minute feed format total digits */
constexpr int kDpmDecimals = 17;       /* I: degrees per minute feed format decimal places */
constexpr int kDpmMax = 1;             /* R: maximum degrees per minute feed rate */
constexpr int kDpmMin = 856;           /* R: minimum degrees per minute feed rate */
constexpr int kFrnMax = 923;           /* R: maximum FRN value */
constexpr int kFrnMin = 924;           /* R: minimum FRN value */
constexpr int kExtFrnMaxError = 948;   /* R: maximum rounding error before the extended FRN is used */
constexpr int kExtFrnMax = 951;        /* R: maximum extended FRN value */
constexpr int kExtFrnMin = 952;        /* R: minimum extended FRN value */
constexpr int kFrnFactor = 1159;       /* R: K factor of FRN = K * IPM / distance */
constexpr int kExtFrn = 555;           /* L: extended FRN (negative F codes) required */
constexpr int kFeedOutputMode = 1480;  /* I: default feed output mode: 0 as input, 1 IPM, 2 IPR, 3 FRN */
constexpr int kFeedFrequency = 1162;   /* I: feed codes output in older data (1 when changed, 2 every
                                          motion block, 3 every block), which the upgrade gives to
                                          each mode's own frequency below */
constexpr int kIpmFrequency = 1688;    /* I: IPM feed output frequency: 1 modal, 2 every motion
                                          block, 3 every block */
constexpr int kIprFrequency = 1689;    /* I: IPR feed output frequency, as kIpmFrequency */
constexpr int kFrnFrequency = 1690;    /* I: FRN feed output frequency, as kIpmFrequency */
constexpr int kCycleFeedAddress = 684; /* L: canned cycles use their own feed rate address (C(400)) */

/* ---- thread cutting and slowdown ------------------------------------------------------------- */
constexpr int kFinishAddress = 92;     /* C: address characters of the minor word FINISH (12) */
constexpr int kLeadAddress = 94;       /* C: the E or F lead address characters (12) */
constexpr int kLeadOutput = 712;       /* I: lead output: 1 I and K, 2 E or F (kLeadAddress) */
constexpr int kDecrWord = 734;         /* I: minor word DECR (decreasing lead, code 56): 1 valid, 2
                                          not, 3 ignored */
constexpr int kIncrWord = 735;         /* I: minor word INCR (increasing lead, code 57), as kDecrWord */
constexpr int kFineWord = 740;         /* I: minor word FINE (format 21), as kDecrWord */
constexpr int kFinishDigits = 979;     /* I: FINISH total digits */
constexpr int kFinishDecimals = 980;   /* I: FINISH decimal places */
constexpr int kLeadDigits = 1029;      /* I: E or F lead total digits */
constexpr int kLeadDecimals = 1030;    /* I: E or F lead decimal places */
constexpr int kLeadModDigits = 1077;   /* I: variable lead modifier total digits */
constexpr int kLeadModDecimals = 1078; /* I: variable lead modifier decimal places */
constexpr int kThreadMaxRpm = 84;      /* R: maximum spindle speed for threading */
constexpr int kThreadMCode = 557;      /* L: an M code is required for thread turning and facing */
constexpr int kSlowdownGCodes = 1403;  /* I: the slowdown codes are G codes: 1 yes, 2 no */
constexpr int kDecelCosine = 13;       /* R: cosine of the largest change of motion angle before
                                          deceleration */
constexpr int kNonModalDecel = 473;    /* L: the non-modal code causes (true) or prevents deceleration */

/* ---- dwell and clamps ------------------------------------------------------------------------ */
constexpr int kDwellMode = 1026;       /* I: dwell: 1 seconds, 2 revolutions, 3 either by feed mode,
                                          4 inverse time */
constexpr int kDwellSecDigits = 1022;  /* I: dwell seconds format total digits */
constexpr int kDwellSecDecimals = 1023; /* I: dwell seconds format decimal places */
constexpr int kDwellRevDecimals = 1025; /* I: dwell revolutions format decimal places */
constexpr int kDwellInvDecimals = 1164; /* I: dwell inverse time format decimal places */
constexpr int kDwellSecMax = 61;       /* R: maximum seconds of dwell */
constexpr int kDwellSecMin = 62;       /* R: minimum seconds of dwell */
constexpr int kDwellRevMax = 912;      /* R: maximum revolutions of dwell */
constexpr int kDwellRevMin = 913;      /* R: minimum revolutions of dwell */
constexpr int kDwellInvMax = 942;      /* R: maximum inverse time value of dwell */
constexpr int kDwellInvMin = 943;      /* R: minimum inverse time value of dwell */
constexpr int kDwellSecFactor = 1090;  /* R: conversion factor for dwell seconds */
constexpr int kTailstockDwell = 112;   /* R: seconds of the dwell with the tailstock codes */
constexpr int kClampDwell = 115;       /* R: seconds of the dwell with the clamp codes */
constexpr int kToolDwell = 932;        /* R: seconds of dwell with the T code (turret and tool change) */
constexpr int kToolDwellRequired = 474; /* L: the T code requires a dwell (kToolDwell) */

/* ---- coolant, zero and clamp minor words (selectors of the codes named) ---------------------- */
constexpr int kCoolntOn = 668;         /* I: COOLNT/ON (code 161): 1 valid */
constexpr int kCoolntOff = 669;        /* I: COOLNT/OFF (code 160): 1 valid */
constexpr int kCoolntFlood = 670;      /* I: COOLNT/FLOOD (code 154): 1 valid */
constexpr int kCoolntMist = 671;       /* I: COOLNT/MIST (code 155): 1 valid */
constexpr int kCoolntThru = 672;       /* I: COOLNT/THRU (code 156): 1 valid */
constexpr int kCoolntFloodThru = 673;  /* I: COOLNT/FLOOD,THRU (code 157): 1 valid */
constexpr int kCoolntMistThru = 674;   /* I: COOLNT/MIST,THRU (code 158): 1 valid */
constexpr int kCoolntThruOption = 675; /* I: COOLNT/THRU,OPTION (code 159): 1 valid */
constexpr int kZeroNWord = 691;        /* I: ZERO/N (base code 445, number kZeroN): 1 valid */
constexpr int kZeroCheck = 692;        /* I: ZERO/CHECK (code 417): 1 valid */
constexpr int kZeroOn = 694;           /* I: ZERO/ON (code 418): 1 valid */
constexpr int kZeroOff = 693;          /* I: ZERO/OFF (code 419): 1 valid */
constexpr int kZeroThru = 695;         /* I: ZERO/THRU (code 420): 1 valid */
constexpr int kZeroN = 102;            /* R: the base number of ZERO/N */
constexpr int kClampOn = 1080;         /* I: CLAMP/ON (code 222): 1 valid */
constexpr int kClampOff = 1081;        /* I: CLAMP/OFF (code 221): 1 valid */
constexpr int kClampOpen = 1082;       /* I: CLAMP/OPEN (code 225): 1 valid */
constexpr int kClampClose = 1083;      /* I: CLAMP/CLOSE (code 226): 1 valid */
constexpr int kClampHigh = 1084;       /* I: CLAMP/HIGH (code 224): 1 valid */
constexpr int kClampLow = 1085;        /* I: CLAMP/LOW (code 223): 1 valid */
constexpr int kClampAOn = 1086;        /* I: CLAMP/AAXIS,ON: 1 valid */
constexpr int kClampAOff = 1087;       /* I: CLAMP/AAXIS,OFF: 1 valid */
constexpr int kClampBOn = 1088;        /* I: CLAMP/BAXIS,ON: 1 valid */
constexpr int kClampBOff = 1089;       /* I: CLAMP/BAXIS,OFF: 1 valid */
constexpr int kClampCOn = 1090;        /* I: CLAMP/CAXIS,ON: 1 valid */
constexpr int kClampCOff = 1091;       /* I: CLAMP/CAXIS,OFF: 1 valid */
constexpr int kClampXOn = 1092;        /* I: CLAMP/XAXIS,ON: 1 valid */
constexpr int kClampXOff = 1093;       /* I: CLAMP/XAXIS,OFF: 1 valid */
constexpr int kClampYOn = 1094;        /* I: CLAMP/YAXIS,ON: 1 valid */
constexpr int kClampYOff = 1095;       /* I: CLAMP/YAXIS,OFF: 1 valid */
constexpr int kClampZOn = 1096;        /* I: CLAMP/ZAXIS,ON: 1 valid */
constexpr int kClampZOff = 1097;       /* I: CLAMP/ZAXIS,OFF: 1 valid */
constexpr int kAutomatic4th = 1098;    /* I: 4th axis automatic clamping: 1 allowed, 2 not */
constexpr int kAutomatic5th = 1099;    /* I: 5th axis automatic clamping, as kAutomatic4th */

/* ---- spindle --------------------------------------------------------------------------------- */
constexpr int kRpmAddress = 110;       /* C: address characters of the RPM S code (12) */
constexpr int kRpmWord = 1057;         /* I: minor word RPM: 1 valid, 2 not valid, 3 ignored */
constexpr int kLockWord = 1059;        /* I: minor word LOCK of SPINDL, as kRpmWord */
constexpr int kRangeWord = 1061;       /* I: minor word RANGE of SPINDL, as kRpmWord */
constexpr int kOrientWord = 1062;      /* I: minor word ORIENT of SPINDL, as kRpmWord */
constexpr int kMaxRpmWord = 1058;      /* I: minor word MAXRPM of SPINDL (code 411 goes out with it),
                                          as kRpmWord */
constexpr int kSfmInhibitWord = 1064;  /* I: SFM inhibit during rapid moves (code 263): 1 when the
                                          code is valid, else 3 */
constexpr int kSfmAllowWord = 1065;    /* I: cancel of the SFM inhibit (code 264), as
                                          kSfmInhibitWord */
constexpr int kRangeCodePlace = 8013;  /* I: the range code goes out 1 before, 2 after, 3 with the S
                                          code */
constexpr int kCssMaxRpm = 941;        /* R: maximum RPM during CSS; below 0.0 not valid */
constexpr int kCssOneBlock = 685;      /* L: all CSS data are output in one block */
constexpr int kCssDiameter = 728;      /* L: the diameter is required for the CSS start-up */
constexpr int kCssStartupFormat = 683; /* I: the format of the CSS start-up radius or diameter */
constexpr int kDirClw = 896;           /* R: spindle direction value of CLW (an M code number under M
                                          code control) */
constexpr int kDirCclw = 897;          /* R: spindle direction value of CCLW, as kDirClw */
constexpr int kRangeDwell = 107;       /* R: dwell seconds for a range change */
constexpr int kRangeMaxRpm = 1138;     /* R(kRangeMaxRpm + r): maximum RPM of range r, r = 1..6 */
constexpr int kRangeMinRpm = 1148;     /* R(kRangeMinRpm + r): minimum RPM of range r, r = 1..6 */
constexpr int kDirChangeOff = 408;     /* L: an OFF code is required for a spindle direction change */
constexpr int kRangeDwellRequired = 409; /* L: a dwell is required for a range change (kRangeDwell) */
constexpr int kCssRadius = 410;        /* L: the radius is required for the CSS start-up */
constexpr int kSpindleTable = 411;     /* L: a spindle table is required */
constexpr int kDirBeforeS = 441;       /* L: the direction code goes out before the S code */
constexpr int kDirWithS = 442;         /* L: the direction code goes out with the S code */
constexpr int kDirAfterS = 758;        /* L: the direction code goes out after the S code */
constexpr int kSWithT = 444;           /* L: the S code goes out with the T code */
constexpr int kRangeByMCode = 477;     /* L: M codes are valid for range selection */
constexpr int kRangeWithDir = 554;     /* L: the range code is combined with the direction code */
constexpr int kRangeModeFlag = 582;    /* L: range mode flag, cleared by any range mode but M code
                                          selection */
constexpr int kCssRadiusG92 = 583;     /* L: the initial CSS radius or diameter goes in the G92 block
                                          (false G96) */
constexpr int kG97BeforeSfm = 584;     /* L: the postprocessor outputs the calculated G97 RPM before
                                          SFM */
constexpr int kG95BeforeG96 = 588;     /* L: a G95 is needed before the G96 block */
constexpr int kSfmAlwaysIpr = 824;     /* L: IPR mode is always used for SFM */
constexpr int kRpmOddEven = 590;       /* L: RPM codes are restricted to odd or even numbers by range */
constexpr int kRangeBySign = 682;      /* L: the sign of the S code determines the range */
constexpr int kRangeParity = 1470;     /* I(kRangeParity + r): RPM codes of range r are odd (1) or
                                          even */
constexpr int kDirOff = 898;           /* R: spindle direction value of OFF, as kDirClw */
constexpr int kDirOn = 899;            /* R: the default ON direction's value: kDirClw's or kDirCclw's */
constexpr int kRangeWithRpm = 553;     /* L: the range code is combined with the RPM code */
constexpr int kSpindleFormat = 25;     /* format of the S codes' register (a wire EDM's: FLUSH's
                                          pressure value) */
constexpr int kOrientFormat = 56;      /* format of the orient angle */
constexpr int kLatheMaxRpm = 952;      /* R(kLatheMaxRpm + r): a centre's lathe mode kRangeMaxRpm */
constexpr int kLatheMinRpm = 958;      /* R(kLatheMinRpm + r): a centre's lathe mode kRangeMinRpm */
constexpr int kMillMaxRpm = 964;       /* R(kMillMaxRpm + r): a centre's mill mode kRangeMaxRpm */
constexpr int kMillMinRpm = 970;       /* R(kMillMinRpm + r): a centre's mill mode kRangeMinRpm */
constexpr int kModeRangeCode = 1159;   /* R(kModeRangeCode + r): the range code value of range r,
                                          r = 1..6, of the centre's mode loaded */
constexpr int kLatheRangeCode = 1316;  /* I(kLatheRangeCode + r): a centre's lathe mode
                                          kModeRangeCode */
constexpr int kMillRangeCode = 1322;   /* I(kMillRangeCode + r): a centre's mill mode kModeRangeCode */

/* ---- turrets, tool load and tool change ------------------------------------------------------ */
constexpr int kTurretAdjustWord = 643; /* I: minor word ADJUST of TURRET: 1 valid, 2 not, 3 ignored */
constexpr int kLoadAdjustWord = 717;   /* I: minor word ADJUST of LOAD, as kTurretAdjustWord */
constexpr int kToolChangeCodes = 1161; /* I: tool change codes of LOAD: 0 none, 1 M (code 204), 2 G
                                          (code 205), 3 both */
constexpr int kFaceMax1 = 30;          /* R: maximum face number of the independent head */
constexpr int kFaceMin1 = 32;          /* R: minimum face number of the independent head */
constexpr int kFaceMax2 = 31;          /* R: maximum face number of the dependent head */
constexpr int kFaceMin2 = 33;          /* R: minimum face number of the dependent head */
constexpr int kHeadChangeTime = 852;   /* R: time to change heads */
constexpr int kFaceIndexTime = 853;    /* R: time to index each additional face */
constexpr int kFirstIndexTime = 854;   /* R: time to index the first face */
constexpr int kIndexDirOffTape = 403;  /* L: the index direction is not tape controlled */
constexpr int kIndexDirBySign = 455;   /* L: the sign of the face number controls the index direction */
constexpr int kPlusIsClw = 469;        /* L: "+" means clockwise */
constexpr int kIndexMCode = 556;       /* L: turret indexing requires an M code (code 204) */
constexpr int kIndexGCode = 681;       /* L: turret indexing requires a G code (code 205) */
constexpr int kTrackToolTip = 399;     /* L: the output coordinates track the tool tip (false: turret
                                          reference) */
constexpr int kFromToolTip = 400;      /* L: the initial FROM point is the tool tip (false: turret
                                          reference) */
constexpr int kApplyTlangl = 597;      /* L: apply TLANGL,A,RADIUS,R to the output coordinates */
constexpr int kNoResetCoords = 599;    /* L: reset coordinates are not output with the turret data */
constexpr int kMirrorZDependent = 585; /* L: mirror the CL data about Z for the dependent head */
constexpr int kReverseArcsDependent = 586; /* L: reverse the circular G codes for the dependent head */
constexpr int kOpOnWord = 1193;        /* I: minor word ON of OP: 1 valid, 2 not valid */
constexpr int kOpOffWord = 1194;       /* I: minor word OFF of OP, as kOpOnWord */
constexpr int kSyncInitial = 1205;     /* I: initial axis synchronization value, -1 not valid */
constexpr int kSyncIncrement = 1206;   /* I: increment between axis synchronization codes, -1 not
                                          valid */
constexpr int kOpAsSyncCode = 558;     /* L: the OP number goes out as the synchronization M code
                                          (OP/N) */
constexpr int kToolChangeTime = 846;   /* R: time for an automatic tool change */
constexpr int kToolMax = 848;          /* R: maximum tool number */
constexpr int kToolMin = 849;          /* R: minimum tool number */
constexpr int kAdjustMax = 34;         /* R: maximum offset register number */
constexpr int kAdjustMin = 35;         /* R: minimum offset register number */
constexpr int kAdjustOffRegister = 48; /* R: ADJUST,OFF offset register code */
constexpr int kAdjustPlusWord = 1122;  /* I: minor word PLUS of ADJUST (code 206): 1 valid, 2 not, 3
                                          ignored */
constexpr int kAdjustMinusWord = 1123; /* I: minor word MINUS of ADJUST (code 207), as kAdjustPlusWord */
constexpr int kAdjustOnType = 1469;    /* I: adjust code for ON or n: 1 register, 2 register and G
                                          code, 3 G code */
constexpr int kAdjustOffType = 1470;   /* I: adjust code for OFF, as kAdjustOnType */
constexpr int kAdjustOffWord = 1121;   /* I: minor word OFF of ADJUST, also the selector of its G
                                          code 209: 1 valid, 2 not, 3 ignored */
constexpr int kAdjustHeldForZ = 443;   /* L: the adjust code is held for Z motion */
constexpr int kToolWithMotion = 445;   /* L: the T code must go out with motion */
constexpr int kToolBeforeChange = 453; /* L: the T code must go out before the tool change */
constexpr int kAdjustWithTool = 465;   /* L: the offset register code is combined with the tool code */
constexpr int kToolOnLeft = 466;       /* L: the tool code is on the left in the combined code */
constexpr int kToolIfSameAsSelect = 580; /* L: the T code is output even if the same as SELECT/TOOL */
constexpr int kToolSameAsSelect = 581; /* L: the T code must be the same as the SELECT/TOOL */
constexpr int kToolUnloaded = 600;     /* L: the tool change T code is the tool to be unloaded */
constexpr int kSelectCollet = 995;     /* I: SELECT/TOOL,COLLET (code 260): 1 valid, 2 not, 3 ignored */
constexpr int kSelectColletSmall = 996; /* I: SELECT/TOOL,COLLET,SMALL (code 261), as kSelectCollet */
constexpr int kSelectColletLarge = 997; /* I: SELECT/TOOL,COLLET,LARGE (code 262), as kSelectCollet */
constexpr int kPalletB = 74;           /* R: B coordinate for SELECT/PALLET */

/* ---- set, fixtures and wire EDM -------------------------------------------------------------- */
constexpr int kSetSwitchWord = 1034;   /* I: minor word SET/SWITCH: 1 valid, 2 not valid, 3 ignored */
constexpr int kSwitchMax = 926;        /* R: maximum switch (fixture offset) number */
constexpr int kSwitchMin = 927;        /* R: minimum switch (fixture offset) number */
constexpr int kSwitchOnWord = 1151;    /* I: minor word ON of SET/SWITCH: 1 valid, 2 not valid, 3
                                          ignored */
constexpr int kSwitchOffWord = 1152;   /* I: minor word OFF of SET/SWITCH, as kSwitchOnWord */
constexpr int kSwitchOnCode = 78;      /* R: the default switch on code */
constexpr int kSwitchOffCode = 77;     /* R: the default switch off code */
constexpr int kSwitchTiming = 467;     /* L: SET/SWITCH codes are held for the next motion (true) or
                                          go out at once */
constexpr int kWireHeightOutput = 730; /* L: the wire height distance parameter is output (format 14) */

/* ---- turrets, LOAD, ADJUST, TMARK, SET, the merging lathe, SELECT: what their rules read and
        derive ---------------------------------------------------------------------------------- */
constexpr int kTmarkValid = kWordValid + 30;   /* I: TMARK valid (1) */
constexpr int kSetValid = kWordValid + 112;    /* I: SET valid (1) */
constexpr int kSelectValid = kWordValid + 126; /* I: SELECT valid (1) */
constexpr int kIndexDirGroup = 16;     /* functional group of the turret index direction M codes */
constexpr int kToolChangeMGroup = 17;  /* functional group of the tool change M codes */
constexpr int kToolChangeGGroup = 18;  /* functional group of the tool change G codes */
constexpr int kToolAdjustGroup = 20;   /* functional group of the tool length adjust G codes */
constexpr int kToolChangeMCode = 204;  /* output code: tool change (turret indexing) M code */
constexpr int kToolChangeGCode = 205;  /* output code: tool change (turret indexing) G code */
constexpr int kLoadWireCode = 450;     /* output code of LOAD/WIRE (wire EDM) */
constexpr int kToolFormat = 26;        /* format of the tool (T) code of TURRET and LOAD */
constexpr int kFaceWord = 642;         /* I: minor word FACE of TURRET, as kTurretAdjustWord */
constexpr int kIndexDirWords = 646;    /* I(kIndexDirWords + d), d = 0 CLW, 1 CCLW: minor words of the
                                          index direction: 1 valid, 2 not valid */
constexpr int kTlanglWords = 655;      /* I(kTlanglWords + d), d = 0, 1: minor words that apply
                                          TLANGL,A and RADIUS,R: 1 valid, 2 not valid */
constexpr int kTurretOffWord = 651;    /* I: ADJUST's OFF as a minor word of TURRET (ADJUST not valid:
                                          its validity) */
constexpr int kTurretAdjustCopy = 652; /* I: ADJUST's validity, copy among TURRET's minor words */
constexpr int kTurretPlusWord = 653;   /* I: copy of ADJUST's PLUS selector among TURRET's minor words */
constexpr int kTurretMinusWord = 654;  /* I: copy of ADJUST's MINUS selector among TURRET's minor words */
constexpr int kLoadOffWord = 718;      /* I: ADJUST's OFF as a minor word of LOAD (ADJUST not valid: its
                                          validity) */
constexpr int kLoadMinusWord = 719;    /* I: copy of ADJUST's MINUS selector among LOAD's minor words */
constexpr int kLoadAdjustCopy1 = 720;  /* I: ADJUST's validity, first copy among LOAD's minor words */
constexpr int kLoadAdjustCopy2 = 721;  /* I: ADJUST's validity, second copy among LOAD's minor words */
constexpr int kAdjustSelector4 = 1124; /* I: an ADJUST selector no screen asks (ADJUST not valid: its
                                          validity) */
constexpr int kAdjustOnWord = 1125;    /* I: minor word ON of ADJUST (code 208), as kAdjustPlusWord */
constexpr int kAdjustCombined = 905;   /* I: the offset register code is 1 separate, 2 combined with
                                          the tool code (or ADJUST not valid) */
constexpr int kAdjustByGCode = 446;    /* L: the ADJUST ON code includes a G code (ON type 2 or 3) */
constexpr int kIndexMCodeFirst = 732;  /* L: the index direction M code goes out before the face code */
constexpr int kIndexDirValues = 928;   /* R(kIndexDirValues + d), d = 0, 1: two index direction values
                                          no editor sets, -1.0 unset */
constexpr int kResetTlangl = 731;      /* L: apply TLANGL,A,RADIUS,R to the reset coordinates */
constexpr int kTurretForcesBlock = 777; /* L: TURRET forces an alignment block */
constexpr int kLoadForcesBlock = 706;  /* L: LOAD/TOOL forces an alignment block */
constexpr int kTurretDirInBlock = 775; /* L(kTurretDirInBlock + kind - 1): a lathe's alignment block of
                                          kind 1 (TMARK) or 2 (TURRET) outputs the turret direction M
                                          code */
constexpr int kLatheBlockUsercm = 790; /* L(kLatheBlockUsercm + kind - 1): a lathe's alignment block
                                          repeats user command buffers */
constexpr int kOtherBlockUsercm = 788; /* L(kOtherBlockUsercm + kind - 1): the alignment block of any
                                          other machine (kind 2 LOAD/TOOL) repeats user buffers */
constexpr int kTmarkBuffers = 2105;    /* I(kTmarkBuffers + j): what TMARK's block repeats of user
                                          word j's buffer: 0 nothing, 1 as for the command, 2 motion */
constexpr int kTurretBuffers = 2080;   /* I(kTurretBuffers + j): the same for TURRET's block */
constexpr int kLoadBuffers = 2055;     /* I(kLoadBuffers + j): the same for LOAD/TOOL's block */
constexpr int kSwitchCodeFormat = 28;  /* format of SET/SWITCH's switch code, or of a lathe's turret
                                          direction M code while SET/SWITCH is not valid */
constexpr int kMCodeFormat = 31;       /* format of the M codes */
constexpr int kSyncFormat = 52;        /* format of the merging lathe's axis synchronization word */
constexpr int kWireHeightFormat = 14;  /* format of a four-axis wire EDM's wire height (CYCLE's step
                                          modifier on other machines) */
constexpr int kPreparatoryFormat = 32; /* format of the G codes, whose address formats 33 to 40 share */
constexpr int kSequenceNumberFormat = 46; /* format of the sequence number */
constexpr int kSyncValid = kFmtValid + kSyncFormat; /* I: the axis synchronization codes (register
                                                       52) valid: 1 valid, 2 not valid */
constexpr int kSpindleWords = 724;     /* I(kSpindleWords + s), s = 0..2: LOAD's spindle minor words: 1
                                          two spindles, 2 one */
constexpr int kUnloadGCodes = 701;     /* L: G codes are required to unload tools */
constexpr int kUnloadSelector = 1694;  /* I(kUnloadSelector + u), u = 1..4: selectors of the unload G
                                          codes 407..410 (large, small holder of the independent,
                                          then the dependent head) */
constexpr int kUnloadLargeWord = 727;  /* I: a large holder unload G code is selected: 1, else 2 */
constexpr int kUnloadSmallWord = 728;  /* I: a small holder unload G code is selected: 1, else 2 */
constexpr int kSyncUsed = 591;         /* L: the axis synchronization codes are used */
constexpr int kOpNextWord = 1192;      /* I: minor word NEXT of OP: 1 valid, 2 not valid */
constexpr int kOpSyncWords = 1194;     /* I(kOpSyncWords + w), w = 1..3: minor words INCR, ENABLE and
                                          CANCEL of OP, as kOpNextWord */
constexpr int kSyncWithTurret = 1207;  /* I: synchronization code with TURRET: 1 yes, 2 no */
constexpr int kSyncWithSpindl = 1208;  /* I: synchronization code with SPINDL: 0 first block only, 1
                                          every block, 2 none, 3 */
constexpr int kSyncWithCoolnt = 1209;  /* I: synchronization code with COOLNT: 1 yes, 2 no */
constexpr int kSyncWithRapid = 8010;   /* I: synchronization code with rapid motion: 1 yes, 2 no */
constexpr int kOpOnGCode = 433;        /* output code: G code of OP/ON */
constexpr int kOpOnMCode = 267;        /* output code: M code of OP/ON */
constexpr int kOpOffGCode = 434;       /* output code: G code of OP/OFF */
constexpr int kOpOffMCode = 268;       /* output code: M code of OP/OFF */
constexpr int kIprAddress = 106;       /* C: IPR feed address characters (12) */
constexpr int kFrnAddress = 107;       /* C: FRN feed address characters (12) */
constexpr int kVariableLeadAddress = 93; /* C: thread variable lead address characters (12) */
constexpr int kDependentFeedAddress = 262; /* C(kDependentFeedAddress + i), i = 1..4: the dependent
                                              head's IPM, IPR, FRN and variable lead characters */
constexpr int kSequenceCharacter = 88; /* C: the first character of the sequence number address */
constexpr int kCrossDrilling = 733;    /* L: a production centre's tool may cross the centre line */
constexpr int kWireHeightCharacters = 344; /* C(kWireHeightCharacters + a), a = 1..3: format 14's
                                              address characters for spindle axis a */
constexpr int kOldPalletCode = 851;    /* R: the pallet M code number of older data, -1.0 unset */
constexpr int kPalletMRequired = 451;  /* L: an M code is required for SELECT/PALLET */
constexpr int kPalletCoordinates = 452; /* L: coordinates are output for SELECT/PALLET */
constexpr int kPalletWord = 992;       /* I: minor word PALLET of SELECT: 1 valid, 2 not, 3 ignored */

/* ---- rotary axes and tables ------------------------------------------------------------------ */
constexpr int kTableIndexChar = 423;   /* C: character code that executes a table index */
constexpr int kTablePositions = 984;   /* I: number of table positions, 1 to 36 */
constexpr int kTableAngle = 859;       /* R(kTableAngle + j): angle of table position j */
constexpr int kTableMCode = 1712;      /* I(kTableMCode + j): M code of table position j */
constexpr int kHyperdexClwBase = 1704; /* I: hyperdex table clockwise M code starting base */
constexpr int kHyperdexCclwBase = 1705; /* I: hyperdex table counter-clockwise M code starting base */
constexpr int kRotaryLimitAction = 1632; /* I: a rotary move past the limits: 1 reset code, 2 closest
                                            valid position, 0 none */
constexpr int kRotaryAngleLimits = 7;  /* R(kRotaryAngleLimits + 2a): maximum angle of rotary axis a,
                                          + 2a + 1 its minimum */
constexpr int kRotaryReversed = 569;   /* L(kRotaryReversed + a): rotary axis a turns reverse
                                          cartesian */
constexpr int kRotaryRounding = 839;   /* L(kRotaryRounding + a): a rounding error R(1261 + a) is
                                          used for axis a */
constexpr int kTipRadiusOutput = 578;  /* L: the radius from the centre of rotation to the tool tip
                                          is output */
constexpr int kPivotGage = 44;         /* M: distance from the pivot point to the spindle gauge line */
constexpr int kFifthAngleOffset = 1093; /* R: fifth axis angular offset */

/* ---- motion ---------------------------------------------------------------------------------- */
constexpr int kPlaneChangeTraverse = 1; /* L: work plane change for traverse positioning */
constexpr int kRapidGNumber = 7;       /* R: rapid G code number of older data, kept equal to R(915) */
constexpr int kFineCoarseValid = 1049; /* I: any of the fine and coarse rapid codes 10, 12, 5, 6 is
                                          valid (1) */
constexpr int kAbsoluteAvailable = 1131; /* I: absolute mode available: 1 yes, 2 no */
constexpr int kIncrementalAvailable = 1132; /* I: incremental mode available: 1 yes, 2 no */
constexpr int kDefaultIncremental = 438; /* L: default mode incremental (false absolute) */
constexpr int kIncrTrail = 416;        /* C: trailing character marking an incremental value */
constexpr int kAbsTrail = 417;         /* C: trailing character marking an absolute value (usually
                                          blank) */
constexpr int kRapidWord = 569;        /* L: the rapid traverse rate word (address C(348)) is output */
constexpr int kSmallRapidWord = 593;   /* L: small rapid moves have their rate word (address C(349)) */
constexpr int kRapidDelta = 45;        /* M: rapid motion delta distance for the optional codes */
constexpr int kRapidAtMaxFeed = 1645;  /* I: use the rapid codes when the feed rate is at maximum: 1
                                          yes, 2 no */
constexpr int kRetractPosition = 10;   /* M: spindle axis position after a full retract */
constexpr int kRetractMCode = 18;      /* R: retract M code required: 6.0 yes, -1.0 no */
constexpr int kLinearTolerance = 40;   /* M: default linearization tolerance */
constexpr int kArcsLinear = 470;       /* L: arcs are output as circular blocks (false: linearly); the
                                          listing's name of kArcsCircular */
constexpr int kFullCircleAbs = 4;      /* L: absolute mode arcs up to 360 degrees per block (false 90) */
constexpr int kFullCircleIncr = 577;   /* L: incremental mode arcs, as kFullCircleAbs */
constexpr int kArcRadiusAbs = 568;     /* L: absolute mode arcs are given by their radius */
constexpr int kArcRadiusIncr = 574;    /* L: incremental mode arcs are given by their radius */
constexpr int kHelix = 1635;           /* I: helix: 2 valid pitch not output, 3 pitch per radian, 4
                                          per revolution, else not valid */
constexpr int kCutcomPlaneCode = 1401; /* I: a plane code (100..102) is valid, as cutter compensation
                                          found: 1 yes */
constexpr int kArcPlaneCode = 1402;    /* I: a plane code (100..102) is valid, as circular motion
                                          found: 1 yes */

/* ---- coordinates ----------------------------------------------------------------------------- */
constexpr int kXDiameter = 432;        /* L: lathe X is output as a diameter (false: radius) */
constexpr int kMirrorX = 433;          /* L: mirror the machine X axis (lathe) */
constexpr int kMirrorZ = 734;          /* L: mirror the machine Z axis (lathe) */
constexpr int kMirrorMillX = 753;      /* L: mirror the machine X axis (mill) */
constexpr int kMirrorMillY = 754;      /* L: mirror the machine Y axis (mill) */
constexpr int kMirrorMillZ = 755;      /* L: mirror the machine Z axis (mill) */
constexpr int kPartRotation = 1076;    /* I: part coordinate rotation: 1 none, 2 to 5 the four turns */
constexpr int kLatheSpindleCoord = 8012; /* I: lathe spindle axis: 6 CL file Y coordinate, else X */
constexpr int kSpindleAxisSign = 19;   /* R: spindle axis positive direction: above 0.0 up, else down */
constexpr int kCentreSimultaneous = 1396; /* I: simultaneous axes of a centre mill mode (a copy of
                                             kMillAxes) */
constexpr int kMillAxesCopy = 2170;    /* I: copy of kMillAxes taken when it is set */
constexpr int kAxisLimitMax = 26;      /* M(kAxisLimitMax + 2k): maximum machine coordinate of linear axis
                                          k = 1..6 (X, Y, Z, U, V, W) */
constexpr int kAxisLimitMin = 27;      /* M(kAxisLimitMin + 2k): minimum machine coordinate of axis k */

/* ---- canned cycles --------------------------------------------------------------------------- */
constexpr int kFedtoType = 56;         /* I: FEDTO output type (the second of I(55..91), all set
                                          alike) */
constexpr int kRtrctoType = 1430;      /* I: RTRCTO output type (the second of I(1429..1465), all set
                                          alike) */
constexpr int kRtrctoTypeOld = 129;    /* I: RTRCTO output type of older data to spread once, -1 when
                                          done */
constexpr int kCycleStep = 130;        /* I: step parameter output type (the step menu answer - 1) */
constexpr int kCycleMillContour = 132; /* I: CYCLE/MILL contouring: 0 linear motion G code, 1 canned
                                          cycle G code */
constexpr int kCycleDwell = 133;       /* I: cycle dwell: 0 not tape controlled, 1 in the canned
                                          cycle block */
constexpr int kNodragOutput = 956;     /* I: BORE/NODRAG orient output in the cycle block (1), format 16 */
constexpr int kBackOutput = 957;       /* I: BORE/BACK parameter output in the cycle block (1), format 16 */
constexpr int kCyclePositioning = 955; /* I: X,Y cycle positioning blocks, 0..7 (4 after a definition
                                          block) */
constexpr int kCycleAxisSet = 1133;    /* I: SET/TOOL may name the spindle axis of cycles (1) */
constexpr int kCycleAxisValid = 1133;  /* I(kCycleAxisValid + a): spindle axis along X, Y, Z (a =
                                          1..3) valid (1) */
constexpr int kCycleRotary = 1397;     /* I: rotary moves 1 before, 2 with the canned cycle block */
constexpr int kCycleOffCode = 1466;    /* I: CYCLE/OFF G code for non-cycle motion: 1 yes, 2 no */
constexpr int kCycleFeedFirst = 839;   /* L: feed rate output before the cycle block */
constexpr int kCycleRapid = 595;       /* L: a canned cycle rapid traverse rate is output
                                          (kCycleRapidRate) */
constexpr int kCycleRapidModal = 683;  /* L: the canned cycle rapid traverse output is modal */
constexpr int kCycleRapidRate = 46;    /* M: canned cycle rapid traverse rate */

/* ---- cutter compensation words --------------------------------------------------------------- */
constexpr int kCutcomOnWord = 1105;    /* I: CUTCOM/ON (code 107): 1 valid */
constexpr int kCutcomLeftWord = 1107;  /* I: CUTCOM/LEFT (code 109): 1 valid */
constexpr int kCutcomRightWord = 1108; /* I: CUTCOM/RIGHT (code 110): 1 valid */
constexpr int kCutcomLinearWord = 1112; /* I: CUTCOM/...,LINEAR (code 422): 1 valid */
constexpr int kDivideContour = 8011;   /* I: type 4 (block rearrangement): divide the first and last
                                          contour, 1 yes */

/* ---- initial codes, header blocks and end of tape -------------------------------------------- */
constexpr int kHeaderBlockCount = 7904; /* I: number of header block lines, 0 to 10 */
constexpr int kHeaderLine = 1094;      /* C(kHeaderLine + j): header block line j (80 characters) */
constexpr int kToolDefBlock = 1105;    /* C: tool definition block (80 characters) */
constexpr int kRewindStop = 1035;      /* I: rewind stop code: 1 with EOB, 2 without, 3 EOB only, 4
                                          none, 5 user-defined */
constexpr int kIsoInitLength = 1036;   /* I: length of the initial ISO character string C(95) */
constexpr int kEiaInitLength = 1037;   /* I: length of the initial EIA character string C(96) */
constexpr int kInitialEob = 462;       /* L: an end-of-block code goes out with the initial character
                                          string */
constexpr int kInsertTranslation = 757; /* L: INSERT control-in/out translation in use */
constexpr int kPprintTranslation = 2144; /* I: PPRINT control-in/out translation in use (1) */
constexpr int kAlignTmark = 836;       /* L: the alignment character is valid for TMARK */
constexpr int kAlignToolChange = 837;  /* L: the alignment character is valid for tool change */
constexpr int kEndOfTape = 1045;       /* I: end-of-tape characters: 1 none, 2.. the rewind stop code
                                          and strings */
constexpr int kIsoEndLength = 1046;    /* I: length of the ISO end-of-tape string C(103) */
constexpr int kEiaEndLength = 1047;    /* I: length of the EIA end-of-tape string C(104) */
constexpr int kEndEob = 463;           /* L: an end-of-block code goes out with the end-of-tape
                                          characters */
constexpr int kEndSequence = 464;      /* L: a sequence number goes out with the end-of-tape
                                          characters */
constexpr int kIsoControlOutLength = 1041; /* I: length of the ISO control-out string C(99) */
constexpr int kIsoControlInLength = 1042; /* I: length of the ISO control-in string C(100) */
constexpr int kEiaControlOutLength = 1043; /* I: length of the EIA control-out string C(101) */
constexpr int kEiaControlInLength = 1044; /* I: length of the EIA control-in string C(102) */

/* ---- run time and listing -------------------------------------------------------------------- */
constexpr int kCommentaryCoords = 590; /* I: lathe commentary coordinates: 0 tool tip, 1 turret
                                          reference, 2 CL point */
constexpr int kColumnWidth = 590;      /* I(kColumnWidth + i): width of listing column i, i = 1..10 */
constexpr int kIsoEobLfCrCr = 748;     /* L: ISO end of block holds LF CR CR */
constexpr int kLeaderChar = 1467;      /* I: character punched as leader: 32 space, 0 null */
constexpr int kResetCancelsOffsets = 601; /* L: RESET/OFF cancels XOFF and YOFF */

/* ---- sequence numbers, user commands and user text ------------------------------------------- */
constexpr int kWordTrail = 316;        /* C(kWordTrail + n): user command word n's copy of its
                                          format's trailing characters (5) */
constexpr int kMacallGCodes = 602;     /* L: MACALL requires G codes */
constexpr int kEventCodes = 687;       /* L: event codes (SYS10 controls) required */
constexpr int kEventNoEob = 812;       /* L: no end-of-block character in the event code output */
constexpr int kUserTextRequired = 792; /* L: user-defined text output required */
constexpr int kUserFlags = 1935;       /* I(kUserFlags + i): output flags of user text slot i: 1
                                          sequence number, 2 alignment */

/* ---- formats --------------------------------------------------------------------------------- */
constexpr int kFmtAddress2 = 187;      /* C(kFmtAddress2 + k): format k's second address (dependent
                                          head) (12) */

/* ---- THREAD, SLOWDN, CYCLE and its parameters, CUTCOM, punch cycles --------------------------- */
/* The word-address formats these commands output (format numbers). Formats 21 and 22 have a
   meaning by the machine kind and by the commands valid (holders.h). */
constexpr int kLeadFormat = 19;        /* thread lead: I while the lead is I and K, the model of the E or
                                          F lead otherwise */
constexpr int kLeadKFormat = 20;       /* the lead's K, format 19's twin while the lead is I and K */
constexpr int kFineFormat = 21;        /* FINE; CUTCOM's I (I,J start-up) or P word; a wire EDM's first
                                          secondary axis */
constexpr int kModifierFormat = 22;    /* working copy of THREAD's variable lead modifier; CUTCOM's J or
                                          Q word; a wire EDM's second secondary axis; a punch's ATANGL */
constexpr int kSlowdownFormat = 53;    /* SLOWDN's own word, while its codes are not G codes */
constexpr int kRaptoFormat = 10;       /* canned cycle RAPTO */
constexpr int kFedtoFormat = 11;       /* canned cycle FEDTO */
constexpr int kRtrctoFormat = 12;      /* canned cycle RTRCTO */
constexpr int kStepFormat = 13;        /* canned cycle step increment (STEP) */
constexpr int kStepModifierFormat = 14; /* the step increment modifier; a four-axis wire EDM's wire
                                           height distance parameter */
constexpr int kCycleDwellFormat = 15;  /* canned cycle dwell */
constexpr int kBoreFormat = 16;        /* BORE/NODRAG orient and BORE/BACK parameter; a punch's punch
                                          diameter */
constexpr int kCamFormat = 58;         /* canned cycle CAM */
constexpr int kNibbleRadiusFormat = 4; /* a punch nibbling by radius and angle: formats 4, 5, 6 its
                                          radius, start angle and delta angle (I, J, K otherwise) */
constexpr int kNibbleDistanceFormat = 61; /* a punch: distance between nibble punch centres */
constexpr int kGrindingFormat = 18;    /* the fifth rotary axis; CUTCOM's C axis of grinding */
constexpr int kCutcomDistanceFormat = 23; /* CUTCOM start-up distance word */
constexpr int kCutcomRegisterFormat = 29; /* CUTCOM offset register word */

/* THREAD */
constexpr int kThreadCycleType = 1754; /* I: 1 a cycle block for each pass, 2 one cycle block */
constexpr int kFinishWord = 741;       /* I: minor word FINISH (C(kFinishAddress)), as kDecrWord */
constexpr int kModifierAddress = 93;   /* C: variable lead modifier's address (12), format 22's while
                                          THREAD holds it */
constexpr int kIncrMarker = 82;        /* R: -1.0 while INCR is not valid (an old code number) */
constexpr int kDecrMarker = 81;        /* R: -1.0 while DECR is not valid */
constexpr int kTurnThreadCode = 265;   /* code number: M code of thread turning */
constexpr int kFaceThreadCode = 266;   /* code number: M code of thread facing */
constexpr int kTurnThreadMarker = 949; /* R: -1.0 while the turning M code is not required */
constexpr int kFaceThreadMarker = 950; /* R: -1.0 while the facing M code is not required */
constexpr int kThreadMCodeModal = 567; /* L: the required threading M code is modal (modality 1) */
constexpr int kLeadNonModal = 566;     /* L: the lead code (I and K, or E or F) is non-modal */

/* CYCLE: output type arrays of 37 values, set whole; the second element is the current type */
constexpr int kOutputTypeCount = 37;
constexpr int kFedtoTypes = 55;        /* I(kFedtoTypes + i), i = 0..36: FEDTO output type */
constexpr int kRaptoTypes = 92;        /* I(kRaptoTypes + i): RAPTO output type */
constexpr int kRaptoType = 93;         /* I: RAPTO output type (the second of the array) */
constexpr int kRaptoCompensation = 1214; /* R: RAPTO compensation factor (RAPTO type 5) */
constexpr int kRtrctoTypes = 1429;     /* I(kRtrctoTypes + i): RTRCTO output type */
/* The address characters of a cycle parameter's format for each spindle axis: C(base + a), a = 1,
   2, 3 for X, Y, Z (12 characters each); the format takes those of the current axis. */
constexpr int kRaptoAxisChars = 310;   /* format 10 */
constexpr int kFedtoAxisChars = 307;   /* format 11 */
constexpr int kRtrctoAxisChars = 313;  /* format 12 */
constexpr int kStepAxisChars = 341;    /* format 13 */
constexpr int kModifierAxisChars = 344; /* format 14 (also a four-axis wire EDM's wire height) */
constexpr int kDrillCode = 19;         /* code numbers 19..22: CYCLE/DRILL with and without OPTION and
                                          DWELL */
constexpr int kCountersinkCode = 27;   /* code numbers 27..30: their countersink copies (CSINK) */
constexpr int kRetractGroup = kGroupValid + 9; /* I: group 9, automatic retract plane G codes */
constexpr int kCamWord = 1646;         /* I: minor word CAM of CYCLE: 1 valid */

/* CUTCOM */
constexpr int kCutcomGroup = kGroupValid + 6; /* I: group 6, cutter compensation G codes */
constexpr int kCutcomOffWord = 1106;   /* I: CUTCOM/OFF (code 108): 1 valid */
constexpr int kCutcomPlaneWords = 1109; /* I(kCutcomPlaneWords + p), p = 0..2: XYPLAN, ZXPLAN,
                                           YZPLAN (codes 100..102): 1 valid */
constexpr int kCutcomRadiusWord = 1114; /* I: CUTCOM/...,RADIUS (code 424), the last of the words
                                           LINEAR, DIAMTR, RADIUS */
constexpr int kCutcomOnCode = 107;     /* code number of CUTCOM/ON; LEFT 109, RIGHT 110 */
constexpr int kCutcomLeftCode = 109;
constexpr int kCutcomRightCode = 110;
constexpr int kPlaneCodes = 100;       /* code numbers 100..102: XY, ZX, YZ plane select */
constexpr int kStartVector = 1701;     /* I: P,Q start vector: 1 normal to travel, 2 opposite */
constexpr int kEndVector = 1702;       /* I: P,Q end vector: 1 normal to travel, 2 along */
constexpr int kCutcomOnNumber = 106;   /* R: P,V codes: code number of ON */
constexpr int kCutcomLeftNumber = 67;  /* R: P,V codes: code number of LEFT */
constexpr int kCutcomRightNumber = 69; /* R: P,V codes: code number of RIGHT */
constexpr int kCutcomPFlag = 257;      /* L: the P vector word's flag, which the Q word's repeats */
constexpr int kCutcomQFlag = 258;      /* L: the Q vector word's flag */

/* the constant surface speed in use (css_in_use) reads these too: a production centre's SFM and
   SMM slots of the mode not worked on, I(kCentreCssSlots + i), i = 0..3 */
constexpr int kCentreCssSlots = 2149;

/* punch cycles */
constexpr int kNibblingCopy = 1647;    /* I: the nibbling type I(kPunchNibbling) repeated */
constexpr int kCircleCentreCode = 69;  /* code number: circle centre reference block G code */
constexpr int kCircleCentreBlock = 726; /* L: the circle centre reference block code is output */
constexpr int kPunchTangent = 725;     /* L: the tool is driven tangent to the part geometry */
constexpr int kNibbleClwCode = 7;      /* code number: nibble circular CLW; copied to code 3 */
constexpr int kNibbleCclwCode = 8;     /* code number: nibble circular CCLW; copied to code 4 */
constexpr int kCircularClwCode = 3;    /* code number: circular interpolation CLW */
constexpr int kCircularCclwCode = 4;   /* code number: circular interpolation CCLW */
/* ---- machine tool type, axes, motion control, rotary axes, feed rates ---------------------- */
constexpr int kMchtolValid = kWordValid + 41; /* I: MCHTOL valid (1); also the deceleration spans'
                                          question: 1 required, 2 or more not */
constexpr int kDecelSpans = 689;       /* L: deceleration spans required (I(kMchtolValid) 1) */
constexpr int kDefaultOvershoot = 1094; /* R: allowable overshoot default value */
constexpr int kOvershootPairs = 1668;  /* I: pairs of the overshoot table, 0 to 20 */
constexpr int kOvershootFeed = 1095;   /* R(kOvershootFeed + k): maximum feed rate of pair k = 1..20;
                                          R(kOvershootFeed) the default overshoot's feed rate */
constexpr int kOvershootAmount = 1115; /* R(kOvershootAmount + k): overshoot amount of pair k */
constexpr int kArcsCircular = 470;     /* L: arcs are output as circular blocks (false: linearly) */
constexpr int kAxisIncremental = 86;   /* L(kAxisIncremental + a), a = 1..3: linear axis a (X, Y, Z)
                                          takes incremental values by default */
constexpr int kRotaryAxisIncremental = 102; /* L(kRotaryAxisIncremental + a), a = 1, 2: rotary axis a
                                               takes incremental values by default */
constexpr int kModeByWords = 454;      /* L: the X,Y,Z words give absolute, U,V,W incremental values */
constexpr int kTraverseCode = 1;       /* output codes 1 to 4: the default traverse, linear, clockwise */
constexpr int kLinearCode = 2;         /* and counter-clockwise motion codes, copies of the coarse */
constexpr int kClwCode = 3;            /* codes below */
constexpr int kCclwCode = 4;
constexpr int kCoarseTraverseCode = 9; /* output codes of the coarse motion (SET/MODE,COARSE) */
constexpr int kCoarseLinearCode = 11;
constexpr int kCoarseClwCode = 7;
constexpr int kCoarseCclwCode = 8;
constexpr int kFineTraverseCode = 10;  /* output codes of the fine motion (MODE,FINE) */
constexpr int kFineLinearCode = 12;
constexpr int kFineClwCode = 5;
constexpr int kFineCclwCode = 6;
constexpr int kRapidWithoutWire = 301; /* output code: rapid motion without wire (AGIECUT) */
constexpr int kRapidWithoutWireCopy = 302; /* output code: its copy */
constexpr int kMostOvershootPairs = 20; /* pairs the overshoot table holds */
constexpr int kModeRegister = 38;      /* format of the absolute and incremental mode G code */
constexpr int kAbsModeCode = 116;      /* output code: absolute mode G code */
constexpr int kIncrModeCode = 117;     /* output code: incremental mode G code */
constexpr int kModeGroup = 8;          /* functional group of the absolute and incremental G codes */
constexpr int kInchCode = 120;         /* output code: inch format G code */
constexpr int kMetricCode = 121;       /* output code: metric format G code */
constexpr int kInchMetricGroup = 10;   /* functional group of the inch and metric G codes */
constexpr int kPlaneCode = 103;        /* output code kPlaneCode - p: plane select G code of plane
                                          p = 1 YZ, 2 ZX, 3 XY */
constexpr int kPlaneSelectGroup = 4;   /* functional group of the plane select G codes */
constexpr int kCircleFormat = 41;      /* format 41, of the arc centre in circular interpolation */
constexpr int kCircleRadiusFormat = 62;      /* format of the circle radius */
constexpr int kRadiusRequestAbs = 745; /* L: absolute mode arcs give a radius with their offsets */
constexpr int kRadiusRequestIncr = 746; /* L: incremental mode arcs give a radius with their offsets */
constexpr int kPlaneLookedAt = 741;    /* L(kPlaneLookedAt + p): the parameters of plane p (1 YZ, 2 ZX,
                                          3 XY) have been looked at (a mark) */
constexpr int kCircularTypeCode = 430; /* output code: circular interpolation output type G code */
constexpr int kCircularTypeGroup = 19; /* functional group of the circular type code */
constexpr int kHelixWord = kWordValid + 4; /* I: minor word HELIX: 1 valid, 2 not valid with a warning */
constexpr int kRapidTraverseValue = 915; /* R: number of the coarse rapid traverse G code (code 9) */
constexpr int kSmallRapidValue = 1081; /* R(kSmallRapidValue + j): number of the fine (j = 0, code
                                          13) and coarse (j = 1, code 15) rapid G codes of small moves,
                                          -1.0 while those codes are not used */
constexpr int kSmallRapidGNumber = 3;  /* R: the coarse rapid G code number of small moves, kept equal
                                          to R(kSmallRapidValue + 1) */
constexpr int kOptionalRatesUsed = 1137; /* I: an optional rapid rate (canned cycle or small moves) is
                                            used: 1 yes, 2 no */
constexpr int kSmallRapidCodesUsed = 1138; /* I(kSmallRapidCodesUsed + j), j = 0..2: the optional rapid
                                              codes of small moves are used: 1 yes, 2 no */
constexpr int kCycleRapidFormat = 55;  /* format of the canned cycle rapid traverse rate */
constexpr int kLettersFormat = 57;     /* format of a letters-only rapid traverse code */
constexpr int kRapidLetters = 348;     /* C: the letters-only rapid traverse code (12) */
constexpr int kSmallRapidLetters = 349; /* C: the letters-only rapid code of small moves (12) */
constexpr int kFourthRegister = 17;    /* format of the 4th (independent) rotary axis */
constexpr int kFifthRegister = 18;     /* format of the 5th (dependent) rotary axis */
constexpr int kFourthValidCopy = 1316; /* I: copy of the 4th axis register's validity */
constexpr int kFourthAddressKept = 281; /* C: register 17's address kept for word address output */
constexpr int kRotaryDirectionGroup = 12; /* functional group 12 + a: M codes forcing the direction
                                             of rotary axis a = 1, 2 */
constexpr int kRotaryWithinTurn = 7;   /* L(kRotaryWithinTurn + a): rotary axis a's programmable range
                                          lies within 0 to 360 degrees */
constexpr int kRotaryDirectionByCodes = 3; /* I(kRotaryDirection + a): M codes force the direction */
constexpr int kFifthBySign = 456;      /* L: the 5th axis turns by the sign of its angle (rule 1) */
constexpr int kTipRadiusFormat = 54;   /* format of the radius from the centre of rotation to the tool
                                          tip */
/* ---- listing and punch control, code formats, output code commands (their rules) ------------- */
constexpr int kOpstopValid = kWordValid + 3;   /* I: OPSTOP valid (1) */
constexpr int kPowerValid = kWordValid + 8;    /* I: POWER valid (1) */
constexpr int kUnloadValid = kWordValid + 10;  /* I: UNLOAD (UNLOAD/WIRE) valid (1); 0 once its code
                                                  was made not valid in its editor */
constexpr int kStopCode = 245;         /* output code n: STOP's M code */
constexpr int kOpstopCode = 244;       /* output code n: OPSTOP's M code */
constexpr int kUnloadCode = 451;       /* output code n: UNLOAD/WIRE's code */
constexpr int kPowerFormat = 26;       /* format k: the power register (POWER; the tool code
                                          register on other machines) */
constexpr int kEventFormat = 59;       /* format k: the event code register while event codes are
                                          required */

/* ---- predicates ----------------------------------------------------------------------------- */
inline bool is_lathe() { return I(kMachineType) == kLathe; }
inline bool is_mill() { return I(kMachineType) == kMill; }
inline bool is_wire_edm() { return I(kMachineType) == kWireEdm; }
inline bool is_punch() { return I(kMachineType) == kPunch; }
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
/* Degrees per minute feed rates are in use: the rotary contouring or rapid mode is 3. */
inline bool dpm_in_use() { return I(kRotaryFeedMode) == 3 || I(kRotaryRapidMode) == 3; }
/* CUTCOM's C axis grinding holds register 18 (format 18, validity I(896)) as its C axis: CUTCOM
   valid and compensating by C axis grinding. */
inline bool grinding_c_axis() { return I(kCutcomValid) == 1 && I(kCutcomType) == 6; }
/* A four-axis wire EDM outputs its wire height (the distance parameter of its set-up, L(730)) in
   format 14, the canned cycles' step modifier format on other machines. */
inline bool wire_height_format() { return is_wire_edm() && I(kEdmAxes) == 2 && Lt(kWireHeightOutput); }
/* A punch whose punch cycles are valid (the punch set-up of the machine type). */
inline bool punch_cycles() { return is_punch() && I(kPunchCyclesValid) == 1; }
/* A punch that outputs its nibbling as radius and angle: formats 4, 5 and 6 are the nibble radius,
   start angle and delta angle (not I, J, K) and format 16 the punch diameter. */
inline bool punch_radius_angle() { return punch_cycles() && I(kPunchNibbling) == 3; }
/* The lathe's turret has two heads: a merging lathe has; otherwise TURRET valid says it by its
   head count, the head editors' TWO (the independent head's name a minor word of TURRET, 1) or ONE
   (3); while TURRET is not valid no head count is chosen, and head distances that are not both 0
   say two. */
inline bool two_turret_heads()
{
    if (I(kMergingControl) != 0)
        return true;
    if (I(kTurretValid) == 1)
        return I(kTurretHeadWords) == 1;
    return M(kHeadDistanceX) != 0.0 || M(kHeadDistanceY) != 0.0;
}
/* The validity of the minor word ADJUST as the ADJUST editor asks and shows it (1 valid, 2 not, 3
   ignored): TURRET's on a lathe, LOAD's on any other machine; the editor stores its answer in
   both. */
inline int32_t adjust_word() { return is_lathe() ? I(kTurretAdjustWord) : I(kLoadAdjustWord); }

/* The constant surface speed is in use: SPINDL valid with SFM or SMM valid (in either mode of a
   production centre: the mode slots of SFM and SMM, I(2149..2152), of the mode not worked on). */
inline bool css_in_use()
{
    if (I(kSpindlValid) != 1)
        return false;
    if (I(kSfmValid) == 1 || I(kSmmValid) == 1)
        return true;
    return is_centre_any_flag() && (I(kCentreCssSlots) == 1 || I(kCentreCssSlots + 1) == 1 || I(kCentreCssSlots + 2) == 1 ||
                                    I(kCentreCssSlots + 3) == 1);
}
/* The format that carries the CSS maximum RPM while all CSS data go in one block. */
constexpr int32_t kCssMaxRpmFormat = 12;
/* Format k holds a constant surface speed value that is output: while CSS is in use, the start-up
   radius or diameter format I(683) while one of them is required, or format 12, which carries the
   CSS maximum RPM while all CSS data go in one block and MAXRPM is valid. An editor that makes
   formats not valid for a setting of its own leaves these. */
inline bool css_uses_format(int32_t k)
{
    if (!css_in_use())
        return false;
    if (k == I(kCssStartupFormat) && (Lt(kCssRadius) || Lt(kCssDiameter)))
        return true;
    return k == kCssMaxRpmFormat && Lt(kCssOneBlock) && I(kMaxRpmWord) == 1;
}

} // namespace md::names

#endif
