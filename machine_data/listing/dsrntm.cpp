/*
 * Run time parameters section of the summary: the listing layout and commentary items, codes per
 * block, the listing and punch output devices, the punch tape code and end of block, the safe
 * start sequence character, units, error message routing, leader and trailer, and the sequence
 * numbers. Always printed. Reads the machine data only.
 *
 * The maximum sequence number is the one in force, as SEQNO shows it: a maximum of 0 ("not set")
 * or one above what format 46 holds is that format's largest number.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/wafmt.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;

constexpr std::string_view kTitle = "***** RUN TIME PARAMETERS *****";
// Column handed to the labelled value lines of the section, so that their values line up; the
// commentary items use kItemColumn instead.
constexpr int kColumn = 50;
constexpr int kItemColumn = 10;
// Upper bound on the address length read from the machine data in safe_start; a larger stored
// count is cut to 12 characters.
constexpr int kMaxAddress = 12;

// Writes one statement and the blank line that sets it off. An empty text still goes through both
// calls.
void text_blank(std::string_view text)
{
    ds::line(text);
    ds::blank();
}

// Lists one commentary item under an empty label, or nothing at all when its flag is off, so the
// items chosen follow each other without gaps.
void item(long long flag, std::string_view text)
{
    if (Lt(flag))
        ds::value("", kItemColumn, text);
}

// kListingColumnHeads is the master switch: when it is off, one line says so and the item flags
// are not looked at, whatever they hold.
void commentary()
{
    if (!Lt(kListingColumnHeads)) {
        ds::line("COMMENTARY DATA WILL NOT BE OUTPUT ON LISTING");
        return;
    }
    ds::blank();
    ds::line("COMMENTARY LISTING WILL CONTAIN THE FOLLOWING");
    item(kCommentaryItem + 1, "RECORD NUMBER");
    // The coordinate flags go by place, not by axis letter. On a lathe, place 2 is Z and place 3
    // is X, so they are tested in the order 3, 2 to list X first, and place 4 is not listed.
    // Otherwise places 2, 3 and 4 are X, Y and Z.
    if (is_lathe()) {
        item(kCommentaryItem + 3, "X COORDINATE");
        item(kCommentaryItem + 2, "Z COORDINATE");
    } else {
        item(kCommentaryItem + 2, "X COORDINATE");
        item(kCommentaryItem + 3, "Y COORDINATE");
        item(kCommentaryItem + 4, "Z COORDINATE");
    }
    /* the rotary axes by their place, as the commentary editor names them */
    item(kCommentaryItem + 5, "4TH AXIS ANGLE");
    item(kCommentaryItem + 6, "5TH AXIS ANGLE");
    item(kCommentaryItem + 7, "C AXIS POSITION");
    item(kCommentaryItem + 8, "CURRENT IPM/MMPM");
    item(kCommentaryItem + 9, "CURRENT RPM");
    item(kCommentaryItem + 10, "BLOCK TIME");
}

// The first match wins: the two ISO flags, then the EIA flag, then the free text. With both the CR
// and the EIA flag set, for example, the result is the carriage return line.
std::string end_of_block()
{
    const bool cr = Lt(kIsoEobCr), lf = Lt(kIsoEobLf);
    if (cr && lf)
        return "END OF BLOCK CODE IS <CR><LF> CARRIAGE RETURN, LINE FEED";
    if (cr)
        return "END OF BLOCK CODE IS <CR> CARRIAGE RETURN ONLY";
    if (lf)
        return "END OF BLOCK CODE IS <LF> LINE FEED ONLY";
    if (Lt(kEobEia))
        return "END OF BLOCK CODE IS <EOB> EIA END OF BLOCK";
    const md::Field text = md::C(kEobText);
    // The stored length is data, so it is held between 0 and the field width: -1 gives an empty
    // text, and a length above text.w gives the whole field.
    const int n = std::clamp<int32_t>(I(kEobLength), 0, text.w);
    return "END OF BLOCK CODE IS " + std::string(text.p, static_cast<size_t>(n));
}

