# The answer walk answers every question of every editor of a corpus file once with another value:
# some two thousand walks a file, half a minute of processor time (2.3 GHz, loaded). It runs in the
# release build alone, at the higher checking level, as the confirm walk does. The suite runs the
# walk kit's own cases; while the walk still finds faults of the editors that are not mended, the
# walks themselves are run by scripts/walk_faults.py (every file) and by
# `test_answer_walk --gtest_filter=Corpus/*` (its share: one file of each machine kind, each with
# the user's choices, walk/run.h).
set(KV_TEST_LEVELS 1)
set(KV_TEST_FILTER "-Rest/*:Corpus/*")
if(KV_SANITIZE)
  set(KV_TEST_REGISTER OFF)
endif()
