// Consistency checks, verification and leak tracking on the booted world: every finding of the
// object checker from a crafted bad value (the exact "CHECK: " line on the system log and the
// grade raised), the world and file checks (grades, subobject counters, pruning at other files,
// no visit mark left when a checker raises), the referencer searches, OM_verify_world
// (disconnected objects, its limits, count mismatches), the class assertions and leak tracking
// with its undo through the journal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <torvo/clock.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_method.h>
#include <torvo/om_pointer.h>
#include <torvo/om_rog.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/om_typed.h>
#include <torvo/om_verify.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/access/om_checks_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_regex.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using kvtest::raised_text;
using omtest::pointer_text;

// Code expected where an assertion or verification ends in an internal error: the class error
// raised for a null object and, with checking on, the verification that meets too many
// disconnected objects.
constexpr int kInternalError = 65;

// Formats an address with plain %p. pointer_text puts an ampersand in front of it, but the finding
// about a pointer into another file prints the referring object without one, so that expected text
// needs this form.
std::string plain_pointer(const void *p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

/* A "CHECK: " line without the reporting routine's name, which is there only where the symbol
   can be found: "(from routine NAME) " with NAME's parentheses balanced. */
std::string without_routine(const std::string &line)
{
    // The opening parenthesis belongs to the lead, which is why the depth below starts at 1. A
    // line with any other beginning is handed back as it came.
    const std::string lead = "CHECK: (from routine ";
    if (line.rfind(lead, 0) != 0)
        return line;
    int depth = 1;
    // In "CHECK: (from routine f(int)) Real" the depth goes 1, 2, 1, 0, so the parentheses of
    // f(int) do not end the scan. i + 2 skips the closing parenthesis and the space after it,
    // giving "CHECK: Real". The min keeps substr from throwing when the line ends at that
    // parenthesis.
    for (size_t i = lead.size(); i < line.size(); ++i) {
        if (line[i] == '(')
            ++depth;
        else if (line[i] == ')' && --depth == 0)
            return "CHECK: " + line.substr(std::min(line.size(), i + 2));
    }
    // The parentheses never balanced, so there is no certain end to the routine's name; the line
    // stays whole and a comparison against it shows the full text.
    return line;
}

/* The system log written after a given length, each line without the reporting routine. */
std::string log_since(size_t from)
{
    // The caller takes the log's length before the action and passes it here, so earlier output
    // does not count. A log no longer than that length gives an empty text, which also keeps
    // substr within its range. A last line without a newline gets one.
    const std::string log = kvtest::system_log();
    std::string out;
    for (const std::string &line : kvtest::lines_of(log.size() > from ? log.substr(from) : std::string()))
        out += without_routine(line) + "\n";
    return out;
}

/* The "CHECK: " lines of a log text (the error reports around them left out). */
std::string check_lines(const std::string &log)
{
    // rfind with position 0 is a prefix test: a line that merely contains "CHECK: " further on is
    // left out. Exact comparisons of the result therefore prove both the wording and the number of
    // findings.
    std::string out;
    for (const std::string &line : kvtest::lines_of(log))
        if (line.rfind("CHECK: ", 0) == 0)
            out += line + "\n";
    return out;
}

/* A schema of test classes on the booted world:
     probe (tagged)  flag logical, x double, when date, name string, uname utf8_string,
                     p pointer, pc pointer restricted to probe, p2 two-way pointer,
                     pf pointer crossing files, sub and sub2 subobject pointers,
                     ps pointer array (variable), arr int array (variable), t tag,
                     tc tag restricted to probe, q qn_tag, qs qn_tag[3]
     other (tagged), part (subobject)
   Objects are made near the root object of one file whose head is the object "head"; objects
   that the world checks must reach hang from head's pointer array ps. */
class Checks : public ::testing::Test {
protected:
    // Class ids, valid once SetUp has run. The attribute ids below carry the names of their
    // attributes, and all of them belong to probe.
    int probe = 0, other = 0, part = 0;
    int flag = 0, x = 0, when = 0, name = 0, uname = 0, p = 0, pc = 0, p2 = 0, pf = 0, sub = 0, sub2 = 0,
        ps = 0, arr = 0, t = 0, tc = 0, q = 0, qs = 0;
    // The default neighbour of new objects, the file it stands for and that file's head. The head
    // is what makes an object hung from it reachable for the world and file checks.
    OM_root_object_s *root = nullptr;
    TAG_file_t *file = nullptr;
    void *head = nullptr;

    // The order matters: the classes must exist before the attributes, since pc and tc are
    // restricted to the id of probe, and the root object must exist before the first make(), which
    // creates the head near it. Nothing but the head is connected to the world when a test begins.
    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("checktest", 1);
        probe = OM_create_class(schema, OM_tagged_object_c, "probe");
        other = OM_create_class(schema, OM_tagged_object_c, "other");
        part = OM_create_class(schema, OM_subobject_c, "part");
        // Dimensions for the array attributes: -1 marks a variable length, as for ps and arr,
        // while 3 gives qs a fixed length.
        const int variable[] = {-1}, three[] = {3};
        flag = omtest::simple_attribute(probe, "flag", OM_type_logical);
        x = omtest::simple_attribute(probe, "x", OM_type_double);
        when = omtest::simple_attribute(probe, "when", OM_type_date);
        name = omtest::simple_attribute(probe, "name", OM_type_string);
        uname = omtest::simple_attribute(probe, "uname", OM_type_utf8_string);
        p = omtest::simple_attribute(probe, "p", OM_type_pointer);
        pc = omtest::simple_attribute(probe, "pc", OM_type_pointer, 0, probe);
        p2 = omtest::simple_attribute(probe, "p2", OM_type_pointer, OM_prop_two_way);
        pf = omtest::simple_attribute(probe, "pf", OM_type_pointer, OM_prop_inter_file);
        sub = omtest::simple_attribute(probe, "sub", OM_type_pointer, OM_prop_subobject);
        sub2 = omtest::simple_attribute(probe, "sub2", OM_type_pointer, OM_prop_subobject);
        ps = OM_create_attribute(probe, "ps", OM_type_pointer, 1, variable, 0, -1);
        arr = OM_create_attribute(probe, "arr", OM_type_int, 1, variable, 0, -1);
        t = omtest::simple_attribute(probe, "t", OM_type_tag);
        tc = omtest::simple_attribute(probe, "tc", OM_type_tag, 0, probe);
        q = omtest::simple_attribute(probe, "q", OM_type_qn_tag);
        qs = OM_create_attribute(probe, "qs", OM_type_qn_tag, 1, three, 0, -1);
        file = omtest::om_file("check tests");
        root = OM_create_root_object(nullptr, file);
        head = make();
        OM_set_file_head(head, head);
    }

    // Creates an object and initialises it as a tagged object near the given root object, which
    // decides the file it belongs to. The result is not connected to anything; use hang() for
    // that. Not for part, which is a subobject class and goes through make_part().
    void *make(int class_id, OM_root_object_s *near)
    {
        void *o = OM_create_object(class_id);
        OM_init_tagged_object(o, near);
        return o;
    }
    // Class id 0 stands for probe, because a default argument cannot name a member of the object.
    // make() is thus a probe in the main test file.
    void *make(int class_id = 0) { return make(class_id ? class_id : probe, root); }
    /* A part owned by the owner (its owner field only). */
    void *make_part(void *owner)
    {
        // Only the back reference from part to owner is written. The owner's sub or sub2 slot
        // stays as it was, so a test can pair the part with the right attribute, the wrong
        // attribute or another holder.
        void *o = OM_create_object(part);
        omtest::write_at(o, offsetof(OM_subobject_head_t, subobject_owner), owner);
        return o;
    }
    /* A new probe reachable from the world (through head's array). */
    void *reachable()
    {
        void *o = make();
        hang(o);
        return o;
    }
    // Inserts at the present length and replaces nothing, which appends: the first object goes to
    // index 0, the second to index 1. Earlier ones stay connected.
    void hang(void *o) { OM_replace_pointer_elems(head, ps, OM_sizeof_ps(), 0, 1, &o, 0, nullptr); }
    int OM_sizeof_ps()
    {
        // The slot is null until the first element is stored, and that counts as length 0.
        void *v = slot<void *>(head, ps);
        return v ? static_cast<OM_int_vla_t *>(v)->number_of_elements : 0;
    }

    // Offsets are asked for probe, so put() and slot() may be used on probe objects only; on an
    // object of another class they would touch unrelated bytes.
    int offset(int att) { return OM_ask_attribute_offset(probe, att); }
    // Writes raw bytes into the slot, past the setters, which is how a test gets a value in place
    // that a setter would not store or would complement with links. T must have the width of the
    // slot, because its whole size is written.
    template <class T>
    void put(void *o, int att, T value)
    {
        omtest::write_at(o, offset(att), value);
    }
    // Reads the raw slot with the same offsets as put(). For strings and arrays this yields the
    // object that holds the value, not the value itself.
    template <class T>
    T slot(const void *o, int att)
    {
        return omtest::read_at<T>(o, offset(att));
    }
};

