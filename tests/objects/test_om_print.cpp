// The object manager's printers: objects under every flag set, classes, class references,
// structures and statistics, on the booted object manager.
//
// Every test boots in its own process. Printed texts are compared whole with texts written
// here from each case's own input; pointer texts are masked ("0xPTR"), since the C library
// chooses them. Where the order of the lines follows the class layout, the layout is read from
// the class record (the layout module's result, not the printer's).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <torvo/clock.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_constrained.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_print.h>
#include <torvo/sys.h>

#include "objects/core/om_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_regex.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using omtest::read_at;
using omtest::write_at;

/* Pointer texts of the C library masked: "0x..." becomes "0xPTR". */
std::string masked(const std::string &text) { return kvtest::regex_replace(text, "0x[0-9a-f]+", "0xPTR"); }

/* What a printer wrote on a stream. */
template <class F>
std::string printed(F &&f)
{
    // The text goes through a temporary file because the printers want a stdio stream. The flush
    // and rewind must come between writing and reading, as C stdio requires a flush or a
    // reposition before a stream changes from output to input.
    FILE *stream = std::tmpfile();
    f(stream);
    std::fflush(stream);
    std::rewind(stream);
    std::string s;
    // The character is held in an int so that EOF stays distinct from a byte of value 0xFF.
    // Control bytes are kept as they are, so a stray one in a printer's output would make a
    // comparison fail.
    for (int c; (c = std::fgetc(stream)) != EOF;)
        s += char(c);
    std::fclose(stream);
    return s;
}

// Runs the flag-driven printer with fprintf as its output function and masks the result, so texts
// from different objects, or from two calls, can be compared whole. Most object tests measure the
// other printers against this one.
std::string object_text(const void *object, int flags)
{
    return masked(printed([&](FILE *s) { OM__print_object_with_flags(s, std::fprintf, object, flags); }));
}

/* A value line as the printer lays it out: the label padded to 32, a blank, the value. */
std::string line(const std::string &label, const std::string &value) { return kvtest::pad(label, 32) + " " + value + "\n"; }

// Fixture for the tests below. Each test creates its own classes in the schema and works with the
// integer ids it gets back; the helpers turn those ids into class records, slot offsets and
// expected texts.
class Print : public omtest::SchemaTest {
protected:
    void SetUp() override { start("print_test", 1); }

    // Reads the class table directly with no range check, so the id must be one that a class
    // creation returned. The record is the live one, not a copy.
    static OM_class_t *cls(int id) { return OM_class_index[id]; }
    static int offset(int class_id, int attribute) { return OM_ask_attribute_offset(class_id, attribute); }

    /* The names of the class's flat list in layout order (the layout module's result). */
    static std::vector<std::string> layout(int class_id)
    {
        // The flat list holds untyped pointers, so each element is cast to an attribute record
        // before its name is taken. It includes inherited attributes: a class derived from
        // OM_object_c lists isa and om_flags as well as its own. The tests call this only after
        // the class has been initialised.
        std::vector<std::string> names;
        OM_pointer_vla_t *flat = cls(class_id)->flat_attributes;
        for (int i = 0; i < flat->number_of_elements; ++i)
            names.push_back(static_cast<OM_attribute_t *>(flat->values()[i])->name->chars());
        return names;
    }

    /* The header line, then the lines given per attribute name in layout order, then "\n". */
    static std::string expected_object(int class_id, const char *class_name,
                                       const std::map<std::string, std::string> &lines)
    {
        // Walks the layout and not the map, so the order of the entries in the map never matters.
        // A name without an entry adds nothing, which is how callers state that a value must not
        // be printed: they erase its entry or leave it out. An entry whose name is not in the
        // layout is ignored, so a misspelt name shows up only as a missing line.
        std::string text = std::string("Object &0xPTR is an instance of ") + class_name + "\n";
        for (const std::string &name : layout(class_id)) {
            auto it = lines.find(name);
            if (it != lines.end())
                text += it->second;
        }
        return text + "\n";
    }
};

/* ---- objects --------------------------------------------------------------------------------- */

TEST_F(Print, ObjectsThatCannotBeShownSayWhy)
{
    // For a refused object the message is the entire output: there is no header line and no
    // closing blank line.
    EXPECT_EQ(object_text(nullptr, 0), "OM_print_object passed NULL object\n");
    // The address of a local variable is readable memory but no object, so the printer must
    // recognise objects by more than a non-null pointer.
    int on_stack = 0;
    EXPECT_EQ(object_text(&on_stack, 0), "OM_print_object passed bad pointer to object &0xPTR\n");

    const int plain = OM_create_class(schema, OM_object_c, "plain");
    omtest::simple_attribute(plain, "n", OM_type_int);
    OM_initialise_class(plain);
    // The two ids lie on either side of the valid range: the number of classes is the first index
    // past the table, and -7 is below it. The message is the same as for a stack address, so a
    // damaged isa is caught before any class record is looked up for the header.
    void *o = OM_create_object(plain);
    /* A class id that names no class makes the object no valid object at all. */
    for (int16_t isa : {int16_t(OM_number_of_classes), int16_t(-7)}) {
        static_cast<OM_object_t *>(o)->isa = isa;
        EXPECT_EQ(object_text(o, 0), "OM_print_object passed bad pointer to object &0xPTR\n") << isa;
    }
    // Puts the true class id back, so that the object is valid again for whatever handles it after
    // the test.
    static_cast<OM_object_t *>(o)->isa = int16_t(plain);
}

