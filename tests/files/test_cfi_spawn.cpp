// Process spawning: program choice, argument vectors, waiting, forgetting (no zombie left),
// tracking and polling, exit statuses, the return-status file and CFI_system. The test
// program doubles as the child: started with KV_SPAWN_CHILD set, it plays the role named
// there before main runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <torvo/cfi.h>
#include <torvo/sys.h>

#include "files/files_fixture.h"
#include "files/ud_internal.h"
#include "foundation/error_internal.h"

namespace {

using namespace filestest;

// Looks for the path every 10 milliseconds, seconds * 100 times, so the default of 20 makes 2000
// attempts. It tests existence only, so a writer must let the file appear under its final name
// once it is complete.
bool wait_for(const std::string &path, int seconds = 20)
{
    for (int i = 0; i < seconds * 100; ++i) {
        if (exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/* The child's roles: "exit:N", "return:TEXT", "args:FILE" (its arguments, one a line),
   "wait:FILE" (runs until FILE appears), "signal" (kills itself). */
int child_role()
{
    // An ordinary run has no role and returns 0, so the tests go ahead. With a role, each branch
    // ends in _exit, and neither main nor the static destructors run.
    const char *role = std::getenv("KV_SPAWN_CHILD");
    if (!role)
        return 0;
    std::string r = role;
    // Removed before the role is played, so that a program started from here would not inherit it.
    unsetenv("KV_SPAWN_CHILD");
    if (r.rfind("exit:", 0) == 0)
        _exit(std::atoi(r.c_str() + 5));
    // rfind with position 0 is a prefix test, and the offset into c_str() skips the prefix: 7
    // characters for "return:".
    if (r.rfind("return:", 0) == 0) {
        // The role runs before main, so what fm2350_ needs has to be initialised here first.
        SYS_init_basics();
        CFI__init();
        CMSG text{};
        CMSG_convert_c_to_cmsg(r.c_str() + 7, &text);
        // Starts non-zero so that a status left unwritten ends as exit code 3 and not as success.
        int status = 1;
        fm2350_(&text, &status);
        _exit(status == 0 ? 0 : 3);
    }
    if (r.rfind("args:", 0) == 0) {
        // Written under a temporary name, because the test may be polling for the final one and
        // would otherwise read half a file.
        std::ofstream out(r.substr(5) + ".tmp");
        // No argv is at hand this early, so the arguments come from /proc, where each one ends
        // with a NUL byte.
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(cmdline)), {});
        bool first = true;
        // For "prog\0a\0\0" the loop skips "prog", writes "a", then writes an empty line for the
        // empty argument, and stops at position 8. Empty arguments therefore stay visible in the
        // output.
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\0', at);
            if (!first)
                out << all.substr(at, end - at) << "\n";
            first = false;
            at = end + 1;
        }
        // Closing flushes the text. It must come before the rename, and _exit would not flush the
        // stream.
        out.close();
        rename((r.substr(5) + ".tmp").c_str(), r.substr(5).c_str());
        _exit(0);
    }
    if (r.rfind("wait:", 0) == 0) {
        // Waits up to 60 seconds, longer than the tests' own 20, and ends with 9 if the file never
        // appears.
        _exit(wait_for(r.substr(5), 60) ? 0 : 9);
    }
    // SIGKILL cannot be caught, so the child ends by a signal and has no exit code of its own.
    if (r == "signal")
        raise(SIGKILL);
    // A misspelt role ends with 99 instead of running the tests inside the child.
    _exit(99);
}
// Initialising this variable is what runs the role, before main. In the parent it is simply 0.
const int kChildRole = child_role();

// readlink adds no terminator, so one byte of the buffer is held back for it. A failed call gives
// an empty path.
std::string self_path()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    return path;
}

// What fm2300_ reports for one start. The initial -99 is a value the tests never expect, so an
// output that was not written shows up as a failure.
struct Start {
    int pid = -1;
    int exit_status = -99;
    int status = -99;
};

