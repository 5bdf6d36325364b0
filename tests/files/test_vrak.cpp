// The language batch launcher: the settings block's layout, the switches in their order for a
// stub tool (a script that records its arguments), the cases that start nothing, the run mode
// through KV_IMAGE, no zombie left behind, the tool's locator and the delay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <torvo/cfi.h>
#include <torvo/fm.h>
#include <torvo/sys.h>
#include <torvo/vrak.h>

#include "tools/kv_test_support.h"

namespace {

using kvtest::read_file;

void set_name(VRAK_name_t &n, const std::string &text)
{
    n.count = static_cast<int32_t>(text.size());
    std::memcpy(n.text, text.data(), text.size());
}

bool wait_for(const std::string &path)
{
    for (int i = 0; i < 2000; ++i) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Vrak : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::getenv("KVII_TMP_DIR");
        setenv("cwd", dir.c_str(), 1);
        SYS_init_basics();
        int status = -1;
        fm1900_(&status);
        ASSERT_EQ(status, 0);
        vrakba_ = VRAK_batch_t{};
        base = dir + "/base";
        mkdir(base.c_str(), 0700);
        mkdir((base + "/kvopen").c_str(), 0700);
        out = dir + "/args.out";
    }
    /* A stub program that writes its arguments, one a line, to args.out. */
    void stub(const std::string &path)
    {
        kvtest::write_file(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out +
                                     ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
        chmod(path.c_str(), 0755);
    }
    std::string dir, base, out;
};

TEST_F(Vrak, SettingsBlockLayout)
{
    EXPECT_EQ(sizeof(VRAK_batch_t), 1368u);
    EXPECT_EQ(offsetof(VRAK_batch_t, mode), 820u);
    EXPECT_EQ(offsetof(VRAK_batch_t, second_name), 1100u);
    // the block as loaded is all zero: nothing is started
    int pid = -1, status = -1;
    l0721_(&pid, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pid, 0);
}

TEST_F(Vrak, CompileAndLinkStartsTheToolWithItsSwitches)
{
    setenv("KVII_BASE_DIR", base.c_str(), 1);
    stub(base + "/kvopen/pemt.exe");
    vrakba_.mode = 4;
    vrakba_.device = 9;
    vrakba_.log_mode = 2;
    vrakba_.list_flag = 2;
    set_name(vrakba_.file_name, "prog.vrk");
    set_name(vrakba_.extra_arguments, "-ignored");
    int pid = -1, status = -1;
    l0721_(&pid, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pid, 0); // started and forgotten
    ASSERT_TRUE(wait_for(out));
    EXPECT_EQ(read_file(out), "-dir:" + dir + "\n-comp\n-link\n-dev:NULL\n-log:vrakbatch.log\n"
                                              "-list\nprog.vrk\n");
    // no child is left, running or ended
    int wait_status = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &wait_status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // a device with its file, the log file, a second name
    unlink(out.c_str());
    vrakba_.mode = 1;
    vrakba_.device = 4;
    set_name(vrakba_.device_file_name, "list file.lst");
    vrakba_.log_mode = 3;
    set_name(vrakba_.log_file_name, "my.log");
    vrakba_.list_flag = 0;
    vrakba_.second_name_flag = 2;
    set_name(vrakba_.second_name, "second.vrk");
    l0721_(&pid, &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(wait_for(out));
    EXPECT_EQ(read_file(out), "-dir:" + dir + "\n-comp\n-dev:OSFILE\n-name:list file.lst\n"
                                              "-log:my.log\nprog.vrk\nsecond.vrk\n");
}

TEST_F(Vrak, CasesThatStartNothing)
{
    setenv("KVII_BASE_DIR", base.c_str(), 1);
    stub(base + "/kvopen/pemt.exe");
    set_name(vrakba_.file_name, "prog.vrk");
    int pid = -1, status = -1;
    // a device that needs a file name, without one
    vrakba_.mode = 1;
    vrakba_.device = 2;
    l0721_(&pid, &status);
    EXPECT_EQ(status, 1);
    // run without KV_IMAGE
    unsetenv("KV_IMAGE");
    vrakba_.device = 9;
    vrakba_.mode = 3;
    l0721_(&pid, &status);
    EXPECT_EQ(status, 1);
    // a name longer than the block holds
    vrakba_.mode = 1;
    vrakba_.file_name.count = 265;
    l0721_(&pid, &status);
    EXPECT_EQ(status, CFI_BAD_PARAMETER);
    // a switch and value too long together
    set_name(vrakba_.file_name, "prog.vrk");
    vrakba_.device = 3;
    set_name(vrakba_.device_file_name, std::string(126, 'd'));
    l0721_(&pid, &status);
    EXPECT_EQ(status, CFI_BAD_PARAMETER);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    struct stat st {};
    EXPECT_NE(stat(out.c_str(), &st), 0);
}

TEST_F(Vrak, RunStartsTheProgramOfKvImage)
{
    const std::string root = dir + "/root";
    mkdir(root.c_str(), 0700);
    stub(root + "/runner");
    setenv("KVII_ROOT_DIR", root.c_str(), 1);
    setenv("KV_IMAGE", "runner", 1);
    vrakba_.mode = 3;
    vrakba_.device = 11;
    set_name(vrakba_.file_name, "prog.vkx");
    int pid = -1, status = -1;
    l0721_(&pid, &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(wait_for(out));
    EXPECT_EQ(read_file(out), "-dir:" + dir + "\n-run\n-dev:LOGFILE\nprog.vkx\n");
}

TEST_F(Vrak, FindsTheToolAndDelays)
{
    CMSG image{};
    int status = -99;
    unsetenv("KVII_BASE_DIR");
    vrak_ftn_find_pemt_image_(&image, &status);
    EXPECT_EQ(std::string(image.text, image.count), "/kvopen/pemt.exe");
    EXPECT_EQ(status, -42); // the answer of fm1500_: no such directory here

    setenv("KVII_BASE_DIR", base.c_str(), 1);
    vrak_ftn_find_pemt_image_(&image, &status);
    EXPECT_EQ(std::string(image.text, image.count), base + "/kvopen/pemt.exe");
    EXPECT_EQ(status, 1);
    stub(base + "/kvopen/pemt.exe");
    vrak_ftn_find_pemt_image_(&image, &status);
    EXPECT_EQ(status, 0);

    // a base directory too long for the name: no cut path
    const std::string longer = "/" + std::string(116, 'b');
    setenv("KVII_BASE_DIR", longer.c_str(), 1);
    vrak_ftn_find_pemt_image_(&image, &status);
    EXPECT_EQ(status, -172);
    EXPECT_EQ(image.count, 0u);
    setenv("KVII_BASE_DIR", longer.substr(0, 116).c_str(), 1);
    vrak_ftn_find_pemt_image_(&image, &status);
    EXPECT_EQ(image.count, 132u);
    int pid = -1;
    vrakba_.mode = 1;
    set_name(vrakba_.file_name, "prog.vrk");
    setenv("KVII_BASE_DIR", longer.c_str(), 1);
    l0721_(&pid, &status);
    EXPECT_EQ(status, -172);

    const int ms = 120;
    const auto start = std::chrono::steady_clock::now();
    delay_(&ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

} // namespace
