// Constrained attributes (bounds, initial values and their checks) and the logical, date,
// function, qn_tag and text families of typed access, on the booted object manager.
//
// Every test boots in its own process. Expected values come from each case's own input: the
// texts of the messages are written out here, dates in numeric form are spelled from their
// fields, and counts of objects are compared before and after.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/clock.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_classlife.h>
#include <torvo/om_constrained.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_typed.h>
#include <torvo/sys.h>

#include "objects/core/om_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

// Months are counted from zero, as the numeric texts expected later show: date(1999, 2, 1, 8, 5,
// 0) is spelled "1999/03/01 08:05:00", and date(2000, 0, 1) is the first of January. Days count
// from one. Arguments are narrowed without a range check, so a caller must pass values that fit
// the fields.
CLOCK_date date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // The braces zero the whole struct first, so nothing in a date handed to the object manager is
    // left uninitialised.
    CLOCK_date d{};
    d.year = int16_t(year);
    d.month = uint8_t(month);
    d.day = uint8_t(day);
    d.hour = uint8_t(hour);
    d.minute = uint8_t(minute);
    d.second = uint8_t(second);
    return d;
}

// Compares just the fields that date() fills in. Comparing the raw bytes of the structs instead
// would also take in any padding between them.
bool same_date(const CLOCK_date &a, const CLOCK_date &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// These two exist for their addresses alone: the function tests declare them under a name and
// check which address that name resolves to. No test calls them.
void fn_a() {}
void fn_b() {}

/* A client class "rec" with an attribute of every kind the tests need. */
class Typed : public ::testing::Test {
protected:
    // Class and attribute tokens, all zero until SetUp has created the class. Tests pass them
    // together with rec; the tests that need another class create it themselves and keep its
    // tokens in locals.
    int rec = 0;
    /* constrained */
    int n = 0, ns = 0, sh = 0, f = 0, when = 0, whens = 0, s = 0, cs = 0, vcs = 0, flag = 0, ptr = 0;
    /* plain */
    int flags = 0, fn = 0, fns = 0, qn = 0, qns = 0, note = 0, notes = 0, grid = 0, plain = 0, grid2 = 0;

    // The order matters here: the basic system services come up first, then the object manager,
    // and only then can a schema, a class and its attributes be created. If booting raises an
    // error, the fatal assertion leaves SetUp and the test body is not run, so no test works with
    // tokens that are still zero.
    void SetUp() override
    {
        SYS_init_basics();
        const kvtest::Raised r = raised([] { OM_init_module(); });
        ASSERT_EQ(r.code, 0) << r.message;
        // Shapes for the creation calls, which take the number of dimensions just before the
        // array. A positive entry is a fixed length and -1 marks a variable dimension, which has
        // length 0 in a new object. With 0 dimensions the attribute is simple and the shape is
        // null.
        static const int k3[] = {3}, k4[] = {4}, k2[] = {2}, kVar[] = {-1}, k2x2[] = {2, 2};
        void *schema = OM_create_schema("typed_test", 1);
        rec = OM_create_class(schema, OM_storable_object_c, "rec");
        n = OM_create_constrained_attribute(rec, "n", OM_type_int, 0, nullptr, 0, -1);
        ns = OM_create_constrained_attribute(rec, "ns", OM_type_int, 1, k4, 0, -1);
        sh = OM_create_constrained_attribute(rec, "sh", OM_type_short, 0, nullptr, 0, -1);
        f = OM_create_constrained_attribute(rec, "f", OM_type_float, 0, nullptr, 0, -1);
        when = OM_create_constrained_attribute(rec, "when", OM_type_date, 0, nullptr, 0, -1);
        whens = OM_create_constrained_attribute(rec, "whens", OM_type_date, 1, k3, 0, -1);
        s = OM_create_constrained_attribute(rec, "s", OM_type_string, 0, nullptr, 0, -1);
        cs = OM_create_constrained_attribute(rec, "cs", OM_type_char, 1, k4, 0, -1);
        vcs = OM_create_constrained_attribute(rec, "vcs", OM_type_char, 1, kVar, 0, -1);
        flag = OM_create_constrained_attribute(rec, "flag", OM_type_logical, 0, nullptr, 0, -1);
        ptr = OM_create_constrained_attribute(rec, "ptr", OM_type_pointer, 0, nullptr, 0, -1);
        // From here on the attributes are created without support for bounds or initial values.
        // They serve the tests of the typed families, where only type, shape and length matter.
        flags = OM_create_attribute(rec, "flags", OM_type_logical, 1, kVar, 0, -1);
        fn = OM_create_attribute(rec, "fn", OM_type_function, 0, nullptr, 0, -1);
        fns = OM_create_attribute(rec, "fns", OM_type_function, 1, k2, 0, -1);
        qn = OM_create_attribute(rec, "qn", OM_type_qn_tag, 0, nullptr, 0, -1);
        qns = OM_create_attribute(rec, "qns", OM_type_qn_tag, 1, kVar, 0, -1);
        note = OM_create_attribute(rec, "note", OM_type_utf8_string, 0, nullptr, 0, -1);
        notes = OM_create_attribute(rec, "notes", OM_type_utf8_string, 1, kVar, 0, -1);
        grid = OM_create_attribute(rec, "grid", OM_type_utf8_string, 1, k3, 0, -1);
        grid2 = OM_create_attribute(rec, "grid2", OM_type_utf8_string, 2, k2x2, 0, -1);
        plain = OM_create_attribute(rec, "plain", OM_type_int, 0, nullptr, 0, -1);
    }

    // Number of live objects of one class, read straight from the world's table. Booting and SetUp
    // may already have made some, so tests take a count first and check the difference.
    static int count(int class_id) { return OM_world->object_counts->values()[class_id]; }

    /* Replaces both bounds of an attribute (nulls first, so that no old bound gets in the way). */
    void bounds(int attribute, OM_value_s *lower, OM_value_s *upper)
    {
        // Going straight from 0..10 to 20..30 would set the lower bound 20 while the upper bound
        // is still 10, which is refused with 580047. Clearing both avoids that, but the new bounds
        // are still checked against each other and against an initial value the attribute may
        // hold.
        OM_set_attribute_lower_bound(rec, attribute, nullptr);
        OM_set_attribute_upper_bound(rec, attribute, nullptr);
        OM_set_attribute_lower_bound(rec, attribute, lower);
        OM_set_attribute_upper_bound(rec, attribute, upper);
    }

    // Reads what is stored in the object itself, past the ask functions, which for functions would
    // resolve the name and change the slot. T has to be the exact element type, because index
    // advances by sizeof(T). Offsets are looked up in rec, so it works only for objects of that
    // class. Copying the bytes avoids any demand on alignment or aliasing.
    template <class T>
    T raw(const void *object, int attribute, int index = 0) const
    {
        T v;
        std::memcpy(&v, static_cast<const char *>(object) + OM_ask_attribute_offset(rec, attribute) + index * sizeof(T),
                    sizeof v);
        return v;
    }
};

/* ---- constrained attributes ------------------------------------------------------------------ */

TEST_F(Typed, IntBoundsAcceptTheirEndsAndRefuseBeyond)
{
    // When has_lower or has_upper is false that side gets a null bound, and the number beside it
    // appears only in the trace.
    struct Case {
        bool has_lower;
        int lower;
        bool has_upper;
        int upper;
        int value;
        bool accepted;
    };
    // Both ends belong to the range: with 0..10 the values 0 and 10 pass while -1 and 11 fail. A
    // missing bound leaves its side open, so -5 passes when only the upper bound 10 is set.
    const Case cases[] = {
        {true, 0, true, 10, 0, true},
        {true, 0, true, 10, 10, true},
        {true, 0, true, 10, -1, false},
        {true, 0, true, 10, 11, false},
        {false, 0, true, 10, -5, true},
        {false, 0, true, 10, 11, false},
        {true, 7, false, 0, INT_MIN, false},
        /* bounds far apart: a difference would overflow */
        {true, INT_MIN, true, 1, INT_MIN, true},
        {true, INT_MIN, true, 1, 1, true},
        {true, INT_MIN, true, 1, 2, false},
        {true, INT_MIN, true, 1, INT_MAX, false},
        {true, -1, true, INT_MAX, INT_MIN, false},
        {true, -1, true, INT_MAX, INT_MAX, true},
    };
    // One object serves all cases, so each round has to bring it back to a known state before
    // trying its value.
    void *o = OM_create_object(rec);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lower) + ".." + std::to_string(c.upper) + " value " + std::to_string(c.value));
        // The bounds of the previous case go first, otherwise 0..10 would refuse the marker 12345
        // that is stored next. The marker is the tried value of no case, so finding it afterwards
        // proves that a refused write changed nothing.
        bounds(n, nullptr, nullptr);
        OM_set_int(o, n, 12345);
        // The object holds 12345 at this moment, which lies outside most of the ranges. Setting
        // the bounds must still succeed, since they are checked against each other and the initial
        // value but not against values stored in objects.
        const kvtest::Raised set = raised([&] {
            bounds(n, c.has_lower ? OM_create_int_value(nullptr, c.lower) : nullptr,
                   c.has_upper ? OM_create_int_value(nullptr, c.upper) : nullptr);
        });
        ASSERT_EQ(set.code, 0) << set.message;
        const kvtest::Raised r = raised([&] { OM_set_int(o, n, c.value); });
        if (c.accepted) {
            EXPECT_EQ(r.code, 0) << r.message;
            EXPECT_EQ(OM_ask_int(o, n), c.value);
        } else {
            EXPECT_EQ(r.code, 580048);
            EXPECT_EQ(r.message, "Attempt to set attribute \"n\" to out of range value " + std::to_string(c.value));
            EXPECT_EQ(OM_ask_int(o, n), 12345);
        }
    }
}