/* ---- the object checker: every finding from a crafted bad value ------------------------------- */

TEST_F(Checks, EveryFindingOfTheObjectCheckerIsOneLineAndFailsTheObject)
{
    // A root object in a second file, used below to make an object that an ordinary pointer from
    // the main file may not refer to.
    void *elsewhere_file_root = OM_create_root_object(nullptr, omtest::om_file("elsewhere"));
    // Readable, aligned memory that is no object. Its address lets the checker look at it and
    // reject it, where an arbitrary address could fault instead.
    static char not_an_object[64] alignas(16);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Two different failures of a tag: this one is reported as deleted, while the next belongs to
    // a known file but was created for a null pointer and so resolves to nothing.
    const TAG_t never_allocated = 0x00FFFFC0u;
    const TAG_t null_tag = TAG_create_tag_for_pointer(file, 777777, 0, nullptr);

    // Damage and expected text are built together, since the message contains addresses and tags
    // that exist only once the objects of that case have been made.
    struct Case {
        const char *what;
        /* Spoils the object o and answers the expected message. */
        std::function<std::string(void *o)> spoil;
    };
    auto P = [](const void *o) { return pointer_text(o); };
    const Case cases[] = {
        {"logical holding 2",
         [&](void *o) {
             // The explicit uint8_t matters: a bare 2 would deduce int and write four bytes over
             // whatever follows the logical.
             put<uint8_t>(o, flag, 2);
             return "Logical attribute \"flag\" of object " + P(o) + " of class \"probe\"  has invalid value 2";
         }},
        {"double NaN",
         [&](void *o) {
             put(o, x, nan);
             return "Real attribute \"x\" of object " + P(o) + " of class \"probe\" is a NaN";
         }},
        {"double +infinity",
         [&](void *o) {
             put(o, x, inf);
             return "Real attribute \"x\" of object " + P(o) + " of class \"probe\" is +infinity";
         }},
        {"double -infinity",
         [&](void *o) {
             put(o, x, -inf);
             return "Real attribute \"x\" of object " + P(o) + " of class \"probe\" is -infinity";
         }},
        {"double beyond the real limit",
         [&](void *o) {
             // The limit is compared with the magnitude: -2000000 is out of range for 1000000
             // although it is the smaller number. The loop below sets the limits back to 0 after
             // the check, so the next case is not affected.
             OM_set_max_valid_reals(1e6, 5.0);
             put(o, x, -2e6);
             return "Real attribute \"x\" of object " + P(o) + " of class \"probe\" -2000000 out of range for real limit 1000000";
         }},
        {"date with month 13",
         [&](void *o) {
             // Months count from 0 in the structure and from 1 in the message: 11 is December, so
             // 12 is the first invalid value and is printed as 13.
             put(o, when, CLOCK_date{2001, 12, 1, 0, 0, 0});
             return "Date attribute \"when\" of object " + P(o) + " has of class \"probe\" invalid value 2001/13/1 0:0:0";
         }},
        {"string slot holding an object",
         [&](void *o) {
             // The slot gets a valid object of the wrong kind, a probe where a string object
             // belongs. The checker must look at the class and not just at whether the address is
             // an object.
             void *v = make();
             put(o, name, v);
             return "String attribute \"name\" of object " + P(o) + " of class \"probe\" has invalid value " + P(v);
         }},
        {"utf8 string slot holding an object",
         [&](void *o) {
             void *v = make();
             put(o, uname, v);
             return "UTF8 string attribute \"uname\" of object " + P(o) + " of class \"probe\" has invalid value " + P(v);
         }},
        {"pointer to no object",
         [&](void *o) {
             put<void *>(o, p, not_an_object);
             return "Pointer attribute \"p\" of object " + P(o) + " of class \"probe\" has invalid value " + P(not_an_object);
         }},
        {"pointer of a class the attribute does not allow",
         [&](void *o) {
             // The object is sound and lies in the right file, so the class restriction of pc is
             // the only rule broken.
             void *v = make(other);
             put(o, pc, v);
             return "Reference " + P(v) + " in attribute \"pc\" of object " + P(o) + " of class \"probe\" is of invalid class (other)";
         }},
        {"pointer into another file",
         [&](void *o) {
             // Made near the other root object. The message names both root objects, the referred
             // one's first, and prints the referring object with plain %p.
             void *v = make(probe, static_cast<OM_root_object_s *>(elsewhere_file_root));
             put(o, p, v);
             return P(v) + " (probe) has different root object from reference p from " + plain_pointer(o) + " (probe) (" +
                    P(elsewhere_file_root) + " vrs " + P(root) + ")";
         }},
        {"subobject held by a plain pointer",
         [&](void *o) {
             // The part names o as its owner, so ownership is in order and the single finding is
             // about the kind of attribute that holds it.
             void *v = make_part(o);
             put(o, p, v);
             return "Subobject " + P(v) + " (part) is referenced by non-subobject attribute p in " + P(o) + " (probe)";
         }},
        {"plain object held by a subobject pointer",
         [&](void *o) {
             void *v = make();
             put(o, sub, v);
             return "Non-subobject " + P(v) + " (probe) is referenced by subobject attribute sub in " + P(o) + " (probe)";
         }},
        {"subobject owned by another object",
         [&](void *o) {
             // Here the attribute is of the right kind, but the part names a different owner than
             // the object holding it.
             void *owner = make();
             void *v = make_part(owner);
             put(o, sub, v);
             return "part " + P(v) + " has subobject owner " + P(owner) + " not " + P(o);
         }},
        {"two-way pointer without its back-pointer",
         [&](void *o) {
             // The raw write stores only the forward pointer. OM_set_pointer on the same attribute
             // leaves the object sound, as the next test shows, so the missing link comes from
             // going round the setter. The message identifies the target by tag, hence the tag is
             // asked for here.
             void *v = make();
             const TAG_t vt = OM_ask_object_tag(v);
             put(o, p2, v);
             return "Two way tag reference to " + std::to_string(vt) + " in attribute \"p2\" of object " + P(o) +
                    " of class \"probe\" has no BPM link";
         }},
        {"tag never allocated",
         [&](void *o) {
             put(o, t, never_allocated);
             return "Tag attribute \"t\" of object " + P(o) + " of class \"probe\" is deleted. Tag is " +
                    std::to_string(never_allocated);
         }},
        {"tag of a file that resolves to nothing",
         [&](void *o) {
             put(o, t, null_tag);
             return "Tag attribute \"t\" of object " + P(o) + " of class \"probe\" " + std::to_string(null_tag) +
                    " resolvs to NULL";
         }},
        {"tag of a class the attribute does not allow",
         [&](void *o) {
             // The tag counterpart of the class restriction on pc: the tag is live and resolves to
             // an object, but to one of class other.
             const TAG_t vt = OM_ask_object_tag(make(other));
             put(o, tc, vt);
             return "Reference " + std::to_string(vt) + " in attribute \"tc\" of object " + P(o) +
                    " of class \"probe\" is of invalid class (other)";
         }},
        {"array slot holding no object",
         [&](void *o) {
             put<void *>(o, arr, not_an_object);
             return "VLA attribute \"arr\" of object " + P(o) + " of class \"probe\" has invalid value " + P(not_an_object);
         }},
        {"pointer array owned by another object",
         [&](void *o) {
             // The array is built properly in owner, with one member so that an array object
             // exists at all, and its address is then copied into o. Two slots now share one array
             // whose recorded owner is still the first object.
             void *owner = make(), *member = make();
             OM_replace_pointer_elems(owner, ps, 0, 0, 1, &member, 0, nullptr);
             put(o, ps, slot<void *>(owner, ps));
             return "Reference VLA attribute \"ps\" of object " + P(o) + " has owner " + P(owner);
         }},
    };
    // A fresh object per case keeps one kind of damage from showing up in the next. The log length
    // is taken after the damage is done, so only lines written by the check itself are compared,
    // and the equality on check_lines() rules out a second finding.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        void *o = make();
        const std::string message = c.spoil(o);
        const size_t before = kvtest::system_log().size();
        const kvtest::Raised r = raised([&] { OM_check_object(o); });
        // Reset before the expectations, so the limits set by the out-of-range case are gone
        // whatever the outcome.
        OM_set_max_valid_reals(0, 0);
        EXPECT_EQ(r.code, 580097);
        EXPECT_EQ(r.message, "Check of object " + pointer_text(o) + " failed");
        EXPECT_EQ(check_lines(log_since(before)), "CHECK: " + message + "\n");
    }
}

