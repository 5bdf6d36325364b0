/*
 * Word address format section of the summary: one line per valid register of the controller
 * with its address, digits, decimal places, sign and zero suppression, decimal point, trailing
 * characters and use.
 *
 * Registers are listed in the order of their listing keys I(1213+k) (1..75, equal keys in
 * ascending format number). Registers with several uses get one line per use: the feed rate
 * register one per feed mode, the spindle speed register one per speed mode, the cycle registers
 * one per cycle axis. A merging lathe whose postprocessor merges (I(1166) = 2) is listed twice,
 * once per head; a production centre (I(1300) = 1) is listed in lathe mode, then its axis and
 * spindle registers in mill mode.
 *
 * The pass works on copies of the validities, addresses, digits and decimal places of the
 * registers; the use texts are rebuilt at the start of every pass. A register whose command keeps
 * its format elsewhere is listed from there: the E or F thread lead (C(94), I(1029), I(1030))
 * for format 19 while the lead is E or F, the variable lead modifier (C(93), I(1077), I(1078))
 * for format 22 while THREAD holds it. A production centre's lathe and mill passes take their
 * axis registers from the side copies. Listing writes nothing into the machine data.
 *
 * A register is named in the meaning it has on this machine kind: on a wire EDM formats 21 and 22
 * are the secondary axes, 14 the wire height (a four-axis EDM that outputs it), 25 FLUSH's
 * pressure value, 26 POWER's register and 27 STAN's taper register; on a punch format 22 is
 * ATANGL while its punch cycles are valid, and formats 4 to 6, 16 and 61 the nibble parameters the
 * punch cycle editor sets for its control while they are valid (CYCLE turned off leaves the nibble
 * output type, and formats 4 to 6 are arc centre words again); format 21 is CUTCOM's P code while
 * CUTCOM outputs P and V codes, format 18 its C axis while it compensates by C axis grinding (and
 * ROTATE has no fifth axis). These are the formats the editors hold for those settings.
 */
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/model/holders.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/listing/dswr.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::C;
using md::I;
using md::Lt;

constexpr size_t kAddress = 12;
constexpr size_t kUse = 32;
constexpr size_t kYesNo = 6;
constexpr size_t kTrailing = 10;

constexpr std::string_view kHeading1 =
    " WORD         DIGITS DECMAL SUPRES SUPRES SUPRES SUPRES OUTPUT   TRAILING  FUNCTION";
constexpr std::string_view kHeading2 =
    " ADDRESS             PLACES  PLUS  MINUS  LDZERO TRZERO DECMAL   CHARACTER";

/* The columns of one register line. */
struct Register {
    std::string address;
    int32_t digits = 0;
    int32_t decimals = 0;
    int32_t sign = 0;    /* 0 none, 1 plus, 2 plus and minus suppressed */
    int32_t zeros = 0;   /* 0 none, 1 trailing, 2 leading, 3 both suppressed */
    bool point = false;  /* decimal point output */
    std::string trailing;
    std::string use;
};

/* The state of one listing: working copies, use texts and the pass suffix. */
struct Pass {
    std::array<int32_t, kFormatCount + 1> valid{};
    std::array<std::string, kFormatCount + 1> address;
    std::array<int32_t, kFormatCount + 1> digits{};
    std::array<int32_t, kFormatCount + 1> decimals{};
    std::array<std::string, kFormatCount + 1> use;
    std::string suffix;
    std::string rpm_address; /* the RPM address of this pass (C(110), or a centre side's) */
    bool lathe = false;       /* the pass lists a lathe (a centre's lathe mode too) */
    std::string heads[2];
    bool second_head = false; /* second pass of a two-head lathe */
    bool mill = false;        /* mill pass of a production centre */
};

std::string_view yes_no(bool yes) { return yes ? " YES" : "  NO"; }

