// Stand-ins, over real files in the test's directory, for the file manager routines and for the
// binary and ASCII file modules, the upgrade, the locator and the status reporter that opening
// and filing call. The ASCII converters copy the binary file byte for byte, so a saved ".mdfa"
// here holds the binary records; the file manager's replace access writes beside the old file
// and renames over it only when the channel is closed with disposition 0.
#ifndef TEST_MDFSESSION_FAKES_H
#define TEST_MDFSESSION_FAKES_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <torvo/cmsg.h>

#include "machine_data/model/mdarrays.h"

namespace fake {

// While a file is open for replacement, path is the ".new" file being written and final_path the
// name the caller asked for. For reading the two are equal, and fm1400_ takes that equality to
// mean there is nothing to rename or remove.
struct Channel {
    FILE *f = nullptr;
    std::string path, final_path;
};

// All the fakes share this one state, so a test has to call reset() to start from known counts.
// Channel numbers only grow from 3; a closed number is not handed out again before a reset.
struct State {
    std::map<int, Channel> channels;
    int next = 3;
    int writes = 0;
    int write_failure_after = -1; // fm1201_ fails after this many writes (-1 never)
    int32_t read_failure = 0;     // redmdf_ returns it at once when not 0
    int upgrades = 0;
    // Holds the whole st_mode, file type bits included, so a test has to mask it to compare
    // permissions.
    std::vector<unsigned> temp_modes;
};
inline State st;

// Closes whatever a test left open. A ".new" file of an unfinished replacement stays on disk,
// since only the stream is closed.
inline void reset()
{
    for (auto &[n, c] : st.channels)
        if (c.f)
            std::fclose(c.f);
    st = State{};
}

inline std::string name_of(const CMSG *m) { return std::string(m->text, m->count); }

// Fixed-width arguments arrive padded, so blanks and NULs at the end are dropped, while blanks
// inside a name stay.
inline std::string trimmed(const char *text, int w)
{
    std::string s(text, static_cast<size_t>(w));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

inline bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // Inserting a buffer that yields no characters sets the stream's fail bit, so an empty source
    // creates an empty target but returns false.
    out << in.rdbuf();
    return static_cast<bool>(out);
}

struct Record {
    int32_t kind, entry;
    std::vector<int32_t> payload;
};

// Rounds up to whole words and fills with zeros: "ABCDE" becomes two words, the last three bytes
// zero. A length divisible by four leaves no NUL, which words_text allows for by then taking the
// whole string.
inline std::vector<int32_t> text_words(const std::string &t)
{
    std::vector<int32_t> w((t.size() + 3) / 4, 0);
    std::memcpy(w.data(), t.data(), t.size());
    return w;
}

inline std::string words_text(const std::vector<int32_t> &w)
{
    std::string s(reinterpret_cast<const char *>(w.data()), w.size() * 4);
    return s.substr(0, s.find('\0'));
}

inline void write_binary(const std::string &path, const std::vector<Record> &recs)
{
    std::ofstream out(path, std::ios::binary);
    for (const Record &r : recs) {
        // The length word counts the three head words too: a payload of 2 words is stored with
        // length 5. read_binary and redmdf_ subtract the same 3.
        int32_t head[3] = {static_cast<int32_t>(r.payload.size()) + 3, r.kind, r.entry};
        out.write(reinterpret_cast<const char *>(head), sizeof head);
        out.write(reinterpret_cast<const char *>(r.payload.data()),
                  static_cast<std::streamsize>(r.payload.size() * 4));
    }
}

// Reading ends at the first incomplete head. The lengths are expected to be at least 3, as
// write_binary makes them.
inline std::vector<Record> read_binary(const std::string &path)
{
    std::vector<Record> recs;
    std::ifstream in(path, std::ios::binary);
    int32_t head[3];
    while (in.read(reinterpret_cast<char *>(head), sizeof head)) {
        Record r{head[1], head[2], std::vector<int32_t>(static_cast<size_t>(head[0] - 3))};
        in.read(reinterpret_cast<char *>(r.payload.data()),
                static_cast<std::streamsize>(r.payload.size() * 4));
        recs.push_back(r);
    }
    return recs;
}

} // namespace fake

