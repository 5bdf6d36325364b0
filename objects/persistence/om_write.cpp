/*
 * Object file writer: OM_write_file saves one root object and every object of that root that
 * can be reached from it into an object file (format 7, or 6 under write flag 0x10).
 *
 * How it works:
 *  - Numbering: one traversal from the root object (Transient and Classvar pointers not
 *    followed) gives every class met an index in the file's class table, and every storable
 *    object of this root a traversal mark, a save label (its number within its class) and a
 *    place in its class's chain. The chains are circular lists threaded through the objects' own
 *    root_object slots, so numbering allocates nothing per object; every slot is set back to the
 *    root object when writing ends, on success and on failure.
 *  - Writing: four buffered streams at four places of the file. Stream 0 writes the header, the
 *    tables, the object data, the external file table and the trailer in sequence; streams 1, 2
 *    and 3 fill the object offset table, the sub file id table and the four header words that
 *    are only known late, which are reserved in place. A stream seeks only when the file is not
 *    positioned for it, so the late tables cost no second pass.
 *  - Object data is written from an explicit stack of frames (an object's attributes, or the
 *    elements of a value that are subobjects or variables), so subobjects nested without bound
 *    cost heap, not C stack; the bytes are those of a depth-first walk.
 *  - Objects of other files that saved objects point to become external references, numbered
 *    in order of first meeting; each of their files gets one external file record (with the
 *    save history of its root, or of the stub reference it was met through). While writing, a
 *    file id's integer user data holds its index in the record list; it is -1 again afterwards.
 *  - Saving goes through the file functions in force. With the default ones the file is written
 *    to a new file beside the target (created exclusively), synced, given the mode OM_unix_open
 *    gives (0666 less the umask) and renamed over the target only when complete, so a failed
 *    save leaves the old file as it was. With a client's file functions the file is written
 *    through them in place.
 *  - Any error after the writer has started leaves no chain threaded, no traversal mark of its
 *    own and no file id user data other than -1; the partly written file is closed (and, with
 *    the default file functions, removed) and the error is raised again.
 *
 * The writer refuses files of more than 32767 classes and positions past 2^31 - 1 (the file
 * addresses its bytes with 32-bit offsets); save times are the low 32 bits of the clock.
 */
#include <torvo/om_file.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <torvo/clock.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_codeset.h>
#include <torvo/om_function.h>
#include <torvo/om_object.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>
#include <torvo/tag.h>

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/persistence/om_audit_internal.h"
#include "objects/persistence/om_file_format_internal.h"
#include "objects/persistence/om_io_internal.h"

namespace {

constexpr const char *kSource = "om_write";
constexpr int kBadData = 580134;
constexpr int kLeftMarks = 580504;
constexpr int kOpenFailed = 580027;
constexpr int kIoFailure = 580028;
constexpr int kDiskFull = 580122;
constexpr int kAccessDenied = 580123;
constexpr int kNotStorable = 580060;
constexpr int kNoRoot = 580025;
constexpr int kUntypedPointer = 580061;
constexpr int kUnnamedFunction = 580074;
constexpr int kUnresolvedFunction = 580144;
constexpr int kBadClassId = 580039;
constexpr int kStreamBuffer = 8192;
constexpr int kMaxClasses = 32767;

struct StorableHead {
    OM_STORABLE_OBJECT_FIELDS
};
struct TaggedHead {
    OM_TAGGED_OBJECT_FIELDS
};

StorableHead *storable(void *object) { return static_cast<StorableHead *>(object); }
TaggedHead *tagged(void *object) { return static_cast<TaggedHead *>(object); }
OM_object_t *head(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }
bool checking() { return MACH__checking_level > 0; }

using omff::load;

const char *text_of(OM_string_t *s) { return s ? s->chars() : ""; }
std::string name_of(OM_string_t *s) { return s ? std::string(s->chars()) : std::string(); }

int superclass_of(int class_id)
{
    OM_class_t *c = OM_class_index[class_id];
    return c && c->superclass_links && c->superclass_links->superclass ? c->superclass_links->superclass->id : -1;
}

[[noreturn]] void io_failure(const char *operation, int error)
{
    if (error == ENOSPC)
        ERROR_raise(kSource, __LINE__, kDiskFull, "%s: disk full", operation);
    if (error == EACCES)
        ERROR_raise(kSource, __LINE__, kAccessDenied, "%s: access denied", operation);
    ERROR_raise(kSource, __LINE__, kIoFailure, "%s: io failure (errno %d)", operation, error);
}

class Writer;

/* One buffered output stream at its own place of the file. */
struct Stream {
    std::unique_ptr<uint8_t[]> buffer{new uint8_t[kStreamBuffer]};
    int fill = 0;
    int64_t position = 0; /* where the buffer belongs in the file */
};

class StreamSink final : public omff::Sink {
public:
    StreamSink(Writer &w, Stream &s, int stream) : w_(w), s_(s), stream_(stream) {}
    /* The common case, a few bytes that fit the buffer, copied here; the rest by the writer. */
    void put(const uint8_t *bytes, size_t n) override
    {
        if (n < size_t(kStreamBuffer - s_.fill) && s_.position + s_.fill + int64_t(n) <= INT32_MAX) {
            uint8_t *to = s_.buffer.get() + s_.fill;
            if (n <= 8) {
                for (size_t i = 0; i < n; ++i)
                    to[i] = bytes[i];
            } else {
                std::memcpy(to, bytes, n);
            }
            s_.fill += int(n);
            return;
        }
        put_slow(bytes, n);
    }

private:
    void put_slow(const uint8_t *bytes, size_t n);
    Writer &w_;
    Stream &s_;
    int stream_;
};

struct ExternalReference {
    void *target;
    int32_t version;
};

struct ExternalFileRecord {
    TAG_file_t *file;
    OM_root_object_t *root;
    OM_file_history_t *history;
};

class Writer {
public:
    int flags = 0;
    const char *name = nullptr;
    OM_root_object_t *root = nullptr;
    TAG_file_t *root_file = nullptr;
    const OM__io_functions_t *io = nullptr;
    int fd = -1;
    bool open = false;
    std::string temporary; /* default file functions: the new file beside the target */

