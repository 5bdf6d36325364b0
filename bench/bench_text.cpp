/*
 * Code-set conversion speed: UTF-8 to Shift_JIS and to GBK and back, on 10 MB of text, against
 * glibc's iconv in the same run.
 *
 * The text mixes ASCII (a third of the characters) with kana and ideographs that both code
 * sets hold, drawn by a fixed pseudo-random sequence. Each TEXT benchmark runs after its iconv
 * twin and reports "x_iconv": iconv's time per pass divided by ours (above 1: faster than
 * iconv). Ours includes allocating the result (as callers get it); iconv writes into a buffer
 * made beforehand.
 */
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/text.h>

#include "foundation/text_internal.h"

namespace {

constexpr size_t kTextBytes = 10u << 20;

struct Corpus {
    std::string utf8, sjis, gbk;
};

std::string encode_utf8(unsigned cp)
{
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | cp >> 6);
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xE0 | cp >> 12);
        s += char(0x80 | (cp >> 6 & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string iconv_all(const char *to, const char *from, const std::string &in)
{
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 2 + 16, '\0');
    char *ip = const_cast<char *>(in.data());
    char *op = out.data();
    size_t il = in.size(), ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1))
        throw std::runtime_error("iconv failed on the corpus");
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

const Corpus &corpus()
{
    static Corpus c = [] {
        MACH_init_module();
        ERROR_init_module_no_log_file();
        SM_init_module();
        TEXT_init_module();
        /* Characters that both tables hold, outside ASCII; ASCII without '\' and '~' (glibc's
           Shift_JIS gives them other meanings). */
        const unsigned short *sjis = TEXT__cs_dbcs_table(3);
        const unsigned short *gbk = TEXT__cs_dbcs_table(13);
        std::vector<bool> in_gbk(65536, false);
        for (unsigned code = 0x8100; code < 65536; ++code)
            if (gbk[code] != 0xFFFF)
                in_gbk[gbk[code]] = true;
        std::vector<unsigned> wide, narrow;
        for (unsigned code = 0x8100; code < 65536; ++code)
            if (sjis[code] != 0xFFFF && in_gbk[sjis[code]])
                wide.push_back(sjis[code]);
        for (unsigned cp = 0x20; cp < 0x7F; ++cp)
            if (cp != '\\' && cp != '~')
                narrow.push_back(cp);
        Corpus k;
        uint32_t state = 12345;
        while (k.utf8.size() < kTextBytes) {
            state = state * 1664525u + 1013904223u;
            unsigned pick = state >> 8;
            unsigned cp = pick % 3 == 0 ? narrow[pick / 3 % narrow.size()]
                                        : wide[pick / 3 % wide.size()];
            k.utf8 += encode_utf8(cp);
        }
        k.sjis = iconv_all("SHIFT_JIS", "UTF-8", k.utf8);
        k.gbk = iconv_all("GBK", "UTF-8", k.utf8);
        return k;
    }();
    return c;
}

std::map<std::string, double> &iconv_seconds()
{
    static std::map<std::string, double> m;
    return m;
}

using Clock = std::chrono::steady_clock;

void run_iconv(benchmark::State &state, const char *key, const char *to, const char *from,
               const std::string &in)
{
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 2 + 16, '\0');
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *ip = const_cast<char *>(in.data());
        char *op = out.data();
        size_t il = in.size(), ol = out.size();
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    iconv_close(cd);
    iconv_seconds()[key] = total / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

template <class F>
void run_text(benchmark::State &state, const char *key, size_t bytes, F &&convert)
{
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        convert();
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    double ours = total / double(state.iterations());
    auto it = iconv_seconds().find(key);
    if (it != iconv_seconds().end())
        state.counters["x_iconv"] = it->second / ours;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Iconv_Utf8ToSjis(benchmark::State &s)
{
    run_iconv(s, "utf8-sjis", "SHIFT_JIS", "UTF-8", corpus().utf8);
}
void BM_Text_Utf8ToSjis(benchmark::State &s)
{
    const Corpus &c = corpus();
    run_text(s, "utf8-sjis", c.utf8.size(), [&] {
        int status = 0;
        char *out = TEXT_cs_convert_to_codeset(c.utf8.c_str(), -1, 3, &status);
        if (status != 0 || std::strlen(out) != c.sjis.size())
            s.SkipWithError("conversion differs");
        SM_free(out);
    });
}
void BM_Iconv_SjisToUtf8(benchmark::State &s)
{
    run_iconv(s, "sjis-utf8", "UTF-8", "SHIFT_JIS", corpus().sjis);
}
void BM_Text_SjisToUtf8(benchmark::State &s)
{
    const Corpus &c = corpus();
    run_text(s, "sjis-utf8", c.sjis.size(), [&] {
        int incomplete = 0;
        TEXT_p_t out = TEXT_cs_convert_to_utf8(c.sjis.c_str(), 3, &incomplete);
        if (incomplete || TEXT_strlen(out) != int(c.utf8.size()))
            s.SkipWithError("conversion differs");
        TEXT_free(out);
    });
}
void BM_Iconv_Utf8ToGbk(benchmark::State &s)
{
    run_iconv(s, "utf8-gbk", "GBK", "UTF-8", corpus().utf8);
}
void BM_Text_Utf8ToGbk(benchmark::State &s)
{
    const Corpus &c = corpus();
    run_text(s, "utf8-gbk", c.utf8.size(), [&] {
        int status = 0;
        char *out = TEXT_cs_convert_to_codeset(c.utf8.c_str(), -1, 13, &status);
        if (status != 0 || std::strlen(out) != c.gbk.size())
            s.SkipWithError("conversion differs");
        SM_free(out);
    });
}
void BM_Iconv_GbkToUtf8(benchmark::State &s)
{
    run_iconv(s, "gbk-utf8", "UTF-8", "GBK", corpus().gbk);
}
void BM_Text_GbkToUtf8(benchmark::State &s)
{
    const Corpus &c = corpus();
    run_text(s, "gbk-utf8", c.gbk.size(), [&] {
        int incomplete = 0;
        TEXT_p_t out = TEXT_cs_convert_to_utf8(c.gbk.c_str(), 13, &incomplete);
        if (incomplete || TEXT_strlen(out) != int(c.utf8.size()))
            s.SkipWithError("conversion differs");
        TEXT_free(out);
    });
}

BENCHMARK(BM_Iconv_Utf8ToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Utf8ToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf8ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Utf8ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_GbkToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_GbkToUtf8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
