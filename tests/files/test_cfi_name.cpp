// File names and the file type table: every type's code, extensions and kind against the
// reference table, the name functions with their checks, the type queries, the temporary
// directory and the file system type.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "files/files_fixture.h"
#include "files/ud_internal.h"
#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"

namespace {

// Holds one line of the reference table, its fields in column order. The tests tell a type without
// a short extension by a blank first character, so padding is kept here and stripped only where a
// comparison needs it.
struct TypeRow {
    int type;
    std::string code, extension;
    int kind;
    std::string full, description;
};

// Reads the staged table into rows, skipping blank lines and lines that start with '#'. A file
// that cannot be opened gives no rows, which the row count check in the first test then reports.
std::vector<TypeRow> reference_types()
{
    std::vector<TypeRow> rows;
    std::ifstream in(kvtest::staged(KV_TEST_DATA_DIR "/file_types.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        // Splitting with getline yields no cell after a trailing '|': "5|ABC|abc|1||" gives five
        // cells, the last one empty. The padding below supplies the sixth, so f[5] can be read
        // without a bounds check.
        while (std::getline(ss, cell, '|'))
            f.push_back(cell);
        while (f.size() < 6)
            f.push_back("");
        // std::stoi throws when a number column is empty or not numeric, so a malformed row fails
        // the test instead of becoming type 0.
        rows.push_back({std::stoi(f[0]), f[1], f[2], std::stoi(f[3]), f[4], f[5]});
    }
    return rows;
}

/* Takes a storage-manager string and gives it back as a std::string ("<null>" for null). */
std::string take(char *s)
{
    if (!s)
        return "<null>";
    // The characters are copied before SM_free, and the caller's pointer dangles afterwards. Each
    // returned string can therefore be passed to this function once only.
    std::string out(s);
    SM_free(s);
    return out;
}

// Adds nothing to the base fixture. The tests rely on its directory dir being the working
// directory, so relative names such as "x.mdf" are created there.
class CfiName : public filestest::FileLayerTest {};

// Derives each expected answer from the row itself, with the fallback rules written out again
// here, and compares it with what the functions return.
TEST_F(CfiName, EveryFileTypeMatchesTheReference)
{
    const auto rows = reference_types();
    // Stops the test at once on a short table; otherwise an empty one would pass the loop without
    // checking anything.
    ASSERT_EQ(rows.size(), 140u);
    for (const TypeRow &r : rows) {
        SCOPED_TRACE("type " + std::to_string(r.type));
        const CFI_file_type_t *t = CFI__file_type(r.type);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::string(t->code), r.code);
        EXPECT_EQ(std::string(t->extension), r.extension);
        EXPECT_EQ(t->kind, r.kind);
        EXPECT_EQ(std::string(t->full_extension), r.full);
        EXPECT_EQ(std::string(t->description), r.description);

        // the full extension, else the short one, else nothing
        std::string shortext = r.extension;
        // Strips the padding blanks from the right. An extension made only of blanks becomes
        // empty, which means the type has no short extension.
        while (!shortext.empty() && shortext.back() == ' ')
            shortext.pop_back();
        const std::string full = !r.full.empty() ? r.full : shortext;
        EXPECT_EQ(take(CFI_ask_full_extension(r.type)), full);
        // Without a description the name is built from the full extension, as in "CKP File" for
        // type 1.
        EXPECT_EQ(take(CFI_ask_descriptive_name(r.type)),
                  r.description.empty() ? full + " File" : r.description);

        // names get the short extension, in lower case by default
        char *named = nullptr;
        ASSERT_EQ(CFI_add_extension("f", r.type, &named), 0);
        std::string lower = shortext;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A blank first character means there is nothing to append, so "f" comes back without even
        // a dot.
        EXPECT_EQ(take(named), r.extension[0] == ' ' ? "f" : "f." + lower);

        // the type from an extension is the first row that has it
        if (r.type > 0 && !full.empty()) {
            // Stays 0 when no row matches. When two types share an extension, the later one
            // expects the number of the earlier one, not its own.
            int first = 0;
            for (const TypeRow &o : rows) {
                std::string os = o.extension;
                while (!os.empty() && os.back() == ' ')
                    os.pop_back();
                // A row with a full extension is matched on that alone; its short extension counts
                // only when the full one is empty.
                const bool match = !o.full.empty() ? o.full == full
                                                   : o.extension[0] != ' ' && os == full;
                if (o.type > 0 && match) {
                    first = o.type;
                    break;
                }
            }
            EXPECT_EQ(CFI_ask_type_from_full_extension(full.c_str()), first);
        }
    }
    // The table ends at 139, so 140 and -1 are the nearest codes outside it, and both give null.
    EXPECT_EQ(CFI__file_type(140), nullptr);
    EXPECT_EQ(CFI__file_type(-1), nullptr);
}

TEST_F(CfiName, TypeQueries)
{
    const struct {
        const char *text;
        int type;
    } extensions[] = {{"wrl.gz", 124}, {"stl", 78}, {"prt", 2}, {"PRT", 2}, {"xyz", 0},
                      {"macro", 108}, {"iv", 117}, {"syslog", 119}, {"", 0}, {"*", 0}};
    // "prt" and "PRT" both give 2, so case does not matter. "wrl.gz" is looked up as a whole, dot
    // included, and unknown or empty text gives 0.
    for (const auto &e : extensions)
        EXPECT_EQ(CFI_ask_type_from_full_extension(e.text), e.type) << e.text;
    EXPECT_EQ(take(CFI_ask_full_extension(1)), "CKP");
    // A type without an extension gives an empty string and not null, which take would show as
    // "<null>".
    EXPECT_EQ(take(CFI_ask_full_extension(4)), "");
    EXPECT_EQ(take(CFI_ask_full_extension(108)), "MACRO");
    EXPECT_EQ(take(CFI_ask_descriptive_name(1)), "CKP File");
    EXPECT_EQ(take(CFI_ask_descriptive_name(2)), "Quorvelland Part Files");
    // Code 140 is outside the table. Whether that raises an internal error depends on the checking
    // level; when it does not, the result still has to be freed, so the lambda does it.
    int code = kv::catch_errors([] { SM_free(CFI_ask_descriptive_name(140)); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);

    // Of the names below, the test creates only "x.mdf" and "folder". The rest are judged without
    // a file behind them: "a.txt" gives 79, while "folder" gives 100 because it is a directory and
    // "missing" gives 0.
    std::ofstream("x.mdf") << "m";
    mkdir("folder", 0755);
    const struct {
        const char *name;
        int type;
        bool part;
        bool flintmoor;
    } names[] = {{"a.prt", 2, true, false},   {"a.PAR", 106, true, true},
                 {"a.psm", 107, true, true},  {"a.udf", 98, true, false},
                 {"a.bkm", 112, true, false}, {"a.txt", 79, false, false},
                 {"x.mdf", 26, false, false}, {"folder", 100, false, false},
                 {"missing", 0, false, false}, {"bad(name", 0, false, false}};
    for (const auto &n : names) {
        EXPECT_EQ(CFI_get_file_type(n.name), n.type) << n.name;
        // Comparing with 1 and 0 pins the exact return values and not just their truth.
        EXPECT_EQ(CFI_is_part_file_type(n.name), n.part ? 1 : 0) << n.name;
        EXPECT_EQ(CFI_is_flintmoor_file(n.name), n.flintmoor ? 1 : 0) << n.name;
    }
    // A name of 133 characters is reported as type 0 here, where functions that return a status
    // give -172.
    EXPECT_EQ(CFI_get_file_type(std::string(133, 'a').c_str()), 0);
}

TEST_F(CfiName, NameFunctions)
{
    const std::string long_spec(133, 'a');
    const std::string name31(31, 'n'), name30(30, 'n');
    // These two pointers are reused throughout the test. After each success take frees the string,
    // so the next call may overwrite the pointer without a leak.
    char *a = reinterpret_cast<char *>(1), *b = reinterpret_cast<char *>(1);

    // split and merge
    EXPECT_EQ(CFI_split_filespec("/w/part1.prt", 2, &a, &b), 0);
    EXPECT_EQ(take(a), "/w");
    EXPECT_EQ(take(b), "part1.prt");
    // A caller that does not want the directory may pass null for it. The missing extension of
    // type 2 is added to the name.
    EXPECT_EQ(CFI_split_filespec("/w/part1", 2, nullptr, &b), 0);
    EXPECT_EQ(take(b), "part1.prt");
    // Both pointers dangle after take. Any non-null value will do here: if they are null after the
    // failing call, that call must have written it.
    a = b = reinterpret_cast<char *>(1);
    EXPECT_EQ(CFI_split_filespec(long_spec.c_str(), 2, &a, &b), -172);
    EXPECT_EQ(a, nullptr); // out values are null unless the call succeeds
    EXPECT_EQ(b, nullptr);
    // A last component of 31 characters is refused as an invalid name here, while merging the same
    // name below gives -171.
    EXPECT_EQ(CFI_split_filespec(("/w/" + name31).c_str(), 0, &a, &b), CFI_INVALID_NAME);
    EXPECT_EQ(CFI_split_filespec("/w/*.prt", 2, &a, &b), CFI_INVALID_NAME);

    // 1002 is taken as type 2, which is why ".prt" is added.
    EXPECT_EQ(CFI_merge_filespec("/w", "part1", 1002, &a), 0); // multiples of 1000 ignored
    EXPECT_EQ(take(a), "/w/part1.prt");
    // With type 0 nothing is appended, so this checks the name length alone: 30 characters pass,
    // and 31 or none at all give -171.
    EXPECT_EQ(CFI_merge_filespec("/w", name30.c_str(), 0, &a), 0);
    EXPECT_EQ(take(a), "/w/" + name30);
    EXPECT_EQ(CFI_merge_filespec("/w", name31.c_str(), 0, &a), -171);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(CFI_merge_filespec("/w", "", 0, &a), -171);
    EXPECT_EQ(CFI_merge_filespec(long_spec.c_str(), "n", 0, &a), -172);
    EXPECT_EQ(CFI_merge_filespec("/w", "a|b", 0, &a), CFI_INVALID_NAME);

    // wildcards are allowed in the last component only
    EXPECT_EQ(CFI_split_wildcard("/w/*.prt", 2, &a, &b), 0);
    EXPECT_EQ(take(a), "/w");
    EXPECT_EQ(take(b), "*.prt");
    EXPECT_EQ(CFI_split_wildcard("/w*/x", 2, &a, &b), CFI_INVALID_NAME);
    EXPECT_EQ(CFI_merge_wildcard("/w", "p?rt", 2, &a), 0);
    // The type's extension is added to a pattern just as to a plain name.
    EXPECT_EQ(take(a), "/w/p?rt.prt");
    EXPECT_EQ(CFI_merge_wildcard("/w", name31.c_str(), 2, &a), -171);

    // extensions
    EXPECT_EQ(CFI_add_extension("part1.txt", 2, &a), 0);
    EXPECT_EQ(take(a), "part1.txt.prt");
    EXPECT_EQ(CFI_add_extension(long_spec.c_str(), 2, &a), -172);
    EXPECT_EQ(CFI_remove_extension("part1.PRT", 2, &a), 0);
    EXPECT_EQ(take(a), "part1");
    EXPECT_EQ(CFI_remove_extension("part1.mdf", -1, &a), 0); // the name's own type
    EXPECT_EQ(take(a), "part1");
    // The extension does not belong to type 2, so the name comes back unchanged and the call still
    // succeeds.
    EXPECT_EQ(CFI_remove_extension("part1.mdf", 2, &a), 0);
    EXPECT_EQ(take(a), "part1.mdf");
    EXPECT_EQ(CFI_remove_extension(long_spec.c_str(), 2, &a), -172);

    // expansion and simple names
    EXPECT_EQ(CFI_expand_filename("sub/../part1", 2, &a), 0);
    EXPECT_EQ(take(a), dir + "/part1.prt");
    EXPECT_EQ(CFI_expand_filename("bad(name", 2, &a), CFI_INVALID_NAME);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(CFI_get_simple_name("/w/part1.prt", 2, &a), 0);
    EXPECT_EQ(take(a), "part1");
    EXPECT_EQ(CFI_get_simple_name(long_spec.c_str(), 2, &a), -172);

    // unique names: the user's first four characters, a stamp and a counter
    char *u1 = nullptr, *u2 = nullptr;
    ASSERT_EQ(CFI_create_unique_filename(&u1), 0);
    ASSERT_EQ(CFI_create_unique_filename(&u2), 0);
    EXPECT_NE(std::string(u1), std::string(u2));
    // The result is a bare name without a directory part.
    EXPECT_EQ(std::strchr(u1, '/'), nullptr);
    SM_free(u1);
    SM_free(u2);
}

TEST_F(CfiName, ExistenceAndDeletion)
{
    std::ofstream("there.dat") << "x";
    mkdir("d", 0755);
    // 0 means the name exists, as a file or as a directory, and 1 means it does not. Other values
    // are errors, so the result must not be used as a plain truth value.
    EXPECT_EQ(CFI_ask_file_exist("there.dat"), 0);
    EXPECT_EQ(CFI_ask_file_exist("d"), 0);
    EXPECT_EQ(CFI_ask_file_exist("gone.dat"), 1);
    // A missing directory has its own code, apart from the 1 for a file missing from an existing
    // directory.
    EXPECT_EQ(CFI_ask_file_exist("nodir/gone.dat"), CFI_DIRECTORY_NOT_FOUND);
    EXPECT_EQ(CFI_ask_file_exist(std::string(133, 'a').c_str()), -172);
    EXPECT_EQ(CFI_ask_file_exist("bad(name"), CFI_INVALID_NAME);
    EXPECT_EQ(CFI_delete_file(std::string(133, 'a').c_str(), 0), -172);
    EXPECT_EQ(CFI_delete_file("there", 87), 0); // the type's extension is added
    EXPECT_EQ(CFI_ask_file_exist("there.dat"), 1);
    EXPECT_EQ(CFI_delete_file("gone.dat", 0), CFI_FILE_NOT_FOUND);
}

TEST_F(CfiName, TemporaryDirectoryIsCachedOnceSet)
{
    // The fixture's environment decides the first answer, which has to be dir. The steps below
    // depend on this order: the value is cached here, and only CFI__reset_names drops it.
    const char *first = CFI_ask_temporary_directory();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), dir);
    setenv("KVII_TMP_DIR", "/elsewhere", 1);
    // This compares pointers, not text: the very same string has to come back although the
    // variable has changed.
    EXPECT_EQ(CFI_ask_temporary_directory(), first); // kept for the session
    EXPECT_EQ(std::string(UD__temporary_directory()), dir);

