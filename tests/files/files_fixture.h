// Shared fixtures of the file layer's tests: the layer, or the file manager with the error
// system, started with the test's private folder as its current directory, and the kit's file
// helpers at hand.
#ifndef TESTS_FILES_FILES_FIXTURE_H
#define TESTS_FILES_FILES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <torvo/cfi.h>
#include <torvo/error.h>
#include <torvo/fm.h>
#include <torvo/sys.h>

#include "files/ud_internal.h"
#include "tools/kv_test_support.h"

namespace filestest {

using kvtest::cm;
using kvtest::exists;
using kvtest::read_file;
using kvtest::str;
using kvtest::write_file;

/* A test of the file layer: the current directory ("cwd") is the private temporary folder, the
   basics, the file layer and its operating-system side are started. */
class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = kvtest::tmp_dir();
        setenv("cwd", dir.c_str(), 1);
        SYS_init_basics();
        CFI__init();
        ASSERT_EQ(udInit(), 0);
    }
    /* A name inside the private folder. */
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string dir;
};

/* A test of the file manager: the current directory ("cwd") is the private temporary folder,
   the basics, the error system (its log the named file in that folder) and the file manager
   are started. */
class FileManagerTest : public ::testing::Test {
protected:
    explicit FileManagerTest(const char *log_name) : log_name_(log_name) {}
    void SetUp() override
    {
        dir = kvtest::tmp_dir();
        setenv("cwd", dir.c_str(), 1);
        SYS_init_basics();
        ERROR_set_system_log(log_name_);
        ERROR_init_module();
        int status = -1;
        fm1900_(&status);
        ASSERT_EQ(status, 0);
    }
    /* A name inside the private folder. */
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string dir;

private:
    const char *log_name_;
};

} // namespace filestest

#endif
