/*
 * Code-set conversion speed: UTF-8 to Shift_JIS, to GBK and to Big5 and back, on 10 MB of text,
 * against glibc's iconv in the same run.
 *
 * The text mixes ASCII (a third of the characters) with kana and ideographs that both Shift_JIS
 * and GBK hold, drawn by a fixed pseudo-random sequence. Big5 gets a text of its own made the
 * same way from the characters of its table that glibc's CP950 codes alike. A third text, mostly
 * ASCII (words of 4 to 11 letters, one kana or ideograph in 16 words), stands for the names and
 * messages that a session converts most; it is measured with Shift_JIS. Each TEXT benchmark runs after its iconv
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
    std::string utf8_big5, big5; /* the Big5 text and its UTF-8 form */
    std::string utf8_words, sjis_words; /* the mostly-ASCII text */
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

/* A third ASCII, the rest drawn from wide, by a fixed pseudo-random sequence. */
std::string mixed_text(const std::vector<unsigned> &narrow, const std::vector<unsigned> &wide)
{
    std::string utf8;
    uint32_t state = 12345;
    while (utf8.size() < kTextBytes) {
        state = state * 1664525u + 1013904223u;
        unsigned pick = state >> 8;
        unsigned cp = pick % 3 == 0 ? narrow[pick / 3 % narrow.size()]
                                    : wide[pick / 3 % wide.size()];
        utf8 += encode_utf8(cp);
    }
    return utf8;
}

/* iconv's conversion of the whole text; empty when it fails. */
std::string iconv_try(const char *to, const char *from, const std::string &in)
{
    iconv_t cd = iconv_open(to, from);
    std::string out(in.size() * 2 + 16, '\0');
    char *ip = const_cast<char *>(in.data());
    char *op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    out.resize(out.size() - ol);
    return out;
}

