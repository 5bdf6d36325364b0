/*
 * Initial codes (hed100_), item 8 of the edit menu and the editor of the PARTNO command: what the
 * postprocessor writes at the start of the tape or file.
 *
 * The screen shows and opens: the man-readable tape header (hed110_, L(448) suppresses it), the
 * rewind stop code I(1035) (hed120_; choosing the user-defined one opens the user-defined initial
 * strings C(95), C(96), their lengths I(1036), I(1037) and L(462)), the program id strings C(97),
 * C(98) with their lengths I(1038), I(1039) (hed130_), the header block lines C(1095..1104) and
 * their number I(7904) (hed140_), the tool definition block C(1105) (hed150_), the control in/out
 * codes (the INSERT editor), the alignment block character C(87) with where it is valid (L(836),
 * L(837), L(843)) and the program start character C(1106) (used when L(844)).
 *
 * Lengths and the header line count are stored as entered (the count only from 0 to 10, line
 * numbers only from 1 to 10); where one is used as "the first n characters" or as a number of
 * lines it is held to its field (24 characters) or to the 10 lines there are. Header lines and
 * the tool definition block are printed with their control characters escaped.
 *
 * Header block lines are moved like a list: line "source" goes to place "destination" and the
 * lines between move one place toward the source's old place (3 to 1 turns A, B, C into C, A, B;
 * 1 to 3 into B, C, A).
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using scr::A1;
using scr::A2;
using scr::Int;
using scr::Log;
using scr::Text;

constexpr int kHeaderLines = 10;
constexpr int32_t kFirstHeaderLine = 1095; /* line j is C(1094 + j) */
constexpr int kValueWidth = 24;

/* The first n characters of a text entry, n held to 0..its width. */
std::string_view first_chars(int32_t entry, int32_t n)
{
    const md::Field f = md::C(entry);
    return f.view().substr(0, static_cast<size_t>(std::clamp(n, 0, f.w)));
}

/* ---- PARTNO -------------------------------------------------------------------------------- */

constexpr scr::Item kPartnoItems[] = {
    scr::toggle("SHOULD MAN-READABLE TAPE HEADER BE SUPPRESED?", Log(448)),
    scr::exit_item(),
};
constexpr scr::Screen kPartno{.title = "     PARTNO", .items = kPartnoItems};

/* ---- rewind stop code ---------------------------------------------------------------------- */

constexpr std::string_view kRewindStopItems[] = {
    "REWIND STOP WITH END-OF-BLOCK", "REWIND STOP WITHOUT END-OF-BLOCK", "END-OF-BLOCK CODE ONLY",
    "NONE", "OTHER (USER-DEFINED)",
};
constexpr scr::Menu kRewindStopMenu{
    .title = "     REWIND STOP CODE", .items = kRewindStopItems, .clear = true};
constexpr int kUserDefined = 5;

constexpr auto kIsoInitial = scr::wide<220>(
    "     DEFINE THE INITIAL ISO(RS-358) CHARACTER     STRING.  SPECIFY UNPRINTABLE CHARACTERS BY "
    "ENCLOS-ING THEIR 3-DIGIT OCTAL VALUE IN ANGLE BRACKETS   (EXAMPLE: ESCAPE = <033>). DO NOT "
    "INCLUDE THE END-OF-BLOCK CHARACTER.");
constexpr auto kIsoInitialLength = scr::wide<130>(
    "     SPECIFY THE LENGTH OF THE INITIAL ISO CHARAC-TER STRING (LENGTH = NUMBER OF "
    "CHARACTERS.        EXAMPLE: LENGTH OF <033> = 5).");
constexpr auto kEiaInitial = scr::wide<224>(
    "     DEFINE THE INITIAL EIA(RS-244) CHARACTER     STRING.  SPECIFY UNPRINTABLE CHARACTERS BY "
    "ENCLOS-ING THEIR 3-DIGIT OCTAL VALUE IN ANGLE BRACKETS   (EXAMPLE: UPPER CASE = <054>). "
    "DO NOT INCLUDE THE END-OF-BLOCK CHARACTER.");
constexpr auto kEiaInitialLength = scr::wide<130>(
    "     SPECIFY THE LENGTH OF THE INITIAL EIA CHARAC-TER STRING (LENGTH = NUMBER OF "
    "CHARACTERS.        EXAMPLE: LENGTH OF <054> = 5).");