void write(const Register &r)
{
    const std::string name = ds::piece(r.address, kAddress);
    const std::string t[5] = {
        ds::piece(yes_no(r.sign != 0), kYesNo),
        ds::piece(yes_no(r.sign == 2), kYesNo),
        ds::piece(yes_no(r.zeros >= 2), kYesNo),
        ds::piece(yes_no(!(r.zeros == 0 || r.zeros == 2)), kYesNo),
        ds::piece(yes_no(r.point), kYesNo),
    };
    const bool blank = r.trailing.find_first_not_of(' ') == std::string::npos;
    const std::string_view trail = blank ? std::string_view("NOT USED") : r.trailing;
    const std::string t6 = ds::piece(trail, kTrailing);
    const std::string t7 = ds::piece(r.use, kUse);
    dswr3_(name.data(), &r.digits, &r.decimals, t[0].data(), t[1].data(), t[2].data(),
           t[3].data(), t[4].data(), t6.data(), t7.data(), static_cast<md_ftnlen>(name.size()),
           kYesNo, kYesNo, kYesNo, kYesNo, kYesNo, static_cast<md_ftnlen>(t6.size()),
           static_cast<md_ftnlen>(t7.size()));
}

/* The register line of format k with the given address, digits, decimals and use; the other
   columns from format k. */
Register of_format(int k, std::string_view address, int32_t digits, int32_t decimals,
                   std::string_view use)
{
    Register r;
    r.address = std::string(address);
    r.digits = digits;
    r.decimals = decimals;
    r.sign = I(kFmtSign + k);
    r.zeros = I(kFmtZero + k);
    r.point = Lt(kFmtPoint + k);
    r.trailing = std::string(C(kFmtTrail + k).view());
    r.use = std::string(use);
    return r;
}

std::string field(long long n) { return std::string(C(n).view()); }

/* The setting that holds format k besides its own register, as the editors ask it (holders.h);
   the listing asks as the coordinate axes editor, which holds none of them, so that every
   holder is named. Empty when none holds it. */
std::string_view holder(int k) { return hold::holder(k, hold::By::axes); }

/* Use texts of a pass (step by step as the data selects them), and the registers listed from the
   entries of the command that holds them. */
