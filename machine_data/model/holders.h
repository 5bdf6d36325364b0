/*
 * Formats that more than one setting outputs: which setting holds a word-address format now, so
 * that an editor that would write it for a setting of its own leaves it instead.
 *
 * One setting, one entry: several formats have a meaning of their own besides the one their
 * editor gives them, by the machine kind or by what another command outputs. A setting holds its
 * format only while it is in use (its command valid, its machine kind the current one):
 *
 *   format 14        a four-axis wire EDM's wire height (its set-up's distance parameter, L(730));
 *                    CYCLE's step modifier, while CYCLE is valid and its STEP outputs the modifier
 *                    (I(130) 2, or 3 for SWINC);
 *   I(683), 12       the constant surface speed's start-up radius or diameter and its maximum RPM
 *                    in the one CSS block, while CSS is in use (css_uses_format, mdnames.h);
 *   formats 21, 22   a wire EDM's secondary axes, while its axis count I(1709) is set;
 *   format 22        a punch's ATANGL, while its punch cycles are valid (ATANGL's answer is then
 *                    the format's validity, I(900));
 *   formats 21, 22   THREAD's FINE modifier (21) and variable lead (22), while THREAD is valid
 *                    with FINE, DECR or INCR valid;
 *   formats 21, 22   CUTCOM's I,J start-up (21, 22), P,Q vectors (21, 22) and P code (21), while
 *                    CUTCOM is valid with that type;
 *   format 16        a punch's punch diameter, while its punch cycles output radius and angle
 *                    (I(1424) = 3); CYCLE's BORE/NODRAG and BORE/BACK parameter, while CYCLE is
 *                    valid and one of them is output (I(956), I(957));
 *   formats 4, 5, 6  that punch's nibble radius, start angle and delta angle.
 *
 * An editor asks for a format in its own name (By): its own settings never hold a format against
 * it. Where it would take the format (make it valid for itself, give it an address, open its
 * editor) it calls may_take, which says in one line that the format stays with its holder; where
 * it would only make the format not valid it asks holder and leaves the format without a word.
 */
#ifndef MACHINE_DATA_MODEL_HOLDERS_H
#define MACHINE_DATA_MODEL_HOLDERS_H

#include <cstdint>
#include <string_view>

namespace hold {

/* The editor that asks, by its command or screen. */
enum class By : uint8_t { cycle, punch, thread, cutcom, axes, edm, circular, motion };

/* The setting other than by's own that holds format k now, named as the in-use line names it
   ("WIRE HEIGHT DISTANCE PARAMETER", "THREAD VARIABLE LEAD", ...); empty when none does. */
std::string_view holder(int32_t k, By by);

/* Whether by may write format k for a setting of its own: true when no other setting holds it;
   otherwise prints the line "FORMAT k IS IN USE FOR <holder>; <editor> LEAVES IT UNCHANGED"
   and returns false. */
bool may_take(int32_t k, By by);

/* Prints the line that says format k stays with its holder, for an editor that leaves it. */
void say_in_use(int32_t k, std::string_view holder, std::string_view editor);

} // namespace hold

#endif
