/*
 * Per-user registry store: the REGEDIT4 reader (value forms, escapes, continuations, names
 * without regard to case, malformed lines skipped, bounds), the store file's place, the
 * expansion of %NAME% references, and ENV_translate_registry_variable over store files; the
 * writer (text that reads back as the same tree, locked atomic rewrites) and the registry
 * settings (REG_) on top of it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <functional>
#include <set>
#include <vector>

#include <torvo/env.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rdebug.h>
#include <torvo/reg.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"
#include "platform/registry.h"
#include "tests/tools/kv_fs_support.h"
#include "tests/tools/kv_test_support.h"

namespace {

using registry::LoadStatus;
using registry::Root;
using registry::Store;
using registry::Type;

using kvtest::write_file;

// Tests build absolute paths on this. Should getcwd fail, "." comes back, so the paths turn
// relative but still point into the working folder.
std::string cwd()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

/* ---- the reader ------------------------------------------------------------------------------ */

const char kSample[] =
    "REGEDIT4\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160]\r\n"
    "\"n\"=dword:0000000a\r\n"
    "\"Plain\"=\"some text\"\r\n"
    "\"Escaped\"=\"C:\\\\dir\\\\\\\"q\\\"\"\r\n"
    "\"Raw\"=\"say \"hi\" C:\\temp\"\r\n"
    "\"Path\"=hex(2):25,48,4f,4d,45,25,2f,78,00\r\n"
    "\"Long\"=hex(2):61,62,63,64,65,66,\\\r\n"
    "  67,68,00\r\n"
    "\"Bin\"=hex:01,02,ff\r\n"
    "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Sz1\"=hex(1):68,69,00\r\n"
    "\"Num4\"=hex(4):10,00,00,00\r\n"
    "\"Empty\"=\"\"\r\n"
    "@=\"the default\"\r\n"
    "\"With \\\"quote\\\"\"=\"named\"\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
    "\"v\"=\"machine\"\r\n";

// Parses the sample once and looks up one value per line form. The text is C++ escaped twice over,
// so the line for "Escaped" stands in the store as "C:\\dir\\\"q\"" and is read as C:\dir\"q".
TEST(RegistryReader, ValueFormsAndTheirTypes)
{
    Store store;
    ASSERT_EQ(store.parse(kSample), LoadStatus::ok);
    const char *key = "Software\\Quorvelland Solutions\\KV\\160";
    // Which fields count depends on the type: number for dword, text for the two string types, and
    // neither for other. "Num4" gives its bytes lowest first, so 10,00,00,00 is 0x10, that is 16.
    // "Raw" shows that unescaped quotes and single backslashes inside a quoted text are kept as
    // they stand. "Path" stays "%HOME%/x", since the reader does not expand references.
    struct Case {
        const char *name;
        Type type;
        const char *text;
        std::uint32_t number;
    } cases[] = {
        {"n", Type::dword, "", 10},
        {"Plain", Type::string, "some text", 0},
        {"Escaped", Type::string, "C:\\dir\\\"q\"", 0},
        {"Raw", Type::string, "say \"hi\" C:\\temp", 0},
        {"Path", Type::expand_string, "%HOME%/x", 0},
        {"Long", Type::expand_string, "abcdefgh", 0},
        {"Bin", Type::other, "", 0},
        {"Q", Type::other, "", 0},
        {"Sz1", Type::string, "hi", 0},
        {"Num4", Type::dword, "", 16},
        {"Empty", Type::string, "", 0},
        {"", Type::string, "the default", 0},
        {"With \"quote\"", Type::string, "named", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty name in the table finds the value written as "@", the default value of the
        // key. ASSERT_NE comes before the fields are read because a missing value is a null
        // pointer.
        const registry::Value *v = store.find_value(Root::current_user, key, c.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, c.type);
        if (c.type == Type::dword) {
            EXPECT_EQ(v->number, c.number);
        } else if (c.type != Type::other) {
            EXPECT_EQ(v->text, c.text);
        }
    }
    // A value of type other keeps its text as written, with the "hex:" in front, so the writer can
    // put the same line out again.
    EXPECT_EQ(store.find_value(Root::current_user, key, "Bin")->raw, "hex:01,02,ff");
    const registry::Value *v = store.find_value(Root::local_machine, "software\\other", "V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->text, "machine");
    /* the roots are apart */
    EXPECT_EQ(store.find_key(Root::current_user, "Software\\Other"), nullptr);
    // No line of the sample names this root. Asking for a key under it is still allowed and gives
    // null.
    EXPECT_EQ(store.find_key(Root::users, "Software"), nullptr);
}

// Three key lines spell the same path in different ways. They must land on one key, with "Sub"
// below it, so that the third line changes the value set by the first instead of adding a second
// key.
TEST(RegistryReader, NamesWithoutRegardToCaseAndKeyPaths)
{
    Store store;
    ASSERT_EQ(store.parse("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\MyKey]\n\"Value\"=\"1\"\n"
                          "[HKEY_CURRENT_USER\\SOFTWARE\\mykey\\Sub]\n\"VALUE\"=\"2\"\n"
                          "[HKEY_CURRENT_USER\\software\\MYKEY]\n\"value\"=\"3\"\n"),
              LoadStatus::ok);
    const registry::Key *key = store.find_key(Root::current_user, "sOfTwArE\\mYkEy");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->name, "MyKey"); /* the first spelling stays */
    // Counting before indexing keeps values[0] within range, and shows that "value" did not become
    // a second entry beside "Value".
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].name, "Value");
    EXPECT_EQ(key->values[0].text, "3"); /* a later line replaces the value */
    EXPECT_EQ(store.find_value(Root::current_user, "software\\mykey\\sub", "value")->text, "2");
    /* one trailing backslash is allowed; empty components are not */
    EXPECT_EQ(store.find_key(Root::current_user, "Software\\MyKey\\"), key);
    EXPECT_EQ(store.find_key(Root::current_user, "Software\\\\MyKey"), nullptr);
    EXPECT_EQ(store.find_key(Root::current_user, "\\Software"), nullptr);
    // The empty path names the root itself, which is a key like the others and can hold values of
    // its own.
    EXPECT_EQ(store.find_key(Root::current_user, ""), &store.root(Root::current_user));
    /* root names are exact */
    Root root;
    EXPECT_TRUE(registry::root_from_name("HKEY_CLASSES_ROOT", root));
    EXPECT_EQ(root, Root::classes_root);
    EXPECT_STREQ(registry::root_name(Root::performance_data), "HKEY_PERFORMANCE_DATA");
    EXPECT_FALSE(registry::root_from_name("hkey_current_user", root));
    EXPECT_FALSE(registry::root_from_name("HKCU", root));
}

