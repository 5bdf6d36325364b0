/*
 * Per-user registry store: the REGEDIT4 reader (value forms, escapes, continuations, names
 * without regard to case, malformed lines skipped, bounds), the store file's place, the
 * expansion of %NAME% references, and ENV_translate_registry_variable over store files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <torvo/env.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "platform/registry.h"

namespace {

using registry::LoadStatus;
using registry::Root;
using registry::Store;
using registry::Type;

void write_file(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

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

TEST(RegistryReader, ValueFormsAndTheirTypes)
{
    Store store;
    ASSERT_EQ(store.parse(kSample), LoadStatus::ok);
    const char *key = "Software\\Quorvelland Solutions\\KV\\160";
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
        const registry::Value *v = store.find_value(Root::current_user, key, c.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, c.type);
        if (c.type == Type::dword) {
            EXPECT_EQ(v->number, c.number);
        } else if (c.type != Type::other) {
            EXPECT_EQ(v->text, c.text);
        }
    }
    EXPECT_EQ(store.find_value(Root::current_user, key, "Bin")->raw, "hex:01,02,ff");
    const registry::Value *v = store.find_value(Root::local_machine, "software\\other", "V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->text, "machine");
    /* the roots are apart */
    EXPECT_EQ(store.find_key(Root::current_user, "Software\\Other"), nullptr);
    EXPECT_EQ(store.find_key(Root::users, "Software"), nullptr);
}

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
    ASSERT_EQ(key->values.size(), 1u);
    EXPECT_EQ(key->values[0].name, "Value");
    EXPECT_EQ(key->values[0].text, "3"); /* a later line replaces the value */
    EXPECT_EQ(store.find_value(Root::current_user, "software\\mykey\\sub", "value")->text, "2");
    /* one trailing backslash is allowed; empty components are not */
    EXPECT_EQ(store.find_key(Root::current_user, "Software\\MyKey\\"), key);
    EXPECT_EQ(store.find_key(Root::current_user, "Software\\\\MyKey"), nullptr);
    EXPECT_EQ(store.find_key(Root::current_user, "\\Software"), nullptr);
    EXPECT_EQ(store.find_key(Root::current_user, ""), &store.root(Root::current_user));
    /* root names are exact */
    Root root;
    EXPECT_TRUE(registry::root_from_name("HKEY_CLASSES_ROOT", root));
    EXPECT_EQ(root, Root::classes_root);
    EXPECT_STREQ(registry::root_name(Root::performance_data), "HKEY_PERFORMANCE_DATA");
    EXPECT_FALSE(registry::root_from_name("hkey_current_user", root));
    EXPECT_FALSE(registry::root_from_name("HKCU", root));
}

TEST(RegistryReader, MalformedLinesAreSkipped)
{
    Store store;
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
    ASSERT_EQ(key->values.size(), 2u);
    EXPECT_EQ(key->values[0].name, "good1");
    EXPECT_EQ(key->values[1].name, "good2");
    EXPECT_EQ(key->values[1].number, 7u);
    EXPECT_TRUE(store.root(Root::current_user).values.empty());
    EXPECT_EQ(store.root(Root::current_user).subkeys.size(), 1u);
}

TEST(RegistryReader, HeaderAndBounds)
{
    Store store;
    EXPECT_EQ(store.parse(""), LoadStatus::corrupt);
    EXPECT_EQ(store.parse("Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n"),
              LoadStatus::corrupt);
    EXPECT_EQ(store.find_key(Root::users, "A"), nullptr);
    EXPECT_EQ(store.parse("\xEF\xBB\xBFREGEDIT4  \r\n[HKEY_USERS\\A]\n"), LoadStatus::ok);
    EXPECT_NE(store.find_key(Root::users, "A"), nullptr);

    /* key names up to 255 bytes, value names up to 16383 */
    std::string name255(255, 'k'), name256(256, 'k');
    std::string vname(16383, 'v'), vname_long(16384, 'v');
    std::string text = "REGEDIT4\n[HKEY_USERS\\" + name255 + "]\n\"" + vname + "\"=\"ok\"\n\"" +
                       vname_long + "\"=\"no\"\n[HKEY_USERS\\" + name256 + "]\n";
    ASSERT_EQ(store.parse(text), LoadStatus::ok);
    const registry::Key *key = store.find_key(Root::users, name255);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values.size(), 1u);
    EXPECT_EQ(store.find_key(Root::users, name256), nullptr);

    /* depth up to 512 components */
    std::string deep, deeper;
    for (int i = 0; i < 512; ++i)
        deep += (i ? "\\k" : "k");
    deeper = deep + "\\k";
    ASSERT_EQ(store.parse("REGEDIT4\n[HKEY_USERS\\" + deep + "]\n[HKEY_USERS\\" + deeper + "]\n"),
              LoadStatus::ok);
    EXPECT_NE(store.find_key(Root::users, deep), nullptr);
    EXPECT_EQ(store.find_key(Root::users, deeper), nullptr);
}