TEST_F(Checks, SoundValuesPassAndTheRealLimitIsTheOnlyBoundOnDoubles)
{
    void *o = make(), *v = make();
    // These values go through the setters, unlike those of the previous test, so the two-way
    // pointer gets its back link and the tag belongs to a live probe.
    OM_set_pointer(o, pc, v);
    OM_set_pointer(o, p2, v);
    OM_set_tag(o, tc, OM_ask_object_tag(v));
    // The last second of the year: month 11 is December, and each other field is at its upper end.
    OM_set_date(o, when, CLOCK_date{2001, 11, 31, 23, 59, 59});
    OM_set_logical(o, flag, 1);
    OM_set_real(o, x, 2e6);
    // Taken before the first check, so the count of lines further down covers the whole test and
    // shows that none of the passing checks wrote a finding.
    const size_t before = kvtest::system_log().size();
    EXPECT_EQ(raised_text([&] { OM_check_object(o); }), "no error");
    // With x at 2e6, a limit of 2e6 passes and one of 1.999999e6 fails, so the value must exceed
    // the limit to be reported.
    OM_set_max_valid_reals(2e6, 0);
    EXPECT_EQ(raised_text([&] { OM_check_object(o); }), "no error") << "the limit itself lies inside";
    OM_set_max_valid_reals(1.999999e6, 0);
    EXPECT_EQ(raised(([&] { OM_check_object(o); })).code, 580097);
    // A first limit of 0 switches the bound off. The second number is only stored: x is far above
    // 1.0 and still passes, and the value can be read back from the counters.
    OM_set_max_valid_reals(0, 1.0);
    EXPECT_EQ(raised_text([&] { OM_check_object(o); }), "no error") << "a limit of 0 is none";
    EXPECT_EQ(OM__check_counters().second_real, 1.0);

    /* Arrays and strings are checked as parts of their holders: alone they pass untouched. */
    OM_set_string(o, name, "text");
    // The temporary vector lives until the end of the full expression, so its data is valid for
    // the duration of the call.
    OM_replace_int_elems(o, arr, 0, 0, 2, std::vector<int>{1, 2}.data(), 0, nullptr);
    EXPECT_EQ(raised_text([&] { OM_check_object(slot<void *>(o, name)); }), "no error");
    EXPECT_EQ(raised_text([&] { OM_check_object(slot<void *>(o, arr)); }), "no error");
    const std::string log = check_lines(log_since(before));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log; /* the one out-of-range line */

    // An address that is no object is refused before any check is made, with an error of its own
    // rather than the grade of a failed check.
    static char not_an_object[64] alignas(16);
    EXPECT_EQ(raised_text([&] { OM_check_object(not_an_object); }),
              "580015: Invalid pointer " + pointer_text(not_an_object) + " passed to OM_check_object");
}