// Each bad line may cost only itself, or the values that follow it when it is a key line. After a
// bad key line there is no current key, so "lost1" to "lost4" must not fall back into K, which was
// the last good key.
TEST(RegistryReader, MalformedLinesAreSkipped)
{
    Store store;
    // The bad forms in order: a value before any key, broken names, numbers with nine digits, a
    // non-hex digit or no digits, broken hex lists, unfinished or trailed strings, a deletion
    // mark, plain garbage, and bad key lines. The last line is good: blanks around the name, the
    // equals sign and the number are allowed, and "7" needs no leading zeros.
    ASSERT_EQ(store.parse("REGEDIT4\n"
                          "\"orphan\"=\"before any key\"\n"
                          "[HKEY_CURRENT_USER\\K]\n"
                          "\"good1\"=\"a\"\n"
                          "\"unclosed=\"x\"\n"
                          "\"noequals\" \"x\"\n"
                          "\"badnum\"=dword:123456789\n"
                          "\"badnum2\"=dword:12g4\n"
                          "\"badnum3\"=dword:\n"
                          "\"badhex\"=hex(2):4g,00\n"
                          "\"badhex2\"=hex(2:41,00\n"
                          "\"halfstring\"=\"abc\n"
                          "\"trailing\"=\"abc\" junk\n"
                          "\"deleted\"=-\n"
                          "garbage line\n"
                          "@junk=\"x\"\n"
                          "[HKEY_NOWHERE\\K]\n"
                          "\"lost1\"=\"x\"\n"
                          "[-HKEY_CURRENT_USER\\K]\n"
                          "\"lost2\"=\"x\"\n"
                          "[HKEY_CURRENT_USER\\K\\\\X]\n"
                          "\"lost3\"=\"x\"\n"
                          "[HKEY_CURRENT_USER\\K\n"
                          "\"lost4\"=\"x\"\n"
                          "[HKEY_CURRENT_USER\\K]\n"
                          "  \"good2\" = dword:7 \n"),
              LoadStatus::ok);
    const registry::Key *key = store.find_key(Root::current_user, "K");
    ASSERT_NE(key, nullptr);
    // Exactly two values prove that no bad line left anything in K, and that the second
    // "[HKEY_CURRENT_USER\K]" line went back to the first key.
    ASSERT_EQ(key->values.size(), 2u);
    EXPECT_EQ(key->values[0].name, "good1");
    EXPECT_EQ(key->values[1].name, "good2");
    EXPECT_EQ(key->values[1].number, 7u);
    // The orphan must not end up on the root, and the broken key lines must not have made keys
    // beside K.
    EXPECT_TRUE(store.root(Root::current_user).values.empty());
    EXPECT_EQ(store.root(Root::current_user).subkeys.size(), 1u);
}

// Each bound is tested at its last allowed size and one beyond it, within one text, so that the
// refused line is seen to leave its neighbours alone.
TEST(RegistryReader, HeaderAndBounds)
{
    Store store;
    EXPECT_EQ(store.parse(""), LoadStatus::corrupt);
    // The key line below this header is well formed. The header alone makes the text corrupt, and
    // the next check shows that nothing after it was taken in.
    EXPECT_EQ(store.parse("Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n"),
              LoadStatus::corrupt);
    EXPECT_EQ(store.find_key(Root::users, "A"), nullptr);
    // A UTF-8 byte order mark before the header, and blanks and a carriage return after it, are
    // accepted. The escape \xBF ends before the R only because R is not a hex digit; a letter from
    // A to F there would be drawn into it.
    EXPECT_EQ(store.parse("\xEF\xBB\xBFREGEDIT4  \r\n[HKEY_USERS\\A]\n"), LoadStatus::ok);
    EXPECT_NE(store.find_key(Root::users, "A"), nullptr);

    /* key names up to 255 bytes, value names up to 16383 */
    std::string name255(255, 'k'), name256(256, 'k');
    std::string vname(16383, 'v'), vname_long(16384, 'v');
    // Both value names stand under the 255-byte key, so the single value counted below must be the
    // one with 16383 bytes. The key line with 256 bytes comes last and makes no key.
    std::string text = "REGEDIT4\n[HKEY_USERS\\" + name255 + "]\n\"" + vname + "\"=\"ok\"\n\"" +
                       vname_long + "\"=\"no\"\n[HKEY_USERS\\" + name256 + "]\n";
    ASSERT_EQ(store.parse(text), LoadStatus::ok);
    const registry::Key *key = store.find_key(Root::users, name255);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values.size(), 1u);
    EXPECT_EQ(store.find_key(Root::users, name256), nullptr);

    /* depth up to 512 components */
    std::string deep, deeper;
    // Joins 512 components of one byte each as "k\k\k...", and deeper adds the 513th. With names
    // this short, only the depth can be what refuses the second path.
    for (int i = 0; i < 512; ++i)
        deep += (i ? "\\k" : "k");
    deeper = deep + "\\k";
    ASSERT_EQ(store.parse("REGEDIT4\n[HKEY_USERS\\" + deep + "]\n[HKEY_USERS\\" + deeper + "]\n"),
              LoadStatus::ok);
    EXPECT_NE(store.find_key(Root::users, deep), nullptr);
    EXPECT_EQ(store.find_key(Root::users, deeper), nullptr);
}

// First checks how the path is chosen, then what loading answers for that path. It changes
// process-wide environment variables, so each step sets or unsets the ones it depends on.
TEST(RegistryFile, PlaceAndLoadStatus)
{
    std::string dir = cwd();
    unsetenv(registry::kFileVariable);
    // HOME ends in a slash here, yet the expected path has a single one before ".kvii".
    setenv("HOME", (dir + "/home/").c_str(), 1);
    EXPECT_EQ(registry::store_path(), dir + "/home/.kvii/registry.reg");
    // An empty variable counts as not set, so the place under HOME is used again.
    setenv(registry::kFileVariable, "", 1);
    EXPECT_EQ(registry::store_path(), dir + "/home/.kvii/registry.reg");
    setenv(registry::kFileVariable, (dir + "/mine.reg").c_str(), 1);
    EXPECT_EQ(registry::store_path(), dir + "/mine.reg");
    unsetenv(registry::kFileVariable);
    unsetenv("HOME");
    // With neither variable there is no path at all. The empty string is the sign for that, and
    // load answers it with no_place below.
    EXPECT_EQ(registry::store_path(), "");

    Store store;
    // Starts as true so that the false expected for the absent file must have been written by
    // load.
    bool existed = true;
    EXPECT_EQ(store.load("", &existed), LoadStatus::no_place);
    // An absent file is not an error: the status is ok, and only existed tells it from an empty
    // store. The next load shows the same when the folder is missing too.
    EXPECT_EQ(store.load(dir + "/absent.reg", &existed), LoadStatus::ok);
    EXPECT_FALSE(existed);
    EXPECT_EQ(store.load(dir + "/absent/below.reg", &existed), LoadStatus::ok);
    mkdir("adir", 0700);
    // A folder in place of the file is there but cannot be read as one, so existed is true
    // although the load fails.
    EXPECT_EQ(store.load(dir + "/adir", &existed), LoadStatus::unreadable);
    EXPECT_TRUE(existed);

    write_file("ok.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n");
    EXPECT_EQ(store.load(dir + "/ok.reg", &existed), LoadStatus::ok);
    EXPECT_TRUE(existed);
    EXPECT_NE(store.find_value(Root::current_user, "A", "x"), nullptr);

    /* a file above the size bound is refused, and leaves an empty store */
    {
        // The text starts as a valid store, so its size is the only reason for refusal. The stream
        // lives in a block of its own because its destructor must write out the buffer before the
        // file is loaded.
        std::ofstream big("big.reg", std::ios::binary);
        big << "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n";
        std::string filler(1 << 20, ';');
        filler.back() = '\n';
        // Each filler is a comment line of 1 MiB. Because the loop also runs when n equals
        // kMaxFileSize, the fillers alone come to more than the bound, whatever its value.
        for (std::size_t n = 0; n <= registry::kMaxFileSize; n += filler.size())
            big << filler;
    }
    EXPECT_EQ(store.load(dir + "/big.reg"), LoadStatus::corrupt);
    // The store still held key A from ok.reg before this load, and big.reg names A as well.
    // Finding nothing shows that neither the old tree nor a part of the new one is left.
    EXPECT_EQ(store.find_key(Root::current_user, "A"), nullptr);
}