TEST(RegistryFile, PlaceAndLoadStatus)
{
    std::string dir = cwd();
    unsetenv(registry::kFileVariable);
    setenv("HOME", (dir + "/home/").c_str(), 1);
    EXPECT_EQ(registry::store_path(), dir + "/home/.kvii/registry.reg");
    setenv(registry::kFileVariable, "", 1);
    EXPECT_EQ(registry::store_path(), dir + "/home/.kvii/registry.reg");
    setenv(registry::kFileVariable, (dir + "/mine.reg").c_str(), 1);
    EXPECT_EQ(registry::store_path(), dir + "/mine.reg");
    unsetenv(registry::kFileVariable);
    unsetenv("HOME");
    EXPECT_EQ(registry::store_path(), "");

    Store store;
    bool existed = true;
    EXPECT_EQ(store.load("", &existed), LoadStatus::no_place);
    EXPECT_EQ(store.load(dir + "/absent.reg", &existed), LoadStatus::ok);
    EXPECT_FALSE(existed);
    EXPECT_EQ(store.load(dir + "/absent/below.reg", &existed), LoadStatus::ok);
    mkdir("adir", 0700);
    EXPECT_EQ(store.load(dir + "/adir", &existed), LoadStatus::unreadable);
    EXPECT_TRUE(existed);

    write_file("ok.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n");
    EXPECT_EQ(store.load(dir + "/ok.reg", &existed), LoadStatus::ok);
    EXPECT_TRUE(existed);
    EXPECT_NE(store.find_value(Root::current_user, "A", "x"), nullptr);

    /* a file above the size bound is refused, and leaves an empty store */
    {
        std::ofstream big("big.reg", std::ios::binary);
        big << "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n";
        std::string filler(1 << 20, ';');
        filler.back() = '\n';
        for (std::size_t n = 0; n <= registry::kMaxFileSize; n += filler.size())
            big << filler;
    }
    EXPECT_EQ(store.load(dir + "/big.reg"), LoadStatus::corrupt);
    EXPECT_EQ(store.find_key(Root::current_user, "A"), nullptr);
}

TEST(RegistryExpand, EnvironmentReferences)
{
    setenv("REGT_A", "alpha", 1);
    setenv("REGT_EMPTY", "", 1);
    unsetenv("REGT_NONE");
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
        char *value = ENV_translate_registry_variable(root, key, name);
        std::string text = value ? value : "<null>";
        if (value)
            SM_free(value);
        return text;
    }

    std::string store_;
};

TEST_F(EnvRegistry, TableOfStoreCases)
{
    setenv("REGT_HOME", "/home/someone", 1);
    unsetenv("REGT_UNSET");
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
        SCOPED_TRACE(std::string(c.root ? c.root : "(null)") + " | " + (c.key ? c.key : "(null)") +
                     " | " + (c.name ? c.name : "(null)"));
        EXPECT_EQ(translate(c.root, c.key, c.name), c.expected);
    }
}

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
    int mark = SM_set_mark();
    char *value = ENV_translate_registry_variable("HKEY_CURRENT_USER", "A", "x");
    SM_free_to_mark(mark);
    SM_free_all_transient();
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "kept");
    SM_free(value);
}

} // namespace