    /* Per class id. */
    std::vector<int16_t> index;
    std::vector<int32_t> count;
    std::vector<int32_t> first_label;
    std::vector<StorableHead *> last; /* the chain's last object, null when not threaded */
    std::vector<int8_t> kind;         /* 0 unknown, 1 plain, 2 storable, 3 tagged */
    std::vector<int> table;           /* class ids in index order */
    int32_t n_objects = 0;
    int32_t n_tagged = 0;

    Stream streams[4];
    int positioned = 0;
    StreamSink sink0{*this, streams[0], 0}, sink1{*this, streams[1], 1}, sink2{*this, streams[2], 2},
        sink3{*this, streams[3], 3};
    std::unique_ptr<omff::Encoder> out;   /* stream 0 */
    std::unique_ptr<omff::Encoder> table1, table2, patch;

    std::unordered_map<void *, int32_t> reference_numbers;
    std::vector<ExternalReference> references;
    std::vector<ExternalFileRecord> files;

    void flush(int k)
    {
        Stream &s = streams[k];
        if (s.fill == 0)
            return;
        if (positioned != k) {
            errno = 0;
            const int r = io->seek(fd, int(s.position), 0);
            if (r != s.position)
                io_failure("seek", errno);
            positioned = k;
        }
        errno = 0;
        const int n = io->write(fd, s.buffer.get(), unsigned(s.fill));
        if (n != s.fill)
            io_failure("write", errno);
        s.position += s.fill;
        s.fill = 0;
    }

    void append(int k, const uint8_t *bytes, size_t n)
    {
        Stream &s = streams[k];
        if (s.position + s.fill + int64_t(n) > INT32_MAX)
            io_failure("write", EFBIG);
        while (n > 0) {
            size_t room = size_t(kStreamBuffer - s.fill);
            size_t take = n < room ? n : room;
            std::memcpy(s.buffer.get() + s.fill, bytes, take);
            s.fill += int(take);
            bytes += take;
            n -= take;
            if (s.fill == kStreamBuffer)
                flush(k);
        }
    }

    int32_t position0() const { return int32_t(streams[0].position + streams[0].fill); }

    /* ---- classes ---------------------------------------------------------------------------- */

    int class_kind(int cid)
    {
        if (!kind[size_t(cid)])
            kind[size_t(cid)] = int8_t(OM_is_subclass(cid, OM_tagged_object_c)     ? 3
                                       : OM_is_subclass(cid, OM_storable_object_c) ? 2
                                                                                   : 1);
        return kind[size_t(cid)];
    }
    bool is_storable(int cid) { return class_kind(cid) >= 2; }
    bool is_tagged(int cid) { return class_kind(cid) == 3; }

    void enter_class(int cid)
    {
        if (index[size_t(cid)] >= 0)
            return;
        if (int(table.size()) >= kMaxClasses)
            ERROR_raise(kSource, __LINE__, kLeftMarks, "OM_write_file can not save more than %d classes", kMaxClasses);
        index[size_t(cid)] = int16_t(table.size());
        table.push_back(cid);
    }

    /* ---- numbering -------------------------------------------------------------------------- */

    static kv_logical visit(void *object, void *data) { return static_cast<Writer *>(data)->number(object); }

    bool number(void *object)
    {
        OM_object_t *h = head(object);
        const int cid = h->isa;
        if (cid < 1 || cid >= OM_number_of_classes)
            ERROR_raise(kSource, __LINE__, kBadData, "Attempt to number a bad or deleted object &%p during save", object);
        const bool is_store = is_storable(cid);
        if (h->om_flags & OM_visit_flag) {
            if (!is_store)
                ERROR_raise(kSource, __LINE__, kBadData, "Met non-storable object &%p with traversal bit set", object);
            OM_root_object_t *slot = storable(object)->root_object;
            if (!slot || head(slot)->isa != cid)
                ERROR_raise(kSource, __LINE__, kBadData,
                            "Met object &%p with traversal bit set but incorrect root object &%p, &%p", object,
                            static_cast<void *>(slot), static_cast<void *>(root));
            return true;
        }
        if (is_store && storable(object)->root_object != root)
            return true; /* another file's: written where it is pointed to */
        enter_class(cid);
        if (is_store) {
            StorableHead *s = storable(object);
            h->om_flags |= OM_visit_flag;
            ++OM__number_of_traversal_marks;
            StorableHead *&tail = last[size_t(cid)];
            if (tail) {
                s->root_object = tail->root_object;
                tail->root_object = reinterpret_cast<OM_root_object_t *>(s);
            } else {
                s->root_object = reinterpret_cast<OM_root_object_t *>(s);
            }
            tail = s;
            s->save_label = count[size_t(cid)]++;
            ++n_objects;
        }
        return false;
    }