// A set but empty variable is replaced by nothing, while an unset one leaves its reference as
// written, percent signs included.
TEST(RegistryExpand, EnvironmentReferences)
{
    setenv("REGT_A", "alpha", 1);
    setenv("REGT_EMPTY", "", 1);
    unsetenv("REGT_NONE");
    // Percent signs are paired from left to right, and a pair that names no variable is copied
    // whole. In "50% %REGT_A%" the first pair encloses a blank, so "REGT_A" follows as plain text
    // and the last percent sign stands alone. In "%REGT_NONE%%REGT_A%" the scan goes on after the
    // second sign, so the next reference is still found.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%REGT_A%", "alpha"},
        {"x%REGT_A%y%REGT_A%z", "xalphayalphaz"},
        {"%REGT_NONE%/bin", "%REGT_NONE%/bin"},
        {"%REGT_NONE%%REGT_A%", "%REGT_NONE%alpha"},
        {"[%REGT_EMPTY%]", "[]"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"50% %REGT_A%", "50% %REGT_A%"}, /* "% %" names " ", which is not set */
        {"%regt_a%", "%regt_a%"},         /* names are exact on this platform */
        {"%REGT_A", "%REGT_A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(registry::expand_environment(c.in), c.out) << c.in;
}

/* ---- ENV_translate_registry_variable --------------------------------------------------------- */

class EnvRegistry : public ::testing::Test {
protected:
    // Points the store variable at a path but writes no file there; a test does that itself.
    // MissingOrBadStoreGivesNull expects no file at its start, so it needs a working folder in
    // which no earlier test has left store.reg.
    void SetUp() override
    {
        store_ = cwd() + "/store.reg";
        setenv(registry::kFileVariable, store_.c_str(), 1);
        MACH_init_module();
        MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
        ERROR_init_module_no_log_file();
        SM_init_module();
        ENV_init_module();
    }

    /* The translation as text, "<null>" for none; the persistent copy is freed. */
    static std::string translate(const char *root, const char *key, const char *name)
    {
        // The text is copied into a std::string before SM_free, as the returned pointer is dead
        // afterwards. "<null>" sets a missing value apart from an empty one, so no test value
        // should have that text.
        char *value = ENV_translate_registry_variable(root, key, name);
        std::string text = value ? value : "<null>";
        if (value)
            SM_free(value);
        return text;
    }

    std::string store_;
};

// Runs the whole way from store file to returned text. The hex bytes of "Known" spell
// %REGT_HOME%/kv and those of "Unknown" spell %REGT_UNSET%/kv, each with a closing zero.
TEST_F(EnvRegistry, TableOfStoreCases)
{
    setenv("REGT_HOME", "/home/someone", 1);
    unsetenv("REGT_UNSET");
    // "NotExpanded" holds a reference in a plain quoted string, which comes back untouched: only
    // the hex(2) type is expanded. The default value comes after the two bad lines, so finding it
    // shows that reading went on in the same key.
    write_file(store_, "REGEDIT4\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160]\n"
                       "\"Count\"=dword:0000000a\n"
                       "\"Name\"=\"plain text\"\n"
                       "\"Dir\"=\"C:\\\\kv\\\\\\\"data\\\"\"\n"
                       "\"Known\"=hex(2):25,52,45,47,54,5f,48,4f,4d,45,25,2f,6b,76,00\n"
                       "\"Unknown\"=hex(2):25,52,45,47,54,5f,55,4e,53,45,54,25,2f,6b,76,00\n"
                       "\"NotExpanded\"=\"%REGT_HOME%\"\n"
                       "\"Bytes\"=hex:01,02\n"
                       "this line is not a value\n"
                       "\"Broken\"=\"no end\n"
                       "@=\"default text\"\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Machine]\n"
                       "\"Name\"=\"machine text\"\n");
    const char *kv = "Software\\Quorvelland Solutions\\KV\\160";
    // An empty name and a null name both ask for the default value. A null key asks the root
    // itself, as an empty path does in the store.
    struct Case {
        const char *root;
        const char *key;
        const char *name;
        const char *expected;
    } cases[] = {
        {"HKEY_CURRENT_USER", kv, "Name", "plain text"},
        {"HKEY_CURRENT_USER", kv, "Dir", "C:\\kv\\\"data\""},
        {"HKEY_CURRENT_USER", kv, "Known", "/home/someone/kv"},
        {"HKEY_CURRENT_USER", kv, "Unknown", "%REGT_UNSET%/kv"},
        {"HKEY_CURRENT_USER", kv, "NotExpanded", "%REGT_HOME%"},
        {"HKEY_CURRENT_USER", "SOFTWARE\\quorvelland solutions\\kv\\160", "nAmE", "plain text"},
        {"HKEY_CURRENT_USER", kv, "", "default text"},
        {"HKEY_CURRENT_USER", kv, nullptr, "default text"},
        {"HKEY_LOCAL_MACHINE", "Software\\Machine", "Name", "machine text"},
        {"HKEY_CURRENT_USER", kv, "Count", "<null>"},       /* a number */
        {"HKEY_CURRENT_USER", kv, "Bytes", "<null>"},       /* binary */
        {"HKEY_CURRENT_USER", kv, "Broken", "<null>"},      /* a skipped line */
        {"HKEY_CURRENT_USER", kv, "Missing", "<null>"},     /* no such value */
        {"HKEY_CURRENT_USER", "Software\\Missing", "Name", "<null>"}, /* no such key */
        {"HKEY_USERS", kv, "Name", "<null>"},               /* another root */
        {"HKCU", kv, "Name", "<null>"},                     /* no such root */
        {nullptr, kv, "Name", "<null>"},
        {"HKEY_LOCAL_MACHINE", nullptr, "Name", "<null>"},  /* the root has no values */
    };
    for (const Case &c : cases) {
        // A null pointer may not be made into a std::string, so the trace shows "(null)" in its
        // place.
        SCOPED_TRACE(std::string(c.root ? c.root : "(null)") + " | " + (c.key ? c.key : "(null)") +
                     " | " + (c.name ? c.name : "(null)"));
        EXPECT_EQ(translate(c.root, c.key, c.name), c.expected);
    }
}

// The same question is put to the same path in three states: no file, a file without the header,
// and a good one. Nothing is initialised again in between, so the last answer can only come from
// reading the file anew.
TEST_F(EnvRegistry, MissingOrBadStoreGivesNull)
{
    EXPECT_EQ(translate("HKEY_CURRENT_USER", "A", "x"), "<null>"); /* no file */
    write_file(store_, "[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n");       /* no header */
    EXPECT_EQ(translate("HKEY_CURRENT_USER", "A", "x"), "<null>");
    write_file(store_, "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n");
    EXPECT_EQ(translate("HKEY_CURRENT_USER", "A", "x"), "1"); /* read afresh at every call */
}

TEST_F(EnvRegistry, StoreUnderHomeWhenNoVariable)
{
    // Undoes what SetUp set, as the variable would otherwise win over HOME.
    unsetenv(registry::kFileVariable);
    std::string home = cwd() + "/home";
    setenv("HOME", home.c_str(), 1);
    mkdir("home", 0700);
    mkdir("home/.kvii", 0700);
    write_file("home/.kvii/registry.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"home\"\n");
    EXPECT_EQ(translate("HKEY_CURRENT_USER", "A", "x"), "home");
}

TEST_F(EnvRegistry, ResultIsPersistent)
{
    write_file(store_, "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"kept\"\n");
    // The mark is set before the call, so memory given out as transient by the call would fall to
    // one of the two frees below. The text must still be readable after both, and the test then
    // frees it itself.
    int mark = SM_set_mark();
    char *value = ENV_translate_registry_variable("HKEY_CURRENT_USER", "A", "x");
    SM_free_to_mark(mark);
    SM_free_all_transient();
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "kept");
    SM_free(value);
}

/* ---- the writer ------------------------------------------------------------------------------ */

