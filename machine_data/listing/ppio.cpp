/*
 * Listing and punch file channels of the summary and of the diagnostic listing.
 *
 * The files are channels of the file manager: text channels (fm1010_) for types 0 and 96,
 * binary channels (fm1000_) otherwise. A file opened for writing replaces an existing one only
 * when its channel is closed with the keeping disposition, so a failed listing leaves the old
 * file as it was. Every failure prints its message and the file services' text on standard
 * output unless L(694) is true; nothing is retried and the caller goes on.
 *
 * A listing file (C(2)) that cannot be opened is reported and nothing else: the machine data
 * keep their postprocessor listing (I(749), L(436)), and the summary that tried the name asks for
 * another. A punch file (C(3)) that cannot be opened switches the punch output off (I(750) = 0).
 *
 * One failure, one message: a file that cannot be opened is reported by the open, and the
 * writes and the close of its channel (a negative unit) then do nothing. After a write to an
 * open channel fails, the rest of its lines are skipped without a word, and its close discards
 * the file (no partial listing is kept) without a second message.
 *
 * Messages that carry a file name print it as an argument, never as part of a format.
 */
#include "machine_data/listing/ppio.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"

using namespace md::names;

namespace {

constexpr int kRecord = 132;

/* True when the counted name, as 132 blank-padded characters, equals the field. */
bool same_name(const CMSG *name, const md::Field &field)
{
    char padded[MD_NAME_LEN];
    std::memset(padded, ' ', sizeof padded);
    size_t n = name->count < sizeof padded ? name->count : sizeof padded;
    std::memcpy(padded, name->text, n);
    return field.equals({padded, sizeof padded});
}

int count_of(const CMSG &c) { return c.count > CMSG_L_SPEC ? CMSG_L_SPEC : static_cast<int>(c.count); }

/* True when one of the first n characters (at most a record) has a code of 128 or above; the
   record is tested eight characters at a time. */
bool has_high_bytes(const char *text, int n)
{
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    uint64_t words[(kRecord + 7) / 8] = {};
    std::memcpy(words, text, static_cast<size_t>(n));
    uint64_t any = 0;
    for (uint64_t w : words)
        any |= w;
    return (any & kHigh) != 0;
}

/* The module's state: the channels whose write failed and was reported; a channel leaves the
   set when it is closed or opened again. */
struct PpioState {
    std::set<int32_t> failed;
};
PpioState st;

} // namespace

extern "C" {

void ppopen_(const int32_t *mode, const CMSG *name, int32_t *unit, int32_t *status,
             const int32_t *type)
{
    const int access = *mode == 0 ? FM_READ : FM_WRITE;
    int result = 0;
    if (*type == 0) {
        const int t = PPIO_TEXT_TYPE;
        fm1010_(name, &access, &t, &result);
    } else if (*type == PPIO_CL_TYPE) {
        const int t = PPIO_CL_TYPE;
        fm1010_(name, &access, &t, &result);
    } else {
        const int t = *type;
        fm1000_(name, &access, &t, &result);
    }
    *unit = result;
    *status = result;
    if (result >= 0) {
        st.failed.erase(result);
        return;
    }

    const bool listing = same_name(name, md::C(kListingFile));
    const bool punch = !listing && same_name(name, md::C(kPunchFile));
    if (!listing && !punch)
        return;
    if (!md::Lt(kNoErrorOutput))
        std::printf("ERROR OPENING KV FILE %s\n",
                    console_printable(std::string_view(name->text,
                                                       static_cast<size_t>(count_of(*name))))
                        .c_str());
    poster_(&result);
    /* A listing file that cannot be opened changes no machine data: the postprocessor's own
       listing (I(749), L(436)) is another setting, and the summary asks for another name. */
    if (punch)
        md::I(kPunchOutput) = 0;
}

void gpwrit_(const int32_t *unit, const char *text, const int32_t *max_count,
             const int32_t *selector, md_ftnlen text_width)
{
    /* No channel (its open failure was reported), or the rest of a file whose write failed. */
    const int channel = *unit;
    if (channel < 0 || st.failed.count(channel) != 0)
        return;
    int n = text_width < 0 ? 0 : text_width;
    if (n > *max_count)
        n = *max_count < 0 ? 0 : *max_count;
    if (n > kRecord)
        n = kRecord;
    /* Most lines hold only 7-bit characters and go out as they are; the others are copied
       without the characters of code 128 and above. */
    const char *line = text;
    char buffer[kRecord];
    int k = n;
    if (has_high_bytes(text, n)) {
        k = 0;
        for (int i = 0; i < n; ++i)
            if (static_cast<unsigned char>(text[i]) < 128)
                buffer[k++] = text[i];
        line = buffer;
    }
    int status = 0;
    fm1210_(&channel, &k, line, &status);
    if (status < 0) {
        st.failed.insert(channel);
        if (!md::Lt(kNoErrorOutput)) {
            const CMSG &name = *selector == 0 ? filenm_.listing_name : filenm_.punch_name;
            std::printf("ERROR WRITING TO KV FILE %.*s\n", count_of(name), name.text);
        }
        poster_(&status);
    }
}

void ppclos_(int32_t *unit)
{
    int channel = *unit;
    *unit = -1;
    if (channel < 0)
        return;
    /* A file whose write failed is discarded; the failure was reported. */
    const bool reported = st.failed.erase(channel) != 0;
    const int disposition = reported ? 1 : 0;
    int status = 0;
    fm1400_(&channel, &disposition, &status);
    if (status < 0 && !reported && !md::Lt(kNoErrorOutput)) {
        std::fputs(" ERROR CLOSING KV FILE \n", stdout);
        poster_(&status);
        std::fputs(" ENTER RETURN TO CONTINUE\n", stdout);
        std::fflush(stdout);
        char line[81];
        console_read_line(line, sizeof line);
    }
}

} // extern "C"