// A range setter has to go over its whole input before it stores the first element. If it tested
// and wrote one element at a time, a bad value in the middle would leave the array half changed.
TEST_F(Typed, RangeSettersTestEveryValueBeforeWritingAny)
{
    bounds(ns, OM_create_int_value(nullptr, 0), OM_create_int_value(nullptr, 10));
    // Only a lower bound, the first of January 2000 at midnight, so later dates have no limit.
    bounds(whens, OM_create_date_value(nullptr, date(2000, 0, 1)), nullptr);
    void *o = OM_create_object(rec);
    const int before[] = {1, 2, 3, 4};
    OM_set_ints(o, ns, 0, 4, before);

    // The offender sits at index 2 with good values on both sides. An early write would show as 5
    // and 6 in the first two slots, yet the array must still read 1, 2, 3, 4.
    const int bad[] = {5, 6, 99, 7};
    const kvtest::Raised r = raised([&] { OM_set_ints(o, ns, 0, 4, bad); });
    EXPECT_EQ(r.code, 580048);
    // For ints the message names the element at fault, "ns[2]". The date message further down
    // names the attribute without a subscript.
    EXPECT_EQ(r.message, "Attempt to set attribute \"ns[2]\" to out of range value 99");
    int now[4];
    OM_ask_ints(o, ns, 0, 4, now);
    EXPECT_EQ(std::vector<int>(now, now + 4), std::vector<int>(before, before + 4));

    const CLOCK_date good[] = {date(2001, 4, 2), date(2002, 5, 3), date(2003, 6, 4)};
    OM_set_dates(o, whens, 0, 3, good);
    // The middle date is 1 March 1999, below the bound, while its neighbours would pass. The three
    // good dates written before must all survive.
    const CLOCK_date mixed[] = {date(2010, 0, 1), date(1999, 2, 1, 8, 5, 0), date(2011, 0, 1)};
    const kvtest::Raised d = raised([&] { OM_set_dates(o, whens, 0, 3, mixed); });
    EXPECT_EQ(d.code, 580048);
    EXPECT_EQ(d.message, "Attempt to set attribute \"whens\" to out of range value 1999/03/01 08:05:00");
    CLOCK_date read[3];
    OM_ask_dates(o, whens, 0, 3, read);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(same_date(read[i], good[i])) << i;
}

