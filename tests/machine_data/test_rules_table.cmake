# The rules table test changes every field of the working data at once to see what a rule reads:
# an index a rule reads may then point outside its array, which the accessors count as an
# internal error at the higher checking level. It runs at checking level 0.
set(KV_TEST_LEVELS 0)
# It runs every rule some thousands of times on every corpus file: about seven minutes of processor
# time in the release build, many times that under the sanitizers, where the rules' code is
# reached by the editors' own tests. It runs in the release build alone, as the walks do.
if(KV_SANITIZE)
  set(KV_TEST_REGISTER OFF)
endif()
