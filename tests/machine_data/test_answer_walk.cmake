# The answer walk answers every question of every editor on every corpus file (and its variant with
# the user's choices) once with another value: some thousands of walks a file. It runs in the
# release build alone, at the higher checking level, as the confirm walk does; the suite runs a
# fixed share of the answers of each file (test_answer_walk.cpp, kAnswerShare), and
# scripts/walk_faults.py the whole walk (KV_WALK=whole).
set(KV_TEST_LEVELS 1)
if(KV_SANITIZE)
  set(KV_TEST_REGISTER OFF)
endif()
