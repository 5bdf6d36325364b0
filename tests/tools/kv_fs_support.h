// Helpers for tests of saves: the names in a directory, a file size limit that makes writes
// fail as on a full disk, a small tmpfs mounted in a private mount namespace of a child
// process (another file system, which the test can fill), and a program run with an argument
// vector (an independent reader of the files written), its standard output caught.
#ifndef TESTS_TOOLS_KV_FS_SUPPORT_H
#define TESTS_TOOLS_KV_FS_SUPPORT_H

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kvtest {

/* The names in a directory, without "." and ".."; empty when it cannot be read. */
inline std::set<std::string> names_in(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.insert(n);
        }
        closedir(d);
    }
    return names;
}

/* Runs the program argv[0] (a path, not looked up) with the argument vector, no shell between;
   its standard output. *status is its wait status. */
inline std::string run_program(const std::vector<std::string> &argv, int *status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, status, 0);
    return out;
}

/* While alive, no file of this process (or of a program it starts) grows beyond limit bytes: a
   write past it fails with EFBIG, SIGXFSZ being ignored, as a write to a full disk fails. */
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    sighandler_t old_handler_ = SIG_DFL;
};

/* Fills the file system of dir: a file "fill" grows until a write fails. */
inline void fill_file_system(const std::string &dir)
{
    const int fd = open((dir + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const char one = 'f';
    while (write(fd, &one, 1) > 0) {
    }
    close(fd);
}

/* The end of a child that runs a body: its answer written whole into the pipe to the caller, and
   the child gone (no handlers or destructors of the copied process run). */
[[noreturn]] inline void answer_and_exit(int fd, const std::string &answer)
{
    size_t done = 0;
    while (done < answer.size()) {
        const ssize_t n = write(fd, answer.data() + done, answer.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    _exit(0);
}

struct TmpfsRun {
    bool mounted = false; /* false: mounting is not allowed here, nothing ran */
    std::string report;   /* what the body answered */
};

/* Runs body in a child process with a private mount namespace in which a tmpfs of the given
   size (a mount option value such as "64k") is mounted on mountpoint (made when missing); the
   body's answer comes back. The child sees the mount, the caller never does: the body does
   everything that must see it (and must not use test assertions, which a child cannot report)
   and answers with the facts to check. Where this process may not mount (not root, or no
   namespaces), mounted is false and the caller skips. */
inline TmpfsRun with_tmpfs(const std::string &mountpoint, const std::string &size,
                           const std::function<std::string()> &body)
{
    constexpr int kNotAllowed = 77;
    TmpfsRun run;
    mkdir(mountpoint.c_str(), 0700);
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string options = "size=" + size + ",mode=0777";
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountpoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            _exit(kNotAllowed);
        answer_and_exit(fds[1], body());
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return run;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            run.report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool refused = WIFEXITED(status) && WEXITSTATUS(status) == kNotAllowed;
    run.mounted = !refused;
    if (!refused && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        run.report += "\n(the child process failed: status " + std::to_string(status) + ")";
    return run;
}

struct TimedRun {
    bool finished = false; /* false: the body was still running at the time limit, and was killed */
    std::string report;    /* what the body answered */
};

/* Runs body in a child process and waits for it at most the given number of seconds; a body that
   has not ended by then (blocked in a system call, say) is killed, and the caller learns it
   without waiting any longer. The body's answer comes back; as with with_tmpfs, the body must
   not use test assertions, which a child cannot report, and answers with the facts to check. */
inline TimedRun within_seconds(int seconds, const std::function<std::string()> &body)
{
    TimedRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        answer_and_exit(fds[1], body());
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return run;
    }
    /* the answer is read as it comes, so that a long one never holds the child up */
    const int flags = fcntl(fds[0], F_GETFL);
    fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    const auto drain = [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            run.report.append(buffer, static_cast<size_t>(n));
    };
    int status = 0;
    for (int tenths = 0;; ++tenths) {
        drain();
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.finished = true;
            break;
        }
        if (tenths >= seconds * 10) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        usleep(100000);
    }
    drain();
    close(fds[0]);
    if (run.finished && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        run.report += "\n(the child process failed: status " + std::to_string(status) + ")";
    return run;
}

} // namespace kvtest

#endif
