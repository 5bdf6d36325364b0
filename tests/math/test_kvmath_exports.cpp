/* libkvmath.so exports exactly the names of the export lists, its blocks are default-visibility
   data of the specified sizes, and a program that writes the block by position and calls
   sys21_ through the shared library gets the tolerance table. */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Examines the built shared library from outside, first with the symbol tools and then by loading
// it. run starts a tool and collects what it prints, and defined_symbols turns the output of nm
// into a table that the name and size tests read. The last test calls through looked-up addresses,
// so it depends on the exported names and on byte positions in the block, not on any header.
// environ is declared here because POSIX leaves that to the program.
extern char **environ;

namespace {

const std::string kLibrary = std::string(KV_BUILD_DIR) + "/libkvmath.so";
const std::string kList = std::string(KV_BUILD_DIR) + "/kvmath.exports.txt";

/* Runs a program with an argument vector and returns its standard output. */
std::string run(const std::vector<std::string> &args, int *status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe; the read end is closed in the
    // child, which has no use for it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    // The vector holds pointers into the strings of args, which must outlive the spawn, and needs
    // the closing null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end before reading; while it is open, read would
    // never report the end of the output.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // The output is drained before waiting. A child that fills the pipe blocks until someone
    // reads, so waiting first could hang on a long symbol list.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    *status = -1;
    // posix_spawnp returns its error instead of setting errno. If nothing was started there is no
    // child to wait for, and the status stays -1.
    if (rc == 0)
        waitpid(pid, status, 0);
    return out;
}

/* Defined dynamic symbols: name -> (type letter, size). */
std::map<std::string, std::pair<char, unsigned long>> defined_symbols()
{
    int status;
    std::string out = run({"nm", "-D", "-S", "--defined-only", kLibrary}, &status);
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::pair<char, unsigned long>> symbols;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w)
            f.push_back(w);
        // A line with a size has address, size, type and name, the size in hexadecimal: 0...20
        // becomes 32. Symbols without a size have three fields and are recorded with 0.
        if (f.size() == 4)
            symbols[f[3]] = {f[2][0], std::stoul(f[1], nullptr, 16)};
        else if (f.size() == 3)
            symbols[f[2]] = {f[1][0], 0};
    }
    return symbols;
}

TEST(KvmathExports, ExactlyTheListedNames)
{
    std::ifstream list(kList);
    ASSERT_TRUE(list) << kList;
    std::set<std::string> expected;
    for (std::string name; std::getline(list, name);)
        if (!name.empty())
            expected.insert(name);
    // Keeps an empty or truncated list from passing as a valid one.
    ASSERT_GT(expected.size(), 100u);
    std::set<std::string> actual;
    for (const auto &[name, info] : defined_symbols())
        actual.insert(name);
    for (const std::string &name : expected)
        EXPECT_TRUE(actual.count(name)) << "not exported: " << name;
    for (const std::string &name : actual)
        EXPECT_TRUE(expected.count(name)) << "exported but not listed: " << name;
}

TEST(KvmathExports, BlocksAreDataOfTheirSizes)
{
    auto symbols = defined_symbols();
    const std::pair<const char *, unsigned long> blocks[] = {
        {"acom_", 5256}, {"srfc1_", 96}, {"spint_", 304}, {"pxsfac_", 16}};
    for (const auto &[name, size] : blocks) {
        ASSERT_TRUE(symbols.count(name)) << name;
        // B is zero-initialized and D initialized data; the capital letter means the symbol is
        // global.
        EXPECT_TRUE(symbols[name].first == 'B' || symbols[name].first == 'D') << name;
        EXPECT_EQ(symbols[name].second, size) << name;
    }
}

TEST(KvmathExports, LinksAgainstLibtorvo)
{
    int status;
    std::string out = run({"readelf", "-d", kLibrary}, &status);
    EXPECT_NE(out.find("[libtorvo.so]"), std::string::npos) << out;
}

TEST(KvmathExports, ConsoleStartThroughTheSharedLibrary)
{
    // RTLD_NOW resolves undefined functions at loading, so a missing one fails here and not in a
    // later call.
    void *lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto *block = static_cast<char *>(dlsym(lib, "acom_"));
    auto sys21 = reinterpret_cast<void (*)(void)>(dlsym(lib, "sys21_"));
    auto length_tol = reinterpret_cast<double (*)(void)>(dlsym(lib, "EQ_ask_length_tolerance"));
    ASSERT_NE(block, nullptr);
    ASSERT_NE(sys21, nullptr);
    ASSERT_NE(length_tol, nullptr);
    const int precision = 1;
    const double scale = 1.0;
    // Both inputs must be in the block before sys21_ runs, since it works without arguments.
    // Offsets count bytes from the start of the block.
    std::memcpy(block + 4904, &precision, sizeof precision); /* GCA(31) */
    std::memcpy(block + 1040, &scale, sizeof scale);          /* MEC */
    sys21();
    double tol[8];
    std::memcpy(tol, block + 1120, sizeof tol);
    EXPECT_EQ(tol[0], 1e-10);
    EXPECT_EQ(tol[1], 1e-10);
    EXPECT_EQ(tol[2], 1e-10 * 1e-10);
    // Written as the same products and not as 1e-12, because the comparison is exact and the
    // literal could differ in the last bit.
    EXPECT_EQ(tol[7], 1e-10 * 1e-10 * 1e8);
    EXPECT_EQ(length_tol(), 1e-10);
    dlclose(lib);
}

} // namespace
