// National language messages: loading the language file through KVII_LANGUAGE or
// KVII_ROOT_DIR and keeping the earlier state on a bad file, the look-up key, the translating
// entry points, NAME-VALUE texts, NLM_format_string, the "NLM FAILURE" reports, the hits file
// in its four forms, and the wiring into the formatted edit and the file type names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/fedit.h>
#include <torvo/fm.h>
#include <torvo/nlm.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/uistubs.h>

#include "foundation/nlm_internal.h"
#include "tests/tools/kv_test_support.h"

namespace {

namespace fs = std::filesystem;

// The program name runs through the whole fixture: start() passes it to nat000_, place() writes
// nlmprog.lng to match it, and the hits file is expected as nlmprog.HITS. Changing it here means
// changing those names too.
char program[] = "nlmprog";
char *test_argv[] = {program, nullptr};

/* A language file made from its entries, laid out as the format says: header in block 0,
   index from block 1, the pool in the blocks after the index. */
struct LanguageFile {
    std::vector<std::pair<std::string, std::string>> entries; // English, translation
    std::string language = "DEUTSCH";
    uint32_t type = 84, version = 1;

    // Builds the index and the pool side by side, then works out the header from their sizes. With
    // the 16 entries of kGerman the index takes 16 * 8 = 128 bytes, so it lies at 512 and the pool
    // starts in block 1 + (128 + 511) / 512 = 2, at byte 1024. The bad-file test patches this
    // image at fixed offsets, so the layout must not shift.
    std::string bytes() const
    {
        auto sorted = entries;
        // Works on a copy, so entries keeps the order it was written in. Bytes compare as
        // unsigned, which puts "%d of %s" first and places characters above 0x7F after ASCII even
        // where char is signed.
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
            return std::lexicographical_compare(
                a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
        });
        std::string pool, index;
        // Appends the value least significant byte first, whatever the byte order of the host: 84
        // becomes the bytes 84, 0, 0, 0.
        auto put = [](std::string &s, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                s += char(v >> (8 * i));
        };
        for (const auto &[english, translation] : sorted) {
            const uint32_t e = uint32_t(pool.size());
            pool += english + '\0';
            uint32_t t = e; // a translation equal to its English text is stored once
            if (translation != english) {
                t = uint32_t(pool.size());
                pool += translation + '\0';
            }
            // Each index entry is a pair of pool offsets, English first, 8 bytes in all. For
            // "Same" both offsets are equal, which is how an entry without a text of its own looks
            // in the file.
            put(index, e);
            put(index, t);
        }
        const uint32_t index_block = 1;
        const uint32_t pool_block = index_block + uint32_t((index.size() + 511) / 512);
        std::string header;
        // Field order gives the offsets used by the bad-file test: type at 0, version at 4, entry
        // count at 16, index block at 20, index length at 24, pool block at 28, pool length at 32,
        // language name at 36. The header ends at byte 56.
        put(header, type);
        put(header, version);
        header += std::string(8, '\0');
        put(header, uint32_t(sorted.size()));
        put(header, index_block);
        put(header, uint32_t(index.size()));
        put(header, pool_block);
        put(header, uint32_t(pool.size()));
        std::string name = language;
        // The name field has a fixed 20 bytes: "DEUTSCH" gets 13 NULs, and a longer name would be
        // cut.
        name.resize(20, '\0');
        header += name;
        std::string file = header;
        file.resize(512 * index_block, '\0');
        file += index;
        file.resize(512 * pool_block, '\0');
        return file + pool;
    }
};

