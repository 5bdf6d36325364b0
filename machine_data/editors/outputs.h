/*
 * What the answers of the listing and punch control, the code formats and the output code
 * commands derive: the rules' functions (consist.cpp names each rule's entry and inputs). Each
 * function writes one entry and nothing else.
 */
#ifndef MACHINE_DATA_EDITORS_OUTPUTS_H
#define MACHINE_DATA_EDITORS_OUTPUTS_H

#include <cstdint>

namespace out {

/* LISTING AND PUNCH CONTROL (runtim.cpp): the spaces between fields stay ordered, the punch
   output's never above the listing's. */
void raise_listing_spacing(); /* I(1687) raised to the punch spacing I(1686) */
void lower_punch_spacing();   /* I(1686) lowered to the listing spacing I(1687) */

/* EVENT CODES (SYS10 CONTROLS) REQUIRED? (fmt100.cpp): register 59 is the event code register,
   in use while event codes are required (L(687)). */
bool event_codes();             /* the condition: event codes required */
void event_register_validity(); /* I(937): 1 while event codes are required, else 2 */
void event_address();           /* C(67): "( )" */
void event_address_length();    /* I(572): 3 */
void event_digits();            /* I(197): 0 */
void event_decimals();          /* I(272): 0 */
void event_zero_suppression();  /* I(347): 4 */
void event_sign_suppression();  /* I(422): 3 */
void event_point();             /* L(70): false */
void event_address_only();      /* L(220): true */

/* The output code commands (codcmd.cpp). */
bool power_valid();        /* the condition: POWER valid */
void power_register();     /* I(904): register 26 valid */
bool stop_valid();         /* the condition: STOP valid */
void stop_code_valid();    /* I(3718): code 245 valid */
bool stop_code_refused();  /* the condition: STOP valid and its code 245 not valid */
void stop_not_valid();     /* I(753): 2 */
bool opstop_valid();       /* the condition: OPSTOP valid */
void opstop_code_valid();  /* I(3717): code 244 valid */
bool unload_valid();       /* the condition: UNLOAD valid */
void unload_code_valid();  /* I(3924): code 451 valid */
bool unload_code_refused(); /* the condition: UNLOAD valid and its code 451 not valid */
void unload_off();          /* I(761): 0 */

} // namespace out

#endif
