// File specifications: expansion, prefixes, components, extensions, case options, splitting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <torvo/cfi.h>
#include <torvo/sys.h>

#include "files/ud_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::cm;
using kvtest::str;

// Scans the table from type 0 and returns the first row whose extension matches, so a shared
// extension gives its lowest type. Exactly three characters of the row are compared, so ext must
// be three characters in the table's upper case, such as "PRT"; no match gives -1.
int type_with_extension(const char *ext)
{
    for (int t = 0; t < CFI_N_FILE_TYPES; ++t)
        if (std::string(CFI__file_type(t)->extension, 3) == ext)
            return t;
    return -1;
}

// Each test gets a new fixture object, but the environment, cfiCom, the slots and the working
// directory belong to the process. SetUp therefore sets the environment and runs the start-up
// calls again, and a test that changes other shared state has to put it back itself.
class UdSpec : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = kvtest::tmp_dir();
        work = tmp + "/w";
        lib1 = tmp + "/lib1";
        lib2 = tmp + "/lib2";
        for (const std::string &d : {work, lib1, lib2})
            mkdir(d.c_str(), 0700);
        // The variables must be set before the start-up calls below, which copy them into the
        // slots that StartupSlots reads. A later setenv has no effect on the slots until udInit
        // runs again.
        setenv("cwd", work.c_str(), 1);
        setenv("KVII_LIB1", lib1.c_str(), 1);
        setenv("KVII_LIB2", lib2.c_str(), 1);
        setenv("KVII_PRINTER", "queue7", 1);
        // Lets the tests run under another set of option flags. atoi reads decimal only, so "16"
        // gives 16 but "0x10" gives 0.
        if (const char *option = std::getenv("TEST_OPTION_FLAGS"))
            cfiCom.flags = static_cast<uint16_t>(std::atoi(option));
        SYS_init_basics();
        CFI__init();
        ASSERT_EQ(udInit(), 0);
        prt = type_with_extension("PRT");
        // A fatal failure here also skips the test body, so no test goes on with -1 as its type.
        ASSERT_EQ(prt, 2);
    }

    /* (result, output) of udSetSpec on a plain name */
    std::pair<int, std::string> spec(const std::string &in, int type, int flags)
    {
        // A negative result is paired with an empty string whatever the output record holds, so a
        // refused name compares equal to (UD_INVALID, ""). Results of 0 and above keep their text,
        // because they can carry a type number or the wildcard mark.
        CMSG input = cm(in), out{};
        int r = udSetSpec(&input, type, flags, &out, nullptr);
        return {r, r < 0 ? std::string() : str(out)};
    }

    std::string tmp, work, lib1, lib2;
    int prt = 0;
};

TEST_F(UdSpec, StartupSlots)
{
    EXPECT_EQ(str(*UD__slot(UD_SLOT_DEFAULT)), work);
    EXPECT_EQ(str(*UD__slot(UD_SLOT_LIB1)), lib1);
    EXPECT_EQ(str(*UD__slot(UD_SLOT_LIB2)), lib2);
    EXPECT_EQ(str(*UD__slot(UD_SLOT_UTILITY)), "/usr/tessaroq/bin");
    EXPECT_EQ(str(*UD__slot(UD_SLOT_PRINTER)), "queue7");
    // SetUp never changes directory itself, so this shows that start-up moves the process into the
    // default directory, where relative opens will then land.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(std::string(here), work);
}

