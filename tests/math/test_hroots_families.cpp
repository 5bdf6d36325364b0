/* The real roots of cubics and quartics over families of inputs built from their roots (random;
   double, triple, quadruple; close pairs 2^-10 to 2^-30 apart; complex pairs about a simple or a
   double root; a double root between two simple ones; at scales from 1e-6 to 1e6, with rounded,
   dyadic and integer coefficients), judged against the roots of the coefficients as stored, found
   in __float128 (root_families.h). Two guards: every root that h034a_ and h034_ return is one to
   the rounding of the coefficients (the documented reductions of h034_ for coefficients within
   TOL(1) of 0 apart), and in every family each routine is judged right at least as often as the
   build of the stored floors was. The floors stay where they are when a change improves on
   them: raising a floor is a decision of its own.

   KV_ROOT_FAMILIES_VERDICTS=FILE writes one line per input and routine (routine|family|form|
   index|right|residual within the bound), for comparing two builds input by input;
   KV_ROOT_FAMILIES_PER_FORM=N draws N inputs per family and form instead (the floors, which are
   counts of the usual number, are then printed beside the counts but not checked). */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <kvmath/hbase.h>
#include <kvmath/hroots.h>

#include "math_test_util.h"
#include "root_families.h"

namespace {

/* The inputs of each family and form. */
constexpr int kPerForm = 100;
/* The residual bound of a returned root, in units of eps of sum |c_i| |x|^i: the solvers' own. */
constexpr double kResidualUnits = 64.0;
/* The rounding a cluster of the reference may be moved by, in the same units (twice the
   residual bound, so that every cluster the solvers may merge is one here). */
constexpr double kClusterUnits = 128.0;
constexpr double kTolerance1 = 1e-10; /* TOL(1) as the console program sets it */

using Solver = std::vector<double> (*)(const std::vector<double> &);

std::vector<double> by_h034a(const std::vector<double> &c)
{
    double r[4];
    int n = 0;
    h034a_(c.data(), &n, r);
    return std::vector<double>(r, r + n);
}
std::vector<double> by_h034(const std::vector<double> &c)
{
    double r[4];
    int n = 0;
    h034_(c.data(), &n, r);
    return std::vector<double>(r, r + n);
}
std::vector<double> by_h033a(const std::vector<double> &c)
{
    double r[3];
    int n = 0;
    h033a_(c.data(), &n, r);
    return std::vector<double>(r, r + n);
}
std::vector<double> by_h033(const std::vector<double> &c)
{
    double r[3];
    int n = 0;
    h033_(c.data(), &n, r);
    return std::vector<double>(r, r + n);
}
/* h016_'s real roots (it puts them first). */
std::vector<double> by_h016(const std::vector<double> &c)
{
    double re[3], im[3];
    int kind = 0, degree = 0, nreal = 0;
    h016_(c.data(), re, im, &kind, &degree, &nreal);
    return std::vector<double>(re, re + nreal);
}

/* Whether a routine takes one of its documented reductions for coefficients within TOL(1) of 0
   (its roots are then those of another polynomial, or 0). */
bool reduced(const std::string &routine, const std::vector<double> &c)
{
    auto small = [](double v) { return std::fabs(v) <= kTolerance1; };
    if (routine == "h034_")
        return small(c[4]) || small(c[0]) || (small(c[1]) && small(c[3]));
    if (routine == "h033_")
        return small(c[3]) || small(c[0]);
    if (routine == "h016_") {
        const double s = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
        return std::sqrt(std::sqrt(s)) <= kTolerance1 || small(c[3] / s) ||
               small((c[0] / s) / (c[3] / s));
    }
    return false;
}

struct Routine {
    const char *name;
    Solver solve;
};

/* The counts of one routine over one family: inputs judged right, and inputs with a returned
   root beyond the residual bound (reductions apart). */
struct Counts {
    int right = 0;
    int beyond = 0;
};

/* The floors, out of 3 * kPerForm inputs per family: the figures of the routines as they stood
   before their last rules per family (b900c5b), taken by this program built against them.
   "right" must not fall and "beyond" must not grow. (The quartics now give right 300, 300, 300,
   300, 300, 300, 300, 299, 297 for h034a_ and none beyond the bound; h034_ falls short of h034a_
   by its reductions alone.) */
struct Floor {
    const char *routine, *family;
    int right, beyond;
};
const Floor kFloors[] = {
    {"h034a_", "random", 225, 52},
    {"h034_", "random", 215, 7},
    {"h034a_", "double", 241, 51},
    {"h034_", "double", 225, 2},
    {"h034a_", "triple", 220, 65},
    {"h034_", "triple", 214, 15},
    {"h034a_", "quadruple", 261, 0},
    {"h034_", "quadruple", 205, 0},
    {"h034a_", "two doubles", 267, 29},
    {"h034_", "two doubles", 224, 0},
    {"h034a_", "close pair", 128, 158},
    {"h034_", "close pair", 123, 102},
    {"h034a_", "complex pair about a root", 0, 66},
    {"h034_", "complex pair about a root", 0, 29},
    {"h034a_", "complex pair about a double root", 4, 0},
    {"h034_", "complex pair about a double root", 2, 0},
    {"h034a_", "double root between two", 17, 2},
    {"h034_", "double root between two", 18, 2},
    {"h033a_", "random", 295, 1},
    {"h033_", "random", 242, 0},
    {"h016_", "random", 206, 1},
    {"h033a_", "double", 299, 0},
    {"h033_", "double", 248, 0},
    {"h016_", "double", 209, 0},
    {"h033a_", "triple", 300, 0},
    {"h033_", "triple", 248, 0},
    {"h016_", "triple", 200, 0},
    {"h033a_", "close pair", 209, 87},
    {"h033_", "close pair", 157, 87},
    {"h016_", "close pair", 115, 99},
    {"h033a_", "complex pair about a root", 300, 0},
    {"h033_", "complex pair about a root", 255, 0},
    {"h016_", "complex pair about a root", 205, 0},
};

class RootFamiliesTest : public mt::ZarvTest {
protected:
    /* Runs the routines over the families and checks each count against its floor. */
    void run(const std::vector<rf::Family> &families, const std::vector<Routine> &routines,
             bool every_root_a_root)
    {
        FILE *verdicts = nullptr;
        if (const char *file = std::getenv("KV_ROOT_FAMILIES_VERDICTS"))
            verdicts = std::fopen(file, "a");
        int per_form = kPerForm;
        if (const char *n = std::getenv("KV_ROOT_FAMILIES_PER_FORM"))
            per_form = std::max(1, std::atoi(n));
        for (size_t f = 0; f < families.size(); ++f) {
            const rf::Family &family = families[f];
            std::map<std::string, Counts> counts;
            for (rf::Form form : {rf::Form::kRounded, rf::Form::kDyadic, rf::Form::kInteger}) {
                rf::Rng rng(1000003ull * uint64_t(family.degree * 100 + f) +
                            7919ull * uint64_t(form));
                for (int i = 0; i < per_form; ++i) {
                    const rf::Design design = family.draw(rng, form);
                    const std::vector<double> c = rf::coefficients(design);
                    const std::vector<rf::Group> groups =
                        rf::group_roots(c, rf::reference_roots(c, design), kClusterUnits);
                    for (const Routine &r : routines) {
                        const std::vector<double> got = r.solve(c);
                        std::string why;
                        const bool right = rf::judge(groups, got, &why);
                        bool beyond = false;
                        if (!reduced(r.name, c))
                            for (double x : got)
                                beyond = beyond || !(rf::residual_units(c, x) <= kResidualUnits);
                        counts[r.name].right += right ? 1 : 0;
                        counts[r.name].beyond += beyond ? 1 : 0;
                        if (every_root_a_root) {
                            EXPECT_FALSE(beyond) << r.name << " " << family.name << " "
                                                 << rf::form_name(form) << " #" << i << ": "
                                                 << mt::describe(c, c.size());
                        }
                        if (verdicts)
                            std::fprintf(verdicts, "%s|%s|%s|%d|%d|%d\n", r.name, family.name,
                                         rf::form_name(form), i, right ? 1 : 0, beyond ? 0 : 1);
                    }
                }
            }
            for (const Routine &r : routines) {
                const Counts &got = counts[r.name];
                const Floor *floor = nullptr;
                for (const Floor &fl : kFloors)
                    if (r.name == std::string(fl.routine) && family.name == std::string(fl.family))
                        floor = &fl;
                if (floor == nullptr) {
                    ADD_FAILURE() << r.name << " " << family.name << ": no floor";
                    continue;
                }
                std::printf("%-7s %-34s right %4d of %4d, beyond the bound %4d (floor %d, %d)\n",
                            r.name, family.name, got.right, 3 * per_form, got.beyond,
                            floor->right, floor->beyond);
                if (per_form != kPerForm)
                    continue;
                EXPECT_GE(got.right, floor->right) << r.name << " " << family.name;
                EXPECT_LE(got.beyond, floor->beyond) << r.name << " " << family.name;
            }
        }
        if (verdicts)
            std::fclose(verdicts);
    }
};

/* The dyadic and integer forms are held exactly by their coefficients (so their multiple roots
   are multiple roots of the stored polynomial), and the reference finds what each design holds:
   as many real roots; each multiple root exactly, the centre of a group of as many real roots;
   each simple root within the reach of a group that stands for real roots. */
TEST_F(RootFamiliesTest, ExactFormsAndTheirReferenceRoots)
{
    for (const auto *families : {&rf::quartic_families(), &rf::cubic_families()})
        for (size_t f = 0; f < families->size(); ++f) {
            const rf::Family &family = (*families)[f];
            for (rf::Form form : {rf::Form::kDyadic, rf::Form::kInteger}) {
                rf::Rng rng(77u + 13u * unsigned(f) + 1000u * unsigned(family.degree));
                for (int i = 0; i < 16; ++i) {
                    const rf::Design d = family.draw(rng, form);
                    const std::string what = std::string(family.name) + " " +
                                             rf::form_name(form) + " #" + std::to_string(i);
                    ASSERT_TRUE(rf::exact(d)) << what;
                    const std::vector<double> c = rf::coefficients(d);
                    const std::vector<rf::Group> groups =
                        rf::group_roots(c, rf::reference_roots(c, d), kClusterUnits);
                    std::map<double, int> designed;
                    for (double r : d.real)
                        ++designed[r];
                    int real = 0;
                    for (const rf::Group &g : groups)
                        real += g.real;
                    EXPECT_EQ(real, int(d.real.size())) << what;
                    for (const auto &[root, times] : designed) {
                        bool found = false;
                        for (const rf::Group &g : groups) {
                            const double off = std::fabs(double(g.centre) - root);
                            if (times > 1)
                                found = found || (g.real == times && off == 0.0);
                            else
                                found = found || (g.on_axis() &&
                                                  off <= std::fmax(g.radius, 1.125 * g.spread));
                        }
                        EXPECT_TRUE(found) << what << ": " << root << " " << times << " times";
                    }
                }
            }
        }
}

/* The judgement accepts the roots a design holds exactly and refuses what a faulty solver would
   give: a root lost, a value added, a simple root moved by a part in 1e9, a double root given
   once, a complex pair given as its real part. */
TEST_F(RootFamiliesTest, JudgementRefusesWrongRoots)
{
    struct Case {
        rf::Design design;
        std::vector<double> got;
        bool right;
        const char *what;
    } const cases[] = {
        {{2, {1, 3, -5, 7}, {}}, {7, -5, 3, 1}, true, "four simple roots"},
        {{2, {1, 3, -5, 7}, {}}, {1, 3, -5}, false, "a root lost"},
        {{2, {1, 3, -5, 7}, {}}, {1, 3, -5, 7, 7}, false, "a value added"},
        {{2, {1, 3, -5, 7}, {}}, {1, 3, -5, 7 * (1 + 1e-9)}, false, "a root moved"},
        {{1, {2, 2, -1, 4}, {}}, {2, 2, -1, 4}, true, "a double root twice"},
        {{1, {2, 2, -1, 4}, {}}, {2, -1, 4}, false, "a double root once"},
        {{1, {3, 3, 3, -2}, {}}, {3, 3, 3, -2}, true, "a triple root"},
        {{1, {3, 3, 3, -2}, {}}, {3, -2}, false, "a triple root once"},
        {{1, {1, -4}, {{1, 2}}}, {1, -4}, true, "a complex pair about a root"},
        {{1, {1, -4}, {{1, 2}}}, {1, 1, 1, -4}, false, "a complex pair as its real part"},
        {{1, {}, {{0.5, 0.25}, {-3, 1}}}, {}, true, "two complex pairs"},
    };
    for (const Case &k : cases) {
        const std::vector<double> c = rf::coefficients(k.design);
        const std::vector<rf::Group> groups =
            rf::group_roots(c, rf::reference_roots(c, k.design), kClusterUnits);
        EXPECT_EQ(rf::judge(groups, k.got), k.right) << k.what;
    }
}

/* Every root h034a_ and h034_ return is a root to the rounding of the coefficients, and no
   family does worse than its floor. */
TEST_F(RootFamiliesTest, QuarticRootsAreRootsAndNoFamilyDoesWorse)
{
    run(rf::quartic_families(), {{"h034a_", by_h034a}, {"h034_", by_h034}}, true);
}

/* The cubic routines over their families: no family does worse than its floor, in roots judged
   right or in roots beyond the residual bound. */
TEST_F(RootFamiliesTest, NoCubicFamilyDoesWorse)
{
    run(rf::cubic_families(), {{"h033a_", by_h033a}, {"h033_", by_h033}, {"h016_", by_h016}},
        false);
}

/* Quartics reported as decided wrong (coefficients c0 to c4 as given), against their roots
   found in __float128: a triple root returned as a pair where there is none; clusters of four
   returned on the wrong side of 0 or beside their place; a complex pair about a double root
   returned as a real root away from it; simple roots beside a close pair 1.6e-8 off. h034_
   takes its documented reduction where c0 is within TOL(1) of 0. */
TEST_F(RootFamiliesTest, ReportedQuartics)
{
    const std::vector<std::vector<double>> quartics = {
        {-92.13776579778514, -113.07402225639096, -38.411018484952855, 0.5704629878150855,
         1.5094425544390067},
        {0.020892656296322237, -0.19899113684656902, 0.6037951434635418, -0.4872799059968256,
         -0.29386493055590795},
        {-0.03228887744965914, -0.517744152009696, -3.1089484164566277, -8.284903263168047,
         -8.266056921662848},
        {-9.478549829527365e-25, -4.628569450869716e-18, -8.47584369978698e-12,
         -6.898212617744707e-06, -2.105336309505458},
        {-5.041501593187645e-23, 1.0475914441317645e-16, -8.163102402623018e-11,
         2.8270665252176434e-05, -3.6715384408129665},
        {4.584984377349776e-12, 1.2585451636167594e-08, 1.2954809099415233e-05,
         0.005926669535375685, 1.0167675430026912},
        {1.197229270415847e-12, -3.722114497676543e-09, 4.339437109966144e-06,
         -0.0022485085881044863, 0.4369049552966455},
        {-0.0008690559486056498, -0.015755818933478324, -0.10711874937231465,
         -0.3236737562176371, -0.3667589745420119},
        {-262775.1185814629, -47410.68000655241, -2973.8625969908962, -78.40711123220343,
         -0.7387929268394661},
    };
    for (const std::vector<double> &c : quartics) {
        const std::vector<rf::Group> groups =
            rf::group_roots(c, rf::reference_roots(c), kClusterUnits);
        for (const Routine &r : {Routine{"h034a_", by_h034a}, Routine{"h034_", by_h034}}) {
            if (reduced(r.name, c))
                continue;
            const std::vector<double> got = r.solve(c);
            std::string why;
            EXPECT_TRUE(rf::judge(groups, got, &why))
                << r.name << " " << mt::describe(c, 5) << ": " << why;
            for (double x : got)
                EXPECT_LE(rf::residual_units(c, x), kResidualUnits) << r.name << " " << x;
        }
    }
}

} // namespace
