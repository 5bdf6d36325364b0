/*
 * Configuration variables: precedence of the master file, the process environment and the
 * ordinary file; the file search order; the line format, references and directives of the
 * reader with its errors; the Fortran-callable translation; setting and printing variables.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <torvo/env.h>
#include <torvo/sys.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rdebug.h>
#include <torvo/sm.h>

#include "tools/kv_test_support.h"
#include "foundation/env_internal.h"
#include "foundation/error_internal.h"

namespace {

using kvtest::write_file;

// Turns null into the visible text "<null>", so a missing translation can be compared as a string
// and stays distinct from a variable that is defined but empty. Building a std::string straight
// from a null pointer would be undefined behaviour.
std::string value_or_null(const char *value) { return value ? value : "<null>"; }

/* An error raised by f: its number and formatted message (0 and "" when none was raised). */
using kvtest::Raised;

/* Starts the modules under test in a clean environment; the working directory is the test's
   own temporary directory. */
class Env : public ::testing::Test {
protected:
    // Only the three KVII_ names are cleared here. A test that needs some other name to be
    // undefined unsets it itself, as ExpandName does with UNDEF and X_y.
    void SetUp() override
    {
        for (const char *name : {"KVII_ROOT_DIR", "KVII_ENV_FILE", "KVII_ENV_WATCH"})
            unsetenv(name);
        // The result is not checked, so a home directory that already exists is accepted.
        mkdir("home", 0700);
        // HOME is an absolute path to a subdirectory, so a kvii_env.dat placed there is a
        // different file from the one in the working directory and the two search steps can be
        // told apart.
        home_ = cwd() + "/home";
        setenv("HOME", home_.c_str(), 1);
        // ENV starts last: its failures are raised through the error system, and the strings it
        // hands out are released with SM_free, so both of those modules have to be running first.
        MACH_init_module();
        MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
        ERROR_init_module_no_log_file();
        SM_init_module();
        ENV_init_module();
    }

    static std::string cwd()
    {
        char buffer[4096];
        // getcwd returns null on failure, for instance when the path does not fit the buffer; "."
        // still names the same directory.
        return getcwd(buffer, sizeof buffer) ? buffer : ".";
    }

    // Copies the answer into a string at once, so the comparison does not depend on how long the
    // returned pointer stays valid. For KVII_ROOT_DIR the lookup raises when the name is
    // undefined, so "<null>" is not the answer in that case.
    static std::string translation(const char *name)
    {
        return value_or_null(ENV_translate_variable(name));
    }

    std::string home_;
};

/* ---- precedence and search order ---------------------------------------------------------- */

TEST_F(Env, LockedBeatsEnvironmentWhichBeatsFile)
{
    mkdir("root", 0700);
    // Each name probes one contest: A is in the master, the environment and the file, B in the
    // master and the file, C in the environment and the file, D in the file alone. L comes from
    // the included master file. The include path is taken from the working directory, not from the
    // directory of the including file, which would give root/root/more.master.
    write_file("root/kvii_env.master", "A=master\nB=master\n#include root/more.master\n");
    write_file("root/more.master", "L=included-master\n");
    write_file("kvii_env.dat", "A=file\nB=file\nC=file\nD=file\nL=file\n");
    // The root directory has to be in the environment before ENV_kv_init, which finds the master
    // file through it.
    setenv("KVII_ROOT_DIR", "root", 1);
    setenv("A", "env", 1);
    setenv("C", "env", 1);
    setenv("L", "env", 1);
    ENV_kv_init();

    EXPECT_EQ(translation("A"), "master");
    EXPECT_EQ(translation("B"), "master"); /* the file cannot redefine a locked name */
    EXPECT_EQ(translation("C"), "env");
    EXPECT_EQ(translation("D"), "file");
    EXPECT_EQ(translation("L"), "included-master"); /* includes keep the locked flag */
    EXPECT_EQ(translation("NOWHERE"), "<null>");

    // The new value goes to the process environment, which outranks the ordinary file, so it hides
    // the D read from the file.
    EXPECT_EQ(ENV_set_variable("D", "set"), 0);
    EXPECT_EQ(translation("D"), "set");
    // Setting a locked name still reports success, but the translation does not change, because
    // the master's definition is looked at first. A status of 0 therefore does not prove that the
    // new value is in effect.
    EXPECT_EQ(ENV_set_variable("A", "set"), 0);
    EXPECT_EQ(translation("A"), "master");
}