/* A checker grading every object of its class as it is told. */
OM_check_status_t graded(void *, const OM_check_sink_t *, void *data) { return *static_cast<int *>(data); }

TEST_F(Checks, GradesAreRaisedAsTheirErrors)
{
    // The checker is registered with the address of this int, so assigning to it regrades the
    // object without registering again. Static storage keeps the address valid for as long as the
    // checker may still be called.
    static int grade = 0;
    OM_add_class_checker(other, graded, &grade);
    void *o = make(other);
    // OM_check_object needs no connection, but the world and file checks find the object only by
    // walking from the head.
    hang(o);
    // The object and file checks share a code for a given grade, and the world check uses the next
    // number, as in 580130 and 580131. The %p in the object and file texts is filled in later,
    // with the object or the root object.
    const struct {
        int grade;
        int object_code, world_code, file_code;
        const char *object_text, *world_text, *file_text;
    } rows[] = {
        {1, 580130, 580131, 580130, "Check of object &%p raised user warnings",
         "OM check world raised user warnings - see log file for details",
         "Checking objects under root object &%p raised user warnings"},
        {2, 580132, 580133, 580132, "Check of object &%p raised development warnings",
         "OM check world raised development warnings - see log file for details",
         "Checking objects under root object &%p raised development warnings"},
        {3, 580097, 580098, 580097, "Check of object &%p failed", "OM check world failed - see log file for details",
         "Checking objects under root object &%p failed"},
    };
    auto with = [](const char *format, const void *pointer) {
        char text[256];
        std::snprintf(text, sizeof text, format, pointer);
        return std::string(text);
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.grade);
        grade = r.grade;
        kvtest::Raised e = raised([&] { OM_check_object(o); });
        EXPECT_EQ(e.code, r.object_code);
        EXPECT_EQ(e.message, with(r.object_text, o));
        e = raised([] { OM_check_world(); });
        EXPECT_EQ(e.code, r.world_code);
        EXPECT_EQ(e.message, r.world_text);
        // The check is given the head but its message names the root object, which is why the
        // expected text is formed with root.
        e = raised([&] { OM_check_file_structure(head); });
        EXPECT_EQ(e.code, r.file_code);
        EXPECT_EQ(e.message, with(r.file_text, root));
        // The walks mark what they visit. The marks must be gone even though the check ended in an
        // error, or a later walk would start with objects taken as visited.
        EXPECT_EQ(OM__number_of_traversal_marks, 0);
    }
    grade = 0;
    EXPECT_EQ(raised_text([] { OM_check_world(); }), "no error");
    EXPECT_EQ(raised_text([&] { OM_check_file_structure(head); }), "no error");
}