// One object holds a value of each kind, good and bad, and is printed under several flag sets. The
// full text is written once as a map; the brief and bad-only expectations are cut from it, so a
// value's text has to be the same in each mode that shows it.
TEST_F(Print, EveryValueTypeInFullBriefAndBadOnly)
{
    const int rec = OM_create_class(schema, OM_object_c, "rec");
    const int flag = omtest::simple_attribute(rec, "flag", OM_type_logical);
    const int ok = omtest::simple_attribute(rec, "ok", OM_type_logical);
    const int c = omtest::simple_attribute(rec, "c", OM_type_char);
    const int bell = omtest::simple_attribute(rec, "bell", OM_type_char);
    const int sh = omtest::simple_attribute(rec, "sh", OM_type_short);
    const int n = omtest::simple_attribute(rec, "n", OM_type_int);
    // The id is dropped because this slot is never written. The same goes for "none" and "never":
    // they keep what object creation put there, and the expected 0, NULL and NULL DATE show that
    // new objects start out cleared.
    omtest::simple_attribute(rec, "zero", OM_type_int);
    const int b = omtest::simple_attribute(rec, "b", OM_type_byte);
    const int f = omtest::simple_attribute(rec, "f", OM_type_float);
    const int d = omtest::simple_attribute(rec, "d", OM_type_double);
    const int inf = omtest::simple_attribute(rec, "inf", OM_type_double);
    const int ninf = omtest::simple_attribute(rec, "ninf", OM_type_double);
    const int nan = omtest::simple_attribute(rec, "nan", OM_type_double);
    const int den = omtest::simple_attribute(rec, "den", OM_type_double);
    const int p = omtest::simple_attribute(rec, "p", OM_type_pointer);
    const int bad = omtest::simple_attribute(rec, "bad", OM_type_pointer);
    omtest::simple_attribute(rec, "none", OM_type_pointer);
    const int s = omtest::simple_attribute(rec, "s", OM_type_string);
    const int u = omtest::simple_attribute(rec, "u", OM_type_u_pointer);
    const int qn = omtest::simple_attribute(rec, "qn", OM_type_qn_tag);
    const int when = omtest::simple_attribute(rec, "when", OM_type_date);
    omtest::simple_attribute(rec, "never", OM_type_date);
    const int wrong = omtest::simple_attribute(rec, "wrong", OM_type_date);
    const int tg = omtest::simple_attribute(rec, "tg", OM_type_tag);
    const int badtag = omtest::simple_attribute(rec, "badtag", OM_type_tag);
    OM_initialise_class(rec);

    void *o = OM_create_object(rec);
    void *other = OM_create_object(rec);
    int on_stack = 0;
    // A logical takes one byte, and only 0 and 1 are proper values. The 2 makes it a bad logical,
    // and the printer shows the number it found.
    write_at<uint8_t>(o, offset(rec, flag), 2);
    write_at<uint8_t>(o, offset(rec, ok), 1);
    write_at<char>(o, offset(rec, c), 'x');
    // The bell character has code 7 and cannot be printed as itself, so it is expected as a
    // three-digit octal escape, '\007'.
    write_at<char>(o, offset(rec, bell), '\a');
    write_at<int16_t>(o, offset(rec, sh), -5);
    write_at<int32_t>(o, offset(rec, n), 123456);
    write_at<uint8_t>(o, offset(rec, b), 200);
    write_at<float>(o, offset(rec, f), 0.5f);
    // 0.1 has no exact binary form. Doubles print with 17 significant digits, enough to read back
    // the same value, hence 0.10000000000000001; the float 0.5 is exact and stays short.
    write_at<double>(o, offset(rec, d), 0.1);
    write_at<double>(o, offset(rec, inf), std::numeric_limits<double>::infinity());
    write_at<double>(o, offset(rec, ninf), -std::numeric_limits<double>::infinity());
    write_at<double>(o, offset(rec, nan), std::numeric_limits<double>::quiet_NaN());
    // The smallest positive double, about 4.94e-324. It is finite but denormalised, and the
    // printer marks it as such; the marker ends in a blank, which the expected line has to
    // include.
    write_at<double>(o, offset(rec, den), std::numeric_limits<double>::denorm_min());
    write_at<void *>(o, offset(rec, p), other);
    // Stores a pointer to something that is not an object. A typed pointer is checked and reported
    // as illegal, while the same address in the untyped slot "u" is printed without complaint.
    write_at<void *>(o, offset(rec, bad), &on_stack);
    write_at<void *>(o, offset(rec, s), OM_create_string("hello"));
    write_at<void *>(o, offset(rec, u), &on_stack);
    write_at<int32_t>(o, offset(rec, qn), 77);
    // Value-initialised so that the fields not set here are zero. Months count from 0, so valid
    // ones run from 0 to 11 and the 13 used below is out of range, while 29 February is a real day
    // in 2024.
    CLOCK_date day{};
    day.year = 2024;
    day.month = 1; /* February */
    day.day = 29;
    write_at<CLOCK_date>(o, offset(rec, when), day);
    CLOCK_date broken = day;
    broken.month = 13;
    write_at<CLOCK_date>(o, offset(rec, wrong), broken);
    const TAG_t tag = OM_ask_object_tag(cls(rec)); /* a class record is a tagged object */
    write_at<TAG_t>(o, offset(rec, tg), tag);
    // A tag that belongs to no object. Its decimal form is 2147483632, which the expected line
    // spells out; the hexadecimal form in brackets is masked like a pointer because it also begins
    // with 0x.
    write_at<TAG_t>(o, offset(rec, badtag), TAG_t(0x7ffffff0));

    char date_text[32];
    // The expected date text comes from the clock module, so this test does not fix the date
    // format, only that the printer uses that module's form. A failure here ends the test, since
    // the buffer would hold nothing usable.
    ASSERT_EQ(CLOCK_get_date_string(&day, 1, date_text), 0);
    std::map<std::string, std::string> full = {
        {"isa", line("isa", std::to_string(rec))},
        {"om_flags", line("om_flags", std::to_string(static_cast<OM_object_t *>(o)->om_flags))},
        {"flag", line("flag", "BAD LOGICAL (2)")},
        {"ok", line("ok", "TRUE")},
        {"c", line("c", "'x'")},
        {"bell", line("bell", "'\\007'")},
        {"sh", line("sh", "-5")},
        {"n", line("n", "123456")},
        {"zero", line("zero", "0")},
        {"b", line("b", "200")},
        {"f", line("f", "0.5")},
        {"d", line("d", "0.10000000000000001")},
        {"inf", line("inf", "+Infinity")},
        {"ninf", line("ninf", "-Infinity")},
        {"nan", line("nan", "NaN")},
        {"den", line("den", "4.9406564584124654e-324 (denormalised) ")},
        {"p", line("p", "&0xPTR")},
        {"bad", line("bad", "ILLEGAL POINTER &0xPTR")},
        {"none", line("none", "NULL")},
        {"s", line("s", "\"hello\"")},
        {"u", line("u", "(untyped) &0xPTR")},
        {"qn", line("qn", "77")},
        {"when", line("when", date_text)},
        {"never", line("never", "NULL DATE")},
        {"wrong", line("wrong", "INVALID DATE")},
        {"tg", line("tg", "TAG " + std::to_string(tag) + " (0xPTR)")},
        {"badtag", line("badtag", "ILLEGAL TAG 2147483632 (0xPTR)")},
    };
    EXPECT_EQ(object_text(o, 0), expected_object(rec, "rec", full));

    /* Brief: zero, null, false and empty values are left out. */
    std::map<std::string, std::string> brief = full;
    // Only values that are exactly empty go. The bad logical, the bad date and the illegal pointer
    // are not empty and stay in the brief text.
    for (const char *left_out : {"zero", "none", "never"})
        brief.erase(left_out);
    // om_flags follows the same rule as any other integer: it disappears from the brief text when
    // it is 0. The expectation reads the live value, so it does not depend on which flags a new
    // object gets.
    if (static_cast<OM_object_t *>(o)->om_flags == 0)
        brief.erase("om_flags");
    EXPECT_EQ(object_text(o, OM_PRINT_BRIEF), expected_object(rec, "rec", brief));

    /* Bad only: the bad values, and qn_tag values as ever. */
    std::map<std::string, std::string> bad_only;
    // Infinities, NaN and denormalised doubles count as bad although they are legal bit patterns.
    // isa and om_flags are absent because their values are good, while the header line and the
    // closing blank line still appear.
    for (const char *shown : {"flag", "inf", "ninf", "nan", "den", "bad", "qn", "wrong", "badtag"})
        bad_only[shown] = full[shown];
    EXPECT_EQ(object_text(o, OM_PRINT_BAD_ONLY), expected_object(rec, "rec", bad_only));

    /* Addresses: strings show theirs beside the text. */
    const std::string with_address = object_text(o, OM_PRINT_BRIEF | OM_PRINT_ADDRESSES);
    EXPECT_NE(with_address.find(line("s", "&0xPTR \"hello\"")), std::string::npos) << with_address;

    /* A logical slot of 0 is left out in brief mode, shown in full. */
    write_at<uint8_t>(o, offset(rec, flag), 0);
    // The same slot that held 2 now holds a proper false value, so it changes from a bad value to
    // an empty one and brief mode drops it.
    EXPECT_EQ(object_text(o, OM_PRINT_BRIEF).find(line("flag", "FALSE")), std::string::npos);
    EXPECT_NE(object_text(o, 0).find(line("flag", "FALSE")), std::string::npos);
}

