# The confirm walk takes every editor of every corpus file through some hundreds of walks: about
# two and a half seconds a file in the release build (80 s for the corpus, one process), ten times
# as long under the sanitizers, where it would add some fourteen minutes of processor time to the
# suite; it runs in the release build alone, at the higher checking level.
set(KV_TEST_LEVELS 1)
if(KV_SANITIZE)
  set(KV_TEST_REGISTER OFF)
endif()
