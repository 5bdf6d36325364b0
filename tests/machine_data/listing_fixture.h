// Shared fixture of the summary listing tests: a pass of the program in process (pass_fixture.h)
// with a fake print command first on PATH that records its arguments and the job it was given,
// the name of the file the test created as the section titles show it, and the column layout of
// the listing's lines.
#ifndef TESTS_MACHINE_DATA_LISTING_FIXTURE_H
#define TESTS_MACHINE_DATA_LISTING_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/machine_data/pass_fixture.h"
#include "tools/kv_test_support.h"

namespace listing_test {

using md::C;
using md::H;
using md::I;
using md::L;
using md::M;
using md::R;

using kvtest::console_run;
using kvtest::exists;
using kvtest::lines_of;
using kvtest::pad;
using kvtest::read_file;
using kvtest::rtrim;
using kvtest::tmp_dir;

/* label in columns 1..c-1, value from column c. */
inline std::string at(const std::string &label, size_t c, const std::string &value)
{
    return pad(label, c - 1) + value;
}

/* The name of the file the test created last through the fixture ("" after a fresh pass): the
   name the listing shows in its section titles. */
inline std::string &created_name()
{
    static std::string name;
    return name;
}

/* A section title line as written: the MDFA name of the file the test created in columns 90 to
   114, 132 columns in all. */
inline std::string section_title(const std::string &title)
{
    return pad(pad(title, 89) + pad(created_name(), 25), 132);
}

/* Files of the fake print command: its arguments, one a line, and a copy of the job. */
inline std::string lp_args_path() { return tmp_dir() + "/lp_args.txt"; }
inline std::string lp_job_path() { return tmp_dir() + "/lp_job.txt"; }

/* Puts a fake lp first on PATH; it fails with status 1 when LP_FAIL is set. */
inline void install_fake_lp()
{
    const std::string bin = kvtest::make_dir("bin");
    kvtest::write_file(bin + "/lp", "#!/bin/sh\n"
                                    "printf '%s\\n' \"$@\" > '" + lp_args_path() + "'\n"
                                    "for last in \"$@\"; do :; done\n"
                                    "cat \"$last\" > '" + lp_job_path() + "'\n"
                                    "if [ -n \"$LP_FAIL\" ]; then exit 1; fi\n"
                                    "exit 0\n");
    ::chmod((bin + "/lp").c_str(), 0700);
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
}

/* A pass of the program with the fake print command; no print queue or failure is preset. */
class ListingTest : public md_test::PassTest {
protected:
    void SetUp() override
    {
        for (const char *v : {"KVII_PRINTER", "LP_FAIL"})
            ::unsetenv(v);
        install_fake_lp();
        ASSERT_NO_FATAL_FAILURE(md_test::PassTest::SetUp());
        created_name().clear();
    }
    /* What the session loop does before opening a file; the test has created no file yet. */
    static void fresh_pass()
    {
        md_test::PassTest::fresh_pass();
        created_name().clear();
    }
    /* Creates a new file from the defaults: units answer 1 inch, 2 millimetres. */
    static void create(const std::string &name, int units)
    {
        int32_t sel = 2, status = -1;
        std::string fixed = pad("", 132);
        std::string out = console_run(name + "\n" + std::to_string(units) + "\n",
                              [&] { getmdf_(&sel, &status, fixed.data(), 132); });
        ASSERT_EQ(status, 0) << out;
        created_name() = name.find('.') == std::string::npos ? name + ".mdfa" : name;
    }
};

} // namespace listing_test

#endif
