/*
 * Tests of the trace back: frames and their numbering, routine names of hidden and exported
 * routines, call-stack snapshots, module ranges, the saved context, and the decoder of the
 * older C++ naming scheme.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/sys.h>
#include <torvo/traceback.h>

#include "foundation/clock_internal.h"
#include "tools/kv_regex.h"

namespace {

// Collects what fill writes to a memory stream. The parameter is a plain function pointer, so
// level1 or a lambda without captures can be passed, and it must not close the stream itself.
std::string trace_text(void (*fill)(FILE *))
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    fill(stream);
    // open_memstream brings buffer and size up to date on a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller, who has to free it.
    fclose(stream);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// The chain level1, level2, level3 has to appear as three frames. The attribute stops inlining,
// and the empty asm after each call stops the compiler from turning it into a tail call, which
// would drop the frame.
__attribute__((noinline)) void level3(FILE *out)
{
    ERROR_trace_back(out);
    asm volatile("");
}
__attribute__((noinline)) void level2(FILE *out)
{
    level3(out);
    asm volatile("");
}
__attribute__((noinline)) void level1(FILE *out)
{
    level2(out);
    asm volatile("");
}

TEST(Traceback, FramesAreNumberedFromTheCaller)
{
    std::string text = trace_text(level1);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // Three levels and trace_text, which called them, make at least four frames; the indexed
    // checks below need the first three.
    ASSERT_GE(all.size(), 4u) << text;
    // A line is a number in brackets, an address of 8 to 16 hexadecimal digits, two blanks, at
    // least 50 characters for the routine and the module in parentheses.
    const std::string format(R"(\[ ?\d+\] [0-9a-f]{8,16}  .{50,} \(.*\))");
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(kvtest::regex_match(all[i], format)) << all[i];
        char expected[16];
        // The number is padded to two places, giving "[ 1]" for the first frame and "[10]" for the
        // tenth, so four characters cover it up to frame 99.
        snprintf(expected, sizeof expected, "[%2d]", int(i) + 1);
        EXPECT_EQ(all[i].substr(0, 4), expected);
    }
    // The first frame is the routine that called ERROR_trace_back; the tracer's own frames are
    // left out.
    EXPECT_NE(all[0].find("level3"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find("level2"), std::string::npos) << all[1];
    EXPECT_NE(all[2].find("level1"), std::string::npos) << all[2];
    EXPECT_NE(all[0].find("(test_traceback)"), std::string::npos) << all[0];
    EXPECT_NE(all[0].find(" +0x"), std::string::npos) << all[0];
}

TEST(Traceback, OutputGoesToTheTraceStreamWhenNoneIsGiven)
{
    ERROR_trace_set_output(nullptr);
    ERROR_trace_back(nullptr); /* nothing, no crash */
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    ERROR_trace_set_output(stream);
    // The null stream is passed down through all three levels, so the text can reach the buffer
    // only by way of the stream set above.
    level1(nullptr);
    // The stream is withdrawn before it is closed, so no closed stream stays registered for a
    // later trace.
    ERROR_trace_set_output(nullptr);
    fclose(stream);
    EXPECT_NE(std::string(buffer, size).find("level2"), std::string::npos);
    free(buffer);
}

// Its address alone is used, as the place of a supposed fault; the test does not call it.
__attribute__((noinline)) void faulting_place() { asm volatile(""); }

TEST(Traceback, ASavedContextStartsTheNextTraceOnly)
{
    auto address = reinterpret_cast<const char *>(&faulting_place);
    ERROR_save_context(address, nullptr, nullptr);
    std::string first = trace_text([](FILE *out) { ERROR_trace_back(out); });
    EXPECT_EQ(first.substr(0, 4), "[ 1]");
    // The top frame names the saved address although no such routine is on the stack.
    EXPECT_NE(first.substr(0, first.find('\n')).find("faulting_place"), std::string::npos) << first;
    std::string second = trace_text(level1);
    // The first trace used the saved context up, so this one starts at its real caller again.
    EXPECT_NE(second.substr(0, second.find('\n')).find("level3"), std::string::npos) << second;
}

namespace hidden {
// The name lies in a nested unnamed scope and is not exported, so the lookup has to find it by
// other means than the exported symbols.
__attribute__((noinline)) int helper(int x) { return x * 3 + 1; }
} // namespace hidden