TEST_F(Checks, WorldCheckNamesTheFileOfABadObjectAndLeavesNoMark)
{
    // Both objects are reached by the same walk. The good one also refers to a further probe, so
    // the walk passes through sound objects on more than one level and must stay silent about
    // them.
    void *good = reachable(), *bad = reachable();
    OM_set_pointer(good, p, make());
    put(bad, x, std::numeric_limits<double>::quiet_NaN());
    const size_t before = kvtest::system_log().size();
    const kvtest::Raised r = raised([] { OM_check_world(); });
    EXPECT_EQ(r.code, 580098);
    EXPECT_EQ(r.message, "OM check world failed - see log file for details");
    const std::string log = log_since(before);
    // The two lines are searched for as one text, which proves that the file line follows directly
    // on the finding it explains.
    EXPECT_NE(log.find("CHECK: Real attribute \"x\" of object " + pointer_text(bad) + " of class \"probe\" is a NaN\n"
                       "CHECK: object " + pointer_text(bad) + " is in file check tests\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(pointer_text(good)), std::string::npos) << "only the bad object is reported";
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    EXPECT_EQ(OM_world->state & 0x1, 0);

    /* The file check names the file only. */
    const size_t again = kvtest::system_log().size();
    // Same damage, other entry point: the file check writes its line without the address of the
    // object, and the code is that of the file check.
    EXPECT_EQ(raised([&] { OM_check_file_structure(head); }).code, 580097);
    EXPECT_NE(log_since(again).find("CHECK: object is in file check tests\n"), std::string::npos);
}

/* A checker that raises an error of its own. */
OM_check_status_t raising(void *, const OM_check_sink_t *, void *) { KV_RAISE(580039, "Bad class id %d", 9999); }

TEST_F(Checks, ACheckerThatRaisesFailsTheWalkAndNoMarkIsLeft)
{
    // Three objects, so the checker can raise more than once in a walk. Its own code 580039 does
    // not reach the caller: the walk turns it into a failed grade and ends with the usual error
    // and clean-up.
    OM_add_class_checker(other, raising, nullptr);
    for (int i = 0; i < 3; ++i)
        hang(make(other));
    const kvtest::Raised world = raised([] { OM_check_world(); });
    EXPECT_EQ(world.code, 580098);
    EXPECT_EQ(world.message, "OM check world failed - see log file for details");
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    EXPECT_EQ(OM_world->state & 0x1, 0) << "the counting bit is cleared";
    const kvtest::Raised in_file = raised([&] { OM_check_file_structure(head); });
    EXPECT_EQ(in_file.code, 580097);
    EXPECT_EQ(in_file.message, "Checking objects under root object " + pointer_text(root) + " failed");
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
}

TEST_F(Checks, FileCheckStopsAtObjectsOfOtherFiles)
{
    auto *elsewhere = OM_create_root_object(nullptr, omtest::om_file("elsewhere"));
    void *foreign = make(probe, elsewhere);
    // The bad value is a probe for the walk: were the check to follow pf into the other file, it
    // would find the infinity and fail.
    put(foreign, x, std::numeric_limits<double>::infinity());
    void *o = reachable();
    OM_set_pointer(o, pf, foreign); /* an attribute that may cross files */
    EXPECT_EQ(raised_text([&] { OM_check_file_structure(head); }), "no error");
    // Starting from the foreign object itself the same value is found. This shows that the earlier
    // pass came from stopping at the file's edge and not from a value the checker accepts.
    EXPECT_EQ(raised(([&] { OM_check_file_structure(foreign); })).code, 580097);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
}

TEST_F(Checks, SubobjectCountersMatchOnlyWhenEachSubobjectHasOneReference)
{
    void *o = reachable();
    OM_set_pointer(o, sub, make_part(o));
    EXPECT_EQ(raised_text([] { OM_check_world(); }), "no error");
    // The world may hold subobjects besides the one made here, so the counts after a passing check
    // serve as the base and the rest of the test works with differences.
    const int base = OM__check_counters().subobjects_seen;
    EXPECT_GE(base, 1);
    EXPECT_EQ(OM__check_counters().subobject_refs_seen, base);

    /* One more subobject, held by two subobject attributes of its owner. */
    void *shared = make_part(o);
    put(o, sub2, shared);
    // A second object takes the same part. The part still names o as owner, so two findings are
    // due: the reference from this holder contradicts the owner, and the totals no longer agree.
    void *other_holder = reachable();
    put(other_holder, sub, shared);
    const size_t before = kvtest::system_log().size();
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 580098);
    // The part is visited once but met through two attributes. With a base of 1 that gives 2
    // subobjects and 3 references.
    EXPECT_EQ(OM__check_counters().subobjects_seen, base + 1);
    EXPECT_EQ(OM__check_counters().subobject_refs_seen, base + 2);
    const std::string log = log_since(before);
    EXPECT_NE(log.find("CHECK: " + std::to_string(base + 1) + " subobjects are referenced by " + std::to_string(base + 2) +
                       " subobject reference attributes\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("CHECK: part " + pointer_text(shared) + " has subobject owner " + pointer_text(o) + " not " +
                       pointer_text(other_holder) + "\n"),
              std::string::npos)
        << log;
}

/* A root object group made through its initialiser (public slot 42) for a new TAG file group,
   with one file of that group and its root object. */
struct Group {
    // The group object and the root object of its one file; tests make objects near root to place
    // them in the group.
    void *group;
    OM_root_object_s *root;
};
Group make_group(const std::string &name)
{
    TAG_group_t *tag_group = TAG_establish_group(name.c_str());
    void *group = OM_create_object(OM_root_object_group_c);
    // The initialiser is reached through the object's own method table, where entries are untyped
    // words. The cast must match the routine's real signature, since the compiler cannot check it.
    auto *table = static_cast<OM_descriptor_word_t *>(static_cast<OM_storable_head_t *>(group)->om_method_descriptor);
    reinterpret_cast<void (*)(void *, void *)>(table[42])(group, tag_group);
    // Links the TAG group to the group object. This and the assignment of the file to the group
    // come before the root object is created from that file; keep that order.
    TAG_set_group_user_data(tag_group, reinterpret_cast<intptr_t>(group));
    TAG_file_t *file = omtest::om_file((name + " file").c_str());
    TAG_set_group_of_file(file, tag_group);
    return {group, OM_create_root_object(nullptr, file)};
}

TEST_F(Checks, GroupReferenceCountsAreRecountedByTheWorldCheck)
{
    /* Two groups, an object in each, a two-way reference between them that may cross parts. */
    const int cross = omtest::simple_attribute(other, "cross", OM_type_pointer, OM_prop_two_way | OM_prop_inter_part);
    Group a = make_group("a"), b = make_group("b");
    void *oa = make(other, a.root), *ob = make(other, b.root);
    OM_ask_object_tag(oa);
    OM_ask_object_tag(ob);
    // Each object becomes the head of its own file, which connects it to the world; otherwise the
    // walk would not see the reference it has to count.
    OM_set_file_head(oa, oa);
    OM_set_file_head(ob, ob);
    OM_set_pointer(oa, cross, ob);
    // Group a keeps a set of entries for the groups it refers to, looked up by the target group.
    // The entry appears as a result of setting the pointer just above.
    void *refs = OM_ask_pointer(a.group, OM_lookup_attribute("root_object_group_refs"));
    ASSERT_NE(refs, nullptr);
    void *ref = OM_lookup_in_set(refs, b.group);
    ASSERT_NE(ref, nullptr) << "the reference is counted from a to b";
    // The first count is kept up to date as references are made, the second is filled in by the
    // world check. The check compares the two.
    const int stored = OM_lookup_attribute("reference_count"), counted = OM_lookup_attribute("check_reference_count");
    ASSERT_EQ(OM_ask_int(ref, stored), 1);

    EXPECT_EQ(raised_text([] { OM_check_world(); }), "no error");
    EXPECT_EQ(OM_ask_int(ref, counted), 1) << "the walk counted the reference once";

    /* A stored count that the references do not bear out. */
    OM_set_int(ref, stored, 2);
    const size_t before = kvtest::system_log().size();
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 580098);
    EXPECT_EQ(OM_ask_int(ref, counted), 1) << "recounted from 0, not added to the last count";
    EXPECT_NE(log_since(before).find("CHECK: ROG ref " + pointer_text(ref) + " from " + pointer_text(a.group) + " to " +
                                     pointer_text(b.group) + " calculated ref count 1 stored ref count 2\n"),
              std::string::npos)
        << log_since(before);
}

