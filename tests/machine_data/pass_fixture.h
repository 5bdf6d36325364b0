// Shared fixture of the tests that run a pass of the machine data program in process: a clean
// environment with a private root folder, the file manager started, the defaults of a fresh pass
// and a fixed clock.
#ifndef TESTS_MACHINE_DATA_PASS_FIXTURE_H
#define TESTS_MACHINE_DATA_PASS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"
#include "tools/kv_test_support.h"

namespace md_test {

/* The clock of every pass: 09:05:00 on 7 March 2026. */
inline void fixed_clock(int32_t *hour, int32_t *minute, int32_t *second, int32_t *month,
                        int32_t *day, int32_t *year)
{
    *hour = 9;
    *minute = 5;
    *second = 0;
    *month = 3;
    *day = 7;
    *year = 2026;
}

/* The basics and the file manager started, as every run of the program in process starts them. */
inline void start_basics()
{
    SYS_init_basics();
    int status = 0;
    fm1900_(&status);
    ASSERT_EQ(status, 0);
}

/* A pass of the program in this process: settings that change what it reads are dropped, its
   root folder is a private one, the basics and the file manager are started, the defaults of a
   fresh pass are set and the clock is fixed. */
class PassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *v : {"KVII_RVX_REV_HISTORY", "KVII_MDF_DIR", "KVII_CAM_AUXILIARY_DIR",
                              "KVII_BASE_DIR", "KVII_OPTION"})
            ::unsetenv(v);
        const std::string root = kvtest::make_dir("root");
        ::setenv("KVII_ROOT_DIR", root.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(start_basics());
        fresh_pass();
        xconv_set_clock(fixed_clock);
    }
    /* What the session loop does before opening a file. */
    static void fresh_pass()
    {
        int32_t mode = 0;
        intdat_(&mode);
        md::C(489).set("16.0.3");
        intchr_();
        intmdf_();
        md::set_ascii_name("");
        md::set_binary_name("");
    }
};

/* A test that runs out of answers is a fault of the test, never a pass: the end of its input
   stops the test program. */
inline void abort_at_end_of_input()
{
    console_set_end_of_input([](int) {
        std::fputs("test input ended early\n", stderr);
        std::abort();
    });
}

/* An editor run in process: the basics and the file manager started, the built-in defaults of a
   new file, and the end of the answers a fault of the test. */
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_basics());
        new_file_defaults();
        abort_at_end_of_input();
    }
    /* The built-in defaults of a new file. */
    static void new_file_defaults()
    {
        int32_t mode = 0;
        intdat_(&mode);
        intchr_();
        intmdf_();
    }
};

} // namespace md_test

#endif
