// Object files' neighbours: the default file functions (open options, modes, close-on-exec, read
// and write over short counts and signals, the 2^31 - 1 limit, seek origin 99), replacing and
// asking the function table, the filing functions per type with their callbacks and their
// checks at every checking level, and the code sets of 8-bit text: the four maps against glibc's
// iconv entry by entry, the pairs that convert and those that do not, the write copy and the
// round trips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_codeset.h>
#include <torvo/om_file.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "objects/core/om_error_internal.h"
#include "objects/persistence/om_codeset_internal.h"
#include "objects/persistence/om_file_format_internal.h"
#include "objects/persistence/om_io_internal.h"
#include "tools/kv_test_support.h"

namespace {

// Starts every test from the same process-wide state: the I/O table holds its defaults, the filing
// functions per type are cleared and the file code set is 0. The session code set is not reset
// here, so the tests that convert text set both code sets before they call a conversion. The file
// tests go through the table from OM__io_functions(), on real files in the current directory and
// on pipes to forked children. The filing tests call the OM__invoke functions, whose callbacks get
// an encoder or decoder as their context. Expected errors run inside kvtest::raised, which hands
// back the code and message.
class OmIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        // The initialiser of a function-local static runs once per process, so the comma
        // expression fills the error table in the first SetUp and not again.
        static bool texts = (OM__init_error_table(), true);
        (void)texts;
        // Also undoes what an earlier test left behind, such as a writer registered for
        // OM_type_qn_tag.
        OM__init_filing_functions();
        OM_set_file_codeset(0);
    }
};

using kvtest::read_file;

// ---- file functions ---------------------------------------------------------------------------

