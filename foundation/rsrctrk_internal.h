/*
 * Library-internal side of resource tracking.
 */
#ifndef FOUNDATION_RSRCTRK_INTERNAL_H
#define FOUNDATION_RSRCTRK_INTERNAL_H

/* Forgets every pool (their storage went with the storage manager's areas). */
void RSRCTRK__reset_module();

/* The journal a backable pool records its changes with. The undo journal hands its two entry
   points down when it starts (UNDO_set_handler, UNDO_set_delayed_call), so that resource
   tracking needs nothing of the layers above it; the registration outlives RSRCTRK__reset_module.
   Until then nothing can be undone and a pool does what the journal does without a markpoint: a
   handler's remover runs at once and its backer never, a delayed call's function runs at once,
   then its remover. */
using RSRCTRK_step_fn = void (*)(void *data);
using RSRCTRK_journal_fn = void (*)(void *data, RSRCTRK_step_fn fn, RSRCTRK_step_fn remover);
void RSRCTRK__set_journal(RSRCTRK_journal_fn set_handler, RSRCTRK_journal_fn set_delayed_call);

#endif