/* Floats of any bit pattern print with the floating-point traps on as the basics leave them: a
   signalling NaN, as a damaged file can hold, prints as a NaN instead of trapping. */
TEST_F(Print, FloatNaNsPrintWithTheTrapsOn)
{
    // The test would prove nothing if the traps were off, because a signalling NaN would then pass
    // quietly. It therefore stops at once if invalid operations are not trapped.
    ASSERT_NE(fegetexcept() & FE_INVALID, 0) << "the basics trap invalid operations";
    const int rec = OM_create_class(schema, OM_object_c, "floats");
    // In a 32-bit float, an exponent of all ones with a non-zero fraction is a NaN, and the top
    // fraction bit tells quiet from signalling. 0x7FC00000 has that bit set; 0x7FA00000 and
    // 0xFF800001 do not, and the latter also has the sign bit, hence "-nan". With a zero fraction,
    // 0x7F800000 is infinity. The spellings differ from those of doubles, which print as NaN and
    // +Infinity.
    const struct {
        const char *name;
        uint32_t bits;
        const char *shown;
    } cases[] = {
        {"signalling", 0x7FA00000u, "nan"},
        {"negative_signalling", 0xFF800001u, "-nan"},
        {"quiet", 0x7FC00000u, "nan"},
        {"infinite", 0x7F800000u, "inf"},
        {"ordinary", 0x3FC00000u, "1.5"},
    };
    std::vector<int> ids;
    for (const auto &c : cases)
        ids.push_back(omtest::simple_attribute(rec, c.name, OM_type_float));
    OM_initialise_class(rec);
    void *o = OM_create_object(rec);
    // The patterns are stored as integers. Passing them as floats could convert or load a
    // signalling NaN, which might trap in the test itself or turn it into a quiet one.
    for (size_t i = 0; i < ids.size(); ++i)
        write_at<uint32_t>(o, offset(rec, ids[i]), cases[i].bits);
    const std::string text = object_text(o, 0);
    for (const auto &c : cases)
        EXPECT_NE(text.find(line(c.name, c.shown)), std::string::npos) << c.name << "\n" << text;
    // Not trapping is not enough: the printer must also leave no invalid-operation flag behind in
    // the floating-point status.
    EXPECT_EQ(fetestexcept(FE_INVALID), 0);
}