TEST_F(UdSpec, ExpansionTable)
{
    const int mdf = type_with_extension("MDF");
    // The result is 0 except with UD_FIND_TYPE, where it is the type found from the extension, or
    // 0 for an unknown one. In "a/./b/../c" the "." is dropped and ".." takes b away, leaving a/c
    // below the default directory; ".." at the root stays at the root. An extension counts as
    // present in any case of letters, so "part1.Prt" is kept, while "part1.txt" gets a second one.
    const struct {
        std::string in;
        int type;
        int flags;
        int result;
        std::string out;
    } cases[] = {
        {"part1", prt, UD_EXPAND | UD_ADD_EXTENSION, 0, work + "/part1.prt"},
        {"$part1", prt, UD_EXPAND | UD_ADD_EXTENSION, 0, lib1 + "/part1.prt"},
        {"!part1", prt, UD_EXPAND | UD_ADD_EXTENSION, 0, lib2 + "/part1.prt"},
        {"/abs/x", 0, UD_EXPAND, 0, "/abs/x"},
        {"D:x", 0, UD_EXPAND, 0, work + "/D:x"}, // no drive letters
        {"a/./b/../c", 0, UD_EXPAND, 0, work + "/a/c"},
        {"/../x", 0, UD_EXPAND, 0, "/x"},
        {"sub/dir/", 0, UD_EXPAND, 0, work + "/sub/dir"},
        {"$part1", prt, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, 0, lib1 + "/part1.prt"},
        {"part1", prt, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, 0, "part1.prt"},
        {"part1.PRT", prt, UD_REMOVE_EXTENSION, 0, "part1"},
        {"part1.txt", prt, UD_ADD_EXTENSION, 0, "part1.txt.prt"},
        {"part1.Prt", prt, UD_ADD_EXTENSION, 0, "part1.Prt"},
        {"x.mdf", 0, UD_FIND_TYPE, mdf, "x.mdf"},
        {"x.zzz", 0, UD_FIND_TYPE, 0, "x.zzz"},
        {"dir/", 0, 0, 0, "dir"},
        {std::string(30, 'c'), 0, 0, 0, std::string(30, 'c')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        auto [r, out] = spec(c.in, c.type, c.flags);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(UdSpec, RefusedNames)
{
    // Each row breaks one or more limits and must give UD_INVALID. In the last row the prefix
    // gives way to the library directory and a slash: 123 characters remain, so a library path of
    // 9 or more characters goes past 132.
    const struct {
        std::string in;
        int flags;
    } refused[] = {
        {std::string(31, 'c'), 0},           // component of 31 characters
        {"a/" + std::string(31, 'c'), 0},
        {"a(b", 0},                          // refused character
        {"a\\b", 0},                         // the other separator is not a name character
        {"caf\xc3\xa9", 0},                  // bytes above 127
        {"*.prt", 0},                        // wildcard not allowed
        {"a*/b", UD_WILDCARDS},              // wildcard before the last component
        {"", 0},                             // nothing, and no directory allowed
        {"a//", 0},                          // ends in an empty component
        {std::string(27, 'n') + ".abcdefghijklmnopqrstuvwxyz0", UD_ADD_EXTENSION},
        // 27 characters after the point: too many to take the extension
        {"n.abcdefghijklmnopqrstuvwxyz0", UD_ADD_EXTENSION},
        // 124 characters, beyond 132 once the library directory stands for the prefix
        {"$" + std::string(30, 'c') + "/" + std::string(30, 'c') + "/" + std::string(30, 'c') + "/" +
             std::string(30, 'c'),
         UD_EXPAND_PREFIXED},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(spec(c.in, prt, c.flags).first, UD_INVALID);
    }
    // A permitted wildcard is reported as 1, not 0. An empty name passes either through the flag
    // or through the directory type.
    EXPECT_EQ(spec("*.prt", prt, UD_WILDCARDS).first, 1);
    EXPECT_EQ(spec("", 0, UD_DIRECTORY_ALLOWED).first, 0);
    EXPECT_EQ(spec("", CFI_TYPE_DIRECTORY, 0).first, 0);

    // The switch holds for the whole process, so it is turned on again below; otherwise later
    // tests would see refused characters accepted.
    udEnableCharacterChecking(0);
    EXPECT_EQ(spec("a(b", 0, 0).first, 0);
    EXPECT_EQ(spec("caf\xc3\xa9", 0, 0).first, 0);
    udEnableCharacterChecking(1);
}

TEST_F(UdSpec, SpecificationLimit)
{
    // 132 characters in all, built by joining a directory and a name
    std::string c30(30, 'a');
    std::string dir = "/" + c30 + "/" + c30 + "/" + c30 + "/" + c30;
    // The directory is 4 * 31 = 124 characters and the joining slash makes 125, so names of 6, 7
    // and 8 characters give 131, 132 and 133. Only the last is over the limit.
    CMSG d = cm(dir), name = cm(std::string(6, 'b')), out{};
    EXPECT_EQ(udSetSpec(&d, 0, UD_JOIN, &out, &name), 0);
    EXPECT_EQ(out.count, 131u);
    name = cm(std::string(7, 'b'));
    EXPECT_EQ(udSetSpec(&d, 0, UD_JOIN, &out, &name), 0);
    EXPECT_EQ(out.count, 132u);
    name = cm(std::string(8, 'b'));
    EXPECT_EQ(udSetSpec(&d, 0, UD_JOIN, &out, &name), UD_INVALID);
}

TEST_F(UdSpec, LongNamesAndExtensions)
{
    // a tail of more than 26 characters cannot take an extension
    EXPECT_EQ(spec(std::string(30, 'n'), prt, UD_ADD_EXTENSION).first, UD_INVALID);
    // a shorter tail: the file name is cut to 26 characters first
    auto [r, out] = spec(std::string(24, 'n') + ".txt", prt, UD_ADD_EXTENSION);
    // The name is 28 characters long with 3 after the point, so it may take an extension. Cutting
    // to 26 leaves the 24 letters and ".t", and ".prt" then follows.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, std::string(24, 'n') + ".t.prt");
    // 26 characters plus ".prt" make 30, the longest component accepted, which is why the cut
    // falls at 26.
    EXPECT_EQ(spec(std::string(26, 'n'), prt, UD_ADD_EXTENSION).second,
              std::string(26, 'n') + ".prt");
}

TEST_F(UdSpec, SplitMergeSimple)
{
    CMSG in = cm("/w/part1.prt"), dir{}, name{};
    // The directory comes back without its closing slash and the name keeps its extension, unlike
    // udSimple below, which drops both directory and extension.
    EXPECT_EQ(udSplit(&in, prt, &dir, &name), 0);
    EXPECT_EQ(str(dir), "/w");
    EXPECT_EQ(str(name), "part1.prt");

    in = cm("/w/" + std::string(31, 'x'));
    EXPECT_EQ(udSplit(&in, 0, &dir, &name), UD_INVALID);

    // The directory may end in a slash or not: the merged name has a single separator either way,
    // and the type's extension is added.
    CMSG d = cm("/data/"), n = cm("part2"), merged{};
    EXPECT_EQ(udMerge(&d, prt, &n, &merged), 0);
    EXPECT_EQ(str(merged), "/data/part2.prt");
    d = cm("/data");
    EXPECT_EQ(udMerge(&d, prt, &n, &merged), 0);
    EXPECT_EQ(str(merged), "/data/part2.prt");

    in = cm("/w/part1.prt");
    EXPECT_EQ(udSimple(&in, prt, &name), 0);
    EXPECT_EQ(str(name), "part1");

    // A plain name lands in the directory of the utility slot; type 0 adds no extension.
    CMSG tool = cm("tool"), global{};
    EXPECT_EQ(udGlobl(&tool, 0, &global), 0);
    EXPECT_EQ(str(global), "/usr/tessaroq/bin/tool");
}

TEST_F(UdSpec, SameRecordInAndOut)
{
    // The input may also be the output record. The result is longer than the name, so udSetSpec
    // must not write over text it has still to read.
    CMSG c = cm("part1");
    EXPECT_EQ(udSetSpec(&c, prt, UD_EXPAND | UD_ADD_EXTENSION, &c, nullptr), 0);
    EXPECT_EQ(str(c), work + "/part1.prt");
}

TEST_F(UdSpec, Matching)
{
    // Case is ignored, "*" takes any run including an empty one, and "?" takes exactly one
    // character. The pattern must cover the whole name: "*a?c" fits XXABC with XX under the star
    // and B under "?", but in abcd the d is left over.
    const struct {
        const char *pattern;
        const char *name;
        int match;
    } cases[] = {{"*a?c", "XXABC", 1}, {"*a?c", "abcd", 0}, {"*", "", 1}, {"a*b*c", "aXbYc", 1},
                 {"?", "", 0},         {"abc", "ABC", 1},   {"a*", "b", 0}};
    for (const auto &c : cases) {
        CMSG p = cm(c.pattern), n = cm(c.name);
        EXPECT_EQ(udMatch(&p, &n), c.match) << c.pattern << " " << c.name;
    }
}

TEST_F(UdSpec, ReplacementAndPrefixes)
{
    // The replacement's result and text come back to the caller unchanged. It stays in force for
    // later calls, so the null below is needed before the built-in expansion is used again.
    udReplaceSetSpec([](const CMSG *, int, int, CMSG *out, CMSG *) {
        CMSG_convert_c_to_cmsg("replaced", out);
        return 7;
    });
    auto [r, out] = spec("x", 0, 0);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(out, "replaced");
    udReplaceSetSpec(nullptr);

    char holder = '$';
    // Letters, digits, the slash, the space and 127 are refused without touching the holder, so
    // the old prefix survives a bad request.
    for (int bad : {int('a'), int('5'), int('/'), int(' '), 127})
        udSetPrefix(bad, &holder);
    EXPECT_EQ(holder, '$');
    udSetPrefix('#', &holder);
    EXPECT_EQ(holder, '#');
    // The first prefix character stands for library 1. It is read at expansion, so changing it
    // here works without another udInit.
    cfiCom.prefix[0] = '#';
    EXPECT_EQ(spec("#p", prt, UD_EXPAND | UD_ADD_EXTENSION).second, lib1 + "/p.prt");
}

TEST_F(UdSpec, OptionWords)
{
    // The text must be a writable array: udParse turns the words to upper case in place, as the
    // checks read them back from it. pos carries the scan from call to call, and the record holds
    // offsets into the text, not copies. The doubled dash before purgekeep yields no empty word.
    char text[] = "upper-prefix=#&--purgekeep=3";
    int pos = 0;
    UD_option_word_t w{};
    udParse(text, &pos, &w);
    EXPECT_EQ(std::string(text + w.word_start, w.word_length), "UPPER");
    EXPECT_EQ(w.value_length, 0);
    udParse(text, &pos, &w);
    EXPECT_EQ(std::string(text + w.word_start, w.word_length), "PREFIX");
    EXPECT_EQ(std::string(text + w.value_start, w.value_length), "#&");
    udParse(text, &pos, &w);
    EXPECT_EQ(std::string(text + w.word_start, w.word_length), "PURGEKEEP");
    EXPECT_EQ(std::string(text + w.value_start, w.value_length), "3");
    // At the end of the text the record keeps the last word, so a caller must not take it for a
    // new one.
    UD_option_word_t before = w;
    udParse(text, &pos, &w);
    EXPECT_EQ(w.word_start, before.word_start); // untouched at the end
}

TEST_F(UdSpec, QueriesAndBuffers)
{
    // Starting from -1 shows that a result of 0 was really written.
    int value = -1;
    EXPECT_EQ(udQuery(11, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(udQuery(14, &value), 0);
    EXPECT_EQ(value, 253);
    EXPECT_EQ(udQuery(21, &value), 0);
    EXPECT_EQ(value, 103);
    EXPECT_EQ(udQuery(99, &value), CFI_INVALID_REQUEST);
    // The type of the second argument depends on the request: number 12 fills a CMSG where the
    // requests above fill an int.
    CMSG user{};
    EXPECT_EQ(udQuery(12, &user), 0);
    EXPECT_LE(user.count, 16u);
    void *block = nullptr;
    // The result is the size granted, rounded up to a multiple of 512: 1 gives 512 and 1025 gives
    // 3 * 512 = 1536. The block comes back through the pointer and is released with udFreBuf.
    EXPECT_EQ(udAlcBuf(1, &block), 512);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(udFreBuf(block), 0);
    EXPECT_EQ(udAlcBuf(1025, &block), 1536);
    udFreBuf(block);
    EXPECT_EQ(udChkPriv(7), 0); // no group KVII_MANAGER here
}

TEST_F(UdSpec, SetDefChecksDirectories)
{
    CMSG missing = cm(tmp + "/missing");
    EXPECT_EQ(udSetDef(2, &missing), CFI_FILE_NOT_FOUND);
    // The refused directory leaves the slot as it was. Number 2 is library 1 here, as this check
    // and the later udGetDef show.
    EXPECT_EQ(str(*UD__slot(UD_SLOT_LIB1)), lib1);
    CMSG other = cm(lib2);
    EXPECT_EQ(udSetDef(2, &other), 0);
    CMSG got{};
    EXPECT_EQ(udGetDef(2, &got), 0);
    EXPECT_EQ(str(got), lib2);
    EXPECT_EQ(udSetDef(4, &other), CFI_BAD_PARAMETER);
    EXPECT_EQ(udGetDef(0, &got), CFI_BAD_PARAMETER);
}

/* A library variable whose value the layer cannot take as a directory names no directory: a name
   of its prefix is refused however it is expanded, never put in the root directory; the other
   library, plain names and a library set later by udSetDef are not touched. */
TEST_F(UdSpec, ALibraryTheLayerCannotTakeRefusesItsNames)
{
    const struct {
        const char *what;
        std::string value;
    } cases[] = {
        {"longer than a specification", "/" + std::string(70, 'd') + "/" + std::string(70, 'e')},
        {"a part of 31 characters", "/" + std::string(31, 'd')},
        {"a character names cannot hold", tmp + "/lib(1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setenv("KVII_LIB1", c.value.c_str(), 1);
        // A library value that cannot be used does not fail start-up; the refusal comes only when
        // a name with its prefix is expanded.
        ASSERT_EQ(udInit(), 0);
        for (int flags : {UD_EXPAND | UD_ADD_EXTENSION, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION,
                          UD_FIND_TYPE | UD_EXPAND_PREFIXED | UD_ADD_EXTENSION})
            EXPECT_EQ(spec("$part1", prt, flags), std::make_pair(int(UD_INVALID), std::string()))
                << flags;
        EXPECT_EQ(spec("!part1", prt, UD_EXPAND_PREFIXED).second, lib2 + "/part1");
        EXPECT_EQ(spec("part1", prt, UD_EXPAND).second, work + "/part1");
        EXPECT_EQ(spec("$part1", prt, 0).second, "$part1"); // not expanded: kept as it is
        // Setting the library by call makes the prefix usable again at once. The udInit of the
        // next round reads the variable afresh and drops this value.
        CMSG later = cm(lib1);
        EXPECT_EQ(udSetDef(2, &later), 0);
        EXPECT_EQ(spec("$part1", prt, UD_EXPAND_PREFIXED).second, lib1 + "/part1");
    }
    setenv("KVII_LIB1", lib1.c_str(), 1);
}

TEST_F(UdSpec, ALibraryThatIsNoDirectoryYetKeepsItsNamesThere)
{
    // A library the layer can take as a name but that names no directory (not yet made, or a
    // file): its names stay where the user named them, so that an open fails there; they never
    // reach the root directory.
    const std::string file = tmp + "/plain";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (const std::string &value : {tmp + "/missing", tmp + "/missing/deeper", file}) {
        SCOPED_TRACE(value);
        // udInit accepts a path that is no directory, whereas udSetDef refuses a missing one with
        // CFI_FILE_NOT_FOUND.
        setenv("KVII_LIB1", value.c_str(), 1);
        ASSERT_EQ(udInit(), 0);
        EXPECT_EQ(spec("$part1", prt, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION).second, value + "/part1.prt");
        EXPECT_EQ(spec("$part1", prt, UD_EXPAND).second, value + "/part1");
    }
    setenv("KVII_LIB1", lib1.c_str(), 1);
}

TEST_F(UdSpec, GetTypeLooksAtTheFile)
{
    std::string file = work + "/m.mdf";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    CMSG name = cm("m.mdf");
    EXPECT_EQ(udGetType(&name, 0), type_with_extension("MDF"));
    CMSG dir = cm(lib1);
    EXPECT_EQ(udGetType(&dir, 0), CFI_TYPE_DIRECTORY);
    // With type 0 the file must exist; with 500 the same missing name gets its type from the
    // extension alone.
    CMSG none = cm("nothing.mdf");
    EXPECT_EQ(udGetType(&none, 0), CFI_FILE_NOT_FOUND);
    EXPECT_EQ(udGetType(&none, 500), type_with_extension("MDF"));
}

} // namespace

namespace {

TEST_F(UdSpec, CaseOptions)
{
    const struct {
        unsigned flags;
        const char *out;
    } cases[] = {
        {CFI_OPTION_LOWER, "/work/part1.prt"},
        {CFI_OPTION_UPPER, "/WORK/PART1.PRT"},
        {CFI_OPTION_HINAME, "/Work/PART1.PRT"},
        {CFI_OPTION_LONAME, "/Work/part1.prt"},
        {0, "/Work/Part1.prt"},
    };
    for (const auto &c : cases) {
        // The options are set after SetUp and take effect at the next call. LOWER and UPPER change
        // the whole path, while HINAME and LONAME change only the last component, so "/Work" keeps
        // its case.
        cfiCom.flags = static_cast<uint16_t>(c.flags);
        EXPECT_EQ(spec("/Work/Part1", prt, UD_EXPAND | UD_ADD_EXTENSION).second, c.out) << c.flags;
        // a type of 500 or more keeps the name's case; the extension follows the options
        bool upper_ext = c.flags & (CFI_OPTION_UPPER | CFI_OPTION_HINAME);
        EXPECT_EQ(spec("/Work/Part1", prt + 500, UD_EXPAND | UD_ADD_EXTENSION).second,
                  upper_ext ? "/Work/Part1.PRT" : "/Work/Part1.prt");
    }
    // SetUp assigns the flags only when TEST_OPTION_FLAGS is set, so they are cleared here for the
    // tests that follow.
    cfiCom.flags = 0;
}

TEST(UdSpecMultibyte, ComponentsAreNotCheckedAndCaseIsKept)
{
    // The variable must be in place before the start-up calls. udInit is not needed because the
    // name is not expanded. The backslash, refused in RefusedNames, passes here, and the LOWER
    // option set below is gone by the end.
    setenv("MB_CHARS", "1", 1);
    cfiCom.flags = CFI_OPTION_LOWER;
    SYS_init_basics();
    CFI__init();
    CMSG in{}, out{};
    CMSG_convert_c_to_cmsg("A\\B", &in);
    EXPECT_EQ(udSetSpec(&in, 0, 0, &out, nullptr), 0);
    EXPECT_EQ(std::string(out.text, out.count), "A\\B");
    EXPECT_EQ(cfiCom.flags & CFI_OPTION_CASE_MASK, 0);
}

TEST(FileTypes, TableRows)
{
    EXPECT_EQ(std::string(CFI__file_type(2)->code), "PART");
    EXPECT_EQ(std::string(CFI__file_type(26)->extension), "MDF");
    // An extension of four letters does not fit the three-character field, which is left blank;
    // the full text is in full_extension.
    EXPECT_EQ(std::string(CFI__file_type(125)->code), "MDFA");
    EXPECT_EQ(std::string(CFI__file_type(125)->extension), "   ");
    EXPECT_EQ(std::string(CFI__file_type(125)->full_extension), "MDFA");
    EXPECT_EQ(CFI__file_type(100)->kind, 2);
    EXPECT_EQ(CFI__file_type(79)->kind, 1);
    EXPECT_EQ(std::string(CFI__file_type(139)->description), "Compressed ASCII STL files");
    EXPECT_EQ(CFI__file_type(140), nullptr);
    EXPECT_EQ(CFI__file_type(-1), nullptr);
    // type_with_extension reads three characters from each row without checking the length, so
    // every extension must be filled out with blanks.
    for (int t = 0; t < CFI_N_FILE_TYPES; ++t) {
        EXPECT_EQ(std::strlen(CFI__file_type(t)->code), 4u) << t;
        EXPECT_EQ(std::strlen(CFI__file_type(t)->extension), 3u) << t;
    }
    // This test has no fixture, and an earlier one may have changed prefix[0], so the defaults are
    // set again before they are read.
    CFI__init();
    EXPECT_EQ(cfiCom.prefix[0], '$');
    EXPECT_EQ(cfiCom.prefix[1], '!');
    EXPECT_EQ(cfiCom.prefix[2], '>');
    EXPECT_EQ(std::string(cfiCom.defaults[1].text), "NATIVE");
    EXPECT_EQ(cfiCom.parameter13, 4);
}

} // namespace
