/*
 * The ASCII machine data file: one record of the binary form a line ("I8005,1603", "R5,.250",
 * "C4,text", "L12,T", "M3,1.0", "H1,history"), the line parsers and the two converters.
 */
#ifndef MACHINE_DATA_MODEL_MDFASCII_H
#define MACHINE_DATA_MODEL_MDFASCII_H

#include <stdint.h>

#include <string>
#include <vector>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfbin.h"

/* Longest line of the file. */
#define MDFA_LINE_LENGTH 264
/* Longest record line after joining continuation lines; the rest is dropped. */
#define MDFA_JOINED_LENGTH (2 * MDFA_LINE_LENGTH)

extern "C" {
/* Line parsers: line (its first character the letter) of length len; entry, payload words and
   their count out. */
void getint_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload, int32_t *p,
             md_ftnlen line_width);
void getrel_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload, int32_t *p,
             md_ftnlen line_width);
void getchr_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload, int32_t *p,
             md_ftnlen line_width);
void getlgi_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload, int32_t *p,
             md_ftnlen line_width);

/* Converters between the forms; names are 132-character texts. Failures are reported. */
void mdfb2a_(const char *binary, const char *ascii, md_ftnlen binary_width, md_ftnlen ascii_width);
void mdfa2b_(const char *ascii, const char *binary, md_ftnlen ascii_width, md_ftnlen binary_width);
}

namespace mdf {

/* A source of text lines: 0 and the line, -23 at the end, or another negative status. */
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual int next(std::string &line) = 0;
};
/* Destinations: 0 or a negative status. */
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual int put(const std::string &line) = 0;
};
class WordSink {
public:
    virtual ~WordSink() = default;
    virtual int put(const std::vector<int32_t> &words) = 0;
};

/* Lines of a text in memory (split at LF; a CR before it is dropped). */
class TextLines : public LineSource {
public:
    explicit TextLines(std::string text) : text_(std::move(text)) {}
    int next(std::string &line) override;

private:
    std::string text_;
    size_t at_ = 0;
};

/* Number text of a real as the file holds it: 10 decimals (rounded half up), trailing zeros
   cut to one. A value that ten decimals do not hold, beyond rounding noise of a few units in
   the last place, gets the shortest decimal text that reads back to the same bits; so every
   default survives a save bit for bit, and a file saved again without changes keeps its text. */
std::string real_text(double value);
/* The line of a record (padded to a multiple of four); version is the data version seen so far
   (updated by an I8005 record). */
/* Reads the number text of a real as getrel_ does. */
double parse_real(const std::string &text);
std::string format_line(const Record &rec, int32_t &version);

/* Converts ASCII lines to binary records; returns 0 or the failure that stopped it. */
int ascii_to_binary(LineSource &in, WordSink &out);
/* Converts binary records to ASCII lines; returns 0 or the failure that stopped it. */
int binary_to_ascii(Source &in, LineSink &out);

} // namespace mdf

#endif