// ASCII is tested first and wins over the EIA flag; it returns early, so no end of block line is
// written for it. With neither flag set the tape is listed as ISO.
void punch_tape()
{
    if (Lt(kParityAscii)) {
        text_blank("PUNCH TAPE WILL BE 7 BIT ASCII NO PARITY");
        return;
    }
    text_blank(Lt(kParityEia) ? "PUNCH TAPE WILL BE EIA FORMAT RS-244 ODD PARITY"
                       : "PUNCH TAPE WILL BE ISO FORMAT RS-358 EVEN PARITY");
    text_blank(end_of_block());
}

/* The safe start sequence character, when it differs from the address of format 46. */
void safe_start()
{
    const md::Field c87 = md::C(kRestartChar);
    if (md::C(kFmtAddress + 46).equals(c87.view()))
        return;
    // The number of characters shown comes from the address length of format 46, not from the
    // restart character itself. A length of 0 or less leaves nothing between the quotes.
    const int n = std::clamp<int32_t>(I(kFmtAddressLength + 46), 0, kMaxAddress);
    const md::Field chars = md::c_area(md::c_start(87), n);
    ds::Line()
        .add("THE CHARACTER(S) \"")
        .add(chars.view())
        .add("\" WILL BE USED FOR SEQUENCE NUMBER WORD ADDRESS FOR ")
        .add("SAFE START AND ALIGNMENT BLOCKS")
        .write();
    ds::blank();
}

// The flag suppresses: set means that no sequence numbers are output for the word.
void sequence_output(long long flag, std::string_view word)
{
    text_blank(std::string(Lt(flag) ? "SEQUENCE NUMBERS WILL NOT BE OUTPUT FOR "
                                    : "SEQUENCE NUMBERS WILL BE OUTPUT FOR ") +
               std::string(word));
}

} // namespace

