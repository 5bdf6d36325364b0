// Compound files in a program linked to libtorvo.so: libgsf is not loaded at start-up, only when
// the first compound file is opened, from the private module beside libtorvo.so; a libtorvo.so
// without its module fails every open as an unreadable (or unwritable) file, and never crashes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <torvo/cfi_storage.h>
#include <torvo/error.h>
#include <torvo/fm.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "tools/kv_fs_support.h"
#include "tools/kv_test_support.h"

extern "C" CFI_storage_t *c_open_storage_file(const char *name, const char *mode, int *code);

namespace {

std::string real(const std::string &path)
{
    char *r = realpath(path.c_str(), nullptr);
    const std::string out = r ? r : "";
    std::free(r);
    return out;
}

constexpr char kChildVariable[] = "KV_STG_MODULE_CHILD";
constexpr int kReadFault = 1021030;  /* storage failure 0x1e */
constexpr int kWriteFault = 1021029; /* storage failure 0x1d */

/* The basics, the error system (its log in the private folder) and the file manager. */
void start(const char *log)
{
    setenv("cwd", kvtest::tmp_dir().c_str(), 1);
    SYS_init_basics();
    ERROR_set_system_log(log);
    ERROR_init_module();
    int status = -1;
    fm1900_(&status);
}

/* The first mapped file of this process whose name holds the text, its real path; "" for none. */
std::string mapped(const char *text)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(text) != std::string::npos && line.find('/') != std::string::npos)
            return real(line.substr(line.find('/')));
    return "";
}

/* The libtorvo.so this program runs with. */
std::string libtorvo_path()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&CFI_open_storage_file), &info) == 0 || !info.dli_fname)
        return "";
    return info.dli_fname;
}

/* Run by the child (a copy of libtorvo.so without its module comes first on the library path):
   opens the file in a reading and in a creating mode; prints each failure code and message. */
int child(const char *directory)
{
    start("child.syslog");
    const std::string existing = std::string(directory) + "/made.stg";
    const std::string fresh = std::string(directory) + "/fresh.stg";
    for (const auto &[name, mode] : {std::pair{existing, "R"}, std::pair{existing, "W"},
                                     std::pair{fresh, "N"}}) {
        int code = 0;
        CFI_storage_t *h = c_open_storage_file(name.c_str(), mode, &code);
        char message[ERROR_MESSAGE_SIZE] = "";
        if (!h) {
            ERROR_ask_last_error(nullptr, nullptr, message);
            ERROR_acknowledge_handled();
        }
        std::printf("%s %d %s|%s\n", mode, code, h ? "open" : "refused", message);
    }
    std::fflush(stdout);
    return 0;
}

/* The child's part of this program, run before any test when the variable is set. */
const int kChild = [] {
    if (const char *directory = std::getenv(kChildVariable))
        std::_Exit(child(directory));
    return 0;
}();

TEST(StgModule, LibgsfLoadsFromBesideLibtorvoAtTheFirstOpen)
{
    start("parent.syslog");
    const std::string lib = libtorvo_path();
    ASSERT_EQ(lib.front(), '/') << lib;
    const std::string folder = lib.substr(0, lib.rfind('/') + 1);
    EXPECT_EQ(mapped("libgsf"), "");
    EXPECT_EQ(mapped("libtorvo_stg"), "");

    const std::string name = kvtest::tmp("made.stg");
    int code = -1;
    CFI_storage_t *root = c_open_storage_file(name.c_str(), "N", &code);
    ASSERT_NE(root, nullptr) << code;
    EXPECT_NE(mapped("libgsf"), "");
    EXPECT_EQ(mapped("libtorvo_stg"), real(folder + "libtorvo_stg.so"));
    CFI_storage_t *sub = CFI_open_storage(root, "Inside", "N");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(CFI_close_storage(sub), 0);
    EXPECT_EQ(CFI_close_storage(root), 0);

    root = c_open_storage_file(name.c_str(), "R", &code);
    ASSERT_NE(root, nullptr) << code;
    CFI_storage_entry_t *entries = nullptr;
    ASSERT_EQ(CFI_ask_storage_contents(root, &entries), 1);
    EXPECT_EQ(entries[0].kind, 0);
    EXPECT_STREQ(entries[0].name, "Inside");
    SM_free(entries);
    EXPECT_EQ(CFI_close_storage(root), 0);
}

TEST(StgModule, WithoutItsModuleEveryOpenFailsAsAFaultOfTheFile)
{
    start("parent.syslog");
    /* a compound file to open, made with the module */
    int code = -1;
    CFI_storage_t *root = c_open_storage_file(kvtest::tmp("made.stg").c_str(), "N", &code);
    ASSERT_NE(root, nullptr) << code;
    ASSERT_EQ(CFI_close_storage(root), 0);
    const std::string before = kvtest::read_file(kvtest::tmp("made.stg"));

    /* libtorvo.so alone in a folder of its own, found first by the child */
    const std::string lone = kvtest::make_dir("lone");
    const std::string copy = lone + "/libtorvo.so";
    kvtest::write_file(copy, kvtest::read_file(libtorvo_path()));
    setenv("LD_LIBRARY_PATH", lone.c_str(), 1);
    setenv(kChildVariable, kvtest::tmp_dir().c_str(), 1);
    int status = 0;
    char self[4096] = "";
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string out = kvtest::run_program({self}, &status);
    unsetenv(kChildVariable);
    unsetenv("LD_LIBRARY_PATH");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;

    const std::string made = kvtest::tmp("made.stg"), fresh = kvtest::tmp("fresh.stg");
    EXPECT_EQ(out, "R " + std::to_string(kReadFault) + " refused|Structured storage failed opening storage file " + made + "\n" +
                   "W " + std::to_string(kReadFault) + " refused|Structured storage failed opening storage file " + made + "\n" +
                   "N " + std::to_string(kWriteFault) + " refused|Structured storage failed opening storage file " + fresh + "\n");
    EXPECT_FALSE(kvtest::exists(fresh));
    EXPECT_EQ(kvtest::read_file(made), before);
    const std::string log = kvtest::read_file(kvtest::tmp("child.syslog"));
    EXPECT_NE(log.find("Compound files unavailable: " + lone + "/libtorvo_stg.so"), std::string::npos)
        << log;
}

} // namespace