// The candidates rank as follows: the file named by KVII_ENV_FILE, then kvii_env.dat in the
// current directory, in HOME and in the root directory. Each case takes away the best remaining
// candidate, until the last has none and WHO is undefined.
TEST_F(Env, FirstOrdinaryFileFoundIsTheOnlyOneRead)
{
    mkdir("root", 0700);
    mkdir("named", 0700);
    struct Case {
        bool named, current, home, root;
        const char *who;
        const char *location;
    };
    const std::string h = home_;
    // The home case has a null location because its text contains a path known only at run time;
    // the expected string is put together in the loop instead.
    const Case cases[] = {
        {true, true, true, true, "named", "\n Using kvii_env file named/env.dat"},
        {false, true, true, true, "current",
         "\n Using kvii_env.dat file from current directory"},
        {false, false, true, true, "home", nullptr},
        {false, false, false, true, "root", " Using kvii_env.dat file from root\n"},
        {false, false, false, false, "<null>", "The env file has not been loaded yet\n"},
    };
    setenv("KVII_ROOT_DIR", "root", 1);
    // The variable stays set in all the cases, including those where named/env.dat does not exist.
    // A named file that is missing is thus passed over and the search goes on, without an error.
    setenv("KVII_ENV_FILE", "named/env.dat", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        // The cases share one directory, so the files of the round before must go first; a
        // leftover of higher rank would win the search.
        std::remove("named/env.dat");
        std::remove("kvii_env.dat");
        std::remove((h + "/kvii_env.dat").c_str());
        std::remove("root/kvii_env.dat");
        // Each file also defines a name of its own. WHO alone could not reveal that a second file
        // had been read, because a repeated name keeps its first value.
        if (c.named)
            write_file("named/env.dat", "WHO=named\nONLY_NAMED=1\n");
        if (c.current)
            write_file("kvii_env.dat", "WHO=current\nONLY_CURRENT=1\n");
        if (c.home)
            write_file(h + "/kvii_env.dat", "WHO=home\nONLY_HOME=1\n");
        if (c.root)
            write_file("root/kvii_env.dat", "WHO=root\nONLY_ROOT=1\n");
        // Drops what the previous round loaded. Otherwise WHO would still be defined from that
        // round, and an earlier definition is not replaced by a later one.
        ENV__discard_definitions();
        ENV_kv_init();
        EXPECT_EQ(translation("WHO"), c.who);
        /* later candidates were not read */
        EXPECT_EQ(ENV_translate_variable("ONLY_CURRENT") != nullptr,
                  std::string(c.who) == "current");
        EXPECT_EQ(ENV_translate_variable("ONLY_HOME") != nullptr, std::string(c.who) == "home");
        EXPECT_EQ(ENV_translate_variable("ONLY_ROOT") != nullptr, std::string(c.who) == "root");

        // The report goes to standard error. It is searched for the expected text, not compared
        // whole, so other output around it does no harm.
        testing::internal::CaptureStderr();
        ENV_output_location(ENV_LOCATION_FILE);
        std::string logged = testing::internal::GetCapturedStderr();
        std::string expected =
            c.location ? c.location : "\n Using kvii_env.dat file from " + h;
        EXPECT_NE(logged.find(expected), std::string::npos) << logged;
    }
}