    /* Whether a storable object was numbered by this save. */
    bool in_save(void *object)
    {
        OM_object_t *h = head(object);
        if (!(h->om_flags & OM_visit_flag))
            return false;
        const int cid = h->isa;
        if (cid < 1 || cid >= OM_number_of_classes || !is_storable(cid))
            return false;
        OM_root_object_t *slot = storable(object)->root_object;
        return slot && head(slot)->isa == cid && last[size_t(cid)];
    }

    void complete_class_table()
    {
        for (size_t i = 0; i < table.size(); ++i) {
            for (int sup = superclass_of(table[i]); sup >= 0 && index[size_t(sup)] < 0 && superclass_of(sup) >= 0;
                 sup = superclass_of(sup))
                enter_class(sup);
        }
    }

    /* ---- tags and sub file ids -------------------------------------------------------------- */

    static uint32_t sub_file_id(void *object)
    {
        TaggedHead *t = tagged(object);
        if (t->om_flags & OM_tag_flag)
            return TAG_ask_sub_file_id_of_tag(t->tag);
        return t->tag;
    }

    /* ---- external references and files ------------------------------------------------------ */

    int32_t file_index(TAG_file_t *file, void *target, bool stub, OM_stub_reference_t *reference)
    {
        const int data = TAG_ask_iuser_data_of_file_id(file);
        if (data != -1) {
            if (data < 0 || data >= int(files.size()))
                ERROR_raise(kSource, __LINE__, kBadData, "Met bad object &%p tag is in file %d, have only got %d",
                            target, data, int(files.size()));
            return data;
        }
        ExternalFileRecord record{file, nullptr, nullptr};
        if (!stub) {
            record.root = OM_ask_root_object(target);
            if (!record.root)
                ERROR_raise(kSource, __LINE__, kBadData, "Met bad object &%p without root object and not a stub",
                            target);
            OM__update_save_audit_object_id(record.root);
        } else if (reference) {
            record.history = reference->file_ref_history;
        }
        files.push_back(record);
        TAG_set_iuser_data_of_file_id(file, int(files.size()) - 1);
        return int32_t(files.size()) - 1;
    }

    int32_t external(void *target, void *referencing, int offset)
    {
        auto found = reference_numbers.find(target);
        if (found != reference_numbers.end())
            return found->second;
        const int32_t number = int32_t(references.size());
        reference_numbers.emplace(target, number);
        references.push_back({target, 0});
        const int tcid = head(target)->isa;
        const int rcid = head(referencing)->isa;
        if (tcid < 1 || tcid >= OM_number_of_classes || !is_tagged(tcid))
            ERROR_raise(kSource, __LINE__, kBadData,
                        "Appear to have inter-file reference to %s &%p which isn't tagged from %s &%p",
                        tcid >= 1 && tcid < OM_number_of_classes ? OM_ask_class_name(tcid) : "?", target,
                        OM_ask_class_name(rcid), referencing);
        /* A class or attribute record goes out by name: it needs no tag and names no file (the
           records of the meta schema carry fixed object ids, not tags). */
        if ((flags & OM_write_class_handles) && (OM_is_subclass(tcid, OM_class_c) || OM_is_subclass(tcid, OM_attribute_c)))
            return number;
        TaggedHead *t = tagged(target);
        if (!(t->om_flags & (OM_tag_flag | OM_tag_to_stub_flag)) || TAG_ask_pointer_of_tag(t->tag) != target)
            ERROR_raise(kSource, __LINE__, kBadData,
                        "Appear to have inter-file reference to %s &%p from %s &%p which is a bad tag %u (&%p)",
                        OM_ask_class_name(tcid), target, OM_ask_class_name(rcid), referencing, t->tag,
                        (t->om_flags & (OM_tag_flag | OM_tag_to_stub_flag)) ? TAG_ask_pointer_of_tag(t->tag)
                                                                             : nullptr);
        const bool stub = OM_is_stub(target);
        OM_stub_reference_t *reference = nullptr;
        if (stub) {
            reference = OM__find_stub_reference(static_cast<OM_stub_t *>(target), referencing, offset);
            if (!reference)
                ERROR_internal(kSource, __LINE__, "Failed to find stub reference from &%p to &%p\n", referencing,
                               target);
            references.back().version = reference->version;
        }
        file_index(TAG_ask_file_id_of_tag(t->tag), target, stub, reference);
        return number;
    }