// The three roles must keep lower <= initial <= upper at every moment, whichever is set last. Each
// conflict has its own text, which names the role being set first and the one it collides with
// second.
TEST_F(Typed, ConsistencyOfBoundsAndInitialValue)
{
    enum Role { Lower, Upper, Initial };
    struct Step {
        Role role;
        int value;
    };
    struct Case {
        std::vector<Step> before;
        Step step;
        const char *message; /* null: accepted */
    };
    // The steps in the first column are applied in order, then the single step under test. With
    // lower 7 and upper 9, an initial value of 7 or 9 is accepted, and so is upper 7 over lower 7,
    // as equality is no conflict. The INT_MIN rows need a true comparison: 1 - INT_MIN does not
    // fit an int.
    const Case cases[] = {
        {{{Upper, 5}}, {Lower, 6}, "Attempt to set lower bound > upper bound for attribute \"n\""},
        {{{Initial, 5}}, {Lower, 6}, "Attempt to set lower bound > initial value for attribute \"n\""},
        {{{Lower, 7}}, {Upper, 5}, "Attempt to set upper bound < lower bound for attribute \"n\""},
        {{{Initial, 5}}, {Upper, 4}, "Attempt to set upper bound < initial value for attribute \"n\""},
        {{{Lower, 5}}, {Initial, 4}, "Attempt to set initial value < lower bound for attribute \"n\""},
        {{{Upper, 5}}, {Initial, 6}, "Attempt to set initial value > upper bound for attribute \"n\""},
        {{{Lower, 7}, {Upper, 9}}, {Initial, 7}, nullptr},
        {{{Lower, 7}, {Upper, 9}}, {Initial, 9}, nullptr},
        {{{Lower, 7}}, {Upper, 7}, nullptr},
        {{{Lower, INT_MIN}}, {Upper, 1}, nullptr},
        {{{Upper, 1}}, {Lower, INT_MIN}, nullptr},
    };
    auto set = [&](Role role, OM_value_s *v) {
        if (role == Lower)
            OM_set_attribute_lower_bound(rec, n, v);
        else if (role == Upper)
            OM_set_attribute_upper_bound(rec, n, v);
        else
            OM_set_attribute_initial_value(rec, n, v);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "accepted");
        // Clearing brings every case to the same start and also marks each role as set. That is
        // why the ask below answers true even when the case has given the role no value; held is
        // then null.
        for (Role role : {Lower, Upper, Initial})
            set(role, nullptr);
        for (const Step &b : c.before)
            set(b.role, OM_create_int_value(nullptr, b.value));
        OM_value_s *v = OM_create_int_value(nullptr, c.step.value);
        OM_value_s *held = nullptr;
        // The three ask functions share one signature, so the role picks the function and the call
        // is written once. The pointer is taken before the step, to compare with what the
        // attribute holds afterwards.
        const bool had = (c.step.role == Lower ? OM_ask_attribute_lower_bound
                          : c.step.role == Upper ? OM_ask_attribute_upper_bound
                                                 : OM_ask_attribute_initial_value)(rec, n, &held);
        ASSERT_TRUE(had);
        const kvtest::Raised r = raised([&] { set(c.step.role, v); });
        OM_value_s *now = nullptr;
        (c.step.role == Lower ? OM_ask_attribute_lower_bound
         : c.step.role == Upper ? OM_ask_attribute_upper_bound
                                : OM_ask_attribute_initial_value)(rec, n, &now);
        if (c.message) {
            EXPECT_EQ(r.code, 580047);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(now, held); /* the earlier value stays */
        } else {
            // On success the attribute refers to the very object passed in, not to a copy, so
            // comparing pointers is enough.
            EXPECT_EQ(r.code, 0) << r.message;
            EXPECT_EQ(now, v);
        }
    }
}

