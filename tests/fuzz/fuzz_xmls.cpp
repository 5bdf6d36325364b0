/*
 * Fuzz target of the XML reader: the input is a document, parsed whole, in two pieces cut at a
 * place taken from the input, and (for short inputs) a byte at a time. Every way must give the
 * same start and end events, the same error code, position and byte count, and, for a document
 * without error, the same character data: pieces only change how often the data function is
 * called. (Before an error, data that a piece boundary handed on early may differ.)
 */
#include "fuzz_support.h"

#include <string>
#include <vector>

#include <torvo/xmls.h>

namespace {

struct Run {
    std::vector<std::string> events;
    int code = 0, line = 0, column = 0, bytes = 0;
    bool ok = false;

    /* The start and end events; with the data too when the document had no error. */
    std::vector<std::string> compared() const
    {
        if (ok)
            return events;
        std::vector<std::string> tags;
        for (const std::string &e : events)
            if (e[0] != 'D')
                tags.push_back(e);
        return tags;
    }

    bool operator==(const Run &o) const
    {
        return compared() == o.compared() && code == o.code && line == o.line &&
               column == o.column && bytes == o.bytes && ok == o.ok;
    }
};

void start(void *u, const char *name, const char **attributes)
{
    std::string s = std::string("S") + name;
    for (int i = 0; attributes[i]; i += 2) {
        if (i >= 20 || !attributes[i + 1])
            std::abort(); /* at most ten pairs, each with its value */
        s += std::string("|") + attributes[i] + "=" + attributes[i + 1];
    }
    static_cast<Run *>(u)->events.push_back(s);
}

void end(void *u, const char *name) { static_cast<Run *>(u)->events.push_back(std::string("E") + name); }

void data(void *u, const char *text, int length)
{
    auto &e = static_cast<Run *>(u)->events;
    if (length <= 0)
        std::abort();
    if (!e.empty() && e.back()[0] == 'D')
        e.back().append(text, size_t(length));
    else
        e.push_back("D" + std::string(text, size_t(length)));
}

Run parse(const uint8_t *d, size_t size, const std::vector<size_t> &cuts)
{
    Run r;
    XMLS_parser_t p = XMLS_new_parser();
    XMLS_parser_set_user_data(p, &r);
    XMLS_parser_set_element_handler(p, start, end);
    XMLS_parser_set_data_handler(p, data);
    size_t at = 0;
    r.ok = true;
    for (size_t i = 0; i <= cuts.size() && r.ok; ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : size;
        if (to == at && i < cuts.size())
            continue;
        r.ok = XMLS_parse(p, reinterpret_cast<const char *>(d) + at, int(to - at), i == cuts.size());
        at = to;
    }
    r.code = XMLS_parser_error_code(p);
    r.line = XMLS_parser_line(p);
    r.column = XMLS_parser_column(p);
    r.bytes = XMLS_parser_bytes_read(p);
    XMLS_delete_parser(p);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    if (size > (1u << 20))
        return 0;
    const Run whole = parse(data, size, {});
    if (whole.code < 0 || (whole.code != 0 && (whole.code < 3085000 || whole.code > 3085031)))
        std::abort();
    if (size > 1) {
        const size_t cut = 1 + data[0] % (size - 1);
        if (!(parse(data, size, {cut}) == whole))
            std::abort();
    }
    if (size > 0 && size <= 512) {
        std::vector<size_t> every;
        for (size_t i = 1; i < size; ++i)
            every.push_back(i);
        if (!(parse(data, size, every) == whole))
            std::abort();
    }
    return 0;
}
