/*
 * Diagnostic printer: numbered diagnostics (pp_error_), the listing line writer with page breaks
 * (prnter_), the page heading (header_) and the title page (title_).
 *
 * A diagnostic goes to the listing device I(749) through prnter_ when L(436) asks for it and to
 * the terminal when L(435) does, but never twice to the terminal. A listing file or print queue
 * that is not open gets nothing (no failure to report for every line). Message texts are data;
 * the four axis-limit messages carry one placeholder that is replaced by the axis letter by
 * plain text substitution, and no message text, file name or queue name is ever used as a
 * format.
 *
 * prnter_ writes a page heading before the first line it ever writes and whenever the line
 * counter (headr2_ word 1) reaches I(136); the page number is headr2_ word 2. Both are reset by
 * the defaults at every pass, not here. The heading lines are rebuilt when the machine data
 * file name (file2_) changes and on the first heading. All positions from the machine data are
 * clamped to the 132-column line. The column heads are the commentary items the commentary editor
 * chose: column i is headed when item i (L(386 + i)) is, the rotary columns 5 and 6 by the
 * addresses of formats 17 and 18.
 *
 * State between calls sits in one struct (st): whether a line was written, the heading line,
 * the last file name seen and the two heading lines built from it.
 */
#include "machine_data/listing/pperror.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <torvo/arg.h>
#include <torvo/cfi.h>

#include "machine_data/listing/lpc.h"
#include "machine_data/listing/ppio.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/wafmt.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

extern "C" {
md_file2_t file2_;
}

