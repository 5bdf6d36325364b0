// Shared image loader: the search order and suffix, records and reference counts, the errors
// and their texts, the ldr_ interface and its statuses, the environment hooks, the delay-load
// hook, and an error raised while a library initialises.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <torvo/ldr.h>
#include <torvo/sys.h>

#include "tests/tools/kv_test_support.h"

/* Called by the test library's initialisation when LDR_TEST_RAISE is set. */
extern "C" __attribute__((visibility("default"))) void ldr_test_raise()
{
    // C linkage and default visibility let the loaded library refer to this function by its plain
    // name. The error starts inside the library's initialiser, while the load is still under way.
    KV_RAISE(1500, "raised while the library initialises");
}

namespace {

namespace fs = std::filesystem;

char program[] = "ldrtest";
// Laid out like the arguments of main: one name, then the closing null pointer.
char *test_argv[] = {program, nullptr};

// Each test gives its copies of the one plugin names of their own. A name that is already loaded
// gets its existing record back, so a reused name could answer with the library of an earlier
// test.
class Ldr : public testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_cmain(1, test_argv);
        // These variables steer the search and the plugin. Values left by the shell or by an
        // earlier test would change which file is found.
        for (const char *v : {"KVII_LIB_PATH", "KVII_SHARE", "KVII_BASE_DIR", "LDR_TEST_RAISE",
                              "LDR_TEST_VERSION"})
            unsetenv(v);
        dir_ = kvtest::make_dir("libraries");
    }

    /* Copies the test library to dir_/relative and returns the full path. */
    std::string place(const std::string &relative)
    {
        const fs::path to = fs::path(dir_) / relative;
        fs::create_directories(to.parent_path());
        // Real copies are needed, not symbolic links: loaded_from resolves links, so all links to
        // the plugin would look like the same file. Overwriting lets a test place the same file
        // again.
        fs::copy_file(KV_LDR_PLUGIN, to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    /* The file a record's library was loaded from. */
    static std::string loaded_from(const LDR_image_t *image)
    {
        // Takes the address of a function known to be in the plugin and asks dladdr which file it
        // was mapped from. On failure the result is empty, which matches no expected path.
        Dl_info info{};
        void *symbol = dlsym(image->handle, "ldr_test_value");
        if (!symbol || !dladdr(symbol, &info))
            return "";
        // The canonical form removes doubled slashes and links, so paths that are spelled
        // differently compare equal.
        return fs::canonical(info.dli_fname).string();
    }

    std::string dir_;
};

TEST_F(Ldr, ImagesAlongTheLibraryPathWithTheSuffix)
{
    const std::string second = place("b/lib_one.so");
    // Only the last entry holds lib_one. The search has to pass a directory without it and the
    // empty entry, and cope with the trailing slash.
    setenv("KVII_LIB_PATH", (dir_ + "/a::" + dir_ + "/b/").c_str(), 1); // an empty entry
    LDR_image_t *image = LDR_load_image("lib_one", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(loaded_from(image), fs::canonical(second).string());
    // The record keeps the name as it was asked for, without the suffix or the directory.
    EXPECT_STREQ(image->name, "lib_one");
    EXPECT_EQ(image->kind, 0);
    EXPECT_EQ(image->reference_count, 1);

    // The first directory that holds the file wins.
    const std::string first = place("a/lib_two.so");
    place("b/lib_two.so");
    EXPECT_EQ(loaded_from(LDR_load_image("lib_two", 0)), fs::canonical(first).string());

    // The executable's directory comes before the path.
    place("a/ldr_beside_exe.so");
    // The test does not create this file: it must already lie beside the test executable. The copy
    // in a, which is still on the library path, has to lose against it.
    const std::string beside = fs::canonical("/proc/self/exe").parent_path() / "ldr_beside_exe.so";
    EXPECT_EQ(loaded_from(LDR_load_image("ldr_beside_exe", 0)), beside);
}

TEST_F(Ldr, BaseDirectorySubDirectoriesAndAbsoluteNames)
{
    // KVII_LIB_PATH is unset at this point, so the first two loads can succeed only through the
    // base directory.
    setenv("KVII_BASE_DIR", (dir_ + "/base").c_str(), 1);
    const std::string in_kvii = place("base/kvii/lib_base.so");
    EXPECT_EQ(loaded_from(LDR_load_image("lib_base", 0)), fs::canonical(in_kvii).string());

    // sub/lib: lib.so along the path first, then base/sub/lib.so.
    const std::string below = place("base/sub/lib_sub.so");
    EXPECT_EQ(loaded_from(LDR_load_image("sub/lib_sub", 0)), fs::canonical(below).string());
    const std::string on_path = place("path/lib_sub2.so");
    // Both places now hold the library, so the result shows the order and not merely that the file
    // can be found.
    place("base/sub/lib_sub2.so");
    setenv("KVII_LIB_PATH", (dir_ + "/path").c_str(), 1);
    EXPECT_EQ(loaded_from(LDR_load_image("sub/lib_sub2", 0)), fs::canonical(on_path).string());

    const std::string absolute = place("abs/lib_abs.so");
    // An absolute name gets the suffix too: abs/lib_abs is asked for and abs/lib_abs.so is loaded.
    LDR_image_t *image = LDR_load_image((dir_ + "/abs/lib_abs").c_str(), 0);
    EXPECT_EQ(loaded_from(image), fs::canonical(absolute).string());

    kvtest::Raised r = kvtest::raised([&] { LDR_load_image((dir_ + "/abs/none").c_str(), 0); });
    EXPECT_EQ(r.code, LDR_ERR_NOT_FOUND);
    // The text repeats the name as given, so the suffix that was tried does not appear in it.
    EXPECT_EQ(r.message, "Could not find image " + dir_ + "/abs/none");
}

TEST_F(Ldr, ModulesAreFoundByTheirOwnNameAlongTheSharePath)
{
    const std::string module = place("share/MyModule");
    setenv("KVII_SHARE", (dir_ + "/share").c_str(), 1);
    kvtest::Raised r = kvtest::raised([] { LDR_load_image("MyModule", 0); });
    EXPECT_EQ(r.code, LDR_ERR_NOT_FOUND) << "an image gets the suffix";

    place("share/mymodule");
    // Kind 1 looks for the bare file name. Two files now differ only in case, and the path check
    // below proves that the lower-case one was taken.
    LDR_image_t *image = LDR_load_image("mymodule", 1);
    EXPECT_EQ(loaded_from(image), fs::canonical(dir_ + "/share/mymodule").string());

    // The delay-load hook answers the module's handle for notification 1, by the name
    // lower-cased and cut at its first '.'.
    LDR_delay_load_info_t info{};
    info.library_name = "MyModule.DLL";
    // "MyModule.DLL" becomes "mymodule", the name of the record loaded above, so its handle comes
    // back. A module that is not loaded gives null instead of an error.
    EXPECT_EQ(__pfnDliNotifyHook(1, &info), image->handle);
    EXPECT_EQ(__pfnDliNotifyHook(2, &info), nullptr);
    info.library_name = "other.dll";
    EXPECT_EQ(__pfnDliNotifyHook(1, &info), nullptr);
}

TEST_F(Ldr, ReferenceCountsAndForcedUnload)
{
    place("a/lib_count.so");
    setenv("KVII_LIB_PATH", (dir_ + "/a").c_str(), 1);
    LDR_image_t *image = LDR_load_image("lib_count", 0);
    EXPECT_EQ(LDR_load_image("lib_count", 0), image);
    EXPECT_EQ(image->reference_count, 2);
    LDR_unload_image(image, 0);
    EXPECT_EQ(image->reference_count, 1);
    // The ordinary unload took away one of two references, so the library stayed loaded and the
    // same record is found again.
    EXPECT_EQ(LDR_load_image("lib_count", 0), image);
    EXPECT_EQ(image->reference_count, 2);
    LDR_unload_image(image, 1); // forced: freed at once
    // The forced unload ended the record although two references were held, so image must not be
    // used from here on. A count of 1 shows a new record; comparing pointers would not, as the
    // address may be reused.
    LDR_image_t *again = LDR_load_image("lib_count", 0);
    EXPECT_EQ(again->reference_count, 1);
    LDR_unload_image(again, 0);
}

TEST_F(Ldr, RaisedErrorsAndTheirTexts)
{
    kvtest::Raised r = kvtest::raised([] { LDR_load_image("nosuch", 0); });
    EXPECT_EQ(r.code, LDR_ERR_NOT_FOUND);
    EXPECT_EQ(r.message, "Could not find image nosuch");

    // A file that is no library: dlopen's own text.
    fs::create_directories(dir_ + "/a");
    const std::string junk = dir_ + "/a/lib_junk.so";
    kvtest::write_file(junk, "this is not a shared library\n");
    // The test provokes the same failure itself to learn the system's wording. The text is copied
    // at once, because the next dl call may replace it.
    ASSERT_EQ(dlopen(junk.c_str(), RTLD_NOW), nullptr);
    const std::string why = dlerror();
    setenv("KVII_LIB_PATH", (dir_ + "/a").c_str(), 1);
    r = kvtest::raised([] { LDR_load_image("lib_junk", 0); });
    EXPECT_EQ(r.code, LDR_ERR_NOT_FOUND);
    // Only the first 256 characters of the system's text are taken into the message. The code is
    // the same as for a missing file, so the texts alone tell the two failures apart.
    EXPECT_EQ(r.message, "Failed to load module '" + junk + "' - " + why.substr(0, 256));

    place("a/lib_sym.so");
    LDR_image_t *image = LDR_load_image("lib_sym", 0);
    auto value = reinterpret_cast<int (*)()>(LDR_find_symbol(image, "ldr_test_value"));
    EXPECT_EQ(value(), 42);
    r = kvtest::raised([&] { LDR_find_symbol(image, "no_such_symbol"); });
    EXPECT_EQ(r.code, 65); // error number 0 is the internal error
    EXPECT_EQ(r.message, "Symbol no_such_symbol not found");
}

TEST_F(Ldr, ModuleVersions)
{
    place("a/lib_version.so");
    setenv("KVII_LIB_PATH", (dir_ + "/a").c_str(), 1);
    setenv("LDR_TEST_VERSION", "16005", 1);
    EXPECT_EQ(LDR_load_module("lib_version", "plugin_module", 16003), 7);
    // A version is refused on both sides: 15999 is below the expected 16003 and 17000 is too far
    // above it, while 16005 passed. The wording is "Old version" in both cases.
    for (const char *reported : {"15999", "17000"}) {
        setenv("LDR_TEST_VERSION", reported, 1);
        kvtest::Raised r =
            kvtest::raised([] { LDR_load_module("lib_version", "plugin_module", 16003); });
        EXPECT_EQ(r.code, LDR_ERR_OLD_VERSION);
        EXPECT_EQ(r.message, std::string("Old version (") + reported +
                                 ") of lib_version found.  Expected version 16003");
    }
    EXPECT_EQ(ldr_load_module("lib_version", 20), 41);
}

int perror_calls = 0;
std::string perror_text;

TEST_F(Ldr, OlderInterfaceStatuses)
{
    setenv("KVII_SHARE", (dir_ + "/share").c_str(), 1);
    // -1 is none of the statuses, so a call that failed to store one would be noticed.
    int status = -1;
    EXPECT_EQ(ldr_load("absent", "ldr_test_value", &status), nullptr);
    EXPECT_EQ(status, LDR_STATUS_NOT_FOUND);
    // The lambda captures nothing, since it has to convert to a plain function pointer; that is
    // why it records into globals. Its 17 lets the test see that ldr_perror passes on the
    // callback's own answer.
    auto record = [](const char *text) {
        ++perror_calls;
        perror_text = text;
        return 17;
    };
    EXPECT_EQ(ldr_perror(record), 17);
    EXPECT_EQ(perror_text, "Cannot find image 'absent'");
    EXPECT_EQ(ldr_perror(record), 0) << "the text is cleared";
    EXPECT_EQ(perror_calls, 1);

    // An error while loading: its text, status 1.
    fs::create_directories(dir_ + "/share");
    kvtest::write_file(dir_ + "/share/broken", "junk");
    EXPECT_EQ(ldr_load("broken", "x", &status), nullptr);
    EXPECT_EQ(status, LDR_STATUS_LOAD_ERROR);
    EXPECT_EQ(ldr_perror(record), 17);
    // Compares only the start of the text, as the rest comes from the system.
    EXPECT_EQ(perror_text.rfind("Failed to load module '" + dir_ + "/share/broken' - ", 0), 0u)
        << perror_text;

    // The name as given, no suffix; the Fortran-callable spelling is tried second.
    place("share/plug");
    void *f = ldr_load("plug", "fortran_only", &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reinterpret_cast<int (*)()>(f)(), 5);
    void *value = ldr_load("plug", "ldr_test_value", &status);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(value)(), 42);

    // A missing symbol: status 2, and an image this call loaded is unloaded again.
    ldr_unload("plug");
    EXPECT_EQ(ldr_load("plug", "no_such_symbol", &status), nullptr);
    EXPECT_EQ(status, LDR_STATUS_NO_SYMBOL);
    kvtest::Raised r = kvtest::raised([] { LDR_load_image("plug", 0); });
    EXPECT_EQ(r.code, LDR_ERR_NOT_FOUND) << "no record of kind 0 named plug is left";

    // Switched off: a function that returns 0, status 0.
    EXPECT_EQ(ldr_is_enabled(), 1);
    ldr_enable(0);
    EXPECT_EQ(ldr_is_enabled(), 0);
    status = -1;
    void *stub = ldr_load("absent", "anything", &status);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reinterpret_cast<int (*)()>(stub)(), 0);
    // The switch is global and outlasts this test. Left off, later calls of ldr_load would get the
    // stub.
    ldr_enable(1);
}

