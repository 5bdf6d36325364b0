/*
 * XML reader speed: a 10 MB document read by XMLS and by expat in the same run, whole and in
 * pieces of 4 KB.
 *
 * The document is a catalogue of records, each an element with three attributes and a few
 * children holding text with entities, drawn by a fixed pseudo-random sequence. Both readers
 * get handlers that count the events and the bytes of character data, so each does the same
 * work for its caller. Each XMLS benchmark runs after its expat twin and reports "x_expat":
 * expat's time per pass divided by ours (above 1: faster than expat; the goal is at least 0.5).
 */
#include <benchmark/benchmark.h>

#include <expat.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include <torvo/sys.h>
#include <torvo/xmls.h>

namespace {

// A lower bound: the size is tested before each record, so the document ends up to one record plus
// the closing tag beyond it.
constexpr size_t kDocumentBytes = 10u << 20;
// Pieces are cut by byte count alone, so a cut can fall inside a tag, an entity or a two-byte
// character, and a reader must carry its state from one call to the next.
constexpr size_t kPiece = 4096;

// Built once, on the first call, and kept for the whole run. SYS_init_basics runs in here, so
// fetch the document before making an XMLS parser, as run_xmls does.
const std::string &document()
{
    static const std::string doc = [] {
        SYS_init_basics();
        static const char *const kinds[] = {"bolt", "nut", "washer", "pin", "spring"};
        static const char *const words[] = {"steel", "zinc", "coated", "M12", "&amp;", "hex",
                                            "&lt;fine&gt;", "thread", "grade", "8.8", "\xc3\xa9t\xc3\xa9"};
        std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
        uint32_t state = 2024;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            // The low 8 bits are dropped because those of a generator modulo 2^32 repeat after
            // short cycles (the lowest just alternates), which would show in the small remainders
            // taken below.
            return state >> 8;
        };
        for (int id = 0; d.size() < kDocumentBytes; ++id) {
            d += "  <part id=\"P" + std::to_string(id) + "\" kind=\"" + kinds[next() % 5] +
                 "\" size=\"" + std::to_string(next() % 100) + "." + std::to_string(next() % 10) +
                 "\">\n    <name>";
            // 2 to 5 words; the note below gets 5 to 24. The divisor 11 must match the length of
            // words.
            for (unsigned w = 2 + next() % 4; w > 0; --w) {
                d += words[next() % 11];
                d += ' ';
            }
            d += "</name>\n    <note lang='en'>";
            for (unsigned w = 5 + next() % 20; w > 0; --w) {
                d += words[next() % 11];
                d += ' ';
            }
            d += "</note>\n";
            // About one record in four gets a comment, which adds to no count, and an empty
            // element, which counts as one start and one end.
            if (next() % 4 == 0)
                d += "    <!-- checked -->\n    <stock/>\n";
            d += "  </part>\n";
        }
        d += "</catalog>\n";
        return d;
    }();
    return doc;
}

// Data is counted in bytes, not in handler calls, since a reader may split the same text into
// differing numbers of calls.
struct Counts {
    long starts = 0, ends = 0, data_bytes = 0;
};

// Seconds per pass by piece size as text ("0" for whole, "4096"), left by run_expat for run_xmls.
std::map<std::string, double> &expat_seconds()
{
    static std::map<std::string, double> m;
    return m;
}

using Clock = std::chrono::steady_clock;

// A piece of 0 means the whole document in one call. Counts are added to c, so the caller passes a
// zeroed one.
bool parse_expat(const std::string &doc, size_t piece, Counts &c)
{
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &c);
    XML_SetElementHandler(
        p, [](void *u, const XML_Char *, const XML_Char **) { ++static_cast<Counts *>(u)->starts; },
        [](void *u, const XML_Char *) { ++static_cast<Counts *>(u)->ends; });
    XML_SetCharacterDataHandler(
        p, [](void *u, const XML_Char *, int n) { static_cast<Counts *>(u)->data_bytes += n; });
    bool ok = true;
    const size_t step = piece ? piece : doc.size();
    for (size_t at = 0; ok && at < doc.size(); at += step) {
        // The last piece is shorter and alone carries the final flag: 10000 bytes in steps of 4096
        // go as 4096, 4096 and 1808.
        const size_t n = std::min(step, doc.size() - at);
        ok = XML_Parse(p, doc.data() + at, int(n), at + n == doc.size()) == XML_STATUS_OK;
    }
    XML_ParserFree(p);
    return ok;
}

// Keep the loop and handlers in step with parse_expat, or the ratio compares different work.
// Making and deleting the parser counts in the time of both.
bool parse_xmls(const std::string &doc, size_t piece, Counts &c)
{
    XMLS_parser_t p = XMLS_new_parser();
    XMLS_parser_set_user_data(p, &c);
    XMLS_parser_set_element_handler(
        p, [](void *u, const char *, const char **) { ++static_cast<Counts *>(u)->starts; },
        [](void *u, const char *) { ++static_cast<Counts *>(u)->ends; });
    XMLS_parser_set_data_handler(
        p, [](void *u, const char *, int n) { static_cast<Counts *>(u)->data_bytes += n; });
    bool ok = true;
    const size_t step = piece ? piece : doc.size();
    for (size_t at = 0; ok && at < doc.size(); at += step) {
        const size_t n = std::min(step, doc.size() - at);
        ok = XMLS_parse(p, doc.data() + at, int(n), at + n == doc.size());
    }
    XMLS_delete_parser(p);
    return ok;
}

void run_expat(benchmark::State &state, size_t piece)
{
    const std::string &doc = document();
    double total = 0;
    for (auto _ : state) {
        Counts c;
        auto t0 = Clock::now();
        if (!parse_expat(doc, piece, c))
            state.SkipWithError("expat refused the document");
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(c);
    }
    // The library may call this function several times while it settles the iteration count; the
    // last call's mean replaces the earlier ones.
    expat_seconds()[std::to_string(piece)] = total / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void run_xmls(benchmark::State &state, size_t piece)
{
    const std::string &doc = document();
    // One untimed expat pass gives the expected counts, which also hold for a run in pieces
    // because they don't depend on the cuts.
    Counts reference;
    parse_expat(doc, 0, reference);
    double total = 0;
    for (auto _ : state) {
        Counts c;
        auto t0 = Clock::now();
        if (!parse_xmls(doc, piece, c))
            state.SkipWithError("XMLS refused the document");
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        // Checked after the clock is read, so the comparison stays out of the measured time.
        if (c.starts != reference.starts || c.ends != reference.ends ||
            c.data_bytes != reference.data_bytes)
            state.SkipWithError("XMLS and expat report different events");
    }
    const double ours = total / double(state.iterations());
    // Without an expat time, as when a filter leaves the twin out, the counter is omitted. With 40
    // ms for expat and 50 ms here it is 0.8.
    auto it = expat_seconds().find(std::to_string(piece));
    if (it != expat_seconds().end())
        state.counters["x_expat"] = it->second / ours;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_Expat_Whole(benchmark::State &s) { run_expat(s, 0); }
void BM_Xmls_Whole(benchmark::State &s) { run_xmls(s, 0); }
void BM_Expat_Pieces4K(benchmark::State &s) { run_expat(s, kPiece); }
void BM_Xmls_Pieces4K(benchmark::State &s) { run_xmls(s, kPiece); }

// Benchmarks run in registration order by default, so each expat one must stay ahead of its XMLS
// twin.
BENCHMARK(BM_Expat_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmls_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat_Pieces4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xmls_Pieces4K)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