// The base table for the tests; several copy it and change one field. The "OK" entry has to stay
// last, because the detection test replaces its translation through entries.back(). The entries
// with conversions come in pairs of purpose: some translations keep the arguments of the English
// text, others change their kind, order, width or precision so that they must be refused.
const LanguageFile kGerman = {{
    {"Open", "Oeffnen"},
    {"Line\n", "Zeile\n"},
    {"NAME-", "NAMEN-"},
    {"VALUE", "WERT"},
    {"Value %i of %c", "Wert %i von %c"},
    {"Bad %i", "Schlecht %c"},
    {"%s items", "%s Dinge"},
    {"%d of %s", "%s von %d"},
    {"Wide %d", "Breit %5000d"},
    {"Precise %.2f", "Genau %.100000f"},
    {"Broad %s", "Weit %-4999s|"},
    {"Red", "Rot"},
    {"File", "Datei"},
    {"Quorvelland Part Files", "Quorvelland Teiledateien"},
    {"Same", "Same"},
    {"OK", "#OK"}, // marks a detection run
}};

// Gives each test a clean environment and a directory to place language files in. The usual course
// is place(), then setenv with the directory it returns, then start(), and only then the look-ups.
class Nlm : public testing::Test {
protected:
    void SetUp() override
    {
        // Variables set by one test stay in the process, so they are cleared before start-up;
        // otherwise a directory left by an earlier test could decide which file is loaded.
        for (const char *v : {"KVII_LANGUAGE", "KVII_ROOT_DIR", "KVII_NLM_DETECT", "KVII_NLMHITS"})
            unsetenv(v);
        SYS_init_cmain(1, test_argv);
        base_ = kvtest::tmp("nlm");
        fs::create_directories(base_);
    }

    /* Writes the file into base/directory/nlmprog.lng; returns the directory. */
    std::string place(const std::string &directory, const LanguageFile &file)
    {
        const std::string d = base_ + "/" + directory;
        fs::create_directories(d);
        kvtest::write_file(d + "/nlmprog.lng", file.bytes());
        return d;
    }

    // Passes mode and name by address, as the Fortran interface wants them. The result is 0 even
    // when the language file found was bad, so a test that needs the translations has to look at
    // language() or t() as well.
    static int start(int mode = 1)
    {
        CMSG name{};
        CMSG_convert_c_to_cmsg(program, &name);
        return nat000_(&mode, &name);
    }

    // Builds the string from count and does not rely on a NUL after the text.
    static std::string language()
    {
        CMSG out{};
        EXPECT_EQ(nat004_(&out), 0);
        return std::string(out.text, out.count);
    }

    // Copies the answer into a std::string, so it suits comparing contents only. Tests of a null
    // argument or of the returned address must call nat110 directly.
    static std::string t(const char *text) { return nat110(text); }

    std::string base_;
};

TEST_F(Nlm, LoadsThroughTheLanguageDirectory)
{
    EXPECT_EQ(language(), "ENGLISH");
    EXPECT_EQ(start(0), 0);
    EXPECT_EQ(start(7), 7); // any mode but 1 is handed back
    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(language(), "DEUTSCH");
    EXPECT_EQ(t("Open"), "Oeffnen");
    const char *unknown = "Unknown text";
    // EXPECT_EQ on two char pointers compares addresses, not characters, which is what this check
    // needs.
    EXPECT_EQ(nat110(unknown), unknown); // the text itself, not a copy
    EXPECT_EQ(nat110(nullptr), nullptr);
    EXPECT_EQ(t(""), "");
}

TEST_F(Nlm, EnglishIsNoDirectoryTheRootDirectoryIsTriedNext)
{
    // Same translations as kGerman under another language name, so only language() can tell which
    // of the two files was loaded.
    LanguageFile french = kGerman;
    french.language = "FRANCAIS";
    setenv("KVII_LANGUAGE", "ENGLISH", 1);
    place("ENGLISH", kGerman); // would be found if ENGLISH were taken as a directory
    setenv("KVII_ROOT_DIR", place("root", french).c_str(), 1);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(language(), "FRANCAIS");

    // Neither place: no translation at all.
    NLM__reset_module();
    unsetenv("KVII_ROOT_DIR");
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(t("Open"), "Open");
    CMSG in{}, out{};
    CMSG_convert_c_to_cmsg("Open", &in);
    EXPECT_EQ(nat111_(&in, &out), 0);
}

