/*
 * Header section of the summary: the revision history, the identification line (program version,
 * MDFA name, date, control name), the units of the listing and the kind of machine tool.
 *
 * Listing the header stamps today's date into C(112) (DD MMM YY); a later filing stores it. The
 * machine type texts are tables; the mill line is seven fixed-width fields laid side by side. A
 * lathe has one turret or two as TURRET's head editors chose them (two_turret_heads).
 */
#include <cstring>
#include <string>
#include <string_view>

#include "machine_data/listing/dswr.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;

constexpr int kLine = DSWR_LINE;
constexpr int kLabelColumn = 20;
constexpr std::string_view kLabel = "MACHINE TYPE :";

constexpr std::string_view kHistoryLines[] = {
    "***** MDFA REVISION HISTORY *****",
    " ",
    "REV WHO       DATE    TIME  ZARV  MDFA_NAME  COMMENT",
};
constexpr std::string_view kSummaryLines[] = {
    "***** CURRENT MDFA PARAMETERS SUMMARY *****",
    " ",
    "ZARV  MDFA_NAME  DATE    CONTROL_NAME",
};
constexpr std::string_view kInchesText =
    "ALL DIMENSIONS AND FEED RATES WILL BE DISPLAYED IN UNITS OF INCHES";
constexpr std::string_view kMillimetres =
    "ALL DIMENSIONS AND FEED RATES WILL BE DISPLAYED IN UNITS OF MILLIMETERS";
constexpr std::string_view kProductionCentre = "PRODUCTION CENTER LATHE/MILL";

/* The mill line: seven fields and their widths. */
constexpr int kFieldWidths[7] = {16, 14, 12, 6, 13, 12, 6};
/* Secondary plane output modes 1..4 of a four-axis wire EDM. */
constexpr std::string_view kPlaneModes[5] = {"", "ABS OR INCR IN THE MCS", "ABS FROM THE RPC",
                                             "INCLINATION OF WIRE", "INCR FROM THE RPC"};
constexpr int kPlaneField = 40;

void write0(std::string_view text) { dswr0_(text.data(), static_cast<md_ftnlen>(text.size())); }

void write_type(std::string_view text)
{
    const int32_t col = kLabelColumn;
    dswr_(kLabel.data(), &col, text.data(), static_cast<md_ftnlen>(kLabel.size()),
          static_cast<md_ftnlen>(text.size()));
}

std::string padded(std::string_view text, size_t width)
{
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

std::string_view lathe_type()
{
    if (I(kMergingControl) == 0)
        return two_turret_heads() ? "2 AXIS LATHE WITH 2 TURRETS" : "2 AXIS LATHE WITH 1 TURRET";
    if (I(kMergingControl) == 1)
        return "4 AXIS MERGING LATHE, CONTROL DOES MERGING";
    return "4 AXIS MERGING LATHE, POST PROCESSOR DOES MERGING";
}

std::string_view mill_axes()
{
    if (I(kCentreMillAxes) == 2 && I(kCentreFlag) == 1)
        return "2 AXIS MILL XZ";
    const int32_t a = I(kMillAxes);
    if (a == 1)
        return "1 AXIS MILL";
    if (a < 5)
        return "2 AXIS MILL XY";
    if (a == 15)
        return "5 AXIS MILL XYZ";
    if (a == 11 || a == 14)
        return "4 AXIS MILL XYZ";
    return "3 AXIS MILL XYZ";
}

std::string_view kind_of(int32_t k) { return k == 0 || k == 3 ? "POSITIONING" : "CONTOURING"; }
std::string_view carrier_of(int32_t k) { return k < 2 ? "TABLE" : "HEAD"; }

std::string mill_line()
{
    std::string_view f[7] = {mill_axes(), "", "", "", "", "", ""};
    if (I(kRotateValid) == 1) {
        f[1] = I(kRotaryPlane + 1) != 0 ? "WITH 4TH AXIS" : "WITH INDEX OR";
        f[2] = kind_of(I(kRotaryType + 1));
        f[3] = carrier_of(I(kRotaryType + 1));
    }
    if (I(kRotaryPlane + 2) != 0) {
        f[4] = "AND 5TH AXIS";
        f[5] = kind_of(I(kRotaryType + 2));
        f[6] = carrier_of(I(kRotaryType + 2));
    }
    std::string line;
    for (int i = 0; i < 7; ++i)
        line += padded(f[i], static_cast<size_t>(kFieldWidths[i]));
    return line;
}

/* True when the history line holds only blanks (compared as a whole with a blank line, which
   is quick for the 999 lines of a history). */
bool blank_history(const md::Field &h)
{
    static const std::string blanks(70, ' ');
    if (static_cast<size_t>(h.w) != blanks.size())
        return h.blank();
    return std::memcmp(h.p, blanks.data(), blanks.size()) == 0;
}

} // namespace