TEST_F(Print, ArraysTextsAndLimits)
{
    // Each array gives the length of every dimension. A length of -1 declares a variable
    // dimension, whose elements live outside the object and are reached through a pointer in the
    // slot.
    static const int k3[] = {3}, k25[] = {25}, kVar[] = {-1}, k2x3[] = {2, 3};
    const int rec = OM_create_class(schema, OM_object_c, "arr");
    const int ab = OM_create_attribute(rec, "ab", OM_type_char, 1, k3, 0, -1);
    const int ctl = OM_create_attribute(rec, "ctl", OM_type_char, 1, k3, 0, -1);
    const int nums = OM_create_attribute(rec, "nums", OM_type_int, 1, k25, 0, -1);
    const int ptrs = OM_create_attribute(rec, "ptrs", OM_type_pointer, 1, k25, 0, -1);
    const int grid = OM_create_attribute(rec, "grid", OM_type_short, 2, k2x3, 0, -1);
    const int var = OM_create_attribute(rec, "var", OM_type_int, 1, kVar, 0, -1);
    OM_initialise_class(rec);
    void *o = OM_create_object(rec);
    void *other = OM_create_object(rec);
    int on_stack = 0;

    // The zero in the third place ends the text, so only two characters count and the label gives
    // the range 0..1. The other char array holds 'q' and a newline; since the newline is not
    // printable, it falls back to one line per element with an octal escape.
    const char text[3] = {'a', 'b', 0};
    std::memcpy(static_cast<char *>(o) + offset(rec, ab), text, 3);
    write_at<char>(o, offset(rec, ctl), 'q');
    write_at<char>(o, offset(rec, ctl) + 1, '\n');
    // Every third element is set, as 100 plus its index, at 4 bytes each. With a limit of 10
    // elements only indexes 0 to 9 are looked at, so 100, 103, 106 and 109 appear and the values
    // from index 12 on are hidden behind the "..." line.
    for (int i = 0; i < 25; i += 3)
        write_at<int32_t>(o, offset(rec, nums) + 4 * i, 100 + i);
    for (int i = 0; i < 25; i += 4)
        write_at<void *>(o, offset(rec, ptrs) + 8 * i, other);
    // Index 17 lies past the 10-element limit and is not a multiple of 4, so it does not overwrite
    // one of the good pointers. It tests that a bad value is still reported after "...", while the
    // good pointers at 12, 16, 20 and 24 stay hidden.
    write_at<void *>(o, offset(rec, ptrs) + 8 * 17, &on_stack);
    // Rows are stored one after another, so element [1][2] of a 2 by 3 array is number 1 * 3 + 2 =
    // 5, at byte 10 for 2-byte shorts. Its label has to come back as two separate indexes.
    write_at<int16_t>(o, offset(rec, grid) + 2 * (1 * 3 + 2), 9); /* grid[1][2] */
    // The middle value is 0 on purpose: brief mode drops it, and the next element must still be
    // labelled var[2] and not move up to var[1].
    const int values[] = {4, 0, 6};
    OM_set_ints(o, var, 0, 3, values);

    /* Brief, 10 elements, then bad values only: the form for suspect objects. */
    std::map<std::string, std::string> suspect = {
        {"isa", line("isa", std::to_string(rec))},
        {"ab", line("ab[0..1]", "\"ab\"")},
        {"ctl", line("ctl[0]", "'q'") + line("ctl[1]", "'\\012'")},
        {"nums", line("nums[0]", "100") + line("nums[3]", "103") + line("nums[6]", "106") + line("nums[9]", "109") +
                     "...\n"},
        {"ptrs", line("ptrs[0]", "&0xPTR") + line("ptrs[4]", "&0xPTR") + line("ptrs[8]", "&0xPTR") + "...\n" +
                     line("ptrs[17]", "ILLEGAL POINTER &0xPTR")},
        {"grid", line("grid[1][2]", "9")},
        {"var", line("var", "VLA &0xPTR") + line("var[0]", "4") + line("var[2]", "6")},
    };
    if (static_cast<OM_object_t *>(o)->om_flags != 0)
        suspect["om_flags"] = line("om_flags", std::to_string(static_cast<OM_object_t *>(o)->om_flags));
    EXPECT_EQ(object_text(o, 0x19), expected_object(rec, "arr", suspect));

    /* Without CONTINUE_BAD the level ends at the "..." line. */
    const std::string limited = object_text(o, OM_PRINT_BRIEF | OM_PRINT_LIMIT_ARRAYS);
    // The illegal pointer at index 17 is beyond the limit, so without the continue flag it goes
    // unreported. A limited print alone therefore does not show that an array is sound.
    EXPECT_EQ(limited.find("ILLEGAL POINTER"), std::string::npos) << limited;
    EXPECT_NE(limited.find(line("ptrs[8]", "&0xPTR") + "...\n"), std::string::npos) << limited;

    /* In full, the empty char array prints as an empty text; addresses leave variable dimensions. */
    std::memset(static_cast<char *>(o) + offset(rec, ab), 0, 3);
    const std::string full = object_text(o, 0);
    // The label gives the last used index, which is the text length minus one. An empty text has
    // length 0, so the range reads 0..-1.
    EXPECT_NE(full.find(line("ab[0..-1]", "\"\"")), std::string::npos) << full;
    EXPECT_NE(full.find(line("var[1]", "0")), std::string::npos) << full;
    EXPECT_EQ(object_text(o, OM_PRINT_BRIEF).find("ab["), std::string::npos);
    const std::string addresses = object_text(o, OM_PRINT_BRIEF | OM_PRINT_ADDRESSES);
    // In address mode the slot of a variable dimension is shown as a bare pointer marked DEREF,
    // and its elements are not followed. Without addresses the same slot reads VLA and the
    // elements come after it.
    EXPECT_NE(addresses.find(line("var", "DEREF &0xPTR")), std::string::npos) << addresses;
    EXPECT_EQ(addresses.find("var[0]"), std::string::npos) << addresses;

    /* A variable dimension whose pointer is not an object. */
    void *saved = read_at<void *>(o, offset(rec, var));
    // Only the pointer is swapped, so the elements themselves are untouched. It must be put back
    // afterwards, as the object would otherwise go on referring to a local variable that is about
    // to disappear.
    write_at<void *>(o, offset(rec, var), &on_stack);
    EXPECT_NE(object_text(o, 0).find(line("var", "DEREF ILLEGAL POINTER &0xPTR")), std::string::npos);
    write_at<void *>(o, offset(rec, var), saved);
}

TEST_F(Print, VariableObjectsPrintTheirElements)
{
    /* A string object: its characters as one text; an int array object: each element. */
    void *s = OM_create_string("abc");
    // The string object is printed directly here, not through a slot of another object. Its three
    // characters form one variable array, so they appear as a single quoted text labelled 0..2.
    const std::string text = object_text(s, OM_PRINT_BRIEF);
    EXPECT_NE(text.find(line("chars[0..2]", "\"abc\"")), std::string::npos) << text;
    // A reverse search limited to position 0 succeeds only if the text begins with the given
    // string. Other tests here use the same idiom as a prefix check.
    EXPECT_EQ(text.rfind("Object &0xPTR is an instance of OM_string\n", 0), 0u) << text;
}