extern "C" void dsrntm_(void)
{
    ds::begin(kTitle);

    ds::integer_line("NUMBER OF LINES PER PAGE OF LISTING", kColumn, I(kLinesPerPage));
    ds::integer_line("NUMBER OF COLUMNS PER LINE OF LISTING", kColumn, I(kColumnsPerLine));
    commentary();
    // Ends the commentary part in both cases, since commentary() writes no closing blank of its
    // own.
    ds::blank();
    // The count means something only while its format is valid, 32 for G codes and 31 below for M
    // codes; otherwise the line and its blank are left out.
    if (ds::format_valid(32)) {
        ds::integer_line("NUMBER OF G CODES PER BLOCK", kColumn, I(kGCodesPerBlock));
        ds::blank();
    }
    ds::blank();
    if (ds::format_valid(31)) {
        ds::integer_line("NUMBER OF M CODES PER BLOCK", kColumn, I(kMCodesPerBlock));
        ds::blank();
    }

    const int32_t listing = I(kListingDevice);
    std::string device;
    // Only 0 to 3 have a text. Another value leaves device empty, and an empty statement is
    // written in its place.
    if (listing == 0)
        device = "LISTING OUTPUT BEING SUPPRESSED";
    else if (listing == 1)
        device = "LISTING OUTPUT WRITTEN TO FILE WITH EXTENSION " +
                 std::string(md::C(kListingExtension).view());
    else if (listing == 2)
        device = "LISTING OUTPUT WRITTEN TO SYSTEM LINEPRINTER";
    else if (listing == 3)
        device = "LISTING OUTPUT WRITTEN TO TERMINAL";
    text_blank(device);
    /* The listing format, one of the run time editor's three: packed, columnar, the tool list only. */
    text_blank(Lt(kListingToolsOnly) ? "LISTING OUTPUT WILL BE THE TOOL LIST ONLY"
               : Lt(kListingPacked)  ? "LISTING OUTPUT WILL BE PACKED"
                                     : "LISTING OUTPUT WILL NOT BE PACKED");

    // Handled like the listing device, except that the fixed start of the line is written even
    // when the value is not 0 to 3.
    const int32_t punch = I(kPunchOutput);
    std::string to;
    if (punch == 0)
        to = "BEING SUPPRESSED";
    else if (punch == 1)
        to = "WRITTEN TO TEXT FILE WITH EXTENSION " + std::string(md::C(kPunchExtension).view());
    else if (punch == 2)
        to = "WRITTEN TO PAPER TAPE PUNCH";
    else if (punch == 3)
        to = "WRITTEN TO DIRECT NUMERICAL CONTROL (DNC ) FILE " + std::string(md::C(kPunchFile).view());
    ds::Line().add("PUNCH TAPE OUTPUT ").add(to).write();
    ds::blank();

    // The two destinations are listed whatever devices were chosen above, even when the output is
    // suppressed.
    ds::Line().add("PAPER TAPE OUTPUT WILL BE DIRECTED TO ").add(md::C(kPunchAccess).view()).write();
    ds::blank();
    ds::Line().add("LINEPRINTER OUTPUT WILL BE DIRECTED TO ").add(md::C(kPrinterVariable).view()).write();
    ds::blank();

    punch_tape();
    safe_start();

    // Input and output units are separate flags, so a mix such as inch input with metric output is
    // listed as it stands.
    text_blank(Lt(kInputMetric) ? "ALL INPUT DIMENSIONS TO POSTPROCESSOR ARE METRIC"
                       : "ALL INPUT DIMENSIONS TO POSTPROCESSOR ARE INCH");
    text_blank(std::string("ALL DIMENSIONS OUTPUT BY THE POSTPROCESSOR ARE ") +
               (Lt(kOutputMetric) ? "METRIC" : "INCH"));
    text_blank(std::string("POSTPROCESSOR GENERATED ERROR MESSAGES WILL ") +
               (Lt(kErrorsToTerminal) ? "BE DISPLAYED TO THE TERMINAL" : "NOT BE DISPLAYED TO THE TERMINAL"));
    text_blank(std::string("IF LISTING OUTPUT DESIRED THEN POSTPROCESSOR GENERATED ERROR "
                           "MESSAGES WILL ") +
               (Lt(kErrorsToListing) ? "BE DISPLAYED ON LINEPRINTER OUTPUT"
                        : "NOT BE DISPLAYED ON LINEPRINTER OUTPUT"));

    ds::real_line("LEADER LENGTH", kColumn, M(23), 0);
    ds::real_line("TRAILER LENGTH", kColumn, M(24), 0);
    ds::blank();
    // Only 0 stands for nulls; any other value is listed as space codes.
    text_blank(std::string("LEADER PUNCHED TO TAPE WILL BE ") +
               (I(kLeaderChar) == 0 ? "NULLS (BLANK TAPE)" : "SPACE CODES"));

    // The increment, the initial number and the maximum share the decimals of format 46, so they
    // are listed to the same precision; the block count is an integer and takes none.
    const int32_t d = I(kFmtDecimals + 46);
    ds::real_line("SEQUENCE NUMBER INCREMENT", kColumn, R(kSeqIncrement), d);
    ds::integer_line("NUMBER OF BLOCKS PER SEQUENCE NUMBER", kColumn, I(kBlocksPerSequence));
    ds::real_line("INITIAL SEQUENCE NUMBER", kColumn, R(kSeqInitial), d);
    ds::real_line("MAXIMUM SEQUENCE NUMBER", kColumn, md::sequence_maximum(), d);
    ds::blank();

    // The macro lines appear only while format 49 is valid. The first argument of each call is the
    // index of the suppress flag for that word.
    if (I(kFmtValid + 49) == 1) {
        sequence_output(434, "MACALL");
        sequence_output(604, "MACST");
        sequence_output(603, "MACND");
    }
}
