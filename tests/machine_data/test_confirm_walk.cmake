# The confirm walk takes every editor of every corpus file (and of its variant with the user's
# choices) through some hundreds of walks: about two and a half seconds a file in the release
# build (some three and a half minutes for the 82 files in one process, a minute and a half at
# ctest -j3), ten times as long under the sanitizers, where it would add the better part of an
# hour of processor time to the suite; it runs in the release build alone, at the higher checking
# level.
set(KV_TEST_LEVELS 1)
if(KV_SANITIZE)
  set(KV_TEST_REGISTER OFF)
endif()
