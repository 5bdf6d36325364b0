// Structured-storage part files and the part file editor, each against its reference, timed in
// the same iteration (the order alternating) and reported as milliseconds per operation for
// each and their ratio (ours / reference; below 1 means ours is faster). The commit is timed in
// wall time (both sides wait for the disk), the partition read in the thread's CPU time (both
// sides compute; the machine may be shared).
//
//   commit:    a compound part file created with a 50 MB stream KV_PART/KV_PART and closed (the
//              commit writes the whole file beside its name, flushes it to the disk and renames
//              it over); the reference writes the same bytes to a plain file, flushes it to the
//              disk (fsync) and closes it. Goal: within 2x.
//   partition: PFEDIT_partition_read of a compressed kernel partition (16 MB inflated) through
//              the editor's channel, in pieces of 64 KB; the reference inflates the same
//              compressed bytes from memory with plain zlib into a 64 KB buffer. Goal: within
//              1.1x.
//
// Files go to $TMPDIR (else /tmp).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include <torvo/cfi_storage.h>
#include <torvo/fm.h>
#include <torvo/pfedit.h>
#include <torvo/sys.h>

#include "bench/kv_bench_time.h"
#include "tests/tools/kv_part_builder.h"

namespace {

constexpr size_t kStreamBytes = 50u << 20;
constexpr size_t kInflatedBytes = 16u << 20;
constexpr size_t kPiece = 64u << 10;

std::string folder()
{
    static const std::string dir = [] {
        std::string d = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                        "/kvbench.XXXXXX";
        if (!mkdtemp(d.data()))
            std::abort();
        setenv("KVII_TMP_DIR", d.c_str(), 1);
        static std::string removed;
        removed = d;
        std::atexit([] { rmdir(removed.c_str()); });
        SYS_init_basics();
        int status = 0;
        fm1900_(&status);
        return d;
    }();
    return dir;
}

using kv_bench::cpu_seconds;
using kv_bench::wall_seconds;

std::string bytes_of(size_t n)
{
    std::string s(n, '\0');
    unsigned x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

void report(benchmark::State &state, double ours, double reference, int n)
{
    state.counters["ours_ms"] = 1e3 * ours / n;
    state.counters["ref_ms"] = 1e3 * reference / n;
    state.counters["ratio"] = ours / reference;
}

void BM_Commit50MB(benchmark::State &state)
{
    const std::string dir = folder();
    const std::string data = bytes_of(kStreamBytes);
    const std::string ours_name = dir + "/bench.prt", plain_name = dir + "/plain.bin";
    double ours = 0, reference = 0;
    int n = 0;
    for (auto _ : state) {
        auto save = [&] {
            CFI_storage_t *f = CFI_open_storage_file(ours_name.c_str(), "N");
            CFI_storage_t *part = CFI_open_storage(f, "KV_PART", "N");
            CFI_storage_t *s = CFI_open_stream(part, "KV_PART", "N");
            CFI_write_to_stream(s, static_cast<int>(data.size()), data.data());
            CFI_close_stream(s);
            CFI_close_storage(part);
            if (CFI_close_storage(f) != 0)
                state.SkipWithError("commit failed");
        };
        auto plain = [&] {
            const int fd = open(plain_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            size_t done = 0;
            while (done < data.size()) {
                const ssize_t w = write(fd, data.data() + done, data.size() - done);
                if (w <= 0)
                    break;
                done += static_cast<size_t>(w);
            }
            fsync(fd);
            close(fd);
        };
        if (n % 2 == 0) {
            ours += wall_seconds(save);
            reference += wall_seconds(plain);
        } else {
            reference += wall_seconds(plain);
            ours += wall_seconds(save);
        }
        ++n;
        unlink(ours_name.c_str());
        unlink(plain_name.c_str());
    }
    report(state, ours, reference, n);
}
BENCHMARK(BM_Commit50MB)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_PartitionRead(benchmark::State &state)
{
    const std::string dir = folder();
    std::string text;
    for (size_t i = 0; text.size() < kInflatedBytes; ++i)
        text += "body " + std::to_string(i % 4099) + " face edge vertex " +
                std::to_string((i * 7919) % 65521) + "\n";
    text.resize(kInflatedBytes);
    kvtest::PartFile model;
    kvtest::Partition kernel;
    kernel.number = 1;
    kernel.type = 2;
    kernel.kernel_header = "HEADER";
    kernel.kernel_data = text;
    kernel.compressed = true;
    model.partitions.push_back(kernel);
    const std::string file = dir + "/kernel.prt";
    {
        const std::string bytes = kvtest::PartBuilder::build(model);
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::string compressed = kvtest::PartBuilder::compress(text);

    PFEDIT_stream_t *s = PFEDIT_open_part(file.c_str());
    std::vector<char> piece(kPiece);
    double ours = 0, reference = 0;
    int n = 0;
    for (auto _ : state) {
        size_t got_ours = 0, got_ref = 0;
        auto read = [&] {
            PFEDIT_partition_stream_t *p = PFEDIT_partition_open(s, 0);
            int k;
            while ((k = PFEDIT_partition_read(p, static_cast<int>(piece.size()), piece.data())) > 0)
                got_ours += static_cast<size_t>(k);
            PFEDIT_partition_close(p);
        };
        auto inflate_all = [&] {
            z_stream z{};
            inflateInit(&z);
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
            z.avail_in = static_cast<uInt>(compressed.size());
            int r = Z_OK;
            while (r == Z_OK) {
                z.next_out = reinterpret_cast<Bytef *>(piece.data());
                z.avail_out = static_cast<uInt>(piece.size());
                r = inflate(&z, Z_NO_FLUSH);
                got_ref += piece.size() - z.avail_out;
            }
            inflateEnd(&z);
        };
        if (n % 2 == 0) {
            ours += cpu_seconds(read);
            reference += cpu_seconds(inflate_all);
        } else {
            reference += cpu_seconds(inflate_all);
            ours += cpu_seconds(read);
        }
        ++n;
        if (got_ours != text.size() + 6 || got_ref != text.size())
            state.SkipWithError("wrong size read");
    }
    PFEDIT_close_stream(s);
    unlink(file.c_str());
    report(state, ours, reference, n);
}
BENCHMARK(BM_PartitionRead)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
