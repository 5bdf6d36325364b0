/*
 * The editors of the postprocessor commands (major words), run from the command selection of the
 * postprocessor command menu (commds_), and the sub-editors they share. Each takes no arguments,
 * edits the working machine data arrays in place and returns nothing; most first offer the
 * validity of their word (valid_) and go on only when it is left valid.
 */
#ifndef MACHINE_DATA_EDITORS_COMMANDS_H
#define MACHINE_DATA_EDITORS_COMMANDS_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The command menu's own screens. */
void mjrwrd_(void); /* the seven pages of the validation summary */
/* One page of the summary: n items (the words and ENTRY COMPLETE, at most 15) after the title in
   items, each item_len characters wide; k holds the n - 1 words' k (state I(751 + k)) in item
   order. */
void mwvlid_(const int32_t *n, const char *items, const int32_t *k, md_ftnlen item_len);

/* Output code commands. */
void air100_(void); /* AIR */
void saf100_(void); /* SAFETY */
void tsk100_(void); /* TLSTCK */
void pow100_(void); /* POWER */
void rst100_(void); /* RESET */
void ret100_(void); /* RETRCT */
void stp100_(void); /* STOP */
void osp100_(void); /* OPSTOP */
void uld100_(void); /* UNLOAD */
void lnt100_(void); /* LINTOL */
void ldr100_(void); /* LEADER */

/* Program end, rewind, end of tape and escape codes. */
void end100_(void); /* END */
void rwd100_(void); /* REWIND */
void end200_(void); /* end-of-tape characters */
void end300_(void); /* user-defined end-of-tape codes */
void fin100_(void); /* FINI */
void ins100_(void); /* INSERT, also the control in/out codes of the initial codes */

/* Initial codes (also PARTNO) and their sub-editors. */
void hed110_(void); /* man-readable tape header */
void hed120_(void); /* rewind stop code */
void hed130_(void); /* program id */
void hed140_(void); /* header blocks */
void hed150_(void); /* tool definition block */

/* Run time options: the punch code parity and end of block (from ioset_). */
void eobset_(void);

/* Commands whose editors are written in their own modules. */
void chk100_(void); /* CHECK */
void clm100_(void); /* CLAMP */
void col100_(void); /* COOLNT */
void ccm100_(void); /* CUTCOM */
void cyc100_(void); /* CYCLE */
void dly100_(void); /* DELAY */
void fed100_(void); /* FEDRAT */
void fed101_(void); /* FEDRAT on a wire EDM */
void fls100_(void); /* FLUSH */
void frm100_(void); /* FROM */
void ldt100_(void); /* LOAD */
void ldw100_(void); /* LOAD/WIRE on a wire EDM */
void mac100_(void); /* MACALL */
void rot100_(void); /* ROTATE */
void sel100_(void); /* SELECT */
void seq100_(void); /* SEQNO */
void set100_(void); /* SET */
void set210_(void); /* SET/SWITCH codes, from SET */
void slo100_(void); /* SLOWDN */
void spn100_(void); /* SPINDL */
void stn100_(void); /* STAN */
void thd100_(void); /* THREAD */
void tmk100_(void); /* TMARK */
void tur100_(void); /* TURRET */
void usr100_(void); /* USERCM */
void zro100_(void); /* ZERO */

#ifdef __cplusplus
} /* extern "C" */

#include <cstdint>
#include <string_view>

namespace cmd {
/* Offers the validity of a major word (valid_ on I(entry), titled by the word); true when the
   word is left valid (1). The editor's visit begins here (ed::begin): the validity answered is an
   answer of the visit, which the rules follow at the next settle. */
bool word_valid(std::string_view word, int32_t entry);

/* The first step of a command editor that does not serve wire EDM machines (on_wire_edm), or
   serves only them: on a machine it does not serve it writes its message line and, when its word
   is valid, makes the word not valid (2; validity entry 0: none) and a functional group not valid
   (0: none). A word already not valid or ignored stays as it is. */
struct Refusal {
    bool on_wire_edm;
    std::string_view message;
    int32_t validity;
    int32_t group;
};
/* True when the editor refuses the machine (and has said so). */
bool refused(const Refusal &r);
/* What the refusal writes, without its message, on a machine the command does not serve: the
   machine is then as the refusal would leave it, so that it has nothing to change. */
void as_refused(const Refusal &r);

/* FLUSH not valid on a machine that is not a wire EDM, as its refusal leaves it (a rule of
   consist.cpp). */
void flush_refused();
} // namespace cmd

/* Rules of consist.cpp for the sequence number, subroutine call and user command words. */
namespace seq {
/* Format 46 in use (I(924) 1) exactly while SEQNO is valid, else 2. */
void sequence_format();
/* After format 46's digits or decimals changed: a default increment and first number of 10 made
   to fit a format of fewer than 3 whole digits, and the numbers held to the format and to each
   other (a largest number of 0 stays unset). */
void sequence_numbers();
/* MACST and MACND as valid as MACALL, and with it formats 47 to 49 in use; MACALL not valid, not
   formats 47 to 50 and 60 either. */
void call_words();
/* A user word whose code is 0 holds no data: blank copies of its format's characters, codes 0.0,
   buffer 66. */
void unused_words();
/* While USERCM is valid, the user formats 66 to 75 are in use exactly for the buffers of the
   words in use. */
void user_formats();
} // namespace seq
namespace thd {
/* While THREAD is valid, the formats its answers use are valid: the lead's 19 and, for I and K
   (I(712) = 1), 20 (E or F makes 20 not valid); FINE's 21 while FINE is valid and the variable
   lead modifier's working copy 22 while INCR or DECR is valid, unless another setting holds the
   format (holders.h). Nothing while THREAD is not valid. A rule's function (consist.h). */
void derive_thread_formats();
/* While SLOWDN is valid: its own word, format 53, valid unless the slowdown codes are G codes
   (I(1403) = 1), which make it not valid. A rule's function (consist.h). */
void derive_slowdown_format();
} // namespace thd
#endif

#endif