constexpr auto kInitialEndOfBlock =
    scr::wide<70>("    SHOULD AN END-OF-BLOCK  CODE BE OUTPUT WITH THE INITIAL CHARACTER?");

constexpr scr::Item kUserInitialItems[] = {
    scr::text("INITIAL ISO(RS-358) CHARACTER STRING", Text(95), false).titled(kIsoInitial),
    scr::number("LENGTH OF INITIAL ISO CHARACTER STRING", Int(kIsoInitLength)).titled(kIsoInitialLength),
    scr::text("INITIAL EIA(RS-244) CHARACTER STRING", Text(96), false).titled(kEiaInitial),
    scr::number("LENGTH OF INITIAL EIA CHARACTER STRING", Int(kEiaInitLength)).titled(kEiaInitialLength),
    scr::yes_no("SHOULD END-OF-BLOCK CODE BE OUTPUT?", Log(kInitialEob)).titled(kInitialEndOfBlock),
    scr::exit_item(),
};
constexpr scr::Screen kUserInitial{.title = "     USER-DEFINED INITIAL CODES",
                                   .items = kUserInitialItems};

/* ---- program id ---------------------------------------------------------------------------- */

constexpr auto kIsoId = scr::wide<176>(
    "     DEFINE THE ISO(RS-358) PROGRAM ID CHARACTER  STRING.  SPECIFY UNPRINTABLE CHARACTERS BY "
    "ENCLOS-ING THEIR 3-DIGIT OCTAL VALUE IN ANGLE BRACKETS.  (EXAMPLE: ESCAPE = <033>).");
constexpr auto kIsoIdLength = scr::wide<188>(
    "    SPECIFY THE LENGTH OF THE ISO PROGRAM ID CHAR-ACTER STRING (LENGTH = NUMBER OF "
    "CHARACTERS, NOT  INCLUDING THE PROGRAM NAME/NUMBER. EXAMPLES:      LENGTH OF $ = 1; "
    "LENGTH OF <033> = 5).");
constexpr auto kEiaId = scr::wide<180>(
    "     DEFINE THE EIA(RS-244) PROGRAM ID CHARACTER  STRING.  SPECIFY UNPRINTABLE CHARACTERS BY "
    "ENCLOS-ING THEIR 3-DIGIT OCTAL VALUE IN ANGLE BRACKETS.  (EXAMPLE: UPPER CASE = <054>).");
constexpr auto kEiaIdLength = scr::wide<188>(
    "    SPECIFY THE LENGTH OF THE EIA PROGRAM ID CHAR-ACTER STRING (LENGTH = NUMBER OF "
    "CHARACTERS, NOT  INCLUDING THE PROGRAM NAME/NUMBER. EXAMPLES:      LENGTH OF % = 1; "
    "LENGTH OF <054> = 5).");

constexpr scr::Item kProgramIdItems[] = {
    scr::text("ISO(RS-358) ID CHARACTER STRING", Text(97), false).titled(kIsoId),
    scr::number("LENGTH OF ISO ID CHARACTER STRING", Int(1038)).titled(kIsoIdLength),
    scr::text("EIA(RS-244) ID CHARACTER STRING", Text(98), false).titled(kEiaId),
    scr::number("LENGTH OF EIA ID CHARACTER STRING", Int(1039)).titled(kEiaIdLength),
    scr::exit_item(),
};
constexpr scr::Screen kProgramId{.title = "     PROGRAM ID", .items = kProgramIdItems};

/* ---- header blocks ------------------------------------------------------------------------- */

constexpr std::string_view kHeaderBlocks = "HEADER BLOCKS";
constexpr std::string_view kNoHeaderBlocks = "NO HEADER BLOCKS";
constexpr std::string_view kLineNumber = "ENTER DATA BLOCK LINE NUMBER";

