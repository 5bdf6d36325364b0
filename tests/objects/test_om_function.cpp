// Named function registry: declaring, forward references, look-ups, the errors 580075, 580081
// and 580124, case-sensitive names, the bucket of a name, and declarations that survive undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/om_function.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "objects/core/om_error_internal.h"
#include "objects/core/om_function_internal.h"
#include "tools/kv_test_support.h"

namespace {

// The three bodies are empty because only the addresses matter: the tests compare which one a name
// is bound to and never call them.
void f() {}
void g() {}
void k() {}

// A snapshot of the storage manager's count, to be taken before and after some calls; equal values
// show that the calls in between made no persistent allocation.
uint32_t persistent_allocs()
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    return s.persistent_allocs;
}

class OmFunction : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        OM__init_error_table();
        OM__init_functions();
    }
};

TEST_F(OmFunction, TheBucketOfANameFollowsItsSignedBytes)
{
    // h = (h * 2) XOR (byte as a signed 8-bit value), modulo 2^32; bucket h mod 211. Worked by
    // hand: "ab" gives 97, then 194 XOR 98 = 160; "\xe9" gives 0xFFFFFFE9 = 4294967273, which
    // is 28 modulo 211.
    struct Case {
        const char *name;
        unsigned bucket;
    };
    // The signed bytes matter for the two rows with accents. "\xe9t\xe9" goes 0xFFFFFFE9, then
    // 0xFFFFFFD2 XOR 0x74 = 0xFFFFFFA6, then 0xFFFFFF4C XOR 0xFFFFFFE9 = 0xA5 = 165. With unsigned
    // bytes "\xe9" would be 233, bucket 22 instead of 28. The empty name has no byte to mix in, so
    // h stays 0.
    const Case cases[] = {
        {"", 0},
        {"ab", 160},
        {"\xe9", 28},
        {"\xe9t\xe9", 165},
        {"OM_hash_identity", 120},
        {"OM_set_compare_identity", 164},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OM__function_bucket(c.name), c.bucket) << c.name;
}

TEST_F(OmFunction, DeclaringAndLookingUp)
{
    std::string name = "OM_hash_identity";
    const char *registered = OM_declare_function(name.c_str(), f);
    EXPECT_NE(registered, name.c_str());
    EXPECT_STREQ(registered, "OM_hash_identity");
    name[0] = 'X'; // the caller's buffer changes; the registry's name does not
    EXPECT_STREQ(registered, "OM_hash_identity");
    EXPECT_EQ(OM_lookup_function("OM_hash_identity"), f);
    OM_function_t t = OM_lookup_function_t("OM_hash_identity");
    // The pointers are compared, not the text: a registered name has one address, and every
    // look-up of it here hands back that same address.
    EXPECT_EQ(t.name, registered);
    EXPECT_EQ(t.function, f);
    // The same declaration again changes nothing.
    EXPECT_EQ(OM_declare_function("OM_hash_identity", f), registered);
    EXPECT_EQ(OM_lookup_unique_function_name("OM_hash_identity"), registered);

    // Names differ by case; the empty name is a name.
    EXPECT_EQ(OM_lookup_function("om_hash_identity"), nullptr);
    OM_declare_function("om_hash_identity", g);
    EXPECT_EQ(OM_lookup_function("om_hash_identity"), g);
    // The entry differing only by case must leave the first binding alone.
    EXPECT_EQ(OM_lookup_function("OM_hash_identity"), f);
    const char *empty = OM_declare_function("", k);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(OM_lookup_function(""), k);
}

