// Helpers shared by the test programs: the build's and the tests' files as the runner staged
// them, errors raised by the code under test, counted texts (CMSG) made from and read back as
// strings, what the code under test prints through its print and note callbacks, the test
// process's scratch files (its private temporary folder, reading and writing whole files, their
// lines), padded and trimmed texts, and routines run in process with a scripted console. Every test program takes these from here; none keeps a copy of its own.
#ifndef TESTS_TOOLS_KV_TEST_SUPPORT_H
#define TESTS_TOOLS_KV_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <torvo/cmsg.h>
#include <torvo/error.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"

namespace kvtest {

/* A file of the build or of the tests' data, by the absolute path the build gave it. A test run
   as an unprivileged user may not be able to enter the build tree (a clone under /root): the
   runner then copies those files into a tree that mirrors their paths below KV_TEST_STAGE. */
inline std::string staged(const std::string &path)
{
    const char *stage = std::getenv("KV_TEST_STAGE");
    return stage && *stage ? stage + path : path;
}

#ifdef KV_TEST_DATA_DIR
/* A file of the test program's data folder (tests/<folder>/data), in the staged copy when there
   is one. */
inline std::string data_file(const std::string &name)
{
    return staged(std::string(KV_TEST_DATA_DIR) + "/" + name);
}
#endif

/* The failure code and message of an error raised by a piece of code (code 0 when none). */
struct Raised {
    int code = 0;
    std::string message;
};

/* Runs f under a guard; an error it raises is caught and, unless asked otherwise,
   acknowledged so that it does not count against the run. */
template <class F>
Raised raised(F &&f, bool acknowledge = true)
{
    Raised r;
    r.code = kv::catch_errors(std::forward<F>(f));
    if (r.code != 0) {
        char message[ERROR_MESSAGE_SIZE] = "";
        ERROR_ask_last_error(nullptr, nullptr, message);
        r.message = message;
        if (acknowledge)
            ERROR_acknowledge_handled();
    }
    return r;
}

/* The failure code of an error raised by f (0 when none) and, when asked, its message. The error
   is left unacknowledged, as a caller that does not handle it leaves it. */
template <class F>
int raised_code(F &&f, std::string *message = nullptr)
{
    const Raised r = raised(std::forward<F>(f), false);
    if (message)
        *message = r.message;
    return r.code;
}

/* An error raised by f as "code: message" (acknowledged); "no error" when it raises none. */
template <class F>
std::string raised_text(F &&f)
{
    const Raised r = raised(std::forward<F>(f));
    return r.code == 0 ? "no error" : std::to_string(r.code) + ": " + r.message;
}

/* Starts the library (with its floating-point traps in force) before every test of a program
   that registers it: testing::AddGlobalTestEnvironment(new kvtest::BasicsStarted). */
class BasicsStarted : public testing::Environment {
public:
    void SetUp() override { SYS_init_basics(); }
};

/* A counted text holding exactly these bytes. A text longer than a counted text holds fails the
   test and gives an empty one. */
inline CMSG cm(const std::string &text)
{
    CMSG c{};
    if (text.size() > CMSG_L_SPEC) {
        ADD_FAILURE() << "a counted text holds " << CMSG_L_SPEC << " characters, not " << text.size();
        return c;
    }
    std::memcpy(c.text, text.data(), text.size());
    c.count = static_cast<uint32_t>(text.size());
    return c;
}

/* The bytes of a counted text. */
inline std::string str(const CMSG &c) { return std::string(c.text, c.count); }

// ---- printed through callbacks -----------------------------------------------------------------

/* The text a printf-style format and its arguments make, whole however long it is. A format the
   C library refuses fails the test and gives an empty text. */
inline std::string vformatted(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    char first[256];
    const int n = std::vsnprintf(first, sizeof first, format, args);
    std::string text;
    if (n < 0)
        ADD_FAILURE() << "the format \"" << format << "\" could not be printed";
    else if (size_t(n) < sizeof first)
        text.assign(first, size_t(n));
    else {
        text.resize(size_t(n));
        std::vsnprintf(text.data(), size_t(n) + 1, format, again);
    }
    va_end(again);
    return text;
}

/* The same, from the arguments themselves. */
__attribute__((format(printf, 1, 2))) inline std::string formatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformatted(format, args);
    va_end(args);
    return text;
}