TEST_F(Env, MasterLocationIsReported)
{
    // No kvii_env.dat is written in this test, so the second half can check both reports at once:
    // a master file that was loaded and an ordinary file that was not.
    mkdir("root", 0700);
    testing::internal::CaptureStderr();
    ENV_output_location(ENV_LOCATION_MASTER);
    std::string before = testing::internal::GetCapturedStderr();
    EXPECT_NE(before.find("A master env file has not been loaded\n"), std::string::npos);

    write_file("root/kvii_env.master", "M=1\n");
    // The trailing slash is deliberate input: the reported path must be root/kvii_env.master with
    // a single slash, just as it would be for "root".
    setenv("KVII_ROOT_DIR", "root/", 1);
    ENV_kv_init();
    testing::internal::CaptureStderr();
    ENV_output_location(ENV_LOCATION_BOTH);
    std::string after = testing::internal::GetCapturedStderr();
    EXPECT_NE(after.find("\n Locked configuration variables are from master env file "
                         "root/kvii_env.master"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("The env file has not been loaded yet\n"), std::string::npos);
}

/* ---- the line format ---------------------------------------------------------------------- */

TEST_F(Env, DefinitionLines)
{
    // With "P=" in front, the line has 302 characters before its newline. The first piece of 254
    // holds "P=" and 252 letters; the other 48 arrive as a line of their own, which has no "=" and
    // so defines nothing and raises nothing.
    const std::string long_value(300, 'v');
    // Quoted parts and bare text next to each other are joined, so A becomes "x yz" and J becomes
    // "ab cd". Outside quotes a blank or tab ends the value: B stops before its comment and T
    // stops at "tab". Blanks around the name and the "=" are skipped, and the carriage return of a
    // CRLF line is not kept. E is defined as empty, which is not the same as undefined. The K
    // lines show that the first definition stays.
    write_file("lines.dat", "A=\"x y\"'z'\n"
                            "B=x # a comment\n"
                            "  C =  spaced  \n"
                            "D=crlf\r\n"
                            "E=\n"
                            "_F1=u\n"
                            "1G=x\n"
                            "H x\n"
                            "# I=x\n"
                            "J=a\"b c\"d\n"
                            "K=first\n"
                            "K=second\n"
                            "T=tab\there\n"
                            "P=" +
                                long_value + "\n");
    // The rows below mean nothing if the file was not read, so a failure here ends the test.
    ASSERT_EQ(ENV_load_file("lines.dat"), 0);
    struct Row {
        const char *name;
        std::string value;
    };
    const Row rows[] = {
        {"A", "x yz"},  {"B", "x"},      {"C", "spaced"},       {"D", "crlf"},
        {"E", ""},      {"_F1", "u"},    {"G", "<null>"},       {"H", "<null>"},
        {"I", "<null>"}, {"J", "ab cd"}, {"K", "first"},        {"T", "tab"},
        /* lines are read in pieces of 254 characters */
        {"P", std::string(252, 'v')},
    };
    for (const Row &r : rows)
        EXPECT_EQ(translation(r.name), r.value) << r.name;
}

// A missing file is reported by the return value, not by a raise, so callers may try a file
// without a handler. A null path gets the same code, and neither failure keeps the next load from
// working.
TEST_F(Env, MissingFileIsNotAnError)
{
    EXPECT_EQ(ENV_load_file("no-such-file.dat"), ENV_ERR_FILE_MISSING);
    EXPECT_EQ(ENV_load_file(nullptr), ENV_ERR_FILE_MISSING);
    write_file("ok.dat", "OK=1\n");
    EXPECT_EQ(ENV_load_file("ok.dat"), 0);
    EXPECT_EQ(translation("OK"), "1");
}

/* ---- references --------------------------------------------------------------------------- */

TEST_F(Env, ExpandName)
{
    setenv("X", "ex", 1);
    // The value holds a reference itself, which shows that expansion goes on into the values it
    // finds: "a$NEST" becomes "a$X/n" and then "aex/n".
    setenv("NEST", "$X/n", 1);
    unsetenv("UNDEF");
    unsetenv("X_y");
    struct Row {
        const char *text;
        const char *expected; /* null: the expansion fails */
        int status;
    };
    // A name without braces runs as far as letters, digits and underscores go: "$X-y" uses X, but
    // "$X_y" asks for X_y. "$$" gives one literal "$", and reading continues after it, so "$$$X"
    // is "$" followed by the value of X. An undefined reference, or a "$" at the very end,
    // contributes nothing and sets the status, yet the rest of the text is still returned. Of
    // these rows only the unclosed brace returns null.
    const Row rows[] = {
        {"plain", "plain", 0},
        {"$UNDEF/c", "/c", ENV_ERR_NO_TRANSLATION},
        {"${UNDEF", nullptr, ENV_ERR_NO_CLOSE_BRACE},
        {"$$HOME", "$HOME", 0},
        {"$$$$x", "$x", 0},
        {"$$$X", "$ex", 0},
        {"$${X}", "${X}", 0},
        {"${X}y", "exy", 0},
        {"$X-y", "ex-y", 0},
        {"$X_y", "", ENV_ERR_NO_TRANSLATION},
        {"a$NEST", "aex/n", 0},
        {"end$", "end", ENV_ERR_NO_TRANSLATION},
    };
    for (const Row &r : rows) {
        // Starting at -1 proves that success is written as 0 and not merely left alone.
        int status = -1;
        char *result = ENV_expand_name(r.text, &status);
        if (r.expected) {
            ASSERT_NE(result, nullptr) << r.text;
            EXPECT_STREQ(result, r.expected) << r.text;
        } else {
            EXPECT_EQ(result, nullptr) << r.text;
        }
        EXPECT_EQ(status, r.status) << r.text;
        // The result belongs to the caller and is released through SM. The failing row passes null
        // here.
        SM_free(result);
    }
}

TEST_F(Env, FileValuesReferToEarlierDefinitions)
{
    // Each value is expanded while its line is read, against what is defined so far, and also
    // inside double quotes. An undefined reference does not stop the load; UNDEFINED simply
    // becomes "/c". DOLLAR is stored as the text "$BASE", and translating it returns that text
    // without expanding it again. KVII_ROOT_DIR may come from the file itself, although the
    // environment lacks it here.
    write_file("refs.dat", "BASE=/opt/kv\n"
                           "BIN=$BASE/bin\n"
                           "QUOTED=\"${BASE} x\"\n"
                           "UNDEFINED=$NOPE/c\n"
                           "DOLLAR=$$BASE\n"
                           "KVII_ROOT_DIR=/r\n"
                           "ROOTED=$KVII_ROOT_DIR/x\n");
    ASSERT_EQ(ENV_load_file("refs.dat"), 0);
    EXPECT_EQ(translation("BIN"), "/opt/kv/bin");
    EXPECT_EQ(translation("QUOTED"), "/opt/kv x");
    EXPECT_EQ(translation("UNDEFINED"), "/c");
    EXPECT_EQ(translation("DOLLAR"), "$BASE");
    EXPECT_EQ(translation("ROOTED"), "/r/x");
}

TEST_F(Env, SelfReferenceFailsInsteadOfGrowing)
{
    setenv("SELF", "$SELF", 1);
    // GROW doubles its references at each level: 2 after the first, 4 after the second, over a
    // million after twenty. Following every branch, even to a modest depth, would take too long or
    // fill memory, hence the time limit below.
    setenv("GROW", "x$GROW$GROW", 1);
    for (const char *text : {"$SELF", "${GROW}"}) {
        int status = 0;
        auto start = std::chrono::steady_clock::now();
        char *result = ENV_expand_name(text, &status);
        // A self-reference returns null, while a plainly undefined name returns the remaining text
        // with the same status. Only the pointer tells the two apart.
        EXPECT_EQ(result, nullptr) << text;
        EXPECT_EQ(status, ENV_ERR_NO_TRANSLATION) << text;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }

    /* a long value is no self-reference */
    const std::string big(200000, 'b');
    // The result is 200002 characters long, so the guard against self-reference must not work by
    // refusing long results.
    setenv("BIG", big.c_str(), 1);
    int status = -1;
    char *result = ENV_expand_name("<$BIG>", &status);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result, "<" + big + ">");
    EXPECT_EQ(status, 0);
    SM_free(result);

    /* "$$" keeps a reference in a stored value; using it makes the value refer to itself. */
    write_file("self.dat", "A=$$A\nB=$A\n");
    Raised r = kvtest::raised([] { ENV_load_file("self.dat"); });
    EXPECT_EQ(r.code, ENV_ERR_NO_TRANSLATION);
    EXPECT_EQ(r.message, "Line 2 of file self.dat did not expand correctly\n $A expanded to NULL\n");
    EXPECT_EQ(translation("A"), "<null>");
}