TEST_F(OmFunction, ForwardReferencesAreBoundByTheDeclaration)
{
    // Asking for the unique name enters it with no function bound yet, and asking again finds that
    // entry instead of adding a second.
    const char *name = OM_lookup_unique_function_name("read_from_file");
    EXPECT_EQ(OM_lookup_unique_function_name("read_from_file"), name);
    // An entry that is only a forward reference looks undeclared here and gives null, while
    // OM_lookup_function_t raises an error for it.
    EXPECT_EQ(OM_lookup_function("read_from_file"), nullptr);
    auto r = kvtest::raised([] { OM_lookup_function_t("read_from_file"); });
    EXPECT_EQ(r.code, 580124);
    EXPECT_EQ(r.message, "Function read_from_file not properly declared by OM_declare_function");
    EXPECT_STREQ(ERROR_decode(r.code), "Requested function has not been declared to the Object Manager");

    // The declaration fills in the existing entry, so a name pointer obtained before it stays
    // valid and equal afterwards.
    EXPECT_EQ(OM_declare_function("read_from_file", g), name);
    EXPECT_EQ(OM_lookup_function("read_from_file"), g);
    EXPECT_EQ(OM_lookup_function_t("read_from_file").name, name);

    // Calling the sentinel is an internal error.
    r = kvtest::raised([] { OM_forward_function_reference(); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "This function should never be called");
}

TEST_F(OmFunction, AnotherFunctionUnderADeclaredNameIsRefused)
{
    const char *name = OM_declare_function("compare", g);
    EXPECT_EQ(OM_declare_function("compare", g), name);
    auto r = kvtest::raised([] { OM_declare_function("compare", k); });
    EXPECT_EQ(r.code, 580075);
    EXPECT_EQ(r.message, "Inconsistent declaration of function compare");
    EXPECT_STREQ(ERROR_decode(r.code), "A function has been declared inconsistently with its forward reference");
    // The refused declaration has not replaced the first binding.
    EXPECT_EQ(OM_lookup_function("compare"), g);
}

TEST_F(OmFunction, NamesOverThirtyOneCharactersAreRefusedWhenEntered)
{
    // 31 characters is the longest name accepted, and 32 the shortest refused.
    const std::string ok(31, 'n');
    const std::string too_long(32, 'n');
    EXPECT_STREQ(OM_declare_function(ok.c_str(), f), ok.c_str());
    // The unary plus turns each captureless lambda into a plain function pointer; without it the
    // two would have different types and could not share one braced list.
    for (auto enter : {+[](const char *n) { OM_declare_function(n, g); },
                       +[](const char *n) { OM_lookup_unique_function_name(n); }}) {
        auto r = kvtest::raised([&] { enter(too_long.c_str()); });
        EXPECT_EQ(r.code, 580081);
        EXPECT_EQ(r.message, "The name \"" + too_long + "\" is too long for a OM registered function");
    }
    EXPECT_STREQ(ERROR_decode(580081), "The name of an OM registered function was too long");
    // Looking an unknown long name up enters nothing: not found, not too long.
    EXPECT_EQ(OM_lookup_function(too_long.c_str()), nullptr);
    EXPECT_EQ(kvtest::raised([&] { OM_lookup_function_t(too_long.c_str()); }).code, 580124);
}

TEST_F(OmFunction, LookupsThatDoNotCreateAllocateNothing)
{
    // Declared before the count is taken, so that whatever this allocates is not charged to the
    // look-ups.
    OM_declare_function("present", f);
    uint32_t before = persistent_allocs();
    EXPECT_EQ(OM_lookup_function("absent"), nullptr);
    EXPECT_EQ(OM_lookup_function("present"), f);
    EXPECT_EQ(persistent_allocs(), before);
}

TEST_F(OmFunction, ManyNamesShareTheFixedBuckets)
{
    std::vector<std::string> names;
    std::vector<const char *> registered;
    // 3000 distinct names over 211 buckets put at least 15 in some bucket, so look-ups must tell
    // apart names that share one.
    for (int i = 0; i < 3000; ++i) {
        names.push_back("fn_" + std::to_string(i * 7919));
        // Odd i are declared, even i only referenced: 3 gets g, 5 gets f, and 4 stays without a
        // function.
        registered.push_back(i % 2 ? OM_declare_function(names.back().c_str(), i % 3 ? f : g)
                                   : OM_lookup_unique_function_name(names.back().c_str()));
    }
    // Checked only after all names are in, so an entry moved or rebound by a later one would show.
    // The strings in the vector may have moved as it grew, which the registry's own copies do not
    // notice.
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(OM_lookup_unique_function_name(names[size_t(i)].c_str()), registered[size_t(i)]);
        EXPECT_EQ(OM_lookup_function(names[size_t(i)].c_str()), i % 2 ? (i % 3 ? f : g) : nullptr);
    }
}

TEST_F(OmFunction, DeclarationsSurviveGoingBack)
{
    UNDO_init_module();
    // The markpoint comes before the declaration, so going back to it would remove the name if the
    // registry were under undo.
    UNDO_markpoint m = UNDO_set_markpoint();
    OM_declare_function("made_after_the_markpoint", k);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(OM_lookup_function("made_after_the_markpoint"), k);
    UNDO_exit_module();
}

} // namespace