extern "C" {

// Returns the channel number in status on success, or -42. Unlike the helpers above, the functions
// from here on are not inline, so only one source file of a program can include this header.
void fm1000_(const CMSG *name, const int32_t *access, const int32_t *, int32_t *status)
{
    std::string path = fake::name_of(name);
    struct stat sb;
    // Noted before the open, and only for a name that already exists, so the mode is the one the
    // file had when it was handed over.
    if (path.find("_tmpmd_") != std::string::npos && ::stat(path.c_str(), &sb) == 0)
        fake::st.temp_modes.push_back(sb.st_mode);
    fake::Channel c;
    c.final_path = path;
    // Access 3 is replacement; any other value opens for reading. The old file keeps its contents
    // until fm1400_ renames the new one over it.
    if (*access == 3) {
        c.path = path + ".new";
        c.f = std::fopen(c.path.c_str(), "wb");
    } else {
        c.path = path;
        c.f = std::fopen(path.c_str(), "rb");
    }
    if (!c.f) {
        *status = -42;
        return;
    }
    *status = fake::st.next++;
    fake::st.channels[*status] = c;
}

void fm1010_(const CMSG *, const int32_t *, const int32_t *, int32_t *status) { *status = -174; }

// A short read gives -23, also at the plain end of the file; the words that were read are already
// in the buffer by then.
void fm1101_(const int32_t *channel, const int32_t *n, int32_t *words, int32_t *status)
{
    auto it = fake::st.channels.find(*channel);
    if (it == fake::st.channels.end()) {
        *status = -14;
        return;
    }
    size_t got = std::fread(words, 4, static_cast<size_t>(*n), it->second.f);
    *status = got == static_cast<size_t>(*n) ? 0 : -23;
}

void fm1201_(const int32_t *channel, const int32_t *n, const int32_t *words, int32_t *status)
{
    auto it = fake::st.channels.find(*channel);
    if (it == fake::st.channels.end()) {
        *status = -14;
        return;
    }
    // The count covers successful writes on all channels since the reset: with a limit of 2, two
    // calls succeed and the third returns -5. The channel stays open and still has to be closed.
    if (fake::st.write_failure_after >= 0 && fake::st.writes >= fake::st.write_failure_after) {
        *status = -5;
        return;
    }
    ++fake::st.writes;
    std::fwrite(words, 4, static_cast<size_t>(*n), it->second.f);
    *status = 0;
}

void fm1400_(int32_t *channel, const int32_t *disposition, int32_t *status)
{
    auto it = fake::st.channels.find(*channel);
    if (it == fake::st.channels.end()) {
        *status = -14;
        return;
    }
    // Closing first flushes the buffered words, so the file is complete before it takes its final
    // name.
    std::fclose(it->second.f);
    if (it->second.path != it->second.final_path) {
        if (*disposition == 0)
            std::rename(it->second.path.c_str(), it->second.final_path.c_str());
        else
            ::unlink(it->second.path.c_str());
    }
    fake::st.channels.erase(it);
    *channel = -1;
    *status = 0;
}

void fm1441_(const int32_t *, const int32_t *, const int32_t *, int32_t *status) { *status = 0; }

// Absence is the positive status 1, not a negative error; poster_ would print nothing for it.
void fm1500_(const CMSG *name, const int32_t *, int32_t *status)
{
    struct stat sb;
    *status = ::stat(fake::name_of(name).c_str(), &sb) == 0 ? 0 : 1;
}

void fm1510_(const CMSG *name, const int32_t *, int32_t *status)
{
    *status = ::unlink(fake::name_of(name).c_str()) == 0 ? 0 : -1;
}

// The count is set without a terminator, and the caller's spec must have room for both parts and
// the slash.
void fm1860_(const CMSG *dir, const int32_t *, const CMSG *name, CMSG *spec, int32_t *status)
{
    std::string s = fake::name_of(dir) + "/" + fake::name_of(name);
    spec->count = static_cast<uint32_t>(s.size());
    std::memcpy(spec->text, s.data(), s.size());
    *status = 0;
}

void fm1920_(const int32_t *code, void *value, int32_t *status)
{
    if (*code != 12) {
        *status = -123;
        return;
    }
    CMSG *m = static_cast<CMSG *>(value);
    std::memcpy(m->text, "test user", 9);
    m->count = 9;
    *status = 0;
}

void redmdf_(const int32_t *channel, int32_t *p, int32_t *kind, int32_t *entry, int32_t *payload,
             int32_t *status)
{
    // The forced failure comes before any reading, so the channel's position and the other outputs
    // stay as they were.
    if (fake::st.read_failure) {
        *status = fake::st.read_failure;
        return;
    }
    int32_t head[3];
    const int32_t three = 3;
    fm1101_(channel, &three, head, status);
    if (*status < 0)
        return;
    *p = head[0] - 3;
    *kind = head[1];
    *entry = head[2];
    // Checked before the payload is read, so that at most 66 words go into the caller's buffer. A
    // head with length 5 gives p = 2.
    if (*p < 1 || *p > 66) {
        *status = -9999;
        return;
    }
    fm1101_(channel, p, payload, status);
    // The kind is judged only after a complete read, so a -23 is not replaced by -9999.
    if (*status == 0 && (*kind < 1 || *kind > 6))
        *status = -9999;
}

// The field widths follow all the other arguments, in argument order. There is no status, so a
// failed copy shows only in the state of the target file.
void mdfa2b_(const char *ascii, const char *binary, md_ftnlen aw, md_ftnlen bw)
{
    fake::copy_file(fake::trimmed(ascii, aw), fake::trimmed(binary, bw));
}

void mdfb2a_(const char *binary, const char *ascii, md_ftnlen bw, md_ftnlen aw)
{
    fake::copy_file(fake::trimmed(binary, bw), fake::trimmed(ascii, aw));
}

// Only counts the call; no file is changed.
void cnvmdf_(void) { ++fake::st.upgrades; }

// The specification is handed back unchanged even when the file does not exist and the status is
// -1.
void pp02_(const CMSG *in, CMSG *out, int32_t *status)
{
    *out = *in;
    struct stat sb;
    *status = ::stat(fake::name_of(in).c_str(), &sb) == 0 ? 0 : -1;
}

void poster_(const int32_t *status)
{
    if (*status < 0)
        std::printf(" STATUS %d\n", static_cast<int>(*status));
}

} // extern "C"

#endif