TEST(Traceback, RoutineNamesOfHiddenAndExportedRoutines)
{
    char name[1024];
    EXPECT_EQ(ERROR_routine_name(reinterpret_cast<const void *>(&hidden::helper), name), 0);
    EXPECT_STREQ(name, "(anonymous namespace)::hidden::helper(int)");
    /* a module-private routine of the library, by its full name */
    const char *inside = reinterpret_cast<const char *>(&CLOCK__widen_year_at) + 2;
    // The address is two bytes past the entry, which shows that any place inside a routine is
    // matched to it, not just its start.
    EXPECT_EQ(ERROR_routine_name(inside, name), 0);
    EXPECT_STREQ(name, "CLOCK__widen_year_at(int, int)");
    /* a C routine keeps its plain name */
    EXPECT_EQ(ERROR_routine_name(reinterpret_cast<const void *>(&SYS_terminate), name), 0);
    EXPECT_STREQ(name, "SYS_terminate");
    strcpy(name, "x");
    // The buffer held "x" beforehand, so the empty string afterwards proves that the failing call
    // clears it.
    EXPECT_EQ(ERROR_routine_name(nullptr, name), 1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(ERROR_special_routine_name(reinterpret_cast<const void *>(&SYS_terminate), name), 0);
}

TEST(Traceback, SymbolInfoOfAnAddress)
{
    char module[256], source[256], routine[1024];
    // The starting values of -1 differ from the expected 0 and 3, so an output left unset would
    // show.
    int line = -1, offset = -1;
    const char *inside = reinterpret_cast<const char *>(&CLOCK__widen_year_at) + 3;
    ERROR_wnt_get_symbol_info(inside, module, source, routine, &line, &offset);
    EXPECT_STREQ(module, "test_traceback");
    EXPECT_STREQ(source, "");
    // Here the symbol comes back in its encoded form, with 20 as the length of the name and "ii"
    // for two int parameters, while ERROR_routine_name gives the readable form of the same
    // routine.
    EXPECT_STREQ(routine, "_Z20CLOCK__widen_year_atii");
    EXPECT_EQ(line, 0);
    EXPECT_EQ(offset, 3);
    ERROR_wnt_get_symbol_info(nullptr, module, source, routine, &line, &offset);
    EXPECT_STREQ(module, "");
    EXPECT_STREQ(routine, "");
}

// Like the trace levels above, the three snapshot routines are kept as separate frames by the
// attribute and by the asm after the call.
__attribute__((noinline)) int snapshot3(void **out, int maximum)
{
    int count = -1;
    EXPECT_TRUE(ERROR_get_stack(stdout, maximum, &count, out));
    asm volatile("");
    return count;
}
__attribute__((noinline)) int snapshot2(void **out, int maximum)
{
    int n = snapshot3(out, maximum);
    asm volatile("");
    return n;
}
__attribute__((noinline)) int snapshot1(void **out, int maximum)
{
    int n = snapshot2(out, maximum);
    asm volatile("");
    return n;
}

TEST(Traceback, StackSnapshots)
{
    void *frames[8] = {};
    // One place fewer than the maximum is filled: 1 gives no frames and 4 gives three.
    EXPECT_EQ(snapshot1(frames, 1), 0);
    EXPECT_EQ(snapshot1(frames, 4), 3);
    char name[1024];
    const char *expected[] = {"snapshot3", "snapshot2", "snapshot1"};
    for (int i = 0; i < 3; ++i) {
        // A frame holds a return address, the instruction after the call. Stepping back one byte
        // lands inside the call, so the name is right even when the call is the last instruction
        // of its routine.
        ERROR_routine_name(static_cast<char *>(frames[i]) - 1, name);
        EXPECT_NE(strstr(name, expected[i]), nullptr) << name;
    }
}

__attribute__((noinline)) void *callee()
{
    void *where = ERROR_address_of_caller();
    asm volatile(""); /* no tail call: callee keeps its frame */
    return where;
}
__attribute__((noinline)) void *caller_routine()
{
    void *where = callee();
    // Without this the call could become a tail call, and the address found would lie in the test
    // body instead of caller_routine.
    asm volatile("");
    return where;
}

TEST(Traceback, AddressOfCaller)
{
    char name[1024];
    ERROR_routine_name(static_cast<char *>(caller_routine()) - 1, name);
    EXPECT_NE(strstr(name, "caller_routine"), nullptr) << name;
}

TEST(Traceback, SharedLibraryRanges)
{
    void *start = nullptr, *end = nullptr;
    char path[256];
    // Index 0 is the program itself. The range includes its start and excludes its end, as the two
    // comparisons below check.
    ASSERT_EQ(ERROR_get_shared_library_range(0, &start, &end, path), 1);
    EXPECT_NE(strstr(path, "test_traceback"), nullptr) << path;
    auto here = reinterpret_cast<const void *>(&level1);
    EXPECT_LE(start, here);
    EXPECT_GT(end, here);
    bool libc = false;
    int index = 1;
    // The loop stops at the first index without a module, so index ends up as the number of
    // modules and index - 1 as the last valid one.
    while (ERROR_get_shared_library_range(index, &start, &end, path)) {
        libc = libc || strstr(path, "libc.so") != nullptr;
        ++index;
    }
    EXPECT_TRUE(libc);
    EXPECT_EQ(ERROR_get_shared_library_range(-1, &start, &end, path), 0);
    // Neither notice goes with a real load or unload, so the list must come out the same: the last
    // index still answers and the one after it does not.
    ERROR_note_module_loaded();
    EXPECT_EQ(ERROR_get_shared_library_range(index - 1, &start, &end, path), 1);
    ERROR_shared_library_unloaded();
    EXPECT_EQ(ERROR_get_shared_library_range(index, &start, &end, path), 0);
}

TEST(Traceback, OlderSchemeNames)
{
    // Digits before a class name give its length, as 13 for "List__pt__2_i". T2 repeats the second
    // argument type, and N21 repeats the first one twice, so "g__FiN21" has three int parameters.
    // References that cannot be met are refused: "f__FiT5" has no fifth argument, and "f__200AFv"
    // has fewer than 200 characters left.
    struct Case {
        const char *encoded;
        const char *readable; /* null: not encoded */
        // In the table 1 goes with free functions, 2 with class members, 6 with virtual tables and
        // 0 with names that are not encoded.
        int kind;
    } cases[] = {
        {"__vtbl__1A", "virtual table A", 6},
        {"f__Fi", "f(int)", 1},
        {"_f__Fi", "f(int)", 1},
        {"___f__Fi", "__f(int)", 1},
        {"f__1AFi", "A::f(int)", 2},
        {"f__1ACFv", "A::f(void) const", 2},
        {"x__1A", "A::x()", 2},
        {"__ct__1AFv", "A::A(void)", 2},
        {"__dt__1AFv", "A::~A(void)", 2},
        {"__pl__1AFRC1A", "A::operator+(const A&)", 2},
        {"__as__1AFRC1A", "A::operator=(const A&)", 2},
        {"__apl__1AFi", "A::operator+=(int)", 2},
        {"__aad__1AFi", "A::operator&=(int)", 2},
        {"__vc__1AFi", "A::operator[](int)", 2},
        {"__cl__1AFv", "A::operator()(void)", 2},
        {"__nw__FUl", "operator new(unsigned long)", 1},
        {"__dl__FPv", "operator delete(void*)", 1},
        {"__opi__1AFv", "A::operator int(void)", 2},
        {"f__FPCcidT2", "f(const char*,int,double ,int)", 1},
        {"g__FiN21", "g(int,int,int)", 1},
        {"f__FPFi_v", "f(void(*)(int))", 1},
        {"f__FA10_i", "f(int[10])", 1},
        {"f__FRCUs", "f(const unsigned short&)", 1},
        {"f__FPce", "f(char*,...)", 1},
        {"f__Fr", "f(long double)", 1},
        {"f__FM1AFv_i", "f(int(A::*)(void))", 1},
        {"get__13List__pt__2_iFv", "List<int>::get(void)", 2},
        {"__ct__13List__pt__2_iFv", "List<int>::List(void)", 2},
        {"ERROR_raise", nullptr, 0},
        {"_ERROR_raise", nullptr, 0},
        {"main", nullptr, 0},
        {"f__Fz", nullptr, 0},
        {"f__99999Ab", nullptr, 0},
        {"f__200AFv", nullptr, 0},
        {"__zz__1AFv", "A::__zz(void)", 2},
        {"__vtbl__1AFv", nullptr, 0},
        {"f__FiT5", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case &c : cases) {
        char readable[1024];
        // The filler makes it visible that a refused name leaves an empty string, not the old
        // contents. The kind is compared only for names that decode.
        strcpy(readable, "junk");
        int kind = -1;
        kv_logical ok = ERROR_cxx_demangle(c.encoded, readable, &kind);
        if (c.readable) {
            EXPECT_EQ(ok, 1) << c.encoded;
            EXPECT_STREQ(readable, c.readable) << c.encoded;
            EXPECT_EQ(kind, c.kind) << c.encoded;
        } else {
            EXPECT_EQ(ok, 0) << c.encoded;
            EXPECT_STREQ(readable, "") << c.encoded;
        }
    }
}

} // namespace