namespace {

using md::I;
using md::Lt;

constexpr int kLine = 132;
constexpr int kSuppressWord1 = 21, kSuppressWord2 = 22;
constexpr std::string_view kPlaceholder = "%c";

/* Diagnostic n at index n - 1. */
constexpr const char *kMessages[PPERROR_MESSAGES] = {
    "INVALID RECORD TYPE OF THIS POSTPROCESSOR.  IGNORED COMMAND.",
    "INVALID MAJOR WORD COMMAND FOR THIS POSTPROCESSOR.  IGNORED COMMAND.",
    "INVALID MINOR WORD FOR THIS COMMAND.  IGNORED MINOR WORD",
    "INPUT VALUE UNDER MINIMUM.  ASSUMED MINIMUM VALUE.",
    "INPUT VALUE OVER MAXIMUM.  ASSUMED MAXIMUM VALUE.",
    "PRESCRIBED COMMAND FORMAT VIOLATED.  IGNORED COMMAND.",
    "PRESCRIBED COMMAND FORMAT VIOLATED.  WILL USE AVAILABLE DATA AND/OR DEFAULT VALUE.",
    "INPUT VALUE OUT OF ALLOWABLE RANGE.  ASSUMED DEFAULT VALUE.",
    "INPUT VALUE OUT OF ALLOWABLE RANGE.  IGNORED COMMAND.",
    "INVALID NUMBER OF SCALARS FOLLOWING A MINOR WORD.  IGNORED WORD AND ASSOCIATED SCALARS.",
    "INVALID SCALAR(S) PROGRAMMED BEFORE FIRST FIELD.  IGNORED SCALAR(S).",
    "DWELL OVER MAXIMUM.  ASSUMED MAXIMUM.",
    "DWELL UNDER MINIMUM.  ASSUMED MINIMUM.",
    "DWELL PER REVOLUTION PROGRAMMED WITH SPINDLE OFF.  ASSUMED MINIMUM DEFAULT.",
    "SELECT/TOOL AND LOAD/TOOL NUMBERS DO NOT MATCH.  LOAD/TOOL NUMBER WILL BE SELECTED BEFORE LOADING.",
    "PLANE DEFINITION IS PARALLEL TO THE Z AXIS.  IGNORED COMMAND.",
    "VECTOR VALUES DO NOT FORM A UNIT VECTOR.  ANY MAGNITUDE TO THE VECTOR WILL BE IGNORED.",
    "LEADER LENGTH EXCEEDED LIMIT.  ASSUME MAXIMUM.",
    "ON PROGRAMMED WITHOUT PREVIOUSLY SPECIFYING PARAMETERS.  COMMAND IGNORED.",
    "INVALID CYCLE TYPE. COMMAND IGNORED.",
    "INVALID CYCLE SUBTYPE.  IGNORED WORD.",
    "SPINDLE NOT IN TAPPING RANGE.  DID NOT CHANGE INPUT VALUE.",
    "CAM NUMBER OUT OF LIMITS.  MAXIMUM CAM NUMBER USED.",
    "CYCLE PROGRAMMED WITHOUT PREVIOUSLY SPECIFYING SPINDLE FEEDRATE PARAMETER.  ASSUMED MINIMUM FEEDRATE.",
    "STEP PARAMETER NOT DEFINED FOR DEEP DRILLING MODE.  ASSUMED DRILL MODE.",
    "THREAD PROGRAMMED WITHOUT PREVIOUSLY SPECIFYING PARAMETERS.  COMMAND IGNORED.",
    "SFM IGNORED DURING THREADING SEQUENCE.",
    "THREAD LEAD NOT DEFINED.  ASSUMED MAXIMUM LEAD.",
    "LEAD OF THREAD OVER MAXIMUM.  THREADING SEQUENCE ABORTED.",
    "LEAD OF THREAD UNDER MINIMUM.  THREADING SEQUENCE ABORTED.",
    "FEED AND/OR SPEED RATE UNATTAINABLE FOR THREAD.  OUTPUT THREAD SEQUENCE WITH INCORRECT FEED AND/OR SPEED RATE.",
    "ENCOUNTERED AN INVALID CIRCULAR INTERPOLATION POINT.  DEFAULT TO LINEAR INTERPOLATION FOR THE REMAINDER OF THE CIRCULAR SURFACE.",
    "CIRCULAR SURFACE IS NOT A VALID PLANE.  DEFAULT TO LINEAR INTERPOLATION.",
    "FIRST POINT ON CIRCLE IS OUT OF TOLERANCE.  DEFAULT TO LINEAR INTERPOLATION.",
    "CIRCLE RADIUS GREATER OR SMALLER THAN ALLOWED.  DEFAULT TO LINEAR INTERPOLATION.",
    "ENCOUNTERED INVALID HELIX SLOPE.  DEFALUT TO LINEAR INTERPOLATION.",
    "CUTTER COMPENSATION VALUE EXCEEDED.  ASSUMED MAXIMUM.",
    "MOTION IN NON-CUTTER COMPENSATION AXIS ONLY WHILE CUTTER COMPENSATION IS IN EFFECT.",
    "UNABLE TO DETERMINE VALID ROTARY POSITIONS(EXCEEDING MACHINE LIMITS) FROM INPUT TOOL AXIS VECTOR.  USED PREVIOUS ROTARY POSITIONS.",
    "ROTARY POSITIONS ATTAINED MAY CAUSE DISCONTINUITY IN LINEARIZATION.  LINEARIZATION ABORTED.",
    "ATTEMPT TO COMBINE ROTARY MOTION WITH MULTAX MOTION.  ROTARY MOTION IGNORED.",
    "LINEARIZATION ITERATION FAILED.  CONTINUED WITHOUT LINEARIZATION.",
    "\"X\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"X\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"Y\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"Y\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"Z\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"Z\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"%c\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"%c\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"%c\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"%c\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"U\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"U\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"V\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"V\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"W\" AXIS EXCEEDED POSITIVE LIMIT.  DID NOT ALTER OUTPUT.",
    "\"W\" AXIS EXCEEDED NEGATIVE LIMIT.  DID NOT ALTER OUTPUT.",
    " ",
    " ",
    "FEEDRATE IPM OR MMPM OVER MAXIMUM. ASSUMED MAXIMUM.",
    "FEEDRATE IPM OR MMPM UNDER MINIMUM. ASSUMED MINIMUM.",
    "FEEDRATE IPR OR MMPR OVER MAXIMUM. ASSUMED MAXIMUM.",
    "FEEDRATE IPR OR MMPR UNDER MINIMUM. ASSUMED MINIMUM.",
    "FEEDRATE FRN VALUE OVER MAXIMUM. ASSUMED MAXIMUM.",
    "FEEDRATE FRN VALUE UNDER MINIMUM. ASSUMED MINIMUM.",
    "SPINDLE SPEED OVER MAXIMUM.  ASSUMED MAXIMUM.",
    "SPINDLE SPEED UNDER MINIMUM.  ASSUMED MINIMUM.",
    "SPINDLE SPEED OVER MAXIMUM DURING SFM MODE  DEFAULTED TO MAXIMUM SPINDLE SPEED.",
    "INVALID SPINDLE RANGE NUMBER.  ASSUMED DEFAULT.",
    "TOOL NUMBER OVER MAXIMUM.  ASSUMED DEFAULT.",
    "TOOL NUMBER UNDER MINIMUM.  ASSUMED DEFAULT.",
    "SWITCH NUMBER OVER MAXIMUM.  ASSUMED DEFAULT.",
    "SWITCH NUMBER UNDER MINIMUM.  ASSUMED DEFAULT.",
    "ADJUST NUMBER OVER MAXIMUM.  ASSUMED DEFAULT.",
    "ADJUST NUMBER UNDER MINIMUM.  ASSUMED DEFAULT.",
    "DATA BEING OVERWRITTEN IN OUTPUT.  SOME DATA WILL BE LOST.",
    "MM PROGRAMMED WHEN NOT IN METRIC MODE.  COMMAND IGNORED",
    "INCH PROGRAMMED WHEN IN METRIC MODE.  COMMAND IGNORED",
    "NUMBER PRECEDING FIRST MINOR WORD NOT ALLOWED IN THIS COMMAND.  COMMAND IGNORED",
    "BAD DATA. THERE ARE TOO MANY WHOLE NUMBERS FOR THE FORMAT SPECIFIED.  DATA ERRONEOUS.",
    "ERROR IN OPENING OUTPUT OPTIONS FILE.  DEFAULT OUTPUT OPTIONS USED.",
    "ERROR IN OPENING MACHINE DATA FILE.  DEFAULT VALUES USED.  MAY NOT RUN YOUR MACHINE.",
    "NUMBER OF TOOLS USED EXCEEDS SIZE OF TOOL LIST BUFFER.  TOOL WILL NOT APPEAR IN TOOL LIST",
    "TURRET FACE NUMBER GREATER THAN MAX, USED THE MAXIMUM VALUE",
    "TURRET FACE NUMBER LESS THAN THE MINIMUM, USED THE MINIMUM NUMBER",
    "DEGREES PER MINUTE EXCEEDS MAXIMUM, USED MAXIMUM VALUE",
    "DEGREES PER MINUTE EXCEEDS MINIMUM, USED MINIMUM VALUE",
    "SPINDLE SPEED OVER MAXIMUM FOR THREADING.  SPINDLE SPEED REDUCED TO MAXIMUM FOR THREADING",
    "CUTCOM/ON,RIGHT,LEFT NOT FOLLOWED BY CUTTING MOTION. COMMAND IGNORED",
    "ZAXIS NOT A VALID COORDINATE FOR THIS MACHINE. COMMAND IGNORED",
    "VAXIS NOT A VALID COORDINATE FOR THIS MACHINE. COMMAND IGNORED",
    "WAXIS NOT A VALID COORDINATE FOR THIS MACHINE. COMMAND IGNORED",
    "SPINDLE NOT ON FOR THREADING. ASSUMMED SPINDL/ON",
    "SFM FOR SECONDARY HEAD VIOLATES LIMITS DURING MERGING OPERATION.  DID NOT ALTER OUTPUT",
    "RPM FOR SECONDARY HEAD VIOLATES LIMITS DURING MERGING OPERATION.  DID NOT ALTER OUTPUT",
    "DISTANCE BETWEEN PUNCH CENTERS EXCEEDS MAXIMUM DURING NIBBLING OPERATION, USED MAXIMUM VALUE",
    "DISTANCE BETWEEN PUNCH CENTERS EXCEEDS MINIMUM DURING NIBBLING OPERATION, USED MINIMUM VALUE",
    "SELECT TOOL REQUIRED BUT NOT PROGRAMMED.  LOAD TOOL T CODE OUTPUT FOR SELECT TOOL.",
    "ERRONEOUS COMBINATION OF SPINDLE OUTPUT CODES.  DIRECTION CODE MAY NOT BE OUTPUT.",
    "TOOL AXIS VECTOR HAS ZERO MAGNITUDE.  DIRECTION IS UNPREDICTABLE.",
    "ZAXIS MOTION NOT ALLOWED WHILE CUTCOM IN EFFECT. CUTCOM CANCELLED",
    "MOTION NOT PARALLEL TO XAXIS OR YAXIS WHILE CUTCOM IN EFFECT.  CUTCOM CANCELLED.",
    "STLOOP PROGRAMMED WITH SEQNO/OFF. COMMAND IGNORED",
    "NDLOOP PROGRAMMED WITH NO MATCHING STLOOP.  COMMAND IGNORED",
    "NUMBER OF STLOOPS 10 GREATER THAN NUMBER OF NDLOOPS. COMMAND IGNORED",
    "PROGRAMMED OVERSHOOT VALUE GREATER THAN MAX OVERSHOOT IN TABLE.  USED MAX TABLE VALUE.",
    "PROGRAMMED MOVE SHORTER THAN REQUIRED DECELERATION SPAN.  OVERSHOOT WILL OCCUR.",
    "TOOL AXIS VECTORS FOR CIRCLE POINTS HAVE CHANGED.  DEFAULT TO LINEAR.",
    "CYCLE/AVOID ONLY VALID WITH STEP&SCALOP",
    "USER DEFINED TEXT MAKES LINE TO LONG.  SOME DATA WILL BE LOST.",
    "MOTION AFTER CUTCOM IS INCOMPATABLE",
    "PPRINT-NO CONTROL-IN FOLLOWING CONTROL-OUT",
    "PROPER SELECT/TOOL DID NOT PRECEED LOAD",
    "SECONDARY ROTARY POSITION BEING USED",
    "BOTH POSITIONS ARE INVALID. CONSTRAINING 4TH AXIS",
    "BOTH POSITIONS ARE INVALID. CONSTRAINING 5TH AXIS",
    "RESETTING ROTARY TABLE",
    "INVERTED POSITION INVALID. UNABLE TO REPOSITION.",
    "INTERPOLATING POSITION AT LIMIT.",
    "BAD TOOL AXIS FOR 4 AXIS MACHINING. USED PREVIOUS ROTARY POSITIONS",
    "FUNCTIONAL OUTPUT GROUP OUT OF RANGE",
    "NON G/M TYPE CODE IN OLD MDF",
    "INVALID SPINDL AXIS & CYCLE TYPE: CYCLE IGNORED",
    "INVALID ROTARY POSITION FOR LOCKED AXIS: LOCK IGNORED",
    "PARTNO OR PPRINT NOT FOUND FOR HEADER BLOCK: IGNORED",
    "TILT NOT ALLOWED FOR CUTTER COMPENSATION FOR LEAD IN OR OUT MOVE.",
    "4TH AXIS ROUNDED BEYOND ALLOWABLE ROUNDING",
    "5TH AXIS ROUNDED BEYOND ALLOWABLE ROUNDING",
    "SPINDLE IS OFF, FEED PER REV OUTPUT MAY BE WRONG",
    "SMALL ARC MOVE GENERATED, SOME CONTROLLERS MAY FAULT",
};

/* The banner of the title page: R, V and X in block letters drawn with the letter itself. */
constexpr int kGlyphRows = 20;
constexpr int kGlyphWidth = 27;
constexpr const char kR[20][28] = {
    "RRRRRRRRRRRRRRRRRRRRRR     ",
    "RRRRRRRRRRRRRRRRRRRRRRRRR  ",
    "RRRR                  RRRR ",
    "RRRR                  RRRR ",
    "RRRR                  RRRR ",
    "RRRR                  RRRR ",
    "RRRR                  RRRR ",
    "RRRR                  RRRR ",
    "RRRR                  RRRR ",
    "RRRRRRRRRRRRRRRRRRRRRRRRR  ",
    "RRRRRRRRRRRRRRRRRRRRRR     ",
    "RRRR        RRRR           ",
    "RRRR         RRRR          ",
    "RRRR           RRRR        ",
    "RRRR             RRRR      ",
    "RRRR               RRRR    ",
    "RRRR                RRRR   ",
    "RRRR                  RRRR ",
    "RRRR                    RRR",
    "RRRR                      R",
};
constexpr const char kV[20][28] = {
    "VVVV                   VVVV",
    "VVVV                   VVVV",
    " VVVV                 VVVV ",
    " VVVV                 VVVV ",
    "  VVVV               VVVV  ",
    "  VVVV               VVVV  ",
    "   VVVV             VVVV   ",
    "    VVVV           VVVV    ",
    "    VVVV           VVVV    ",
    "     VVVV         VVVV     ",
    "     VVVV         VVVV     ",
    "      VVVV       VVVV      ",
    "      VVVV       VVVV      ",
    "       VVVV     VVVV       ",
    "        VVVV   VVVV        ",
    "        VVVV   VVVV        ",
    "         VVVV VVVV         ",
    "         VVVV VVVV         ",
    "          VVVVVVV          ",
    "           VVVVV           ",
};
constexpr const char kX[20][28] = {
    "XXXX                   XXXX",
    " XXXX                 XXXX ",
    "  XXXX               XXXX  ",
    "   XXXX             XXXX   ",
    "    XXXX           XXXX    ",
    "      XXXX       XXXX      ",
    "       XXXX     XXXX       ",
    "        XXXX   XXXX        ",
    "         XXXX XXXX         ",
    "          XXXXXXX          ",
    "           XXXXX           ",
    "          XXXXXXX          ",
    "         XXXX XXXX         ",
    "        XXXX   XXXX        ",
    "       XXXX     XXXX       ",
    "     XXXX         XXXX     ",
    "    XXXX           XXXX    ",
    "   XXXX             XXXX   ",
    "  XXXX               XXXX  ",
    "XXXX                   XXXX",
};

struct PperrorState {
    bool written = false;      /* prnter_ has written a line */
    bool heading_taken = false; /* header_ has taken its heading line */
    int heading_len = 1;
    bool name_seen = false;     /* a file name has been seen */
    char last_name[sizeof file2_.name];
    std::string line1, line2;
};
PperrorState st;

std::string_view trim(const char *text, size_t width)
{
    while (width > 0 && (text[width - 1] == ' ' || text[width - 1] == '\0'))
        --width;
    return {text, width};
}
std::string_view trim(const md::Field &f) { return trim(f.p, static_cast<size_t>(f.w)); }

int32_t &line_counter() { return headr2_.w[0]; }
int32_t &page_number() { return headr2_.w[1]; }

/* The number of columns of a listing line: I(589) within 1..132. */
int columns()
{
    const int32_t c = I(kColumnsPerLine);
    return c < 1 ? 1 : (c > kLine ? kLine : c);
}

/* One line of n characters to the listing device I(749). A listing file or print queue that is
   not open gets nothing: the diagnostic then reaches the terminal only. */
void write_listing(const char *text, int n)
{
    if (n < 0)
        n = 0;
    if (n > kLine)
        n = kLine;
    switch (I(kListingDevice)) {
    case 1: {
        const int32_t unit = iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1];
        const int32_t max = kLine, selector = 0;
        if (unit >= 0)
            gpwrit_(&unit, text, &max, &selector, n);
        break;
    }
    case 2: {
        const int32_t unit = I(kPrintQueueChannel), count = n;
        if (lpc::is_open(unit))
            lpcout_(&unit, text, &count, n);
        break;
    }
    case 3:
        std::fwrite(text, 1, static_cast<size_t>(n), stdout);
        std::fputc('\n', stdout);
        break;
    default: break;
    }
}
void write_listing(std::string_view text) { write_listing(text.data(), static_cast<int>(text.size())); }