void build_uses(Pass &p)
{
    for (auto &u : p.use)
        u.clear();
    for (int k = 1; k <= kFormatCount; ++k) {
        p.digits[static_cast<size_t>(k)] = I(kFmtDigits + k);
        p.decimals[static_cast<size_t>(k)] = I(kFmtDecimals + k);
    }
    std::string suffix = p.suffix;
    const auto set = [&](int k, std::string_view name) {
        p.use[static_cast<size_t>(k)] = ds::piece(std::string(name) + suffix, kUse);
    };
    const auto set_plain = [&](int k, std::string_view name) {
        p.use[static_cast<size_t>(k)] = ds::piece(name, kUse);
    };
    if (p.lathe) {
        set(1, "Z COORDINATE");
        set(2, "X COORDINATE");
        set(4, "CIRCLE CENTER Z");
        set(5, "CIRCLE CENTER X");
        set(7, "W COORDINATE");
        set(8, "U COORDINATE");
        set(10, "CSS RADIUS PARAMETER");
    } else {
        set(1, "X COORDINATE");
        set(2, "Y COORDINATE");
        set(3, "Z COORDINATE");
        set(4, "CIRCLE CENTER X");
        set(5, "CIRCLE CENTER Y");
        set(6, "CIRCLE CENTER Z");
        set(9, "W COORDINATE");
        set(10, "CYCLE RAPID PLANE");
    }
    if (Lt(kArcRadiusAbs))
        set(4, "CIRCLE RADIUS");
    set_plain(11, "CYCLE FEED DEPTH");
    set_plain(12, "CYCLE RTRCTO PLANE");
    set_plain(13, "CYCLE STEP");
    set_plain(14, "CYCLE STEP MODIFIER ");
    set_plain(15, "CYCLE DWELL");
    set(16, "BORE PARAMETER");
    set(17, "4TH AXIS ROTARY");
    /* CUTCOM's C axis grinding holds register 18 as its C axis when ROTATE has no fifth axis */
    set(18, grinding_c_axis() && I(kRotaryPlane + 2) == 0 ? "C AXIS GRINDING" : "5TH AXIS ROTARY");
    set(20, "K THREAD LEAD");
    if (I(kLeadOutput) == 2) {
        /* E or F: one lead for both, with the lead's own address, digits and decimals. */
        set(19, "THREAD LEAD");
        p.address[19] = field(kLeadAddress);
        p.digits[19] = I(kLeadDigits);
        p.decimals[19] = I(kLeadDecimals);
    } else {
        set(19, "I THREAD LEAD");
    }
    /* Formats that another setting holds (holders.h) are named by it: 21 and 22 are MISCELLANEOUS
       X and Y unless a setting holds them; a punch's nibble parameters and punch diameter are
       named without the head's suffix. */
    struct Held {
        int k;
        std::string_view holder, use;
        bool plain = false;
    };
    static constexpr Held kHeld[] = {
        {21, "THREAD FINE MODIFIER", "THREAD FINE MODIFIER"},
        {21, "CUTCOM I,J STARTUP", "CUTCOM STARTUP I"},
        {22, "CUTCOM I,J STARTUP", "CUTCOM STARTUP J"},
        {21, "CUTCOM P,Q VECTORS", "CUTCOM VECTOR P WORD"},
        {22, "CUTCOM P,Q VECTORS", "CUTCOM VECTOR Q WORD"},
        {21, "CUTCOM P CODE", "CUTCOM P CODE"},
        {22, "PUNCH CYCLE PARAMETER ATANGL", "PUNCH CYCLE PARAMETER ATANGL"},
        {22, "THREAD VARIABLE LEAD", "THREAD VARIABLE LEAD"},
        {4, "PUNCH NIBBLE RADIUS", "RADIUS OF ARC, CIRCULAR NIBBLE", true},
        {5, "PUNCH NIBBLE START ANGLE", "CIRCULAR NIBBLE START ANGLE, LINEAR ANGLE", true},
        {6, "PUNCH NIBBLE DELTA ANGLE", "CIRCULAR NIBBLE, DELTA ANGLE", true},
        {16, "PUNCH DIAMETER", "DIAMETER OF PUNCH", true},
    };
    set(21, "MISCELLANEOUS X");
    set(22, "MISCELLANEOUS Y");
    for (const Held &h : kHeld) {
        if (holder(h.k) != h.holder)
            continue;
        if (h.plain)
            set_plain(h.k, h.use);
        else
            set(h.k, h.use);
    }
    if (holder(21) == "EDM SECONDARY AXES") {
        /* the axes editor's Q and R of a two-axis EDM or of the wire inclination, else U and V */
        const bool qr = I(kEdmAxes) == 1 || I(kEdmSecondaryMode) == 3;
        set(21, qr ? "Q COORDINATE" : "U COORDINATE");
        set(22, qr ? "R COORDINATE" : "V COORDINATE");
    }
    /* THREAD's variable lead is listed with its modifier's address, digits and decimals */
    if (holder(22) == "THREAD VARIABLE LEAD") {
        p.address[22] = field(p.second_head ? 266 : 93);
        p.digits[22] = I(kLeadModDigits);
        p.decimals[22] = I(kLeadModDecimals);
    }
    set(23, "CUTCOM STARTUP DISTANCE");
    if (punch_radius_angle())
        set_plain(24, "DISTANCE BETWEEN PUNCH CENTERS");
    else
        set(24, "FEED RATE");
    /* The distance between punch centres of a control that interpolates the nibble path. */
    if (punch_cycles() && (I(kPunchNibbling) == 2 || I(kPunchNibbling) == 3))
        set_plain(61, "DISTANCE BETWEEN PUNCH CENTERS");
    set(25, is_wire_edm() ? "PRESSURE VALUE" : "SPINDLE SPEED");
    if (I(kCentreFlag) == 1)
        suffix.clear();
    static constexpr std::pair<int, std::string_view> kLater[] = {
        {26, "TOOL NUMBER"},     {27, "TOOL ADJUST NO."},
        {28, "FIXTURE OFFSET"},  {29, "CUTCOM REGISTER"},
        {30, "DELAY TIME"},      {31, "MISCELLANEOUS CODE"},
        {32, "PREPARATORY G CODES"}, {46, "SEQUENCE NUMBER"},
        {47, "MACRO START"},     {49, "MACRO CALL"},
        {48, "MACRO END"},       {50, "MACRO REPEAT"},
        {52, "MERGING LATHE SYCNRONIZATION"}, {51, "MACRO CALL END"},
        {53, "SLOWDN"},          {54, "MULTAX ROTARY RADIUS"},
        {60, "MACRO CALL, 2ND WORD"}, {57, "RAPID LETTER"},
    };
    for (const auto &[k, name] : kLater)
        set(k, name);
    if (is_wire_edm()) {
        set(26, "POWER REGISTER");
        set(27, "TAPER REGISTER");
        if (holder(14) == "WIRE HEIGHT DISTANCE PARAMETER")
            set(14, "WIRE HEIGHT DISTANCE PARAMETER");
    }
    if (Lt(kRapidWord))
        p.address[57] = field(348);
    else if (Lt(kSmallRapidWord))
        p.address[57] = field(349);
}