// KVII_ROOT_DIR is treated unlike other names: looking it up while undefined raises, where NOWHERE
// or NOPE would give null. SetUp has unset it.
TEST_F(Env, RootDirectoryMustBeDefined)
{
    Raised r = kvtest::raised([] { ENV_translate_variable("KVII_ROOT_DIR"); });
    EXPECT_EQ(r.code, ENV_ERR_ROOT_DIR_UNSET);
    EXPECT_EQ(r.message, "You must set the value of KVII_ROOT_DIR prior to running\n");

    write_file("root.dat", "X=$KVII_ROOT_DIR/x\n");
    // The same raise comes through the reader: the caller sees the root directory's own code, not
    // the reader's "did not expand" error.
    r = kvtest::raised([] { ENV_load_file("root.dat"); });
    EXPECT_EQ(r.code, ENV_ERR_ROOT_DIR_UNSET);

    setenv("KVII_ROOT_DIR", "/kv", 1);
    EXPECT_EQ(translation("KVII_ROOT_DIR"), "/kv");
}

/* ---- directives --------------------------------------------------------------------------- */

TEST_F(Env, ConditionalBlocks)
{
    // The word after #if is compared whole and without regard to case, so IX86WNT matches while
    // ix86wntx and ix86wn do not. Skipping ends only at an #endif in the first column: the
    // indented one after OUT1 is passed over, the following #if is skipped as text, and the #endif
    // after OUT2 ends the block. Outside a skipped block an indented #endif counts, as IN2 shows.
    // Words after #endif and unknown directives are ignored.
    write_file("if.dat", "#if IX86WNT\n"
                         "IN1=yes\n"
                         "#endif\n"
                         "#if other\n"
                         "OUT1=no\n"
                         "  #endif\n"
                         "#if ix86wnt\n"
                         "OUT2=no\n"
                         "#endif\n"
                         "AFTER=yes\n"
                         "  #if\tix86wnt  \n"
                         "IN2=yes\n"
                         "  #endif\n"
                         "#if ix86wntx\n"
                         "OUT3=no\n"
                         "#endif\n"
                         "#if ix86wn \n"
                         "OUT4=no\n"
                         "#endif trailing words\n"
                         "#pragma anything\n"
                         "LAST=yes\n");
    ASSERT_EQ(ENV_load_file("if.dat"), 0);
    EXPECT_EQ(translation("IN1"), "yes");
    EXPECT_EQ(translation("OUT1"), "<null>");
    EXPECT_EQ(translation("OUT2"), "<null>"); /* a nested #if is not seen while skipping */
    EXPECT_EQ(translation("AFTER"), "yes");
    EXPECT_EQ(translation("IN2"), "yes");
    EXPECT_EQ(translation("OUT3"), "<null>");
    EXPECT_EQ(translation("OUT4"), "<null>");
    EXPECT_EQ(translation("LAST"), "yes");
}