// Fixes the brief and full texts once, then requires the stream printers, the error printers and
// the diagnostic hook to give the same text, so that a change to the layout cannot reach one of
// them and miss another.
TEST_F(Print, PrintersShareOneBodyOnEveryStream)
{
    const int rec = OM_create_class(schema, OM_object_c, "one");
    const int n = omtest::simple_attribute(rec, "n", OM_type_int);
    OM_initialise_class(rec);
    void *o = OM_create_object(rec);
    write_at<int32_t>(o, offset(rec, n), 42);
    const std::string brief = object_text(o, OM_PRINT_BRIEF);
    // om_flags gets an empty text when it is 0, which adds nothing to the result and so matches
    // its omission in brief mode.
    EXPECT_EQ(brief, expected_object(rec, "one",
                                     {{"isa", line("isa", std::to_string(rec))},
                                      {"n", line("n", "42")},
                                      {"om_flags", static_cast<OM_object_t *>(o)->om_flags
                                                       ? line("om_flags", std::to_string(static_cast<OM_object_t *>(o)->om_flags))
                                                       : ""}}));
    EXPECT_EQ(masked(printed([&](FILE *f) { OM_custom_print_object(f, std::fprintf, o); })), brief);
    EXPECT_EQ(masked(printed([&](FILE *f) { OM_custom_print_object_in_full(f, std::fprintf, o); })),
              object_text(o, 0));

    /* The system log: the error printers and object memory's diagnostic hook. */
    const size_t before = kvtest::system_log().size();
    OM_error_print_object(o);
    // The hook takes a printer function and the object to hand to it, so object memory can choose
    // which printer runs. Here it is the full one, while the error printer above writes the brief
    // form.
    OM__print(OM_print_object_in_full, o);
    OM__error_print_bad_object(nullptr);
    const std::string log = masked(kvtest::system_log().substr(before));
    EXPECT_NE(log.find(brief), std::string::npos) << log;
    EXPECT_NE(log.find(object_text(o, 0)), std::string::npos) << log;
    EXPECT_NE(log.find("OM_print_object passed NULL object\n"), std::string::npos) << log;
}

TEST_F(Print, ObjectMemoryDiagnosticsGoToTheSystemLog)
{
    const int rec = OM_create_class(schema, OM_object_c, "guarded");
    const int n = omtest::simple_attribute(rec, "n", OM_type_int);
    OM_initialise_class(rec);
    void *o = OM_create_object(rec);
    OM_set_int(o, n, 5);
    OM_lock_object(o);
    // Taken after the lock and before the refused write, so it shows exactly the state the write
    // meets, including whatever the lock changes in the object's own fields.
    const std::string locked = object_text(o, 0);
    const size_t before = kvtest::system_log().size();
    // Setting a value in a locked object raises an error. The log is then expected to show n as 5,
    // which proves that the object was printed before the new value could reach it.
    const kvtest::Raised r = raised([&] { OM_set_int(o, n, 6); });
    EXPECT_EQ(r.code, 580125) << r.message;
    // The statistics printer goes through the same hook with a null object, since its report
    // covers the whole of object memory and not one object.
    OM__print(OM_print_statistics_record, nullptr);
    const std::string log = masked(kvtest::system_log().substr(before));
    /* the object as it was, in full, before the refusal */
    EXPECT_NE(log.find(locked), std::string::npos) << log;
    EXPECT_NE(log.find(line("n", "5")), std::string::npos) << log;
    EXPECT_NE(log.find("\n   Object Manager Statistics\n===============================\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Free size distribution:\n"), std::string::npos) << log;
    OM_unlock_object(o);
}

TEST_F(Print, TaggedObjectsAndBadTags)
{
    const int rec = OM_create_class(schema, OM_object_c, "plain");
    omtest::simple_attribute(rec, "n", OM_type_int);
    OM_initialise_class(rec);
    void *owner = cls(rec); /* a class record is a tagged object */
    const TAG_t tag = OM_ask_object_tag(owner);
    ::testing::internal::CaptureStdout();
    // The tag is resolved to its object, which is then printed in brief form, so the output must
    // equal the brief text of the class record itself.
    OM_print_tagged_object(tag);
    OM_print_tagged_object(NULL_TAG);
    const std::string out = masked(::testing::internal::GetCapturedStdout());
    // The null tag yields two lines: one for the tag that could not be resolved, and a second
    // because the resulting null object still goes to the object printer.
    EXPECT_EQ(out, object_text(owner, OM_PRINT_BRIEF) + "OM_print_tagged_object passed bad tag 0\n" +
                       "OM_print_object passed NULL object\n");
    EXPECT_EQ(out.rfind("Object &0xPTR is an instance of OM_class\n", 0), 0u) << out;
}

/* ---- classes --------------------------------------------------------------------------------- */