std::vector<std::string> hook_calls;

TEST_F(Ldr, EnvironmentHooksAroundEveryLoad)
{
    place("a/lib_hooks.so");
    place("a/lib_hooks2.so");
    setenv("KVII_LIB_PATH", (dir_ + "/a").c_str(), 1);
    // Static so that the captureless lambda below can read it. Changing it later changes what the
    // registered hook answers.
    static int answer = 0;
    LMLDR_ask_env_fn_t ask = [] {
        hook_calls.push_back("ask");
        return answer;
    };
    LMLDR_set_env_fn_t set = [](int v) { hook_calls.push_back("set " + std::to_string(v)); };
    EXPECT_EQ(LMLDR__register_ask_env_fp(ask), ask);
    EXPECT_EQ(LMLDR__register_set_env_fp(set), set);
    LDR_load_image("lib_hooks", 0);
    // With the answer 0 the value is set to 2 and then put back to 0. With the answer 1 there is
    // no 2, only a final set to 1, so the last value set is the one that ask gave.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"ask", "set 2", "set 0"}));
    hook_calls.clear();
    answer = 1;
    // Uses a second library because lib_hooks already has a record and would not need loading
    // again.
    LDR_load_image("lib_hooks2", 0);
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"ask", "set 1"}));
    // Registered hooks stay in force, so they are taken out before other tests load anything.
    LMLDR__register_ask_env_fp(nullptr);
    LMLDR__register_set_env_fp(nullptr);
}