/* ---- referencer searches ----------------------------------------------------------------------- */

TEST_F(Checks, ReferencersAreEveryObjectReferringOnceAndTheArrayIsAlwaysHandedBack)
{
    // Each of the four objects refers to the target in another way: by pointer, by two pointers,
    // by tag and through an array. The bystander refers to one of them and not to the target, so
    // an indirect reference must not count.
    void *target = make();
    void *by_pointer = make(), *by_twice = make(), *by_tag = make(), *by_array = make(), *bystander = make();
    OM_set_pointer(by_pointer, p, target);
    OM_set_pointer(by_twice, p, target);
    OM_set_pointer(by_twice, pf, target);
    OM_set_tag(by_tag, t, OM_ask_object_tag(target));
    OM_replace_pointer_elems(by_array, ps, 0, 0, 1, &target, 0, nullptr);
    OM_set_pointer(bystander, p, by_pointer);

    int count = -1;
    void **found = nullptr;
    OM_find_referencers(target, &count, &found);
    ASSERT_NE(found, nullptr);
    // The caller owns the returned array, so the entries are copied out and the array is released
    // before anything is compared.
    std::vector<void *> got(found, found + count);
    SM_free(found);
    /* The array's own elements hold the target too: the array object is a referencer as well. */
    void *array = slot<void *>(by_array, ps);
    std::vector<void *> expected{by_pointer, by_twice, by_tag, by_array, array};
    // The order in which referencers are found is not part of the promise, so both lists are
    // sorted. Since duplicates survive sorting, equality also proves that the object with two
    // pointers is listed once.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    // Nothing refers to the bystander. The count must be set to 0, and there is still an array to
    // free.
    OM_find_referencers(bystander, &count, &found);
    EXPECT_EQ(count, 0);
    ASSERT_NE(found, nullptr) << "a one-entry array even for none";
    SM_free(found);
}

TEST_F(Checks, QnReferencersListAnObjectOncePerValue)
{
    void *single = make(), *twice = make(), *none = make();
    OM_set_qn_tag(single, q, 4242);
    OM_set_qn_tag(twice, q, 4242);
    // Gives the object a second slot with the same value, in the element with index 2 of its fixed
    // array. Unlike the search for referencers, this one reports it for both slots, hence its two
    // entries below.
    OM_set_qn_tag_elem(twice, qs, 4242, 1, std::vector<int>{2}.data());
    // A neighbouring value, to show that only exact matches are found.
    OM_set_qn_tag(none, q, 4243);
    int count = -1;
    void **found = nullptr;
    OM_find_qn_referencers(4242, &count, &found);
    ASSERT_NE(found, nullptr);
    std::vector<void *> got(found, found + count);
    SM_free(found);
    std::sort(got.begin(), got.end());
    std::vector<void *> expected{single, twice, twice};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    OM_find_qn_referencers(99, &count, &found);
    EXPECT_EQ(count, 0);
    ASSERT_NE(found, nullptr);
    SM_free(found);
}

/* ---- verification ---------------------------------------------------------------------------- */

std::string verify_stdout()
{
    // Collects what verification prints. raised() catches the error, so the capture is ended on
    // that path too, and the error is appended in brackets; an empty result therefore means
    // neither output nor error. The flush brings buffered text into the capture before it is read.
    testing::internal::CaptureStdout();
    const kvtest::Raised r = raised([] { OM_verify_world(); });
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    if (r.code != 0)
        out += "[raised " + std::to_string(r.code) + ": " + r.message + "]";
    return out;
}

TEST_F(Checks, VerifyIsSilentOnAConnectedWorldAndLeavesNoMark)
{
    // The string, the array and the part are objects of their own with no direct link from the
    // head. They must count as connected through the object that holds them.
    void *o = reachable();
    OM_set_string(o, name, "owned text");
    OM_replace_int_elems(o, arr, 0, 0, 2, std::vector<int>{1, 2}.data(), 0, nullptr);
    OM_set_pointer(o, sub, make_part(o));
    const size_t before = kvtest::system_log().size();
    EXPECT_EQ(verify_stdout(), "");
    EXPECT_EQ(log_since(before), "");
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
}

TEST_F(Checks, DisconnectedObjectsWarnOnceOnStandardOutputAndOncePerObjectInTheLog)
{
    // Created but not hung anywhere, which is all it takes to be disconnected.
    void *lost1 = OM_create_object(other), *lost2 = OM_create_object(other);
    const size_t before = kvtest::system_log().size();
    // Two lost objects, yet one line on standard output; the details go to the log, with a line
    // for each object.
    EXPECT_EQ(verify_stdout(), "WARNING: Some objects are not connected to the world - see system log\n");
    const std::string log = log_since(before);
    for (void *lost : {lost1, lost2}) {
        const std::string line = "WARNING: other " + pointer_text(lost) +
                                 " is not connected to the world (this warning will be escalated to an error soon):\n";
        EXPECT_EQ(kvtest::lines_of(log).size() > 0 && log.find(line) != std::string::npos, true) << log;
    }
    EXPECT_EQ(log.find("Object allocated at:"), std::string::npos) << "the class is not tracked";
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
}