// Loads a good file first, then offers one damaged image after another. Both the language name and
// a translation are asked after each, so a loader that replaced part of its state before finding
// the fault would be noticed.
TEST_F(Nlm, ABadFileGivesInvalidFormatAndKeepsTheEarlierState)
{
    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(t("Open"), "Oeffnen");

    const std::string good = kGerman.bytes();
    // Returns a copy of the good image with four bytes at the given offset overwritten, low byte
    // first. Each case thus differs from a loadable file in one field only.
    auto with = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (8 * i));
        return b;
    };
    struct Case {
        const char *what;
        std::string bytes;
    };
    // The numbers are chosen against the good image: 1000 entries would need 8000 index bytes
    // where the header gives 128, 1u << 30 lies far beyond the end of the file, and byte 512 is
    // the English offset of the first index entry.
    const Case cases[] = {
        {"type", with(0, 85)},
        {"version 4", with(4, 4)},
        {"negative count", with(16, 0xFFFFFFFFu)},
        {"count beyond the index", with(16, 1000)},
        {"index beyond the file", with(24, 1u << 30)},
        {"pool beyond the file", with(32, 1u << 30)},
        {"offset outside the pool", with(512, 1u << 20)},
        {"pool not ended by a NUL", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, 60)},
        {"too short for a header", good.substr(0, 40)},
    };
    fs::create_directories(base_ + "/bad");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = base_ + "/bad/" + c.what + ".lng";
        kvtest::write_file(path, c.bytes);
        CMSG spec{};
        CMSG_convert_c_to_cmsg(path.c_str(), &spec);
        EXPECT_EQ(NLM__load_file(&spec), CFI_INVALID_FORMAT);
        EXPECT_EQ(language(), "DEUTSCH");
        EXPECT_EQ(t("Open"), "Oeffnen");
    }
    CMSG missing{};
    CMSG_convert_c_to_cmsg((base_ + "/bad/none.lng").c_str(), &missing);
    // A file that can't be opened gives some negative code, not necessarily CFI_INVALID_FORMAT, so
    // only the sign is checked.
    EXPECT_LT(NLM__load_file(&missing), 0);
    EXPECT_EQ(t("Open"), "Oeffnen");

    // nat000_ with a directory whose file is bad: the earlier file stays in force.
    LanguageFile wrong = kGerman;
    wrong.version = 4;
    setenv("KVII_LANGUAGE", place("wrong", wrong).c_str(), 1);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(language(), "DEUTSCH");
    EXPECT_EQ(t("Open"), "Oeffnen");
}

// The trailing blanks go first and a newline stops the trimming: "Line\n  " becomes "Line\n" and
// is found, while "Line" alone is a different key with no entry. Leading blanks belong to the key,
// so " Open" is not found.
TEST_F(Nlm, TheKeyDropsTrailingWhiteSpaceButKeepsANewline)
{
    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(t("Open  \t"), "Oeffnen");
    EXPECT_EQ(t("Line\n"), "Zeile\n");
    EXPECT_EQ(t("Line\n  "), "Zeile\n");
    EXPECT_EQ(t("Line"), "Line");
    EXPECT_EQ(t(" Open"), " Open");

    CMSG in{}, out{};
    CMSG_convert_c_to_cmsg("Open ", &in);
    EXPECT_EQ(nat111_(&in, &out), 1);
    EXPECT_EQ(std::string(out.text, out.count), "Oeffnen");
    // The same out is used again, so this also shows that an untranslated text is copied over the
    // earlier "Oeffnen" while the result 0 tells the caller that nothing was found.
    CMSG_convert_c_to_cmsg("Closed", &in);
    EXPECT_EQ(nat111_(&in, &out), 0);
    EXPECT_EQ(std::string(out.text, out.count), "Closed");
}