// The kind of value object must suit the attribute type and the role. Integer values serve both
// int and short, real values serve float, a string attribute takes strings only, and a char array
// takes a single character or a string.
TEST_F(Typed, TypeChecksOfValueObjects)
{
    struct Case {
        const char *what;
        int attribute;
        int role; /* 0 lower, 1 upper, 2 initial */
        // The value object is made only when its case runs, so each case hands over a fresh one.
        std::function<OM_value_s *()> make;
        int code;
        std::string message;
    };
    // Rows run in order without a reset, so earlier accepted values stay: cs already has the lower
    // bound 'a' when strings are tried as its upper bound. In a char[4] the terminator needs a
    // place, so "abc" fits and "abcd" is refused, with a code of its own as this is about length
    // and not type. A logical can have an initial value but no bounds, and the pointer attribute
    // refuses the value offered.
    const Case cases[] = {
        {"real bound on int", n, 0, [] { return OM_create_real_value(nullptr, 1.0); }, 580029,
         "Improper type of lower bound for attribute \"n\""},
        {"string bound on int", n, 1, [] { return OM_create_string_value(nullptr, "x"); }, 580029,
         "Improper type of upper bound for attribute \"n\""},
        {"int initial on date", when, 2, [] { return OM_create_int_value(nullptr, 1); }, 580029,
         "Improper type of initial value for attribute \"when\""},
        {"int bound on short", sh, 0, [] { return OM_create_int_value(nullptr, 1); }, 0, ""},
        {"real bound on float", f, 1, [] { return OM_create_real_value(nullptr, 1.0); }, 0, ""},
        {"char bound on string", s, 0, [] { return OM_create_char_value(nullptr, 'a'); }, 580029,
         "Improper type of lower bound for attribute \"s\""},
        {"string bound on string", s, 0, [] { return OM_create_string_value(nullptr, "a"); }, 0, ""},
        {"char bound on char array", cs, 0, [] { return OM_create_char_value(nullptr, 'a'); }, 0, ""},
        {"string of 3 on char[4]", cs, 1, [] { return OM_create_string_value(nullptr, "abc"); }, 0, ""},
        {"string of 4 on char[4]", cs, 1, [] { return OM_create_string_value(nullptr, "abcd"); }, 580050,
         "String value too long for fixed character attribute"},
        {"logical initial on logical", flag, 2, [] { return OM_create_logical_value(nullptr, 1); }, 0, ""},
        {"logical bound on logical", flag, 0, [] { return OM_create_logical_value(nullptr, 0); }, 580029,
         "Improper type of lower bound for attribute \"flag\""},
        {"any value on a pointer", ptr, 2, [] { return OM_create_int_value(nullptr, 0); }, 580029,
         "Improper type of initial value for attribute \"ptr\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OM_value_s *v = c.make();
        // Each role has its own bit in the properties word of the attribute, which records that
        // the role has been set.
        const int bit = c.role == 0 ? OM_prop_lower_bound : c.role == 1 ? OM_prop_upper_bound : OM_prop_initial_value;
        const int before = OM_ask_attribute_p(rec, c.attribute)->properties;
        const kvtest::Raised r = raised([&] {
            if (c.role == 0)
                OM_set_attribute_lower_bound(rec, c.attribute, v);
            else if (c.role == 1)
                OM_set_attribute_upper_bound(rec, c.attribute, v);
            else
                OM_set_attribute_initial_value(rec, c.attribute, v);
        });
        EXPECT_EQ(r.code, c.code) << r.message;
        EXPECT_EQ(r.message, c.message);
        // A refused value must leave the whole word as it was, not just its own bit. For an
        // accepted value only the bit of its role is checked, as other bits may come from earlier
        // rows.
        if (c.code)
            EXPECT_EQ(OM_ask_attribute_p(rec, c.attribute)->properties, before);
        else
            EXPECT_EQ(OM_ask_attribute_p(rec, c.attribute)->properties & bit, bit);
    }
}

// The attribute owns the value objects it is given. Replacing one deletes it, unless another role
// of the attribute still refers to it or the same object is being set again.
TEST_F(Typed, ReplacingAValueObjectDeletesTheOldOneOnly)
{
    const int values = count(OM_int_value_c);
    OM_value_s *first = OM_create_int_value(nullptr, 1);
    OM_set_attribute_lower_bound(rec, n, first);
    OM_set_attribute_lower_bound(rec, n, first); /* the same object again: nothing happens */
    EXPECT_EQ(count(OM_int_value_c), values + 1);
    OM_value_s *second = OM_create_int_value(nullptr, 2);
    // The new object has been created and the old one deleted by now, so the count is one above
    // the start rather than two.
    OM_set_attribute_lower_bound(rec, n, second);
    EXPECT_EQ(count(OM_int_value_c), values + 1);
    OM_value_s *held = nullptr;
    ASSERT_TRUE(OM_ask_attribute_lower_bound(rec, n, &held));
    EXPECT_EQ(held, second);
    EXPECT_EQ(OM_ask_int(held, ATT_value), 2);

    /* One object as both bounds: replacing one role keeps it for the other. */
    OM_set_attribute_upper_bound(rec, n, second);
    // The new lower bound 0 is compared with the upper bound, which is still second with value 2.
    // If second were deleted along with its lower role, the upper bound would point at a dead
    // object; reading 2 from it shows that it lives.
    OM_set_attribute_lower_bound(rec, n, OM_create_int_value(nullptr, 0));
    ASSERT_TRUE(OM_ask_attribute_upper_bound(rec, n, &held));
    EXPECT_EQ(held, second);
    EXPECT_EQ(OM_ask_int(held, ATT_value), 2);

    /* A role never set answers false and leaves the out argument alone. */
    OM_value_s *untouched = reinterpret_cast<OM_value_s *>(&held);
    // The address of held is used only as a recognisable non-null pointer and is never followed.
    // No role of ns has been set in this test, so the call must answer false without storing a
    // null.
    EXPECT_FALSE(OM_ask_attribute_upper_bound(rec, ns, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<OM_value_s *>(&held));
    EXPECT_FALSE(OM_ask_attribute_initial_value(rec, n, &untouched));
    /* A null value removes the value but the role counts as set. */
    OM_set_attribute_initial_value(rec, n, nullptr);
    // This tells a role that was cleared from one that was never touched: the answer is now true,
    // and the null is written to the out argument.
    EXPECT_TRUE(OM_ask_attribute_initial_value(rec, n, &untouched));
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(Typed, TextAndCharBounds)
{
    void *o = OM_create_object(rec);
    /* A string attribute bounded by texts: compared byte by byte as unsigned. */
    bounds(s, OM_create_string_value(nullptr, "b"), OM_create_string_value(nullptr, "m"));
    struct Case {
        const char *text;
        bool accepted;
    };
    // "ma" is refused because a longer text with an equal beginning sorts after "m", while "lzz"
    // passes since 'l' already decides. The byte \xe9 is 233 and lies above 'm', which is 109. The
    // empty text is accepted although it would sort before "b".
    for (const Case &c : {Case{"b", true}, Case{"abc", false}, Case{"m", true}, Case{"ma", false},
                          Case{"", true}, Case{"\xe9", false}, Case{"lzz", true}}) {
        SCOPED_TRACE(c.text);
        const kvtest::Raised r = raised([&] { OM_set_string(o, s, c.text); });
        EXPECT_EQ(r.code, c.accepted ? 0 : 580048) << r.message;
        if (!c.accepted) {
            EXPECT_EQ(r.message, std::string("Attempt to set attribute \"s\" to out of range value ") + c.text);
        }
    }
    /* A char array bounded by the characters 'a'..'m': every character is tested. */
    bounds(cs, OM_create_char_value(nullptr, 'a'), OM_create_char_value(nullptr, 'm'));
    // In "aBc" the 'B' is 66, below 'a' at 97, and in "amz" the 'z' is above 'm'. The terminator
    // after "abc" is not held against the lower bound, and an empty text has no character to test.
    for (const Case &c : {Case{"abc", true}, Case{"aBc", false}, Case{"", true}, Case{"amz", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(raised([&] { OM_set_string(o, cs, c.text); }).code, c.accepted ? 0 : 580048);
    }
    OM_set_string(o, cs, "abc");
    // Writes one character at position 1. 'Z' is 90 and below 'a', so the write is refused and the
    // array still reads "abc" afterwards.
    EXPECT_EQ(raised([&] { OM_set_chars(o, cs, 1, 1, "Z"); }).code, 580048);
    EXPECT_STREQ(OM_ask_string(o, cs), "abc");
}

TEST_F(Typed, PartialWritesAgainstAStringBound)
{
    /* A char array bounded below by the text "ca": a write is tested where it decides. */
    bounds(cs, OM_create_string_value(nullptr, "ca"), nullptr);
    void *o = OM_create_object(rec);
    // The start "cb" is above the bound "ca", so the first partial write begins from a valid text.
    OM_set_string(o, cs, "cb");
    struct Case {
        int position;
        const char *chars;
        bool accepted;
        const char *after;
    };
    // The rows depend on each other: each works on the text the row before left, so they cannot be
    // reordered. The text goes from "cb" to "db", stays there when 'b' is refused, returns to
    // "cb", becomes "ca" and stays there when '0' is refused. A partial write is thus judged by
    // the whole text that would result, not by the new character alone.
    const Case cases[] = {
        {0, "d", true, "db"},  /* above the bound's first character */
        {0, "b", false, "db"}, /* below it */
        {0, "c", true, "cb"},  /* equal: the rest "b" >= "a" */
        {1, "a", true, "ca"},  /* the prefix equals, "a" equals, the rest is equal */
        {1, "0", false, "ca"}, /* below the bound's second character */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + c.chars);
        EXPECT_EQ(raised([&] { OM_set_chars(o, cs, c.position, 1, c.chars); }).code, c.accepted ? 0 : 580048);
        EXPECT_STREQ(OM_ask_string(o, cs), c.after);
    }
    /* The same bound on a variable char array and on a string, written char by char. */
    bounds(vcs, OM_create_string_value(nullptr, "ca"), nullptr);
    bounds(s, OM_create_string_value(nullptr, "ca"), nullptr);
    OM_set_string(o, vcs, "cb");
    OM_set_string(o, s, "cb");
    // Both attributes start as "cb" and have to behave alike. The calls take the character, the
    // number of subscripts and then the subscript.
    for (int attribute : {vcs, s}) {
        SCOPED_TRACE(attribute == s ? "string" : "variable char array");
        // Traced against "ca": 'b' at 0 would give "bb", which is below; 'a' at 1 gives "ca",
        // which is equal and passes; 'A' at 1 would give "cA", below again because 'A' is 65 and
        // 'a' is 97. The final text shows that only the middle write took effect.
        EXPECT_EQ(raised([&] { OM_vset_char_elem(o, attribute, 'b', 1, 0); }).code, 580048);
        EXPECT_EQ(raised([&] { OM_vset_char_elem(o, attribute, 'a', 1, 1); }).code, 0);
        EXPECT_EQ(raised([&] { OM_vset_char_elem(o, attribute, 'A', 1, 1); }).code, 580048);
        EXPECT_STREQ(OM_ask_string(o, attribute), "ca");
    }
}

TEST_F(Typed, FloatAgainstADoubleBound)
{
    bounds(f, nullptr, OM_create_real_value(nullptr, 0.1));
    void *o = OM_create_object(rec);
    // The test rests on this rounding, so it is checked first: if the float were not above the
    // double, the refusal below would prove nothing.
    ASSERT_GT(double(0.1f), 0.1); /* the float nearest 0.1 lies above it */
    EXPECT_EQ(raised([&] { OM_set_real(o, f, double(0.1f)); }).code, 580048);
    // The double 0.1 equals the bound and passes, although the float stored for it is slightly
    // larger. The test is therefore made on the value given, before it is narrowed.
    EXPECT_EQ(raised([&] { OM_set_real(o, f, 0.1); }).code, 0);
    /* A short is tested on the int given, before it is narrowed. */
    bounds(sh, OM_create_int_value(nullptr, 0), OM_create_int_value(nullptr, 10));
    // The low 16 bits of 65543 are 7, which is within 0..10. A test made after narrowing would
    // accept the value and store 7 without a word.
    const kvtest::Raised r = raised([&] { OM_set_int(o, sh, 65536 + 7); });
    EXPECT_EQ(r.code, 580048);
    EXPECT_EQ(r.message, "Attempt to set attribute \"sh\" to out of range value 65543");
}

// Setting bounds does not look at objects that already exist, so values outside them can remain
// stored. OM_valid_constrained_value finds them, and for an array one bad element is enough to
// fail the whole attribute.
TEST_F(Typed, StoredValuesAgainstTheBounds)
{
    void *o = OM_create_object(rec);
    OM_set_int(o, n, 50);
    // Only 30, at subscript 2, will lie outside the range 0..10.
    const int array[] = {1, 2, 30, 4};
    OM_set_ints(o, ns, 0, 4, array);
    OM_set_string(o, s, "zz");
    /* Bounds set after the values: the stored values are tested on demand. */
    bounds(n, OM_create_int_value(nullptr, 0), OM_create_int_value(nullptr, 10));
    bounds(ns, OM_create_int_value(nullptr, 0), OM_create_int_value(nullptr, 10));
    bounds(s, nullptr, OM_create_string_value(nullptr, "m"));
    EXPECT_FALSE(OM_valid_constrained_value(o, n));
    EXPECT_FALSE(OM_valid_constrained_value(o, ns));
    EXPECT_FALSE(OM_valid_constrained_value(o, s));
    OM_set_int(o, n, 10);
    // The value comes first, then the number of subscripts and the subscripts: this puts 3 in
    // place of the 30 at subscript 2. The temporary vector lives until the end of the statement,
    // long enough for the call.
    OM_set_int_elem(o, ns, 3, 1, std::vector<int>{2}.data());
    OM_set_string(o, s, "abc");
    EXPECT_TRUE(OM_valid_constrained_value(o, n));
    EXPECT_TRUE(OM_valid_constrained_value(o, ns));
    EXPECT_TRUE(OM_valid_constrained_value(o, s));
}

// Initial values are kept with the attribute and copied into each new object. The class is
// separate from rec because it needs a double and an array of fixed texts, which rec lacks.
TEST_F(Typed, NewObjectsGetTheInitialValues)
{
    // Three rows of five characters, so a row holds a text of up to four and its terminator. The
    // single initial text "ab" has to appear in every row.
    static const int k3x5[] = {3, 5};
    void *schema = OM_create_schema("typed_init", 1);
    const int c = OM_create_class(schema, OM_storable_object_c, "starter");
    const int label = OM_create_constrained_attribute(c, "label", OM_type_char, 2, k3x5, 0, -1);
    const int number = OM_create_constrained_attribute(c, "number", OM_type_int, 0, nullptr, 0, -1);
    const int ratio = OM_create_constrained_attribute(c, "ratio", OM_type_double, 0, nullptr, 0, -1);
    const int on = OM_create_constrained_attribute(c, "on", OM_type_logical, 0, nullptr, 0, -1);
    const int stamp = OM_create_constrained_attribute(c, "stamp", OM_type_date, 0, nullptr, 0, -1);
    const int other = OM_create_constrained_attribute(c, "other", OM_type_int, 0, nullptr, 0, -1);
    OM_set_attribute_initial_value(c, label, OM_create_string_value(nullptr, "ab"));
    OM_set_attribute_initial_value(c, number, OM_create_int_value(nullptr, -5));
    OM_set_attribute_initial_value(c, ratio, OM_create_real_value(nullptr, 0.25));
    OM_set_attribute_initial_value(c, on, OM_create_logical_value(nullptr, 1));
    // The 29th of February with a time just before midnight, so each field of the date differs
    // from zero.
    const CLOCK_date d = date(2024, 1, 29, 23, 59, 58);
    OM_set_attribute_initial_value(c, stamp, OM_create_date_value(nullptr, d));
    // Two objects, since the values must reach later ones as well as the first. The attribute
    // other has no initial value yet and starts at zero.
    for (int k = 0; k < 2; ++k) {
        void *o = OM_create_object(c);
        const char *rows[3];
        OM_ask_strings(o, label, 0, 3, rows);
        for (const char *row : rows)
            EXPECT_STREQ(row, "ab");
        EXPECT_EQ(OM_ask_int(o, number), -5);
        EXPECT_EQ(OM_ask_real(o, ratio), 0.25);
        EXPECT_EQ(OM_ask_logical(o, on), 1);
        EXPECT_TRUE(same_date(OM_ask_date(o, stamp), d));
        EXPECT_EQ(OM_ask_int(o, other), 0);
    }
    /* An initial value set once the class is laid out reaches its later objects. */
    OM_set_attribute_initial_value(c, other, OM_create_int_value(nullptr, 9));
    EXPECT_EQ(OM_ask_int(OM_create_object(c), other), 9);
}

// The same value object serves as both bounds. Deleting the attribute must notice this, or the
// object would be deleted once for each role.
TEST_F(Typed, DeletingAConstrainedAttributeDeletesEachValueOnce)
{
    void *schema = OM_create_schema("typed_gone", 1);
    const int c = OM_create_class(schema, OM_storable_object_c, "gone");
    const int limit = OM_create_constrained_attribute(c, "limit", OM_type_int, 0, nullptr, 0, -1);
    const int values = count(OM_int_value_c);
    OM_value_s *both = OM_create_int_value(nullptr, 1);
    OM_set_attribute_lower_bound(c, limit, both);
    OM_set_attribute_upper_bound(c, limit, both);
    OM_set_attribute_initial_value(c, limit, OM_create_int_value(nullptr, 1));
    // Three roles are set but only two objects exist: the shared bound and the initial value.
    EXPECT_EQ(count(OM_int_value_c), values + 2);
    const int attributes = count(OM_constrained_attribute_c);
    // Deleting the class takes its attribute with it, and the attribute takes its value objects.
    // The constrained attribute count drops by one and the int values return to the number counted
    // before.
    const kvtest::Raised r = raised([&] { OM_delete_class(c); });
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(count(OM_constrained_attribute_c), attributes - 1);
    EXPECT_EQ(count(OM_int_value_c), values);
}

/* ---- logical, date, function and qn_tag families --------------------------------------------- */

TEST_F(Typed, FamilyErrorTexts)
{
    // The object is new and nothing is written to it, so its variable arrays have length 0.
    // Several of the expected texts below depend on that.
    void *o = OM_create_object(rec);
    const int one[] = {0};
    // Each family checks type, then shape or range, before it touches the caller's data, which is
    // why some rows can pass a null buffer even with a number of 1. The lengths in the texts come
    // from the declarations: whens is fixed at 3 and fns at 2. For ask_dates, start 2 and number 5
    // would end at 7, beyond 3.
    const omtest::ExpectedError cases[] = {
        {"logical on int", [&] { OM_ask_logical(o, plain); }, 580004, "Attribute \"plain\" is not of logical type"},
        {"logicals on int", [&] { OM_set_logicals(o, plain, 0, 0, nullptr); }, 580004,
         "Attribute \"plain\" is not of logical type"},
        {"date on int", [&] { OM_set_date(o, plain, date(2000, 0, 1)); }, 580008, "Attribute \"plain\" is not of date type"},
        {"function on int", [&] { OM_ask_function_elem(o, plain, 0, one); }, 580070,
         "Attribute \"plain\" is not of OM_function_t type"},
        {"qn_tag on int", [&] { OM_set_qn_tag(o, plain, 1); }, 580090, "Attribute \"plain\" is not of qn_tag type"},
        {"simple logical on array", [&] { OM_ask_logical(o, flags); }, 580056, "Attribute \"flags\" is not simple"},
        {"simple date on array", [&] { OM_set_date(o, whens, date(2000, 0, 1)); }, 580056,
         "Attribute \"whens\" is not simple"},
        {"simple function on array", [&] { OM_ask_function(o, fns); }, 580056, "Attribute \"fns\" is not simple"},
        {"simple qn_tag on array", [&] { OM_set_qn_tag(o, qns, 1); }, 580056, "Attribute \"qns\" is not simple"},
        {"range on simple", [&] { OM_ask_qn_tags(o, qn, 0, 0, nullptr); }, 580056,
         "Attribute \"qn\" is not single dimensional"},
        {"subscript count", [&] { OM_ask_date_elem(o, whens, 0, one); }, 580056,
         "Bad number of subscripts 0 for attribute \"whens\""},
        {"subscript beyond", [&] { OM_set_function_elem(o, fns, OM_function_t{}, 1, std::vector<int>{2}.data()); },
         580009, "2 out of range 0..1 for dimension 0 of attribute \"fns\""},
        {"ask_dates range", [&] { CLOCK_date d[5]; OM_ask_dates(o, whens, 2, 5, d); }, 580009,
         "Bad arguments to OM_ask_dates start = 2 number = 5 length of attribute = 3"},
        {"set_dates range", [&] { OM_set_dates(o, whens, -1, 1, nullptr); }, 580009,
         "Bad arguments to OM_set_dates start = -1 number = 1 length of attribute = 3"},
        {"ask_logicals range", [&] { kv_logical b[2]; OM_ask_logicals(o, flags, 0, 2, b); }, 580009,
         "Bad arguments to OM_ask_logicals start = 0 number = 2 length of attribute = 0"},
        {"set_functions range", [&] { OM_function_t v[3]{}; OM_set_functions(o, fns, 0, 3, v); }, 580009,
         "Bad arguments to OM_set_functions start = 0 number = 3 length of attribute = 2"},
        {"ask_functions range", [&] { OM_function_t v[1]; OM_ask_functions(o, fns, 2, 1, v); }, 580009,
         "Bad arguments to OM_ask_functions start = 2 number = 1 length of attribute = 2"},
        {"ask_qn_tags range", [&] { int32_t v[1]; OM_ask_qn_tags(o, qns, 1, 1, v); }, 580009,
         "Bad arguments to OM_ask_qn_tags start = 1 number = 1 length of attribute = 0"},
        {"varargs", [&] { OM_vask_logical_elem(o, flags, 33); }, 580056, "nsubscripts 33 is too big"},
        {"replace on fixed", [&] { OM_replace_date_elems(o, whens, 0, 0, 0, nullptr, 0, nullptr); }, 580018,
         "Dimension 0 of attribute \"whens\" is not variable length"},
        {"replace of another family", [&] { OM_replace_qn_tag_elems(o, flags, 0, 0, 0, nullptr, 0, nullptr); },
         580069, "Incorrect replace routine called for attribute \"flags\""},
    };
    omtest::expect_errors(cases);
}

TEST_F(Typed, LogicalsKeepTheLowByte)
{
    void *o = OM_create_object(rec);
    // A logical is stored in one byte: 256 is 0x100 and leaves 0, 257 leaves 1, and -1 leaves 255.
    // The setter returns what was stored, not what was given, so a caller can see the loss.
    const struct {
        int given;
        int stored;
    } cases[] = {{1, 1}, {0, 0}, {256, 0}, {257, 1}, {-1, 255}};
    for (const auto &c : cases) {
        EXPECT_EQ(OM_set_logical(o, flag, c.given), c.stored) << c.given;
        EXPECT_EQ(OM_ask_logical(o, flag), c.stored) << c.given;
    }
    /* Bytes other than 0 and 1 go in and out unchanged. */
    const kv_logical bytes[] = {2, 0, 1};
    OM_set_logicals(o, flags, 0, 3, bytes);
    EXPECT_EQ(OM_ask_logical_elem(o, flags, 1, std::vector<int>{0}.data()), 2);
    /* Subscript 3 of a variable dimension of 3 appends a fourth; 5 is refused. */
    OM_vset_logical_elem(o, flags, 1, 1, 3);
    EXPECT_EQ(OM_ask_array_length(o, flags, 0, nullptr), 4);
    kv_logical all[4];
    OM_ask_logicals(o, flags, 0, 4, all);
    EXPECT_EQ(std::vector<int>(all, all + 4), (std::vector<int>{2, 0, 1, 1}));
    // The array now has length 4, so subscript 4 would append but 5 would leave an empty place at
    // 4.
    EXPECT_EQ(raised([&] { OM_vset_logical_elem(o, flags, 1, 1, 5); }).code, 580055);
    const kv_logical more[] = {1, 1};
    // The numbers are the start, how many to remove and how many to insert. From 2, 0, 1, 1 the
    // elements at 1 and 2 are taken out and two ones put in, so the length stays 4.
    OM_replace_logical_elems(o, flags, 1, 2, 2, more, 0, nullptr);
    OM_ask_logicals(o, flags, 0, 4, all);
    EXPECT_EQ(std::vector<int>(all, all + 4), (std::vector<int>{2, 1, 1, 1}));
}

TEST_F(Typed, DatesRoundTripAndOutOfRangeInNumericForm)
{
    void *o = OM_create_object(rec);
    const CLOCK_date d = date(2024, 1, 29, 12, 30, 45);
    EXPECT_TRUE(same_date(OM_set_date(o, when, d), d));
    EXPECT_TRUE(same_date(OM_ask_date(o, when), d));
    // The value is followed by the number of subscripts and the subscript, here the last slot of
    // three.
    OM_vset_date_elem(o, whens, d, 1, 2);
    EXPECT_TRUE(same_date(OM_vask_date_elem(o, whens, 1, 2), d));

    // The upper bound is the very start of 31 December 2030. One second later on the same day is
    // already out of range, as the last case shows, so the time takes part in the comparison.
    bounds(when, OM_create_date_value(nullptr, date(2000, 0, 1)), OM_create_date_value(nullptr, date(2030, 11, 31)));
    struct Case {
        CLOCK_date value;
        const char *text; /* null: accepted */
    };
    const Case cases[] = {
        {date(1999, 2, 1, 8, 5, 0), "1999/03/01 08:05:00"},
        {date(1999, 11, 31, 23, 59, 59), "1999/12/31 23:59:59"},
        {date(2000, 0, 1), nullptr},
        {date(2030, 11, 31), nullptr},
        {date(2030, 11, 31, 0, 0, 1), "2030/12/31 00:00:01"},
    };
    for (const Case &c : cases) {
        // The element setter with no subscripts addresses a simple attribute and must apply the
        // same checks and texts as the simple setter.
        for (int form = 0; form < 2; ++form) {
            const kvtest::Raised r = raised([&] {
                if (form == 0)
                    OM_set_date(o, when, c.value);
                else
                    OM_set_date_elem(o, when, c.value, 0, nullptr);
            });
            if (!c.text) {
                EXPECT_EQ(r.code, 0) << r.message;
                EXPECT_TRUE(same_date(OM_ask_date(o, when), c.value));
            } else {
                EXPECT_EQ(r.code, 580048);
                EXPECT_EQ(r.message, std::string("Attempt to set attribute \"when\" to out of range value ") + c.text);
            }
        }
    }
}

// A function slot stores a name and a pointer. Writing stores the name with the pointer unset;
// reading looks the name up and, when it finds a function, keeps the pointer in the object for the
// next time.
TEST_F(Typed, FunctionsResolveByNameOnReading)
{
    OM_declare_function("typed_fn_a", fn_a);
    void *o = OM_create_object(rec);
    char buffer[32] = "typed_fn_a";
    // Only a name is given. The buffer is overwritten straight afterwards, so a slot that still
    // pointed at it would now read "scribbled".
    OM_set_function(o, fn, OM_function_t{buffer, nullptr});
    std::strcpy(buffer, "scribbled");
    /* The registry's copy of the name is kept, not the caller's buffer. */
    EXPECT_EQ(raw<OM_function_t>(o, fn).name, OM_lookup_unique_function_name("typed_fn_a"));
    // Setting the name did not resolve it, even though the function is already declared.
    EXPECT_EQ(raw<OM_function_t>(o, fn).function, nullptr);

    // The mark has to come before the read. With the logged flag clear at this point, finding it
    // set afterwards can only be due to the read.
    const int mark = OM_place_undo_mark();
    EXPECT_FALSE(static_cast<OM_object_t *>(o)->om_flags & OM_logged_flag);
    const OM_function_t v = OM_ask_function(o, fn);
    EXPECT_STREQ(v.name, "typed_fn_a");
    EXPECT_EQ(v.function, reinterpret_cast<OM_fn_t>(fn_a));
    EXPECT_TRUE(static_cast<OM_object_t *>(o)->om_flags & OM_logged_flag); /* the read logged it */
    EXPECT_EQ(raw<OM_function_t>(o, fn).function, reinterpret_cast<OM_fn_t>(fn_a));
    // Keeping the resolved pointer is a change to the object like any other, so undo takes it back
    // and the slot is unresolved again.
    OM_undo(mark);
    EXPECT_EQ(raw<OM_function_t>(o, fn).function, nullptr);

    /* An unknown name reads back unresolved, and is tried again later. */
    OM_set_function_elem(o, fns, OM_function_t{"typed_fn_b", nullptr}, 1, std::vector<int>{1}.data());
    OM_function_t range[2];
    OM_ask_functions(o, fns, 0, 2, range);
    // Slot 0 was never set and reads back with a null name, which is not an error.
    EXPECT_EQ(range[0].name, nullptr);
    EXPECT_STREQ(range[1].name, "typed_fn_b");
    EXPECT_EQ(range[1].function, nullptr);
    OM_declare_function("typed_fn_b", fn_b);
    // The failed lookup was not remembered: the same slot now resolves, and the last check shows
    // that the range reader stores the pointer too.
    OM_ask_functions(o, fns, 0, 2, range);
    EXPECT_EQ(range[1].function, reinterpret_cast<OM_fn_t>(fn_b));
    EXPECT_EQ(raw<OM_function_t>(o, fns, 1).function, reinterpret_cast<OM_fn_t>(fn_b));
}

TEST_F(Typed, ALockedObjectIsResolvedWithoutWritingIt)
{
    OM_declare_function("typed_fn_a", fn_a);
    void *o = OM_create_object(rec);
    OM_set_function(o, fn, OM_function_t{"typed_fn_a", nullptr});
    // A locked object must not be changed. The read still returns the resolved function to the
    // caller, but it leaves out the step of storing the pointer, so it raises nothing and the slot
    // keeps its null.
    OM_lock_object(o);
    const kvtest::Raised r = raised([&] { EXPECT_EQ(OM_ask_function(o, fn).function, reinterpret_cast<OM_fn_t>(fn_a)); });
    EXPECT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(raw<OM_function_t>(o, fn).function, nullptr);
    OM_unlock_object(o);
}

TEST_F(Typed, QnTagsHoldAnyValue)
{
    void *o = OM_create_object(rec);
    // No value is reserved as a marker or refused, so zero, negative numbers and both extremes
    // must come back unchanged.
    for (int32_t v : {0, 1, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(OM_set_qn_tag(o, qn, v), v);
        EXPECT_EQ(OM_ask_qn_tag(o, qn), v);
    }
    const int32_t two[] = {INT32_MIN, 0};
    OM_set_qn_tags(o, qns, 0, 2, two);
    // The array has length 2, so subscript 2 is the first free place and the write extends it.
    OM_set_qn_tag_elem(o, qns, 77, 1, std::vector<int>{2}.data()); /* appends a third */
    int32_t all[3];
    OM_ask_qn_tags(o, qns, 0, 3, all);
    EXPECT_EQ(std::vector<int32_t>(all, all + 3), (std::vector<int32_t>{INT32_MIN, 0, 77}));
    const int32_t add[] = {5, 6};
    // Starting at 1, one element is removed and two are inserted: INT32_MIN, 0, 77 becomes
    // INT32_MIN, 5, 6, 77. The length is then 4 and subscript 2 holds 6.
    OM_vreplace_qn_tag_elems(o, qns, 1, 1, 2, add, 0);
    EXPECT_EQ(OM_ask_array_length(o, qns, 0, nullptr), 4);
    EXPECT_EQ(OM_vask_qn_tag_elem(o, qns, 1, 2), 6);
}

/* ---- text family ----------------------------------------------------------------------------- */

TEST_F(Typed, TextErrorTexts)
{
    void *o = OM_create_object(rec);
    const int one[] = {0};
    // The simple and range calls speak of "UTF8 string type" and the element calls of "string
    // type", with the same code. On the empty notes the valid range is printed as 0..-1. A start
    // of 1 there would skip slot 0 and is reported as a gap, whereas on the fixed grid, start 2
    // and number 2 would end at 4 of 3 and count as bad arguments.
    const omtest::ExpectedError cases[] = {
        {"ask_text on int", [&] { OM_ask_text(o, plain); }, 580052, "Attribute \"plain\" is not of UTF8 string type"},
        {"set_texts on int", [&] { OM_set_texts(o, plain, 0, 0, nullptr); }, 580052,
         "Attribute \"plain\" is not of UTF8 string type"},
        {"ask_text_elem on int", [&] { OM_ask_text_elem(o, plain, 0, one); }, 580052,
         "Attribute \"plain\" is not of string type"},
        {"set_text_elem on int", [&] { OM_set_text_elem(o, plain, "x", 0, one); }, 580052,
         "Attribute \"plain\" is not of string type"},
        {"set_text on array", [&] { OM_set_text(o, notes, "x"); }, 580056, "Attribute \"notes\" is not a simple string"},
        {"ask_texts on simple", [&] { OM_ask_texts(o, note, 0, 0, nullptr); }, 580056,
         "Attribute \"note\" is not a single array of strings"},
        {"set_texts on 2d", [&] { OM_set_texts(o, grid2, 0, 0, nullptr); }, 580056,
         "Attribute \"grid2\" is not a single array of strings"},
        {"ask_texts range", [&] { const char *t[4]; OM_ask_texts(o, grid, 0, 4, t); }, 580009,
         "Bad arguments to OM_ask_texts start = 0 number = 4 length of attribute = 3"},
        {"set_texts beyond fixed", [&] { const char *t[] = {"a", "b"}; OM_set_texts(o, grid, 2, 2, t); }, 580009,
         "Bad arguments to OM_set_texts start = 2 number = 2 length of attribute = 3"},
        {"set_texts negative", [&] { OM_set_texts(o, notes, 0, -1, nullptr); }, 580009,
         "Bad arguments to OM_set_texts start = 0 number = -1 length of attribute = 0"},
        {"set_texts gap", [&] { const char *t[] = {"a"}; OM_set_texts(o, notes, 1, 1, t); }, 580009,
         "Attempt to leave gap in variable attribute"},
        {"set_text_elem beyond", [&] { OM_vset_text_elem(o, notes, "a", 1, 0); }, 580009,
         "0 out of range 0..-1 for dimension 0 of attribute \"notes\""},
    };
    omtest::expect_errors(cases);
}

// Each text that is set lives in an object of its own, to which the slot points. The counts check
// that replacing a text neither leaves the old object behind nor deletes too much.
TEST_F(Typed, TextsReplaceTheirObjects)
{
    void *o = OM_create_object(rec);
    const int texts = count(OM_utf8_string_c);
    // A slot with no text object reads as an empty text, so callers do not get a null pointer.
    EXPECT_STREQ(OM_ask_text(o, note), "");
    OM_set_text(o, note, "first");
    // The bytes \xc3\xa9 are one accented letter in UTF-8 and must come back unchanged. The 't'
    // that follows is not a hex digit, so it ends the escape.
    OM_set_text(o, note, "zweite \xc3\xa9tape");
    EXPECT_EQ(count(OM_utf8_string_c), texts + 1);
    EXPECT_STREQ(OM_ask_text(o, note), "zweite \xc3\xa9tape");
    /* The slot's own text given back to it. */
    OM_set_text(o, note, OM_ask_text(o, note));
    // The argument was the text of the object being replaced, so the setter must be done with
    // reading it before that object goes. Otherwise the slot would end up with damaged text.
    EXPECT_STREQ(OM_ask_text(o, note), "zweite \xc3\xa9tape");
    EXPECT_EQ(count(OM_utf8_string_c), texts + 1);
    /* Null empties the slot. */
    OM_set_text(o, note, nullptr);
    // The slot itself is null, not a pointer to an object with an empty text, and the count is
    // back at its start.
    EXPECT_EQ(raw<void *>(o, note), nullptr);
    EXPECT_STREQ(OM_ask_text(o, note), "");
    EXPECT_EQ(count(OM_utf8_string_c), texts);

    /* Undo brings the text back. */
    OM_set_text(o, note, "kept");
    // "kept" is written before the mark and "dropped" after it, so undo has to restore a text
    // object that the second write replaced.
    const int mark = OM_place_undo_mark();
    OM_set_text(o, note, "dropped");
    OM_undo(mark);
    EXPECT_STREQ(OM_ask_text(o, note), "kept");
}

TEST_F(Typed, TextArraysExtendOnlyThroughTheRangeSetter)
{
    void *o = OM_create_object(rec);
    const char *two[] = {"a", "b"};
    OM_set_texts(o, notes, 0, 2, two);
    // Subscript 2 equals the length. The logical and qn_tag element setters would append here, but
    // the text one refuses and leaves the length at 2.
    const kvtest::Raised r = raised([&] { OM_vset_text_elem(o, notes, "c", 1, 2); });
    EXPECT_EQ(r.code, 580009);
    EXPECT_EQ(r.message, "2 out of range 0..1 for dimension 0 of attribute \"notes\"");
    EXPECT_EQ(OM_ask_array_length(o, notes, 0, nullptr), 2);

    const char *third[] = {"c"};
    // A range that starts exactly at the current length leaves no gap, so it extends the array.
    OM_set_texts(o, notes, 2, 1, third);
    EXPECT_EQ(OM_ask_array_length(o, notes, 0, nullptr), 3);
    OM_vset_text_elem(o, notes, "B", 1, 1);
    const char *all[3];
    OM_ask_texts(o, notes, 0, 3, all);
    EXPECT_STREQ(all[0], "a");
    EXPECT_STREQ(all[1], "B");
    EXPECT_STREQ(all[2], "c");
    /* Overwriting and extending in one call; the old objects are deleted. */
    const int before = count(OM_utf8_string_c);
    const char *tail[] = {"x", "y", "z"};
    // Three texts from subscript 1 on an array of length 3 replace slots 1 and 2 and append slot
    // 3. Three objects are created and two deleted, which gives the net gain of one.
    OM_set_texts(o, notes, 1, 3, tail);
    EXPECT_EQ(count(OM_utf8_string_c), before + 1);
    EXPECT_STREQ(OM_vask_text_elem(o, notes, 1, 3), "z");
    /* Fixed arrays: elements are set in place; empty slots read as empty texts. */
    OM_set_text_elem(o, grid, "mid", 1, std::vector<int>{1}.data());
    // Reuses the array of three pointers, which matches the fixed length of grid. Slot 0 was never
    // set.
    OM_ask_texts(o, grid, 0, 3, all);
    EXPECT_STREQ(all[0], "");
    EXPECT_STREQ(all[1], "mid");
    const char *add[] = {"p", "q"};
    // One element is removed at 0 and two are inserted: a, x, y, z becomes p, q, x, y, z, which
    // has length 5 and "q" at subscript 1.
    OM_replace_text_elems(o, notes, 0, 1, 2, add, 0, nullptr);
    EXPECT_EQ(OM_ask_array_length(o, notes, 0, nullptr), 5);
    EXPECT_STREQ(OM_vask_text_elem(o, notes, 1, 1), "q");
}

} // namespace