TEST_F(Checks, DisconnectedObjectOfATrackedClassShowsWhereItWasMade)
{
    // Tracking has to be on before the object is created, because the creation site is recorded at
    // that moment.
    OM_track_class(other);
    void *lost = OM_create_object(other);
    const size_t before = kvtest::system_log().size();
    verify_stdout();
    const std::string log = log_since(before);
    const size_t at = log.find("Object allocated at:\n");
    ASSERT_NE(at, std::string::npos) << log;
    // The address must come before the heading, so that the creation stack can be read as
    // belonging to the warning above it.
    EXPECT_LT(log.find(pointer_text(lost)), at);
    if (MACH__checking_level > 0) {
        /* Creators report to leak tracking only with checking on: the creation stack names this
           test's body. */
        EXPECT_NE(log.find("DisconnectedObjectOfATrackedClassShowsWhereItWasMade", at), std::string::npos) << log;
    }
}

TEST_F(Checks, TheTwoHundredthDisconnectedObjectOfOneCallIsTheLimit)
{
    std::vector<void *> lost;
    // Five more than the limit, so the behaviour past the 200th object can be seen as well.
    for (int i = 0; i < 205; ++i)
        lost.push_back(OM_create_object(other));
    const size_t before = kvtest::system_log().size();
    const std::string out = verify_stdout();
    const std::string log = log_since(before);
    const std::string long_form = "(this warning will be escalated to an error soon):\n";
    size_t long_lines = 0;
    // Counts the long warnings, moving past each match so that it is not found again. Objects 1 to
    // 199 get this form.
    for (size_t at = 0; (at = log.find(long_form, at)) != std::string::npos; at += long_form.size())
        ++long_lines;
    EXPECT_EQ(long_lines, 199u);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    // The short form ends directly after "world", and the newline in the pattern keeps the long
    // form from matching.
    const long n_short =
        long(kvtest::regex_all(log, R"(WARNING: other &0x[0-9a-f]+ is not connected to the world\n)").size());
    // With checking on, the 200th object gets the short warning and the error ends the call, so
    // there is one short line. With checking off the walk goes on and objects 200 to 205 get the
    // short form, six in all.
    if (MACH__checking_level > 0) {
        EXPECT_NE(out.find("[raised " + std::to_string(kInternalError)), std::string::npos) << out;
        EXPECT_NE(out.find("Too many disconnected objects"), std::string::npos) << out;
        EXPECT_EQ(n_short, 1);
    } else {
        EXPECT_EQ(out, "WARNING: Some objects are not connected to the world - see system log\n");
        EXPECT_EQ(n_short, 205 - 199);
    }
}

TEST_F(Checks, CountMismatchesAreReportedOnTheLogAndStandardOutput)
{
    OM_int_vla_t *counts = OM_world->object_counts;
    // Taken from the cached table while it is still correct, so it equals what verification will
    // count by walking the objects.
    const int actual = counts->values()[other];
    // The counts follow the array's header and are indexed by class id, four bytes apiece: a class
    // id of 10 would lie 40 bytes past the header. Writing there directly changes the cached
    // number without any object being made.
    omtest::write_at(counts, int(sizeof(OM_int_vla_t) + sizeof(int32_t) * size_t(other)), actual + 3);
    const size_t before = kvtest::system_log().size();
    const std::string line = "other: count mismatch actual " + std::to_string(actual) + " cached " +
                             std::to_string(actual + 3) + "\n";
    EXPECT_EQ(verify_stdout(), line);
    EXPECT_EQ(log_since(before), line);
}

/* ---- class assertions ------------------------------------------------------------------------ */

