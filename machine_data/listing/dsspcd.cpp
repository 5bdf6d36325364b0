/*
 * Tape control codes section of the summary: the header blocks, the tool definition block, the
 * control out/in and tape identification codes, the initial rewind code and the end of tape
 * code, for ISO and EIA tapes. Always printed; it starts with a blank line before its title.
 * Reads the machine data only.
 *
 * A header line count above the 10 header lines is listed as 10 lines; code lengths are clamped
 * to their fields.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include <torvo/xl.h>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/dswr.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

namespace {

using md::I;
using namespace md::names;
using md::Lt;

constexpr std::string_view kTitle = "***** TAPE CONTROL CODES *****";
constexpr int kCodeColumn = 38;
constexpr int kRewindColumn = 28;
constexpr int kHeaderLines = 10;
constexpr size_t kIsoField = 40;

/* The first n characters of character entry c, n clamped to its width. */
std::string code(int c, int32_t n)
{
    const md::Field f = md::C(c);
    return std::string(f.p, static_cast<size_t>(std::clamp<int32_t>(n, 0, f.w)));
}

void code_line(std::string_view label, int c, int length_entry)
{
    ds::value(label, kCodeColumn, code(c, I(length_entry)));
}

void header_blocks()
{
    const int32_t count = I(kHeaderBlockCount);
    if (count < 1) {
        ds::line("NO HEADER BLOCKS");
    } else {
        for (int32_t i = 1; i <= std::min(count, kHeaderLines); ++i) {
            char number[6];
            xlic_(&i, number);
            ds::Line()
                .add("HEADER LINE ")
                .add(std::string_view(number + 3, 3))
                .add(" : ")
                .add(md::C(kHeaderLine + i).view())
                .write();
        }
    }
    ds::blank();
}

void rewind_code()
{
    if (I(kRewindStop) == 5) {
        const bool eob = Lt(kInitialEob);
        const std::string iso = code(95, I(kIsoInitLength)) + (eob ? " AND END BLOCK CODE" : "");
        const std::string eia = code(96, I(kEiaInitLength)) + (eob ? " AND END OF BLOCK CODE" : "");
        ds::value("INITAL CODE <RWS> FOR ISO", kRewindColumn, ds::piece(iso, kIsoField));
        ds::value("INITAL CODE <RWS> FOR EIA", kRewindColumn, eia);
        return;
    }
    ds::value("INITAL CODE <RWS>", kRewindColumn,
              ds::choice(I(kRewindStop), {"REWIND STOP CODE AND END OF BLOCK CODE", "REWIND STOP CODE",
                                   "END OF BLOCK CODE", "NOT REQUIRED"}));
}

void end_of_tape()
{
    if (I(kEndOfTape) == 4) {
        const std::string prefix = Lt(kEndSequence) ? "SEQUENCE NUMBER " : "";
        const std::string suffix = Lt(kEndEob) ? " END OF BLOCK CODE" : "";
        const std::string iso = prefix + code(103, I(kIsoEndLength)) + suffix;
        const std::string eia = prefix + code(104, I(kEiaEndLength)) + suffix;
        ds::Line().add("END OF TAPE CODE FOR ISO TAPE FORMAT IS : ").add(iso, kIsoField).write();
        ds::Line().add("END OF TAPE CODE FOR EIA TAPE FORMAT IS : ").add(eia).write();
    } else {
        ds::Line()
            .add("END OF TAPE CODE IS ")
            .add(ds::choice(I(kEndOfTape), {"NOT REQUIRED", "REWIND STOP CODE AND END OF BLOCK CODE",
                                      "REWIND STOP CODE"}))
            .write();
    }
    ds::blank();
}

} // namespace

extern "C" void dsspcd_(void)
{
    mdfclr_();
    ds::blank();
    dswr4_(kTitle.data(), static_cast<md_ftnlen>(kTitle.size()));
    ds::blank();

    ds::line("INITIAL BLOCKS");
    ds::blank();
    header_blocks();

    const md::Field tool = md::C(kToolDefBlock);
    if (!tool.blank()) {
        ds::Line().add("TOOL DEFINITION BLOCK  : ").add(tool.view()).write();
        ds::blank();
    }

    code_line("CONTROL OUT ISO CODE", 99, 1041);
    code_line("CONTROL IN ISO CODE", 100, 1042);
    ds::blank();
    code_line("CONTROL OUT EIA CODE", 101, 1043);
    code_line("CONTROL IN EIA CODE", 102, 1044);
    ds::blank();
    code_line("TAPE ID <PROGID> ISO CODE", 97, 1038);
    code_line("TAPE ID <PROGID> EIA CODE", 98, 1039);
    ds::blank();

    rewind_code();
    end_of_tape();
}