/* The listing above the header block screen: every line in use, numbered. */
void print_header_blocks(scr::Ctx &)
{
    std::printf("%.*s\n\n", static_cast<int>(kHeaderBlocks.size()), kHeaderBlocks.data());
    const int32_t count = std::min<int32_t>(I(kHeaderBlockCount), kHeaderLines);
    if (count < 1)
        std::printf("%.*s\n", static_cast<int>(kNoHeaderBlocks.size()), kNoHeaderBlocks.data());
    for (int j = 1; j <= count; ++j)
        std::printf("%2d ) %s\n", j,
                    console_printable(md::C(kFirstHeaderLine - 1 + j).view()).c_str());
}

/* Item 1: a line number (kept as the screen's A1 when it names a line), then that line. */
void enter_header_line(scr::Ctx &c)
{
    const int32_t j = scr::ask_int(scr::label(kLineNumber), c.arg[0]);
    if (j < 1 || j > kHeaderLines)
        return;
    c.arg[0] = j;
    const md::Field line = md::C(kFirstHeaderLine - 1 + j);
    scr::ask_text(scr::label(c.it->text), line.view(), line, false);
}

/* The move screen: source A1, destination A2; its item 3 moves and leaves, item 4 leaves. */
constexpr int kMoveItem = 3;

bool move_on_leaving(scr::Ctx &c)
{
    if (c.item != kMoveItem)
        return true;
    const int from = c.arg[0], to = c.arg[1];
    std::array<std::string, kHeaderLines> lines;
    for (int j = 1; j <= kHeaderLines; ++j)
        lines[static_cast<size_t>(j - 1)] = std::string(md::C(kFirstHeaderLine - 1 + j).view());
    auto at = [&](int j) { return lines.begin() + (j - 1); };
    if (from < to)
        std::rotate(at(from), at(from) + 1, at(to) + 1);
    else if (from > to)
        std::rotate(at(to), at(from), at(from) + 1);
    for (int j = 1; j <= kHeaderLines; ++j)
        md::C(kFirstHeaderLine - 1 + j).set(lines[static_cast<size_t>(j - 1)]);
    return true;
}

constexpr scr::Limits kLine{1, kHeaderLines, scr::Limits::ignore};
constexpr scr::Limits kLineCount{0, kHeaderLines, scr::Limits::ignore};

constexpr scr::Item kMoveItems[] = {
    scr::number("HEADER BLOCK LINE TO BE MOVED", Int::of(A1), kLine),
    scr::number("DESTINATION HEADER BLOCK LINE", Int::of(A2), kLine),
    scr::exit_item("MOVE HEADER BLOCK LINE"),
    scr::exit_item("TERMINATE"),
};
constexpr scr::Screen kMove{
    .title = "     MOVE HEADER BLOCK", .items = kMoveItems, .leave = move_on_leaving};

void move_header_line(scr::Ctx &)
{
    scr::Ctx c;
    c.arg[0] = 1;
    c.arg[1] = 1;
    scr::run(kMove, c);
}

constexpr scr::Item kHeaderItems[] = {
    scr::number("ENTER DATA FOR HEADER BLOCK LINE", Int::of(A1)).acts(enter_header_line),
    scr::number("NUMBER OF HEADER BLOCK LINES", Int(kHeaderBlockCount), kLineCount),
    scr::sub("MOVE HEADER BLOCK LINE", move_header_line),
    scr::exit_item(),
};
constexpr scr::Screen kHeader{.title = "     EDIT HEADER BLOCK",
                              .items = kHeaderItems,
                              .clear = false,
                              .before = print_header_blocks};

/* ---- tool definition block ----------------------------------------------------------------- */

void print_tool_definition(scr::Ctx &)
{
    std::printf("\n\n\n) %s\n", console_printable(md::C(kToolDefBlock).view()).c_str());
}

constexpr scr::Item kToolDefinitionItems[] = {
    scr::text("ENTER DATA FOR TOOL DEFINITION BLOCK", Text(kToolDefBlock), false),
    scr::exit_item(),
};
constexpr scr::Screen kToolDefinition{.title = "     EDIT TOOL DEFINITION BLOCK",
                                      .items = kToolDefinitionItems,
                                      .clear = false,
                                      .plain = true,
                                      .before = print_tool_definition};

/* ---- the initial codes screen -------------------------------------------------------------- */

constexpr scr::Shown kPartnoTexts[] = {{1, "NONE"}};
constexpr scr::Map kPartnoShown{kPartnoTexts, "MAN READABLE"};
constexpr scr::Shown kRewindStopTexts[] = {{1, "RWS WITH EOB"}, {2, "RWS WITHOUT EOB"},
                                           {3, "END-OF-BLOCK"}, {4, "NONE"},
                                           {5, "USER-DEFINED"}};