extern "C" void dshead_(void)
{
    /* 1. New page, no title line. */
    mdfclr_();

    /* 2. Revision history, when its first line is not blank. */
    if (!blank_history(md::H(1))) {
        for (std::string_view l : kHistoryLines)
            write0(l);
        for (int n = 1; n <= MD_NH; ++n) {
            const md::Field h = md::H(n);
            if (!blank_history(h))
                dswr0_(h.p, h.w);
        }
        write0(" ");
    }

    /* 3. Today's date into C(112). */
    const md::Field date = md::C(kDataDate);
    char time[8];
    dtetme_(date.p, time, date.w, sizeof time);

    /* 4. Identification line. */
    char id[kLine];
    std::memset(id, ' ', sizeof id);
    const md::Field version = md::C(kProgramVersionText);
    std::memcpy(id, version.p, static_cast<size_t>(version.w < 6 ? version.w : 6));
    const md::Field c6 = md::C(kControlName);
    const char *mdfa = c6.p + 25;
    int name_len = 10;
    for (int i = 0; i < 10; ++i)
        if (mdfa[i] == '.') {
            name_len = i;
            break;
        }
    std::memcpy(id + 6, mdfa, static_cast<size_t>(name_len));
    const char *d = date.p;
    const char compact[7] = {d[0], d[1], d[3], d[4], d[5], d[7], d[8]};
    std::memcpy(id + 17, compact, sizeof compact);
    std::memcpy(id + 25, c6.p, 24);
    for (char &c : id)
        if (c == '\0')
            c = ' ';

    /* 5. Summary heading and the identification line. */
    for (std::string_view l : kSummaryLines)
        write0(l);
    dswr0_(id, kLine);

    /* 6. Units. */
    const std::string_view units = inches() ? kInchesText : kMillimetres;
    dswr1_(units.data(), static_cast<md_ftnlen>(units.size()));

    /* 7. and 8. Production centre, lathe. */
    const bool centre = I(kCentreFlag) == 1;
    if (centre)
        dswr1_(kProductionCentre.data(), static_cast<md_ftnlen>(kProductionCentre.size()));
    if (is_lathe() || centre)
        write_type(lathe_type());

    /* 9. A pure lathe ends here. */
    if (is_lathe() && !centre)
        return;

    /* 10. and 11. Mill line, or the punch and wire EDM text in its place. The nibbling type is a
       punch's: another machine type may still hold the one a punch set-up left. */
    std::string type = mill_line();
    if (is_punch() && I(kPunchNibbling) == 1)
        type = "2 AXIS PUNCH, POSTPROCESSOR DOES NIBBLING";
    else if (is_punch() && (I(kPunchNibbling) == 2 || I(kPunchNibbling) == 3))
        type = "2 AXIS PUNCH, CONTROL DOES NIBBLING";
    if (is_wire_edm()) {
        if (I(kEdmAxes) == 1)
            type = "2 AXIS WIRE EDM";
        else if (I(kEdmAxes) == 2)
            type = "4 AXIS WIRE EDM";
    }

    /* 12. */
    write_type(type);

    /* 13. Secondary plane output mode of a four-axis wire EDM. */
    if (is_wire_edm() && I(kEdmAxes) == 2) {
        const int32_t mode = I(kEdmSecondaryMode);
        std::string line = "SECONDARY PLANE OUTPUT MODE = ";
        line += padded(mode >= 1 && mode <= 4 ? kPlaneModes[mode] : "", kPlaneField);
        write0(line);
    }
}