// The dash belongs to the first half: the table holds "NAME-" with it and "VALUE" without. Each
// half is looked up on its own, so one may be translated while the other stays English.
TEST_F(Nlm, NameValueTextsAreTranslatedByHalves)
{
    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    ASSERT_EQ(start(), 0);
    auto nat100 = [](const std::string &text) {
        CMSG in{}, out{};
        CMSG_convert_c_to_cmsg(text.c_str(), &in);
        nat100_(&in, &out);
        return std::string(out.text, out.count);
    };
    EXPECT_EQ(nat100("Open"), "Oeffnen");
    EXPECT_EQ(nat100("NAME-OTHER"), "NAMEN-OTHER");  // only NAME- in the table
    EXPECT_EQ(nat100("NAME-VALUE"), "NAMEN-WERT");
    EXPECT_EQ(nat100("NAME-  VALUE"), "NAMEN-WERT"); // blanks skipped before a translated value
    EXPECT_EQ(nat100("NAME-  OTHER"), "NAMEN- OTHER"); // one blank kept before an untranslated one
    EXPECT_EQ(nat100("SOME-VALUE"), "SOME-WERT");    // only the value translated
    EXPECT_EQ(nat100("SOME-OTHER"), "SOME-OTHER");   // neither: unchanged
    EXPECT_EQ(nat100("NODASH"), "NODASH");

    // nat101_: an offset into the caller's text, and the capacity cuts the result.
    const char text[] = "xxNAME-VALUEyy";
    char out[32];
    // The offset counts from 0, so 2 and 10 pick "NAME-VALUE" out of the text and leave "xx" and
    // "yy" alone. The result length comes back in n, and with a capacity of 4 "NAMEN-WERT" ends as
    // "NAME".
    int offset = 2, length = 10, capacity = 32, n = 0;
    nat101_(text, &offset, &length, &capacity, out, &n);
    EXPECT_EQ(std::string(out, size_t(n)), "NAMEN-WERT");
    capacity = 4;
    nat101_(text, &offset, &length, &capacity, out, &n);
    EXPECT_EQ(std::string(out, size_t(n)), "NAME");
}

TEST_F(Nlm, FormatStringTranslatesOnlyWithTheSameConversions)
{
    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    ASSERT_EQ(start(), 0);
    // The string from NLM_format_string belongs to the caller, so it is copied and then released
    // with SM_free.
    auto take = [](char *s) {
        std::string r = s ? s : "(null)";
        SM_free(s);
        return r;
    };
    EXPECT_EQ(take(NLM_format_string("%s items", "7")), "7 Dinge");
    EXPECT_EQ(take(NLM_format_string("Open")), "Oeffnen");
    // This format has no entry, yet %T still looks up its argument. "Oeffnen" has 7 letters, so
    // %-8T adds one blank; %*d takes 4 as the width and 9 as the value.
    EXPECT_EQ(take(NLM_format_string("[%T|%-8T|%5.2f|%%|%*d]", "Red", "Open", 3.14159, 4, 9)),
              "[Rot|Oeffnen | 3.14|%|   9]");
    // The translations of these take other arguments: the English format is used.
    EXPECT_EQ(take(NLM_format_string("Bad %i", 5)), "Bad 5");
    // The translation has the same two conversions in the other order. Using it would read the int
    // 3 as a string pointer, so order counts as well as kind.
    EXPECT_EQ(take(NLM_format_string("%d of %s", 3, "all")), "3 of all");
    // A translation may widen a field up to 4999 characters, and no further: one piece of the
    // output stays bounded whatever the language file holds.
    EXPECT_EQ(take(NLM_format_string("Wide %d", 7)), "Wide 7");
    EXPECT_EQ(take(NLM_format_string("Precise %.2f", 1.5)), "Precise 1.50");
    // 4999 is the widest field accepted: "x" and 4998 blanks. The closing bar shows that the
    // translated format was really used and the field ended there.
    EXPECT_EQ(take(NLM_format_string("Broad %s", "x")), "Weit x" + std::string(4998, ' ') + "|");
    // %n writes nothing; a long argument fits.
    int untouched = 12345;
    EXPECT_EQ(take(NLM_format_string("ab%ncd", &untouched)), "abcd");
    EXPECT_EQ(untouched, 12345);
    const std::string long_text(20000, 'z');
    EXPECT_EQ(take(NLM_format_string("<%s>", long_text.c_str())), "<" + long_text + ">");
}