// Each content starts with a good KEEP line, which must be gone after the raise: a file is taken
// as a whole or not at all.
TEST_F(Env, ReaderErrorsDropTheFilesDefinitions)
{
    struct Row {
        const char *content;
        int code;
        const char *message; /* %s: the file's path */
    };
    // A missing #endif is reported in two ways: when the condition is false the skipping names the
    // line of its #if, while a block being read is noticed only at the end of the file and names
    // just the file. An undefined reference is no error, but the unclosed "${B" is.
    const Row rows[] = {
        {"KEEP=1\n#if other\nA=1\n", ENV_ERR_IF_WITHOUT_ENDIF,
         "A #if on line 2 of file %s has no #endif\n"},
        {"KEEP=1\n#if ix86wnt\nA=1\n", ENV_ERR_IF_WITHOUT_ENDIF, "A #if in file %s has no #endif\n"},
        {"KEEP=1\n#endif\n", ENV_ERR_EXTRA_ENDIF, "The #endif on line 2 of file %s has no #if\n"},
        {"KEEP=1\nA=\"open\n", ENV_ERR_NO_CLOSE_QUOTE, "Line 2 of file %s is missing an ending \"\n"},
        {"KEEP=1\nA='open\n", ENV_ERR_NO_CLOSE_QUOTE, "Line 2 of file %s is missing an ending '\n"},
        {"KEEP=1\nA=${B\n", ENV_ERR_NO_TRANSLATION,
         "Line 2 of file %s did not expand correctly\n ${B expanded to NULL\n"},
        {"KEEP=1\n#include missing.dat\n", ENV_ERR_INCLUDE_MISSING,
         "The include file missing.dat included in file %s does not exist\n"},
        {"KEEP=1\n#include ${X\n", ENV_ERR_INCLUDE_MISSING,
         "The #include on line 2 of file %s could not be expanded\n ${X expanded to NULL\n"},
        {"KEEP=1\n#include self.dat\n", ENV_ERR_RECURSIVE_INCLUDE,
         "A recursive #include was found in the environment file self.dat \n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.content);
        const char *path = "self.dat";
        write_file(path, row.content);
        Raised r = kvtest::raised([&] { ENV_load_file(path); });
        char expected[512];
        // Messages without %s leave the path argument unused, which printf formatting allows.
        std::snprintf(expected, sizeof expected, row.message, path);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.message, expected);
        EXPECT_EQ(translation("KEEP"), "<null>");
        // Each code in the table must also have a text in the error system.
        EXPECT_NE(ERROR_decode(row.code), nullptr);

        /* The reader is usable again: nothing is left pending and the depth is back at 0. */
        write_file("good.dat", "GOOD=1\n");
        EXPECT_EQ(ENV_load_file("good.dat"), 0);
        EXPECT_EQ(translation("GOOD"), "1");
    }
}

