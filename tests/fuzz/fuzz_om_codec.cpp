/*
 * Fuzz target of the object file codec's decoder. The first byte of the input chooses the form
 * (bit 0 compact numbers, bit 1 with it compact doubles, bit 2 big-endian raw numbers), bit 3
 * whether the rest is a file header or a stream of values, and bits 4 to 7 the current label
 * for relative references. In a stream, each value is preceded by a byte that says what it is
 * (its low four bits modulo 9: int, short, count, double, reference, function name, handle,
 * external file record, a value through the filing read callback, an int16 or with bit 4 an
 * int32).
 *
 * Every value is decoded twice in lockstep: from the input as one window and from a source
 * that hands out one byte per refill, and both must agree in value, failure and bytes
 * consumed. Every value decoded is encoded again and decoded from that, and must come back
 * the same (doubles bit for bit). A header that is accepted must be rebuilt byte for byte;
 * one that is refused raises its error. Reads past the end are sanitizer reports.
 */
#include "fuzz_support.h"

#include <cstring>
#include <string>

#include <torvo/om.h>

#include "objects/core/om_error_internal.h"
#include "objects/persistence/om_file_format_internal.h"

namespace {

using namespace omff;

class Trickle : public Source {
public:
    Trickle(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool refill() override
    {
        if (at_ == size_)
            return false;
        next = data_ + at_++;
        end = next + 1;
        return true;
    }
    size_t consumed() const { return at_ - available(); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool same_handle(const FileHandle &a, const FileHandle &b)
{
    return a.kind == b.kind && a.schema == b.schema && a.schema_version == b.schema_version &&
           a.class_name == b.class_name && a.attribute == b.attribute &&
           a.sub_file_id == b.sub_file_id && a.file_index == b.file_index && a.version == b.version;
}

bool same_file(const ExternalFile &a, const ExternalFile &b)
{
    return std::memcmp(a.data_manager, b.data_manager, 2) == 0 && a.name == b.name &&
           a.user == b.user && a.history == b.history;
}

/* One decoded value of any kind. */
struct Value {
    bool ok = false;
    Decoder::Failure failure = Decoder::Failure::none;
    int64_t number = 0;
    Reference reference;
    std::string text;
    FileHandle handle;
    ExternalFile file;
    bool operator==(const Value &o) const
    {
        return ok == o.ok && failure == o.failure && number == o.number && reference == o.reference &&
               text == o.text && same_handle(handle, o.handle) && same_file(file, o.file);
    }
};

Value decode(Decoder &d, int what)
{
    Value v;
    switch (what) {
    case 0: {
        int32_t x;
        v.ok = d.get_int(x);
        v.number = v.ok ? x : 0;
        break;
    }
    case 1: {
        int16_t x;
        v.ok = d.get_short(x);
        v.number = v.ok ? x : 0;
        break;
    }
    case 2: {
        int32_t x;
        v.ok = d.get_count(x);
        v.number = v.ok ? x : 0;
        break;
    }
    case 3: {
        double x;
        v.ok = d.get_double(x);
        v.number = v.ok ? int64_t(double_bits(x)) : 0;
        break;
    }
    case 4: v.ok = d.get_reference(v.reference); break;
    case 5: v.ok = d.get_function_name(v.text); break;
    case 6: v.ok = get_handle(d, v.handle); break;
    default: v.ok = get_external_file(d, v.file); break;
    }
    v.failure = d.failure;
    return v;
}

void encode(Encoder &e, int what, const Value &v)
{
    switch (what) {
    case 0:
    case 2: e.put_int(int32_t(v.number)); break;
    case 1: e.put_short(int16_t(v.number)); break;
    case 3: e.put_double(bits_double(uint64_t(v.number))); break;
    case 4: e.put_reference(v.reference); break;
    case 5: e.put_function_name(v.text.c_str()); break;
    case 6: put_handle(e, v.handle); break;
    default: put_external_file(e, v.file); break;
    }
}

void stream(const uint8_t *data, size_t size, Form form, int64_t current)
{
    SpanSource window(data, size);
    Trickle trickle(data, size);
    Decoder a(window, form), b(trickle, form);
    a.current_label = b.current_label = current;
    a.n_objects = b.n_objects = 100;
    while (window.available() > 0) {
        uint8_t op;
        require(a.get_u8(op) && b.get_u8(op));
        const int what = (op & 0x0F) % 9;
        if (what == 8) {
            /* Through the filing read callback, which raises on a failure. */
            int32_t x = 0;
            const int type = (op & 0x10) ? OM_type_int : OM_type_short;
            int ra = kvfuzz::run_reader([&] { read_filed_value(&a, type, &x); });
            int rb = kvfuzz::run_reader([&] { read_filed_value(&b, type, &x); });
            require(ra == rb);
            if (ra != 0)
                return;
            continue;
        }
        const Value va = decode(a, what);
        const Value vb = decode(b, what);
        require(va == vb && window.position() == trickle.consumed());
        if (!va.ok) {
            require(va.failure != Decoder::Failure::none);
            return;
        }
        if (what == 5 && va.text.find('\0') != std::string::npos)
            continue; /* a function name is a C string: a name with a zero byte is not rebuilt */
        VectorSink sink;
        Encoder e(sink, form);
        e.current_label = current;
        e.n_objects = 100;
        encode(e, what, va);
        SpanSource again(sink.bytes.data(), sink.bytes.size());
        Decoder c(again, form);
        c.current_label = current;
        c.n_objects = 100;
        const Value vc = decode(c, what);
        require(vc == va && again.available() == 0);
    }
}

void header(const uint8_t *data, size_t size)
{
    SpanSource in(data, size);
    FileHeader h;
    HeaderStatus status = get_header(in, h);
    if (status == HeaderStatus::ok && h.version >= 4)
        status = get_patched_words(in, h);
    if (status != HeaderStatus::ok) {
        require(kvfuzz::run_reader([&] { raise_header_error(status, "input", h); }) != 0);
        return;
    }
    VectorSink sink;
    Encoder e(sink, h.form());
    put_header(e, h);
    if (h.version >= 4)
        put_patched_words(e, h);
    require(sink.bytes.size() == in.position() && std::memcmp(sink.bytes.data(), data, sink.bytes.size()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    static bool texts = (OM__init_error_table(), true);
    (void)texts;
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const Form form{(options & 1) != 0, (options & 3) == 3, (options & 4) != 0};
    if (options & 8)
        header(data + 1, size - 1);
    else
        stream(data + 1, size - 1, form, int64_t(options >> 4) * 37);
    return 0;
}