/* The feed rate register: one line per feed mode. */
void feed_lines(const Pass &p)
{
    const std::string &s = p.suffix;
    const auto line = [](long long address, int32_t digits, int32_t decimals,
                         const std::string &use) {
        write(of_format(24, C(address).view(), digits, decimals, use));
    };
    const bool h2 = p.second_head;
    if (I(kFeedIpmValid) == 1)
        line(h2 ? 263 : 105, I(kIpmDigits), I(kIpmDecimals), "IPM/MMPM" + s);
    if (I(kCycleValid) == 1 && Lt(kCycleFeedAddress))
        line(400, I(kIpmDigits), I(kIpmDecimals), "CANNED CYCLE FEED RATE");
    if (I(kCodeValid + 104) == 1)
        line(h2 ? 264 : 106, I(kIprDigits), I(kIprDecimals), "IPR/MMPR" + s);
    if (I(kFeedFrnValid) == 1) {
        line(h2 ? 265 : 107, I(kFrnDigits), I(kFrnDecimals), "INVERSE TIME" + s);
        if (Lt(kExtFrn))
            line(h2 ? 265 : 107, I(kExtFrnDigits), I(kExtFrnDecimals), "EXTENDED INVERSE TIME" + s);
    }
    if (I(kRotaryPlane + 1) != 0 && I(kRotaryFeedMode) == 3)
        line(105, I(kDpmDigits), I(kDpmDecimals), "DEGREES PER MINUTE" + s);
}

/* The spindle speed register: one line per speed mode. */
void spindle_lines(const Pass &p)
{
    struct Mode {
        int flag;
        std::string_view name;
        int address, digits, decimals, zeros, point;
    };
    static constexpr Mode kModes[3] = {
        {1057, "RPM", 110, 699, 703, 684, 404},
        {1060, "SFM", 109, 700, 704, 685, 405},
        {1063, "SMM", 109, 701, 705, 696, 406},
    };
    for (const Mode &m : kModes) {
        if (I(m.flag) != 1)
            continue;
        const std::string_view address = m.address == kRpmAddress ? std::string_view(p.rpm_address)
                                                                    : C(m.address).view();
        Register r = of_format(25, address, I(m.digits), I(m.decimals),
                               std::string(m.name) + p.suffix);
        r.zeros = I(m.zeros);
        r.point = Lt(m.point);
        write(r);
    }
}

/* A cycle register (10 on a mill, 11 to 14): one line per cycle axis. */
void cycle_lines(const Pass &p, int k)
{
    int first = 0;
    switch (k) {
    case 10: first = 311; break;
    case 11: first = 308; break;
    case 12: first = 314; break;
    case 13: first = 342; break;
    default: first = 345; break;
    }
    static constexpr std::string_view kAlong[3] = {" ALONG X AXIS", " ALONG Y AXIS",
                                                   " ALONG Z AXIS"};
    for (int a = 0; a < 3; ++a) {
        if (I(kCycleAxisValid + 1 + a) != 1)
            continue;
        std::string use = ds::piece(p.use[static_cast<size_t>(k)], kUse);
        use.replace(19, 13, kAlong[a]);
        write(of_format(k, C(first + a).view(), p.digits[static_cast<size_t>(k)],
                        p.decimals[static_cast<size_t>(k)], use));
    }
}