TEST_F(Env, IncludeChainsUpToTenFiles)
{
    /* chain/fN includes chain/f(N+1) up to the last one */
    mkdir("chain", 0700);
    // File i defines the tag with its number and, unless it is the last, includes file i+1. For
    // ("ok", 10) that gives ok0 to ok9, with ok9 including nothing.
    auto make_chain = [](int files, const char *tag) {
        for (int i = 0; i < files; ++i) {
            std::string content = std::string(tag) + std::to_string(i) + "=" + std::to_string(i) + "\n";
            if (i + 1 < files)
                content += "#include ${DIR}/" + std::string(tag) + std::to_string(i + 1) + "\n";
            write_file("chain/" + std::string(tag) + std::to_string(i), content);
        }
    };
    // The include lines name their target through ${DIR}, so it must be set before the load; this
    // also shows that include paths are expanded.
    setenv("DIR", "chain", 1);
    make_chain(ENV__MAX_INCLUDE_DEPTH, "ok");
    ASSERT_EQ(ENV_load_file("chain/ok0"), 0);
    EXPECT_EQ(translation("ok0"), "0");
    EXPECT_EQ(translation("ok9"), "9");

    // One file more than the limit, deep0 to deep10. The eleventh is refused by depth alone,
    // although no file includes itself, and the definitions of the outermost file go as well.
    make_chain(ENV__MAX_INCLUDE_DEPTH + 1, "deep");
    Raised r = kvtest::raised([] { ENV_load_file("chain/deep0"); });
    EXPECT_EQ(r.code, ENV_ERR_RECURSIVE_INCLUDE);
    EXPECT_EQ(r.message, "A recursive #include was found in the environment file chain/deep10 \n");
    EXPECT_EQ(translation("deep0"), "<null>");
}

/* ---- the Fortran-callable translation ------------------------------------------------------- */

TEST_F(Env, FortranTranslation)
{
    setenv("SIX", "abcdef", 1);
    setenv("LONG", std::string(140, 'l').c_str(), 1);
    unsetenv("NONE");
    struct Row {
        const char *name;
        int capacity;
        std::string text;
        int status;
    };
    // A capacity of 4 leaves room for 3 characters and the terminator, but a value of exactly 6
    // fits a capacity of 6: the terminator is not counted when the whole value fits. A cut value
    // is still delivered along with the status, so the caller may use the beginning. Capacities 1
    // and 0 deliver an empty text.
    const Row rows[] = {
        {"SIX", 4, "abc", ENV_ERR_BUFFER_TOO_SMALL},
        {"SIX", 6, "abcdef", 0},
        {"SIX", 7, "abcdef", 0},
        {"SIX", 1, "", ENV_ERR_BUFFER_TOO_SMALL},
        {"SIX", 0, "", ENV_ERR_BUFFER_TOO_SMALL},
        {"NONE", 10, "", ENV_ERR_NO_TRANSLATION},
        /* never more than a counted string holds */
        {"LONG", 500, std::string(CMSG_L_SPEC - 1, 'l'), ENV_ERR_BUFFER_TOO_SMALL},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.capacity));
        CMSG name{};
        ASSERT_EQ(CMSG_convert_c_to_cmsg(r.name, &name), 0);
        // Overwrites the terminator that the conversion left. Code that read up to a zero byte
        // would look up SIXZ instead of SIX.
        name.text[name.count] = 'Z'; /* the count alone gives the name's length */
        CMSG value{};
        // A wrong count beforehand shows that the call sets it on failure too: NONE must come back
        // with 0.
        value.count = 99;
        int status = -1;
        // The capacity goes by address like the other arguments, because Fortran passes arguments
        // by reference.
        env_ftn_translate_variable_(&name, &r.capacity, &value, &status);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(value.count, r.text.size());
        EXPECT_EQ(std::string(value.text, value.count), r.text);
        // Without a translation only the count is checked; the text is then not to be relied on.
        if (r.status != ENV_ERR_NO_TRANSLATION) {
            EXPECT_EQ(value.text[value.count], '\0');
        }
    }
}

/* ---- setting and printing ------------------------------------------------------------------- */

TEST_F(Env, SetVariable)
{
    EXPECT_EQ(ENV_set_variable("ENVTEST_SET", "v1"), 0);
    EXPECT_STREQ(std::getenv("ENVTEST_SET"), "v1");
    EXPECT_EQ(translation("ENVTEST_SET"), "v1");
    // An empty value removes the variable: getenv returns null afterwards, not "". A variable can
    // thus not be set to empty this way.
    EXPECT_EQ(ENV_set_variable("ENVTEST_SET", ""), 0);
    EXPECT_EQ(std::getenv("ENVTEST_SET"), nullptr);
    EXPECT_EQ(ENV_set_variable(nullptr, "v"), ENV_ERR_NULL_POINTER);
    // setenv refuses a name that is empty or contains "=", and that refusal comes back as a system
    // error, apart from the null name, which has its own code.
    EXPECT_EQ(ENV_set_variable("BAD=NAME", "v"), ENV_ERR_SYSTEM_ERROR);
    EXPECT_EQ(ENV_set_variable("", "v"), ENV_ERR_SYSTEM_ERROR);
}