// Starts programs through fm2300_, with the test program itself as the usual child. Each test
// begins with an empty argument list.
class CfiSpawn : public FileLayerTest {
protected:
    void SetUp() override
    {
        (void)kChildRole;
        setenv("TMPDIR", kvtest::tmp_dir().c_str(), 1);
        // A fatal failure inside a called function ends only that function; this macro makes it
        // end the set-up here too.
        ASSERT_NO_FATAL_FAILURE(FileLayerTest::SetUp());
        int status = 1;
        // The argument list belongs to the process and outlives a start, so arguments left by an
        // earlier test have to be cleared.
        fm2310_(&status);
    }
    /* Starts the test program itself in a role. */
    Start start(int mode, const std::string &role)
    {
        // The child takes its role from the environment it inherits, so the variable is set only
        // around the start. Left set, it would also reach programs started later.
        setenv("KV_SPAWN_CHILD", role.c_str(), 1);
        Start s = start_program(mode, self_path());
        unsetenv("KV_SPAWN_CHILD");
        return s;
    }
    // The mode has two parts, as the tests use it. The last digit, 1 to 5, chooses how the program
    // is found. The hundreds say what happens next: 0 waits for the end, 1 forgets the child and 2
    // tracks it. So 203 is choice 3, tracked.
    Start start_program(int mode, const std::string &name)
    {
        Start s;
        CMSG n = cm(name), second{};
        fm2300_(&mode, &n, &second, &s.pid, &s.exit_status, &s.status);
        return s;
    }
    void script(const std::string &path, const std::string &body)
    {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // and no longer open for writing when it is run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }
};

TEST_F(CfiSpawn, WaitReportsTheExitStatusTheSameEveryTime)
{
    // The reported status is not the raw exit code: 0 becomes 1, and any other code or a signal
    // becomes -1.
    const struct {
        const char *role;
        int exit_status;
    } cases[] = {{"exit:0", 1}, {"exit:3", -1}, {"exit:2", -1}, {"exit:255", -1}, {"signal", -1}};
    for (const auto &c : cases) {
        Start s = start(3, c.role);
        EXPECT_EQ(s.status, 0) << c.role;
        EXPECT_GT(s.pid, 0) << c.role;
        EXPECT_EQ(s.exit_status, c.exit_status) << c.role;
        // Asking does not use the record up, so repeated calls give the same answer until fm2301_
        // removes it.
        for (int again = 0; again < 2; ++again) {
            int exit_status = -99, status = -99;
            fm2340_(&s.pid, &exit_status, &status);
            EXPECT_EQ(status, 0) << c.role;
            EXPECT_EQ(exit_status, c.exit_status) << c.role;
        }
        int status = -1;
        fm2301_(&s.pid, &status); // ended: the record goes
        EXPECT_EQ(status, 0);
        int exit_status = 0;
        // With the record gone the process number is unknown, which gives -178.
        fm2340_(&s.pid, &exit_status, &status);
        EXPECT_EQ(status, -178) << c.role;
    }
}

TEST_F(CfiSpawn, TrackAndPoll)
{
    const std::string go = dir + "/go";
    // Both children block on the same file, so they are sure to be running until the test creates
    // it.
    Start a = start(203, "wait:" + go);
    Start b = start(203, "wait:" + go);
    ASSERT_EQ(a.status, 0);
    // A tracked child that is still running reports 0, which is neither the 1 of success nor the
    // -1 of failure.
    EXPECT_EQ(a.exit_status, 0);
    ASSERT_GT(a.pid, 0);
    int count = -1, zero = 0;
    // For a single child the count is 1 while it runs and 0 once it has ended. Process number 0
    // asks about all of them, here 2.
    fm2341_(&a.pid, &count);
    EXPECT_EQ(count, 1);
    fm2341_(&zero, &count);
    EXPECT_EQ(count, 2);
    int status = 0;
    fm2301_(&a.pid, &status);
    EXPECT_EQ(status, -181); // running: stays
    // Creating the file releases both children at once.
    std::ofstream(go) << "";
    int exit_status = 0;
    // Waits for the first child, so the count of 0 checked next cannot be upset by timing.
    fm2340_(&a.pid, &exit_status, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(exit_status, 1);
    fm2341_(&a.pid, &count);
    EXPECT_EQ(count, 0);
    fm2340_(&zero, &exit_status, &status); // every running child
    EXPECT_EQ(status, 0);
    EXPECT_EQ(exit_status, 1);
    fm2341_(&zero, &count);
    EXPECT_EQ(count, 0);
    fm2341_(&b.pid, &count);
    EXPECT_EQ(count, 0);

    int unknown = 1, negative = -5;
    // fm2341_ has no status argument, so -178 comes back in the count; callers must look for a
    // negative value. fm2340_ reports the same code in its status.
    fm2341_(&unknown, &count);
    EXPECT_EQ(count, -178);
    fm2341_(&negative, &count);
    EXPECT_EQ(count, -178);
    fm2340_(&negative, &exit_status, &status);
    EXPECT_EQ(status, -178);
    // Removing a record that does not exist counts as success, unlike asking about one.
    fm2301_(&unknown, &status);
    EXPECT_EQ(status, 0);
}

TEST_F(CfiSpawn, ForgottenChildrenLeaveNoZombie)
{
    const std::string out = dir + "/forgotten.out";
    Start s = start(103, "args:" + out);
    EXPECT_EQ(s.status, 0);
    // No process number is given out, because the caller has nothing to wait for.
    EXPECT_EQ(s.pid, 0);
    // The file written by the child proves that it really ran, although nothing is reported about
    // it.
    ASSERT_TRUE(wait_for(out));
    // no child of this process is left, running or ended
    int wait_status = 0;
    errno = 0;
    // With WNOHANG, waitpid gives 0 while a child is running and a process number for one that has
    // ended. Only -1 with ECHILD means that no child is left at all.
    EXPECT_EQ(waitpid(-1, &wait_status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    int zero = 0, count = -1;
    fm2341_(&zero, &count);
    EXPECT_EQ(count, 0); // and no record

    // A program that cannot be started is reported even in the mode that forgets the child, and
    // that failure leaves no process behind either.
    Start bad = start_program(103, dir + "/no-such-program");
    EXPECT_EQ(bad.status, CFI_UNKNOWN_SYSTEM_ERROR);
    EXPECT_EQ(waitpid(-1, &wait_status, WNOHANG), -1);
}

TEST_F(CfiSpawn, ArgumentVector)
{
    const std::string out = dir + "/args.out";
    CFI_add_argument("/my dir/f.prt");
    // Quotes, '$' and ';' have to reach the child unchanged, which shows that no shell reads the
    // arguments.
    CFI_add_argument("it's \"quoted\" $HOME;");
    CFI_add_switch_argument("FILET", "1");
    // A switch becomes "-NAME:VALUE". With a null value, or the empty one used further down, it is
    // just "-NAME".
    CFI_add_switch_argument("BATCH", nullptr);
    int status = 1;
    // An empty argument is kept in its place and appears as the empty line in the expected output.
    CMSG arg = cm("");
    fm2320_(&arg, &status);
    EXPECT_EQ(status, 0);
    CMSG sw = cm("OUT"), value = cm("x y");
    fm2330_(&sw, &value, &status);
    EXPECT_EQ(status, 0);
    CMSG none = cm("");
    fm2330_(&sw, &none, &status);
    EXPECT_EQ(status, 0);
    CMSG longer = cm(std::string(131, 'a'));
    fm2320_(&longer, &status);
    EXPECT_EQ(status, CFI_BAD_PARAMETER);
    // The value has 66 characters, not the 65 its name suggests: 64 + 66 + 3 = 133, one over the
    // limit.
    CMSG s64 = cm(std::string(64, 's')), v65 = cm(std::string(66, 'v'));
    fm2330_(&s64, &v65, &status); // 64 + 66 + 3 > 132
    EXPECT_EQ(status, CFI_BAD_PARAMETER);

    Start s = start(3, "args:" + out);
    ASSERT_EQ(s.status, 0);
    // The lines follow the order of the calls, and the two refused arguments are absent.
    EXPECT_EQ(read_file(out), "/my dir/f.prt\nit's \"quoted\" $HOME;\n-FILET:1\n-BATCH\n\n"
                              "-OUT:x y\n-OUT\n");
    // starting does not clear the arguments; fm2310_ does
    unlink(out.c_str());
    s = start(3, "args:" + out);
    // The first argument and its newline make 14 characters, enough to show that the list was
    // passed again.
    EXPECT_EQ(read_file(out).substr(0, 14), "/my dir/f.prt\n");
    fm2310_(&status);
    unlink(out.c_str());
    s = start(3, "args:" + out);
    EXPECT_EQ(read_file(out), "");

    int code = kv::catch_errors([] { CFI_add_argument(nullptr); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
    code = kv::catch_errors([] { CFI_add_switch_argument(nullptr, "v"); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
}

TEST_F(CfiSpawn, FullArgumentListRefusesTheStart)
{
    // Runs from 1 to 127, which fills the list exactly.
    for (int i = 1; i < 128; ++i)
        CFI_add_argument("a");
    int status = 1;
    CMSG one = cm("b");
    // The call that has a status reports the 128th argument and leaves it out, so the next start
    // still succeeds.
    fm2320_(&one, &status);
    EXPECT_EQ(status, CFI_BAD_PARAMETER);
    Start s = start(3, "exit:0");
    EXPECT_EQ(s.status, 0); // 127 arguments and the program fit
    // This call hands back no status here, so the overflow is remembered and the start itself is
    // refused. fm2310_ clears that state along with the list.
    CFI_add_argument("c");  // one too many: never started with a cut list
    s = start(3, "exit:0");
    EXPECT_EQ(s.status, CFI_BAD_PARAMETER);
    fm2310_(&status);
    s = start(3, "exit:0");
    EXPECT_EQ(s.status, 0);
}

TEST_F(CfiSpawn, ChoiceOfProgram)
{
    // The directories named after the variables serve the cases where a variable is unset: its own
    // name is then used as a relative directory, as in "KVII_ROOT_DIR/conv".
    mkdir("root", 0755);
    mkdir("userfcn", 0755);
    mkdir("KVII_ROOT_DIR", 0755);
    mkdir("KVII_USERFCN", 0755);
    mkdir("bin", 0755);
    // Each script writes its own word to the file "ran", so that file tells which program was
    // chosen.
    script(dir + "/root/conv", "echo root > " + dir + "/ran");
    script(dir + "/userfcn/conv", "echo userfcn > " + dir + "/ran");
    script(dir + "/KVII_ROOT_DIR/conv", "echo relative-root > " + dir + "/ran");
    script(dir + "/KVII_USERFCN/conv", "echo relative-userfcn > " + dir + "/ran");
    script(dir + "/bin/notepad", "echo notepad \"$@\" > " + dir + "/ran");
    script(dir + "/bin/myedit", "echo myedit > " + dir + "/ran");
    // The test's bin directory goes first, ahead of a program of the same name elsewhere on the
    // machine.
    setenv("PATH", (dir + "/bin:" + std::getenv("PATH")).c_str(), 1);
    unsetenv("KVII_EDITOR");
    unsetenv("KVII_ROOT_DIR");
    unsetenv("KVII_USERFCN");

    // A null variable means unset. In mode 5 an explicit name wins over KVII_EDITOR, and with
    // neither of them "notepad" is run.
    const struct {
        const char *root;
        const char *userfcn;
        const char *editor;
        int mode;
        const char *name;
        const char *ran;
    } cases[] = {
        {"root", nullptr, nullptr, 1, "conv", "root\n"},
        {nullptr, nullptr, nullptr, 1, "conv", "relative-root\n"},
        {nullptr, "userfcn", nullptr, 2, "conv", "userfcn\n"},
        {nullptr, nullptr, nullptr, 2, "conv", "relative-userfcn\n"},
        {nullptr, nullptr, nullptr, 3, "notepad", "notepad\n"},
        {nullptr, nullptr, nullptr, 4, "bin/myedit", "myedit\n"},
        {nullptr, nullptr, nullptr, 5, "", "notepad\n"},
        {nullptr, nullptr, "myedit", 5, "", "myedit\n"},
        {nullptr, nullptr, "myedit", 5, "notepad", "notepad\n"},
    };
    for (const auto &c : cases) {
        // The directories get the base put in front. The editor is set as it stands, because a
        // bare name has to be found through PATH.
        auto set = [](const char *name, const char *value, const std::string &base) {
            if (value)
                setenv(name, (value[0] == '/' || std::string(name) == "KVII_EDITOR"
                                  ? std::string(value)
                                  : base + "/" + value)
                                 .c_str(),
                       1);
            else
                unsetenv(name);
        };
        set("KVII_ROOT_DIR", c.root, dir);
        set("KVII_USERFCN", c.userfcn, dir);
        set("KVII_EDITOR", c.editor, dir);
        // Without this, a start that ran nothing could pass on the word left by the previous case.
        unlink((dir + "/ran").c_str());
        Start s = start_program(c.mode, c.name);
        EXPECT_EQ(s.status, 0) << c.mode << " " << c.name;
        EXPECT_EQ(s.exit_status, 1) << c.mode << " " << c.name;
        EXPECT_EQ(read_file(dir + "/ran"), c.ran) << c.mode << " " << c.name;
    }

    // The bad modes fail in either part: 301 in the hundreds, 6 and 216 in the program choice, and
    // 100 because its choice is 0. An unusable name is reported even for a tracked start, as with
    // 201.
    const struct {
        int mode;
        std::string name;
        int status;
    } refused[] = {
        {0, "x", CFI_BAD_PARAMETER},       {-3, "x", CFI_BAD_PARAMETER},
        {301, "x", CFI_BAD_PARAMETER},     {6, "x", CFI_BAD_PARAMETER},
        {100, "x", CFI_BAD_PARAMETER},     {216, "x", CFI_BAD_PARAMETER},
        {3, "no-such-program-here", CFI_UNKNOWN_SYSTEM_ERROR},
        {201, "bad(name", CFI_INVALID_NAME}, {1, "", -171},
    };
    for (const auto &r : refused) {
        Start s = start_program(r.mode, r.name);
        EXPECT_EQ(s.status, r.status) << r.mode << " " << r.name;
    }
    Start s;
    CMSG n = cm("x"), second{};
    // Only the count is raised; the text is still "x". A count of 133 is refused for itself.
    n.count = 133;
    int mode = 3;
    fm2300_(&mode, &n, &second, &s.pid, &s.exit_status, &s.status);
    EXPECT_EQ(s.status, CFI_BAD_PARAMETER);
}

TEST_F(CfiSpawn, ReturnStatusOfAChild)
{
    Start s = start(203, "return:all done, 42");
    ASSERT_EQ(s.status, 0);
    // Starts with other text so that the checks prove it was replaced, also by the empty text
    // given when there is no status.
    CMSG text = cm("junk");
    int status = -1;
    fm2351_(&s.pid, &text, &status); // waits for the child first
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(text.text, text.count), "all done, 42");
    // The file lies in a directory that carries the effective user number, and its name carries
    // the child's process number, so children do not overwrite each other's status.
    const std::string file = dir + "/kvii_spawn_" + std::to_string(geteuid()) + "/spawn_" +
                             std::to_string(s.pid) + ".tmp";
    EXPECT_FALSE(exists(file)); // read and deleted
    fm2351_(&s.pid, &text, &status); // nothing left: an empty text
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.count, 0u);

    // A child that wrote no status is not an error; the caller sees an empty text with status 0.
    s = start(203, "exit:0"); // wrote no return status
    fm2351_(&s.pid, &text, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.count, 0u);
    int unknown = 1;
    // Filled again because the call above emptied it; otherwise the unknown process could seem to
    // clear a text that was already empty.
    text = cm("junk");
    fm2351_(&unknown, &text, &status);
    EXPECT_EQ(status, -178);
    EXPECT_EQ(text.count, 0u);
}

TEST_F(CfiSpawn, ReturnStatusFile)
{
    CMSG text = cm("abcde");
    int status = -1;
    // The status belongs to the calling process, here the test itself, so the file carries the
    // number from getpid().
    fm2350_(&text, &status);
    ASSERT_EQ(status, 0);
    const std::string private_dir = dir + "/kvii_spawn_" + std::to_string(geteuid());
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a directory would not pass as the
    // directory itself.
    ASSERT_EQ(lstat(private_dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string file = private_dir + "/spawn_" + std::to_string(getpid()) + ".tmp";
    // a 32-bit count, then the text padded with zeros to a multiple of 4
    EXPECT_EQ(read_file(file), std::string("\x05\0\0\0abcde\0\0\0", 12));
    fm2350_(&text, &status); // a second status replaces the first
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(file).size(), 12u);

    // a directory of that name that is not private, or is a link, is refused
    unlink(file.c_str());
    // rmdir needs an empty directory, so the status file is unlinked first.
    rmdir(private_dir.c_str());
    mkdir(private_dir.c_str(), 0777);
    // mkdir applies the umask, so the open permissions have to be set explicitly.
    chmod(private_dir.c_str(), 0777);
    fm2350_(&text, &status);
    EXPECT_EQ(status, -179);
    rmdir(private_dir.c_str());
    // The link's target is private itself, so only the link can be the reason for the refusal.
    mkdir("elsewhere", 0700);
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), private_dir.c_str()), 0);
    fm2350_(&text, &status);
    EXPECT_EQ(status, -179);
    EXPECT_FALSE(exists(dir + "/elsewhere/spawn_" + std::to_string(getpid()) + ".tmp"));
}

TEST_F(CfiSpawn, SmallQueriesAndSystemCommands)
{
    int pid = 0, status = -1, value = 0, any = 0;
    fm2370_(&pid, &status);
    EXPECT_EQ(pid, static_cast<int>(getpid()));
    EXPECT_EQ(status, 0);
    fm2360_(&any, &value);
    EXPECT_EQ(value, 1);
    fm2342_(&any, &status);
    EXPECT_EQ(status, -181);
    // fm2361_ answers in its status like the file query: 0 for a name that exists, 1 for one that
    // does not, and an error code when the directory is missing.
    std::ofstream("here.txt") << "x";
    CMSG here = cm("here.txt"), gone = cm("gone.txt"), nodir = cm("no/dir/x");
    fm2361_(&here, &status);
    EXPECT_EQ(status, 0);
    fm2361_(&gone, &status);
    EXPECT_EQ(status, 1);
    fm2361_(&nodir, &status);
    EXPECT_EQ(status, CFI_DIRECTORY_NOT_FOUND);

    // The command's exit code comes back as it is, not turned into 1 or -1 as for a started
    // program.
    EXPECT_EQ(CFI_system("exit 3"), 3);
    EXPECT_EQ(CFI_system("echo shell > made.txt"), 0);
    EXPECT_EQ(read_file(dir + "/made.txt"), "shell\n");
    // The shell kills itself, and an end by signal is reported as 128 plus its number, here 137.
    EXPECT_EQ(CFI_system("kill -9 $$"), 128 + 9);
    EXPECT_NE(CFI_system(nullptr), 0); // a shell is there
}

} // namespace