/* One listed register by the first rule that fits. */
void list_format(const Pass &p, int k)
{
    const size_t i = static_cast<size_t>(k);
    if (p.valid[i] != 1)
        return;
    if (k == 19) {
        if (I(741) == 1)
            write(of_format(19, C(kFinishAddress).view(), I(kFinishDigits), I(kFinishDecimals),
                            "I THREAD FINISH MODE " + p.suffix));
    } else if (k == 24) {
        feed_lines(p);
        return;
    } else if (k == 25 && !is_wire_edm()) {
        spindle_lines(p);
        return;
    } else if ((k == 10 && !p.lathe) || (k >= 11 && k <= 13) || (k == 14 && !wire_height_format())) {
        cycle_lines(p, k);
        return;
    }
    if (k >= 33 && k <= 40)
        return;
    if (I(kMergingControl) == 3 && k == 46) {
        write(of_format(46, p.address[46], p.digits[46], p.decimals[46],
                        "SEQUENCE NUMBER " + p.heads[0] + " HEAD"));
        write(of_format(46, C(233).view(), p.digits[46], p.decimals[46],
                        "SEQUENCE NUMBER " + p.heads[1] + " HEAD"));
        return;
    }
    write(of_format(k, p.address[i], p.digits[i], p.decimals[i], p.use[i]));
}

/* Production centre: the axis registers of the lathe (first = 1302, 266, 1309, 273, 274) or
   the mill (1309, 274, 1316, 281, 282). */
void centre_mode(Pass &p, bool mill)
{
    const int v = mill ? 1309 : 1302, a = mill ? 274 : 266;
    for (int k = 1; k <= 6; ++k) {
        p.valid[static_cast<size_t>(k)] = I(v + k);
        p.address[static_cast<size_t>(k)] = field(a + k);
    }
    p.valid[17] = I(v + 7);
    p.address[17] = field(a + 7);
    p.rpm_address = field(a + 8);
    p.lathe = !mill;
    p.suffix = mill ? " MILL MODE" : " LATHE MODE";
    p.mill = mill;
}

/* The formats in listing order: by key 1 to 75, equal keys in ascending format number; a key
   outside 1..75 is never listed. (Listing a format never changes a key.) */
void list_pass(Pass &p)
{
    build_uses(p);
    /* A counting sort by key, stable in k. */
    int32_t key[kFormatCount + 1];
    int start[kFormatCount + 2] = {};
    for (int k = 1; k <= kFormatCount; ++k) {
        key[k] = I(kFmtOrderKey + k);
        if (key[k] >= 1 && key[k] <= kFormatCount)
            ++start[key[k] + 1];
    }
    for (int v = 1; v <= kFormatCount; ++v)
        start[v + 1] += start[v];
    int order[kFormatCount];
    const int n = start[kFormatCount + 1];
    for (int k = 1; k <= kFormatCount; ++k)
        if (key[k] >= 1 && key[k] <= kFormatCount)
            order[start[key[k]]++] = k;
    for (int i = 0; i < n; ++i) {
        const int k = order[i];
        if (p.mill && !((k >= 1 && k <= 6) || k == 17 || k == 25))
            continue;
        list_format(p, k);
    }
}

} // namespace

extern "C" void dsffil_(void)
{
    Pass p;
    /* 1. The names of the two heads. */
    p.heads[0] = vocab::word6(I(kHeadName1));
    p.heads[1] = vocab::word6(I(kHeadName2));

    /* 2. Page, title and column heads. */
    ds::begin("***** WORD ADDRESS FORMATS *****");
    for (std::string_view h : {kHeading1, kHeading2}) {
        const std::string l = ds::piece(h, DSWR_LINE);
        dswr0_(l.data(), DSWR_LINE);
    }

    /* 3. Working copies. */
    p.lathe = is_lathe();
    p.rpm_address = field(kRpmAddress);
    for (int k = 1; k <= kFormatCount; ++k) {
        p.valid[static_cast<size_t>(k)] = I(kFmtValid + k);
        p.address[static_cast<size_t>(k)] = field(8 + k);
    }

    /* 4. to 7. The passes. */
    if (I(kMergingControl) == 2) {
        p.suffix = " " + p.heads[0] + " HEAD";
        list_pass(p);
        p.suffix = " " + p.heads[1] + " HEAD";
        p.second_head = true;
        for (int k = 1; k <= kFormatCount; ++k)
            p.address[static_cast<size_t>(k)] = field(187 + k);
        list_pass(p);
    } else if (I(kCentreFlag) == 1) {
        centre_mode(p, false);
        list_pass(p);
        centre_mode(p, true);
        list_pass(p);
    } else {
        list_pass(p);
    }
}