/* Everything the code under test printed through the print callbacks below, each call's whole
   text in the order of the calls, since a test last cleared it. */
inline std::string &printed()
{
    static std::string text;
    return text;
}

/* Adds one call's text to the printed text; its length, as printf answers. */
inline int print_into(std::string &into, const char *format, va_list args)
{
    const std::string text = vformatted(format, args);
    into += text;
    return int(text.size());
}

/* The print callbacks, one for each form the libraries take; all add to printed(). The stream a
   print function is given is not written. */
inline int print_stream(FILE *, const char *format, ...) // SM, TAG, BSM, BPM and OM printers
{
    va_list args;
    va_start(args, format);
    const int n = print_into(printed(), format, args);
    va_end(args);
    return n;
}
inline int print_plain(const char *format, ...) // configuration variable printers
{
    va_list args;
    va_start(args, format);
    const int n = print_into(printed(), format, args);
    va_end(args);
    return n;
}
inline int print_list(const char *format, va_list args) // list window printers
{
    return print_into(printed(), format, args);
}

/* A print callback with a handle (the file channel printers): the handle is the std::string the
   text is added to. */
inline void print_handle(void *handle, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_into(*static_cast<std::string *>(handle), format, args);
    va_end(args);
}

/* The notes given to the note handler below since a test last cleared them, one whole text for
   each note. */
inline std::vector<std::string> &notes()
{
    static std::vector<std::string> list;
    return list;
}
/* A note handler (ERROR_set_note_handler) that keeps each note in notes(). */
inline void note_into_notes(const char *, int, const char *format, va_list args)
{
    notes().push_back(vformatted(format, args));
}

// ---- scratch folders and files ----------------------------------------------------------------

/* The private temporary folder of this test process: KVII_TMP_DIR as the runner set it when the
   process started ("." without one), also after a test has changed the variable. */
inline const std::string &tmp_dir()
{
    static const std::string dir = [] {
        const char *d = std::getenv("KVII_TMP_DIR");
        return std::string(d && *d ? d : ".");
    }();
    return dir;
}
/* Taken when the program starts, before any test can change the variable. */
inline const std::string &tmp_dir_at_start = tmp_dir();

/* A name inside the private temporary folder. */
inline std::string tmp(const std::string &name) { return tmp_dir() + "/" + name; }

/* A folder of the private temporary folder, made if missing; its path. */
inline std::string make_dir(const std::string &name)
{
    const std::string d = tmp(name);
    ::mkdir(d.c_str(), 0700);
    return d;
}

/* Whether there is a file, folder or link of that name (a link is not followed). */
inline bool exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

/* The whole content of a file ("" when it cannot be read). */
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* Writes a file with the given bytes, replacing it. */
inline void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    EXPECT_TRUE(out.good()) << "could not write " << path;
}

/* The system log written so far ("" before there is one). */
inline std::string system_log()
{
    std::fflush(ERROR_ask_system_log_stream());
    const char *name = ERROR_ask_system_log();
    return name ? read_file(name) : std::string();
}

/* A text blank-padded or cut to w characters. */
inline std::string pad(const std::string &s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); }

/* The text n times over. */
inline std::string repeated(const std::string &t, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += t;
    return r;
}

/* A text without its trailing blanks. */
inline std::string rtrim(const std::string &s)
{
    const size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

/* Runs f inside this test process with the given standard input (a scripted console, kept in
   the private folder as stdin.txt); returns what it printed. */
template <class F>
std::string console_run(const std::string &input, F &&f)
{
    const std::string path = tmp("stdin.txt");
    write_file(path, input);
    EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

/* The lines of a text, without their line feeds (trailing blanks kept). */
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

} // namespace kvtest

#endif