/* Where two trees differ, as text; empty when they are the same. */
std::string tree_difference(const registry::Key &a, const registry::Key &b, const std::string &where)
{
    // Walks both trees depth first and stops at the first difference. Names are compared exactly,
    // so a change of case counts as a difference although lookups would not notice it.
    if (a.name != b.name)
        return where + ": key name " + a.name + " / " + b.name;
    // Equal counts make b.values[i] valid in the loop below. Values are compared by position, so
    // their order is part of being the same.
    if (a.values.size() != b.values.size())
        return where + ": value count";
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const registry::Value &x = a.values[i], &y = b.values[i];
        // Only the field that the type uses is compared: number for dword, raw for other, text for
        // strings. The unused fields may differ without making the trees different.
        bool same = x.name == y.name && x.type == y.type &&
                    (x.type == Type::dword ? x.number == y.number
                     : x.type == Type::other ? x.raw == y.raw
                                             : x.text == y.text);
        if (!same)
            return where + ": value " + x.name;
    }
    if (a.subkeys.size() != b.subkeys.size())
        return where + ": subkey count";
    // The map is keyed by the folded name. As both maps have the same size, finding each key of a
    // in b is enough to show that b has no extra ones.
    for (const auto &[folded, sub] : a.subkeys) {
        auto it = b.subkeys.find(folded);
        if (it == b.subkeys.end())
            return where + ": subkey " + sub->name;
        std::string d = tree_difference(*sub, *it->second, where + "\\" + sub->name);
        if (!d.empty())
            return d;
    }
    return "";
}

std::string store_difference(const Store &a, const Store &b)
{
    // The loop counter is cast to Root, so the roots must be numbered from 0 without gaps up to
    // kRootCount.
    for (int r = 0; r < registry::kRootCount; ++r) {
        std::string d = tree_difference(a.root(Root(r)), b.root(Root(r)), registry::root_name(Root(r)));
        if (!d.empty())
            return d;
    }
    return "";
}

// Adds the cases the sample lacks, writes the tree, reads it back and compares. Comparing the
// trees shows that nothing was lost; comparing the second text with the first shows that writing
// is stable.
TEST(RegistryWriter, TextReadsBackAsTheSameTree)
{
    Store store;
    ASSERT_EQ(store.parse(kSample), LoadStatus::ok);
    // Makes "Lines" on the way, and leaves "Empty key" without values. A writer that put out only
    // keys with values would lose it.
    registry::Key *k = store.make_key(Root::users, "Lines\\Empty key");
    ASSERT_NE(k, nullptr);
    // make_key gives back the key when it is there already, so these calls add to one key. The
    // fields of the value are name, type, text, number and raw. A line feed cannot stand in a
    // quoted line, so this text has to go out as hex(1).
    store.make_key(Root::users, "Lines")->set_value({"multi", Type::string, "one\r\ntwo", 0, ""});
    // The length 5 is given because the text has a zero byte in it, at which a plain literal would
    // end.
    store.make_key(Root::users, "Lines")->set_value({"cr nul", Type::string, std::string("a\rb\0c", 5), 0, ""});
    store.make_key(Root::users, "Lines")->set_value({"long", Type::expand_string, std::string(300, 'z'), 0, ""});
    // A value on the root itself needs a key line with the bare root name, and 0xFFFFFFFF is the
    // largest number a dword holds.
    store.root(Root::classes_root).set_value({"at root", Type::dword, "", 0xFFFFFFFFu, ""});
    std::string text = store.text();
    Store again;
    ASSERT_EQ(again.parse(text), LoadStatus::ok);
    EXPECT_EQ(store_difference(store, again), "") << text;
    EXPECT_EQ(again.text(), text);

    /* the line forms */
    EXPECT_EQ(text.substr(0, 10), "REGEDIT4\n\n");
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160]\n\"n\"=dword:0000000a\n"),
              std::string::npos);
    // The same line as in the sample, so backslashes and quotes are escaped again on the way out.
    EXPECT_NE(text.find("\n\"Escaped\"=\"C:\\\\dir\\\\\\\"q\\\"\"\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"Path\"=hex(2):25,48,4f,4d,45,25,2f,78,00\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"Bin\"=hex:01,02,ff\n"), std::string::npos);
    EXPECT_NE(text.find("\n@=\"the default\"\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"multi\"=hex(1):6f,6e,65,0d,0a,74,77,6f,00\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("\n\"cr nul\"=\"a\rb\0c\"\n", 15)), std::string::npos); /* quoted whole */
    EXPECT_NE(text.find("[HKEY_CLASSES_ROOT]\n\"at root\"=dword:ffffffff\n"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_USERS\\Lines\\Empty key]\n\n"), std::string::npos);
    /* long hex lists go on over continuation lines of at most 80 columns */
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
        at = end + 1;
    }
    // The value of 300 letters z takes 301 bytes with its closing zero, far more than fit in 80
    // columns. A continued line ends in a comma and a backslash, and the next begins with two
    // blanks; 7a is the letter z.
    EXPECT_NE(text.find(",\\\n  7a,"), std::string::npos);
}

/* A value kept as written is kept without the blanks or carriage return that stood before a
   continuation's backslash, as the end of a line of its own would be read: otherwise its text
   would end in them and read back without them. */
TEST(RegistryWriter, ContinuedValueKeptWithoutTrailingBlanks)
{
    // In the last case the value runs over four lines. The blanks and carriage returns before the
    // backslashes go, as do the indents, which leaves hex:01,02,03. The empty line after the last
    // backslash ends the value, so the line for "c" is not joined to it.
    const struct {
        const char *lines; /* after the key line */
        const char *raw;
    } cases[] = {
        {"\"b\"=hex:01,02,03\r\\\n", "hex:01,02,03"},              /* CR before the backslash, at the end */
        {"\"b\"=hex:01,02 \t\\\n", "hex:01,02"},                    /* blanks, at the end */
        {"\"b\"=hex(7):01, \\\n  02 \\\n  \\\r\n", "hex(7):01,02"}, /* over three lines */
        {"\"b\"=hex:01,\\\r\n  02 \r\\\r\n  ,03\r\\\r\n\n\"c\"=\"x\"\n", "hex:01,02,03"},
    };
    for (const auto &c : cases) {
        Store store;
        ASSERT_EQ(store.parse(std::string("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n") + c.lines), LoadStatus::ok);
        const registry::Value *v = store.find_value(Root::current_user, "K", "b");
        ASSERT_NE(v, nullptr) << c.lines;
        EXPECT_EQ(v->type, Type::other);
        EXPECT_EQ(v->raw, c.raw) << c.lines;
        // Blanks left at the end of raw would be written out and then dropped by the reader, so
        // the two trees would differ here.
        std::string text = store.text();
        Store again;
        ASSERT_EQ(again.parse(text), LoadStatus::ok);
        EXPECT_EQ(store_difference(store, again), "") << text;
        EXPECT_EQ(again.text(), text);
    }
}