    /* ---- values ----------------------------------------------------------------------------- */

    /* The reference of a pointer value held at offset in the holder. */
    void put_pointer(void *target, void *holder, int offset)
    {
        omff::Reference r;
        if (!target) {
            r = {omff::RefKind::null, 0};
        } else if (OM_world && static_cast<void *>(OM_world->tombstone) == target) {
            r = {omff::RefKind::tombstone, 0};
        } else if (in_save(target)) {
            const int cid = head(target)->isa;
            const int64_t label = int64_t(first_label[size_t(cid)]) + storable(target)->save_label;
            if (label < 0 || label >= n_objects) {
                if (flags & OM_write_compact)
                    ERROR_raise(kSource, __LINE__, kBadData,
                                "Attempt to save reference to bad pointer &%p, label %u, object_count %u", target,
                                unsigned(label), unsigned(n_objects));
                ERROR_raise(kSource, __LINE__, kBadData,
                            "Attempt to save reference to bad pointer &%p, label %d, object_count %u", target,
                            int(label), unsigned(n_objects));
            }
            r = {omff::RefKind::label, label};
        } else {
            r = {omff::RefKind::external, external(target, holder, offset)};
        }
        out->put_reference(r);
    }

    void put_tag(TAG_t tag, void *holder, int offset)
    {
        if (tag == 0)
            return out->put_reference({omff::RefKind::null, 0});
        void *target = TAG_ask_pointer_of_tag(tag);
        if (TAG_ask_file_id_of_tag(tag) != root_file && target) {
            out->put_reference({omff::RefKind::external, external(target, holder, offset)});
            return;
        }
        put_pointer(target, holder, offset);
    }

    void put_function(const OM_function_t &f)
    {
        if (!f.name) {
            if (f.function)
                ERROR_raise(kSource, __LINE__, kUnnamedFunction, "Can not save non-NULL unnamed functions");
            return out->put_function_name(nullptr);
        }
        if (!OM_lookup_function(f.name))
            ERROR_raise(kSource, __LINE__, kUnresolvedFunction, "function name \"%s\" resolves to NULL", f.name);
        out->put_function_name(f.name);
    }

    void check_class_id(int cid)
    {
        if (checking() && (cid < 1 || cid >= OM_number_of_classes))
            ERROR_raise(kSource, __LINE__, kBadClassId, "Bad class id %d", cid);
    }

    void put_subobject(void *sub)
    {
        if (!sub)
            return out->put_short(-1);
        const int cid = head(sub)->isa;
        if (cid < 1 || cid >= OM_number_of_classes || is_storable(cid))
            ERROR_raise(kSource, __LINE__, kBadData, "Attempt to save reference to bad sub-object pointer &%p", sub);
        enter_class(cid);
        out->put_short(index[size_t(cid)]);
        begin_object(sub);
    }

    /* A variable object: NULL, an 8-bit or UTF-8 string, or an array with its elements. */
    void put_variable(void *v, OM_attribute_t *holding)
    {
        if (!v)
            return out->put_u8(omff::kVariableNull);
        const int cid = head(v)->isa;
        if (cid < 1 || cid >= OM_number_of_classes || !OM_is_subclass(cid, OM_variable_object_c)) {
            ERROR_raise(kSource, __LINE__, kBadData, "Attempt to save reference to bad variable pointer %s &%p",
                        cid >= 1 && cid < OM_number_of_classes ? OM_ask_class_name(cid) : "?", v);
        }
        OM_class_t *c = OM_class_index[cid];
        OM_attribute_t *values = c->variable_attribute;
        const int32_t n = load<int32_t>(static_cast<char *>(v) + 4);
        char *elements = static_cast<char *>(v) + (values ? values->offset : 12);
        const bool utf8_slot = (holding->properties & OM_prop_utf8) != 0;
        if (cid == OM_string_c || cid == OM_utf8_string_c) {
            const bool utf8 = cid == OM_utf8_string_c;
            if (MACH__checking_level != 0 && utf8 != utf8_slot)
                ERROR_internal(kSource, __LINE__, utf8 ? "UTF-8 string saved in an attribute without the UTF-8 property"
                                                       : "8-bit string saved in an attribute with the UTF-8 property");
            if (utf8) {
                out->put_u8(omff::kVariableUtf8);
                out->put_count(n - 1);
                out->put_bytes(elements, size_t(n > 0 ? n - 1 : 0));
                return;
            }
            out->put_u8(omff::kVariableString);
            out->put_count(n);
            if (flags & OM_write_convert_8bit) {
                char *converted = OM_convert_8bit_string_write(elements, n);
                out->put_bytes(converted, size_t(n));
                if (converted != elements)
                    SM_free(converted);
            } else {
                out->put_bytes(elements, size_t(n));
            }
            return;
        }
        check_class_id(cid);
        out->put_u8(omff::kVariableArray);
        out->put_count(n);
        if (!values || n <= 0)
            return;
        /* The elements take the holding attribute's form when it makes them subobjects or
           strings; otherwise the array's own element attribute's. */
        const bool holding_form = (holding->properties & OM_prop_subobject) || holding->type == OM_type_string ||
                                  holding->type == OM_type_utf8_string;
        put_elements(holding_form ? holding : values, elements, values->size, n, v, !holding_form);
    }