// Each call answers the setting it replaces. The trace shows that nat020_ and nat024 share one
// switch: nat020_ finds 1 and sets 0, then finds 0 and sets 1; nat024 finds that 1 and sets 0,
// then finds 0 and sets 5, which the last nat020_ reads back as 1.
TEST_F(Nlm, SwitchesKeptForTheFortranInterface)
{
    const int one = 1, zero = 0;
    EXPECT_EQ(nat020_(&zero), 1);
    EXPECT_EQ(nat020_(&one), 0);
    EXPECT_EQ(nat024(0), 1);
    EXPECT_EQ(nat024(5), 0);
    EXPECT_EQ(nat020_(&one), 1);
    EXPECT_EQ(nat030_(), 1);
}

TEST_F(Nlm, FailureReportsOnlyInCheckingModeOfADetectionRun)
{
    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    ASSERT_EQ(start(), 0);
    const bool checking = MACH__checking_level >= 1;
    // The file's "OK" entry, translated as "#OK", turns this value on, but only at checking level
    // 1 or more. A number such as 9 simply gives 0.
    EXPECT_EQ(NLM_ask_debug_value(1), checking ? 1 : 0);
    EXPECT_EQ(NLM_ask_debug_value(4), 0);
    EXPECT_EQ(NLM_ask_debug_value(9), 0);

    // A string shared through the test support, so it is emptied before print_list is registered
    // to collect the window output.
    std::string &window = kvtest::printed();
    window.clear();
    listUIprintf_register(kvtest::print_list);
    NLM_set_debug_value(5, 1);
    testing::internal::CaptureStdout();
    nat110("Missing one");
    nat110("Blue");        // exempt
    nat110("#comment");    // begins with '#'
    nat110("   ");         // empty key
    CMSG in{}, out{};
    CMSG_convert_c_to_cmsg("Not * reported", &in);
    nat111_(&in, &out);    // holds '*'
    CMSG_convert_c_to_cmsg("Missing two  ", &in);
    nat111_(&in, &out);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string log = kvtest::read_file(ERROR_ask_system_log());
    // The report quotes the key, not the text passed in, so the two blanks after "Missing two" are
    // gone. Searching the log for both lines as one string also checks that nothing from the
    // exempt texts came between them.
    const std::string want = "NLM FAILURE: \"Missing one\"\nNLM FAILURE: \"Missing two\"\n";
    if (checking) {
        EXPECT_EQ(printed, want);
        EXPECT_EQ(window, want);
        EXPECT_NE(log.find(want), std::string::npos) << log;
    } else {
        EXPECT_EQ(printed, "");
        EXPECT_EQ(window, "");
        EXPECT_EQ(log.find("NLM FAILURE"), std::string::npos);
    }
    // Takes the test's print function out again, so that later output does not go on landing in
    // the shared string.
    listUIprintf_register(nullptr);
}