TEST(RegistryWriter, SubkeysAndValuesChange)
{
    Store store;
    registry::Key *k = store.make_key(Root::current_user, "A\\B");
    ASSERT_NE(k, nullptr);
    // make_key follows the same path rules as the reader and answers null for a path it will not
    // make. A line feed in a name would split the key line in the file.
    EXPECT_EQ(store.make_key(Root::current_user, "A\\\\B"), nullptr);
    EXPECT_EQ(store.make_key(Root::current_user, "A\\line\nbreak"), nullptr);
    k->set_value({"one", Type::dword, "", 1, ""});
    k->set_value({"two", Type::dword, "", 2, ""});
    k->set_value({"three", Type::dword, "", 3, ""});
    // The value in the middle is removed, under another spelling. The second removal fails, which
    // shows that only one entry had the name.
    EXPECT_TRUE(k->remove_value("TWO"));
    EXPECT_FALSE(k->remove_value("two"));
    ASSERT_EQ(k->values.size(), 2u);
    EXPECT_EQ(k->find_value("three")->number, 3u); /* the index follows the move */
    EXPECT_EQ(k->find_value("one")->number, 1u);
    store.make_key(Root::current_user, "A\\B\\C\\D");
    registry::Key *a = store.find_key(Root::current_user, "a");
    // remove_subkey takes the name of a direct subkey and drops everything below it. The pointer k
    // refers to a key in that branch, so it must not be used from here on.
    EXPECT_TRUE(a->remove_subkey("b"));
    EXPECT_EQ(store.find_key(Root::current_user, "A\\B\\C"), nullptr);
    EXPECT_FALSE(a->remove_subkey("b"));
    // A carriage return is refused in a name, although the text of a value may hold one, as the
    // round trip above shows. The empty value name is valid because it is the default value, while
    // a key must have a name.
    EXPECT_FALSE(registry::valid_value_name("a\rb"));
    EXPECT_TRUE(registry::valid_value_name(""));
    EXPECT_FALSE(registry::valid_key_name(""));
    EXPECT_FALSE(registry::valid_key_name("a\\b"));
}

TEST(RegistryWriter, UpdateMakesThePlaceAndReplacesTheFileWhole)
{
    std::string dir = cwd();
    std::string path = dir + "/new/registry.reg";
    // update loads the store, hands it to the function, and writes it back only when the function
    // returns true. The caller never holds the store outside that call.
    auto add = [&](const char *name, std::uint32_t n) {
        return registry::update(path, [&](Store &s) {
            s.make_key(Root::current_user, "K")->set_value({name, Type::dword, "", n, ""});
            return true;
        });
    };
    ASSERT_EQ(add("x", 1), registry::UpdateStatus::ok);
    struct stat st;
    ASSERT_EQ(stat((dir + "/new").c_str(), &st), 0);
    // The missing folder is made for the user alone, and the file can be read and written by the
    // user alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(kvtest::read_file(path), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"x\"=dword:00000001\n\n");

    /* nothing to change: the file stays as it is */
    ino_t inode = st.st_ino;
    EXPECT_EQ(registry::update(path, [](Store &) { return false; }), registry::UpdateStatus::ok);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);

    /* a failed write leaves the old store and no temporary behind */
    {
        // The 400 letters take two hex digits and a comma each, well over 1000 characters against
        // a limit of 200, so the write fails part of the way. The block ends the limit before the
        // later writes.
        kvtest::FileSizeLimit limit(200);
        EXPECT_EQ(registry::update(path, [&](Store &s) {
                      s.make_key(Root::current_user, "K")->set_value({"big", Type::expand_string, std::string(400, 'b'), 0, ""});
                      return true;
                  }),
                  registry::UpdateStatus::failed);
    }
    EXPECT_EQ(kvtest::read_file(path), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"x\"=dword:00000001\n\n");
    // The lock file stays in the folder beside the store after an update. A third name would be a
    // temporary left by the failed write.
    EXPECT_EQ(kvtest::names_in(dir + "/new"), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));

    /* a corrupt store is never overwritten */
    write_file(path, "not a store\n");
    EXPECT_EQ(add("y", 2), registry::UpdateStatus::corrupt);
    EXPECT_EQ(kvtest::read_file(path), "not a store\n");
    EXPECT_EQ(registry::update("", [](Store &) { return true; }), registry::UpdateStatus::no_place);
    // Only the last folder of the path is made when missing, as "new" was above. Here the folders
    // above it are missing too, so there is no place for the store.
    EXPECT_EQ(registry::update(dir + "/no/such/folder/r.reg", [](Store &) { return true; }),
              registry::UpdateStatus::no_place);
}

// Four processes each add 25 values to the same key of one file. If two of them read the same old
// store and wrote in turn, the second would wipe out the first one's value, and the count at the
// end would fall short of 100.
TEST(RegistryWriter, ConcurrentChangersKeepEachOthersValues)
{
    std::string path = cwd() + "/shared.reg";
    constexpr int kWriters = 4, kValues = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kValues; ++i) {
                char name[32];
                // The names differ between writers and between rounds, such as w2v17, so no value
                // replaces another and the final count shows any loss.
                std::snprintf(name, sizeof name, "w%dv%d", w, i);
                if (registry::update(path, [&](Store &s) {
                        s.make_key(Root::current_user, "Shared")->set_value({name, Type::dword, "", std::uint32_t(i), ""});
                        return true;
                    }) != registry::UpdateStatus::ok)
                    _exit(1);
            }
            // The child leaves by _exit so that it does not run on into the rest of the test
            // program or write out buffers copied from the parent. Its status is the only thing it
            // reports.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // All the children must have ended before the store is read, or the count could be taken
        // too early.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Store store;
    ASSERT_EQ(store.load(path), LoadStatus::ok);
    const registry::Key *k = store.find_key(Root::current_user, "Shared");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->values.size(), std::size_t(kWriters * kValues));
}

/* ---- registry settings (REG_) ----------------------------------------------------------------- */

constexpr const char *kBase = "HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\@@@\\";

class Reg : public ::testing::Test {
protected:
    // The folder "settings" is not made here. The first store call makes it, as update does for
    // one missing folder.
    void SetUp() override
    {
        store_ = cwd() + "/settings/registry.reg";
        setenv(registry::kFileVariable, store_.c_str(), 1);
        SYS_init_basics();
        REG_init_module();
    }
    // The "@@@" in the base is replaced by the version on the way to the store, where the same
    // keys appear under "160". An empty argument gives the base with its trailing backslash, which
    // is a valid key path.
    static std::string key(const std::string &below) { return std::string(kBase) + below; }
    std::string store_;
};

std::vector<std::pair<std::string, bool>> exported;
// The callback gets the data pointer back unchanged, and the check proves it. Each line is copied
// into a std::string, so the vector does not depend on how long the passed pointer stays valid.
void collect_export(const char *line, unsigned char is_key, void *data)
{
    EXPECT_EQ(data, &exported);
    exported.emplace_back(line, is_key != 0);
}