std::string iconv_all(const char *to, const char *from, const std::string &in)
{
    std::string out = iconv_try(to, from, in);
    if (out.empty() && !in.empty())
        throw std::runtime_error("iconv failed on the corpus");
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
        k.utf8 = mixed_text(narrow, wide);
        k.sjis = iconv_all("SHIFT_JIS", "UTF-8", k.utf8);
        k.gbk = iconv_all("GBK", "UTF-8", k.utf8);
        /* Big5: the double-byte characters whose code is the one our reverse table gives and
           the one glibc's CP950 gives. */
        const unsigned short *big5 = TEXT__cs_dbcs_table(7);
        const unsigned short *big5_rev = TEXT__cs_reverse_table(7);
        std::vector<unsigned> wide_big5;
        for (unsigned code = 0x8100; code < 65536; ++code) {
            unsigned cp = big5[code];
            if (cp == 0xFFFF || big5_rev[cp] != code)
                continue;
            std::string b = iconv_try("CP950", "UTF-8", encode_utf8(cp));
            if (b.size() == 2 && static_cast<unsigned char>(b[0]) == code >> 8 &&
                static_cast<unsigned char>(b[1]) == (code & 0xFF))
                wide_big5.push_back(cp);
        }
        k.utf8_big5 = mixed_text(narrow, wide_big5);
        k.big5 = iconv_all("CP950", "UTF-8", k.utf8_big5);
        uint32_t state = 54321;
        while (k.utf8_words.size() < kTextBytes) {
            state = state * 1664525u + 1013904223u;
            unsigned pick = state >> 8;
            if (pick % 16 == 0) {
                k.utf8_words += encode_utf8(wide[pick / 16 % wide.size()]);
            } else {
                for (unsigned n = 4 + pick / 16 % 8; n > 0; --n)
                    k.utf8_words += char('a' + (pick >> n) % 26);
            }
            k.utf8_words += ' ';
        }
        k.sjis_words = iconv_all("SHIFT_JIS", "UTF-8", k.utf8_words);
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

/* Ours from UTF-8 to a code set; the result must be as long as iconv's. */
void run_to_codeset(benchmark::State &s, const char *key, const std::string &in, int codeset,
                    const std::string &expected)
{
    run_text(s, key, in.size(), [&] {
        int status = 0;
        char *out = TEXT_cs_convert_to_codeset(in.c_str(), -1, codeset, &status);
        if (status != 0 || std::strlen(out) != expected.size())
            s.SkipWithError("conversion differs");
        SM_free(out);
    });
}

/* Ours from a code set to UTF-8; the result must be as long as iconv's. */
void run_to_utf8(benchmark::State &s, const char *key, const std::string &in, int codeset,
                 const std::string &expected)
{
    run_text(s, key, in.size(), [&] {
        int incomplete = 0;
        TEXT_p_t out = TEXT_cs_convert_to_utf8(in.c_str(), codeset, &incomplete);
        if (incomplete || TEXT_strlen(out) != int(expected.size()))
            s.SkipWithError("conversion differs");
        TEXT_free(out);
    });
}

void BM_Iconv_Utf8ToSjis(benchmark::State &s)
{
    run_iconv(s, "utf8-sjis", "SHIFT_JIS", "UTF-8", corpus().utf8);
}
void BM_Text_Utf8ToSjis(benchmark::State &s)
{
    run_to_codeset(s, "utf8-sjis", corpus().utf8, 3, corpus().sjis);
}
void BM_Iconv_SjisToUtf8(benchmark::State &s)
{
    run_iconv(s, "sjis-utf8", "UTF-8", "SHIFT_JIS", corpus().sjis);
}
void BM_Text_SjisToUtf8(benchmark::State &s)
{
    run_to_utf8(s, "sjis-utf8", corpus().sjis, 3, corpus().utf8);
}
void BM_Iconv_Utf8ToGbk(benchmark::State &s)
{
    run_iconv(s, "utf8-gbk", "GBK", "UTF-8", corpus().utf8);
}
void BM_Text_Utf8ToGbk(benchmark::State &s)
{
    run_to_codeset(s, "utf8-gbk", corpus().utf8, 13, corpus().gbk);
}
void BM_Iconv_GbkToUtf8(benchmark::State &s)
{
    run_iconv(s, "gbk-utf8", "UTF-8", "GBK", corpus().gbk);
}
void BM_Text_GbkToUtf8(benchmark::State &s)
{
    run_to_utf8(s, "gbk-utf8", corpus().gbk, 13, corpus().utf8);
}
void BM_Iconv_Utf8ToBig5(benchmark::State &s)
{
    run_iconv(s, "utf8-big5", "CP950", "UTF-8", corpus().utf8_big5);
}
void BM_Text_Utf8ToBig5(benchmark::State &s)
{
    run_to_codeset(s, "utf8-big5", corpus().utf8_big5, 7, corpus().big5);
}
void BM_Iconv_Big5ToUtf8(benchmark::State &s)
{
    run_iconv(s, "big5-utf8", "UTF-8", "CP950", corpus().big5);
}
void BM_Text_Big5ToUtf8(benchmark::State &s)
{
    run_to_utf8(s, "big5-utf8", corpus().big5, 7, corpus().utf8_big5);
}
void BM_Iconv_Utf8ToSjisWords(benchmark::State &s)
{
    run_iconv(s, "utf8-sjis-words", "SHIFT_JIS", "UTF-8", corpus().utf8_words);
}
void BM_Text_Utf8ToSjisWords(benchmark::State &s)
{
    run_to_codeset(s, "utf8-sjis-words", corpus().utf8_words, 3, corpus().sjis_words);
}
void BM_Iconv_SjisToUtf8Words(benchmark::State &s)
{
    run_iconv(s, "sjis-utf8-words", "UTF-8", "SHIFT_JIS", corpus().sjis_words);
}
void BM_Text_SjisToUtf8Words(benchmark::State &s)
{
    run_to_utf8(s, "sjis-utf8-words", corpus().sjis_words, 3, corpus().utf8_words);
}

BENCHMARK(BM_Iconv_Utf8ToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Utf8ToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_SjisToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf8ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Utf8ToGbk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_GbkToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_GbkToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf8ToBig5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Utf8ToBig5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Big5ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Big5ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf8ToSjisWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_Utf8ToSjisWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_SjisToUtf8Words)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_SjisToUtf8Words)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
