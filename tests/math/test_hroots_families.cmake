# The family table of the root solvers finds its reference roots in __float128 arithmetic: some
# seconds in the release build, not many more under the sanitizers. The routines do not depend on
# the checking level: it runs once.
set(KV_TEST_LEVELS 1)