/* A heading line: counted on the page. */
void write_heading(const char *text, int n)
{
    write_listing(text, n);
    ++line_counter();
}

/* text placed at 1-based column `col` of a line, inside the line only. */
void place(char *line, int width, long long col, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const long long c = col + static_cast<long long>(i);
        if (c >= 1 && c <= width)
            line[c - 1] = text[i];
    }
}

/* Which label (1..10) heads column i: its own, except on a lathe, whose commentary editor keeps
   the Z coordinate in item 2 and the X coordinate in item 3: column 2 is labelled as the Z
   column 4, column 3 as the X column 2. */
int lathe_label(int i)
{
    if (!is_lathe())
        return i;
    return i == 2 ? 4 : i == 3 ? 2 : i;
}

void form_feed_record()
{
    const char ff = '\f';
    write_listing(&ff, 1);
}

/* Rebuilds the two heading lines from the file name, the versions, the date and the control. */
void build_heading_lines(std::string_view heading)
{
    const std::string_view full = trim(file2_.name, sizeof file2_.name);
    const size_t slash = full.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? full : full.substr(slash + 1);
    std::string text(name);
    text += ", V";
    text += trim(md::C(kDataVersionText));
    text += ", ";
    text += md::C(kDataDate).view();
    const md::Field c6 = md::C(kControlName);
    std::string control(trim(c6.p, 24));
    if (control.empty())
        control.assign(1, ' ');
    const long long cols = columns();
    const long long h = static_cast<long long>(heading.size());
    const long long t = static_cast<long long>(text.size());
    const long long k = static_cast<long long>(control.size());
    const long long w = cols - 19;
    std::string l1, l2;
    if (h + t + k + 12 < w) {
        l1.assign(heading).append(" :: ").append(control).append(" :: ").append(text).append(" :: ");
    } else if (h + k + 8 < w) {
        l1.assign(heading).append(" :: ").append(control).append(" :: ");
        l2 = text;
    } else {
        std::string_view hd = heading;
        if (h + 4 >= w) {
            const long long cut = cols - 24 < 0 ? 0 : cols - 24;
            hd = hd.substr(0, static_cast<size_t>(cut));
        }
        l1.assign(hd).append(" :: ");
        l2.assign(control).append(" :: ").append(text);
    }
    l1.resize(kLine, ' ');
    std::string rvx = "RVX V";
    rvx += md::C(kProgramVersionText).view().substr(0, 6);
    place(l1.data(), kLine, cols - 19, rvx);
    l2.resize(kLine, ' ');
    st.line1 = l1;
    st.line2 = l2;
}