// Follows each kind of value through the REG_ calls, then through the text of the file, and last
// through ENV_translate_registry_variable, which reads the same store.
TEST_F(Reg, StoreAndAskEachKind)
{
    EXPECT_EQ(REG_store_int(key("Tool").c_str(), "Count", 10), 0);
    EXPECT_EQ(REG_store_double(key("Tool").c_str(), "Ratio", 0.1234567), 0);
    EXPECT_EQ(REG_store_string(key("Tool").c_str(), "Name", "Spindle %HOME% \"1\""), 0);
    EXPECT_EQ(REG_store_string(key("Tool").c_str(), "Empty", ""), 0);

    int n = 0;
    EXPECT_EQ(REG_ask_int(key("tool").c_str(), "COUNT", &n, -1), 0);
    EXPECT_EQ(n, 10);
    double d = 0;
    EXPECT_EQ(REG_ask_double(key("Tool").c_str(), "Ratio", &d, -1), 0);
    // A real is stored as text with six decimals, so 0.1234567 comes back as 0.123457. The exact
    // comparison holds because both sides come from the same decimal text.
    EXPECT_EQ(d, 0.123457);
    char *s = nullptr;
    EXPECT_EQ(REG_ask_string(key("Tool").c_str(), "Name", &s, "dflt"), 0);
    EXPECT_STREQ(s, "Spindle %HOME% \"1\"");
    EXPECT_EQ(SM_ask_type(s), 1); /* persistent */
    char *t = nullptr;
    REG_ask_string(key("Tool").c_str(), "Name", &t, "dflt");
    // The first copy is still held at this point, so a second allocation cannot have the same
    // address. Both have to be freed by the caller.
    EXPECT_NE(t, s); /* a new copy each time */
    SM_free(s);
    SM_free(t);
    EXPECT_EQ(REG_ask_string(key("Tool").c_str(), "Empty", &s, "dflt"), 0);
    EXPECT_STREQ(s, "");
    SM_free(s);

    /* replacing keeps one value */
    EXPECT_EQ(REG_store_int(key("Tool").c_str(), "count", 11), 0);
    REG_ask_int(key("Tool").c_str(), "Count", &n, -1);
    EXPECT_EQ(n, 11);

    /* the store's own text: numbers as dword, texts as expandable strings */
    std::string text = kvtest::read_file(store_);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160\\Tool]\n"
                        "\"Count\"=dword:0000000b\n"
                        "\"Ratio\"=hex(2):30,2e,31,32,33,34,35,37,00\n"),
              std::string::npos)
        << text;
    // An empty text is still a value: its hex list is just the closing zero.
    EXPECT_NE(text.find("\"Empty\"=hex(2):00\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(store_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    /* what REG_store_string stored, the configuration variables read (expanded) */
    setenv("HOME", "/home/x", 1);
    char *translated = ENV_translate_registry_variable("HKEY_CURRENT_USER",
                                                       "Software\\Quorvelland Solutions\\KV\\160\\Tool", "Name");
    ASSERT_NE(translated, nullptr);
    EXPECT_STREQ(translated, "Spindle /home/x \"1\"");
    SM_free(translated);
}

// On failure the ask calls both return a status and hand out the default, so a caller that ignores
// the status still has a usable value.
TEST_F(Reg, FailuresGiveTheDefault)
{
    REG_store_string(key("K").c_str(), "text", "not a number");
    REG_store_int(key("K").c_str(), "number", 5);
    struct Case {
        const char *what;
        std::string key;
        const char *name;
        int status;
    } cases[] = {
        {"missing key", key("Nowhere"), "x", REG_ERR_NOT_IN_REGISTRY},
        {"missing value", key("K"), "x", REG_ERR_NO_VALUE},
        {"unknown root", "HKEY_NOWHERE\\K", "x", REG_ERR_BAD_HANDLE},
        {"empty component", "HKEY_CURRENT_USER\\A\\\\B", "x", REG_ERR_KEY},
        {"empty key", "", "x", REG_ERR_KEY},
        {"empty name", key("K"), "", REG_ERR_VALUE},
    };
    for (const Case &c : cases) {
        // The starting values differ from the defaults 42, 2.5 and "dflt", so the checks can only
        // pass when the call has written the default itself.
        int n = 0;
        double d = 0;
        char *s = nullptr;
        EXPECT_EQ(REG_ask_int(c.key.c_str(), c.name, &n, 42), c.status) << c.what;
        EXPECT_EQ(n, 42) << c.what;
        EXPECT_EQ(REG_ask_double(c.key.c_str(), c.name, &d, 2.5), c.status) << c.what;
        EXPECT_EQ(d, 2.5) << c.what;
        EXPECT_EQ(REG_ask_string(c.key.c_str(), c.name, &s, "dflt"), c.status) << c.what;
        EXPECT_STREQ(s, "dflt") << c.what;
        // The default text is handed out as a persistent copy as well, so the caller frees the
        // result in the same way whether the call worked or not.
        EXPECT_EQ(SM_ask_type(s), 1);
        SM_free(s);
    }
    /* type mismatches */
    int n = 0;
    // The value is there, but its kind does not fit: a text that is no number for an int or a
    // real, and a dword for a real or a string. A null default string comes back as null.
    EXPECT_EQ(REG_ask_int(key("K").c_str(), "text", &n, 7), REG_ERR_TYPE);
    EXPECT_EQ(n, 7);
    double d = 0;
    EXPECT_EQ(REG_ask_double(key("K").c_str(), "text", &d, 1.5), REG_ERR_TYPE);
    EXPECT_EQ(REG_ask_double(key("K").c_str(), "number", &d, 1.5), REG_ERR_TYPE);
    char *s = nullptr;
    EXPECT_EQ(REG_ask_string(key("K").c_str(), "number", &s, nullptr), REG_ERR_TYPE);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(REG_store_int("HKEY_NOWHERE\\K", "x", 1), REG_ERR_BAD_HANDLE);
    EXPECT_EQ(REG_store_int(key("K").c_str(), "line\nbreak", 1), REG_ERR_VALUE);
}

/* Reals out of range read as "%lf" reads them, with the floating-point traps on as the basics
   leave them: overflow is an answer of the conversion, not a fault of the program. */
TEST_F(Reg, RealsOutOfRangeWithTrapsOn)
{
    // If overflow were not trapped, the conversions below could not show that they hold the traps
    // off, so the test stops here.
    ASSERT_NE(fegetexcept() & FE_OVERFLOW, 0) << "the basics trap overflow";
    const struct {
        const char *text;
        double value;
    } cases[] = {{"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"1e-999", 0.0}, {"2.5", 2.5}};
    for (const auto &c : cases)
        ASSERT_EQ(REG_store_string(key("Range").c_str(), c.text, c.text), 0);
    REG_key_info info;
    REG_init_info(&info);
    ASSERT_EQ(REG_query_immediate_key_info(key("Range").c_str(), &info), 0);
    ASSERT_EQ(info.n_values, 4);
    for (int i = 0; i < info.n_values; ++i)
        EXPECT_EQ(info.value_kinds[i], REG_KIND_REAL) << info.value_names[i];
    REG_free_info(&info);
    for (const auto &c : cases) {
        // -7 is neither the default nor an expected result, so a call that wrote nothing would be
        // noticed.
        double d = -7;
        EXPECT_EQ(REG_ask_double(key("Range").c_str(), c.text, &d, -1), 0) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
    }
    EXPECT_NE(fegetexcept() & FE_OVERFLOW, 0) << "the traps are on again";
    // A status flag left raised could be taken by later code for the outcome of its own
    // arithmetic.
    EXPECT_EQ(fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0) << "no status left raised";
}

// The outcome depends on the checking level. From level 1 on, a null argument raises an internal
// error with the given text; below that, the call returns the status instead.
TEST_F(Reg, NullArguments)
{
    int n = 0;
    char *s = nullptr;
    // The REG_ask_double case passes two null pointers at once, and the expected answer names the
    // return pointer: that is checked before the value name.
    struct Case {
        std::function<int()> call;
        int status;
        const char *text;
    } cases[] = {
        {[] { return REG_store_int(nullptr, "x", 1); }, REG_ERR_KEY, "REG_store_int: key is NULL\n"},
        {[] { return REG_store_double(key("K").c_str(), nullptr, 1); }, REG_ERR_VALUE,
         "REG_store_double: value_name is NULL\n"},
        {[] { return REG_store_string(key("K").c_str(), "x", nullptr); }, REG_ERR_VALUE,
         "REG_store_string: value is NULL\n"},
        {[&] { return REG_ask_int(key("K").c_str(), "x", nullptr, 0); }, REG_ERR_RETURN_POINTER,
         "REG_ask_int: value is NULL\n"},
        {[&] { return REG_ask_string(nullptr, "x", &s, "d"); }, REG_ERR_KEY, "REG_ask_string: key is NULL\n"},
        {[&] { return REG_ask_double(key("K").c_str(), nullptr, nullptr, 0); }, REG_ERR_RETURN_POINTER,
         "REG_ask_double: value is NULL\n"},
        {[&] { return REG_delete_value(nullptr, "x"); }, REG_ERR_KEY, "REG_delete_value: key is NULL\n"},
    };
    for (const Case &c : cases) {
        int status = -1;
        // When the call raises, the assignment to status does not take place and it stays -1. It
        // is therefore compared only in the branch without checking.
        kvtest::Raised r = kvtest::raised([&] { status = c.call(); });
        if (MACH__checking_level >= 1) {
            EXPECT_EQ(r.code, ERROR_INTERNAL) << c.text;
            EXPECT_EQ(r.message, c.text);
        } else {
            EXPECT_EQ(r.code, 0) << c.text;
            EXPECT_EQ(status, c.status) << c.text;
        }
        SM_free(s);
        // Cleared so that a string freed for one case is not freed again after the next.
        s = nullptr;
    }
    (void)n;
}

// Takes the store through the places where it cannot be used: none at all, a folder, a corrupt
// file, and a folder without write permission. Store and ask calls give the same status in the
// first three, since a store call has to read the file first.
TEST_F(Reg, StorePlaceAndForm)
{
    unsetenv(registry::kFileVariable);
    unsetenv("HOME");
    int n = 0;
    EXPECT_EQ(REG_store_int(key("K").c_str(), "x", 1), REG_ERR_NO_DIRECTORY);
    EXPECT_EQ(REG_ask_int(key("K").c_str(), "x", &n, 3), REG_ERR_NO_DIRECTORY);

    /* the default place under HOME, its folder made when missing */
    setenv("HOME", cwd().c_str(), 1);
    EXPECT_EQ(REG_store_int(key("K").c_str(), "x", 1), 0);
    EXPECT_EQ(kvtest::read_file(cwd() + "/.kvii/registry.reg").substr(0, 9), "REGEDIT4\n");

    setenv(registry::kFileVariable, cwd().c_str(), 1); /* a folder */
    EXPECT_EQ(REG_ask_int(key("K").c_str(), "x", &n, 3), REG_ERR_CANNOT_READ);
    EXPECT_EQ(REG_store_int(key("K").c_str(), "x", 1), REG_ERR_CANNOT_READ);

    write_file("corrupt.reg", "garbage\n");
    setenv(registry::kFileVariable, (cwd() + "/corrupt.reg").c_str(), 1);
    EXPECT_EQ(REG_ask_int(key("K").c_str(), "x", &n, 3), REG_ERR_CORRUPT);
    EXPECT_EQ(REG_store_int(key("K").c_str(), "x", 1), REG_ERR_CORRUPT);
    // The failed store call must leave the bytes of a file it cannot understand as they were.
    EXPECT_EQ(kvtest::read_file("corrupt.reg"), "garbage\n");
    EXPECT_EQ(ERROR_decode(REG_ERR_CORRUPT), std::string("Unix: Cannot open file due to corruption."));
    EXPECT_EQ(ERROR_decode(REG_ERR_NO_VALUE), std::string("Found the key, can't find the value"));

    /* a folder the user may not write: refused with the permission status */
    mkdir("locked", 0755);
    std::string locked = cwd() + "/locked/r.reg";
    // The path is set inside the function so that the same attempt can run directly or in the
    // child process.
    auto attempt = [&] {
        setenv(registry::kFileVariable, locked.c_str(), 1);
        return REG_store_int(key("K").c_str(), "x", 1);
    };
    // Permission bits do not hold root back, so the folder with mode 0555 proves something only
    // for an ordinary user.
    if (geteuid() != 0) {
        chmod("locked", 0555);
        EXPECT_EQ(attempt(), REG_ERR_PERMISSION);
    } else {
        /* as root, the attempt runs in a child that is the user nobody */
        chmod(".", 0711);
        pid_t pid = fork();
        if (pid == 0) {
            // The group is changed first, because after setuid the process no longer has the right
            // to change it.
            if (setgid(65534) != 0 || setuid(65534) != 0 || access(cwd().c_str(), X_OK) != 0)
                _exit(77); /* nobody cannot reach the test's folder here */
            // An exit status has only eight bits, so the child sends the distance from
            // REG_ERR_BASE and the parent adds the base again. 77 is set aside for a child that
            // could not make the attempt.
            _exit(attempt() - REG_ERR_BASE);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "the user nobody cannot reach the test folder";
        EXPECT_EQ(WEXITSTATUS(status) + REG_ERR_BASE, REG_ERR_PERMISSION);
    }
}

TEST_F(Reg, DeleteValuesAndKeyTrees)
{
    REG_store_int(key("Tree\\A").c_str(), "x", 1);
    REG_store_int(key("Tree\\A").c_str(), "y", 2);
    REG_store_int(key("Tree\\A\\Deep\\Deeper").c_str(), "z", 3);
    REG_store_int(key("Tree\\B").c_str(), "w", 4);
    int n = 0;
    // The name is matched without regard to case, and only this value goes: "y" can still be read,
    // while asking for "x" now reports a missing value rather than a missing key.
    EXPECT_EQ(REG_delete_value(key("Tree\\A").c_str(), "X"), 0);
    EXPECT_EQ(REG_ask_int(key("Tree\\A").c_str(), "x", &n, 0), REG_ERR_NO_VALUE);
    EXPECT_EQ(REG_ask_int(key("Tree\\A").c_str(), "y", &n, 0), 0);
    EXPECT_EQ(REG_delete_value(key("Tree\\A").c_str(), "x"), REG_ERR_NO_VALUE);
    EXPECT_EQ(REG_delete_value(key("Tree\\None").c_str(), "x"), REG_ERR_NOT_IN_REGISTRY);

    // A null name deletes the key itself with everything below it. The key two levels further down
    // is gone as well, while the sibling B stays.
    EXPECT_EQ(REG_delete_value(key("Tree\\a").c_str(), nullptr), 0);
    EXPECT_EQ(REG_ask_int(key("Tree\\A\\Deep\\Deeper").c_str(), "z", &n, 0), REG_ERR_NOT_IN_REGISTRY);
    EXPECT_EQ(REG_ask_int(key("Tree\\A").c_str(), "y", &n, 0), REG_ERR_NOT_IN_REGISTRY);
    EXPECT_EQ(REG_ask_int(key("Tree\\B").c_str(), "w", &n, 0), 0);
    EXPECT_EQ(REG_delete_value(key("Tree\\A").c_str(), nullptr), REG_ERR_NOT_IN_REGISTRY);
    // A bare root cannot be deleted. The next line makes sure that the refusal left the tree below
    // it alone.
    EXPECT_EQ(REG_delete_value("HKEY_CURRENT_USER", nullptr), REG_ERR_PERMISSION);
    EXPECT_EQ(REG_ask_int(key("Tree\\B").c_str(), "w", &n, 0), 0);
}

TEST_F(Reg, KeyInformation)
{
    REG_store_string(key("Info").c_str(), "zeta", "text");
    REG_store_double(key("Info").c_str(), "alpha", 2.5);
    REG_store_int(key("Info").c_str(), "Mid", 7);
    REG_store_string(key("Info").c_str(), "partial", "1.5 mm");
    // Stored in an order that is neither sorted nor the expected one. The result is sorted without
    // regard to case: Alpha, beta, GAMMA, where plain byte order would put GAMMA before beta.
    for (const char *sub : {"beta", "Alpha", "GAMMA"})
        REG_store_int(key(std::string("Info\\") + sub).c_str(), "v", 1);

    REG_key_info info;
    REG_init_info(&info);
    ASSERT_EQ(REG_query_immediate_key_info(key("Info").c_str(), &info), 0);
    const std::string path = "HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160\\Info\\";
    ASSERT_EQ(info.n_subkeys, 3);
    // Subkeys come back as full paths with the version filled in and a backslash at the end, so a
    // name can be put straight after one to go deeper.
    EXPECT_STREQ(info.subkeys[0], (path + "Alpha\\").c_str());
    EXPECT_STREQ(info.subkeys[1], (path + "beta\\").c_str());
    EXPECT_STREQ(info.subkeys[2], (path + "GAMMA\\").c_str());
    ASSERT_EQ(info.n_values, 4);
    // Values keep the order in which they were stored, unlike the subkeys. "1.5 mm" starts like a
    // real but counts as text, since the whole text has to be a number.
    const char *names[] = {"zeta", "alpha", "Mid", "partial"};
    const int kinds[] = {REG_KIND_TEXT, REG_KIND_REAL, REG_KIND_NUMBER, REG_KIND_TEXT};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(info.value_names[i], names[i]);
        EXPECT_EQ(info.value_kinds[i], kinds[i]) << names[i];
        EXPECT_EQ(SM_ask_type(info.value_names[i]), 1);
    }
    REG_free_info(&info);
    // Freeing also resets the counts and pointers, so the same structure can be used for the next
    // query, as happens below.
    EXPECT_EQ(info.n_subkeys, 0);
    EXPECT_EQ(info.subkeys, nullptr);
    EXPECT_EQ(REG_query_immediate_key_info(key("Nothing").c_str(), &info), REG_ERR_NOT_IN_REGISTRY);
    // A failed query leaves the structure empty, so there is nothing to free after it.
    EXPECT_EQ(info.n_values, 0);
    /* a path without the version marker, ending without a backslash */
    ASSERT_EQ(REG_query_immediate_key_info("HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160\\Info\\Alpha",
                                           &info),
              0);
    EXPECT_EQ(info.n_subkeys, 0);
    EXPECT_EQ(info.n_values, 1);
    REG_free_info(&info);
}

// The export walks the base key and what is below it. The value stored under another key of the
// same root must not appear.
TEST_F(Reg, ExportLineForms)
{
    REG_store_int(key("").c_str(), "n", 10);
    REG_store_double(key("").c_str(), "r", 0.5);
    REG_store_string(key("").c_str(), "t", "a \"b\"");
    REG_store_int(key("Sub").c_str(), "m", -1);
    // Written with "sub", but the key made as "Sub" is used, and the expected export shows the
    // first spelling.
    REG_store_int(key("sub\\Inner").c_str(), "k", 255);
    REG_store_int("HKEY_CURRENT_USER\\Software\\Other", "outside", 1);
    exported.clear();
    REG_output_registry(123, collect_export, &exported);
    const std::string base = "HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160";
    // These forms are not those of the store file: a real goes out as a quoted decimal text,
    // quotes inside a text are not escaped, and -1 appears as ffffffff. The flag is true only for
    // key lines, and only the header line carries its own line feed.
    std::vector<std::pair<std::string, bool>> expected = {
        {"REGEDIT4\n", false},
        {"[" + base + "]", true},
        {"\"n\"=dword:0000000a", false},
        {"\"r\"=\"0.500000\"", false},
        {"\"t\"=\"a \"b\"\"", false},
        {"[" + base + "\\Sub]", true},
        {"\"m\"=dword:ffffffff", false},
        {"[" + base + "\\Sub\\Inner]", true},
        {"\"k\"=dword:000000ff", false},
    };
    EXPECT_EQ(exported, expected);

    /* a missing base key ends the export with the failure */
    REG_delete_value(key("").c_str(), nullptr);
    exported.clear();
    REG_output_registry(0, collect_export, &exported);
    // The header has already gone out when the missing key is noticed, so the failure follows as
    // one more line with the number of the status.
    expected = {{"REGEDIT4\n", false}, {"Error extracting registry 1555007\n", false}};
    EXPECT_EQ(exported, expected);
}

// The system log uses the same line forms but leaves out the Toolbars key together with the keys
// below it. The other subkey, Window, is still written.
TEST_F(Reg, SystemLogLeavesOutToolbars)
{
    REG_store_int(key("").c_str(), "n", 1);
    REG_store_int(key("Toolbars").c_str(), "hidden", 2);
    REG_store_int(key("Toolbars\\Below").c_str(), "hidden_too", 3);
    REG_store_int(key("Window").c_str(), "shown", 4);
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    FILE *saved = ERROR_system_log;
    // The global log is swapped only for this one call and put back at once, before anything else
    // could write to the temporary file.
    ERROR_system_log = log;
    REG_write_syslog();
    ERROR_system_log = saved;
    std::fflush(log);
    // The same stream is used for writing and reading, so it has to be flushed and set back to the
    // start in between.
    std::rewind(log);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, log))
        text.append(buffer, n);
    std::fclose(log);
    const std::string base = "HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160";
    EXPECT_EQ(text, "\n **************************** Registry Settings **************************\n"
                    "REGEDIT4\n"
                    "[" + base + "]\n"
                    "\"n\"=dword:00000001\n"
                    "[" + base + "\\Window]\n"
                    "\"shown\"=dword:00000004\n"
                    "\n");
}

// Both strings from REG_ask_current_base_string belong to the caller and are freed one by one.
// They name the same key, once with brackets as in a key line and once without, and neither ends
// in a backslash.
TEST_F(Reg, VersionBaseStringAndSuspension)
{
    EXPECT_STREQ(REG__ask_version_string(), "160");
    EXPECT_EQ(REG__ask_version_int(), 160);
    char *bracketed = nullptr, *base = nullptr;
    REG_ask_current_base_string(&bracketed, &base);
    EXPECT_STREQ(bracketed, "[HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160]");
    EXPECT_STREQ(base, "HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\160");
    EXPECT_EQ(SM_ask_type(bracketed), 1);
    SM_free(bracketed);
    SM_free(base);

    EXPECT_EQ(REG_is_suspended(), 0);
    REG_suspend();
    EXPECT_EQ(REG_is_suspended(), 1);
    EXPECT_EQ(REG_store_int(key("S").c_str(), "x", 9), 0); /* changes go on while suspended */
    int n = 0;
    EXPECT_EQ(REG_ask_int(key("S").c_str(), "x", &n, 0), 0);
    EXPECT_EQ(n, 9);
    // REG_flush and REG_flush_key each end a suspension, which is why the test suspends again
    // before trying the second one.
    REG_flush();
    EXPECT_EQ(REG_is_suspended(), 0);
    REG_suspend();
    REG_flush_key();
    EXPECT_EQ(REG_is_suspended(), 0);
    REG_add_key_entry();
    REG_free_key_tab();
}

TEST_F(Reg, DebugLinesWithTheToken)
{
    if (MACH__checking_level < 1)
        GTEST_SKIP() << "debug tokens exist at checking level 1 or more";
    // The flag is set before the capture starts, so the expected output holds only the lines of
    // the calls that follow.
    RDEBUG_set_flag("REGISTRY_DEBUG", RDEBUG_ON);
    testing::internal::CaptureStdout();
    REG_store_int(key("D").c_str(), "x", 3);
    int n = 0;
    REG_ask_int(key("D").c_str(), "x", &n, 0);
    // "y" is missing, so two lines are expected: the message for the status, and then the usual
    // line with the status and the default 5 that was handed out.
    REG_ask_int(key("D").c_str(), "y", &n, 5);
    REG_suspend();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "REG_store_int: status is 0\n"
                   "REG_ask_int: status is 0, Value is 3\n"
                   "Registry Message from: REG_ask_int, msg is Found the key, can't find the value\n"
                   "REG_ask_int: status is 1555008, Value is 5\n"
                   "REG_suspend\n");
}

} // namespace
