// The confirm walk's scratch folder (scratch.h).
#include "walk/scratch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace walk {

namespace {

// The constructor and destructor both go through this list, so a folder added here is made and
// removed alike.
const char *const kFolders[] = {"/in", "/out", "/bin"};

void go(const std::string &d)
{
    // The working folder belongs to the whole process: bare file names used after this resolve in
    // d.
    if (::chdir(d.c_str()) != 0)
        throw std::runtime_error("cannot enter " + d);
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches a write that fails only then.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

Scratch::Scratch(const std::string &under)
{
    // mkdtemp writes the name it made over the X's, so it needs a writable array, not a string
    // literal.
    char shm[] = "/dev/shm/kvwalk.XXXXXX";
    if (::mkdtemp(shm)) {
        root_ = shm;
    } else {
        std::string there = under + "/kvwalk.XXXXXX";
        if (!::mkdtemp(there.data()))
            throw std::runtime_error("cannot make a scratch folder in " + under);
        root_ = there;
    }
    for (const char *sub : kFolders)
        if (::mkdir((root_ + sub).c_str(), 0700) != 0)
            throw std::runtime_error("cannot make " + root_ + sub);
#ifdef KV_WALK_LP
    write_all(root_ + "/bin/lp", read_all(KV_WALK_LP));
#else
    write_all(root_ + "/bin/lp", "#!/bin/sh\nexit 0\n");
#endif
    ::chmod((root_ + "/bin/lp").c_str(), 0700);
    const char *path = std::getenv("PATH");
    // Copied before setenv changes PATH, since the pointer from getenv may not outlive that call.
    path_ = path ? path : "";
    ::setenv("PATH", (root_ + "/bin:" + path_).c_str(), 1);
    char here[4096];
    cwd_ = ::getcwd(here, sizeof here) ? here : ".";
}

Scratch::~Scratch()
{
    // The working folder may still be "in" or "out", so the process leaves before they are
    // removed. A failure is only printed, because an exception leaving a destructor ends the
    // program.
    if (::chdir(cwd_.c_str()) != 0)
        std::fprintf(stderr, "walk: cannot go back to %s\n", cwd_.c_str());
    ::setenv("PATH", path_.c_str(), 1);
    // rmdir takes only an empty folder, so files go first, then their folder, and the root last.
    for (const char *sub : kFolders) {
        const std::string d = root_ + sub;
        if (DIR *dir = opendir(d.c_str())) {
            while (dirent *e = readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    ::unlink((d + "/" + e->d_name).c_str());
            closedir(dir);
        }
        ::rmdir(d.c_str());
    }
    ::rmdir(root_.c_str());
}

std::string Scratch::take(const std::string &path) const
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path as the
    // name. A relative path is read from the current working folder, so it has to be taken before
    // to_in or to_out moves there.
    const std::string name = path.substr(path.rfind('/') + 1);
    write_all(root_ + "/in/" + name, read_all(path));
    return name;
}

void Scratch::to_in() const { go(root_ + "/in"); }
void Scratch::to_out() const { go(root_ + "/out"); }

} // namespace walk