TEST_F(OmIo, OpenReadsWritesCreatesAndTruncates)
{
    // The mask is process-wide, so it goes back right after the open and before any ASSERT can
    // leave the test. 0666 without the bits of 027 is 0640.
    const mode_t old = umask(027);
    int fd = OM_unix_open("new.om", 1);
    umask(old);
    ASSERT_GE(fd, 0);
    // Close-on-exec is a flag of the descriptor (F_GETFD), while the access mode belongs to the
    // open file (F_GETFL), hence the two queries.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_WRONLY);
    const OM__io_functions_t &io = OM__io_functions();
    EXPECT_EQ(io.write(fd, "abcdef", 6), 6);
    EXPECT_EQ(io.close(fd), 0);
    struct stat st;
    ASSERT_EQ(stat("new.om", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // 0666 less the mask
    EXPECT_EQ(read_file("new.om"), "abcdef");

    fd = OM_unix_open("new.om", 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char buffer[16] = {};
    // The file holds six bytes: four come now, the next request for 16 gets the remaining two, and
    // the one after that gets 0 for end of file.
    EXPECT_EQ(io.read(fd, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(io.read(fd, buffer, 16), 2); // fewer only at the end
    EXPECT_EQ(io.read(fd, buffer, 16), 0);
    EXPECT_EQ(io.close(fd), 0);

    fd = OM_unix_open("new.om", 1); // truncates
    ASSERT_GE(fd, 0);
    EXPECT_EQ(io.write(fd, "xy", 2), 2);
    EXPECT_EQ(io.close(fd), 0);
    EXPECT_EQ(read_file("new.om"), "xy");

    errno = 0;
    EXPECT_LT(OM_unix_open("missing/none.om", 0), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_LT(OM_unix_open("missing/none.om", 1), 0);
    // A descriptor that is not open gives -1 as a return value, not a raised error.
    EXPECT_EQ(io.close(12345), -1);

    // Options other than 0 (read) and 1 (write) raise an error even though the file exists, unlike
    // a missing file, which gives a negative result with errno set.
    for (int option : {2, -1, 99}) {
        kvtest::Raised r = kvtest::raised([option] { OM_unix_open("new.om", option); });
        EXPECT_EQ(r.code, 580504);
        EXPECT_NE(r.message.find("Invalid option " + std::to_string(option) + " to OM_unix_open"), std::string::npos)
            << r.message;
    }
}

TEST_F(OmIo, SeekAnswersPositionsWithin32BitsAndMinusOneForTheDataPosition)
{
    const OM__io_functions_t &io = OM__io_functions();
    int fd = OM_unix_open("seek.om", 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(io.write(fd, "0123456789", 10), 10);
    // Origin 1 with offset 0 asks for the current position without moving: 10 after the ten bytes
    // written. Origin 0 then goes to 3, and origin 1 with offset 2 goes on to 5.
    EXPECT_EQ(io.seek(fd, 0, 1), 10);
    EXPECT_EQ(io.seek(fd, 3, 0), 3);
    EXPECT_EQ(io.seek(fd, 2, 1), 5);
    EXPECT_EQ(io.seek(fd, 0, 99), -1);
    EXPECT_EQ(io.seek(fd, 0, 1), 5); // origin 99 moves nothing
    // The refused seek to a negative position is followed by one with origin 0, so nothing below
    // depends on where the file stood.
    EXPECT_EQ(io.seek(fd, -20, 0), -1);

    // The last position a 32-bit offset can name, and one beyond it.
    EXPECT_EQ(io.seek(fd, INT_MAX - 4, 0), INT_MAX - 4);
    // The write starts at 2147483643 and ends at exactly 2147483647, which is INT_MAX, so it still
    // fits. The two bytes after it would end past the limit and must fail with EFBIG.
    EXPECT_EQ(io.write(fd, "abcd", 4), 4);
    errno = 0;
    EXPECT_EQ(io.write(fd, "ef", 2), -1);
    EXPECT_EQ(errno, EFBIG);
    // The plain lseek goes round the table to reach a position the table's int offset cannot
    // express. Asking for it through io.seek would have to answer 2147483657, so it gives -1 and
    // EOVERFLOW.
    ASSERT_EQ(lseek(fd, off_t(INT_MAX) + 10, SEEK_SET), off_t(INT_MAX) + 10);
    errno = 0;
    EXPECT_EQ(io.seek(fd, 0, 1), -1);
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_EQ(io.close(fd), 0);
    // The seek left a hole, so the file claims a length of about 2 GB even where it takes little
    // disk space.
    unlink("seek.om");
}

// Written in a signal handler and read by the test, so it has to be a volatile sig_atomic_t.
volatile sig_atomic_t g_alarms = 0;
void on_alarm(int) { g_alarms = g_alarms + 1; }

/* A timer that interrupts blocking calls (no SA_RESTART) every period microseconds. */
class Interrupter {
public:
    // Installs the handler before starting the timer, as the default action of SIGALRM would end
    // the test process.
    explicit Interrupter(long period)
    {
        struct sigaction sa {};
        sa.sa_handler = on_alarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGALRM, &sa, &old_);
        // The first pair is the repeat interval and the second the time to the first signal. A
        // zero interval would fire once, and a zero first time would leave the timer off.
        itimerval t{{0, period}, {0, period}};
        setitimer(ITIMER_REAL, &t, nullptr);
    }
    ~Interrupter()
    {
        // A zero timer value disarms it. This comes before the old handler returns, for otherwise
        // a late SIGALRM could meet the default action and end the process.
        itimerval t{};
        setitimer(ITIMER_REAL, &t, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }

private:
    struct sigaction old_ {};
};

TEST_F(OmIo, ReadAndWriteCarryOnOverShortCountsAndSignals)
{
    const OM__io_functions_t &io = OM__io_functions();
    // Read: a child writes 64 KB in small pieces with pauses; the whole count arrives while
    // signals interrupt the waits.
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it neither goes on with the parent's tests nor
        // flushes the parent's copied stdio buffers a second time.
        if (child == 0) {
            close(p[0]);
            std::vector<char> piece(1024);
            for (int i = 0; i < 64; ++i) {
                std::memset(piece.data(), 'a' + i % 26, piece.size());
                if (write(p[1], piece.data(), piece.size()) != ssize_t(piece.size()))
                    _exit(1);
                // 64 pauses of 2 ms keep the parent waiting for at least 128 ms, long enough for
                // many ticks of its 1 ms timer.
                usleep(2000);
            }
            _exit(0);
        }
        // The parent must drop its own write end, or the later read that expects end of file would
        // block for ever.
        close(p[1]);
        std::vector<char> got(65536);
        g_alarms = 0;
        int n;
        {
            // The scope ends with the read, so that signals do not interrupt the waitpid further
            // down.
            Interrupter timer(1000);
            n = io.read(p[0], got.data(), unsigned(got.size()));
        }
        EXPECT_EQ(n, 65536);
        // Shows that signals did arrive; without one the test would say nothing about interrupted
        // reads.
        EXPECT_GT(g_alarms, 0);
        // Looks at the last byte of each 1 KB piece. Letters repeat after 26 pieces, so piece 27
        // ends in 'b'; a piece lost or shifted on the way would put another letter there.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(got[size_t(i) * 1024 + 1023], 'a' + i % 26) << i;
        EXPECT_EQ(io.read(p[0], got.data(), 10), 0); // the child is done: end of file
        close(p[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Write: 4 MB into a pipe that a slow child drains; every byte gets there.
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With its own copy of the write end open, the child would never see end of file and
            // the parent's waitpid would hang.
            close(p[1]);
            std::vector<char> buffer(4096);
            long total = 0, sum = 0;
            ssize_t n;
            while ((n = read(p[0], buffer.data(), buffer.size())) != 0) {
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    _exit(2);
                }
                for (ssize_t i = 0; i < n; ++i)
                    sum += static_cast<unsigned char>(buffer[size_t(i)]);
                total += n;
                // With full reads of 4096 bytes this pauses once per 256 KB, 16 times in all: at
                // 262144 the remainder is 0, at the next read it is already 4096. The pipe fills
                // up in the pauses and the writer has to wait.
                if (total % (256 * 1024) < 4096)
                    usleep(1000);
            }
            // The exit status tells the cases apart: 0 when 4194304 bytes with the sum 29360128
            // arrived, 3 when the count or sum is off, 2 after a read error.
            _exit(total == 4 * 1024 * 1024 && sum == 4L * 1024 * 1024 * 7 ? 0 : 3);
        }
        // If the parent kept a read end and the child died, the write would block on a full pipe
        // instead of failing.
        close(p[0]);
        std::vector<char> data(4 * 1024 * 1024, 7);
        g_alarms = 0;
        int n;
        {
            Interrupter timer(500);
            n = io.write(p[1], data.data(), unsigned(data.size()));
        }
        EXPECT_EQ(n, int(data.size()));
        // Closing gives the child its end of file, so this has to come before waitpid.
        close(p[1]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// ---- the function table -----------------------------------------------------------------------

struct Counts {
    int open = 0, read = 0, write = 0, close = 0, seek = 0;
    // -1 is not an option OM_unix_open accepts, so it shows that counting_open has not been called
    // yet.
    int last_option = -1;
} g_counts;

// Returns a made-up descriptor that no system call ever gets, as the other counting functions
// ignore theirs too.
int counting_open(const char *, int option)
{
    ++g_counts.open;
    g_counts.last_option = option;
    return 42;
}
int counting_read(int, void *, unsigned) { return ++g_counts.read, 0; }
// Claims the whole count as written, so a caller that loops over short writes would stop after one
// call.
int counting_write(int, const void *, unsigned n) { return ++g_counts.write, int(n); }
int counting_close(int) { return ++g_counts.close, 0; }
int counting_seek(int, int, int) { return ++g_counts.seek, 0; }

TEST_F(OmIo, TheTableIsReplacedAskedAndPutBack)
{
    OM_open_fn_t o = nullptr;
    OM_read_fn_t r = nullptr;
    OM_write_fn_t w = nullptr;
    OM_close_fn_t c = nullptr;
    OM_seek_fn_t s = nullptr;
    OM_ask_io_functions(&o, &r, &w, &c, &s);
    EXPECT_EQ(o, OM_unix_open);
    ASSERT_TRUE(r && w && c && s);
    // The default read function has no public name used here, so its pointer is kept to recognise
    // it once the defaults are back.
    const OM_read_fn_t default_read = r;

    OM_set_io_functions(counting_open, counting_read, counting_write, counting_close, counting_seek);
    OM_ask_io_functions(nullptr, nullptr, nullptr, nullptr, nullptr); // nothing to store
    // Null arguments are skipped, so r and c still hold the defaults from the first call.
    OM_ask_io_functions(&o, nullptr, &w, nullptr, &s);
    EXPECT_EQ(o, counting_open);
    EXPECT_EQ(w, counting_write);
    EXPECT_EQ(s, counting_seek);
    const OM__io_functions_t &io = OM__io_functions();
    EXPECT_EQ(io.open("x", 1), 42);
    EXPECT_EQ(io.write(42, "abc", 3), 3);
    EXPECT_EQ(io.close(42), 0);
    EXPECT_EQ(g_counts.open, 1);
    EXPECT_EQ(g_counts.last_option, 1);
    // Open, write and close were called but read was not, so a count here would mean that slots of
    // the table were mixed up.
    EXPECT_EQ(g_counts.read, 0);

    OM_set_default_io_functions();
    OM_ask_io_functions(&o, &r, nullptr, nullptr, nullptr);
    EXPECT_EQ(o, OM_unix_open);
    EXPECT_EQ(r, default_read);
    // Replaces the table once more so that the start-up call below has something to undo.
    OM_set_io_functions(counting_open, counting_read, counting_write, counting_close, counting_seek);
    OM__init_filing_functions(); // the start-up puts the defaults back
    OM_ask_io_functions(&o, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(o, OM_unix_open);
}

// ---- filing functions -------------------------------------------------------------------------

struct QnTag {
    // The fields are filed one by one as 4 + 2 bytes, so the padding at the end of the struct
    // never reaches the file.
    int32_t tag;
    int16_t part;
};
int g_to_calls = 0;

// The result 7 has no meaning of its own; the test checks that OM__invoke_to_file_fn_of_type
// passes it back unchanged.
int qn_to_file(void *value, OM_filing_write_fn_t write, void *context)
{
    ++g_to_calls;
    auto *q = static_cast<QnTag *>(value);
    write(context, OM_type_int, &q->tag);
    write(context, OM_type_short, &q->part);
    return 7;
}

// Must read the fields in the order and with the types qn_to_file wrote them. Answering the offset
// only for a non-null object lets the test see that both arguments arrived.
int qn_from_file(void *object, int offset, void *value, OM_filing_read_fn_t read, void *context)
{
    auto *q = static_cast<QnTag *>(value);
    read(context, OM_type_int, &q->tag);
    read(context, OM_type_short, &q->part);
    return object ? offset : -1;
}

// Files its value as a float, a type omff::write_filed_value refuses, so the error has to pass out
// through the invoking function.
int bad_to_file(void *value, OM_filing_write_fn_t write, void *context) { return write(context, OM_type_float, value); }

TEST_F(OmIo, FilingFunctionsPerTypeWriteThroughTheCallbacksCompactAndConverted)
{
    OM_set_filing_fns_of_type(OM_type_qn_tag, qn_to_file, qn_from_file);
    const QnTag values[] = {{5, -1}, {0x7FFFFFFF, 8192}, {-300, -32768}};
    for (bool compact : {false, true})
        for (bool big : {false, true}) {
            omff::VectorSink sink;
            omff::Encoder out(sink, omff::Form{compact, compact, big});
            g_to_calls = 0;
            for (QnTag v : values)
                EXPECT_EQ(OM__invoke_to_file_fn_of_type(OM_type_qn_tag, &v, omff::write_filed_value, &out), 7);
            EXPECT_EQ(g_to_calls, 3);
            // The sizes of the forms: raw 4 + 2 each; compact 1 + 1, 5 + 3 and 2 + 3.
            EXPECT_EQ(sink.bytes.size(), compact ? 15u : 18u);
            if (!compact) {
                // The first raw int is 5, so its one non-zero byte comes last in big-endian order
                // and first in little-endian order.
                EXPECT_EQ(sink.bytes[big ? 3 : 0], 5);
            }

            omff::SpanSource src(sink.bytes.data(), sink.bytes.size());
            omff::Decoder in(src, omff::Form{compact, compact, big});
            // Serves just as a non-null address; qn_from_file does not read or write through it.
            int object = 0;
            for (QnTag v : values) {
                QnTag back{};
                EXPECT_EQ(OM__invoke_from_file_fn_of_type(OM_type_qn_tag, &object, 24, &back,
                                                          omff::read_filed_value, &in),
                          24);
                EXPECT_EQ(back.tag, v.tag);
                EXPECT_EQ(back.part, v.part);
            }
            // Nothing may be left over: a field read at another size than it was written would
            // leave bytes behind or run short.
            EXPECT_EQ(src.available(), 0u);
        }
    OM_set_filing_fns_of_type(OM_type_relation, bad_to_file, nullptr);
    omff::VectorSink sink;
    omff::Encoder out(sink, omff::Form{});
    int32_t v = 1;
    kvtest::Raised r = kvtest::raised([&] { OM__invoke_to_file_fn_of_type(OM_type_relation, &v, omff::write_filed_value, &out); });
    EXPECT_EQ(r.code, 65);
    EXPECT_NE(r.message.find("type 5 not supported"), std::string::npos) << r.message;
}

TEST_F(OmIo, FilingChecksHoldAtEveryCheckingLevel)
{
    const std::string range = "Assertion failed: type > MACH_type_max && type <= OM_type_max_used";
    // The values lie on both sides of the permitted types 12 to 19, with 11 and 20 as the nearest
    // ones outside. The null values and contexts are harmless, as the range check fails before
    // they are used.
    for (int type : {-1, 0, 11, 20, 1000}) {
        kvtest::Raised r = kvtest::raised([type] { OM_set_filing_fns_of_type(type, qn_to_file, qn_from_file); });
        EXPECT_EQ(r.code, 65) << type;
        EXPECT_NE(r.message.find(range), std::string::npos) << r.message;
        r = kvtest::raised([type] { OM__invoke_to_file_fn_of_type(type, nullptr, omff::write_filed_value, nullptr); });
        EXPECT_NE(r.message.find(range), std::string::npos) << type;
        r = kvtest::raised([type] { OM__invoke_from_file_fn_of_type(type, nullptr, 0, nullptr, omff::read_filed_value, nullptr); });
        EXPECT_NE(r.message.find(range), std::string::npos) << type;
    }
    // Registered for 12 to 19 only when asked; the start-up clears them.
    for (int type = 12; type <= 19; ++type) {
        // These types pass the range check, so the error is now the missing function.
        kvtest::Raised r = kvtest::raised([type] { OM__invoke_to_file_fn_of_type(type, nullptr, omff::write_filed_value, nullptr); });
        EXPECT_EQ(r.code, 65);
        EXPECT_NE(r.message.find("Assertion failed: function != NULL"), std::string::npos) << r.message;
    }
    // Registers a writer without a reader. The two directions are checked separately, so reading
    // still raises the error.
    OM_set_filing_fns_of_type(OM_type_descriptor, qn_to_file, nullptr);
    kvtest::Raised r = kvtest::raised([] { OM__invoke_from_file_fn_of_type(OM_type_descriptor, nullptr, 0, nullptr, omff::read_filed_value, nullptr); });
    EXPECT_NE(r.message.find("Assertion failed: function != NULL"), std::string::npos);
    OM__init_filing_functions();
    r = kvtest::raised([] { OM__invoke_to_file_fn_of_type(OM_type_descriptor, nullptr, omff::write_filed_value, nullptr); });
    EXPECT_NE(r.message.find("Assertion failed: function != NULL"), std::string::npos);
}

// ---- code sets of 8-bit text ------------------------------------------------------------------

struct MapCase {
    OM__codeset_map_t map;
    const char *from;
    const char *to;
    const char *name;
};
// Read maps turn the file's ISO set into the session's Windows code page, and write maps go the
// other way.
const MapCase kMaps[] = {
    {OM__greek_read_map, "ISO-8859-7", "CP1253", "Greek read"},
    {OM__greek_write_map, "CP1253", "ISO-8859-7", "Greek write"},
    {OM__cyrillic_read_map, "ISO-8859-5", "CP1251", "Cyrillic read"},
    {OM__cyrillic_write_map, "CP1251", "ISO-8859-5", "Cyrillic write"},
};

/* What glibc's iconv makes of one byte; a space when the target lacks the character. */
int iconv_byte(const char *from, const char *to, unsigned char b)
{
    iconv_t cd = iconv_open(to, from);
    // -1 means that iconv does not know the pair at all, which the caller must not confuse with
    // 0x20 for a character the target lacks.
    if (cd == iconv_t(-1))
        return -1;
    char in[1] = {char(b)}, out[8];
    char *ip = in, *op = out;
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1) || op - out != 1)
        return 0x20;
    return static_cast<unsigned char>(out[0]);
}

TEST_F(OmIo, TheFourMapsAgreeWithIconvSaveForThe1987EditionOfIso8859_7)
{
    // glibc's ISO-8859-7 is the 2003 edition, which adds the euro at 0xA4 (the drachma sign
    // 0xA5 and the ypogegrammeni 0xAA exist in neither edition of code page 1253, so iconv
    // already gives spaces for them).
    const std::set<std::pair<std::string, int>> expected = {{"Greek read", 0xA4}, {"Greek write", 0x80}};
    std::set<std::pair<std::string, int>> differ;
    for (const MapCase &m : kMaps) {
        const unsigned char *map = OM__codeset_map(m.map);
        for (int b = 0; b < 256; ++b) {
            // The lower half is taken as unchanged without asking iconv, so only the upper 128
            // entries are compared with it.
            int reference = b < 0x80 ? b : iconv_byte(m.from, m.to, uint8_t(b));
            ASSERT_GE(reference, 0) << "iconv lacks " << m.from << " or " << m.to;
            if (map[b] != reference)
                differ.insert({m.name, b});
        }
    }
    // Compares whole sets, so an expected difference that is missing fails as well as a new one.
    // The two entries are one character, the euro, seen from either side.
    EXPECT_EQ(differ, expected);
    const unsigned char *greek_read = OM__codeset_map(OM__greek_read_map);
    EXPECT_EQ(greek_read[0xA4], 0x20);
    EXPECT_EQ(greek_read[0xA5], 0x20);
    EXPECT_EQ(greek_read[0xAA], 0x20);
    EXPECT_EQ(OM__codeset_map(OM__greek_write_map)[0x80], 0x20);
}

TEST_F(OmIo, OnlyTheTwoPairsConvert)
{
    // Converts a copy in place. The length is passed explicitly, so a zero byte inside the text
    // does not end the conversion.
    auto converted = [](int file, int session, const std::string &bytes) {
        OM_set_file_codeset(file);
        OM_set_session_codeset(session);
        std::string s = bytes;
        OM_convert_8bit_string_read(s.data(), int(s.size()));
        return s;
    };
    // Examples of the maps: ISO 8859-7 quotation marks and accents, an unassigned byte; ISO
    // 8859-5 capital A, numero sign, section sign, small tshe.
    EXPECT_EQ(converted(20, 19, std::string("\xA1\xA2\xB5\xB6\xD2 A\x00z", 9)),
              std::string("\x91\x92\xA1\xA2\x20 A\x00z", 9));
    // Byte by byte: B0 becomes C0, F0 becomes B9, FD becomes A7 and FB becomes 9E.
    EXPECT_EQ(converted(5, 14, "\xB0\xF0\xFD\xFB"), "\xC0\xB9\xA7\x9E");
    const std::string all = [] {
        std::string s;
        for (int b = 0; b < 256; ++b)
            s += char(b);
        return s;
    }();
    // Covers unset file sets, a Greek file with a Cyrillic session and the reverse, the two good
    // pairs swapped round, and negative session values.
    const int pairs[][2] = {{0, 19}, {0, 14}, {20, 14}, {5, 19}, {19, 20}, {14, 5}, {20, -2}, {5, -1}};
    for (const auto &p : pairs) {
        EXPECT_EQ(converted(p[0], p[1], all), all) << p[0] << " " << p[1];
        char *same = const_cast<char *>(all.data());
        // Uses the code sets that converted() has just set. Without a conversion the argument
        // itself comes back, so a caller may free the result only when the pointers differ.
        EXPECT_EQ(OM_convert_8bit_string_write(same, int(all.size())), same);
    }
    // Bytes below 0x80 never change, in any map.
    for (const MapCase &m : kMaps)
        for (int b = 0; b < 0x80; ++b)
            ASSERT_EQ(OM__codeset_map(m.map)[b], b) << m.name;
}

TEST_F(OmIo, TheWriteConversionCopiesAndEndsWithZero)
{
    OM_set_file_codeset(20);
    OM_set_session_codeset(19);
    char text[] = "\x80\xE1\x00q";
    char *copy = OM_convert_8bit_string_write(text, 4);
    ASSERT_NE(copy, text);
    // Four bytes of text and the closing zero. The zero inside the text is counted and copied like
    // any other byte.
    EXPECT_EQ(SM_length(copy), 5);
    EXPECT_EQ(std::string(copy, 5), std::string("\x20\xE1\x00q\x00", 5));
    EXPECT_EQ(std::string(text, 4), std::string("\x80\xE1\x00q", 4)); // the original stays
    SM_free(copy);
    // A length of 0 still gives a new block holding just the closing zero, which the caller must
    // free.
    char *empty = OM_convert_8bit_string_write(text, 0);
    ASSERT_NE(empty, text);
    EXPECT_EQ(SM_length(empty), 1);
    EXPECT_EQ(empty[0], 0);
    SM_free(empty);
}

TEST_F(OmIo, CharactersCommonToAPairComeBackAfterWritingAndReading)
{
    struct Pair {
        int file, session;
        OM__codeset_map_t write, read;
        const char *session_set, *file_set;
    };
    for (const Pair &p : {Pair{20, 19, OM__greek_write_map, OM__greek_read_map, "CP1253", "ISO-8859-7"},
                          Pair{5, 14, OM__cyrillic_write_map, OM__cyrillic_read_map, "CP1251", "ISO-8859-5"}}) {
        OM_set_file_codeset(p.file);
        OM_set_session_codeset(p.session);
        int common = 0;
        for (int b = 0x80; b < 256; ++b) {
            char c = char(b);
            // This pair converts, so the result is a new block even where the byte stays the same,
            // and it has to be freed each time. For example, Greek session byte A1 is written as
            // B5 and read back as A1.
            char *w = OM_convert_8bit_string_write(&c, 1);
            char back = w[0];
            SM_free(w);
            OM_convert_8bit_string_read(&back, 1);
            // The file set holds the character when the write map does not give a space.
            const bool held = uint8_t(OM__codeset_map(p.write)[b]) != 0x20;
            if (held) {
                ++common;
                EXPECT_EQ(uint8_t(back), b) << p.session_set << " byte " << b;
            } else {
                // A character the file set lacks is lost on writing: it becomes 0x20, and reading
                // leaves bytes below 0x80 alone.
                EXPECT_EQ(back, ' ') << p.session_set << " byte " << b;
            }
        }
        // Keeps the loop from passing on a map made up mostly of spaces, where hardly any byte
        // would be checked for its return.
        EXPECT_GT(common, 60);
    }
    // The euro sign of code page 1253 comes back as a space.
    OM_set_file_codeset(20);
    OM_set_session_codeset(19);
    char euro = char(0x80);
    char *w = OM_convert_8bit_string_write(&euro, 1);
    OM_convert_8bit_string_read(w, 1);
    EXPECT_EQ(w[0], ' ');
    SM_free(w);
}

TEST_F(OmIo, AskingTheSessionCodeSetBeforeItIsSet)
{
    OM__reset_session_codeset();
    // The outcome depends on the checking level: from level 1 the question raises an assertion,
    // below that it answers -2, the value for a session code set not yet set.
    if (MACH__checking_level >= 1) {
        kvtest::Raised r = kvtest::raised([] { OM_ask_session_codeset(); });
        EXPECT_EQ(r.code, 65);
        EXPECT_NE(r.message.find("Assertion failed: condition"), std::string::npos) << r.message;
    } else {
        EXPECT_EQ(OM_ask_session_codeset(), -2);
    }
    OM_set_session_codeset(19);
    EXPECT_EQ(OM_ask_session_codeset(), 19);
}

} // namespace
