# Compound files as a program linked to the shared library meets them: this program links
# libtorvo.so, not the static library, so that libgsf comes from the private module beside it.
set_property(TARGET ${stem} PROPERTY LINK_LIBRARIES torvo GTest::gtest GTest::gtest_main GTest::gmock)
add_dependencies(${stem} torvo_stg)
set(KV_TEST_LEVELS 0)