    /* count elements of an attribute's type from address; deref_values: values with the Deref
       property are variable objects (not inside an array, whose elements are the values). */
    void put_elements(OM_attribute_t *a, char *address, int size, int32_t n, void *holder, bool deref_values)
    {
        const int type = a->type;
        const int props = a->properties;
        const int holder_offset = int(address - static_cast<char *>(holder));
        if (type == OM_type_u_pointer) {
            const int cid = head(holder)->isa;
            ERROR_raise(kSource, __LINE__, kUntypedPointer, "Can not save an untyped pointer attribute '%s' in class '%s'",
                        text_of(a->name), OM_ask_class_name(cid));
        }
        if ((props & OM_prop_deref) && deref_values)
            return push_elements(Frame::variables, a, address, size, n);
        if (type == OM_type_pointer && (props & OM_prop_subobject))
            return push_elements(Frame::subobjects, a, address, size, n);
        if ((type == OM_type_string || type == OM_type_utf8_string) && !deref_values)
            return push_elements(Frame::variables, a, address, size, n);
        const bool compact = (flags & OM_write_compact) != 0;
        switch (type) {
        case OM_type_logical:
        case OM_type_char:
        case OM_type_byte:
        case OM_type_float:
            out->put_bytes(address, size_t(n) * size_t(size));
            return;
        case OM_type_short:
            if (!compact)
                return out->put_bytes(address, size_t(n) * 2);
            for (int32_t i = 0; i < n; ++i)
                out->put_short(load<int16_t>(address + 2 * i));
            return;
        case OM_type_int:
            if (!compact)
                return out->put_bytes(address, size_t(n) * 4);
            for (int32_t i = 0; i < n; ++i)
                out->put_int(load<int32_t>(address + 4 * i));
            return;
        case OM_type_double:
            if (!out->form().compact_doubles)
                return out->put_bytes(address, size_t(n) * 8);
            for (int32_t i = 0; i < n; ++i)
                out->put_double(load<double>(address + 8 * i));
            return;
        case OM_type_date:
            for (int32_t i = 0; i < n; ++i) {
                const char *d = address + i * size;
                uint8_t rest[5];
                std::memcpy(rest, d + 2, 5);
                out->put_date(load<int16_t>(d), rest);
            }
            return;
        case OM_type_pointer:
            for (int32_t i = 0; i < n; ++i)
                put_pointer(load<void *>(address + i * size), holder, holder_offset + i * size);
            return;
        case OM_type_tag:
            for (int32_t i = 0; i < n; ++i)
                put_tag(load<TAG_t>(address + i * size), holder, holder_offset + i * size);
            return;
        case OM_type_function:
            for (int32_t i = 0; i < n; ++i)
                put_function(load<OM_function_t>(address + i * size));
            return;
        default:
            for (int32_t i = 0; i < n; ++i)
                OM__invoke_to_file_fn_of_type(type, address + i * size, omff::write_filed_value, out.get());
            return;
        }
    }

    static bool named(OM_attribute_t *a, const char *name) { return a->name && std::strcmp(a->name->chars(), name) == 0; }

    /* Object data nests without bound (a subobject holds subobjects, an array of variables
       holds arrays), so it is written from an explicit stack of frames, not by recursion: an
       object's attributes, or the elements of a value that are variables or subobjects, one
       at a time. Whatever starts a frame does so as its last step, so the top frame always
       holds the next bytes to write and the order is that of a depth-first walk. */
    struct Frame {
        enum Kind : uint8_t { object, variables, subobjects };
        Kind kind;
        bool old_class, old_attribute, has_tag;
        int32_t i, n; /* the next attribute (or element) and the end */
        void *holder;
        OM_attribute_t *a;          /* the elements' attribute; a variable class's own one */
        char *address;              /* the elements */
        int size;                   /* bytes per element */
        OM_attribute_t *count_slot; /* a variable object's element count */
        void **attributes;          /* an object's flat attributes */
    };
    std::vector<Frame> frames;

    void push_elements(Frame::Kind kind, OM_attribute_t *a, char *address, int size, int32_t n)
    {
        if (n <= 0)
            return;
        Frame f{};
        f.kind = kind;
        f.n = n;
        f.a = a;
        f.address = address;
        f.size = size;
        frames.push_back(f);
    }

    void begin_object(void *object)
    {
        const int cid = head(object)->isa;
        OM_class_t *c = OM_class_index[cid];
        if (checking() && (c->properties & OM_class_prop_transient))
            ERROR_internal(kSource, __LINE__, "Attempt to save object %s &%p of transient class", OM_ask_class_name(cid),
                           object);
        OM_pointer_vla_t *flat = c->flat_attributes;
        Frame f{};
        f.kind = Frame::object;
        f.holder = object;
        f.a = c->variable_attribute;
        f.i = f.a ? 3 : 2;
        f.n = flat ? flat->number_of_elements : 0;
        f.attributes = flat ? flat->values() : nullptr;
        f.count_slot = f.a ? static_cast<OM_attribute_t *>(f.attributes[2]) : nullptr;
        f.old_class = (flags & OM_write_old_layout) && OM_is_subclass(cid, OM_class_c);
        f.old_attribute = (flags & OM_write_old_layout) && OM_is_subclass(cid, OM_attribute_c);
        f.has_tag = is_tagged(cid);
        frames.push_back(f);
    }

