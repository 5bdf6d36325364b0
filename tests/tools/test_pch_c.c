/* C part of the holder of the test programs' precompiled headers (see test_pch.cpp). */
int kv_test_pch_c(void) { return 0; }