TEST_F(Print, ClassWithLinksAttributesAndLayout)
{
    // Builds one class with a scalar, an array of references and seven subclasses, then writes its
    // complete report from the class record. Sizes, offsets and list orders are read from the
    // record; only the wording, column widths and line breaks are fixed here.
    static const int k2[] = {2};
    const int base = OM_create_class(schema, OM_object_c, "base");
    const int n = omtest::simple_attribute(base, "n", OM_type_int, OM_prop_transient);
    const int refs = OM_create_attribute(base, "refs", OM_type_pointer, 1, k2, OM_prop_two_way, base);
    OM_initialise_class(base);
    std::vector<std::string> subs;
    for (int i = 1; i <= 7; ++i) {
        subs.push_back("sub" + std::to_string(i));
        OM_create_class(schema, base, subs.back().c_str());
    }
    const OM_class_t *b = cls(base);
    const OM_attribute_t *an = OM_ask_attribute_p(base, n), *ar = OM_ask_attribute_p(base, refs);

    char buf[256];
    std::string expected = "Class base\n==========\n\n"; /* as long as the line above */
    expected += "Has superclasses: OM_object\n";
    /* one count over both lists: the superclass is name 0, so the line breaks before the fifth
       subclass */
    expected += "Has loaded subclasses:";
    std::vector<std::string> shown;
    // The subclass order is read from the link list and not assumed to be the order of creation.
    // The count check guards the loop below, whose line break depends on the position of each
    // name.
    for (const OM_class_link_t *k = b->subclass_links; k; k = k->next_subclass_link)
        shown.push_back(k->subclass->name->chars());
    ASSERT_EQ(shown.size(), 7u);
    // The continuation line is indented by 22 blanks, the length of "Has loaded subclasses:", and
    // the blank before each name follows, so wrapped names line up under the first one.
    for (size_t i = 0; i < shown.size(); ++i)
        expected += (i == 4 ? "\n" + std::string(22, ' ') : std::string()) + " " + shown[i];
    expected += "\n";
    std::snprintf(buf, sizeof buf, "Size: %d, Alignment: %d, Element size: 0, State: %d\n", b->size, b->alignment,
                  b->state);
    expected += buf;
    std::snprintf(buf, sizeof buf, "Id: %d, Level: %d, Index: %d, Definition: &0xPTR\n", base, b->level, b->index);
    expected += buf;
    expected += "Inheritable Instantiable\n\n";
    expected += "Attributes belonging to this class\n";
    expected += "Name                        Id  Type     Length  Size  Properties\n";
    expected += std::string(65, '=') + "\n";
    std::map<std::string, std::string> rows;
    std::snprintf(buf, sizeof buf, "%-27s %-3d %-10s%-7d %-5d%s\n", "n", n, "int", 1, 4, "Transient ");
    rows["n"] = buf;
    // Length counts elements and Size is the size of one element, so two pointers give 2 and 8. An
    // array row also carries its dimensions and stride, and a reference row names the class it
    // points to, all before the property words.
    std::snprintf(buf, sizeof buf, "%-27s %-3d %-10s%-7d %-5d[2] Stride [8] ->(base) %s\n", "refs", refs, "pointer", 2,
                  8, "Two-Way ");
    rows["refs"] = buf;
    // Rows follow the class's own attribute list, which need not match the order in which the
    // attributes were created. Inherited attributes are not in this list and appear only in the
    // layout section.
    for (const OM_attribute_t *a = b->attributes; a; a = a->next_attribute)
        expected += rows[a->name->chars()];
    expected += "\nComplete layout of all attributes: \n";
    /* four entries in two rows: isa, om_flags, then the two own attributes in layout order */
    const std::vector<std::string> flat = layout(base);
    ASSERT_EQ(flat.size(), 4u);
    auto at = [&](const std::string &name) {
        return name == "isa" ? 0 : name == "om_flags" ? 2 : name == "n" ? an->offset : ar->offset;
    };
    for (int r = 0; r < 2; ++r) {
        // The layout table fills its columns from top to bottom. With four entries in two rows,
        // row 0 holds entries 0 and 2 and row 1 holds entries 1 and 3, so the second column is
        // always two entries ahead.
        std::snprintf(buf, sizeof buf, "%4d: %-32s %4d: %-32s \n", at(flat[size_t(r)]), flat[size_t(r)].c_str(),
                      at(flat[size_t(r) + 2]), flat[size_t(r) + 2].c_str());
        expected += buf;
    }
    // The pointer tables have one entry per pointer slot and not per attribute. The two-element
    // array gives two offsets 8 bytes apart, with the same properties repeated for each.
    std::snprintf(buf, sizeof buf, "Pointer Offsets:     %4d %4d\nPointer Properties:  %4d %4d\n", ar->offset,
                  ar->offset + 8, ar->properties, ar->properties);
    expected += buf;
    expected += "\n";
    // Masking the expected text as well changes nothing in it, because "0xPTR" has no hexadecimal
    // digit after the x and so does not match the pattern.
    EXPECT_EQ(masked(printed([&](FILE *f) { OM_custom_print_class(f, std::fprintf, base); })), masked(expected));

    /* A class not yet initialised stops after its attribute table. */
    const int open = OM_create_class(schema, OM_object_c, "open");
    const std::string open_text = printed([&](FILE *f) { OM_custom_print_class(f, std::fprintf, open); });
    EXPECT_NE(open_text.find("Class has no attributes defined\n\nClass not initialised yet\n\n"), std::string::npos)
        << open_text;
    EXPECT_EQ(open_text.rfind("Class open\n==========\n\n", 0), 0u);
}

