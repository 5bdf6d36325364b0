/*
 * Shared by the tests of the text, code-set and text-memory modules: module start with a system
 * log in the test's directory, catching raised errors, and reading the log.
 */
#ifndef TESTS_FOUNDATION_TEXT_TEST_SUPPORT_H
#define TESTS_FOUNDATION_TEXT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/text.h>

#include "tools/kv_test_support.h"
#include "foundation/error_internal.h"
#include "foundation/text_internal.h"

namespace text_test {

/* What a call raised: the failure code (0 when it completed) and the message. */
using kvtest::Raised;

/* The text tests look at the error counts themselves: errors stay unacknowledged. */
template <class F>
Raised raised(F &&f)
{
    return kvtest::raised(std::forward<F>(f), false);
}

using kvtest::system_log;

inline int level() { return MACH__checking_level; }

/* Starts the modules the text module stands on, with a log file, then the text module. */
class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MACH_init_module();
        MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
        ERROR_set_system_log("text.syslog");
        ERROR_init_module();
        SM_init_module();
        TEXT_init_module();
        ERROR_set_traceback(0);
    }
};

/* A text from UTF-8 bytes, freed at the end of the scope. */
class Text {
public:
    explicit Text(const char *utf8) : t_(TEXT_create_string(utf8)) {}
    explicit Text(TEXT_p_t t) : t_(t) {}
    ~Text() { TEXT_free(t_); }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    operator TEXT_p_t() const { return t_; }
    TEXT_p_t get() const { return t_; }
    TEXT_p_t release()
    {
        TEXT_p_t t = t_;
        t_ = nullptr;
        return t;
    }

private:
    TEXT_p_t t_;
};

inline unsigned char pad_byte(const char *text)
{
    return static_cast<unsigned char>(text[std::string(text).size() + 1]);
}

} // namespace text_test

#endif
