# The answer walk answers every question of every editor of a corpus file once with another value:
# some two thousand walks a file, half a minute of processor time (2.3 GHz, loaded). The suite
# registers its share alone (Corpus/: one file of each machine kind, each with the user's choices,
# walk/run.h), scripts/walk_faults.py runs every file (Rest/ too). It runs in the release build
# alone, at the higher checking level, as the confirm walk does.
set(KV_TEST_LEVELS 1)
set(KV_TEST_FILTER "-Rest/*")
if(KV_SANITIZE)
  set(KV_TEST_REGISTER OFF)
endif()