    void put_object_data(void *object)
    {
        frames.clear();
        begin_object(object);
        while (!frames.empty())
            step();
    }

    /* Writes the next item of the top frame, or ends the frame. */
    void step()
    {
        Frame &f = frames.back();
        if (f.i >= f.n)
            return frames.pop_back();
        const int32_t i = f.i++;
        if (f.kind == Frame::variables)
            return put_variable(load<void *>(f.address + i * f.size), f.a);
        if (f.kind == Frame::subobjects)
            return put_subobject(load<void *>(f.address + i * f.size));
        auto *a = static_cast<OM_attribute_t *>(f.attributes[i]);
        if (a->properties & (OM_prop_transient | OM_prop_classvar))
            return;
        if (f.has_tag && a->offset == int(offsetof(TaggedHead, tag)) && a->defining_class &&
            a->defining_class->id == OM_tagged_object_c)
            return; /* the object's own tag goes to the sub file id table */
        if (f.old_class) {
            if (named(a, "next_class_in_schema"))
                for (int z = 0; z < 5; ++z)
                    out->put_short(0);
            else if (named(a, "flat_attributes"))
                out->put_u8(0);
        } else if (f.old_attribute) {
            if (named(a, "next_attribute"))
                out->put_u8(0);
            else if (named(a, "pointer_classes"))
                out->put_reference({omff::RefKind::null, 0});
            else if (named(a, "offset"))
                return;
        }
        char *base = static_cast<char *>(f.holder);
        int32_t n = a->length;
        if (a == f.a)
            n = load<int32_t>(base + f.count_slot->offset);
        /* May push a frame: f is not used after this. */
        put_elements(a, base + a->offset, a->size, n, f.holder, true);
    }

    /* ---- handles ---------------------------------------------------------------------------- */

    omff::FileHandle class_handle(int cid)
    {
        omff::FileHandle h;
        OM_class_t *c = OM_class_index[cid];
        if (flags & OM_write_class_handles) {
            h.kind = omff::kHandleClass;
            auto *schema = static_cast<OM_schema_t *>(OM__ask_class_schema(c));
            h.schema = schema ? name_of(schema->name) : std::string();
            h.schema_version = schema ? schema->version : 0;
            h.class_name = OM_ask_class_name(cid);
            h.sub_file_id = int32_t(sub_file_id(c));
            return h;
        }
        h.kind = omff::kHandleObject;
        h.sub_file_id = int32_t(sub_file_id(c));
        TaggedHead *t = tagged(c);
        if (t->om_flags & OM_tag_flag) {
            h.version = int32_t(TAG_ask_version_of_tag(t->tag));
            h.file_index = file_index(TAG_ask_file_id_of_tag(t->tag), c, OM_is_stub(c), nullptr);
        }
        return h;
    }

    omff::FileHandle reference_handle(const ExternalReference &r)
    {
        omff::FileHandle h;
        const int cid = head(r.target)->isa;
        TaggedHead *t = tagged(r.target);
        if ((flags & OM_write_class_handles) && OM_is_subclass(cid, OM_class_c)) {
            auto *c = static_cast<OM_class_t *>(r.target);
            auto *schema = static_cast<OM_schema_t *>(OM__ask_class_schema(c));
            h.kind = omff::kHandleClass;
            h.schema = schema ? name_of(schema->name) : std::string();
            h.schema_version = schema ? schema->version : 0;
            h.class_name = OM_ask_class_name(c->id);
            h.sub_file_id = int32_t(sub_file_id(c));
            return h;
        }
        if ((flags & OM_write_class_handles) && OM_is_subclass(cid, OM_attribute_c)) {
            auto *a = static_cast<OM_attribute_t *>(r.target);
            auto *schema = a->defining_class ? static_cast<OM_schema_t *>(OM__ask_class_schema(a->defining_class)) : nullptr;
            h.kind = (flags & OM_write_old_layout) ? omff::kHandleOldAttribute : omff::kHandleAttribute;
            h.schema = schema ? name_of(schema->name) : std::string();
            h.schema_version = schema ? schema->version : 0;
            h.class_name = a->defining_class ? OM_ask_class_name(a->defining_class->id) : "";
            h.attribute = name_of(a->name);
            h.sub_file_id = int32_t(sub_file_id(a));
            return h;
        }
        h.kind = omff::kHandleObject;
        h.file_index = TAG_ask_iuser_data_of_file_id(TAG_ask_file_id_of_tag(t->tag));
        h.sub_file_id = int32_t(TAG_ask_sub_file_id_of_tag(t->tag));
        h.version = r.version ? r.version : int32_t(TAG_ask_version_of_tag(t->tag));
        return h;
    }

