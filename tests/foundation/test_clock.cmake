# The whole-range calendar check walks twelve million days through std::chrono, which is slow
# unoptimised: this program's test code is compiled at -O1 (without the shared precompiled
# header, which is built for unoptimised code).
set_source_files_properties(${main} PROPERTIES SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -O1)
