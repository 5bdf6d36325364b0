/*
 * Helpers shared by the tests of libkvmath: start-up, the tolerance table as the console program
 * fills it, catching raised errors with their text, deterministic random values, and the rows of
 * the generated tables of expected results in data/.
 */
#ifndef TESTS_MATH_MATH_TEST_UTIL_H
#define TESTS_MATH_MATH_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sys.h>

#include "tools/kv_test_support.h"
#include "foundation/error_internal.h"

namespace mt {

/* Starts the foundation, which reads the checking level from KVII_CHECKING_LEVEL. */
class MathTest : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
    bool checking() const { return MACH__checking_level >= 1; }
};

using kvtest::Raised;

/* Fills the tolerance table as the console program does: precision flag GCA(31) = 1, model
   scale MEC = 1.0, then sys21_ (TOL(1) = TOL(2) = 1e-10, TOL(3) = 1e-20, TOL(8) = 1e-12). Without
   it the table stays as loaded, every TOL zero. */
inline void zarv_tolerances()
{
    acom_.GCA[31 - 1] = 1;
    acom_.MEC = 1.0;
    sys21_();
}

/* MathTest with the tolerance table filled as the console program fills it. */
class ZarvTest : public MathTest {
protected:
    void SetUp() override
    {
        MathTest::SetUp();
        zarv_tolerances();
    }
};

/* The last error was raised under this source name and line. */
inline void expect_raised_at(const char *source, int line)
{
    char where[256] = "";
    int at = 0;
    ERROR_ask_last_error(where, &at, nullptr);
    EXPECT_STREQ(where, source);
    EXPECT_EQ(at, line);
}

/* Deterministic random doubles for table-driven comparisons with a reference. */
class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
    void vec(double *v, int n, double lo = -1.0, double hi = 1.0)
    {
        for (int i = 0; i < n; ++i)
            v[i] = uniform(lo, hi);
    }

private:
    std::mt19937_64 engine_;
};

inline double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/* The rows of a generated table (data/<file>) that begin with the tag, as numbers. A table line is
   a tag and blank-separated numbers; '#' lines are comments. */
inline std::vector<std::vector<double>> table_rows(const std::string &file, const std::string &tag)
{
    std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/" + file);
    EXPECT_TRUE(in) << file;
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string first;
        if (!(fields >> first) || first != tag)
            continue;
        std::vector<double> row;
        for (std::string f; fields >> f;)
            row.push_back(std::strtod(f.c_str(), nullptr));
        rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty()) << file << ": " << tag;
    return rows;
}

/* The first n fields of a row, for failure messages. */
inline std::string describe(const std::vector<double> &row, size_t n)
{
    std::ostringstream s;
    for (size_t i = 0; i < n && i < row.size(); ++i)
        s << row[i] << ' ';
    return s.str();
}

} // namespace mt

#endif
