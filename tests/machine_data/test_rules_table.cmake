# The rules table test changes every field of the working data at once to see what a rule reads:
# an index a rule reads may then point outside its array, which the accessors count as an
# internal error at the higher checking level. It runs at checking level 0.
set(KV_TEST_LEVELS 0)
