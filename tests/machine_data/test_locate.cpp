// Support file locator: library prefixes, the machine data directory, the family directories,
// the root directory, the ".exe" round, bad names, and never the program's own file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/model/locate.h"
#include "tools/kv_test_support.h"

namespace {

int fake_exists(const CMSG &name)
{
    struct stat st {};
    const std::string n(name.text, name.count);
    return ::stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 0 : 1;
}

int fake_join(const CMSG &dir, const CMSG &name, CMSG &out)
{
    std::string d(dir.text, dir.count);
    if (!d.empty() && d.back() != '/')
        d += '/';
    const std::string j = d + std::string(name.text, name.count);
    if (j.size() > CMSG_L_SPEC)
        return -172;
    out.count = static_cast<uint32_t>(j.size());
    std::memcpy(out.text, j.data(), j.size());
    return 0;
}

int fake_utility(const CMSG &, CMSG &out)
{
    out.count = 0;
    return -1;
}

class Locator : public testing::Test {
protected:
    std::string root = kvtest::tmp_dir();
    void SetUp() override
    {
        for (const char *d : {"/lib1", "/lib2", "/mdf", "/aux", "/base", "/base/mach", "/root", "/cwd"})
            ::mkdir((root + d).c_str(), 0700);
        ASSERT_EQ(::chdir((root + "/cwd").c_str()), 0);
        setenv("KVII_LIB1", (root + "/lib1").c_str(), 1);
        setenv("KVII_LIB2", (root + "/lib2").c_str(), 1);
        setenv("KVII_CAM_AUXILIARY_DIR", (root + "/aux").c_str(), 1);
        setenv("KVII_BASE_DIR", (root + "/base").c_str(), 1);
        setenv("KVII_ROOT_DIR", (root + "/root").c_str(), 1);
        SYS_init_basics();
        const locate::Services fake{fake_exists, fake_join, fake_utility};
        locate::set_services(&fake);
        locate::reset();
    }
    void touch(const std::string &rel) { std::ofstream(root + rel) << "x"; }
    std::pair<int, std::string> find(const std::string &name)
    {
        CMSG in{}, out{};
        in.count = static_cast<uint32_t>(name.size());
        std::memcpy(in.text, name.data(), name.size());
        int32_t status = 99;
        pp02_(&in, &out, &status);
        return {status, std::string(out.text, out.count)};
    }
};

TEST_F(Locator, SearchOrderAndNotFound)
{
    touch("/cwd/here.dat");
    touch("/root/rooted.dat");
    touch("/aux/zarv.voc");
    touch("/base/mach/pelsad.cfg");
    touch("/root/tool.exe");
    EXPECT_EQ(find("here.dat"), std::make_pair(0, std::string("here.dat")));
    EXPECT_EQ(find("rooted.dat"), std::make_pair(0, root + "/root/rooted.dat"));
    EXPECT_EQ(find("zarv.voc"), std::make_pair(0, root + "/aux/zarv.voc"));
    EXPECT_EQ(find("pelsad.cfg"), std::make_pair(0, root + "/base/mach/pelsad.cfg"));
    EXPECT_EQ(find("tool"), std::make_pair(0, root + "/root/tool.exe"));
    // Not found: the name stays as typed, for a file to be created there.
    EXPECT_EQ(find("absent.dat"), std::make_pair(-1, std::string("absent.dat")));
    // A name with a directory part is not searched elsewhere.
    EXPECT_EQ(find("sub/rooted.dat"), std::make_pair(-1, std::string("sub/rooted.dat")));
}

TEST_F(Locator, MachineDataFilesAreOnlyLookedForInTheirDirectory)
{
    setenv("KVII_MDF_DIR", (root + "/mdf").c_str(), 1);
    touch("/root/mill.mdfa");
    EXPECT_EQ(find("mill.mdfa"), std::make_pair(-1, root + "/mdf/mill.mdfa"));
    touch("/mdf/mill.mdfa");
    EXPECT_EQ(find("mill.mdfa"), std::make_pair(0, root + "/mdf/mill.mdfa"));
    touch("/cwd/mill.mdfa");
    EXPECT_EQ(find("mill.mdfa"), std::make_pair(0, std::string("mill.mdfa")));
}

TEST_F(Locator, LibraryPrefixes)
{
    touch("/lib1/a.dat");
    touch("/lib2/b.dat");
    EXPECT_EQ(find("$a.dat"), std::make_pair(0, root + "/lib1/a.dat"));
    EXPECT_EQ(find("!b.dat"), std::make_pair(0, root + "/lib2/b.dat"));
}

TEST_F(Locator, PrefixesFromTheOptionVariable)
{
    setenv("KVII_OPTION", "fast prefix = # %", 1);
    touch("/lib1/a.dat");
    touch("/lib2/b.dat");
    EXPECT_EQ(find("#a.dat"), std::make_pair(0, root + "/lib1/a.dat"));
    EXPECT_EQ(find("%b.dat"), std::make_pair(0, root + "/lib2/b.dat"));
    EXPECT_EQ(find("$a.dat").first, -1);
}

TEST_F(Locator, BadNames)
{
    EXPECT_EQ(find("").first, -5);
    EXPECT_EQ(find("   ").first, -5);
    EXPECT_EQ(find("dir/").first, -5);
    // a library whose directory is too long for a file name: the name in comes back
    const std::string long_library = root + "/" + std::string(70, 'd') + "/" + std::string(70, 'e');
    setenv("KVII_LIB1", long_library.c_str(), 1);
    EXPECT_EQ(find("$a.dat"), std::make_pair(-5, std::string("$a.dat")));
    EXPECT_EQ(locate::with_library("$a.dat"), long_library + "/a.dat");
}

TEST_F(Locator, NeverTheProgramsOwnFile)
{
    // The test program itself, reached through the root directory, is not handed back.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string path(self);
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string base = path.substr(path.rfind('/') + 1);
    setenv("KVII_ROOT_DIR", dir.c_str(), 1);
    if (dir.size() + base.size() < CMSG_L_SPEC) {
        EXPECT_EQ(find(base).first, -1);
        EXPECT_EQ(find(path).first, -1);
    }
}

} // namespace

namespace {

TEST_F(Locator, WithTheFileManager)
{
    locate::set_services(nullptr);
    unsetenv("KVII_LIB1"); // before the file layer starts
    int started = 0;
    fm1900_(&started);
    ASSERT_EQ(started, 0);
    touch("/root/rooted.dat");
    touch("/cwd/here.dat");
    const auto [status, name] = find("rooted.dat");
    EXPECT_EQ(status, 0);
    EXPECT_NE(name.find("/root/rooted.dat"), std::string::npos) << name;
    EXPECT_EQ(find("here.dat").first, 0);
    EXPECT_EQ(find("absent.dat").first, -1);
    // KVII_LIB1 not set: the file layer takes '$' for the current directory, and the locator
    // finds the file there as the layer resolves the name, but never the program's own file
    EXPECT_EQ(find("$here.dat"), std::make_pair(0, std::string("$here.dat")));
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    ASSERT_EQ(::symlink(self, (root + "/cwd/own").c_str()), 0);
    EXPECT_EQ(find("$own").first, -1);
}

} // namespace