constexpr scr::Map kRewindStopShown{kRewindStopTexts, ""};
/* Control in/out codes by 2 for INSERT (L(757)) plus 1 for PPRINT (I(2144) = 1). */
constexpr scr::Shown kControlTexts[] = {
    {3, "INSERT - PPRINT"}, {2, "INSERT"}, {1, "PPRINT"}, {0, "NONE"}};
constexpr scr::Map kControlShown{kControlTexts, ""};
constexpr std::string_view kIdSeparator = "/";
constexpr std::string_view kNotUsed = "NOT USED";
constexpr std::string_view kProgramStartTitle = "OUTPUT IN FIRST BLOCK and AFTER END";

std::string program_id_value(scr::Ctx &)
{
    std::string v(first_chars(97, I(1038)));
    v += kIdSeparator;
    v += first_chars(98, I(1039));
    return v.substr(0, kValueWidth);
}

std::string header_count_value(scr::Ctx &)
{
    if (I(kHeaderBlockCount) < 1)
        return std::string(kNoHeaderBlocks);
    return scr::int_string(I(kHeaderBlockCount), kValueWidth);
}

std::string control_codes_value(scr::Ctx &)
{
    return std::string(scr::map_text(kControlShown, (Lt(kInsertTranslation) ? 2 : 0) + (I(kPprintTranslation) == 1 ? 1 : 0)));
}

std::string program_start_value(scr::Ctx &)
{
    return Lt(844) ? std::string(md::C(1106).view()) : std::string(kNotUsed);
}

void program_start(scr::Ctx &c)
{
    md::set_L(844, scr::ask_yes_no(kProgramStartTitle, Lt(844), false));
    if (!Lt(844))
        return;
    const md::Field f = md::C(1106);
    scr::ask_text(scr::label(c.it->text), f.view(), f, false);
}

constexpr scr::Item kAlignmentItems[] = {
    scr::toggle("VALID FOR TMARK", Log(kAlignTmark)),
    scr::toggle("VALID FOR TOOL CHANGE", Log(kAlignToolChange)),
    scr::toggle("VALID FOR HEADER BLOCKS", Log(843)),
    scr::exit_item(),
};
constexpr scr::Screen kAlignment{.title = "CHARACTER FOR ALIGNMENT (RESTART) BLOCK",
                                 .items = kAlignmentItems};

void alignment_validity(scr::Ctx &)
{
    scr::run(kAlignment);
}

constexpr scr::Item kInitialItems[] = {
    scr::sub("PARTNO", hed110_, Log(448), kPartnoShown),
    scr::sub("REWIND STOP CODE", hed120_, Int(kRewindStop), kRewindStopShown),
    scr::sub("PROGRAM ID", hed130_, program_id_value),
    scr::sub("HEADER BLOCKS", hed140_, header_count_value),
    scr::sub("TOOL DEFINITION BLOCK", hed150_, Text(kToolDefBlock)).when_blank("NOT DEFINED"),
    scr::sub("CONTROL IN/OUT CODES", ins100_, control_codes_value),
    scr::text("CHARACTER FOR ALIGNMENT (RESTART) BLOCK", Text(kRestartChar), false).then(alignment_validity),
    scr::sub("CHARACTER FOR PROGRAM START(AGIE)", program_start, program_start_value),
    scr::exit_item(),
};
constexpr scr::Screen kInitial{
    .title = "     INITIAL CODES", .items = kInitialItems, .dflt = scr::always(9)};

} // namespace

extern "C" {

void hed100_(void) { scr::run(kInitial); }

void hed110_(void) { scr::run(kPartno); }

void hed120_(void)
{
    if (scr::set_by_menu(kRewindStopMenu, &I(kRewindStop)) == kUserDefined)
        scr::run(kUserInitial);
}

void hed130_(void) { scr::run(kProgramId); }

void hed140_(void)
{
    scr::Ctx c;
    c.arg[0] = 1;
    scr::run(kHeader, c);
}

void hed150_(void) { scr::run(kToolDefinition); }

} // extern "C"
