/*
 * Object file reader: the printout of a failed read.
 *
 * When a read fails, the reader hands over what it knew: the nesting of objects it was filling,
 * its input streams and the label it was reading. The printout names the innermost object being
 * filled, the object that immediately owns it and the top object being read (each printed
 * briefly as a suspect object on the system log), then, for each stream, where it stands in the
 * file and a dump of up to 64 bytes around its read pointer (" * " marks the pointer), and the
 * file positions where the object being read and the next object start. Positions are those of
 * the object data, or of the physical file when the file functions say where the object data
 * lies inside it. The module keeps no state.
 */
#include "objects/persistence/om_read_report_internal.h"

#include <cstdio>

#include <torvo/om_print.h>

namespace omread_report {

namespace {

constexpr int64_t kDumpBytes = 64;
constexpr int64_t kDumpBefore = 32;

void print_stream(const Stream &s, int64_t physical_offset)
{
    if (!s.has_buffer || !s.begin || !s.next || !s.end || s.next < s.begin || s.end < s.next) {
        std::printf("OM_read_file: Cannot print diagnostics for %s buffer\n", s.name);
        return;
    }
    const int64_t remaining = s.end - s.next;
    const int64_t p = s.position - remaining;
    if (physical_offset < 1)
        std::printf("OM_read_file: %s buffer currently at %ld (0x%lx) relative to start of OM data\n", s.name, long(p),
                    (unsigned long)p);
    else
        std::printf("OM_read_file: %s buffer currently at %ld (0x%lx) relative to start of physical file\n", s.name,
                    long(p + physical_offset), (unsigned long)(p + physical_offset));
    /* At most 64 bytes; at most 32 of them before the pointer unless fewer than 32 follow it. */
    int64_t before = remaining >= kDumpBefore ? kDumpBefore : kDumpBytes - remaining;
    if (before > s.next - s.begin)
        before = s.next - s.begin;
    const int64_t after = remaining < kDumpBytes - before ? remaining : kDumpBytes - before;
    std::printf("...");
    for (const uint8_t *b = s.next - before; b < s.next; ++b)
        std::printf("%02x", *b);
    std::printf(" * ");
    for (const uint8_t *b = s.next; b < s.next + after; ++b)
        std::printf("%02x", *b);
    std::printf("...\n");
}

} // namespace

void print(const Failure &f)
{
    const size_t n = f.objects.size();
    if (n > 0) {
        std::printf("OM_read_file: error occurred whilst reading\n");
        std::fflush(stdout);
        OM__error_print_bad_object(f.objects[n - 1]);
        if (n > 1) {
            if (n > 2) {
                std::printf("which is immediately owned by\n");
                std::fflush(stdout);
                OM__error_print_bad_object(f.objects[n - 2]);
            }
            std::printf("for which the top object being read is\n");
            std::fflush(stdout);
            OM__error_print_bad_object(f.objects[0]);
        }
    }
    for (const Stream &s : f.streams)
        print_stream(s, f.physical_offset);
    if (f.label >= 0) {
        const int64_t shift = f.physical_offset >= 1 ? f.physical_offset : 0;
        const int64_t start = f.object_start + shift, next = f.next_start + shift;
        std::printf("This object started at %ld (0x%08lx) in the file, next object at %ld (0x%08lx)\n", long(start),
                    (unsigned long)start, long(next), (unsigned long)next);
    }
    std::fflush(stdout);
}

} // namespace omread_report
