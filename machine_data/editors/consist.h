/*
 * What the editors derive, made consistent where no answer gives a reason: a new file once its
 * units are settled, a file of an older version once it is upgraded, and a machine whose kind was
 * changed. An editor derives its entries only when an answer of a visit changes what they derive
 * from (visit.h); make_consistent runs the same derivations as if every source had changed, so
 * that nothing is left for a confirm to derive. It asks nothing and prints nothing.
 */
#ifndef MACHINE_DATA_EDITORS_CONSIST_H
#define MACHINE_DATA_EDITORS_CONSIST_H

namespace ed {

void make_consistent();

} // namespace ed

/* The same, for the session (session.h). */
extern "C" void mdcons_(void);

#endif
