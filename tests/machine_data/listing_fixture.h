// Shared fixture of the summary listing tests: the file manager started, the defaults of a
// fresh pass, a fixed clock, scripted standard input, and a fake print command first on PATH
// that records its arguments and the job it was given.
#ifndef TESTS_MACHINE_DATA_LISTING_FIXTURE_H
#define TESTS_MACHINE_DATA_LISTING_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"

namespace listing_test {

/* The test's temporary directory, as given at start (a test may change KVII_TMP_DIR later). */
inline std::string tmp_dir()
{
    static const std::string dir = std::getenv("KVII_TMP_DIR");
    return dir;
}

/* Runs f with the given standard input and returns what it printed. */
inline std::string run(const std::string &input, const std::function<void()> &f)
{
    std::string path = tmp_dir() + "/stdin.txt";
    std::ofstream(path, std::ios::binary) << input;
    EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

inline std::string pad(const std::string &s, size_t w)
{
    std::string r = s.substr(0, w);
    r.resize(w, ' ');
    return r;
}

/* The text without its trailing blanks. */
inline std::string rtrim(std::string s)
{
    const size_t e = s.find_last_not_of(' ');
    s.erase(e == std::string::npos ? 0 : e + 1);
    return s;
}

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

inline std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* The lines of a text, without their line feeds (trailing blanks kept). */
inline std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

inline bool exists(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0;
}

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

/* Files of the fake print command: its arguments, one a line, and a copy of the job. */
inline std::string lp_args_path() { return tmp_dir() + "/lp_args.txt"; }
inline std::string lp_job_path() { return tmp_dir() + "/lp_job.txt"; }

/* Puts a fake lp first on PATH; it fails with status 1 when LP_FAIL is set. */
inline void install_fake_lp()
{
    const std::string bin = tmp_dir() + "/bin";
    ::mkdir(bin.c_str(), 0700);
    std::ofstream(bin + "/lp") << "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > '" + tmp_dir() + "/lp_args.txt'\n"
                                  "for last in \"$@\"; do :; done\n"
                                  "cat \"$last\" > '" + tmp_dir() + "/lp_job.txt'\n"
                                  "if [ -n \"$LP_FAIL\" ]; then exit 1; fi\n"
                                  "exit 0\n";
    ::chmod((bin + "/lp").c_str(), 0700);
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
}

class ListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *v : {"KVII_RVX_REV_HISTORY", "KVII_MDF_DIR", "KVII_CAM_AUXILIARY_DIR",
                              "KVII_BASE_DIR", "KVII_OPTION", "KVII_PRINTER", "LP_FAIL"})
            ::unsetenv(v);
        const std::string root = tmp_dir() + "/root";
        ::mkdir(root.c_str(), 0700);
        ::setenv("KVII_ROOT_DIR", root.c_str(), 1);
        install_fake_lp();
        SYS_init_basics();
        int status = 0;
        fm1900_(&status);
        ASSERT_EQ(status, 0);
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
        created_name().clear();
    }
    /* Creates a new file from the defaults: units answer 1 inch, 2 millimetres. */
    static void create(const std::string &name, int units)
    {
        int32_t sel = 2, status = -1;
        std::string fixed = pad("", 132);
        std::string out = run(name + "\n" + std::to_string(units) + "\n",
                              [&] { getmdf_(&sel, &status, fixed.data(), 132); });
        ASSERT_EQ(status, 0) << out;
        created_name() = name.find('.') == std::string::npos ? name + ".mdfa" : name;
    }
};

} // namespace listing_test

#endif