    CFI__reset_names();
    unsetenv("KVII_TMP_DIR");
    // A null answer is not cached. That is why the value set next is picked up without another
    // reset.
    EXPECT_EQ(CFI_ask_temporary_directory(), nullptr); // asked again while unset
    setenv("KVII_TMP_DIR", "/later", 1);
    ASSERT_NE(CFI_ask_temporary_directory(), nullptr);
    EXPECT_EQ(std::string(CFI_ask_temporary_directory()), "/later");
}

TEST_F(CfiName, FileSystemType)
{
    int type = -1;
    // The volume differs from machine to machine, so only the range 0 to 6 is checked. Later calls
    // are compared with this answer.
    EXPECT_EQ(CFI_ask_file_system_type(dir.c_str(), &type), 0);
    EXPECT_GE(type, 0);
    EXPECT_LE(type, 6);
    int same = -1;
    // a name that does not exist yet lies on its directory's volume
    EXPECT_EQ(CFI_ask_file_system_type((dir + "/not/yet/there").c_str(), &same), 0);
    EXPECT_EQ(same, type);
    EXPECT_EQ(CFI_ask_file_system_type("relative-missing", &same), 0);
    EXPECT_EQ(same, type);
    // /proc is a volume of no known kind: 0, noted in the log
    EXPECT_EQ(CFI_ask_file_system_type("/proc/self", &type), 0);
    EXPECT_EQ(type, 0);

    // The position in this list is the type code, so the order matters: 1 is "nfs" and 6 is
    // "unix".
    const char *texts[] = {"unknown", "nfs", "ntfs", "fat", "fat32", "cd", "unix"};
    for (int i = 0; i < 7; ++i) {
        const char *text = nullptr;
        EXPECT_EQ(CFI_ask_file_system_type_string(i, &text), 0);
        EXPECT_STREQ(text, texts[i]);
    }
    const char *text = nullptr;
    // Codes just outside 0 to 6 still give a printable text.
    CFI_ask_file_system_type_string(7, &text);
    EXPECT_STREQ(text, "???");
    CFI_ask_file_system_type_string(-1, &text);
    EXPECT_STREQ(text, "???");
}

} // namespace
