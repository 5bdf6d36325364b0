// Holder of the test programs' precompiled header (test_pch.h): built with the same flags as a
// test program, so that each of them can reuse it.
int main() { return 0; }