TEST_F(Checks, ClassAssertionsRaiseAtTheCallersPosition)
{
    void *a_probe = make(), *an_other = make(other);
    const TAG_t other_tag = OM_ask_object_tag(an_other);
    static char not_an_object[64] alignas(16);
    const std::string P = pointer_text(a_probe), O = pointer_text(an_other), B = pointer_text(not_an_object);
    // at_caller says whether the error must carry the file and line passed in. The routines
    // without such parameters must report some other position.
    struct Row {
        const char *what;
        std::function<void()> call;
        int code;
        std::string message;
        bool at_caller;
    };
    // OM_check_object_class demands the exact class, so a probe fails when its superclass is asked
    // for. The pointer and tag forms accept subclasses, which is why their failing rows use the
    // unrelated class other.
    const Row rows[] = {
        {"exact class: null", [] { OM_check_object_class(nullptr, 1); }, -580014, "NULL object", false},
        {"exact class: no object", [&] { OM_check_object_class(not_an_object, probe); }, -580014,
         B + " is not a valid OM object", false},
        {"exact class: a superclass is not enough", [&] { OM_check_object_class(a_probe, OM_tagged_object_c); }, -580014,
         "That (" + P + ") is not an object of class OM_tagged_object", false},
        {"class error", [&] { OM_class_error("caller.cpp", 77, a_probe, other); }, 580014,
         "Object " + P + " is of class probe, not of class other", true},
        {"class error: no object", [&] { OM_class_error("caller.cpp", 77, not_an_object, other); }, 580014,
         B + " is not a valid OM object", true},
        {"pointer class: no object", [&] { OM_check_ptr_class("caller.cpp", 77, not_an_object, probe); }, 580014,
         B + " is not a valid OM object", true},
        {"pointer class: wrong class", [&] { OM_check_ptr_class("caller.cpp", 77, an_other, probe); }, 580014,
         "Object " + O + " is of class other, not of class probe", true},
        {"tag class: wrong class", [&] { OM_check_tag_class("caller.cpp", 77, other_tag, probe); }, 580014,
         "Tag " + std::to_string(other_tag) + " resolves to object " + O + " which is of class other, not of class probe",
         true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // catch_errors returns the code and leaves the error's details to be asked for, so source,
        // line and message are read before the error is acknowledged. The codes are compared
        // without their sign, so this test does not pin down the sign in which an error arrives.
        const int code = kv::catch_errors(r.call);
        char source[1024] = "", message[ERROR_MESSAGE_SIZE] = "";
        int line = 0;
        ERROR_ask_last_error(source, &line, message);
        ERROR_acknowledge_handled();
        EXPECT_EQ(std::abs(code), std::abs(r.code));
        EXPECT_EQ(message, r.message);
        if (r.at_caller) {
            EXPECT_STREQ(source, "caller.cpp");
            EXPECT_EQ(line, 77);
        } else {
            EXPECT_STRNE(source, "caller.cpp");
        }
    }
    // OM_class_error reports a mismatch that has already been found, so a null object is an
    // internal error there and not a failed class assertion.
    EXPECT_EQ(kv::catch_errors([] { OM_class_error("caller.cpp", 77, nullptr, 1); }), kInternalError);
    ERROR_acknowledge_handled();

    /* What passes: the exact class, a subclass for the pointer and tag forms, null and NULL_TAG. */
    EXPECT_EQ(raised_text([&] { OM_check_object_class(a_probe, probe); }), "no error");
    // The pointer and tag forms return their argument when it passes, so they can stand inside an
    // expression. Null and NULL_TAG come back unchanged as well.
    EXPECT_EQ(OM_check_ptr_class("caller.cpp", 1, a_probe, OM_tagged_object_c), a_probe);
    EXPECT_EQ(OM_check_ptr_class("caller.cpp", 1, nullptr, probe), nullptr);
    EXPECT_EQ(OM_check_tag_class("caller.cpp", 1, other_tag, OM_tagged_object_c), other_tag);
    EXPECT_EQ(OM_check_tag_class("caller.cpp", 1, NULL_TAG, probe), NULL_TAG);

    /* A tag of a stub is judged by the class of the object the stub stands for; unknown (-1)
       passes for any class. */
    const TAG_t stub_tag = TAG_create_tag_for_pointer(file, 888888, 0, nullptr);
    OM_stub_s *stub = OM__create_inter_file_stub(stub_tag);
    TAG_set_tag_pointer(stub_tag, stub);
    ASSERT_EQ(TAG_ask_pointer_of_tag(stub_tag), static_cast<void *>(stub));
    /* Stubs are locked against writers; the test sets the class they stand for directly. */
    stub->object_class = -1;
    EXPECT_EQ(OM_check_tag_class("caller.cpp", 1, stub_tag, other), stub_tag);
    // With the class known, the check follows its ancestry: probe descends from the tagged object
    // class and passes, while other is refused. Asking for the stub class also passes, as the tag
    // does resolve to a stub.
    stub->object_class = probe;
    EXPECT_EQ(OM_check_tag_class("caller.cpp", 1, stub_tag, OM_tagged_object_c), stub_tag);
    EXPECT_EQ(OM_check_tag_class("caller.cpp", 1, stub_tag, OM_stub_c), stub_tag) << "asking for a stub";
    EXPECT_EQ(raised_text([&] { OM_check_tag_class("caller.cpp", 1, stub_tag, other); }),
              "580014: Stub " + std::to_string(stub_tag) + " is for an object of class probe, not of class other");
}

/* ---- leak tracking --------------------------------------------------------------------------- */

using omtest::live_listing;

TEST_F(Checks, TrackedClassListsItsLiveObjectsWithTheirCreationSites)
{
    // Three answers are told apart in this test: the class is not tracked, it is tracked with
    // nothing alive, or its live objects are listed.
    EXPECT_EQ(live_listing(other), "Class other is not being tracked for leaks\n");
    OM_track_class(other);
    OM_track_class(other); /* a second time changes nothing */
    EXPECT_NE(OM_ask_class_of_class_id(other)->state & OM_class_state_tracked, 0);
    EXPECT_EQ(live_listing(other), "No live objects of class other known about.\n");
    if (MACH__checking_level == 0)
        return; /* creators report only with checking on */
    // Made after tracking began, so both must appear, each under its own heading. Their order in
    // the listing is not tested.
    void *a = make(other), *b = make(other);
    const std::string listing = live_listing(other);
    EXPECT_EQ(listing.rfind("Live objects of class other were allocated at:\n"
                            "-------------------------------------------\n",
                            0),
              0u)
        << listing;
    for (void *o : {a, b})
        EXPECT_NE(listing.find("Object " + pointer_text(o) + "\n================\n"), std::string::npos) << listing;
    // Deletion must take an object out of the tracked set; otherwise the listing would still show
    // addresses that are no longer objects.
    OM_delete_object(a);
    OM_delete_object(b);
    EXPECT_EQ(live_listing(other), "No live objects of class other known about.\n");
    // As with tracking, the second call has nothing left to do and must not fail.
    OM_untrack_class(other);
    OM_untrack_class(other);
    EXPECT_EQ(live_listing(other), "Class other is not being tracked for leaks\n");
}

TEST_F(Checks, TrackingIsUndoneWithTheJournalAndTheUndoMark)
{
    // Two records are kept, the journal's markpoint and the object undo mark, and both are set
    // before tracking starts. Below, the journal is taken back first and the undo mark second.
    const UNDO_markpoint markpoint = UNDO_set_markpoint();
    const int mark = OM_place_undo_mark();
    // Two classes are tracked so that going back is shown to restore more than the latest change;
    // both are asked about afterwards.
    OM_track_class(part);
    OM_track_class(other);
    if (MACH__checking_level > 0) {
        // Leaves a live entry in the tracking data, so the undo has to deal with a pool that is in
        // use and not just an empty one.
        make(other);
        EXPECT_NE(live_listing(other).find("Live objects of class other"), std::string::npos);
    }
    EXPECT_EQ(UNDO_to_markpoint(markpoint, nullptr, nullptr), 0);
    OM_undo(mark);
    // The state bit and the listing are tested separately, since the class could lose its mark
    // while the tracking data stayed behind, or the reverse.
    EXPECT_EQ(OM_ask_class_of_class_id(other)->state & OM_class_state_tracked, 0);
    EXPECT_EQ(live_listing(other), "Class other is not being tracked for leaks\n");
    EXPECT_EQ(live_listing(part), "Class part is not being tracked for leaks\n");
    /* Tracking again after going back starts a fresh pool. */
    OM_track_class(other);
    // The object made before going back must not reappear here.
    EXPECT_EQ(live_listing(other), "No live objects of class other known about.\n");
}

} // namespace
