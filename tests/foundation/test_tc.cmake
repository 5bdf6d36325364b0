# The socket layer does not depend on the checking level: one run is enough.
set(KV_TEST_LEVELS 0)
