// Directory map file: loaded once, the last entry tried first, case-blind prefixes followed by
// '/' or the end, the rest of the name kept as it is, quoted tokens, and the raised errors with
// the entries before a bad line kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <torvo/cfi.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "files/cfi_dirmap.h"
#include "tests/tools/kv_test_support.h"

namespace {

char program[] = "maptest";
char *test_argv[] = {program, nullptr};

class DirectoryMap : public testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_cmain(1, test_argv);
        CFI__reset_directory_map();
        unsetenv("KVII_DIRECTORY_MAP_FILE");
        dir_ = kvtest::make_dir("map");
    }

    void use_map(const std::string &content)
    {
        const std::string path = dir_ + "/dirmap.txt";
        kvtest::write_file(path, content);
        setenv("KVII_DIRECTORY_MAP_FILE", path.c_str(), 1);
    }

    /* The mapped name, or "(null)". */
    static std::string map(const char *name)
    {
        char *m = CFI_map_directory_name(name);
        std::string r = m ? m : "(null)";
        if (m)
            SM_free(m);
        return r;
    }

    std::string dir_;
};

TEST_F(DirectoryMap, PrefixesFollowedBySlashOrEnd)
{
    use_map("# parts of the old server\n"
            "/usr/parts /mnt/parts\n"
            "! another comment\n"
            "   \t \n"
            "\n"
            "'/q' \"/quoted dir\"x\n");
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/parts/a/b.prt", "/mnt/parts/a/b.prt"}, // the rest keeps its '/'
        {"/USR/PARTS", "/mnt/parts"},
        {"/Usr/Parts/x", "/mnt/parts/x"},
        {"/usr/partsx/a", "(null)"},
        {"/usr/part", "(null)"},
        {"usr/parts/a", "(null)"},
    };
    // The quoted line is bad (a quote followed by text), so only the first entry counts and
    // the error comes with the first call.
    kvtest::Raised r = kvtest::raised([] { map("/usr/parts"); });
    EXPECT_EQ(r.code, 65);
    EXPECT_EQ(r.message, "bad line format on line 6 of \"" + dir_ + "/dirmap.txt\"");
    for (const auto &[name, mapped] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(map(name), mapped);
    }
    EXPECT_EQ(CFI_map_directory_name(nullptr), nullptr);
}

TEST_F(DirectoryMap, TheLastEntryIsTriedFirst)
{
    use_map("/usr /local/usr\n/usr/parts /mnt/parts\n");
    EXPECT_EQ(map("/usr/parts/x"), "/mnt/parts/x");
    EXPECT_EQ(map("/usr/lib"), "/local/usr/lib");

    CFI__reset_directory_map();
    use_map("/usr/parts /mnt/parts\n/usr /local/usr\n");
    EXPECT_EQ(map("/usr/parts/x"), "/local/usr/parts/x");
}

TEST_F(DirectoryMap, QuotedTokensAndLineFormats)
{
    struct Case {
        const char *line;
        bool good;
    };
    const Case cases[] = {
        {"\"/q\" '/r'", true},
        {"'' /empty", true},       // an empty from text
        {"  /a\t/b  ", true},
        {"'/a b' c", false},      // the quoted token ends at the blank
        {"\"/a\"b /c", false},
        {"/a /b extra", false},
        {"/a", false},
        {"'/a /b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        CFI__reset_directory_map();
        use_map(std::string(c.line) + "\n");
        kvtest::Raised r = kvtest::raised([] { map("/x"); });
        EXPECT_EQ(r.code, c.good ? 0 : 65);
    }
    CFI__reset_directory_map();
    use_map("'' /empty\n\"/q\" '/r'\n"); // the empty prefix is tried last
    EXPECT_EQ(map("/q/z"), "/r/z");
    EXPECT_EQ(map("/other"), "/empty/other");
    EXPECT_EQ(map("other"), "(null)");
}

TEST_F(DirectoryMap, EntriesBeforeABadLineStayAndTheFileIsNotReadAgain)
{
    use_map("/one /first\n/two /second\n'/a b' c\n/three /third\n");
    kvtest::Raised r = kvtest::raised([] { map("/one"); });
    EXPECT_EQ(r.code, 65);
    EXPECT_EQ(r.message, "bad line format on line 3 of \"" + dir_ + "/dirmap.txt\"");
    // Later calls use what was read, without loading (and raising) again.
    r = kvtest::raised([] {
        EXPECT_EQ(map("/one/x"), "/first/x");
        EXPECT_EQ(map("/two"), "/second");
        EXPECT_EQ(map("/three"), "(null)");
    });
    EXPECT_EQ(r.code, 0);
}

TEST_F(DirectoryMap, CommentsOnlyOrNoFileMapNothing)
{
    EXPECT_EQ(map("/usr/parts"), "(null)"); // variable unset: an empty list, no error
    CFI__reset_directory_map();
    use_map("# nothing\n! here\n\n   \n");
    EXPECT_EQ(map("/usr/parts"), "(null)");
    EXPECT_EQ(map(""), "(null)");
}

TEST_F(DirectoryMap, FailuresToReadTheFileAreRaised)
{
    const std::string missing = dir_ + "/none/dirmap.txt";
    setenv("KVII_DIRECTORY_MAP_FILE", missing.c_str(), 1);
    kvtest::Raised r = kvtest::raised([] { map("/a"); });
    EXPECT_GT(r.code, 1020000);
    EXPECT_LT(r.code, 1030000);
    EXPECT_EQ(r.message, "trouble opening \"" + missing + "\"");

    CFI__reset_directory_map();
    const std::string long_name = "/" + std::string(140, 'n');
    setenv("KVII_DIRECTORY_MAP_FILE", long_name.c_str(), 1);
    r = kvtest::raised([] { map("/a"); });
    EXPECT_EQ(r.code, 65);
    EXPECT_EQ(r.message, "map file name \"" + long_name + "\" is too long");

    // A line longer than the channel reads is bad, never cut into a wrong entry.
    CFI__reset_directory_map();
    use_map("/usr " + std::string(1100, 'x') + "\n");
    r = kvtest::raised([] { map("/usr"); });
    EXPECT_EQ(r.code, 65);
}

} // namespace