// One buffer, shared with the support code, gathers the printed text, so it is cleared before each
// print.
std::string &printed = kvtest::printed();
// rfind with position 0 can match only at the start, which makes this a plain prefix test.
kv_logical only_envtest(const char *name) { return std::string(name).rfind("ENVTEST_", 0) == 0; }

TEST_F(Env, PrintVariables)
{
    mkdir("root", 0700);
    write_file("root/kvii_env.master", "LOCKED1=m\n");
    // OPEN1 prints as "env" although the file says "f", because the list takes its names from the
    // file but its values from the usual precedence. The "-" ends the reference, so OPEN2 becomes
    // "env-2".
    write_file("kvii_env.dat", "OPEN1=f\nOPEN2=$OPEN1-2\n"); /* OPEN2 sees the environment's OPEN1 */
    setenv("KVII_ROOT_DIR", "root", 1);
    setenv("OPEN1", "env", 1);
    ENV_kv_init();

    printed.clear();
    // A null filter lets every name of the chosen group through.
    ENV_print_filtered(nullptr, kvtest::print_plain, ENV_PRINT_UNLOCKED);
    EXPECT_EQ(printed,
              " ************** Unlocked Quorvelland Configuration Variables **************\n"
              "    OPEN1                            env\n"
              "    OPEN2                            env-2\n");
    printed.clear();
    ENV_print_filtered(nullptr, kvtest::print_plain, ENV_PRINT_LOCKED);
    EXPECT_EQ(printed,
              " **************  Locked Quorvelland Configuration Variables  **************\n"
              "    LOCKED1                          m\n");
    printed.clear();
    ENV_print_filtered(nullptr, kvtest::print_plain, ENV_PRINT_ALL);
    EXPECT_EQ(printed.find(" **************     Quorvelland Configuration Variables      "
                           "**************\n"),
              0u);
    EXPECT_NE(printed.find("LOCKED1"), std::string::npos);
    EXPECT_NE(printed.find("OPEN2"), std::string::npos);

    setenv("ENVTEST_ONE", "1", 1);
    printed.clear();
    // The filter keeps the machine's own variables out of the list; without it the exact
    // comparison could not hold.
    ENV_print_filtered(only_envtest, kvtest::print_plain, ENV_PRINT_SYSTEM);
    EXPECT_EQ(printed,
              "\n **************        System Environment Variables          **************\n"
              "    ENVTEST_ONE                      1\n");
    // a value longer than any line buffer is printed whole
    const std::string long_value(3000, 'v');
    setenv("ENVTEST_LONG", long_value.c_str(), 1);
    printed.clear();
    // Matches the full name, since ENVTEST_ONE is still set and would pass the prefix filter.
    ENV_print_filtered([](const char *name) -> kv_logical { return std::strcmp(name, "ENVTEST_LONG") == 0; },
                       kvtest::print_plain, ENV_PRINT_SYSTEM);
    EXPECT_EQ(printed, "\n **************        System Environment Variables          **************\n"
                       "    ENVTEST_LONG                     " + long_value + "\n");

    // These two calls write straight to standard output instead of going through a print function,
    // so the stream itself is captured.
    testing::internal::CaptureStdout();
    ENV_print_all();
    ENV_print_version();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Value of OPEN1 \t is   env\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Value of LOCKED1 \t is   m\n"), std::string::npos) << out;
    EXPECT_NE(out.find("V16.0.4.1\n"), std::string::npos) << out;
}

/* ---- counts, texts and start-up --------------------------------------------------------------- */

std::vector<std::string> &notes = kvtest::notes();

TEST_F(Env, FrequentTranslationIsNotedAtCheckingLevelOne)
{
    write_file("count.dat", "HOT=1\n");
    ASSERT_EQ(ENV_load_file("count.dat"), 0);
    notes.clear();
    // Installed only after the load, so a note raised while reading the file would not be
    // collected.
    ERROR_set_note_handler(kvtest::note_into_notes);
    /* the count restarts after each note: 1001 translations, then 1001 more */
    for (int i = 0; i < 2002; ++i)
        ENV_translate_variable("HOT");
    ERROR_cancel_note_handler();
    std::vector<std::string> expected;
    // Below checking level 1 the list must stay empty. With 2001 translations in place of 2002
    // there would be just one note, as the second count would stop at 1000.
    if (MACH__checking_level >= 1)
        expected.assign(2, "Environment variable HOT translated more than 1000 times, this is a "
                           "performance problem \n");
    EXPECT_EQ(notes, expected);
}

