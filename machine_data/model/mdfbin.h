/*
 * The binary machine data file: records of 32-bit words (count, kind, entry, payload), one per
 * entry that differs from the built-in defaults, after a header record; the legacy layout of
 * 16-bit units is read too. This module reads records (redmdf_), builds the records of the
 * working data, encodes them as words, and applies a record to the working data.
 */
#ifndef MACHINE_DATA_MODEL_MDFBIN_H
#define MACHINE_DATA_MODEL_MDFBIN_H

#include <stdint.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "machine_data/model/mdarrays.h"

/* Record kinds. */
enum MdfKind : int32_t {
    MDF_I = 1,
    MDF_R = 2,
    MDF_C = 3,
    MDF_L = 4,
    MDF_M = 5,
    MDF_H = 6
};

/* Statuses of the record reader besides 0 and the file manager's. */
enum {
    MDF_EOF = -23,
    MDF_REJECTED = -9999,
    /* A record count below the three header words: the file is damaged, reading stops. */
    MDF_DAMAGED = -9998,
    /* An ASCII file that is no machine data text (reported by the converter with its line). */
    MDF_BAD_TEXT = -9997,
    /* A real that a file cannot hold (see real_fits): the save that meets one fails. */
    MDF_UNHOLDABLE = -9996
};

/* The payload buffer of one record: 66 words, 264 bytes. */
#define MDF_PAYLOAD_WORDS 66
#define MDF_PAYLOAD_BYTES (MDF_PAYLOAD_WORDS * 4)
/* The largest record count (header words included). */
#define MDF_MAX_COUNT 32767

extern "C" {
/* Reads the next record of a binary channel. The caller clears payload (66 words) first.
   status: 0 read; -23 end of file; -9999 rejected (skipped); -9998 damaged file (stop); another
   negative value is a file manager failure. */
void redmdf_(int32_t *channel, int32_t *p, int32_t *kind, int32_t *entry, int32_t *payload,
             int32_t *status);
}

namespace mdf {

/* A source of file data: whole 32-bit words and 16-bit units in host byte order. Both return
   0, -23 when fewer bytes remain than asked for (nothing read), or another negative status. */
class Source {
public:
    virtual ~Source() = default;
    virtual int words(int n, int32_t *out) = 0;
    virtual int units(int n, int16_t *out) = 0;
};

/* A source over bytes in memory. */
class ByteSource : public Source {
public:
    explicit ByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    int words(int n, int32_t *out) override;
    int units(int n, int16_t *out) override;
    size_t remaining() const { return bytes_.size() - at_; }

private:
    int take(size_t n, void *out);
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

/* A source over an open binary channel of the file manager. */
class ChannelSource : public Source {
public:
    explicit ChannelSource(int32_t channel) : channel_(channel) {}
    int words(int n, int32_t *out) override;
    int units(int n, int16_t *out) override;

private:
    int32_t channel_;
};

/* A source over an open binary channel that reads the file ahead in large pieces (fm1109_),
   for reading a whole file record after record: thousands of records then cost a few dozen
   transfers, not three each. A request gives what ChannelSource gives for it, except that a
   failure of the file manager is told by the request that needs the piece it struck, which
   may come some records before the record the failure lies in. The channel's position is
   left wherever reading ahead took it. */
class ReadAheadSource : public Source {
public:
    explicit ReadAheadSource(int32_t channel);
    int words(int n, int32_t *out) override;
    int units(int n, int16_t *out) override;

private:
    int take(int n, int size, void *out);
    int32_t channel_;
    std::unique_ptr<uint8_t[]> piece_;
    size_t capacity_ = 0;
    size_t at_ = 0;  /* the next byte to give */
    size_t end_ = 0; /* the end of the bytes read ahead */
    bool end_of_file_ = false;
    int failure_ = 0; /* the end of the file or a failure met: told by every later request */
};

struct Record {
    int32_t p = 0;    /* payload words */
    int32_t kind = 0;
    int32_t entry = 0;
    int32_t payload[MDF_PAYLOAD_WORDS] = {};
    /* The payload bytes as text (kinds 3, 4, 6): 4p characters. */
    std::string_view text() const;
    /* Those characters without their NUL bytes. */
    std::string text_without_nuls() const;
    /* The same, appended to a text. */
    void append_text_without_nuls(std::string &to) const;
};

/* Reads the next record; the status as redmdf_. */
int read_record(Source &src, Record &rec);

/* Clears the payload words a read may have filled (at most p), for a record read into again and
   again. Most records hold one or two words: those are stored, not given to memset. */
inline void clear_filled(Record &rec)
{
    const int n = rec.p < 0 ? 0 : rec.p > MDF_PAYLOAD_WORDS ? MDF_PAYLOAD_WORDS : rec.p;
    if (n > 2) {
        std::memset(rec.payload, 0, static_cast<size_t>(n) * sizeof(int32_t));
    } else {
        if (n > 0)
            rec.payload[0] = 0;
        if (n > 1)
            rec.payload[1] = 0;
    }
}

/* The words of a record: count, kind, entry, payload. */
std::vector<int32_t> encode(int32_t kind, int32_t entry, std::span<const int32_t> payload);
/* Payload words of a text, zero-padded to whole words. */
std::vector<int32_t> pack_text(std::string_view text);
/* Payload of a double (two words, the bytes of the value in memory order). */
std::vector<int32_t> pack_real(double value);
double unpack_real(const int32_t *payload);
/* Whether a real fits its field in a file: 0, or a finite magnitude from 1e-200 up to below
   1e200, whose text (in either unit) always fits a line. Both readers refuse any other value:
   what is read can be written and read back. */
bool real_fits(double value);
/* Whether the file can hold a record (its words as encode makes them): a real record (R, M)
   whose value fits its field (real_fits); every other record. */
bool record_fits(std::span<const int32_t> words);
/* A real as the messages show it: the shortest text that reads back to the same value, with an
   exponent where that is shorter ("12.5", "-1E+300", "5.905511811023622E-202"). */
std::string real_shown(double value);

/* The header text: "$$ZARV REL = <C(490)>, DATA UNITS = inches|millimeters". */
std::string header_text();

/* The records of the working data that differ from the defaults image, in file order: header,
   I, R, C (C(111) always), L, M, H; each record's words (as encode makes them) are handed to
   visit in one buffer, reused for the next record. */
void each_record(const std::function<void(const std::vector<int32_t> &)> &visit);
/* The same records, collected. */
std::vector<std::vector<int32_t>> collect_records();

/* What a record does to the working data when loaded. history counts the history lines placed
   so far (start at 0). */
void apply_record(const Record &rec, int &history);

/* The text of a status of the record reader's own (-9999, -9998), or null for any other
   status (those of the file manager have their texts there). */
const char *status_text(int32_t status);

} // namespace mdf

#endif
