/*
 * Program end, rewind, end-of-tape and escape code editors: the major words END (end100_),
 * REWIND (rwd100_), FINI (fin100_) and INSERT (ins100_), and the two end-of-tape sub-editors that
 * END and REWIND share (end200_, end300_).
 *
 * END and REWIND are one screen with their own word validity (I(752), I(782)), title and M code
 * (codes 242, 243); both edit the same end-of-tape characters I(1045) (1 none, 2 and 3 the rewind
 * stop code with or without end of block, 4 user-defined, whose strings and lengths end300_
 * edits) and the same end message I(1634), so a change made from one is what the other shows.
 * FINI chooses the code output at FINI, I(8008) (0 none, 1 END's, 2 REWIND's). INSERT sets the
 * escape strings of the two tape codes (C(99)..C(102), lengths I(1041)..I(1044)) and whether
 * parentheses are translated in INSERT (L(757)) and PPRINT (I(2144) = 1; any other value is
 * "no", and the switch turns it into 1) commands; the initial codes editor opens it too.
 *
 * The strings are stored as typed and their lengths as entered: the postprocessor reads them,
 * these editors only keep them. Long labels are kept as the 50-character lines they are printed
 * in.
 */
#include <cstdint>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

namespace {

using md::I;
using namespace md::names;
using scr::Int;
using scr::Log;
using scr::Text;

/* ---- END and REWIND ------------------------------------------------------------------------ */

constexpr scr::Shown kEndOfTapeTexts[] = {{1, "NO"}};
constexpr scr::Map kEndOfTapeNeeded{kEndOfTapeTexts, "YES"};

constexpr scr::Shown kMessageTexts[] = {{1, "WITH M CODE"}, {2, "WITHOUT M CODE"}};
constexpr scr::Map kMessage{kMessageTexts, ""};
constexpr std::string_view kMessageItems[] = {"END MESSAGE WITH M CODE",
                                              "END MESSAGE WITHOUT M CODE"};
constexpr scr::Menu kMessageMenu{.title = {}, .items = kMessageItems, .clear = true};

constexpr scr::Item end_of_tape_item()
{
    return scr::sub("ARE END-OF-TAPE/END-OF-FILE CHARACTERS NEEDED?", end200_, Int(kEndOfTape),
                    kEndOfTapeNeeded);
}
constexpr scr::Item message_item()
{
    return scr::choice("END MESSAGE WITH OR WITHOUT M CODE?", Int(1634), kMessage, kMessageMenu);
}

constexpr scr::Item kEndItems[] = {
    scr::code("M-CODE FOR END", Int::constant(242)),
    end_of_tape_item(),
    message_item(),
    scr::exit_item(),
};
constexpr scr::Screen kEnd{.title = "    PROGRAM END AND END-OF-TAPE CODES", .items = kEndItems};

constexpr scr::Item kRewindItems[] = {
    scr::code("M-CODE FOR REWIND", Int::constant(243)),
    end_of_tape_item(),
    message_item(),
    scr::exit_item(),
};
constexpr scr::Screen kRewind{.title = "    PROGRAM REWIND AND END-OF-TAPE CODES",
                              .items = kRewindItems};

/* ---- end-of-tape characters ---------------------------------------------------------------- */

constexpr std::string_view kEndOfTapeItems[] = {
    "NONE",
    "REWIND STOP CODE WITH END-OF-BLOCK",
    "REWIND STOP CODE WITHOUT END-OF-BLOCK",
    "OTHER (USER-DEFINED)",
};
constexpr scr::Menu kEndOfTapeMenu{
    .title = "     DEFINE CHARACTER(S) FOR END-OF-TAPE", .items = kEndOfTapeItems, .clear = true};
constexpr int32_t kUserDefined = 4;

constexpr auto kIsoEndOfTape = scr::lines50("     DEFINE THE CHARACTER STRING FOR THE ISO",
                                            "(RS-358)  END-OF-TAPE/END-OF-FILE CODE.",
                                            "USE LEFT AND RIGHT PARENTHESIS FOR CONTROL-OUT AND",
                                            "CONTROL-IN  CODES, RESPECTIVELY.  SPECIFY UNPRINT-",
                                            "ABLE CHARACTERS BY ENCLOSING THEIR 3-DIGIT OCTAL",
                                            "CODE IN ANGLE BRACKETS (EXAMPLE: END-OF-TRANSMISS-",
                                            "ION = <204>).  DO NOT INCLUDE END-OF-BLOCK CODE.");
constexpr auto kEiaEndOfTape = scr::lines50("     DEFINE THE CHARACTER STRING FOR THE EIA",
                                            "(RS-244)  END-OF-TAPE/END-OF-FILE CODE.",
                                            "USE LEFT AND RIGHT PARENTHESIS FOR CONTROL-OUT AND",
                                            "CONTROL-IN  CODES, RESPECTIVELY.  SPECIFY UNPRINT-",
                                            "ABLE CHARACTERS BY ENCLOSING THEIR 3-DIGIT OCTAL",
                                            "CODE IN ANGLE BRACKETS (EXAMPLE: END-OF-TRANSMISS-",
                                            "ION = <054>).  DO NOT INCLUDE END-OF-BLOCK CODE.");
constexpr auto kSequenceNumber =
    scr::wide<70>("SHOULD A SEQUENCE NUMBER BE OUTPUT WITH THE END-OF-TAPE CHARACTERS?");
constexpr auto kEndOfBlock =
    scr::wide<70>("SHOULD AN END-OF-BLOCK CODE BE OUTPUT WITH THE END-OF-TAPE CHARACTERS?");

constexpr scr::Item kUserEndOfTapeItems[] = {
    scr::text("ISO(RS-358) END-OF-TAPE CHARACTER STRING", Text(103), false).titled(kIsoEndOfTape),
    scr::number("LENGTH OF ISO END-OF-TAPE CHARACTER STRING", Int(kIsoEndLength))
        .titled("SPECIFY THE LENGTH OF THE ISO END-OF-TAPE CHARACT-ER STRING (LENGTH = NUMBER OF "
                "CHARACTERS. EXAMPLE:LENGTH OF <204> = 5)."),
    scr::text("EIA(RS-244) END-OF-TAPE CHARACTER STRING", Text(104), false).titled(kEiaEndOfTape),
    scr::number("LENGTH OF EIA END-OF-TAPE CHARACTER STRING", Int(kEiaEndLength))
        .titled("SPECIFY THE LENGTH OF THE EIA END-OF-TAPE CHARACT-ER STRING (LENGTH = NUMBER OF "
                "CHARACTERS. EXAMPLE:LENGTH OF <054> = 5)."),
    scr::yes_no("SHOULD A SEQUENCE NUMBER BE OUTPUT?", Log(kEndSequence)).titled(kSequenceNumber).cleared(),
    scr::yes_no("SHOULD AN END-OF-BLOCK CODE BE OUTPUT?", Log(kEndEob)).titled(kEndOfBlock).cleared(),
    scr::exit_item(),
};
constexpr scr::Screen kUserEndOfTape{.title = "     USER-DEFINED END-OF-TAPE CODES",
                                     .items = kUserEndOfTapeItems};

/* ---- FINI ------------------------------------------------------------------------------------ */

constexpr std::string_view kFiniItems[] = {"NONE", "END", "REWIND"};
constexpr int32_t kFiniStores[] = {0, 1, 2};
constexpr scr::Menu kFiniMenu{
    .title = "    OUTPUT CODE AT FINI", .items = kFiniItems, .stores = kFiniStores};

/* ---- INSERT ---------------------------------------------------------------------------------- */

/* PPRINT's switch shows YES for 1 and NO for any other value, and turns what it shows into the
   other: YES into 0, NO (whatever value shows it) into 1. */
constexpr int32_t kPprintYes = 1;
constexpr scr::Shown kPprintTexts[] = {{kPprintYes, "YES"}};
constexpr scr::Map kPprint{kPprintTexts, "NO"};

constexpr auto kIsoOut = scr::lines50("     DEFINE THE CHARACTER STRING FOR ISO (RS-358)",
                                      "CONTROL-OUT CODE. SPECIFY UNPRINTABLE CHARACTERS",
                                      "BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE",
                                      "BRACKETS (EXAMPLE: ESCAPE = <033>).");
constexpr auto kIsoIn = scr::lines50("     DEFINE THE CHARACTER STRING FOR ISO (RS-358)",
                                     "CONTROL-IN  CODE. SPECIFY UNPRINTABLE CHARACTERS",
                                     "BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE",
                                     "BRACKETS (EXAMPLE: ESCAPE = <033>).");
constexpr auto kEiaOut = scr::lines50("     DEFINE THE CHARACTER STRING FOR EIA (RS-244)",
                                      "CONTROL-OUT CODE. SPECIFY UNPRINTABLE CHARACTERS",
                                      "BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE",
                                      "BRACKETS (EXAMPLE: UPPER CASE = <054>).");
constexpr auto kEiaIn = scr::lines50("     DEFINE THE CHARACTER STRING FOR EIA (RS-244)",
                                     "CONTROL-IN  CODE. SPECIFY UNPRINTABLE CHARACTERS",
                                     "BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE",
                                     "BRACKETS (EXAMPLE: UPPER CASE = <054)).");

constexpr scr::Item kInsertItems[] = {
    scr::toggle(R"t(TRANSLATE "(" AND ")" FOR INSERT COMMANDS)t", Log(kInsertTranslation)),
    scr::toggle(R"t(TRANSLATE "(" AND ")" FOR PPRINT COMMANDS)t", Int(kPprintTranslation), scr::Step::zero_or,
                kPprint)
        .with(kPprintYes),
    scr::text("ISO(RS-358) CONTROL-OUT CHARACTER STRING", Text(99), false).titled(kIsoOut),
    scr::number("LENGTH OF ISO CONTROL-OUT CHARACTER STRING", Int(kIsoControlOutLength))
        .titled("SPECIFY THE LENGTH OF THE ISO CONTROL-OUT CHARACT-ER STRING (LENGTH = NUMBER OF "
                "CHARACTERS. EXAMPLE:LENGTH OF <033> = 5)."),
    scr::text("ISO(RS-358) CONTROL-IN CHARACTER STRING", Text(100), false).titled(kIsoIn),
    scr::number("LENGTH OF ISO CONTROL-IN CHARACTER STRING", Int(kIsoControlInLength))
        .titled("SPECIFY THE LENGTH OF THE ISO CONTROL-IN  CHARACT-ER STRING (LENGTH = NUMBER OF "
                "CHARACTERS. EXAMPLE:LENGTH OF <033> = 5)."),
    scr::text("EIA(RS-244) CONTROL-OUT CHARACTER STRING", Text(101), false).titled(kEiaOut),
    scr::number("LENGTH OF EIA CONTROL-OUT CHARACTER STRING", Int(kEiaControlOutLength))
        .titled("SPECIFY THE LENGTH OF THE EIA CONTROL-OUT CHARACT-ER STRING (LENGTH = NUMBER OF "
                "CHARACTERS. EXAMPLE:LENGTH OF <054> = 5)."),
    scr::text("EIA(RS-244) CONTROL-IN CHARACTER STRING", Text(102), false).titled(kEiaIn),
    scr::number("LENGTH OF EIA CONTROL-IN CHARACTER STRING", Int(kEiaControlInLength))
        .titled("SPECIFY THE LENGTH OF THE EIA CONTROL-IN  CHARACT-ER STRING (LENGTH = NUMBER OF "
                "CHARACTERS. EXAMPLE:LENGTH OF <054> = 5)."),
    scr::exit_item(),
};
constexpr scr::Screen kInsert{.title = "ESCAPE CODES -- CONTROL-OUT AND CONTROL-IN",
                              .items = kInsertItems};

} // namespace

extern "C" {

void end100_(void)
{
    if (cmd::word_valid("END", 752))
        scr::run(kEnd);
}

void rwd100_(void)
{
    if (cmd::word_valid("REWIND", 782))
        scr::run(kRewind);
}

void end200_(void)
{
    scr::set_by_menu(kEndOfTapeMenu, &I(kEndOfTape));
    if (I(kEndOfTape) == kUserDefined)
        end300_();
}

void end300_(void) { scr::run(kUserEndOfTape); }

void fin100_(void) { scr::set_by_menu(kFiniMenu, &I(8008)); }

void ins100_(void) { scr::run(kInsert); }

} // extern "C"
