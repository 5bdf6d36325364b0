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
#include "machine_data/model/mdftemp.h"

/* Longest line of the file. */
#define MDFA_LINE_LENGTH 264
/* Longest record line after joining continuation lines; the rest is dropped. A line of the
   file longer than this is no record. */
#define MDFA_JOINED_LENGTH (2 * MDFA_LINE_LENGTH)
/* Invalid records reported one by one; the rest are counted in one line. */
#define MDFA_REPORTED_RECORDS 10

extern "C" {
/* Line parsers: line (its first character the letter) of length len; entry, payload words and
   their count out. getint_ and getrel_ give a count of 0 when the value is not a number of
   their kind (see mdf::parse_int, mdf::parse_real); an entry that is not a decimal number of at
   most nine digits comes out as -1. */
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

/* What a source noticed about the line it returned last. */
struct LineFacts {
    bool too_long = false;     /* longer than MDFA_JOINED_LENGTH (the line is cut there) */
    bool unterminated = false; /* the data ended inside it: no end of line */
    bool nul = false;          /* it holds a NUL byte: the data are not text */
};

/* A source of text lines: 0 and the line, -23 at the end, or another negative status. */
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual int next(std::string &line) = 0;
    /* The facts of the line last returned; a source that cannot tell says none. */
    virtual LineFacts facts() const { return {}; }
};

/* Lines split at LF from a stream of bytes (a CR before the LF is dropped), each kept up to
   MDFA_JOINED_LENGTH characters; the bytes come from fill (the count read, 0 at the end, or a
   negative status). */
class SplitLines : public LineSource {
public:
    int next(std::string &line) override;
    LineFacts facts() const override { return facts_; }

protected:
    virtual long fill(char *buffer, size_t size) = 0;

private:
    /* Ends a line just taken: drops the CR of a CRLF, and cuts and marks a line longer than a
       joined line may be. */
    void finish(std::string &line);

    char buffer_[8192];
    size_t at_ = 0, end_ = 0;
    bool done_ = false;
    LineFacts facts_;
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

/* Lines of a text in memory. */
class TextLines : public SplitLines {
public:
    explicit TextLines(std::string text) : text_(std::move(text)) {}

protected:
    long fill(char *buffer, size_t size) override;

private:
    std::string text_;
    size_t at_ = 0;
};

/* Number text of a real as the file holds it: 10 decimals (rounded half up), trailing zeros
   cut to one, wherever that text reads back to the same bits; any other value gets the
   shortest decimal text that does (1/3, 1e7 whose ten decimals end in noise). So every real
   written reads back bit for bit and writing it again gives the same text. */
std::string real_text(double value);

/* The value of a real's text: blanks around it, a sign before or a '-' after it, digits with
   at most one '.', nothing else (no exponent, no hexadecimal, no NaN); correctly rounded,
   whatever the locale. False for any other text and for a value outside a real's field. */
bool parse_real(std::string_view text, double &value);
/* The same, the value or a quiet NaN. */
double parse_real(const std::string &text);
/* The value of an integer's text: as a real's without the point, within 32 bits. */
bool parse_int(std::string_view text, int32_t &value);

/* The line of a record (padded to a multiple of four); version is the data version seen so far
   (updated by an I8005 record). */
std::string format_line(const Record &rec, int32_t &version);
/* The same into line, whose storage is kept from one record to the next. */
void format_line(const Record &rec, int32_t &version, std::string &line);

/* What the conversion of an ASCII file met: its name in the messages, and the invalid records
   it skipped (each named with its line, the first MDFA_REPORTED_RECORDS of them). */
struct AsciiCheck {
    std::string name = "MDFA";
    int invalid = 0;
};

/* Converts ASCII lines to binary records; a first line that is not the header is read as any
   other. Returns 0; MDF_BAD_TEXT for data that are no machine data text (empty, not text, the
   last line cut, no line of a record's form), reported once with the file (and the line), after
   which the output must not be used; or the failure of the source or the sink. */
int ascii_to_binary(LineSource &in, WordSink &out, AsciiCheck &check);
int ascii_to_binary(LineSource &in, WordSink &out);

/* Converts the ASCII file into the binary file, replacing it durably. 0 when converted (check
   tells what was skipped); a negative status after a failure, reported. */
int convert_ascii_file(const std::string &ascii, const std::string &binary, AsciiCheck &check);
/* The same into a created scratch file: its channel stays open, rewound for reading back. */
int convert_ascii_scratch(const std::string &ascii, md::TempMdf &scratch, AsciiCheck &check);
/* Converts binary records to ASCII lines; returns 0 or the failure that stopped it. */
int binary_to_ascii(Source &in, LineSink &out);

} // namespace mdf

#endif
