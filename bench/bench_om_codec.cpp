// Object file codec: compact encoding and decoding of int32 and double streams, against memcpy
// of the same values written raw and against a LEB128 varint codec (zigzag, 7 bits a byte) of the
// same values; decoding both with the codec's inline forms and through a Decoder over a source,
// as the reader will. The sizes of the streams (and of the model's golden object file) written
// raw, compact, as LEB128 and deflated by zlib are reported as counters of BM_Sizes.
//
// Streams of 1M values drawn as object data holds them: ints mostly small (counts, labels,
// flags), doubles mostly round (0, 1, coordinates in eighths) with a share of arbitrary ones.
//
//   ninja -C build bench_om_codec && build/bench/bench_om_codec
//
// The ratios printed at the end are CPU time / reference CPU time within the same run (the
// machine may be shared: time spent descheduled belongs to neither).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "objects/persistence/om_file_format_internal.h"

namespace {

using namespace omff;

// 1 << 20 is 1048576 values, so the raw int stream takes 4 MiB and the raw double stream 8 MiB.
// Buffers, decode loops and item counts all use this constant, so both streams keep the same
// length.
constexpr size_t kValues = 1 << 20;

// Built on the first call and shared from then on. The fixed seed gives the encoders, decoders and
// size counters the same values in each run. Callers fetch the stream before their timing loop, so
// generation is not timed.
const std::vector<int32_t> &ints()
{
    static const std::vector<int32_t> v = [] {
        std::mt19937 rng(42);
        std::vector<int32_t> out(kValues);
        for (int32_t &x : out) {
            uint32_t r = rng();
            // r % 20 sets the mix: 1 in 20 takes any 32-bit value, 3 in 20 lie in
            // -1048576..1048575, 5 in 20 in -4096..4095, and the other 11 in -1..126. Changing a
            // share shifts both the sizes and the speeds reported.
            switch (r % 20) {
            case 0: x = int32_t(rng()); break;                                 // anything
            case 1: case 2: case 3: x = int32_t(rng() % 2097152) - 1048576; break; // 21 bits
            case 4: case 5: case 6: case 7: case 8: x = int32_t(rng() % 8192) - 4096; break;
            default: x = int32_t(rng() % 128) - 1; break; // small counts and labels
            }
        }
        return out;
    }();
    return v;
}

const std::vector<double> &doubles()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(43);
        std::vector<double> out(kValues);
        for (double &x : out) {
            uint64_t r = rng();
            // One tenth each are 0.0 and 1.0, and three tenths are eighths from -1250 to 1250,
            // which binary holds exactly. Two tenths are 53 random bits scaled to [0, 1) and then
            // by 1000. The remaining half are thousandths from -1 to 1; most of these, such as
            // 0.001, have no finite binary form, so their low mantissa bits are filled.
            switch (r % 10) {
            case 0: x = 0.0; break;
            case 1: x = 1.0; break;
            case 2: case 3: case 4: x = double(int64_t(rng() % 20001) - 10000) / 8.0; break;
            case 5: case 6: x = std::ldexp(double(rng() >> 11), -53) * 1000.0; break;
            default: x = double(int64_t(rng() % 2001) - 1000) * 0.001; break;
            }
        }
        return out;
    }();
    return v;
}

/* ---- LEB128 of the zigzag value: 7 bits a byte, low bits first, the top bit set on every byte
   but the last. ---- */
