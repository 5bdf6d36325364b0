/*
 * Object file format: the parts of the codec that are not on the hot path of object data (the
 * references and names of the Encoder and Decoder, the header, the handles, the external file
 * records and the filing function callbacks). The compact encodings and the number forms are
 * inline in om_file_format_internal.h, whose opening comment describes the module.
 */
#include "objects/persistence/om_file_format_internal.h"

#include <algorithm>
#include <climits>

#include <torvo/mach.h>
#include <torvo/om.h>

#include "foundation/error_internal.h"

namespace omff {

namespace {

// These codes go to KV_RAISE in raise_header_error and read_filed_value. kOldFormat serves both a
// wrong third byte and a version number out of range, so only the message text tells those two
// apart.
constexpr int kCorruptData = 580044;
constexpr int kNotObjectFile = 580062;
constexpr int kOldFormat = 580037;
constexpr int kEndOfFile = 580066;
constexpr int64_t kChunk = 65536; /* names and strings are read at most this much at a time */

/* A name of a handle: its raw int16 length, then its bytes. */
void put_name16(Encoder &out, const std::string &name)
{
    // The limit here is only what the int16 length can hold, 32767. get_name16 is stricter: it
    // takes lengths from 1 up to the maximum for that name, so a handle that is to be read back
    // needs non-empty names within those maxima.
    if (name.size() > size_t(INT16_MAX))
        KV_INTERNAL("name of %zu characters does not fit a handle", name.size());
    out.put_raw_i16(int16_t(name.size()));
    out.put_bytes(name.data(), name.size());
}

/* A name of a handle, its length 1 to max; a length outside that range is refused before
   anything after it is read, and noted in the handle. */
bool get_name16(Decoder &in, std::string &name, int max, FileHandle &h, FileHandle::Name which)
{
    int16_t n;
    if (!in.get_raw_i16(n))
        return false;
    // The length is signed, so a stored value with its top bit set arrives negative and is caught
    // by the lower bound.
    if (n < 1 || n > max) {
        h.bad_name = which;
        h.bad_length = n;
        in.failure = Decoder::Failure::bad_length;
        return false;
    }
    return in.get_string(name, n);
}

/* A raw int32 in the header's byte order. */
void put_header_i32(Encoder &out, bool big_endian, int32_t v)
{
    const uint32_t u = uint32_t(v);
    uint8_t b[4];
    // The bytes are placed by shifting, so the result depends on big_endian alone and not on the
    // machine or the encoder's own form. For v = 1, big-endian order shifts by 24, 16, 8, 0 and
    // gives 0 0 0 1; the other order gives 1 0 0 0.
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(u >> (8 * (big_endian ? 3 - i : i)));
    out.put_bytes(b, 4);
}

void put_header_text(Encoder &out, bool big_endian, const std::string &text)
{
    if (text.size() > size_t(INT32_MAX))
        KV_INTERNAL("header text of %zu characters", text.size());
    put_header_i32(out, big_endian, int32_t(text.size()));
    out.put_bytes(text.data(), text.size());
}

} // namespace

/* ---- Encoder and Decoder -------------------------------------------------------------------- */

void Encoder::put_reference(Reference r)
{
    // The compact form is given current_label as well as the reference, so current_label must be
    // up to date before the call. The return value of put_compact_reference is the number of bytes
    // of b that are in use.
    if (form_.compact) {
        uint8_t b[kMaxCompactBytes];
        put_bytes(b, size_t(put_compact_reference(b, r, current_label)));
        return;
    }
    // The plain form folds all four kinds into one number: the negative values -1 and -2 mark null
    // and tombstone, a label stands for itself, and external references are numbered after the
    // objects. With n_objects = 100, an external reference of value 3 is written as 103, so
    // n_objects must be set before the first external reference is put.
    int64_t v = 0;
    switch (r.kind) {
    case RefKind::null: v = -1; break;
    case RefKind::tombstone: v = -2; break;
    case RefKind::label: v = r.value; break;
    case RefKind::external: v = n_objects + r.value; break;
    }
    if (v < INT32_MIN || v > INT32_MAX)
        KV_INTERNAL("reference %lld does not fit in 32 bits", static_cast<long long>(v));
    put_raw_i32(int32_t(v));
}

void Encoder::put_function_name(const char *name)
{
    // A null name is written exactly like an empty one, as length 0 with no bytes, so
    // get_function_name returns an empty string for both.
    const size_t n = name ? std::strlen(name) : 0;
    if (n > size_t(INT16_MAX))
        KV_INTERNAL("function name of %zu characters", n);
    put_short(int16_t(n));
    put_bytes(name, n);
}

// The string grows by at most kChunk at a time because n comes from the file: a corrupt, huge
// length then runs into the end of the data instead of forcing one huge allocation first. For n =
// 150000 the reads are 65536, 65536 and 18928 bytes.
bool Decoder::get_string(std::string &s, int64_t n)
{
    s.clear();
    if (n < 0)
        return fail(Failure::bad_length);
    while (int64_t(s.size()) < n) {
        const size_t have = s.size();
        const size_t k = size_t(std::min(kChunk, n - int64_t(have)));
        s.resize(have + k);
        if (!get_bytes(s.data() + have, k)) {
            // Drops the piece that could not be filled, so that s holds just the complete pieces
            // read before the failure.
            s.resize(have);
            return false;
        }
    }
    return true;
}

bool Decoder::get_function_name(std::string &name)
{
    int16_t n;
    if (!get_short(n))
        return false;
    if (n < 0)
        return fail(Failure::bad_length);
    return get_string(name, n);
}

// Collects one encoded value in scratch_ so that its bytes are contiguous. size_of derives the
// total size, first byte included, from the first byte alone, and 0 means that no encoding starts
// with that byte. The returned pointer refers to scratch_, so the next call overwrites what it
// points to.
const uint8_t *Decoder::gather(int (*size_of)(uint8_t))
{
    if (!get_u8(scratch_[0]))
        return nullptr;
    const int n = size_of(scratch_[0]);
    if (n == 0) {
        --source_.next; /* still in the window it was just taken from: left unread */
        fail(Failure::bad_byte);
        return nullptr;
    }
    if (!get_bytes(scratch_ + 1, size_t(n - 1)))
        return nullptr;
    return scratch_;
}

/* ---- header ---------------------------------------------------------------------------------- */

FileHeader local_header(int32_t flags, int32_t save_time, const char *file_name, int32_t n_objects,
                        int32_t saved_label, int32_t n_classes)
{
    FileHeader h;
    // The old layout implies format 6. The flag is added before h.flags and h.version are set, so
    // the two agree in the header whichever of the flags the caller passed.
    if (flags & OM_write_old_layout)
        flags |= OM_write_format_6;
    const MACH_representation_t *local = MACH_ask_local_representation();
    h.representation[0] = uint8_t(local->byte_order);
    h.representation[1] = uint8_t(local->float_format);
    h.representation[2] = uint8_t(local->double_format);
    h.representation[3] = uint8_t(local->character_set);
    h.version = (flags & OM_write_format_6) ? kFormatVersionOld : kFormatVersion;
    h.flags = flags;
    h.save_time = save_time;
    h.machine = MACH_ask_machine_name();
    h.file_name = file_name ? file_name : "";
    h.n_objects = n_objects;
    h.saved_label = saved_label;
    // get_header refuses any other root label.
    h.root_label = 0;
    h.n_classes = n_classes;
    return h;
}

void put_header(Encoder &out, const FileHeader &h)
{
    const bool be = h.big_endian();
    // These seven single bytes come before any int32 because they carry the representation: the
    // reader has to know the byte order before it can decode the version that follows.
    const uint8_t lead[7] = {'O', 'M', 1, h.representation[0], h.representation[1],
                             h.representation[2], h.representation[3]};
    out.put_bytes(lead, sizeof lead);
    put_header_i32(out, be, h.version);
    put_header_i32(out, be, h.flags);
    put_header_i32(out, be, h.save_time);
    put_header_text(out, be, h.machine);
    put_header_text(out, be, h.file_name);
    put_header_i32(out, be, h.n_objects);
    put_header_i32(out, be, h.saved_label);
    put_header_i32(out, be, h.root_label);
    put_header_i32(out, be, h.n_classes);
}

void put_patched_words(Encoder &out, const FileHeader &h)
{
    // These words use the header's byte order, like the rest of the header, and get_patched_words
    // reads them in this same sequence. put_header does not write them, so the caller has to place
    // them itself.
    const bool be = h.big_endian();
    put_header_i32(out, be, h.n_external_references);
    put_header_i32(out, be, h.n_external_files);
    put_header_i32(out, be, h.external_file_table_offset);
    put_header_i32(out, be, h.trailer_offset);
}

HeaderStatus get_header(Source &in, FileHeader &h)
{
    // The lead bytes are read in steps so that the status fits what was found: a file holding just
    // "OM" is truncated, while one starting with two other characters is not an object file,
    // however short it is.
    uint8_t b[2];
    if (!in.read(b, 2))
        return HeaderStatus::truncated;
    if (b[0] != 'O' || b[1] != 'M')
        return HeaderStatus::not_object_file;
    if (!in.read(b, 1))
        return HeaderStatus::truncated;
    if (b[0] != 1)
        return HeaderStatus::old_format;
    if (!in.read(h.representation, 4))
        return HeaderStatus::truncated;
    // The decoder can only be made here, once the four representation bytes are in, because the
    // byte order of every following integer comes from them.
    Decoder d(in, Form{false, false, h.big_endian()});
    if (!d.get_raw_i32(h.version))
        return HeaderStatus::truncated;
    if (h.version < kOldestFormat || h.version > kFormatVersion)
        return HeaderStatus::bad_version;
    /* Each length and count is checked against its range where it is read. */
    auto refuse = [&h](HeaderStatus status, int32_t n) {
        // Keeps the refused number in the header, where raise_header_error picks it up for its
        // message.
        h.bad_length = n;
        return status;
    };
    int32_t n;
    if (!d.get_raw_i32(h.flags) || !d.get_raw_i32(h.save_time) || !d.get_raw_i32(n))
        return HeaderStatus::truncated;
    if (n < 0 || n > kMaxMachineNameLength)
        return refuse(HeaderStatus::bad_machine_name_length, n);
    // n is used twice in this condition: get_string consumes it as the length of the machine name
    // before get_raw_i32 overwrites it with the length of the file name. The order of the operands
    // therefore matters.
    if (!d.get_string(h.machine, n) || !d.get_raw_i32(n))
        return HeaderStatus::truncated;
    if (n < 0 || n > kMaxFileNameLength)
        return refuse(HeaderStatus::bad_file_name_length, n);
    if (!d.get_string(h.file_name, n) || !d.get_raw_i32(h.n_objects))
        return HeaderStatus::truncated;
    if (h.n_objects < 1) /* at least the root object */
        return refuse(HeaderStatus::bad_object_count, h.n_objects);
    if (!d.get_raw_i32(h.saved_label) || !d.get_raw_i32(h.root_label))
        return HeaderStatus::truncated;
    // No refuse here, since the message for this status prints h.root_label itself.
    if (h.root_label != 0)
        return HeaderStatus::bad_root_label;
    if (!d.get_raw_i32(h.n_classes))
        return HeaderStatus::truncated;
    if (h.n_classes < 1 || h.n_classes > kMaxClassCount)
        return refuse(HeaderStatus::bad_class_count, h.n_classes);
    return HeaderStatus::ok;
}

HeaderStatus get_patched_words(Source &in, FileHeader &h)
{
    // h must already have been through get_header, which supplies the byte order. The four words
    // are handed over as read; the only failure reported is a file that ends too early.
    Decoder d(in, Form{false, false, h.big_endian()});
    if (!d.get_raw_i32(h.n_external_references) || !d.get_raw_i32(h.n_external_files) ||
        !d.get_raw_i32(h.external_file_table_offset) || !d.get_raw_i32(h.trailer_offset))
        return HeaderStatus::truncated;
    return HeaderStatus::ok;
}

void raise_header_error(HeaderStatus status, const char *file_name, const FileHeader &h)
{
    // The cases need no break because the raising macros do not return. Only ok leaves the switch,
    // and calling this function with ok is an internal error.
    switch (status) {
    case HeaderStatus::not_object_file:
        KV_RAISE(kNotObjectFile, "File %s is not saved by the object manager", file_name);
    case HeaderStatus::old_format:
        KV_RAISE(kOldFormat, "Can not cope with old file formats");
    case HeaderStatus::bad_version:
        KV_RAISE(kOldFormat, "Can not cope with file format %d", h.version);
    case HeaderStatus::bad_root_label:
        KV_INTERNAL("root object label wasn't 0 but %d", h.root_label);
    case HeaderStatus::truncated:
        KV_RAISE(kEndOfFile, "Unexpected end of file whilst reading");
    case HeaderStatus::bad_machine_name_length:
        KV_RAISE(kCorruptData, "bad machine name length %d", int(h.bad_length));
    case HeaderStatus::bad_file_name_length:
        KV_RAISE(kCorruptData, "bad file name length %d", int(h.bad_length));
    case HeaderStatus::bad_object_count:
        KV_RAISE(kCorruptData, "bad object count %d", int(h.bad_length));
    case HeaderStatus::bad_class_count:
        KV_RAISE(kCorruptData, "bad class count %d", int(h.bad_length));
    case HeaderStatus::ok:
        break;
    }
    KV_INTERNAL("%s", "Assertion failed: status != HeaderStatus::ok");
}

/* ---- handles --------------------------------------------------------------------------------- */

void put_handle(Encoder &out, const FileHandle &h)
{
    // The kind goes first because it alone determines the layout of the rest. Object handles use
    // put_int for their numbers, while class and attribute handles use raw int32s; get_handle
    // mirrors both, so any change must be made in the two functions together.
    out.put_u8(h.kind);
    switch (h.kind) {
    case kHandleObject:
        out.put_int(h.file_index);
        out.put_int(h.sub_file_id);
        out.put_int(h.version);
        return;
    // The two class kinds differ only at the end: the old one stops after the class name, the
    // other adds the sub-file id. The attribute kinds below follow the same pattern.
    case kHandleOldClass:
    case kHandleClass:
        put_name16(out, h.schema);
        out.put_raw_i32(h.schema_version);
        put_name16(out, h.class_name);
        if (h.kind == kHandleClass)
            out.put_raw_i32(h.sub_file_id);
        return;
    case kHandleOldAttribute:
    case kHandleAttribute:
        put_name16(out, h.schema);
        out.put_raw_i32(h.schema_version);
        put_name16(out, h.class_name);
        put_name16(out, h.attribute);
        if (h.kind == kHandleAttribute)
            out.put_raw_i32(h.sub_file_id);
        return;
    default:
        KV_INTERNAL("Unknown handle kind %d", int(h.kind));
    }
}

bool get_handle(Decoder &in, FileHandle &h, HandleKinds allowed)
{
    // Starting from a fresh handle leaves the fields that a kind does not carry, such as the
    // sub-file id of an old class, at their defaults instead of at values from an earlier read.
    h = FileHandle{};
    if (!in.get_u8(h.kind))
        return false;
    // The kind has to be both in the caller's set and in kAnyHandle, and it is refused before any
    // of the body is consumed.
    if (!(handle_kind_bit(h.kind) & allowed & kAnyHandle)) {
        in.failure = Decoder::Failure::bad_kind;
        return false;
    }
    switch (h.kind) {
    case kHandleObject:
        // The && chains keep the reads in file order and stop at the first failure, leaving the
        // later fields at their defaults.
        return in.get_int(h.file_index) && in.get_int(h.sub_file_id) && in.get_int(h.version);
    case kHandleOldClass:
    case kHandleClass:
        return get_name16(in, h.schema, kMaxSchemaNameLength, h, FileHandle::Name::schema) &&
               in.get_raw_i32(h.schema_version) &&
               get_name16(in, h.class_name, kMaxNameLength, h, FileHandle::Name::class_name) &&
               (h.kind != kHandleClass || in.get_raw_i32(h.sub_file_id));
    case kHandleOldAttribute:
    case kHandleAttribute:
        return get_name16(in, h.schema, kMaxSchemaNameLength, h, FileHandle::Name::schema) &&
               in.get_raw_i32(h.schema_version) &&
               get_name16(in, h.class_name, kMaxNameLength, h, FileHandle::Name::class_name) &&
               get_name16(in, h.attribute, kMaxNameLength, h, FileHandle::Name::attribute) &&
               (h.kind != kHandleAttribute || in.get_raw_i32(h.sub_file_id));
    default:
        in.failure = Decoder::Failure::bad_kind;
        return false;
    }
}

/* ---- external file records ------------------------------------------------------------------- */

void put_external_file(Encoder &out, const ExternalFile &f)
{
    if (f.name.size() > size_t(INT32_MAX - 3) || f.user.size() > size_t(INT32_MAX) ||
        f.history.size() > size_t(INT32_MAX))
        KV_INTERNAL("%s", "external file record too long");
    // The stored length covers the version character, the two data manager characters and the
    // name, so a name of 6 characters gives 9. That is why the check above leaves room for 3 below
    // INT32_MAX.
    out.put_raw_i32(int32_t(f.name.size() + 3));
    // The record is written in form '2' whatever f.version holds, so a record read in an older
    // form changes form when it is written again.
    out.put_u8('2');
    out.put_bytes(f.data_manager, 2);
    out.put_bytes(f.name.data(), f.name.size());
    out.put_raw_i32(int32_t(f.user.size()));
    out.put_bytes(f.user.data(), f.user.size());
    out.put_raw_i32(int32_t(f.history.size()));
    for (const auto &[time, cookie] : f.history) {
        out.put_raw_i32(time);
        out.put_raw_i32(cookie);
    }
}

bool get_external_file(Decoder &in, ExternalFile &f)
{
    f = ExternalFile{};
    /* A length outside its range, noted in the record. */
    auto refuse = [&in, &f](ExternalFile::Length which, int32_t n) {
        f.bad = which;
        f.bad_length = n;
        in.failure = Decoder::Failure::bad_length;
        return false;
    };
    int32_t n;
    if (!in.get_raw_i32(n))
        return false;
    /* The oldest form's two characters of the data manager or the version's three, then a
       name of at least one character. */
    if (n < 3 || n > kMaxFileNameLength + 3)
        return refuse(ExternalFile::Length::record, n);
    uint8_t version;
    if (!in.get_u8(version))
        return false;
    // The oldest form has no version character, and a first byte that is not a digit reveals it:
    // that byte is already the first character of the data manager. With only two characters ahead
    // of the name, the limit is tighter than the general one above, since a record of
    // kMaxFileNameLength + 3 would hold a name one character too long.
    if (version < '0' || version > '9') {
        /* The oldest form: the data manager's name and the file name, nothing more. */
        if (n - 2 > kMaxFileNameLength)
            return refuse(ExternalFile::Length::record, n);
        f.version = 0;
        f.data_manager[0] = char(version);
        uint8_t second;
        if (!in.get_u8(second))
            return false;
        f.data_manager[1] = char(second);
        return in.get_string(f.name, int64_t(n) - 2);
    }
    f.version = char(version);
    if (version != '1' && version != '2') {
        in.failure = Decoder::Failure::bad_kind;
        return false;
    }
    // A length of 3 passes the first check for the sake of the oldest form; here it would leave no
    // room for a name after the version and the data manager.
    if (n < 4)
        return refuse(ExternalFile::Length::record, n);
    // n is still the record length when the name is read and becomes the length of the user string
    // only in the last operand.
    if (!in.get_bytes(f.data_manager, 2) || !in.get_string(f.name, int64_t(n) - 3) || !in.get_raw_i32(n))
        return false;
    if (n < 0 || n > kMaxUserStringLength)
        return refuse(ExternalFile::Length::user, n);
    if (!in.get_string(f.user, n))
        return false;
    // Form '1' ends with the user string, so its history stays empty.
    if (version == '1')
        return true;
    if (!in.get_raw_i32(n))
        return false;
    if (n < 0 || n > kMaxHistoryLength)
        return refuse(ExternalFile::Length::history, n);
    for (int32_t i = 0; i < n; ++i) {
        int32_t time, cookie;
        if (!in.get_raw_i32(time) || !in.get_raw_i32(cookie))
            return false;
        f.history.emplace_back(time, cookie);
    }
    return true;
}

/* ---- filing function callbacks --------------------------------------------------------------- */

int write_filed_value(void *encoder, int type, const void *value)
{
    auto *out = static_cast<Encoder *>(encoder);
    if (type == OM_type_short) {
        int16_t v;
        // The value arrives untyped, and copying it bytewise makes no demand on its alignment.
        std::memcpy(&v, value, sizeof v);
        out->put_short(v);
    } else if (type == OM_type_int) {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        out->put_int(v);
    } else {
        KV_INTERNAL("type %d not supported", type);
    }
    return 0;
}

int read_filed_value(void *decoder, int type, void *destination)
{
    // A callback has no way to hand a Decoder failure on to its caller here, so unlike the other
    // readers this one raises an error instead of returning false; 0 is its only return value.
    auto *in = static_cast<Decoder *>(decoder);
    bool ok;
    if (type == OM_type_short) {
        // v starts at 0 because it is copied to the destination even when the read fails; the
        // failure is raised only afterwards.
        int16_t v = 0;
        ok = in->get_short(v);
        std::memcpy(destination, &v, sizeof v);
    } else if (type == OM_type_int) {
        int32_t v = 0;
        ok = in->get_int(v);
        std::memcpy(destination, &v, sizeof v);
    } else {
        KV_INTERNAL("type %d not supported", type);
    }
    if (!ok) {
        if (in->failure == Decoder::Failure::bad_byte)
            KV_INTERNAL("%s", "bad compacted data");
        KV_RAISE(kEndOfFile, "Unexpected end of file whilst reading");
    }
    return 0;
}

/* ---- representation conversion ------------------------------------------------------------- */

bool RepresentationConversion::begin(const uint8_t representation[4])
{
    // The setting in force is saved before it is replaced, for end() to restore. There is room for
    // one saved pair, so a second begin() on the same object before end() would lose the first.
    // end() is needed even when this returns false, as the setting has been replaced in that case
    // too.
    MACH_get_conversion(&saved_from_, &saved_to_);
    saved_ = true;
    MACH_representation_t file{};
    file.byte_order = int8_t(representation[0]);
    file.float_format = int8_t(representation[1]);
    file.double_format = int8_t(representation[2]);
    file.character_set = int8_t(representation[3]);
    converting_ = MACH_set_conversion(&file, MACH_ask_local_representation()) != 0;
    return converting_;
}

void RepresentationConversion::end()
{
    // Makes end() harmless without a begin() and when called twice: a second call cannot put the
    // old pair back over a conversion that was set in the meantime.
    if (!saved_)
        return;
    saved_ = false;
    converting_ = false;
    MACH_set_conversion(&saved_from_, &saved_to_);
}

void RepresentationConversion::reals(void *first, int64_t n, int size, int slot) const
{
    if (!converting_)
        return;
    auto *p = static_cast<char *>(first);
    // slot is the distance in bytes from one number to the next and may exceed size, so numbers
    // embedded in larger records can be converted in place. With size 8, slot 24 and n = 3, the
    // doubles at offsets 0, 24 and 48 are converted. Any size other than 8 is handled as float.
    for (int64_t i = 0; i < n; ++i, p += slot) {
        if (size == 8)
            MACH_convert_double(reinterpret_cast<double *>(p));
        else
            MACH_convert_float(reinterpret_cast<float *>(p));
    }
}

void RepresentationConversion::chars(void *text, size_t n) const
{
    if (!converting_)
        return;
    auto *p = static_cast<char *>(text);
    while (n > 0) {
        // MACH_convert_chars takes an int count, so longer text is converted in pieces: 3000000000
        // bytes become one piece of 2147483647 and one of 852516353.
        const int k = n > size_t(INT_MAX) ? INT_MAX : int(n);
        MACH_convert_chars(k, p);
        p += k;
        n -= size_t(k);
    }
}

} // namespace omff