/* The cutter location file name of the title page. */
std::string cl_file_name()
{
    const std::string_view path = trim(ppmsc2_.cl_path, sizeof ppmsc2_.cl_path);
    CMSG sw{};
    const CMSG name = [] {
        CMSG c{};
        std::memcpy(c.text, "DEFO", 4);
        c.count = 4;
        return c;
    }();
    const int minimum = 4, capacity = kLine;
    const int status = arg_ftn_get_switch_(&name, &minimum, &capacity, &sw);
    if (status == 0 || status == 1 || status == ARG_ERR_BUFFER_TOO_SMALL) {
        std::string value(sw.text, sw.count > CMSG_L_SPEC ? CMSG_L_SPEC : sw.count);
        const size_t slash = path.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        auto has = [&](std::string_view a, std::string_view b) {
            return last.find(a) != std::string_view::npos || last.find(b) != std::string_view::npos;
        };
        if (has(".CLS", ".cls"))
            value += ".cls";
        else if (has(".CLF", ".clf"))
            value += ".clf";
        else if (has(".ISO", ".iso"))
            value += ".iso";
        return value;
    }
    const char *tmp = CFI_ask_temporary_directory();
    if (tmp && *tmp) {
        const size_t at = path.find(tmp);
        if (at != std::string_view::npos) {
            size_t from = at + std::strlen(tmp);
            if (from < path.size() && (path[from] == '/' || path[from] == ':'))
                ++from;
            return std::string(trim(path.data() + from, path.size() - from));
        }
    }
    return std::string(path);
}

} // namespace