TEST_F(Ldr, SuccessfulLoadsAreLoggedInCheckingMode)
{
    const std::string path = place("a/lib_logged.so");
    setenv("KVII_LIB_PATH", (dir_ + "/a").c_str(), 1);
    LDR_load_image("lib_logged", 0);
    const std::string log = kvtest::read_file(ERROR_ask_system_log());
    const bool logged = log.find("Successfully loaded dynamic module " + path + "\n") != std::string::npos;
    // Compares both ways: the line must be there from level 1 on, and must be absent at level 0.
    EXPECT_EQ(logged, MACH__checking_level >= 1) << log;
}

TEST_F(Ldr, AnErrorInALibrarysInitialisationEndsTheProcess)
{
    // In this style the child process starts the program anew and runs this test from its
    // beginning, so SetUp and place run there a second time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    place("a/lib_raise.so");
    setenv("KVII_LIB_PATH", (dir_ + "/a").c_str(), 1);
    // raised() would catch an error that got out of the loader, and exit(0) would follow. Exit
    // status 1 therefore shows that the loader itself ended the process.
    EXPECT_EXIT(
        {
            // Notes are also echoed to standard error, where the death test reads them.
            ERROR_set_note_handler([](const char *, int, const char *format, va_list args) {
                std::vfprintf(stderr, format, args);
            });
            setenv("LDR_TEST_RAISE", "1", 1);
            kvtest::raised([] { LDR_load_image("lib_raise", 0); });
            std::exit(0); // not reached: the guard must never see the error
        },
        testing::ExitedWithCode(1),
        "Library loading failed \\(C\\+\\+ global constructors likely cause\\)");
}

} // namespace