    omff::ExternalFile file_record(const ExternalFileRecord &r)
    {
        omff::ExternalFile f;
        const TAG_dm_index_t dm = TAG_ask_dm_of_file_id(r.file);
        f.data_manager[0] = TAG_all_data_managers[dm].name[0];
        f.data_manager[1] = TAG_all_data_managers[dm].name[1];
        const char *name = TAG_ask_filename_of_file_id(r.file);
        f.name = name ? name : "";
        const char *user = TAG_ask_user_string_of_file_id(r.file);
        f.user = user ? user : "";
        if (r.root) {
            const int n = OM__count_saves(r.root);
            if (n < 0)
                ERROR_raise(kSource, __LINE__, kBadData, "Number of save history events < 0 (%d)", n);
            for (int k = 0; k < n; ++k) {
                const OM__save_record s = OM__ask_nth_save(r.root, k);
                f.history.emplace_back(s.save_time, s.magic_cookie);
            }
        } else if (r.history) {
            const int n = OM__history_length(r.history);
            if (n < 0)
                ERROR_raise(kSource, __LINE__, kBadData, "Number of save history events < 0 (%d)", n);
            for (int k = 0; k < n; ++k)
                f.history.emplace_back(OM__history_time(r.history, k), OM__history_cookie(r.history, k));
        }
        return f;
    }

    /* ---- the file --------------------------------------------------------------------------- */

    void open_file()
    {
        io = &OM__io_functions();
        errno = 0;
        if (io->open == OM_unix_open) {
            if (access(name, F_OK) == 0 && access(name, W_OK) != 0 && errno == EACCES)
                ERROR_raise(kSource, __LINE__, kAccessDenied, "%s: access denied", "open");
            temporary = std::string(name) + ".XXXXXX";
            fd = mkostemp(temporary.data(), O_CLOEXEC);
            if (fd < 0)
                temporary.clear();
        } else {
            fd = io->open(name, 1);
        }
        if (fd < 0) {
            const int e = errno;
            if (e == EACCES)
                ERROR_raise(kSource, __LINE__, kAccessDenied, "%s: access denied", "open");
            ERROR_raise(kSource, __LINE__, kOpenFailed, "OM_write_file failed to open %s (errno %d)", name, e);
        }
        open = true;
    }

    void close_file()
    {
        open = false;
        int error = 0;
        if (!temporary.empty()) {
            const mode_t mask = umask(0);
            umask(mask);
            if (fsync(fd) != 0 || fchmod(fd, 0666 & ~mask) != 0)
                error = errno;
        }
        errno = 0;
        if (io->close(fd) < 0 && !error)
            error = errno ? errno : EIO;
        if (!error && !temporary.empty() && rename(temporary.c_str(), name) != 0)
            error = errno;
        if (error) {
            discard_temporary();
            io_failure("close", error);
        }
        temporary.clear();
    }

    void discard_temporary()
    {
        if (!temporary.empty())
            unlink(temporary.c_str());
        temporary.clear();
    }

    /* ---- the steps ---------------------------------------------------------------------------- */

