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

#include "machine_data/model/mdnames.h"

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

/* Rules of consist.cpp for the sequence number, subroutine call and user command words: one for
   each entry their answers derive (consist.h), writing that entry and nothing else, under the
   condition named beside it. */
namespace seq {
using md::names::kFmtValid;
/* I(924): format 46 in use (1) exactly while SEQNO is valid, else 2. */
void sequence_format();
/* SEQNO is valid (the condition of the rules of its screen). */
bool seqno_valid();
/* R(1204), the largest sequence number: the largest number format 46 holds when it is 0 or above
   it (while SEQNO is valid). */
void largest_number();
/* R(1210), the increment: at most the largest number format 46 holds (while SEQNO is valid). */
void increment();
/* R(1211), the first number: at most the largest sequence number in force (while SEQNO is
   valid). */
void first_number();

/* I(872), I(873): MACST and MACND as valid as MACALL. */
template <int32_t word>
void call_word()
{
    md::I(word) = md::I(md::names::kMacallValid);
}
/* I(925..927): format 47, 48 or 49 in use (1) exactly while MACALL is valid, else 2. */
template <int32_t format>
void call_format()
{
    md::I(kFmtValid + format) = md::I(md::names::kMacallValid) == 1 ? 1 : 2;
}
/* MACALL not valid (the condition of call_format_off). */
bool macall_not_valid();
/* I(928), I(938): the repeat count's format 50 and the second number's format 60 not in use (2)
   (while MACALL is not valid). */
template <int32_t format>
void call_format_off()
{
    md::I(kFmtValid + format) = 2;
}

/* USERCM is valid (the condition of the user words' rules). */
bool usercm_valid();
/* User word n is not used (code 0) while USERCM is valid: the condition of its resets. */
template <int32_t n>
bool word_unused()
{
    return usercm_valid() && md::I(md::names::kUserWordCode + n) == 0;
}
/* A word not in use holds no data: its copies of its format's address and trailing characters
   blank, its codes of ON, OFF, LEFT and RIGHT 0.0 and its buffer 66, each entry one rule
   (while word_unused). */
template <int32_t entry>
void blank_text()
{
    md::C(entry).set("");
}
template <int32_t entry>
void zero_code()
{
    md::R(entry) = 0.0;
}
template <int32_t entry>
void first_buffer()
{
    md::I(entry) = 66;
}
/* I(878 + f), f = 66..75: user format f in use (1) exactly while a word in use (code above 0)
   has it as its buffer, else 2 (while USERCM is valid). */
template <int32_t f>
void user_format()
{
    using namespace md::names;
    bool used = false;
    for (int32_t n = 1; n <= 25; ++n)
        used = used || (md::I(kUserWordCode + n) > 0 && md::I(kUserWordFormat + n) == f);
    md::I(kFmtValid + f) = used ? 1 : 2;
}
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