TEST_F(Print, ConstrainedLimitsInTheAttributeTable)
{
    const int rec = OM_create_class(schema, OM_storable_object_c, "lim");
    const int n = OM_create_constrained_attribute(rec, "n", OM_type_int, 0, nullptr, 0, -1);
    const int d = OM_create_constrained_attribute(rec, "d", OM_type_double, 0, nullptr, 0, -1);
    // Limits are value objects created for the class record and attached to the attribute after it
    // has been made. This class is never initialised here, and its limits still appear in the
    // table.
    OM_set_attribute_lower_bound(rec, n, OM_create_int_value(cls(rec), -3));
    OM_set_attribute_upper_bound(rec, n, OM_create_int_value(cls(rec), 9));
    OM_set_attribute_initial_value(rec, d, OM_create_real_value(cls(rec), 0.25));
    const std::string text = printed([&](FILE *f) { OM_custom_print_class(f, std::fprintf, rec); });
    // The line end right after the upper bound shows that nothing else follows for n: an attribute
    // without an initial value prints no IV part. 0.25 is exact in binary, so its text needs no
    // long tail of digits.
    EXPECT_NE(text.find("LB: -3 UB: 9 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("IV: 0.25 \n"), std::string::npos) << text;
}

TEST_F(Print, ReferenceAttributesOfAClass)
{
    const int plain = OM_create_class(schema, OM_object_c, "plain");
    omtest::simple_attribute(plain, "n", OM_type_int);
    // A class whose only attribute is an int has no references to list, and the printer then
    // writes nothing at all, not even the class heading.
    EXPECT_EQ(printed([&](FILE *f) { OM_custom_print_class_refs(f, std::fprintf, plain); }), "");

    const int rc = OM_create_class(schema, OM_object_c, "refs");
    omtest::simple_attribute(rc, "n", OM_type_int);
    omtest::simple_attribute(rc, "owner", OM_type_pointer,
                             OM_prop_two_way | OM_prop_transient | OM_prop_notify | OM_prop_delete | OM_prop_transfer |
                                 OM_prop_inter_file);
    omtest::simple_attribute(rc, "link", OM_type_tag, OM_prop_allow | OM_prop_transfer | OM_prop_inter_part);
    omtest::simple_attribute(rc, "gone", OM_type_pointer, OM_prop_delete);
    std::string expected = std::string(93, '=') + "\nClass refs\n" + std::string(10, '-') + "\n\n";
    expected += "Has superclasses: OM_object\nInheritable Instantiable\n\n";
    expected += "Name                       Type            Transient Update Delete Traverse    Inter\n";
    expected += std::string(89, '-') + "\n";
    // A property that is absent leaves blanks of its column's width. Delete rows have 7 blanks in
    // front and allow rows have 7 after the transfer column, so both take 19 characters and the
    // inter-file or inter-part word starts at column 79 in either case: 27 + 8 + 8 + 10 + 7 + 19.
    std::map<std::string, std::string> rows = {
        {"owner", kvtest::pad("owner", 27) + "two_way " + "pointer " + "transient " + "notify " + std::string(7, ' ') +
                      "delete xfer " + "inter_file\n"},
        {"link", kvtest::pad("link", 27) + "one_way " + "tag     " + std::string(10, ' ') + std::string(7, ' ') +
                     "allow  " + "xfer " + std::string(7, ' ') + "inter_part\n"},
        {"gone", kvtest::pad("gone", 27) + "one_way " + "pointer " + std::string(10 + 7 + 7, ' ') + "delete " +
                     std::string(5, ' ') + "\n"},
    };
    // The attribute n is in the class's list but has no row, since an int refers to nothing.
    // Skipping it here states that the printer must skip it as well.
    for (const OM_attribute_t *a = cls(rc)->attributes; a; a = a->next_attribute)
        if (rows.count(a->name->chars()))
            expected += rows[a->name->chars()];
    expected += "\n\n\n";
    EXPECT_EQ(printed([&](FILE *f) { OM_custom_print_class_refs(f, std::fprintf, rc); }), expected);
}

TEST_F(Print, BadClassIdsRaiseWhenChecking)
{
    // With checking off, the printers do not validate the id, so these calls would index the class
    // table out of range and not raise an error.
    if (MACH__checking_level == 0)
        GTEST_SKIP() << "the class printers assume a valid class without checking";
    // The ids lie above and below the valid range, and both class printers must raise the same
    // error code with the offending id in the message.
    omtest::expect_errors({
        {"class", [] { OM_custom_print_class(stdout, std::fprintf, OM_number_of_classes + 3); }, 580039,
         "Bad class id " + std::to_string(OM_number_of_classes + 3)},
        {"refs", [] { OM_custom_print_class_refs(stdout, std::fprintf, -1); }, 580039, "Bad class id -1"},
    });
}

/* ---- structures ------------------------------------------------------------------------------ */

TEST_F(Print, StructuresPrintEachReachableObjectOnceAndLeaveNoMarks)
{
    // a and b point at each other, so a traversal without marks would never end. c points nowhere
    // and nothing points at it, so it must not appear.
    const int node = OM_create_class(schema, OM_object_c, "node");
    const int next = omtest::simple_attribute(node, "next", OM_type_pointer);
    const int v = omtest::simple_attribute(node, "v", OM_type_int);
    OM_initialise_class(node);
    void *a = OM_create_object(node), *b = OM_create_object(node), *c = OM_create_object(node);
    write_at<void *>(a, offset(node, next), b);
    write_at<void *>(b, offset(node, next), a); /* a cycle */
    write_at<int32_t>(a, offset(node, v), 1);
    write_at<int32_t>(b, offset(node, v), 2);
    write_at<int32_t>(c, offset(node, v), 3); /* not reachable */

    ::testing::internal::CaptureStdout();
    OM_print_structure(a);
    const std::string out = masked(::testing::internal::GetCapturedStdout());
    /* each object is printed as it is marked: its om_flags carry the traversal mark then */
    auto node_text = [&](int value) {
        return "Object &0xPTR is an instance of node\n" + line("isa", std::to_string(node)) + line("om_flags", "1") +
               line("next", "&0xPTR") + line("v", std::to_string(value)) + "\n";
    };
    // The expected text below lists the lines in a fixed order by hand, so this assertion stops
    // the test if the layout differs, before a confusing mismatch of whole texts.
    ASSERT_EQ(layout(node), (std::vector<std::string>{"isa", "om_flags", "next", "v"}));
    // Comparing the whole output checks three things at once: a comes before b, neither is printed
    // a second time when the cycle closes, and c is missing.
    EXPECT_EQ(out, node_text(1) + node_text(2));
    // The marks are temporary and must be gone afterwards, or the next traversal would take these
    // objects as already visited and skip them.
    EXPECT_TRUE(OM_validate_traversal());
    EXPECT_EQ(static_cast<OM_object_t *>(a)->om_flags & OM_visit_flag, 0);
}

TEST_F(Print, FileStructuresStopAtObjectsOfOtherFiles)
{
    const int item = OM_create_class(schema, OM_storable_object_c, "item");
    const int next = omtest::simple_attribute(item, "next", OM_type_pointer);
    const int v = omtest::simple_attribute(item, "v", OM_type_int);
    OM_initialise_class(item);
    // Each root stands for a file of its own. The chain runs a1 to a2 within the first file and
    // then to b1 in the second, so a single traversal meets both a link to follow and a link to
    // stop at.
    OM_root_object_s *ra = OM_create_root_object(nullptr, nullptr), *rb = OM_create_root_object(nullptr, nullptr);
    void *a1 = OM_create_object(item), *a2 = OM_create_object(item), *b1 = OM_create_object(item);
    OM_set_root_object(a1, ra);
    OM_set_root_object(a2, ra);
    OM_set_root_object(b1, rb);
    OM_set_pointer(a1, next, a2);
    OM_set_pointer(a2, next, b1);
    // The values are distinctive so that each one's complete line identifies its object in the
    // output, and the checks need not know the rest of the text.
    OM_set_int(a1, v, 1001);
    OM_set_int(a2, v, 1002);
    OM_set_int(b1, v, 1003);

    const std::string text =
        masked(printed([&](FILE *f) { OM_custom_print_file_structure(f, std::fprintf, a1); }));
    EXPECT_NE(text.find(line("v", "1001")), std::string::npos) << text;
    EXPECT_NE(text.find(line("v", "1002")), std::string::npos) << text;
    EXPECT_EQ(text.find(line("v", "1003")), std::string::npos) << text;
    EXPECT_TRUE(OM_validate_traversal());

    ::testing::internal::CaptureStdout();
    // The same chain through the general structure printer crosses the file border and reaches b1.
    // This shows that b1 was missing above because of the file rule and not because the link was
    // broken.
    OM_print_structure(a1);
    const std::string all = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(all.find(line("v", "1003")), std::string::npos) << all;
    EXPECT_TRUE(OM_validate_traversal());
}

/* ---- statistics ------------------------------------------------------------------------------ */

TEST_F(Print, StatisticsCountObjectsPerClassAndFreeBlocks)
{
    const int rec = OM_create_class(schema, OM_object_c, "counted");
    omtest::simple_attribute(rec, "n", OM_type_int);
    OM_initialise_class(rec);
    const int size = cls(rec)->size;
    std::vector<void *> objects;
    for (int i = 0; i < 5; ++i)
        objects.push_back(OM_create_object(rec));
    const std::string text = printed([](FILE *f) { OM_custom_print_statistics(f, std::fprintf); });
    const std::vector<std::string> lines = kvtest::lines_of(text);

    // The numbers are asked for after the report was printed, so they agree with it only as long
    // as nothing allocates or frees objects in between.
    OM_statistics_t s;
    OM_ask_statistics(&s);
    char buf[256];
    std::snprintf(buf, sizeof buf, "\n   Object Manager Statistics\n===============================\n"
                                   "nbytes_in_use:               %lu\n",
                  s.nbytes_in_use);
    EXPECT_EQ(text.rfind(buf, 0), 0u) << text;
    // The byte total of a class is the count times the class size, not the length of the blocks
    // that hold the objects, which is calculated separately further down.
    std::snprintf(buf, sizeof buf, "%-32s: %8lu   ( total %8lu bytes )\n", "counted", 5ul, 5ul * unsigned(size));
    EXPECT_NE(text.find(buf), std::string::npos) << text;
    EXPECT_NE(text.find("\n      PER-CLASS STATISTICS\n\n"), std::string::npos);
    EXPECT_EQ(text.find("**** WARNING: object count mismatch"), std::string::npos) << text;

    /* The totals are the sums of the class lines. */
    unsigned long objects_sum = 0, bytes_sum = 0, total_objects = 0, total_size = 0;
    for (const std::string &l : lines) {
        unsigned long count = 0, bytes = 0;
        char name[64];
        // Only a per-class line fills all three fields. "Total number of objects" stops after the
        // first word, because a colon must follow the name. The name is limited to 63 characters
        // to leave room for the terminator in the buffer.
        if (std::sscanf(l.c_str(), "%63s : %lu ( total %lu bytes )", name, &count, &bytes) == 3) {
            objects_sum += count;
            bytes_sum += bytes;
        }
        // On lines that do not match, sscanf leaves the variable as it was, so a total found
        // earlier survives the remaining lines.
        std::sscanf(l.c_str(), "Total number of objects : %lu", &total_objects);
        std::sscanf(l.c_str(), "Total size : %lu", &total_size);
    }
    EXPECT_EQ(total_objects, objects_sum);
    EXPECT_EQ(total_size, bytes_sum);
    // Allocations less frees is the number of live objects, which ties the printed total to the
    // allocator's own counters and not just to the sum of the lines.
    EXPECT_EQ(total_objects, s.n_allocs - s.n_frees);

    /* A freed object leaves a free block of its block length between live ones. */
    const std::string before = text.substr(text.find("Number of free blocks"));
    // The third of five objects is deleted so that live objects are likely on both sides. The
    // freed space then stays a block of its own, and the number of free blocks grows by exactly
    // one.
    OM_delete_object(objects[2]);
    const std::string after = printed([](FILE *f) { OM_custom_print_statistics(f, std::fprintf); });
    unsigned long free_before = 0, free_after = 0;
    std::sscanf(before.c_str(), "Number of free blocks   : %lu", &free_before);
    std::sscanf(after.substr(after.find("Number of free blocks")).c_str(), "Number of free blocks   : %lu",
                &free_after);
    EXPECT_EQ(free_after, free_before + 1) << after;
    // The histogram is keyed by the length of the block and not by the size of the class, so the
    // expected key comes from the allocator's own length calculation.
    const int block = int(om::block_length(size));
    std::snprintf(buf, sizeof buf, "%3d: ", block);
    const std::string histogram = after.substr(after.find("Free size distribution:\n"));
    EXPECT_NE(histogram.find(buf), std::string::npos) << histogram;
}

TEST_F(Print, StatisticsHistogramLinesHoldEightEntries)
{
    /* Free blocks of nine different lengths, each between two live objects. */
    const int rec = OM_create_class(schema, OM_object_c, "holder");
    omtest::simple_attribute(rec, "n", OM_type_int);
    OM_initialise_class(rec);
    std::vector<void *> gaps;
    // String lengths run from 100 to 228 in steps of 16, enough to give nine different block
    // lengths. The objects created around each string stay alive and keep the gaps apart.
    for (int k = 0; k < 9; ++k) {
        OM_create_object(rec);
        gaps.push_back(OM_create_string(std::string(size_t(100 + 16 * k), 'x').c_str()));
        OM_create_object(rec);
    }
    // All the strings are freed only after the last one has been created. Freeing them one by one
    // would let a later allocation reuse an earlier gap and leave fewer different lengths.
    for (void *g : gaps)
        OM_delete_object(g);
    const std::string text = printed([](FILE *f) { OM_custom_print_statistics(f, std::fprintf); });
    // 24 is the length of the heading with its line end, so the text starts at the first entry
    // line.
    const std::string histogram = text.substr(text.find("Free size distribution:\n") + 24);
    const std::vector<std::string> lines = kvtest::lines_of(histogram);
    ASSERT_GE(lines.size(), 2u) << histogram;
    // Seven entries followed by a comma and an eighth without one make a full line. An entry is a
    // length, a colon and a count, and the eighth may carry "..." after its length. The match
    // covers the whole line, so a ninth entry would fail it.
    const std::string full_line = "( *\\d+: +\\d+, ){7} *\\d+(\\.\\.\\.)?: +\\d+";
    EXPECT_TRUE(kvtest::regex_match(lines[0], full_line)) << lines[0];
    EXPECT_EQ(histogram.back(), '\n');
}

} // namespace