inline size_t leb_put(uint8_t *out, uint64_t v)
{
    size_t n = 0;
    while (v >= 0x80) {
        out[n++] = uint8_t(v | 0x80);
        v >>= 7;
    }
    out[n++] = uint8_t(v);
    return n;
}
// Moves p past the value it reads, so successive calls walk the stream. It relies on well-formed
// input: it stops at the first byte whose top bit is clear and knows no end of buffer. AC 02 gives
// 0x2C + (2 << 7) = 300.
inline uint64_t leb_get(const uint8_t *&p)
{
    uint64_t v = 0;
    int shift = 0;
    uint8_t b;
    do {
        b = *p++;
        // The widening comes before the shift because the tenth byte of a 64-bit value is shifted
        // by 63, beyond the width of an int.
        v |= uint64_t(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    return v;
}
// Interleaves the signs so that small negative values stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
// v >> 31 is all ones for a negative v and flips the doubled value; the left shift is done
// unsigned so that it cannot overflow.
inline uint32_t zigzag(int32_t v) { return (uint32_t(v) << 1) ^ uint32_t(v >> 31); }
// The low bit tells the sign: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
inline int32_t unzigzag(uint32_t u) { return int32_t(u >> 1) ^ -int32_t(u & 1); }

// Each call encodes the whole stream again and returns it by value, so the benchmarks call it
// before their timing loop.
std::vector<uint8_t> compact_ints()
{
    std::vector<uint8_t> b(kValues * 5);
    size_t n = 0;
    for (int32_t v : ints())
        n += size_t(put_compact_int32(&b[n], v));
    // Cuts the worst-case buffer down to the bytes written; BM_Sizes takes size() as the encoded
    // length, and the decoder benchmark passes it as the end of the source.
    b.resize(n);
    return b;
}
std::vector<uint8_t> leb_ints()
{
    std::vector<uint8_t> b(kValues * 5);
    size_t n = 0;
    for (int32_t v : ints())
        n += leb_put(&b[n], zigzag(v));
    b.resize(n);
    return b;
}
std::vector<uint8_t> compact_doubles()
{
    std::vector<uint8_t> b(kValues * 9);
    size_t n = 0;
    for (double v : doubles())
        n += size_t(put_compact_double(&b[n], v));
    b.resize(n);
    return b;
}
std::vector<uint8_t> leb_doubles()
{
    // Nine groups of 7 bits hold 63 bits, so a full 64-bit value needs a tenth byte. The bits go
    // in without zigzag, unlike the ints.
    std::vector<uint8_t> b(kValues * 10);
    size_t n = 0;
    for (double v : doubles())
        n += leb_put(&b[n], double_bits(v));
    b.resize(n);
    return b;
}

// Called after the timing loop, when iterations() holds the finished count; the rate shown is then
// values per second rather than passes per second.
void per_value(benchmark::State &state) { state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kValues)); }

// ---- int32 ------------------------------------------------------------------------------------