TEST_F(Env, ErrorTextsAndVersion)
{
    EXPECT_STREQ(ERROR_decode(ENV_ERR_NO_TRANSLATION),
                 "No Translation exists for environment variable");
    EXPECT_STREQ(ERROR_decode(ENV_ERR_BUFFER_TOO_SMALL), "Fortran Buffer to Small for Translation");
    EXPECT_STREQ(ERROR_decode(ENV_ERR_NO_CLOSE_QUOTE),
                 "No matching close quote found in environment file");
    // PrintVariables expects the same string in its output, so a change of version has to be made
    // in both tests.
    EXPECT_STREQ(ENV_ask_version_string(), "V16.0.4.1");
}

TEST_F(Env, ResetForgetsDefinitionsForALaterStart)
{
    write_file("kvii_env.dat", "R=1\n");
    ENV_kv_init();
    EXPECT_EQ(translation("R"), "1");
    /* what termination does: the storage goes back, then the module forgets it */
    ENV__discard_definitions();
    ENV__reset_module();
    // A lookup after the reset and before the next start must work and find nothing, not touch the
    // released storage.
    EXPECT_EQ(translation("R"), "<null>");
    ENV_init_module();
    ENV_kv_init();
    EXPECT_EQ(translation("R"), "1");
}

TEST_F(Env, BadFileAtStartUpEndsTheRun)
{
    write_file("kvii_env.dat", "A=\"never closed\n");
    // The statement runs in a child process, so its exit does not end the test program. The child
    // must stop with status 1 and leave the reader's message on standard error.
    EXPECT_EXIT(ENV_kv_init(), testing::ExitedWithCode(1), "missing an ending");
}

/* With the "arch_env" token on (checking level 1 or more), the variable named by KVII_ENV_WATCH
   is reported when it is defined and whenever it is translated; with "arch_env2" on, every
   translation is reported. */
TEST(EnvDebug, WatchedVariable)
{
    // This test does not use the Env fixture, so it clears its names and starts the modules
    // itself. The debug tokens and the watched name are put into the environment before any module
    // starts.
    unsetenv("KVII_ROOT_DIR");
    unsetenv("W");
    unsetenv("NOPE");
    setenv("KVII_DEBUG", "arch_env,arch_env2", 1);
    setenv("KVII_ENV_WATCH", "W", 1);
    MACH_init_module();
    MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
    ERROR_init_module_no_log_file();
    SM_init_module();
    RDEBUG_init_module();
    ENV_init_module();
    write_file("watch.dat", "W=v\nOTHER=o\n");

    testing::internal::CaptureStdout();
    ASSERT_EQ(ENV_load_file("watch.dat"), 0);
    ENV_translate_variable("W");
    ENV_translate_variable("OTHER");
    ENV_translate_variable("NOPE");
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // Loading reports W alone, since OTHER is not watched. Translating W then gives two lines, the
    // one for every translation and the one for the watched name; OTHER and NOPE give the first
    // kind only, with NULL for the undefined name. Below checking level 1 nothing is printed.
    EXPECT_EQ(out, MACH__checking_level >= 1 ? "defining W=v \n"
                                               "   Environment variable W=v\n"
                                               "Watched Variable: W=v \n"
                                               "   Environment variable OTHER=o\n"
                                               "   Environment variable NOPE=NULL\n"
                                             : "");
}

} // namespace

namespace {

// The same lookup raises when made through ENV_translate_variable. A Fortran caller gets the
// failure through the status argument instead, with an empty value, and needs no handler.
TEST(EnvFortran, UnsetRootDirectoryIsAStatusNotARaise)
{
    unsetenv("KVII_ROOT_DIR");
    SYS_init_basics();
    CMSG name{}, value{};
    CMSG_convert_c_to_cmsg("KVII_ROOT_DIR", &name);
    int capacity = 132, status = -1;
    // catch_errors returns 0 when its body ends without a raise, so code shows that nothing
    // escaped the call.
    int code = kv::catch_errors([&] { env_ftn_translate_variable_(&name, &capacity, &value, &status); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status, 1035000);
    EXPECT_EQ(value.count, 0u);
}

} // namespace