    void write(void *object, int32_t save_time)
    {
        const size_t n_classes = size_t(OM_number_of_classes);
        index.assign(n_classes, -1);
        count.assign(n_classes, 0);
        first_label.assign(n_classes, 0);
        last.assign(n_classes, nullptr);
        kind.assign(n_classes, 0);
        frames.reserve(64);

        open_file();
        errno = 0;
        const int start = io->seek(fd, 0, 1);
        if (start < 0)
            io_failure("seek", errno);
        for (Stream &s : streams)
            s.position = start;

        const omff::FileHeader proto = omff::local_header(flags, save_time, name, 0, 0, 0);
        const omff::Form form = proto.form();
        out = std::make_unique<omff::Encoder>(sink0, form);

        const int cid = head(object)->isa;
        if (cid < 1 || cid >= OM_number_of_classes || !OM_is_subclass(cid, OM_storable_object_c))
            ERROR_raise(kSource, __LINE__, kNotStorable,
                        "Attempt to save object &%p which is not a subclass of OM_storable_object", object);
        root = OM_ask_root_object(object);
        if (!root)
            ERROR_raise(kSource, __LINE__, kNoRoot, "Attempt to save object &%p with NULL root object", object);
        root_file = root->file_id;

        OM__save_audit_before_write(root, (flags & OM_write_no_audit) != 0);

        OM_traverse(root, &Writer::visit, OM_prop_transient | OM_prop_classvar, this);
        if (!(flags & OM_write_format_6))
            complete_class_table();

        /* Header. */
        int32_t label = 0;
        for (int k : table) {
            first_label[size_t(k)] = label;
            if (is_storable(k))
                label += count[size_t(k)];
        }
        const int ocid = head(object)->isa;
        const int32_t saved_label = first_label[size_t(ocid)] + storable(object)->save_label;
        omff::FileHeader h = omff::local_header(flags, save_time, name, n_objects, saved_label, int32_t(table.size()));
        out->n_objects = n_objects;
        omff::put_header(*out, h);
        streams[3].position = position0();
        omff::put_patched_words(*out, h);
        if (!(flags & OM_write_format_6))
            for (int k : table) {
                const int sup = superclass_of(k);
                out->put_raw_i16(sup >= 0 ? index[size_t(sup)] : int16_t(-1));
            }
        for (int k : table) {
            if (is_tagged(k))
                n_tagged += count[size_t(k)];
            omff::put_handle(*out, class_handle(k));
        }
        for (int k : table)
            out->put_raw_i32(count[size_t(k)]);
        table1 = std::make_unique<omff::Encoder>(sink1, form);
        table2 = std::make_unique<omff::Encoder>(sink2, form);
        patch = std::make_unique<omff::Encoder>(sink3, form);
        streams[1].position = position0();
        for (int32_t i = 0; i < n_objects; ++i)
            out->put_raw_i32(0);
        out->put_raw_i32(n_tagged);
        streams[2].position = position0();
        for (int32_t i = 0; i < n_tagged; ++i)
            out->put_raw_i32(0);

        /* Objects, class by class in label order. */
        for (int k : table) {
            StorableHead *tail = last[size_t(k)];
            if (!tail)
                continue;
            const bool tag_table = is_tagged(k);
            StorableHead *o = reinterpret_cast<StorableHead *>(tail->root_object);
            for (;;) {
                table1->put_raw_i32(position0());
                if (tag_table) {
                    if ((o->om_flags & OM_tag_flag) && TAG_ask_sub_file_id_of_tag(tagged(o)->tag) == 0)
                        ERROR_raise(kSource, __LINE__, kBadData, "Attempt to save object with zero sub file id &%p, (tag %u)",
                                    static_cast<void *>(o), tagged(o)->tag);
                    table2->put_raw_i32(int32_t(sub_file_id(o)));
                }
                put_object_data(o);
                ++out->current_label;
                if (o == tail)
                    break;
                o = reinterpret_cast<StorableHead *>(o->root_object);
            }
        }
        unthread();

        /* Every file is recorded by now: references recorded theirs when met, kind-5 class
           handles theirs when the class table was written. */
        patch->put_raw_i32(int32_t(references.size()));
        patch->put_raw_i32(int32_t(files.size()));
        patch->put_raw_i32(position0());
        for (const ExternalFileRecord &r : files)
            omff::put_external_file(*out, file_record(r));
        patch->put_raw_i32(position0());
        for (const ExternalReference &r : references)
            omff::put_handle(*out, reference_handle(r));
        reset_files();
        for (int k = 0; k < 4; ++k)
            flush(k);
        close_file();
    }

    /* Every chained object back to the root, unmarked. */
    void unthread()
    {
        for (int k : table) {
            StorableHead *tail = last[size_t(k)];
            if (!tail)
                continue;
            StorableHead *o = reinterpret_cast<StorableHead *>(tail->root_object);
            for (int32_t i = 0; i < count[size_t(k)]; ++i) {
                if (!o || o->isa != k)
                    ERROR_internal(kSource, __LINE__, "Error recovery failed in OM_write_file");
                StorableHead *next = reinterpret_cast<StorableHead *>(o->root_object);
                o->root_object = root;
                if (o->om_flags & OM_visit_flag) {
                    o->om_flags &= uint16_t(~OM_visit_flag);
                    --OM__number_of_traversal_marks;
                }
                o = next;
            }
            last[size_t(k)] = nullptr;
        }
    }

    void reset_files()
    {
        for (const ExternalFileRecord &r : files)
            TAG_set_iuser_data_of_file_id(r.file, -1);
    }
};

void StreamSink::put_slow(const uint8_t *bytes, size_t n) { w_.append(stream_, bytes, n); }

} // namespace

/* Saves the root object of object, and everything of that root reachable from it, into the
   file name; returns 0 or raises. Files written without write flag 0x1 carry kind-5 class
   handles (the class objects as objects of other files), which the reader refuses. */
KV_API int OM_write_file(void *object, const char *name, int flags)
{
    return kv::boundary([&] {
        const int32_t save_time = int32_t(uint32_t(uint64_t(CLOCK_gmt())));
        const int marks = OM__number_of_traversal_marks;
        if (!(flags & OM_write_keep_marks) && marks != 0)
            OM_recover_from_traversal_fail(true);
        if (flags & OM_write_old_layout)
            flags |= OM_write_format_6;
        const int noted = OM__number_of_traversal_marks;

        Writer w;
        w.flags = flags;
        w.name = name;
        const int failure = kv::catch_errors([&] { w.write(object, save_time); });
        if (failure != 0) {
            w.unthread();
            w.reset_files();
            if (OM__number_of_traversal_marks != noted && !(flags & OM_write_keep_marks))
                OM_recover_from_traversal_fail(false);
            if (w.open) {
                w.open = false;
                w.io->close(w.fd);
            }
            w.discard_temporary();
            ERROR_reraise();
        }
        if (OM__number_of_traversal_marks != noted)
            ERROR_raise(kSource, __LINE__, kLeftMarks, "OM_write_file has left %d outstanding traversal marks",
                        OM__number_of_traversal_marks - noted);
        OM__save_audit_after_write(w.root);
        return 0;
    });
}