TEST_F(Nlm, DetectionSwitchesAndFilesWithoutTheMarker)
{
    if (MACH__checking_level < 1)
        GTEST_SKIP() << "reports exist in checking mode only";
    setenv("KVII_NLM_DETECT", "SYSLOG", 1);
    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(NLM_ask_debug_value(2), 1);
    EXPECT_EQ(NLM_ask_debug_value(3), 0);
    testing::internal::CaptureStdout();
    nat110("Only in the log");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(kvtest::read_file(ERROR_ask_system_log()).find("NLM FAILURE: \"Only in the log\""),
              std::string::npos);

    // A file whose "OK" is no marker: nothing is ever reported.
    NLM__reset_module();
    unsetenv("KVII_NLM_DETECT");
    LanguageFile plain = kGerman;
    plain.entries.back().second = "Gut";
    setenv("KVII_LANGUAGE", place("plain", plain).c_str(), 1);
    ASSERT_EQ(start(), 0);
    testing::internal::CaptureStdout();
    nat110("Never reported");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The hits are written at normal process exit, so every form runs in a child process of its own.
// The child starts from the file loaded here with no hits counted, and its setenv does not reach
// the parent, which only reads the file afterwards.
TEST_F(Nlm, HitsFileInItsFourFormsAtExit)
{
    const std::string dir = place("de", kGerman);
    // "Open" and "Open " have the same key and count as 2. "Same" gets no " = " part because its
    // translation equals the English text, and "Unknown" is absent because it has no entry. Counts
    // are right-aligned in 6 columns.
    const struct {
        const char *kind;
        const char *content;
    } forms[] = {
        {"FILE", "'Open'\n'Red'\n'Same'\n"},
        {"TRANS", "'Open' = 'Oeffnen'\n'Red' = 'Rot'\n'Same'\n"},
        {"COUNT", "     2 'Open'\n     1 'Red'\n     1 'Same'\n"},
        {"ALL", "     2 'Open' = 'Oeffnen'\n     1 'Red' = 'Rot'\n     1 'Same'\n"},
    };
    setenv("KVII_LANGUAGE", dir.c_str(), 1);
    ASSERT_EQ(start(), 0);
    for (const auto &form : forms) {
        SCOPED_TRACE(form.kind);
        // Without this a file left by the previous form could be compared in place of a missing
        // new one.
        fs::remove(dir + "/nlmprog.HITS");
        EXPECT_EXIT(
            {
                setenv("KVII_NLMHITS", form.kind, 1);
                nat110("Open");
                nat110("Open ");
                nat110("Red");
                nat110("Same");
                nat110("Unknown");
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(kvtest::read_file(dir + "/nlmprog.HITS"), form.content);
    }
    // Another value, or a stopped file manager: no file.
    fs::remove(dir + "/nlmprog.HITS");
    EXPECT_EXIT(
        {
            setenv("KVII_NLMHITS", "file", 1);
            nat110("Open");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(dir + "/nlmprog.HITS"));
    EXPECT_EXIT(
        {
            setenv("KVII_NLMHITS", "ALL", 1);
            nat110("Open");
            int status = 0;
            fm1901_(&status);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(dir + "/nlmprog.HITS"));
}

TEST_F(Nlm, FormattedEditAndFileTypeNamesAreTranslated)
{
    // The name returned is the caller's to release with SM_free, hence the copy.
    auto name_of = [](int type) {
        char *s = CFI_ask_descriptive_name(type);
        std::string r = s;
        SM_free(s);
        return r;
    };
    EXPECT_EQ(name_of(2), "Quorvelland Part Files");
    EXPECT_EQ(name_of(1), "CKP File");
    CMSG out{}, message{};
    CMSG_convert_c_to_cmsg("Value %i of %c", &message);
    CMSG word{};
    CMSG_convert_c_to_cmsg("ten", &word);
    // nledit_ takes its values by address, and its %c stands for a whole CMSG, not for one
    // character; that is why "ten" can fill it.
    int32_t five = 5;
    nledit_(&out, &message, &five, &word);
    EXPECT_EQ(std::string(out.text, out.count), "Value 5 of ten");

    setenv("KVII_LANGUAGE", place("de", kGerman).c_str(), 1);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(name_of(2), "Quorvelland Teiledateien");
    // The full name has no entry here, but "File" does, so only that part changes. Type 2 above is
    // found as a whole.
    EXPECT_EQ(name_of(1), "CKP Datei");
    nledit_(&out, &message, &five, &word);
    EXPECT_EQ(std::string(out.text, out.count), "Wert 5 von ten");
    // A translation that takes other arguments is refused by the formatted edit.
    CMSG_convert_c_to_cmsg("Bad %i", &message);
    // The translation asks for %c, a CMSG, where the caller passes the address of an int, so the
    // English text has to be used.
    nledit_(&out, &message, &five);
    EXPECT_EQ(std::string(out.text, out.count), "Bad 5");
}

} // namespace