std::string pperror::message_line(int32_t n)
{
    if (n < 1 || n > PPERROR_MESSAGES)
        return " ";
    std::string text = kMessages[n - 1];
    if (n >= 49 && n <= 52) {
        const int32_t axis = n <= 50 ? I(kRotaryPlane + 1) : I(kRotaryPlane + 2);
        const long long code = 64LL + axis;
        const char letter = code >= 1 && code <= 255 ? static_cast<char>(code) : ' ';
        const size_t at = text.find(kPlaceholder);
        if (at != std::string::npos)
            text.replace(at, kPlaceholder.size(), 1, letter);
    }
    return text;
}

void pperror::reset()
{
    st.written = false;
    st.heading_taken = false;
    st.heading_len = 1;
    st.name_seen = false;
    st.line1.clear();
    st.line2.clear();
}

extern "C" {

void pp_error_(const int32_t *n, const int32_t *f)
{
    /* 1. Everything suppressed. */
    if (iclrdt_.w[kSuppressWord1 - 1] == 5000 && iclrdt_.w[kSuppressWord2 - 1] == 3)
        return;

    /* 2. The two lines, to the listing and the terminal. */
    const bool terminal = Lt(kErrorsToTerminal), listing = Lt(kErrorsToListing);
    if (terminal || listing) {
        const std::string message = pperror::message_line(*n);
        const int record = iclrdt_.w[MD_ICLRDT_RECORD - 1];
        char buffer[96];
        if (*f == 0)
            std::snprintf(buffer, sizeof buffer, "*** RECORD NUMBER = %d  ***", record);
        else
            std::snprintf(buffer, sizeof buffer, "*** RECORD NUMBER = %d  FIELD NUMBER = %lld ***",
                          record, static_cast<long long>(*f) - 1);
        const std::string record_line = buffer;
        if (listing && I(kListingDevice) != 0) {
            prnter_(record_line.data(), static_cast<md_ftnlen>(record_line.size()));
            prnter_(message.data(), static_cast<md_ftnlen>(message.size()));
        }
        if (terminal && (I(kListingDevice) != 3 || !listing)) {
            std::fputs(record_line.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fputs(message.c_str(), stdout);
            std::fputc('\n', stdout);
        }
    }

    /* 3. Counted in every case. */
    rppmsc_.r[0] += 1.0;
}

void prnter_(const char *text, md_ftnlen width)
{
    if (Lt(kListingToolsOnly))
        return;
    if ((!st.written || line_counter() == I(kLinesPerPage)) && I(kListingDevice) > 0) {
        line_counter() = 0;
        header_();
    }
    st.written = true;
    std::string_view t = trim(text, width < 0 ? 0 : static_cast<size_t>(width));
    if (t.size() > kLine)
        t = t.substr(0, kLine);
    const std::string line = t.empty() ? std::string(" ") : std::string(t);
    write_listing(line);
    ++line_counter();
}

void header_(void)
{
    /* 1. Page number and its text. */
    ++page_number();
    {
        double value = page_number();
        int32_t digits = 3, overflow = 0;
        const int32_t decimals = 0, zero_supp = 2, point = 0;
        xlrcs_(&value, &digits, &decimals, &zero_supp, &point, headr1_.page, &overflow,
               sizeof headr1_.page);
    }

    /* 2. Title page before page 1, a form feed before the others. */
    const int32_t device = I(kListingDevice);
    if (page_number() == 1) {
        if (device != 3)
            title_();
    } else if (device == 1 || device == 2) {
        form_feed_record();
    }

    /* 3. The heading line, the first time. */
    if (!st.heading_taken) {
        const std::string_view h = trim(headr1_.heading, sizeof headr1_.heading);
        st.heading_len = h.empty() ? 1 : static_cast<int>(h.size());
        st.heading_taken = true;
    }

    /* 4. The heading lines, when the file name changed. */
    if (!st.name_seen || std::memcmp(st.last_name, file2_.name, sizeof file2_.name) != 0) {
        std::memcpy(st.last_name, file2_.name, sizeof file2_.name);
        st.name_seen = true;
        build_heading_lines({headr1_.heading, static_cast<size_t>(st.heading_len)});
    }

    /* 5. and 6. The page number, the two lines. */
    const int cols = columns();
    std::string l1 = st.line1;
    std::string page = "PAGE ";
    page.append(headr1_.page, sizeof headr1_.page);
    place(l1.data(), kLine, cols - 7, page);
    write_heading(l1.data(), cols);
    if (trim(st.line2.data(), st.line2.size()).size() > 0)
        write_heading(st.line2.data(), cols);

    /* 7. The second heading line. */
    if (!Lt(kListingPacked)) {
        std::string_view c7 = trim(md::C(kHeadingLine2));
        if (c7.empty())
            c7 = " ";
        write_heading(c7.data(), static_cast<int>(c7.size()));
    }

    /* 8. Column heads. */
    if (Lt(kListingColumnHeads)) {
        char line[kLine];
        std::memset(line, ' ', sizeof line);
        long long p = I(8107);
        for (int i = 1; i <= 10; ++i) {
            if (!Lt(kCommentaryItem + i))
                continue;
            int f = headr2_.w[3 + i - 1];
            if (f < 0)
                f = 0;
            int32_t &width = I(kColumnWidth + i);
            if (width < f)
                width = f;
            std::string label(headr1_.labels[lathe_label(i) - 1], 5);
            if (i == 5)
                label = "ABS-" + std::string(md::C(kFmtAddress + 17).view());
            if (i == 6)
                label = "ABS-" + std::string(md::C(kFmtAddress + 18).view());
            label.resize(static_cast<size_t>(f), ' ');
            place(line, kLine, p + (static_cast<long long>(width) - f + 1) / 2, label);
            p += static_cast<long long>(width) + I(641);
        }
        const std::string_view heads = trim(line, sizeof line);
        if (!heads.empty())
            write_heading(heads.data(), static_cast<int>(heads.size()));
    }
}

void title_(void)
{
    const int32_t device = I(kListingDevice);
    if (device != 1 && device != 2)
        return;

    /* 1. The banner and five blank lines. */
    for (int r = 0; r < kGlyphRows; ++r) {
        std::string row;
        row.append(kR[r], kGlyphWidth);
        row += ' ';
        row.append(kV[r], kGlyphWidth);
        row += ' ';
        row.append(kX[r], kGlyphWidth);
        write_listing(row);
    }
    for (int i = 0; i < 5; ++i)
        write_listing(" ");

    /* 2. Date and time now. */
    dtetme_(timdt_.date, timdt_.time, sizeof timdt_.date, sizeof timdt_.time);

    /* 3. and 4. The fourteen lines. */
    const std::string cl = cl_file_name();
    const std::string_view mdf = std::string_view(file2_.name, 100);
    const std::string lines[14] = {
        "RVX EXECUTION DATE " + std::string(timdt_.date, sizeof timdt_.date),
        "",
        "RVX EXECUTION TIME " + std::string(timdt_.time, sizeof timdt_.time),
        "",
        "RVX VERSION        " + std::string(md::C(kProgramVersionText).view()),
        "",
        "MDF[A] VERSION     " + std::string(md::C(kDataVersionText).view()),
        "",
        "CL FILE            " + cl,
        "",
        "MDF FILE           " + std::string(mdf),
        "",
        "MDF FILE DATE      " + std::string(md::C(kDataDate).view()),
        "\f",
    };
    for (const std::string &l : lines)
        write_listing(trim(l.data(), l.size()));
}

} // extern "C"