void BM_Int32_Memcpy(benchmark::State &state)
{
    const auto &v = ints();
    std::vector<int32_t> out(kValues);
    for (auto _ : state) {
        std::memcpy(out.data(), v.data(), kValues * 4);
        // Exposes the buffer to the compiler as used, and the clobber after it forces the writes
        // to memory; without the two, the copy could be dropped as dead.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Int32_CompactEncode(benchmark::State &state)
{
    const auto &v = ints();
    std::vector<uint8_t> out(kValues * 5);
    for (auto _ : state) {
        // Each pass starts again at the front of the same buffer, so allocation stays outside the
        // timing.
        size_t n = 0;
        for (int32_t x : v)
            n += size_t(put_compact_int32(&out[n], x));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Int32_Leb128Encode(benchmark::State &state)
{
    const auto &v = ints();
    std::vector<uint8_t> out(kValues * 5);
    for (auto _ : state) {
        size_t n = 0;
        for (int32_t x : v)
            n += leb_put(&out[n], zigzag(x));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Int32_CompactDecode(benchmark::State &state)
{
    std::vector<uint8_t> in = compact_ints();
    // If the last value is one byte long, its read runs seven bytes past the encoded data, which
    // the padding keeps inside the vector. The loop counts values, not bytes, so the padding is
    // not decoded as data.
    in.resize(in.size() + 8); // the wide form reads eight bytes at a time
    std::vector<int32_t> out(kValues);
    for (auto _ : state) {
        const uint8_t *p = in.data();
        for (size_t i = 0; i < kValues; ++i) {
            out[i] = compact_int32_value_wide(p);
            // The length comes from the first byte alone, where LEB128 has to test each byte for
            // the end. The step must follow the read of the value, as both use p.
            p += compact_int32_size(*p);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Int32_CompactDecoder(benchmark::State &state)
{
    const std::vector<uint8_t> in = compact_ints();
    std::vector<int32_t> out(kValues);
    for (auto _ : state) {
        // Source and decoder are made anew in each pass so that decoding starts at the first value
        // again. Their set-up is timed, but spread over 1048576 values.
        SpanSource s(in.data(), in.size());
        Decoder d(s, Form{true, true, false});
        // A failed read marks the run as an error, and Ratios keeps no time for such a run.
        for (size_t i = 0; i < kValues; ++i)
            if (!d.get_int(out[i]))
                state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Int32_Leb128Decode(benchmark::State &state)
{
    const std::vector<uint8_t> in = leb_ints();
    std::vector<int32_t> out(kValues);
    for (auto _ : state) {
        const uint8_t *p = in.data();
        for (size_t i = 0; i < kValues; ++i)
            out[i] = unzigzag(uint32_t(leb_get(p)));
        // The zigzag value had 32 bits, so narrowing the 64-bit result loses nothing.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

// ---- double -----------------------------------------------------------------------------------

void BM_Double_Memcpy(benchmark::State &state)
{
    const auto &v = doubles();
    std::vector<double> out(kValues);
    for (auto _ : state) {
        std::memcpy(out.data(), v.data(), kValues * 8);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Double_CompactEncode(benchmark::State &state)
{
    const auto &v = doubles();
    std::vector<uint8_t> out(kValues * 9);
    for (auto _ : state) {
        size_t n = 0;
        for (double x : v)
            n += size_t(put_compact_double(&out[n], x));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Double_Leb128Encode(benchmark::State &state)
{
    const auto &v = doubles();
    std::vector<uint8_t> out(kValues * 10);
    for (auto _ : state) {
        size_t n = 0;
        for (double x : v)
            n += leb_put(&out[n], double_bits(x));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Double_CompactDecode(benchmark::State &state)
{
    // No padding is added here. A reader that fetches more than the value's own bytes would need
    // spare bytes at the end, as in BM_Int32_CompactDecode.
    const std::vector<uint8_t> in = compact_doubles();
    std::vector<double> out(kValues);
    for (auto _ : state) {
        const uint8_t *p = in.data();
        for (size_t i = 0; i < kValues; ++i) {
            out[i] = compact_double_value(p);
            p += compact_double_size(*p);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Double_CompactDecoder(benchmark::State &state)
{
    const std::vector<uint8_t> in = compact_doubles();
    std::vector<double> out(kValues);
    for (auto _ : state) {
        SpanSource s(in.data(), in.size());
        Decoder d(s, Form{true, true, false});
        for (size_t i = 0; i < kValues; ++i)
            if (!d.get_double(out[i]))
                state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

void BM_Double_Leb128Decode(benchmark::State &state)
{
    const std::vector<uint8_t> in = leb_doubles();
    std::vector<double> out(kValues);
    for (auto _ : state) {
        const uint8_t *p = in.data();
        for (size_t i = 0; i < kValues; ++i)
            out[i] = bits_double(leb_get(p));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}

// ---- sizes, with zlib as the anchor -----------------------------------------------------------

size_t deflated(const void *data, size_t n)
{
    uLongf size = compressBound(uLong(n));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, static_cast<const Bytef *>(data), uLong(n), Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    return size;
}

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string, which
// BM_Sizes tests for.
std::string golden(const char *name)
{
    std::ifstream in(std::string(KV_SOURCE_DIR "/tests/objects/data/om_golden_") + name + ".om", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_Int32_Deflate(benchmark::State &state)
{
    const auto &v = ints();
    // The output buffer of deflated is allocated inside the loop, so its cost is part of this
    // time.
    for (auto _ : state)
        benchmark::DoNotOptimize(deflated(v.data(), kValues * 4));
    per_value(state);
}

void BM_Sizes(benchmark::State &state)
{
    // The loop is there because the library expects one; its time says nothing. The counters are
    // worked out after it.
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    // Each stream counter is a fraction of the raw size, so 0.25 means a quarter of the bytes. The
    // streams that are compacted and then deflated are also divided by the raw size, which keeps
    // the counters comparable.
    const double plain_i = double(kValues * 4), plain_d = double(kValues * 8);
    const std::vector<uint8_t> ci = compact_ints(), cd = compact_doubles();
    state.counters["int_compact"] = double(ci.size()) / plain_i;
    state.counters["int_leb128"] = double(leb_ints().size()) / plain_i;
    state.counters["int_deflate"] = double(deflated(ints().data(), kValues * 4)) / plain_i;
    state.counters["int_compact_deflate"] = double(deflated(ci.data(), ci.size())) / plain_i;
    state.counters["dbl_compact"] = double(cd.size()) / plain_d;
    state.counters["dbl_leb128"] = double(leb_doubles().size()) / plain_d;
    state.counters["dbl_deflate"] = double(deflated(doubles().data(), kValues * 8)) / plain_d;
    const std::string plain = golden("plain"), compact = golden("compact");
    // Without both files the two file counters are left out; the test also keeps the divisor from
    // being zero.
    if (!plain.empty() && !compact.empty()) {
        state.counters["file_compact"] = double(compact.size()) / double(plain.size());
        state.counters["file_deflate"] = double(deflated(plain.data(), plain.size())) / double(plain.size());
    }
}

// Ratios keeps times in the unit set here, so both members of a pair need the same unit.
BENCHMARK(BM_Int32_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32_CompactEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32_Leb128Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32_CompactDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32_CompactDecoder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32_Leb128Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Int32_Deflate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double_CompactEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double_Leb128Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double_CompactDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double_CompactDecoder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double_Leb128Decode)->Unit(benchmark::kMicrosecond);
// One pass is enough; left to itself, the library would repeat the near-empty loop to fill its
// minimum time.
BENCHMARK(BM_Sizes)->Iterations(1);

/* Keeps each run's time and prints the ratios that matter, all from this run. */
class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Times are per iteration. A repeated name overwrites the earlier time, so with
        // repetitions the last one counts; aggregates such as the mean carry a suffix and land
        // under their own keys.
        for (const Run &r : runs)
            if (!r.error_occurred)
                times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        // The base class prints the usual results table, which would be missing without this call.
        ConsoleReporter::ReportRuns(runs);
    }
    void print() const
    {
        // Measured benchmark first, reference second. The names must equal the registered ones
        // exactly, or the pair is silently left out.
        const char *pairs[][2] = {
            {"BM_Int32_CompactDecode", "BM_Int32_Leb128Decode"},
            {"BM_Int32_CompactDecoder", "BM_Int32_Leb128Decode"},
            {"BM_Int32_CompactEncode", "BM_Int32_Leb128Encode"},
            {"BM_Int32_CompactDecode", "BM_Int32_Memcpy"},
            {"BM_Int32_CompactEncode", "BM_Int32_Memcpy"},
            {"BM_Int32_Deflate", "BM_Int32_Memcpy"},
            {"BM_Double_CompactDecode", "BM_Double_Leb128Decode"},
            {"BM_Double_CompactDecoder", "BM_Double_Leb128Decode"},
            {"BM_Double_CompactEncode", "BM_Double_Leb128Encode"},
            {"BM_Double_CompactDecode", "BM_Double_Memcpy"},
            {"BM_Double_CompactEncode", "BM_Double_Memcpy"},
        };
        std::printf("\nRatios (CPU time / reference CPU time, same run):\n");
        for (const auto &p : pairs) {
            auto a = times_.find(p[0]), b = times_.find(p[1]);
            // A filtered-out or failed benchmark has no entry, so its pairs are skipped. Below 1
            // means faster than the reference: 500 us against 1000 us prints 0.50x.
            if (a != times_.end() && b != times_.end() && b->second > 0)
                std::printf("  %-26s / %-24s %7.2fx\n", p[0], p[1], a->second / b->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, since the reporter collects its times while the benchmarks execute.
    reporter.print();
    benchmark::Shutdown();
    return 0;
}
