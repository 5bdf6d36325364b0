/*
 * Object file reader: OM_read_file turns an object file made by OM_write_file (format 7, or 6)
 * back into live objects under a TAG file id and returns the object that was saved. Files of the
 * older formats 2 to 5, and format 6 files of the older class layout, take the detours that
 * om_read_old.cpp describes.
 *
 * How it works:
 *  - One buffered input stream over the file functions in force reads the file front to back:
 *    header, superclass and class tables, object counts, the object offset table, the sub file
 *    id table, the objects in label order, the external file table and the trailer. A whole read
 *    needs no seek: every table is read where it stands, and the object offsets and the two
 *    patched header offsets are checked against the position the stream has reached.
 *  - Numbers are read in the byte order the header names. A file written in another machine
 *    representation sets the foundation's conversion pair for the time of the read: raw reals
 *    go through it (VAX and IBM-style formats), and so does text (EBCDIC); the pair in force
 *    before is given back at the end, also after a failure.
 *  - Every number from the file that sizes or indexes something is checked before use, at
 *    every checking level, where it is read: lengths and counts never exceed the bytes left in
 *    the file (found from the file's size under the default file functions; under a client's,
 *    which are called only as the file function table allows, by reading the last of those
 *    bytes and seeking back; capped when the file cannot seek), the lengths of names, strings
 *    and external file records (the header's names, handle and function names, record, user
 *    string and history lengths) lie in their ranges before what they size is read (580044
 *    naming the length and giving the value read), labels, class
 *    indexes and external reference numbers lie inside their tables, class counts sum to the
 *    object count and the tagged ones to the tagged count. Tables grow as their entries are
 *    read, so a count in a damaged file can never make the reader allocate more than the file
 *    holds.
 *  - Objects are created with OM_create_object and filled from an explicit stack of frames (an
 *    object's attributes, or the elements of a value that are variables or subobjects), the
 *    mirror of the writer's, so nesting costs heap, not call depth. Values are written into the
 *    slot of the attribute as the running class lays it out; a slot is advanced by its own size
 *    in memory (8 for pointers), never by a size from the file.
 *  - A reference to a label not yet read is threaded through the slots themselves: the slot
 *    holds the label's previous chain head and the label's entry the slot's address; when the
 *    object is read the chain is walked and every slot receives it. References to objects of
 *    other files wait on reference sites until the trailer's handles are resolved after the
 *    objects; objects of another file become inter-file stubs with stub references.
 *  - A class of an older schema version is read through the conversion module
 *    (om_read_schema.cpp): its stored attributes, in the old class's order, go to the offsets
 *    the class comparison gives, through the element converters when the types differ, or are
 *    read and dropped when the current class has no such attribute. A change-object-class
 *    function may then move the object to a subclass (fix-up links, arrays, subobjects and
 *    reference sites follow it).
 *  - Back-pointers of two-way references are added once every object is read and tagged, then
 *    each object read loses its traversal mark and the post_load methods run in label order.
 *  - On any error the reader gives the file its previous load state back, stores NULL in every
 *    slot still threaded on a fix-up chain, clears the traversal marks it set, prints what it
 *    was reading (om_read_report.cpp), closes the file and raises the error again. Objects, tags and files it made stay: a caller that wants them
 *    gone goes back to an undo mark of its own.
 *
 * The module's process state is its hooks (ReaderHooks) and the room of the per-label tables,
 * kept empty between reads (LabelTables): everything else belongs to one call.
 */
#include <torvo/om_file.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <string>
#include <unordered_set>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/conv_compare.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_codeset.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>
#include <torvo/str.h>
#include <torvo/tag.h>

#include "foundation/error_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_classlife_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/persistence/om_audit_internal.h"
#include "objects/persistence/om_file_format_internal.h"
#include "objects/persistence/om_io_internal.h"
#include "objects/persistence/om_read_old_internal.h"
#include "objects/persistence/om_read_schema_internal.h"
#include "objects/persistence/om_read_report_internal.h"
#include "objects/persistence/om_read_hooks_internal.h"
#include "objects/persistence/om_read_select_internal.h"

namespace {

constexpr const char *kSource = "om_read";
constexpr int kOpenFailed = 580027;
constexpr int kReadFailed = 580028;
constexpr int kCloseFailed = 580038;
constexpr int kBadClassId = 580039;
constexpr int kCorrupt = 580044;
constexpr int kClassNotFound = 580063;
constexpr int kAttributeSchemaMissing = 580064;
constexpr int kEndOfFile = 580066;
constexpr int kAttributeNotFound = 580067;
constexpr int kHandleVersion = 580103;
constexpr int kNoRoot = 580109;
constexpr int kSubobjectIndex = 580114;
constexpr int kHandleIndex = 580115;
constexpr int kBadSubobject = 580136;
constexpr int kNfsCorruption = 580137;
constexpr int kBadPointer = 580143;
constexpr int kUnknownKind = 580504;
constexpr int kBuffer = 8192;
constexpr int kMaxFunctionName = 31;
/* Nesting of dropped values (arrays of arrays, subobjects) a file may hold. */
constexpr int kMaxDropDepth = 1000;
/* Bytes assumed left when the file functions cannot seek. */
constexpr int64_t kUnknownSizeCap = int64_t(1) << 26;
/* Bytes of a table taken at a time when the file's size is not known (then twice as many). */
constexpr size_t kTableStep = size_t(1) << 20;

const char *kCorruptText = "Corrupt data found when loading an OM file";

/* The reader's hooks, registered by client libraries and the conversion module. */
struct ReaderHooks {
    OM_convert_objects_fn_t convert_objects = nullptr;
    OM_schema_version_adjuster_t version_adjuster = nullptr;
};
ReaderHooks hooks;

struct TaggedHead {
    OM_TAGGED_OBJECT_FIELDS
};

OM_object_t *head(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }
bool checking() { return MACH__checking_level > 0; }

using omff::load;
using omff::store;

[[noreturn]] void corrupt() { ERROR_raise(kSource, __LINE__, kCorrupt, "%s", kCorruptText); }

bool valid_class(int cid) { return cid >= 1 && cid < OM_number_of_classes && OM_class_index[cid]; }

/* The input stream: a window over an 8192-byte buffer refilled through the file functions. The
   end of the file inside a read is an error at once, so the decoder only ever fails on a form
   it refuses. */
class FileSource final : public omff::Source {
public:
    const OM__io_functions_t *io = nullptr;
    int fd = -1;
    int64_t position = 0; /* file position just past the buffer's bytes */
    std::unique_ptr<uint8_t[]> buffer{new uint8_t[kBuffer]};

    bool refill() override
    {
        errno = 0;
        const int n = io->read(fd, buffer.get(), kBuffer);
        if (n == 0)
            ERROR_raise(kSource, __LINE__, kEndOfFile, "Unexpected end of file whilst reading");
        if (n < 0 || n > kBuffer)
            ERROR_raise(kSource, __LINE__, kReadFailed, "Error whilst reading file, errno %d", errno);
        next = buffer.get();
        end = next + n;
        position += n;
        return true;
    }
    int64_t proven = 0; /* the file is known to hold at least this many bytes */

    /* The file position of the next byte. */
    int64_t tell() const { return position - int64_t(available()); }
    /* Whether the file holds its bytes up to upto, for file functions that cannot tell its
       size. Bytes that fit in the buffer are read into it (what it holds moves to its front);
       beyond it, the last of them is read and the file seeked back to where the buffer ends. */
    bool reaches(int64_t upto)
    {
        if (upto <= position || upto <= proven)
            return true;
        const size_t have = available();
        if (upto - tell() <= kBuffer) {
            if (have > 0)
                std::memmove(buffer.get(), next, have);
            next = buffer.get();
            end = next + have;
            errno = 0;
            const int n = io->read(fd, buffer.get() + have, unsigned(kBuffer - have));
            if (n < 0 || size_t(n) > kBuffer - have)
                ERROR_raise(kSource, __LINE__, kReadFailed, "Error whilst reading file, errno %d", errno);
            end += n;
            position += n;
            if (n == 0 || upto <= position)
                return upto <= position;
        }
        if (upto - 1 > INT_MAX)
            return false;
        uint8_t last;
        errno = 0;
        const bool there = io->seek(fd, int(upto - 1), 0) == upto - 1 && io->read(fd, &last, 1) == 1;
        if (position > INT_MAX || io->seek(fd, int(position), 0) != position)
            ERROR_raise(kSource, __LINE__, 580104, "seek to buffer %d failed", 0);
        if (there)
            proven = upto;
        return there;
    }
    /* Moves to an absolute file position: inside the buffer only the pointer moves, else the
       file is seeked and the buffer emptied (selective reads). */
    void move_to(int64_t to)
    {
        if (end && to <= position && to >= position - (end - buffer.get())) {
            next = end - (position - to);
            return;
        }
        if (to < 0 || to > INT_MAX || io->seek(fd, int(to), 0) != to)
            ERROR_raise(kSource, __LINE__, 580104, "seek to buffer %d failed", 0);
        position = to;
        next = end = buffer.get();
    }
};

/* One class of the file. */
struct ClassInfo {
    std::string schema;
    int32_t version = 0;
    std::string name;
    int32_t superclass = -1;
    int32_t first_label = 0;
    int32_t first_tagged = -1;
    int32_t count = 0;
    int classp = 0;
    OM_class_t *file_class = nullptr; /* the class the stored data follows (an old class when converted) */
    OM_change_obj_class_fn_t change_fn = nullptr;
    int8_t resolving = 0;             /* 1 while its superclass is resolved, 2 once resolved */
    bool tagged = false;
    bool storable = false;
    bool root = false;
    /* Whether classp is the string definition class, asked once per classp (-1: not asked). */
    mutable int string_definition_of = -1;
    mutable bool string_definition = false;
};

/* A slot waiting for an external reference. */
struct Site {
    void *object;
    OM_attribute_t *attribute;
    int offset;
    bool tag;
};

/* A two-way reference waiting for its back-pointer. */
struct BackPointer {
    void *object;
    int32_t label; /* -1 when the tag is known */
    TAG_t tag;
    OM_attribute_t *attribute;
};

/* One attribute of an object's class that a plan reads (PlanStep::op), or its own tag. */
struct PlanStep {
    enum Op : uint8_t { own_tag, one_short, one_int, pointers, elements };
    Op op;
    OM_attribute_t *a;
    int offset;
    int size;
    int32_t length;
    bool plain; /* pointers: the target's class need not be asked (see plain_pointers) */
};

/* What reading an object of a class comes to, found once per class record: the attributes
   stepped over (transient and class variables, zero-length arrays) left out, every other one a
   step. A plan stands for the class as its record, flat attribute list and count were when it
   was made; it is made again when one of them changes, and the old one kept until the read
   ends (a frame may still point into it). */
struct Plan {
    const OM_class_t *record = nullptr;
    const OM_pointer_vla_t *flat = nullptr;
    int32_t n_flat = 0;
    bool tagged = false, storable = false; /* the class facts it was made with */
    bool frameless = true; /* no step reads nested values (no elements step): the object's
                              values are read without a frame */
    std::vector<PlanStep> steps;
};

/* A frame of the object data being read: an object's attributes, or the elements of a value
   that are variables or subobjects. */
struct Frame {
    enum Kind : uint8_t { object, variables, subobjects, dropped };
    Kind kind;
    bool old_class, old_attribute, has_tag;
    bool storable;
    bool converting;         /* the stored data follows file_class, not the object's own class */
    OM_class_t *file_class;
    int32_t i, n;
    void *holder;
    OM_attribute_t *a; /* the elements' attribute */
    char *address;
    int size;
    void **attributes;
    const PlanStep *plan; /* an object's attributes as its class's plan, or null */
};

/* The per-label tables of a read, kept empty between reads with the room they had (up to
   kKeptTableBytes in all): a read of a file like the last one writes into memory it already
   holds instead of memory the system must map afresh, page by page. A read that starts while
   another holds them (a read from a hook or a method) makes its own. */
struct LabelTables {
    std::vector<int32_t> class_of_label;
    std::vector<int32_t> offsets;
    std::vector<uint32_t> sub_file_ids;
    std::vector<void *> objects;
    std::vector<uint8_t> settled;
    std::vector<void *> read_objects;

    size_t bytes() const
    {
        return 4 * (class_of_label.capacity() + offsets.capacity() + sub_file_ids.capacity()) +
               sizeof(void *) * (objects.capacity() + read_objects.capacity()) + settled.capacity();
    }
    void swap(LabelTables &other)
    {
        class_of_label.swap(other.class_of_label);
        offsets.swap(other.offsets);
        sub_file_ids.swap(other.sub_file_ids);
        objects.swap(other.objects);
        settled.swap(other.settled);
        read_objects.swap(other.read_objects);
    }
    void clear()
    {
        class_of_label.clear();
        offsets.clear();
        sub_file_ids.clear();
        objects.clear();
        settled.clear();
        read_objects.clear();
    }
};
constexpr size_t kKeptTableBytes = size_t(64) << 20;
LabelTables kept_tables;
bool kept_tables_lent = false;

class Reader final : public omsel::Port, public omold::Host {
public:
    Reader()
    {
        if (kept_tables_lent)
            return;
        kept_tables_lent = borrowed = true;
        swap_tables(kept_tables);
    }
    ~Reader()
    {
        if (!borrowed)
            return;
        LabelTables mine;
        swap_tables(mine);
        if (mine.bytes() <= kKeptTableBytes) {
            mine.clear();
            kept_tables.swap(mine);
        }
        kept_tables_lent = false;
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    TAG_file_t *file = nullptr;
    const char *name = nullptr;
    const OM__io_functions_t *io = nullptr;
    FileSource in;
    std::unique_ptr<omff::Decoder> dec;
    omff::FileHeader h;
    omff::RepresentationConversion rep; /* set from the header, given back when the read ends */
    int64_t file_size = -1;
    bool seekable = false; /* the file functions tell the position, so can read ahead and back */
    bool open = false;
    int previous_state = 2;
    OM__read_options_t options;
    int own_recorded_count = 0;         /* the read's own recorded schemas when given none */
    OM_schema_t **own_recorded = nullptr;
    bool change_functions = false;      /* some class of the file has a change-object-class function */
    std::vector<int32_t> pending;       /* labels threaded while the current object is read */

    std::vector<ClassInfo> classes;
    /* The per-label tables (LabelTables). */
    bool borrowed = false;               /* they came from kept_tables and go back there */
    std::vector<int32_t> class_of_label; /* class info index by label */
    std::vector<int32_t> offsets;
    std::vector<uint32_t> sub_file_ids;
    std::vector<void *> objects; /* by label: the object once read, else its fix-up chain */
    std::vector<uint8_t> settled;
    std::vector<void *> read_objects; /* in label order, each with a traversal mark of ours */

    void swap_tables(LabelTables &t)
    {
        class_of_label.swap(t.class_of_label);
        offsets.swap(t.offsets);
        sub_file_ids.swap(t.sub_file_ids);
        objects.swap(t.objects);
        settled.swap(t.settled);
        read_objects.swap(t.read_objects);
    }
    std::unordered_set<uint32_t> claimed;
    int32_t current = -1;
    OM_root_object_t *root = nullptr;
    omsel::Selection *sel = nullptr; /* a selective, stepwise or remaining read; null: whole */
    bool root_read = false;          /* the root object was read by this load */
    std::vector<std::vector<Site>> sites; /* by external reference number, grown on demand */
    std::vector<BackPointer> back_pointers;
    std::vector<Frame> frames;
    std::vector<std::unique_ptr<Plan>> plans;   /* by class id */
    std::vector<std::unique_ptr<Plan>> retired; /* plans made again during the read */
    bool plans_off = false; /* the object being read is stepped attribute by attribute */
    /* A whole read of a file with tables, other than format 4, and no change-object-class
       function: a label's object is placed without asking its class when the attribute is
       neither two-way nor checked against the classes it may hold (PlanStep::plain). */
    bool plain_pointers = false;
    std::vector<TAG_file_t *> external_files;
    std::vector<uint8_t> external_touched; /* by external file: this read made a tag in it */
    bool own_tag_met = false;
    void *filling = nullptr; /* the object being read without a frame */
    bool string_recovery = false; /* the object being read holds a damaged UTF-8 string array */
    int drop_depth = 0; /* nesting of values being read and dropped */

    /* Formats 2 to 4 (om_read_old.cpp). A reference to a label not read yet, checked once every
       object is read; sites numbered before the external reference count is known. */
    struct Later {
        void *holder;
        OM_attribute_t *a;
        int offset;
        bool tag;
        int32_t label;
    };
    std::vector<Later> later;
    std::vector<std::pair<int64_t, Site>> old_sites;
    bool reading_fixed_layout = false;
    std::vector<void *> audit_objects; /* format 4: save audit trails and entries */
    std::string root_name;             /* format 2: carried by the schema object */

    /* ---- low-level reading -------------------------------------------------------------------- */

    void need(bool ok)
    {
        if (ok)
            return;
        switch (dec->failure) {
        case omff::Decoder::Failure::bad_byte: ERROR_internal(kSource, __LINE__, "bad compacted data");
        case omff::Decoder::Failure::end:
            ERROR_raise(kSource, __LINE__, kEndOfFile, "Unexpected end of file whilst reading");
        default: corrupt();
        }
    }
    int32_t raw_i32()
    {
        int32_t v = 0;
        need(dec->get_raw_i32(v));
        return v;
    }
    int16_t raw_i16()
    {
        int16_t v = 0;
        need(dec->get_raw_i16(v));
        return v;
    }
    /* Whether the file holds n more bytes from the read position: by its size when the default
       file functions tell it, else by reading the last of them (a client's file functions),
       else up to a cap (a descriptor that cannot seek). */
    bool holds(int64_t n)
    {
        if (file_size >= 0)
            return n <= file_size - in.tell();
        if (!seekable)
            return n <= kUnknownSizeCap;
        return in.reaches(in.tell() + n);
    }
    /* A count of items that take at least one byte each of the file: more than the file has
       left means the file ends inside them. */
    void check_count(int64_t n)
    {
        if (n < 0)
            corrupt();
        if (!holds(n))
            ERROR_raise(kSource, __LINE__, kEndOfFile, "Unexpected end of file whilst reading");
    }

    /* A handle that get_handle refused for a name length outside its range (580044 with the
       name and the length read) or for the end of the file. */
    [[noreturn]] void refused_handle(const omff::FileHandle &fh)
    {
        if (dec->failure == omff::Decoder::Failure::bad_length) {
            switch (fh.bad_name) {
            case omff::FileHandle::Name::schema:
                ERROR_raise(kSource, __LINE__, kCorrupt, "bad schema name length %d", int(fh.bad_length));
            case omff::FileHandle::Name::class_name:
                ERROR_raise(kSource, __LINE__, kCorrupt, "bad class name length %d", int(fh.bad_length));
            case omff::FileHandle::Name::attribute:
                ERROR_raise(kSource, __LINE__, kCorrupt, "bad attribute name length %d", int(fh.bad_length));
            case omff::FileHandle::Name::none: break;
            }
        }
        need(false);
        ERROR_internal(kSource, __LINE__, "%s", "Assertion failed: handle refused without a failure");
    }

    /* An external file record that get_external_file refused: for a length outside its range
       (580044 with the length read), an unknown version or the end of the file. */
    [[noreturn]] void refused_external_file(const omff::ExternalFile &f)
    {
        if (dec->failure == omff::Decoder::Failure::bad_kind)
            ERROR_raise(kSource, __LINE__, kHandleVersion, "unrecognised handle format version '%c'", f.version);
        if (dec->failure == omff::Decoder::Failure::bad_length) {
            switch (f.bad) {
            case omff::ExternalFile::Length::record:
                ERROR_raise(kSource, __LINE__, kCorrupt, "bad external file record length %d", int(f.bad_length));
            case omff::ExternalFile::Length::user:
                ERROR_raise(kSource, __LINE__, kCorrupt, "bad user string length %d", int(f.bad_length));
            case omff::ExternalFile::Length::history:
                ERROR_raise(kSource, __LINE__, kCorrupt, "bad file history length %d", int(f.bad_length));
            case omff::ExternalFile::Length::none: break;
            }
        }
        need(false);
        ERROR_internal(kSource, __LINE__, "%s", "Assertion failed: external file record refused without a failure");
    }

    /* ---- header and tables -------------------------------------------------------------------- */

    void read_header()
    {
        const omff::HeaderStatus s = omff::get_header(in, h);
        if (s != omff::HeaderStatus::ok)
            omff::raise_header_error(s, name, h);
        if (sel && sel->mode == omsel::Mode::classes && h.version >= 2 && h.version < 4)
            ERROR_raise(kSource, __LINE__, 580037, "Can not do selective load from file format %d", h.version);
        if (omold::has_tables(h.version)) {
            const omff::HeaderStatus p = omff::get_patched_words(in, h);
            if (p != omff::HeaderStatus::ok)
                omff::raise_header_error(p, name, h);
        } else {
            h.n_external_references = 0; /* known after the objects */
            h.n_external_files = 0;
            h.external_file_table_offset = 0;
            h.trailer_offset = 0;
        }
        /* A read by tags of a file without tables (formats 2 and 3) reads the whole file. */
        if (sel && !omold::has_tables(h.version))
            sel = nullptr;
        dec = std::make_unique<omff::Decoder>(in, h.form());
        if (h.saved_label < 0 || h.saved_label >= h.n_objects)
            corrupt();
        if (h.n_external_references < 0)
            ERROR_raise(kSource, __LINE__, kCorrupt, "bad external reference count %d", int(h.n_external_references));
        if (h.n_external_files < 0)
            ERROR_raise(kSource, __LINE__, kCorrupt, "bad external file count %d", int(h.n_external_files));
        if (h.external_file_table_offset < 0 || h.trailer_offset < 0)
            corrupt();
        rep.begin(h.representation);
        dec->n_objects = h.n_objects;
    }

    void read_classes()
    {
        const int c = h.n_classes;
        classes.resize(size_t(c));
        if (h.version == 7)
            for (int k = 0; k < c; ++k) {
                const int16_t s = raw_i16();
                if (s < -1 || s >= c || s == k)
                    corrupt();
                classes[size_t(k)].superclass = s;
            }
        for (int k = 0; k < c; ++k) {
            omff::FileHandle fh;
            /* Only a class handle may stand here; any other kind is refused at its byte, before
               its fields are read as those of another kind. */
            if (!omff::get_handle(*dec, fh, omff::kClassHandles)) {
                if (dec->failure == omff::Decoder::Failure::bad_kind)
                    ERROR_raise(kSource, __LINE__, kUnknownKind, "Unknown type for external reference %d to class",
                                int(fh.kind));
                refused_handle(fh);
            }
            rep.chars(fh.schema.data(), fh.schema.size());
            rep.chars(fh.class_name.data(), fh.class_name.size());
            if (fh.schema.find('\0') != std::string::npos || fh.class_name.find('\0') != std::string::npos)
                corrupt();
            ClassInfo &ci = classes[size_t(k)];
            ci.schema = fh.schema;
            ci.name = fh.class_name;
            ci.version = fh.schema_version;
            if (hooks.version_adjuster)
                ci.version = hooks.version_adjuster(ci.schema.c_str(), ci.version);
            if (ci.version == 0) {
                std::printf("Mapping version of schema \"%s\" to be 1 (instead of 0)", ci.schema.c_str());
                std::fflush(stdout);
                ci.version = 1;
            }
        }
        for (int k = 0; k < c; ++k) {
            if (sel && sel->lazy && !resolvable(classes[size_t(k)]))
                classes[size_t(k)].tagged = true; /* left unresolved unless a selected class needs it */
            else
                resolve(k);
        }
        if (options.initialise_classes) {
            CONV_schemas_loaded(h.version > 6);
            /* Files before format 7 name no superclasses, so no class version compared their
               classes: each recorded schema is compared whole with its current version. */
            if (h.version < 7) {
                const int n = options.recorded.count ? *options.recorded.count : own_recorded_count;
                OM_schema_t **list = options.recorded.schemas ? *options.recorded.schemas : own_recorded;
                for (int i = 0; i < n; ++i)
                    if (OM_schema_t *current = OM_lookup_current_schema(list[i]->name->chars()))
                        if (current != list[i])
                            CONV_compare_schemas(list[i], current);
            }
        }
        for (ClassInfo &ci : classes)
            map_class(ci);
        if (sel && sel->lazy) {
            std::vector<int32_t> supers;
            std::vector<int> resolved;
            for (const ClassInfo &ci : classes) {
                supers.push_back(ci.superclass);
                resolved.push_back(ci.classp);
            }
            for (int k = 0; k < c; ++k)
                if (!classes[size_t(k)].classp && !sel->may_leave_unresolved(k, supers, resolved))
                    ERROR_internal(kSource, __LINE__, "Not all classes needed to read this file found");
        }
    }

    /* Whether resolve() finds the class of a class info; a lazy read leaves the others
       unresolved. */
    static bool resolvable(const ClassInfo &ci)
    {
        const int cid = OM_lookup_class(ci.name.c_str());
        if (cid <= 0 || !valid_class(cid))
            return false;
        auto *schema = static_cast<OM_schema_t *>(OM__ask_class_schema(OM_class_index[cid]));
        return schema && schema->name && ci.schema == schema->name->chars() && ci.version == schema->version;
    }

    /* The class that describes the stored objects of class info k (superclasses first): a class
       of a loaded schema version, or of an older version read for conversion. */
    void resolve(int k)
    {
        ClassInfo &ci = classes[size_t(k)];
        if (ci.resolving == 2)
            return;
        if (ci.resolving == 1)
            corrupt(); /* a class that is its own superclass */
        ci.resolving = 1;
        OM_class_t *superclass = nullptr;
        if (h.version == 7 && ci.superclass >= 0) {
            resolve(ci.superclass);
            superclass = classes[size_t(ci.superclass)].file_class;
        }
        OM__recorded_schemas_t recorded;
        recorded.count = options.recorded.count ? options.recorded.count : &own_recorded_count;
        recorded.schemas = options.recorded.schemas ? options.recorded.schemas : &own_recorded;
        if (h.version == 7)
            ci.file_class = OM__resolve_file_class(ci.schema.c_str(), ci.version, ci.name.c_str(), superclass, recorded);
        else
            ci.file_class = resolve_by_name(ci, recorded);
        ci.resolving = 2;
    }

    /* Files before format 7 name no superclasses: the class of that name in the schema version. */
    OM_class_t *resolve_by_name(const ClassInfo &ci, const OM__recorded_schemas_t &recorded)
    {
        const int cid = OM_lookup_class(ci.name.c_str());
        if (cid > 0 && valid_class(cid)) {
            auto *schema = static_cast<OM_schema_t *>(OM__ask_class_schema(OM_class_index[cid]));
            if (schema && schema->name && ci.schema == schema->name->chars() && ci.version == schema->version)
                return OM_class_index[cid];
        }
        OM_schema_t *schema = OM_lookup_schema(ci.schema.c_str(), ci.version);
        if (!schema) {
            schema = CONV_read_schema(ci.schema.c_str(), ci.version, recorded.count, recorded.schemas);
            if (!schema)
                ERROR_internal(kSource, __LINE__, "Failed to load schema");
            OM__post_load_classes();
        }
        if (schema->doing_schema_evolution)
            OM__record_schema(recorded, schema);
        return OM_find_class_in_schema(schema, ci.name.c_str());
    }

    /* The class whose objects are created for a class info, and its change function. */
    void map_class(ClassInfo &ci)
    {
        const OM__file_class_t m = OM__map_file_class(ci.file_class);
        ci.file_class = m.file_class;
        ci.change_fn = m.change_fn;
        if (m.change_fn)
            change_functions = true;
        if (!m.classp)
            return;
        const int cid = m.classp->id;
        ci.classp = cid;
        ci.tagged = OM_is_subclass(cid, OM_tagged_object_c);
        ci.storable = OM_is_subclass(cid, OM_storable_object_c);
        ci.root = OM_is_subclass(cid, OM_root_object_c);
    }

    void read_counts()
    {
        const int c = h.n_classes;
        int64_t label = 0, tagged = 0;
        for (int k = 0; k < c; ++k) {
            ClassInfo &ci = classes[size_t(k)];
            ci.count = raw_i32();
            if (ci.count > 0 && !ci.classp && ci.resolving == 2)
                ERROR_internal(kSource, __LINE__, "do not have a new class for old class %s", ci.name.c_str());
            if (ci.count < 0 ||
                (ci.count > 0 && !ci.storable && ci.classp && !omold::labelled_audit_class(h.version, ci.classp)))
                corrupt();
            ci.first_label = int32_t(label);
            label += ci.count;
            if (label > h.n_objects)
                corrupt();
            if (ci.tagged) {
                ci.first_tagged = int32_t(tagged);
                tagged += ci.count;
            }
        }
        if (label != h.n_objects)
            corrupt();
        /* The root object comes first: its class is class 0, its label 0. */
        if (classes[0].count < 1 || !classes[0].root)
            ERROR_raise(kSource, __LINE__, kNoRoot, "No root object found in file");
        for (int k = 1; k < c; ++k)
            if (classes[size_t(k)].root && classes[size_t(k)].count > 0)
                corrupt();
        /* The offset table: N entries, which the file must hold before anything is sized by N. */
        read_i32_table(offsets, h.n_objects);
        const int32_t t = raw_i32();
        if (t != tagged)
            corrupt();
        read_i32_table(sub_file_ids, t);
        class_of_label.resize(size_t(h.n_objects));
        for (int k = 0; k < c; ++k)
            for (int32_t i = 0; i < classes[size_t(k)].count; ++i)
                class_of_label[size_t(classes[size_t(k)].first_label + i)] = k;
        objects.assign(size_t(h.n_objects), nullptr);
        settled.assign(size_t(h.n_objects), 0);
        if (!sel)
            read_objects.reserve(size_t(h.n_objects));
    }

    /* n raw int32 of the main stream into v: what the buffer holds, the rest read straight into
       v, so that a table costs a read call or two however long it is. */
    template <class T>
    void read_i32_table(std::vector<T> &v, int32_t n)
    {
        static_assert(sizeof(T) == 4);
        if (n < 0)
            corrupt();
        const size_t total = size_t(n) * 4;
        /* A file of known size must hold the table at once; otherwise the table grows as its
           bytes arrive (to twice what has arrived, from kTableStep on), so that a count in a
           damaged file never costs much more than the file holds. */
        if (file_size >= 0)
            check_count(int64_t(total));
        size_t room = file_size >= 0 ? total : std::min(total, kTableStep);
        v.resize(room / 4);
        size_t done = std::min(in.available(), total);
        if (done > 0)
            std::memcpy(v.data(), in.next, done);
        in.next += done;
        if (done < total)
            in.next = in.end = in.buffer.get(); /* the buffer no longer mirrors the file before position */
        while (done < total) {
            if (done == room) {
                room = std::min(total, 2 * room);
                v.resize(room / 4);
            }
            const unsigned chunk = unsigned(std::min<size_t>(room - done, size_t(1) << 30));
            errno = 0;
            const int got = io->read(fd, reinterpret_cast<uint8_t *>(v.data()) + done, chunk);
            if (got == 0)
                ERROR_raise(kSource, __LINE__, kEndOfFile, "Unexpected end of file whilst reading");
            if (got < 0 || unsigned(got) > chunk)
                ERROR_raise(kSource, __LINE__, kReadFailed, "Error whilst reading file, errno %d", errno);
            in.position += got;
            done += size_t(got);
        }
        if (h.big_endian())
            for (T &e : v) {
                const auto u = uint32_t(e);
                e = T((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
            }
    }

    /* ---- references --------------------------------------------------------------------------- */

    uint32_t sub_file_id_of_label(int32_t label)
    {
        const ClassInfo &ci = classes[size_t(class_of_label[size_t(label)])];
        return sub_file_ids[size_t(ci.first_tagged + (label - ci.first_label))];
    }

    /* The tag of a label of a tagged class, made without a pointer when the file has none. */
    TAG_t tag_of_label(int32_t label)
    {
        const uint32_t sfid = sub_file_id_of_label(label);
        if (sfid == 0)
            corrupt();
        TAG_t tag = TAG_ask_tag_of_handle_info_tol(file, sfid);
        if (!tag)
            tag = TAG_create_tag_for_pointer(file, sfid, 0, nullptr);
        return tag;
    }

    void add_site(int64_t x, void *holder, OM_attribute_t *a, int offset, bool tag)
    {
        if (!omold::has_tables(h.version)) {
            /* The number of external references follows the objects: checked there. */
            old_sites.push_back({x, {holder, a, offset, tag}});
            return;
        }
        if (x < 0 || x >= h.n_external_references)
            ERROR_raise(kSource, __LINE__, kHandleIndex, "Handle index %d (%08x in file) is out of range from offset %d of %s &%p",
                        int(x), unsigned(x + h.n_objects), offset, OM_ask_class_name(head(holder)->isa), holder);
        /* Handle x lies in the trailer, after at least x more bytes of the file. */
        check_count(x);
        if (size_t(x) >= sites.size())
            sites.resize(size_t(x) + 1);
        sites[size_t(x)].push_back({holder, a, offset, tag});
    }

    /* Whether the library reads this attribute's target by its layout: a built-in attribute
       that names the classes it may hold. */
    static bool checked_target(const OM_attribute_t *a)
    {
        return a->pointer_classes && a->pointer_classes->number_of_elements > 0 && a->defining_class &&
               OM__ask_class_schema(a->defining_class) == OM__meta_schema;
    }
    static bool fits(const OM_attribute_t *a, int cid)
    {
        void **pc = a->pointer_classes->values();
        for (int32_t k = 0; k < a->pointer_classes->number_of_elements; ++k) {
            auto *c = static_cast<OM_class_t *>(pc[k]);
            if (c && OM_is_subclass(cid, c->id))
                return true;
        }
        return false;
    }

    omff::Reference reference()
    {
        omff::Reference r;
        need(dec->get_reference(r));
        return r;
    }

    void read_pointer(char *slot, void *holder, OM_attribute_t *a) { place_pointer(reference(), slot, holder, a); }

    /* A pointer of a plain step (PlanStep::plain) while plain_pointers holds: a label's object,
       or the slot threaded on the label's chain; any other reference as place_pointer has it. */
    void read_plain_pointer(char *slot, void *holder, OM_attribute_t *a)
    {
        const omff::Reference r = reference();
        if (r.kind != omff::RefKind::label || r.value < 0 || r.value >= h.n_objects)
            return place_pointer(r, slot, holder, a);
        const auto label = size_t(r.value);
        store<void *>(slot, objects[label]);
        if (!settled[label])
            objects[label] = slot;
    }

    void place_pointer(const omff::Reference r, char *slot, void *holder, OM_attribute_t *a)
    {
        const int offset = int(slot - static_cast<char *>(holder));
        switch (r.kind) {
        case omff::RefKind::null: store<void *>(slot, nullptr); return;
        case omff::RefKind::tombstone: store<void *>(slot, OM_world->tombstone); return;
        case omff::RefKind::external:
            store<void *>(slot, nullptr);
            add_site(r.value, holder, owner_attribute(a), offset, false);
            return;
        case omff::RefKind::label: break;
        }
        if (r.value < 0 || r.value >= h.n_objects)
            ERROR_raise(kSource, __LINE__, kBadPointer, "bad value for pointer found in file %d", int(r.value));
        const auto label = int32_t(r.value);
        if (!omold::has_tables(h.version) && !settled[size_t(label)]) {
            /* The class of a label not read yet is known only once it is read. */
            store<void *>(slot, objects[size_t(label)]);
            objects[size_t(label)] = slot;
            later.push_back({holder, a, offset, false, label});
            return;
        }
        const ClassInfo &target = classes[size_t(class_of_label[size_t(label)])];
        if (h.version == 4 && omold::labelled_audit_class(h.version, target.classp) && !reading_fixed_layout) {
            /* Save audit objects of format 4 belong to the root alone. */
            ERROR_note(kSource, __LINE__, "Replacing bad pointer out of %s &%p with NULL",
                       OM_ask_class_name(head(holder)->isa), holder);
            store<void *>(slot, nullptr);
            return;
        }
        if (checked_target(a) && !fits(a, target.classp))
            corrupt();
        if (sel && !settled[size_t(label)] && !sel->in_pass(class_of_label[size_t(label)])) {
            const auto reached =
                sel->reach(*this, class_of_label[size_t(label)], label, holder, offset, owner_attribute(a));
            store<void *>(slot, reached.object);
            if ((owner_attribute(a)->properties & OM_prop_two_way) && reached.tag)
                back_pointers.push_back({holder, -1, reached.tag, owner_attribute(a)});
            return;
        }
        if ((owner_attribute(a)->properties & OM_prop_two_way) && target.tagged)
            back_pointers.push_back({holder, label, 0, owner_attribute(a)});
        if (settled[size_t(label)]) {
            store<void *>(slot, objects[size_t(label)]);
            return;
        }
        /* Threaded: the slot holds the previous head, the label's entry the slot. */
        store<void *>(slot, objects[size_t(label)]);
        objects[size_t(label)] = slot;
        if (change_functions)
            pending.push_back(label);
    }

    void read_tag(char *slot, void *holder, OM_attribute_t *a)
    {
        const omff::Reference r = reference();
        const int offset = int(slot - static_cast<char *>(holder));
        switch (r.kind) {
        case omff::RefKind::null: store<TAG_t>(slot, 0); return;
        case omff::RefKind::tombstone: store<TAG_t>(slot, OM_ask_tombstone_tag()); return;
        case omff::RefKind::external:
            store<TAG_t>(slot, 0);
            add_site(r.value, holder, owner_attribute(a), offset, true);
            return;
        case omff::RefKind::label: break;
        }
        if (r.value < 0 || r.value >= h.n_objects)
            ERROR_raise(kSource, __LINE__, kBadPointer, "bad value for pointer found in file %d", int(r.value));
        const auto label = int32_t(r.value);
        if (!omold::has_tables(h.version)) {
            /* The tag of a label comes with its object. */
            store<TAG_t>(slot, 0);
            later.push_back({holder, a, offset, true, label});
            return;
        }
        if (!classes[size_t(class_of_label[size_t(label)])].tagged)
            corrupt();
        TAG_t tag = tag_of_label(label);
        if (sel && !settled[size_t(label)] && !sel->in_pass(class_of_label[size_t(label)]))
            tag = sel->reach(*this, class_of_label[size_t(label)], label, holder, offset, a).tag;
        store<TAG_t>(slot, tag);
        if (owner_attribute(a)->properties & OM_prop_two_way)
            back_pointers.push_back({holder, -1, tag, owner_attribute(a)});
    }

    void settle(int32_t label, void *object)
    {
        void *link = objects[size_t(label)];
        while (link) {
            void *next = load<void *>(link);
            store<void *>(link, object);
            link = next;
        }
        objects[size_t(label)] = object;
        settled[size_t(label)] = 1;
    }

    /* An object of this read loses its traversal mark. */
    static void unmark(void *object)
    {
        if (head(object)->om_flags & OM_visit_flag) {
            head(object)->om_flags &= uint16_t(~OM_visit_flag);
            --OM__number_of_traversal_marks;
        }
    }

    /* An object read whole: marked as visited, listed, its forward references settled. */
    void object_read(int32_t label, void *object)
    {
        head(object)->om_flags |= OM_visit_flag;
        ++OM__number_of_traversal_marks;
        read_objects.push_back(object);
        settle(label, object);
        current = -1;
    }

    /* ---- values ------------------------------------------------------------------------------- */

    void swap_block(char *address, int32_t n, int size)
    {
        if (!dec->form().big_endian || size < 2)
            return;
        for (int32_t i = 0; i < n; ++i)
            std::reverse(address + size_t(i) * size_t(size), address + size_t(i + 1) * size_t(size));
    }

    void read_function(char *slot)
    {
        /* The name's length (the function's form of Decoder::get_function_name), checked before
           the name is read. */
        int16_t n = 0;
        need(dec->get_short(n));
        if (n < 0 || n > kMaxFunctionName)
            ERROR_raise(kSource, __LINE__, kCorrupt, "bad function name length %d", int(n));
        std::string fname;
        need(dec->get_string(fname, n));
        OM_function_t f{};
        if (!fname.empty()) {
            rep.chars(fname.data(), fname.size());
            if (fname.find('\0') != std::string::npos)
                corrupt();
            f.name = OM_lookup_unique_function_name(fname.c_str());
        }
        store<OM_function_t>(slot, f);
    }

    /* The mirror of the writer's elements: n elements of attribute a from address, size bytes
       apart (the slot size of the running class); deref_values as the writer's. */
    /* n compact values of type T, each decoded by get, stored one after another. */
    template <class T, class Get>
    void read_compact(char *address, int32_t n, Get &&get)
    {
        for (int32_t i = 0; i < n; ++i) {
            T v = 0;
            need(get(v));
            store<T>(address + sizeof(T) * size_t(i), v);
        }
    }

    void read_elements(OM_attribute_t *a, char *address, int size, int32_t n, void *holder, bool deref_values)
    {
        const int type = a->type;
        const int props = a->properties;
        if (n <= 0)
            return;
        if (type == OM_type_u_pointer)
            corrupt();
        if ((props & OM_prop_deref) && deref_values)
            return push_elements(Frame::variables, a, address, size, n, holder);
        if (type == OM_type_pointer && (props & OM_prop_subobject))
            return push_elements(Frame::subobjects, a, address, size, n, holder);
        if ((type == OM_type_string || type == OM_type_utf8_string) && !deref_values)
            return push_elements(Frame::variables, a, address, size, n, holder);
        const bool compact = dec->form().compact;
        switch (type) {
        case OM_type_logical:
        case OM_type_byte:
            need(dec->get_bytes(address, size_t(n) * size_t(size)));
            return;
        case OM_type_char:
            need(dec->get_bytes(address, size_t(n) * size_t(size)));
            rep.chars(address, size_t(n) * size_t(size));
            return;
        case OM_type_float:
            need(dec->get_bytes(address, size_t(n) * size_t(size)));
            rep.reals(address, n, 4, size);
            return;
        case OM_type_short:
            if (!compact) {
                need(dec->get_bytes(address, size_t(n) * 2));
                return swap_block(address, n, 2);
            }
            return read_compact<int16_t>(address, n, [&](int16_t &v) { return dec->get_short(v); });
        case OM_type_int:
            if (!compact) {
                need(dec->get_bytes(address, size_t(n) * 4));
                return swap_block(address, n, 4);
            }
            return read_compact<int32_t>(address, n, [&](int32_t &v) { return dec->get_int(v); });
        case OM_type_double:
            if (!dec->form().compact_doubles) {
                need(dec->get_bytes(address, size_t(n) * 8));
                return rep.reals(address, n, 8, 8);
            }
            return read_compact<double>(address, n, [&](double &v) { return dec->get_double(v); });
        case OM_type_date:
            for (int32_t i = 0; i < n; ++i) {
                char *d = address + i * size;
                int16_t year = 0;
                uint8_t rest[5] = {};
                need(dec->get_date(year, rest));
                store<int16_t>(d, year);
                std::memcpy(d + 2, rest, 5);
            }
            return;
        case OM_type_pointer:
            for (int32_t i = 0; i < n; ++i)
                read_pointer(address + i * size, holder, a);
            return;
        case OM_type_tag:
            for (int32_t i = 0; i < n; ++i)
                read_tag(address + i * size, holder, a);
            return;
        case OM_type_function:
            for (int32_t i = 0; i < n; ++i)
                read_function(address + i * size);
            return;
        case OM_type_class: ERROR_internal(kSource, __LINE__, "not supported");
        default:
            for (int32_t i = 0; i < n; ++i) {
                OM__invoke_from_file_fn_of_type(type, holder, a->offset, address + i * size, omff::read_filed_value,
                                                dec.get());
                if (type == OM_type_qn_tag)
                    skip_bytes(omold::qn_tag_padding(h.version));
            }
            return;
        }
    }

    void push_elements(Frame::Kind kind, OM_attribute_t *a, char *address, int size, int32_t n, void *holder)
    {
        Frame f{};
        f.kind = kind;
        f.n = n;
        f.a = a;
        f.address = address;
        f.size = size;
        f.holder = holder;
        frames.push_back(f);
    }

    /* What the reader asks of an object's class, found once per class record and kept by class
       id (the record is kept too: a class replaced during the read is asked again). */
    struct ClassFacts {
        const OM_class_t *record = nullptr;
        bool is_class, is_attribute, tagged, storable, methodic;
    };
    std::vector<ClassFacts> class_facts;

    static ClassFacts ask_facts(int cid, const OM_class_t *record)
    {
        return {record, bool(OM_is_subclass(cid, OM_class_c)), bool(OM_is_subclass(cid, OM_attribute_c)),
                bool(OM_is_subclass(cid, OM_tagged_object_c)), bool(OM_is_subclass(cid, OM_storable_object_c)),
                bool(OM_is_subclass(cid, OM_methodic_object_c))};
    }

    ClassFacts facts_of(int cid)
    {
        const OM_class_t *record = cid > 0 && cid < OM_number_of_classes ? OM_class_index[cid] : nullptr;
        if (!record)
            return ask_facts(cid, nullptr); /* not kept: asked afresh, and refused there as before */
        if (size_t(cid) >= class_facts.size())
            class_facts.resize(size_t(cid) + 1);
        ClassFacts &k = class_facts[size_t(cid)];
        if (k.record != record)
            k = ask_facts(cid, record);
        return k;
    }

    void begin_object(void *object, OM_class_t *file_class)
    {
        const int cid = head(object)->isa;
        OM_class_t *c = file_class ? file_class : OM_class_index[cid];
        if (c->variable_attribute)
            corrupt(); /* arrays are written only as variables */
        OM_pointer_vla_t *flat = c->flat_attributes;
        if (const Plan *p = standing_plan(cid, c)) {
            /* A class read by a plan before: the frame below, as it came out then. */
            Frame &f = frames.emplace_back();
            f.kind = Frame::object;
            f.holder = object;
            f.attributes = flat ? flat->values() : nullptr;
            f.has_tag = p->tagged;
            f.storable = p->storable;
            f.file_class = c;
            f.plan = p->steps.data();
            f.n = int32_t(p->steps.size());
            return;
        }
        const ClassFacts k = facts_of(cid);
        Frame f{};
        f.kind = Frame::object;
        f.holder = object;
        f.i = 2;
        f.n = flat ? flat->number_of_elements : 0;
        f.attributes = flat ? flat->values() : nullptr;
        f.old_class = omold::old_meta_layout(h.version, h.flags) && k.is_class;
        f.old_attribute = omold::old_meta_layout(h.version, h.flags) && k.is_attribute;
        f.has_tag = k.tagged;
        f.storable = k.storable;
        f.converting = c != OM_class_index[cid];
        f.file_class = c;
        if (f.converting)
            f.old_class = f.old_attribute = false;
        if (!f.converting && !f.old_class && !f.old_attribute && !plans_off && omold::has_tables(h.version)) {
            const Plan &p = plan_of(cid, c, k);
            f.plan = p.steps.data();
            f.i = 0;
            f.n = int32_t(p.steps.size());
        }
        frames.push_back(f);
    }

    /* The plan of class cid (record c, read as its own class): what step() does with each
       attribute from the third on, in a file with tables (no padding, no older layout), with
       the attributes it does nothing with left out. */
    const Plan &plan_of(int cid, const OM_class_t *c, const ClassFacts &k)
    {
        if (const Plan *kept = kept_plan(cid, c))
            return *kept;
        return make_plan(cid, c, k);
    }

    /* The plan an object of class cid, its data laid out as record c, is read by as it was
       before: kept, read as its own class, in a file with tables, plans on; else null. */
    const Plan *standing_plan(int cid, const OM_class_t *c) const
    {
        if (plans_off || c != OM_class_index[cid] || !omold::has_tables(h.version))
            return nullptr;
        return kept_plan(cid, c);
    }

    /* The plan kept for class cid if it still stands for record c, else null. */
    const Plan *kept_plan(int cid, const OM_class_t *c) const
    {
        if (size_t(cid) >= plans.size())
            return nullptr;
        const Plan *kept = plans[size_t(cid)].get();
        const OM_pointer_vla_t *flat = c->flat_attributes;
        const int32_t n = flat ? flat->number_of_elements : 0;
        return kept && kept->record == c && kept->flat == flat && kept->n_flat == n ? kept : nullptr;
    }

    /* Makes the plan of class cid afresh, keeping the one it replaces. */
    [[gnu::noinline]] const Plan &make_plan(int cid, const OM_class_t *c, const ClassFacts &k)
    {
        const bool has_tag = k.tagged;
        if (size_t(cid) >= plans.size())
            plans.resize(size_t(cid) + 1);
        std::unique_ptr<Plan> &kept = plans[size_t(cid)];
        const OM_pointer_vla_t *flat = c->flat_attributes;
        const int32_t n = flat ? flat->number_of_elements : 0;
        if (kept)
            retired.push_back(std::move(kept));
        kept = std::make_unique<Plan>();
        kept->record = c;
        kept->flat = flat;
        kept->n_flat = n;
        kept->tagged = k.tagged;
        kept->storable = k.storable;
        for (int32_t i = 2; i < n; ++i) {
            auto *a = static_cast<OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[i]);
            if (a->properties & (OM_prop_transient | OM_prop_classvar))
                continue;
            PlanStep st{PlanStep::elements, a, a->offset, a->size, a->length, false};
            if (has_tag && a->offset == int(offsetof(TaggedHead, tag)) && a->defining_class &&
                a->defining_class->id == OM_tagged_object_c) {
                st.op = PlanStep::own_tag;
            } else if (a->length <= 0) {
                continue; /* read_elements reads nothing */
            } else if (a->type == OM_type_u_pointer || (a->properties & OM_prop_deref) ||
                       (a->type == OM_type_pointer && (a->properties & OM_prop_subobject))) {
                st.op = PlanStep::elements;
            } else if (a->type == OM_type_short && a->length == 1) {
                st.op = PlanStep::one_short;
            } else if (a->type == OM_type_int && a->length == 1) {
                st.op = PlanStep::one_int;
            } else if (a->type == OM_type_pointer) {
                st.op = PlanStep::pointers;
                st.plain = !checked_target(a) && !(a->properties & OM_prop_two_way);
            }
            if (st.op == PlanStep::elements)
                kept->frameless = false;
            kept->steps.push_back(st);
        }
        return *kept;
    }

    /* One short or int value of a planned step into its slot: compact forms through the
       decoder, plain ones straight from the source's bytes when they are all there. */
    template <typename T> void read_one(char *slot, omff::Source &src)
    {
        if (dec->form().compact) {
            T v = 0;
            if constexpr (sizeof(T) == 2)
                need(dec->get_short(v));
            else
                need(dec->get_int(v));
            store<T>(slot, v);
            return;
        }
        if (src.available() >= sizeof(T)) {
            std::memcpy(slot, src.next, sizeof(T));
            src.next += sizeof(T);
        } else {
            need(dec->get_bytes(slot, sizeof(T)));
        }
        swap_block(slot, 1, sizeof(T));
    }

    /* The steps of a planned object frame, one after another, until the frame ends or a step
       pushes a frame of its own (its values come first). Each does what step() and
       read_elements() do with the attribute. */
    void step_planned()
    {
        const size_t depth = frames.size();
        omff::Source &src = dec->source();
        for (;;) {
            Frame &f = frames.back();
            if (f.i >= f.n)
                return frames.pop_back();
            const PlanStep &st = f.plan[f.i++];
            void *holder = f.holder;
            if (st.op == PlanStep::elements) {
                read_elements(st.a, static_cast<char *>(holder) + st.offset, st.size, st.length, holder, true);
                if (frames.size() != depth)
                    return;
            } else {
                simple_step(st, holder, depth == 1, src);
            }
        }
    }

    /* A step that reads no nested values: an own tag (met at the object's top level when
       top), one short or int, or pointers. */
    void simple_step(const PlanStep &st, void *holder, bool top, omff::Source &src)
    {
        char *slot = static_cast<char *>(holder) + st.offset;
        switch (st.op) {
        case PlanStep::own_tag: own_tag_met = top; break;
        case PlanStep::one_short: read_one<int16_t>(slot, src); break;
        case PlanStep::one_int: read_one<int32_t>(slot, src); break;
        case PlanStep::pointers:
            if (st.plain && plain_pointers && !array_owner)
                for (int32_t i = 0; i < st.length; ++i)
                    read_plain_pointer(slot + i * st.size, holder, st.a);
            else
                for (int32_t i = 0; i < st.length; ++i)
                    read_pointer(slot + i * st.size, holder, st.a);
            break;
        case PlanStep::elements: break;
        }
    }

    /* The plan by which an object of a class read by a plan before is read without a frame, if
       it has one (begin_object's first case, with no step reading nested values). */
    const Plan *frameless_plan(void *object, OM_class_t *file_class) const
    {
        const int cid = head(object)->isa;
        const OM_class_t *c = file_class ? file_class : OM_class_index[cid];
        if (c->variable_attribute)
            return nullptr; /* refused by begin_object */
        const Plan *p = standing_plan(cid, c);
        return p && p->frameless ? p : nullptr;
    }

    void skip_bytes(size_t n) { need(dec->get_bytes(nullptr, n)); }

    void step()
    {
        Frame &f = frames.back();
        if (f.plan)
            return step_planned();
        if (f.kind == Frame::dropped) {
            OM_attribute_t *a = f.a;
            const int32_t count = f.n;
            frames.pop_back();
            return drop_elements(a, count, true);
        }
        if (f.i >= f.n)
            return frames.pop_back();
        const int32_t i = f.i++;
        if (f.kind == Frame::variables)
            return read_variable(f.address + i * f.size, f.holder, f.a);
        if (f.kind == Frame::subobjects)
            return read_subobject(f.address + i * f.size, f.holder, f.a);
        auto *a = static_cast<OM_attribute_t *>(f.attributes[i]);
        const bool meta_part = (f.old_class || f.old_attribute) && a->defining_class &&
                               (OM_is_subclass(OM_class_c, a->defining_class->id) ||
                                OM_is_subclass(OM_constrained_attribute_c, a->defining_class->id));
        if (f.storable && !meta_part && omold::attribute_padding(h.version) > 0)
            skip_bytes(omold::attribute_padding(h.version));
        if (a->properties & (OM_prop_transient | OM_prop_classvar))
            return;
        if (f.has_tag && a->offset == int(offsetof(TaggedHead, tag)) && a->defining_class &&
            a->defining_class->id == OM_tagged_object_c) {
            own_tag_met = frames.size() == 1;
            if (!omold::has_tables(h.version) && frames.size() == 1)
                old_tag(f.holder, 0);
            return;
        }
        if (meta_part && a->name && !omold::before_meta_attribute(*this, f.old_class, a->name->chars()))
            return;
        if (f.converting)
            return step_converted(f.file_class, a, f.holder);
        char *base = static_cast<char *>(f.holder);
        /* May push a frame: f is not used after this. */
        read_elements(a, base + a->offset, a->size, a->length, f.holder, true);
    }


    /* ---- objects of an older class version ------------------------------------------------------ */

    [[noreturn]] static void cannot_convert(const char *what) { ERROR_raise(kSource, __LINE__, 580113, "%s", what); }

    /* The stored attribute oa of an old class: its values go where the conversion module says,
       through the element converter when the types differ, or are read and dropped when the
       current class has no such attribute. */
    void step_converted(OM_class_t *file_class, OM_attribute_t *oa, void *holder)
    {
        kv_logical needs = 0;
        int new_offset = -1, new_properties = 0;
        OM_attribute_t *na = nullptr;
        CONV_element_converter_t converter = nullptr;
        CONV_ask_attribute_info(file_class, oa, &needs, &new_offset, &new_properties, &na, &converter);
        const int32_t n = oa->length;
        if (n < 1)
            corrupt(); /* a variable attribute, refused with its class */
        if (new_offset < 0 || !na || (new_properties & (OM_prop_transient | OM_prop_classvar)))
            return drop_elements(oa, n, true);
        char *slot = static_cast<char *>(holder) + new_offset;
        if (!needs) {
            /* The same type: read into the current slot; elements the current attribute has no
               room for are dropped. */
            const int32_t kept = std::min(n, na->length);
            /* The dropped elements follow the kept ones, which may be read from frames of their
               own: a frame that drops them goes below those. */
            if (kept < n)
                push_elements(Frame::dropped, oa, nullptr, 0, n - kept, holder);
            read_elements(na, slot, na->size, kept, holder, true);
            return;
        }
        if (oa->properties & OM_prop_deref)
            cannot_convert(oa->type == OM_type_string || oa->type == OM_type_utf8_string ? "Can not convert strings yet"
                                                                                          : "Cannot convert VLAs yet");
        switch (oa->type) {
        case OM_type_pointer:
            cannot_convert(oa->properties & OM_prop_subobject ? "Cannot convert sub object pointers yet"
                                                              : "Cannot convert pointers yet");
        case OM_type_tag: cannot_convert("Cannot convert tags yet");
        case OM_type_function: cannot_convert("Cannot convert function pointers yet");
        case OM_type_class: ERROR_internal(kSource, __LINE__, "not supported");
        default:
            if (!scalar(oa->type))
                cannot_convert("Cannot convert generic types yet");
        }
        const int32_t kept = std::min(n, na->length);
        const int size = stored_size(oa->type);
        std::vector<char> buffer(size_t(n) * size_t(size));
        read_elements(oa, buffer.data(), size, n, holder, true);
        if (converter)
            converter(kept, buffer.data(), slot);
        else
            std::memcpy(slot, buffer.data(), size_t(kept) * size_t(size));
    }

    static bool scalar(int type)
    {
        switch (type) {
        case OM_type_logical:
        case OM_type_char:
        case OM_type_short:
        case OM_type_int:
        case OM_type_float:
        case OM_type_double:
        case OM_type_byte:
        case OM_type_date: return true;
        default: return false;
        }
    }

    /* The bytes one element of a scalar type takes in memory. */
    static int stored_size(int type)
    {
        switch (type) {
        case OM_type_short: return 2;
        case OM_type_int:
        case OM_type_float: return 4;
        case OM_type_double: return 8;
        case OM_type_date: return 7;
        default: return 1;
        }
    }

    /* Reads n elements of a stored attribute (variables when deref_values) and keeps nothing.
       Values nest (arrays of arrays, subobjects): the depth is bounded, so that a damaged file
       cannot exhaust the stack. */
    void drop_elements(OM_attribute_t *a, int32_t n, bool deref_values)
    {
        if (n <= 0)
            return;
        if (++drop_depth > kMaxDropDepth)
            corrupt();
        struct Leave {
            int &depth;
            ~Leave() { --depth; }
        } leave{drop_depth};
        if ((a->properties & OM_prop_deref) && deref_values) {
            for (int32_t i = 0; i < n; ++i)
                drop_variable(a);
            return;
        }
        if (a->type == OM_type_pointer && (a->properties & OM_prop_subobject)) {
            for (int32_t i = 0; i < n; ++i)
                drop_subobject();
            return;
        }
        if ((a->type == OM_type_string || a->type == OM_type_utf8_string) && !deref_values) {
            for (int32_t i = 0; i < n; ++i)
                drop_variable(a);
            return;
        }
        if (scalar(a->type) || a->type == OM_type_function) {
            const int size = a->type == OM_type_function ? int(sizeof(OM_function_t)) : stored_size(a->type);
            std::vector<char> scratch(static_cast<size_t>(size));
            for (int32_t i = 0; i < n; ++i)
                read_elements(a, scratch.data(), size, 1, nullptr, deref_values);
            return;
        }
        if (a->type == OM_type_pointer || a->type == OM_type_tag) {
            for (int32_t i = 0; i < n; ++i)
                reference();
            return;
        }
        if (a->type == OM_type_class)
            ERROR_internal(kSource, __LINE__, "not supported");
        /* A type with filing functions of its own: the function reads the value into scratch
           space, with no object and no offset to put it at. */
        std::vector<uint64_t> scratch(size_t(std::max(a->size, 1) + 7) / 8);
        for (int32_t i = 0; i < n; ++i) {
            std::fill(scratch.begin(), scratch.end(), 0);
            OM__invoke_from_file_fn_of_type(a->type, nullptr, -1, scratch.data(), omff::read_filed_value, dec.get());
        }
    }

    /* A subobject of a stored attribute the current class dropped: its class index, then its
       data read through the subobject's file class and dropped. */
    /* The class-table index of a subobject and its class info; NULL for -1 (no subobject). A
       subobject of a tagged class is corrupt data. */
    const ClassInfo *subobject_class(int16_t &index)
    {
        need(dec->get_short(index));
        if (index == -1)
            return nullptr;
        if (index < 0 || index >= h.n_classes)
            ERROR_raise(kSource, __LINE__, kSubobjectIndex, "Subobject class index %d out of range", int(index));
        const ClassInfo &ci = classes[size_t(index)];
        if (ci.tagged)
            invalid_subobject(ci, index);
        return &ci;
    }

    void drop_subobject()
    {
        int16_t index = 0;
        const ClassInfo *found = subobject_class(index);
        if (!found)
            return;
        const ClassInfo &ci = *found;
        /* A class the current schema dropped with the attribute has only its file class. */
        OM_class_t *fc = ci.file_class;
        if (!fc || (ci.classp && (ci.storable || !OM_is_subclass(ci.classp, OM_subobject_c))))
            ERROR_raise(kSource, __LINE__, kBadSubobject, "found invalid subobject of class \"%s\", index %d, name %s",
                        ci.name.c_str(), int(index), ci.name.c_str());
        if (fc->variable_attribute)
            corrupt(); /* arrays are written only as variables */
        OM_pointer_vla_t *flat = fc->flat_attributes;
        for (int32_t k = 2; flat && k < flat->number_of_elements; ++k) {
            auto *sa = static_cast<OM_attribute_t *>(flat->values()[k]);
            if (!(sa->properties & (OM_prop_transient | OM_prop_classvar)))
                drop_elements(sa, sa->length, true);
        }
    }

    void drop_variable(OM_attribute_t *a)
    {
        uint8_t flag;
        need(dec->get_u8(flag));
        int32_t n;
        switch (flag) {
        case omff::kVariableNull: return;
        case omff::kVariableString:
        case omff::kVariableUtf8:
            need(dec->get_count(n));
            text(n);
            return;
        case omff::kVariableArray: {
            need(dec->get_count(n));
            check_count(n);
            const bool holding_form =
                (a->properties & OM_prop_subobject) || a->type == OM_type_string || a->type == OM_type_utf8_string;
            if (holding_form)
                return drop_elements(a, n, false);
            const int cid = OM__class_for_vla(a);
            if (!valid_class(cid) || !OM_class_index[cid]->variable_attribute)
                ERROR_raise(kSource, __LINE__, kBadClassId, "Bad class id %d", cid);
            return drop_elements(OM_class_index[cid]->variable_attribute, n, false);
        }
        default: ERROR_raise(kSource, __LINE__, kUnknownKind, "Bad VLA type code %d", int(flag));
        }
    }

    /* A change of class at load: the change function answers the class the object becomes; a
       new object of that class takes the old one's data, fix-up links, arrays, subobjects and
       reference sites, and the old object's memory is released without running its methods. */
    void *change_class(void *object, const ClassInfo &ci)
    {
        const int old_id = head(object)->isa;
        const int new_id = ci.change_fn(object);
        if (new_id == old_id)
            return object;
        OM__check_class_change(old_id, new_id);
        void *fresh = OM_create_object(new_id);
        const int old_size = OM__sizeof_object(object);
        char *from = static_cast<char *>(object);
        char *to = static_cast<char *>(fresh);
        std::memcpy(to + 4, from + 4, size_t(old_size - 4));
        if (OM_is_subclass(new_id, OM_methodic_object_c) && OM__services.set_method_descriptor)
            OM__services.set_method_descriptor(fresh);
        const auto moved = [&](void *p) -> void * {
            char *c = static_cast<char *>(p);
            return c >= from && c < from + old_size ? to + (c - from) : p;
        };
        /* Fix-up links inside the old object: the label's head and the links between slots. */
        for (const int32_t label : pending) {
            if (settled[size_t(label)])
                continue;
            objects[size_t(label)] = moved(objects[size_t(label)]);
            for (void *link = objects[size_t(label)]; link;) {
                void *next = moved(load<void *>(link));
                store<void *>(link, next);
                link = next;
            }
        }
        /* Arrays and subobjects held by the object now belong to the new one. */
        OM_pointer_vla_t *flat = OM_class_index[old_id]->flat_attributes;
        for (int32_t k = 0; flat && k < flat->number_of_elements; ++k) {
            auto *a = static_cast<OM_attribute_t *>(flat->values()[k]);
            if (a->properties & (OM_prop_transient | OM_prop_classvar))
                continue;
            const bool deref = (a->properties & OM_prop_deref) != 0;
            const bool sub = a->type == OM_type_pointer && (a->properties & OM_prop_subobject);
            if (!deref && !sub)
                continue;
            for (int32_t i = 0; i < a->length; ++i) {
                char *slot = to + a->offset + i * a->size;
                void *value = load<void *>(slot);
                if (!value)
                    continue;
                if (deref && OM_is_subclass(head(value)->isa, OM_vla_c))
                    OM__set_vla_pointer(fresh, slot, value);
                else if (sub)
                    static_cast<OM_subobject_head_t *>(value)->subobject_owner = head(fresh);
            }
        }
        for (std::vector<Site> &list : sites)
            for (Site &site : list)
                if (site.object == object)
                    site.object = fresh;
        for (BackPointer &b : back_pointers)
            if (b.object == object)
                b.object = fresh;
        OM__note_object_count(object, old_id, -1);
        OM__free(object, old_size, false);
        return fresh;
    }

    /* Objects read here that are deleted before the trailer: the reference sites and
       back-pointers waiting in them go with them. */
    void forget_holders(const std::vector<void *> &objects)
    {
        if (objects.empty())
            return;
        const std::unordered_set<const void *> gone(objects.begin(), objects.end());
        const auto in_gone = [&](const Site &site) { return gone.count(site.object) > 0; };
        for (std::vector<Site> &list : sites)
            std::erase_if(list, in_gone);
        std::erase_if(old_sites, [&](const std::pair<int64_t, Site> &numbered) { return in_gone(numbered.second); });
        std::erase_if(back_pointers, [&](const BackPointer &b) { return gone.count(b.object) > 0; });
    }

    /* Whether an attribute's slots hold arrays: one of its dimensions is variable. */
    static bool variable_dims(const OM_attribute_t *a)
    {
        for (int32_t k = 0; a->dims && k < a->dims->number_of_elements; ++k)
            if (a->dims->values()[k] < 0)
                return true;
        return false;
    }

    void read_variable(char *slot, void *holder, OM_attribute_t *a)
    {
        uint8_t flag;
        need(dec->get_u8(flag));
        /* A string attribute holds strings, or arrays of strings when a dimension is variable
           (whose elements are strings again); any other variable value is an array. A value of
           the other kind would leave an object in a slot whose readers take it for another. */
        const int holder_class = head(holder)->isa;
        const bool in_array = OM_is_subclass(holder_class, OM_variable_object_c);
        const bool text = a->type == OM_type_string || a->type == OM_type_utf8_string;
        const bool array_slot = !text || (!in_array && variable_dims(a));
        if (flag == omff::kVariableArray && !array_slot) {
            if (holder_class == OM_utf8_string_vla_c) {
                if (string_definition(head(frames.front().holder)->isa)) {
                    string_recovery = true;
                    ERROR_internal(kSource, __LINE__, "UTF8 string corruption");
                }
                ERROR_internal(kSource, __LINE__, "UTF8 string VLA &%p contains a VLA", holder);
            }
            corrupt();
        }
        if ((flag == omff::kVariableString || flag == omff::kVariableUtf8) && array_slot)
            corrupt();
        switch (flag) {
        case omff::kVariableNull: store<void *>(slot, nullptr); return;
        case omff::kVariableArray: return read_array(slot, holder, a);
        case omff::kVariableString: return read_string(slot, a);
        case omff::kVariableUtf8: return read_utf8(slot, a);
        default: ERROR_raise(kSource, __LINE__, kUnknownKind, "Bad VLA type code %d", int(flag));
        }
    }

    /* While the elements of a reference array are read: the attribute of the object that owns
       the array. Its properties (two-way) and identity are those of the references, not those
       of the array class's element attribute. */
    OM_attribute_t *array_owner = nullptr;
    OM_attribute_t *owner_attribute(OM_attribute_t *a) const { return array_owner ? array_owner : a; }

    void read_array(char *slot, void *holder, OM_attribute_t *a)
    {
        int32_t n;
        need(dec->get_count(n));
        skip_bytes(omold::array_count_padding(h.version));
        check_count(n);
        const int cid = OM__class_for_vla(a);
        if (!valid_class(cid))
            ERROR_raise(kSource, __LINE__, kBadClassId, "Bad class id %d", cid);
        OM_class_t *c = OM_class_index[cid];
        OM_attribute_t *values = c->variable_attribute;
        if (!values)
            corrupt();
        void *vla = OM__create_vla_no_zero(cid, n);
        char *elements = static_cast<char *>(vla) + values->offset;
        /* Cleared, so that a read that fails part way leaves no stale element behind. */
        std::memset(elements, 0, size_t(n) * size_t(values->size));
        OM__set_vla_pointer(holder, slot, vla);
        const bool holding_form =
            (a->properties & OM_prop_subobject) || a->type == OM_type_string || a->type == OM_type_utf8_string;
        OM_attribute_t *const outer = array_owner;
        array_owner = holding_form ? nullptr : a;
        read_elements(holding_form ? a : values, elements, values->size, n, vla, !holding_form);
        array_owner = outer;
    }

    std::string text(int32_t n)
    {
        check_count(n);
        std::string s;
        if (!dec->get_string(s, n))
            need(false);
        return s;
    }

    void read_string(char *slot, OM_attribute_t *a)
    {
        int32_t n;
        need(dec->get_count(n));
        if (n < 1) /* at least the string's end */
            ERROR_raise(kSource, __LINE__, kCorrupt, "bad string length %d", int(n));
        std::string s = text(n);
        rep.chars(s.data(), size_t(n));
        if (s[size_t(n) - 1] != '\0')
            corrupt();
        if (h.flags & OM_write_convert_8bit)
            OM_convert_8bit_string_read(s.data(), n);
        if (a->properties & OM_prop_utf8) {
            if (a->properties & OM_prop_shared)
                ERROR_internal(kSource, __LINE__, "Can not have UTF8 shared strings yet");
            store<void *>(slot, omhooks::utf8_from_8bit(root, s.c_str()));
            return;
        }
        OM_string_t *string;
        if (a->properties & OM_prop_shared) {
            string = OM__create_unique_string(s.c_str());
            OM__log(string);
            ++string->reference_count;
        } else {
            string = OM_create_string(s.c_str());
        }
        store<void *>(slot, string);
    }

    void read_utf8(char *slot, OM_attribute_t *a)
    {
        if (!(a->properties & OM_prop_utf8))
            ERROR_internal(kSource, __LINE__, "Can not convert from UTF8 back to locale specific");
        if (a->properties & OM_prop_shared)
            ERROR_internal(kSource, __LINE__, "Can not have UTF8 shared strings yet");
        /* The count is that of the text's bytes, without the end the string keeps in memory. */
        int32_t n;
        need(dec->get_count(n));
        if (n == INT_MAX) /* no room for the end the string keeps in memory */
            ERROR_raise(kSource, __LINE__, kCorrupt, "bad string length %d", int(n));
        std::string s = text(n);
        rep.chars(s.data(), size_t(n));
        void *u = OM__create_utf8_string(n);
        std::memcpy(static_cast<char *>(u) + 10, s.data(), size_t(n));
        store<void *>(slot, omhooks::korean(u));
    }

    void read_subobject(char *slot, void *holder, OM_attribute_t *a)
    {
        int16_t index = 0;
        const ClassInfo *found = subobject_class(index);
        if (!found) {
            store<void *>(slot, nullptr);
            return;
        }
        const ClassInfo &ci = *found;
        if (!ci.classp || ci.storable || !OM_is_subclass(ci.classp, OM_subobject_c) ||
            (checked_target(a) && !fits(a, ci.classp)))
            ERROR_raise(kSource, __LINE__, kBadSubobject, "found invalid subobject of class \"%s\", index %d, name %s",
                        ci.name.c_str(), int(index), ci.name.c_str());
        void *sub = OM_create_object(ci.classp);
        static_cast<OM_subobject_head_t *>(sub)->subobject_owner = head(holder);
        store<void *>(slot, sub);
        begin_object(sub, ci.file_class);
    }

    /* A subobject of a tagged class: the data is damaged. A class index 0 followed by zero bytes
       is what a file damaged by a network file system looks like: up to 1024 zero bytes are
       read, and 1024 of them say so. */
    [[noreturn]] void invalid_subobject(const ClassInfo &ci, int16_t index)
    {
        if (index == 0) {
            int zeros = 0;
            uint8_t b = 0;
            while (zeros < 1024) {
                need(dec->get_u8(b));
                if (b != 0)
                    break;
                ++zeros;
            }
            if (zeros == 1024)
                ERROR_raise(kSource, __LINE__, kNfsCorruption,
                            "found invalid subobject of class \"%s\" indicating possible NFS corruption", ci.name.c_str());
        }
        ERROR_raise(kSource, __LINE__, kBadSubobject, "found invalid subobject of class \"%s\", index %d, name %s",
                    ci.name.c_str(), int(index), ci.name.c_str());
    }

    /* ---- objects ------------------------------------------------------------------------------ */

    void attach_tag(void *object, int32_t label) { attach_sub_file_id(object, sub_file_id_of_label(label)); }

    void attach_sub_file_id(void *object, uint32_t sfid)
    {
        if (sfid == 0)
            return;
        if (!claimed.insert(sfid).second)
            corrupt(); /* two objects of one load with one sub file id */
        auto *t = static_cast<TaggedHead *>(object);
        TAG_t tag = TAG_ask_tag_of_handle_info_tol(file, sfid);
        if (tag) {
            void *previous = TAG_ask_pointer_of_tag(tag);
            if (previous && !OM_is_stub(previous))
                corrupt(); /* the file's tag belongs to a live object */
            /* The object carries its tag before the tag's events announce it (an auto set that
               takes the object back in finds it by its tag). */
            t->tag = tag;
            t->om_flags |= OM_tag_flag;
            TAG_replace_tag_pointer(tag, object);
            if (previous)
                OM__replace_stub_with_object(static_cast<OM_stub_t *>(previous), object, 1);
        } else {
            tag = TAG_create_tag_for_pointer(file, sfid, 0, object);
            t->tag = tag;
            t->om_flags |= OM_tag_flag;
        }
    }

    /* String definitions were once saved with arrays inside their UTF-8 string arrays. Such an
       object is kept with what was read before the damage; the rest of it stays zero. */
    static bool string_definition(int cid) { return strcasecmp(OM_ask_class_name(cid), "ATTR_string_definition") == 0; }

    /* Reads the attributes of a string definition. On the damage: zero what is left of every
       array and subobject being filled (the unread parts, which no fix-up chain runs through),
       print the failure, and go on at the next object's data. Every other failure passes on. */
    void read_attributes_recovering(int32_t label)
    {
        string_recovery = false;
        const int failure = kv::catch_errors([&] {
            while (!frames.empty())
                step();
        });
        if (failure == 0)
            return;
        if (!string_recovery)
            ERROR_reraise();
        ERROR_acknowledge_handled();
        string_recovery = false;
        std::printf(">>>>> attempting to recover from UTF8 string corruption\n");
        for (size_t k = 1; k < frames.size(); ++k) {
            const Frame &f = frames[k];
            if (f.i >= f.n)
                continue;
            if (f.kind == Frame::variables || f.kind == Frame::subobjects) {
                std::memset(f.address + size_t(f.i) * size_t(f.size), 0, size_t(f.n - f.i) * size_t(f.size));
            } else if (f.kind == Frame::object && !f.converting) {
                for (int32_t j = f.i; j < f.n; ++j) {
                    const auto *a = static_cast<const OM_attribute_t *>(f.attributes[j]);
                    if (a->defining_class && a->defining_class->id == OM_subobject_c)
                        continue; /* the owner link, set when the subobject was made */
                    std::memset(static_cast<char *>(f.holder) + a->offset, 0,
                                size_t(a->size) * size_t(a->length > 1 ? a->length : 1));
                }
            }
        }
        report_failure();
        frames.clear();
        array_owner = nullptr;
        in.move_to(size_t(label) + 1 < offsets.size()
                       ? offsets[size_t(label) + 1]
                       : (h.n_external_files > 0 ? h.external_file_table_offset : h.trailer_offset));
    }

    void read_object(const ClassInfo &ci, int32_t label)
    {
        if (offsets[size_t(label)] != in.tell()) {
            if (!sel)
                corrupt();
            in.move_to(offsets[size_t(label)]);
        }
        read_object_here(ci, label);
    }

    /* The object of label from where the stream stands. Files without tables (formats 2 and 3)
       carry each object's sub file id inline, so its tag comes with the object. */
    void read_object_here(const ClassInfo &ci, int32_t label)
    {
        /* Fixed layouts exist in formats 2 to 4 only. */
        if (h.version >= 2 && h.version <= 4 && omold::fixed_layout_of(h.version, ci.classp) != omold::Fixed::none)
            return read_fixed_object(ci, label);
        void *object = OM_create_object(ci.classp);
        if (ci.root) {
            root_read = true;
            root = static_cast<OM_root_object_t *>(object);
            root->root_object = root;
        } else if (checking()) {
            OM_set_root_object(object, root);
        } else {
            /* What OM_set_root_object does when nothing is checked. */
            OM__log_for_write(object);
            static_cast<OM_storable_head_t *>(object)->root_object = root;
        }
        current = label;
        dec->current_label = label;
        own_tag_met = false;
        frames.clear();
        pending.clear();
        if (ci.string_definition_of != ci.classp) {
            ci.string_definition = string_definition(ci.classp);
            ci.string_definition_of = ci.classp;
        }
        /* A string definition's frames are stepped one attribute at a time, as its recovery
           zeroes what they did not read. */
        plans_off = ci.string_definition;
        filling = nullptr;
        if (const Plan *p = frameless_plan(object, ci.file_class)) {
            /* What begin_object and step_planned do with it, without the frame. */
            filling = object;
            omff::Source &src = dec->source();
            for (const PlanStep &st : p->steps)
                simple_step(st, object, true, src);
            filling = nullptr;
        } else {
            begin_object(object, ci.file_class);
            if (ci.string_definition)
                read_attributes_recovering(label);
            else
                while (!frames.empty())
                    step();
        }
        if (ci.change_fn) {
            object = change_class(object, ci);
            if (ci.root) {
                root = static_cast<OM_root_object_t *>(object);
                root->root_object = root;
            }
        }
        if (ci.tagged && omold::has_tables(h.version))
            attach_tag(object, label);
        if (ci.root)
            OM__save_audit_just_loaded(root);
        object_read(label, object);
    }

    /* ---- what a selective pass asks of the reader (om_read_select.cpp) -------------------------- */

    /* Before the pass: the given root, the class table as the pass sees it, the offsets that it
       will seek to (ascending, inside the object data), and the stepwise check. */
    void begin_selection()
    {
        if (sel->root)
            root = sel->root;
        sel->views.clear();
        for (const ClassInfo &ci : classes) {
            omsel::ClassView v;
            v.first_label = ci.first_label;
            v.count = ci.count;
            v.classp = ci.classp;
            v.tagged = ci.tagged;
            v.root = ci.root;
            sel->views.push_back(v);
        }
        sel->number();
        const int64_t data_end = h.n_external_files > 0 ? h.external_file_table_offset : h.trailer_offset;
        int64_t previous = in.tell();
        if (file_size >= 0 && data_end > file_size)
            corrupt();
        for (size_t i = 0; i < offsets.size(); ++i) {
            if ((i == 0 && offsets[i] != previous) || offsets[i] < previous || offsets[i] > data_end)
                corrupt();
            previous = offsets[i];
        }
        sel->check_step(*this, h.n_objects);
    }

    OM_root_object_s *port_root() override { return root; }
    TAG_file_t *port_file() override { return file; }
    uint32_t port_sub_file_id(int32_t label) override { return sub_file_id_of_label(label); }
    TAG_t port_tag_of_label(int32_t label) override { return tag_of_label(label); }
    void *port_read(int32_t k, int32_t label) override
    {
        read_object(classes[size_t(k)], label);
        return objects[size_t(label)];
    }
    void port_enter(int32_t label, void *object) override { settle(label, object); }
    std::vector<uint8_t> port_object_bytes(int32_t label) override
    {
        const int64_t begin = offsets[size_t(label)];
        const int64_t end = size_t(label) + 1 < offsets.size()
                                ? offsets[size_t(label) + 1]
                                : (h.n_external_files > 0 ? h.external_file_table_offset : h.trailer_offset);
        if (end < begin)
            corrupt();
        in.move_to(begin);
        check_count(end - begin);
        std::vector<uint8_t> bytes(size_t(end - begin));
        need(dec->get_bytes(bytes.data(), bytes.size()));
        return bytes;
    }

    /* ---- older formats ------------------------------------------------------------------------ */

    /* An object of a fixed layout (format 2 schemas and roots, format 3 roots, format 4 roots and
       save audit objects). Save audit objects are subobjects of the root: they are not entered
       under their labels and carry no traversal mark. */
    void read_fixed_object(const ClassInfo &ci, int32_t label)
    {
        void *object = OM_create_object(ci.classp);
        const bool audit = omold::labelled_audit_class(h.version, ci.classp);
        if (ci.root) {
            root_read = true;
            root = static_cast<OM_root_object_t *>(object);
            root->root_object = root;
        } else if (!audit) {
            OM_set_root_object(object, root);
        }
        current = label;
        dec->current_label = label;
        frames.clear();
        reading_fixed_layout = true;
        switch (omold::fixed_layout_of(h.version, ci.classp)) {
        case omold::Fixed::format_2: omold::read_format_2_object(*this, object, ci.classp, root_name); break;
        case omold::Fixed::format_3: omold::read_format_3_object(*this, object, ci.classp); break;
        case omold::Fixed::format_4: omold::read_format_4_object(*this, object, ci.classp, 0); break;
        case omold::Fixed::none: break;
        }
        reading_fixed_layout = false;
        if (audit) {
            /* Reached by the other fixed layouts alone; left out of the objects table once all
               of them are read (finish_old_audit). */
            audit_objects.push_back(object);
            settle(label, object);
            current = -1;
            return;
        }
        if (ci.root && h.version != 4)
            OM__save_audit_just_loaded(root);
        object_read(label, object);
    }

    /* Format 4: the save audit objects become the root's subobjects in save-time order and leave
       the objects table (those the root does not reach are deleted), and with it the untagged
       objects that a stepwise read keeps for its later steps. None of the file's save audit
       objects outlives this (the trails are rebuilt), so references into other files that their
       slots were waiting for are dropped first. */
    void finish_old_audit()
    {
        forget_holders(audit_objects);
        omold::finish_format_4_audit(root, audit_objects);
        for (size_t k = 0; k < classes.size(); ++k) {
            const ClassInfo &ci = classes[k];
            if (!omold::labelled_audit_class(h.version, ci.classp))
                continue;
            for (int32_t i = 0; i < ci.count; ++i) {
                void *&slot = objects[size_t(ci.first_label + i)];
                if (sel)
                    sel->forget(*this, int32_t(k), ci.first_label + i, slot);
                slot = nullptr;
            }
        }
    }

    /* Formats 2 and 3: the objects follow the class table, each after its class index; then the
       number of external references. */
    void read_old_contents()
    {
        const int32_t n = h.n_objects;
        check_count(n);
        objects.assign(size_t(n), nullptr);
        settled.assign(size_t(n), 0);
        class_of_label.assign(size_t(n), 0);
        for (int32_t label = 0; label < n; ++label) {
            skip_bytes(omold::object_padding(h.version));
            const int16_t k = raw_i16();
            if (k < 0 || k >= h.n_classes)
                ERROR_raise(kSource, __LINE__, kCorrupt, "Corrupt file - found class index %d", int(k));
            const ClassInfo &ci = classes[size_t(k)];
            if (!ci.classp)
                ERROR_internal(kSource, __LINE__, "Not all classess needed to read this file found");
            if (!ci.storable || ci.root != (label == 0))
                ERROR_raise(kSource, __LINE__, kNoRoot, "No root object found in file");
            class_of_label[size_t(label)] = k;
            read_object_here(ci, label);
        }
        const int32_t x = raw_i32();
        check_count(x);
        h.n_external_references = x;
        sites.resize(size_t(x));
        for (const auto &[number, site] : old_sites) {
            if (number < 0 || number >= x)
                ERROR_raise(kSource, __LINE__, kUnknownKind, "Bad external ref index %d", int(number));
            sites[size_t(number)].push_back(site);
        }
        old_sites.clear();
        settle_later();
    }

    /* The references to labels that were read before their objects: class checks, tags and
       back-pointers, now that every object is known. */
    void settle_later()
    {
        for (const Later &l : later) {
            char *slot = static_cast<char *>(l.holder) + l.offset;
            const ClassInfo &target = classes[size_t(class_of_label[size_t(l.label)])];
            if (l.tag) {
                if (!target.tagged)
                    corrupt();
                const TAG_t tag = static_cast<TaggedHead *>(objects[size_t(l.label)])->tag;
                store<TAG_t>(slot, tag);
                if (tag && (l.a->properties & OM_prop_two_way))
                    back_pointers.push_back({l.holder, -1, tag, l.a});
                continue;
            }
            if (checked_target(l.a) && !fits(l.a, target.classp)) {
                store<void *>(slot, nullptr);
                corrupt();
            }
            if ((l.a->properties & OM_prop_two_way) && target.tagged)
                back_pointers.push_back({l.holder, l.label, 0, l.a});
        }
        later.clear();
    }

    /* omold::Host: what the fixed layouts read through. */
    int32_t format() const override { return h.version; }
    uint8_t old_u8() override
    {
        uint8_t v = 0;
        need(dec->get_u8(v));
        return v;
    }
    int16_t old_raw_i16() override { return raw_i16(); }
    int32_t old_raw_i32() override { return raw_i32(); }
    int16_t old_short() override
    {
        int16_t v = 0;
        need(dec->get_short(v));
        return v;
    }
    int32_t old_int() override
    {
        int32_t v = 0;
        need(dec->get_int(v));
        return v;
    }
    void old_skip(size_t n) override
    {
        check_count(int64_t(n));
        skip_bytes(n);
    }
    OM_attribute_t *attribute_of(void *holder, int attribute_id)
    {
        OM_attribute_t *a = OM__lookup_attribute(OM_class_index[head(holder)->isa], attribute_id);
        if (!a)
            ERROR_internal(kSource, __LINE__, "no attribute %d in class %s", attribute_id,
                           OM_ask_class_name(head(holder)->isa));
        return a;
    }
    void old_pointer(void *holder, int attribute_id) override
    {
        if (attribute_id < 0) {
            reference();
            return;
        }
        OM_attribute_t *a = attribute_of(holder, attribute_id);
        read_pointer(static_cast<char *>(holder) + a->offset, holder, a);
    }
    void old_string(void *holder, int attribute_id, bool shared) override
    {
        const uint8_t flag = old_u8();
        if (flag != omff::kVariableNull && flag != omff::kVariableString)
            ERROR_internal(kSource, __LINE__, "Expected flag byte of 0 or 3 for string, found %d", int(flag));
        if (attribute_id < 0) {
            if (flag == omff::kVariableString) {
                static OM_attribute_t dropped{};
                void *string = nullptr;
                read_string(reinterpret_cast<char *>(&string), &dropped);
                OM_delete_object(string);
            }
            return;
        }
        OM_attribute_t *a = attribute_of(holder, attribute_id);
        char *slot = static_cast<char *>(holder) + a->offset;
        if (flag == omff::kVariableNull) {
            store<void *>(slot, nullptr);
            return;
        }
        if (bool(a->properties & OM_prop_shared) != shared)
            ERROR_internal(kSource, __LINE__, "Assertion failed: shared string attribute %s", a->name->chars());
        read_string(slot, a);
    }
    void old_tag(void *object, TAG_t) override
    {
        if (omold::has_tables(h.version))
            return attach_tag(object, current);
        uint32_t sfid;
        if (h.version == 2) {
            const auto a = uint16_t(raw_i16());
            const auto b = uint16_t(raw_i16());
            sfid = omold::format_2_sub_file_id(a, b);
        } else {
            sfid = uint32_t(raw_i32());
        }
        sub_file_ids.push_back(sfid);
        attach_sub_file_id(object, sfid);
    }

    /* ---- external files and the trailer ------------------------------------------------------- */

    /* The name this file is read under, up to its last blank. */
    std::string name_prefix() const
    {
        const char *blank = std::strrchr(name, ' ');
        return blank ? std::string(name, blank) : std::string(name);
    }

    /* The leaf of the name the file was saved under (after the last '/', or on VMS the last ']'
       or ':'); empty when it equals the current name prefix. */
    std::string saved_name_leaf() const
    {
        const std::string &saved = h.file_name;
        size_t cut = std::string::npos;
        if (h.machine == "DEC VAX" || h.machine == "DEC Alpha/VMS") {
            cut = saved.rfind(']');
            if (cut == std::string::npos)
                cut = saved.rfind(':');
        } else {
            cut = saved.rfind('/');
        }
        std::string leaf = cut == std::string::npos ? saved : saved.substr(cut + 1);
        return leaf == name_prefix() ? std::string() : leaf;
    }

    /* A file saved together with this one is named after it: when the part of its name before
       the last blank is the leaf this file was saved under, it is renamed after the name this
       file is read under. */
    void rename_sibling(std::string &file_name, const std::string &leaf) const
    {
        if (leaf.empty())
            return;
        const size_t blank = file_name.rfind(' ');
        if (file_name.compare(0, blank, leaf) != 0)
            return;
        file_name = name_prefix() + (blank == std::string::npos ? std::string() : file_name.substr(blank));
    }

    void read_external_files()
    {
        if (h.n_external_files == 0)
            return;
        if (h.external_file_table_offset != in.tell())
            corrupt();
        check_count(h.n_external_files);
        const std::string leaf = saved_name_leaf();
        for (int32_t i = 0; i < h.n_external_files; ++i) {
            omff::ExternalFile f;
            if (!omff::get_external_file(*dec, f))
                refused_external_file(f);
            if (f.name.find('\0') != std::string::npos || f.user.find('\0') != std::string::npos)
                corrupt();
            rename_sibling(f.name, leaf);
            omhooks::tag_file_post_read(name_prefix().c_str(), f.name, f.user);
            if (f.name.empty() || f.name.find('\0') != std::string::npos || f.user.find('\0') != std::string::npos)
                corrupt();
            const char dm_name[3] = {f.data_manager[0], f.data_manager[1], 0};
            const TAG_dm_index_t dm = TAG_ask_dm_of_name(dm_name); /* raises for an unknown name */
            TAG_file_t *ext = TAG_establish_file(dm, f.name.c_str());
            if (!ext)
                corrupt();
            if (!f.user.empty()) {
                const char *had = TAG_ask_user_string_of_file_id(ext);
                if (!had || !*had)
                    TAG_set_user_string_of_file_id(ext, f.user.c_str());
            }
            external_files.push_back(ext);
            external_touched.push_back(0);
            if (f.version == '2')
                add_history(ext, f.history);
        }
    }

    /* The save history of an external file, kept in the root's set of referenced histories;
       a history the set already holds for that file wins and the new one is deleted. */
    void add_history(TAG_file_t *ext, const std::vector<std::pair<int32_t, int32_t>> &pairs)
    {
        auto *h = static_cast<OM_file_history_t *>(OM_create_object(OM_file_history_c));
        h->file_id = ext;
        std::vector<int> times, cookies;
        for (const auto &p : pairs) {
            times.push_back(p.first);
            cookies.push_back(p.second);
        }
        OM_set_array_length(h, ATT_save_time, int(times.size()), 0, nullptr);
        OM_set_array_length(h, ATT_magic_cookie, int(cookies.size()), 0, nullptr);
        if (!times.empty()) {
            OM_set_ints(h, ATT_save_time, 0, int(times.size()), times.data());
            OM_set_ints(h, ATT_magic_cookie, 0, int(cookies.size()), cookies.data());
        }
        if (!root->referenced_save_histories) {
            OM__log(root);
            root->referenced_save_histories = OM__create_file_ref_hist_set();
        }
        if (OM_lookup_in_2hash_set(root->referenced_save_histories, ext))
            OM_delete_object(h);
        else
            OM_insert_into_2hash_set(root->referenced_save_histories, h);
    }

    OM_file_history_t *history_of(TAG_file_t *ext)
    {
        if (!ext || !root->referenced_save_histories)
            return nullptr;
        return static_cast<OM_file_history_t *>(OM_lookup_in_2hash_set(root->referenced_save_histories, ext));
    }

    struct Resolved;

    /* The value of a class handle against the running schema: the class record. */
    void *class_value(const omff::FileHandle &fh, bool lenient, Resolved &r)
    {
        OM_schema_t *current = OM_lookup_current_schema(fh.schema.c_str());
        OM_schema_t *schema = current;
        if (!lenient && !(current && current->version == fh.schema_version))
            schema = OM__schema_of_version(fh.schema.c_str(), fh.schema_version, options);
        if (!schema) {
            if (!current)
                return nullptr;
            if (fh.kind != omff::kHandleClass)
                ERROR_internal(kSource, __LINE__, "old class handle - can't cope");
            return class_of_schema_file(fh, r);
        }
        if (schema != current)
            return OM_find_class_in_schema(schema, fh.class_name.c_str());
        OM_class_t *c = OM_find_class_in_schema(current, fh.class_name.c_str());
        if (!c) {
            if (lenient)
                return OM_class_index[OM_object_c];
            ERROR_raise(kSource, __LINE__, kClassNotFound, "Class \"%s\" not found in version %d of schema \"%s\"",
                        fh.class_name.c_str(), fh.schema_version, fh.schema.c_str());
        }
        if (checking() && !valid_class(c->id))
            ERROR_raise(kSource, __LINE__, kBadClassId, "Bad class id %d", c->id);
        return c;
    }

    /* A class of a schema version that cannot be read now (its transmit file is being read
       further up, as when two schema versions derive classes from each other): the object of
       the class's sub file id in the schema's TAG file, or an inter-file stub there that
       reading the schema replaces. */
    void *class_of_schema_file(const omff::FileHandle &fh, Resolved &r)
    {
        const auto sfid = uint32_t(fh.sub_file_id);
        if (sfid == 0)
            corrupt();
        TAG_file_t *schema_file = OM__ask_file_id_of_schema(fh.schema.c_str(), fh.schema_version);
        TAG_t tag = TAG_ask_tag_of_handle_info_tol(schema_file, sfid);
        if (!tag)
            tag = TAG_create_tag_for_pointer(schema_file, sfid, 0, nullptr);
        void *target = TAG_ask_pointer_of_tag(tag);
        if (!target) {
            target = OM__create_inter_file_stub(tag);
            TAG_set_tag_pointer(tag, target);
            TAG_set_version_of_tag(tag, 0);
        }
        r.tag = tag;
        r.stub = OM_is_stub(target);
        return target;
    }

    void *attribute_value(omff::FileHandle fh)
    {
        fh.attribute = omold::current_attribute_name(h.version, fh.schema, fh.attribute);
        OM_schema_t *current = OM_lookup_current_schema(fh.schema.c_str());
        if (!current || current->version != fh.schema_version)
            current = OM__schema_of_version(fh.schema.c_str(), fh.schema_version, options);
        if (!current)
            ERROR_raise(kSource, __LINE__, kAttributeSchemaMissing,
                        "Attribute \"%s\" referred to schema \"%s %d\" which can't be found", fh.attribute.c_str(),
                        fh.schema.c_str(), fh.schema_version);
        OM_class_t *c = OM_find_class_in_schema(current, fh.class_name.c_str());
        for (OM_attribute_t *a = c ? c->attributes : nullptr; a; a = a->next_attribute)
            if (a->name && STR_compare_i(a->name->chars(), fh.attribute.c_str()) == 0)
                return a;
        ERROR_raise(kSource, __LINE__, kAttributeNotFound, "Attribute \"%s\" not found", fh.attribute.c_str());
    }

    /* Whether every site of a handle is a pointer_classes element of an attribute record. */
    static bool lenient(const std::vector<Site> &s)
    {
        for (const Site &site : s) {
            if (site.tag || head(site.object)->isa != OM_pointer_vla_c)
                return false;
            OM_object_t *owner = static_cast<OM_pointer_vla_t *>(site.object)->reference_vla_owner;
            if (!owner || !OM_is_subclass(owner->isa, OM_attribute_c))
                return false;
        }
        return true;
    }

    struct Resolved {
        void *value = nullptr;
        TAG_t tag = 0;
        int32_t version = 0;
        bool stub = false;
        OM_file_history_t *history = nullptr;
        bool hooked = false; /* the resolve-reference hook gave the tag and the state */
        int state = 0;
    };

    void read_trailer()
    {
        if (omold::has_tables(h.version) && h.trailer_offset != in.tell())
            corrupt();
        check_count(h.n_external_references);
        sites.resize(size_t(h.n_external_references));
        std::vector<Resolved> resolved(size_t(h.n_external_references));
        for (int32_t x = 0; x < h.n_external_references; ++x) {
            omff::FileHandle fh;
            if (!omff::get_handle(*dec, fh)) {
                if (dec->failure == omff::Decoder::Failure::bad_kind)
                    ERROR_raise(kSource, __LINE__, kUnknownKind, "Unknown type for external reference %d", int(fh.kind));
                refused_handle(fh);
            }
            std::vector<Site> &s = sites[size_t(x)];
            Resolved &r = resolved[size_t(x)];
            switch (fh.kind) {
            case omff::kHandleClass:
            case omff::kHandleOldClass:
                r.value = class_value(fh, s.empty() || lenient(s), r);
                break;
            case omff::kHandleAttribute:
            case omff::kHandleOldAttribute:
                r.value = attribute_value(fh);
                break;
            case omff::kHandleObject:
                if (s.empty())
                    continue;
                if (fh.file_index < 0 || fh.file_index >= int32_t(external_files.size()))
                    corrupt();
                r = object_value(size_t(fh.file_index), uint32_t(fh.sub_file_id), fh.version);
                break;
            default:
                ERROR_raise(kSource, __LINE__, kUnknownKind, "Unknown type for external reference %d", int(fh.kind));
            }
            if (r.value && !r.stub && !r.tag && (head(r.value)->om_flags & OM_tag_flag))
                r.tag = static_cast<TaggedHead *>(r.value)->tag;
            apply(s, r);
        }
        for (int32_t x = 0; x < h.n_external_references; ++x)
            final_treatment(sites[size_t(x)], resolved[size_t(x)]);
    }

    Resolved object_value(size_t file_index, uint32_t sfid, int32_t version)
    {
        Resolved r;
        r.version = version;
        if (sfid == 0)
            corrupt();
        TAG_file_t *ext = external_files[file_index];
        TAG_t tag = omhooks::resolve_ref(ext, sfid, version, &r.state);
        r.hooked = tag != 0;
        if (!tag)
            tag = TAG_ask_tag_of_handle_info_tol(ext, sfid);
        if (!tag) {
            tag = TAG_create_tag_for_pointer(ext, sfid, uint32_t(version), nullptr);
            external_touched[file_index] = 1;
        }
        void *target = TAG_ask_pointer_of_tag(tag);
        if (!target) {
            if (TAG_ask_load_state_of_file_id(ext) == 0) {
                TAG_delete_tag(tag);
                return r;
            }
            target = OM__create_inter_file_stub(tag);
            TAG_set_tag_pointer(tag, target);
            TAG_set_version_of_tag(tag, 0);
        }
        r.value = target;
        r.tag = tag;
        r.stub = OM_is_stub(target);
        r.history = history_of(ext);
        return r;
    }

    void apply(const std::vector<Site> &s, const Resolved &r)
    {
        for (const Site &site : s) {
            char *slot = static_cast<char *>(site.object) + site.offset;
            if (site.tag)
                store<TAG_t>(slot, r.tag);
            else
                store<void *>(slot, r.value);
            /* A tag of a stub is a reference to the stub as much as a pointer is. */
            if (r.stub)
                OM__create_stub_reference(site.object, site.offset, static_cast<OM_stub_t *>(r.value), r.version,
                                          site.attribute, r.history);
            if (r.tag && (site.attribute->properties & OM_prop_two_way))
                back_pointers.push_back({site.object, -1, r.tag, site.attribute});
        }
    }

    void final_treatment(const std::vector<Site> &s, const Resolved &r)
    {
        if (s.empty() || !r.tag)
            return;
        const int state = r.hooked ? r.state : OM__evaluate_ref_state(root, r.history, r.version, r.value);
        for (const Site &site : s) {
            if (state == 0) {
                const int answer = OM__ref_deleted(site.object, site.offset, site.tag, r.tag);
                char *slot = static_cast<char *>(site.object) + site.offset;
                if (answer == 1) {
                    if (site.tag)
                        store<TAG_t>(slot, OM_ask_tombstone_tag());
                    else
                        store<void *>(slot, OM_world->tombstone);
                } else if (answer == 2) {
                    if (r.stub)
                        OM_delete_stub_reference_from(r.value, site.object, site.offset);
                    if (site.tag)
                        store<TAG_t>(slot, 0);
                    else
                        store<void *>(slot, nullptr);
                } else if (answer != 0) {
                    ERROR_internal(kSource, __LINE__, "Unknown state %d returned from OM__ref_deleted", answer);
                }
            } else if (!r.stub) {
                OM__ref_resolved(site.object, site.offset, site.tag, state, r.version, r.history);
            }
        }
    }

    /* External files the read named but made no tag in, and that hold no tag at all, were
       established for nothing: their TAG files go, with the save histories kept for them. A
       schema (or a schema cache) read keeps them, as schema files name their files for later
       reads. */
    void drop_untouched_external_files(void *result)
    {
        if (result) {
            const int isa = head(result)->isa;
            if (OM_is_subclass(isa, OM_schema_c))
                return;
            const int cache = OM_lookup_class("DDS_cache");
            if (cache > 0 && OM_is_subclass(isa, cache))
                return;
        }
        for (size_t i = 0; i < external_files.size(); ++i) {
            TAG_file_t *ext = external_files[i];
            if (external_touched[i] || ext == file || TAG_ask_num_tags_in_file(ext) != 0)
                continue;
            if (std::find(external_files.begin(), external_files.begin() + ptrdiff_t(i), ext) !=
                external_files.begin() + ptrdiff_t(i))
                continue; /* named twice: dropped already */
            if (OM_file_history_t *history = history_of(ext)) {
                OM_delete_from_2hash_set(root->referenced_save_histories, history);
                OM_delete_object(history);
            }
            TAG_delete_file(ext);
        }
    }

    /* ---- the whole read ----------------------------------------------------------------------- */

    /* Asks for the head of the object some places after the i-th of a pass over the objects
       read: a large file's objects no longer sit in the cache when a pass over them comes. */
    static void fetch_ahead(const std::vector<void *> &list, size_t i)
    {
        constexpr size_t kAhead = 8;
        if (i + kAhead < list.size())
            __builtin_prefetch(list[i + kAhead], 1);
    }

    void flush_back_pointers()
    {
        for (const BackPointer &b : back_pointers) {
            const TAG_t tag = b.label >= 0 ? static_cast<TaggedHead *>(objects[size_t(b.label)])->tag : b.tag;
            if (!tag)
                continue;
            void *referencer = b.object;
            if (head(referencer)->isa == OM_pointer_vla_c || head(referencer)->isa == OM_tag_vla_c)
                referencer = static_cast<OM_pointer_vla_t *>(referencer)->reference_vla_owner;
            void *top = referencer ? OM_ask_top_object(referencer) : nullptr;
            if (top && OM_is_subclass(head(top)->isa, OM_tagged_object_c))
                BPM_add_reference_p(referencer, tag, b.attribute);
            else
                std::printf("OM_read_file: unexpected inter file reference from %s %p\n",
                            top ? OM_ask_class_name(head(top)->isa) : "?", top);
        }
        back_pointers.clear();
    }

    void *read()
    {
        io = &OM__io_functions();
        in.io = io;
        errno = 0;
        fd = io->open(name, 0);
        if (fd < 0)
            ERROR_raise(kSource, __LINE__, kOpenFailed, "Could not open file %s", name);
        open = true;
        in.fd = fd;
        /* Only the seeks the file function table allows (origins 0, 1 and 99): the size of the
           file comes from the default functions alone. */
        const int start = io->seek(fd, 0, 1);
        seekable = start >= 0;
        in.position = seekable ? start : 0;
        file_size = OM__default_file_size(fd);
        read_header();
        TAG_set_load_state_of_file_id(file, sel ? sel->load_state() : 0);
        read_classes();
        if (omold::has_tables(h.version)) {
            read_counts();
            plain_pointers = !sel && h.version != 4 && !change_functions;
            if (sel) {
                begin_selection();
                sel->run(*this);
            } else {
                for (const ClassInfo &ci : classes)
                    for (int32_t i = 0; i < ci.count; ++i)
                        read_object(ci, ci.first_label + i);
            }
        } else {
            read_old_contents();
        }
        if (!root)
            ERROR_raise(kSource, __LINE__, kNoRoot, "No root object found in file");
        if (h.version == 4)
            finish_old_audit();
        if (sel) {
            sel->note_step(*this, h.n_objects);
            in.move_to(h.n_external_files > 0 ? h.external_file_table_offset : h.trailer_offset);
        }
        read_external_files();
        if (root_read) {
            OM__log(root);
            root->version = int16_t(root->version + 1);
            OM__add_save_audit_entry(root);
            OM_set_root_object_file_id(root, file);
        }
        if (sel)
            sel->finish(*this);
        read_trailer();
        void *result = settled[size_t(h.saved_label)] ? objects[size_t(h.saved_label)] : nullptr;
        if (!result) /* not read by this step, or a save audit object of format 4 */
            result = root->file_head;
        if (!root_name.empty())
            OM_set_root_object_name(root, root_name.c_str());
        drop_untouched_external_files(result);
        flush_back_pointers();
        const bool clean_stubs = (!sel || sel->whole()) && stubs_need_cleaning();
        const int recorded_count = options.recorded.count ? *options.recorded.count : own_recorded_count;
        if (recorded_count > 0 && hooks.convert_objects && !(root->file_head && OM_is_subclass(head(root->file_head)->isa, OM_schema_c)))
            hooks.convert_objects(root, h.n_objects, objects.data(), recorded_count,
                                  options.recorded.schemas ? *options.recorded.schemas : own_recorded);
        std::vector<void *> loaded;
        loaded.swap(read_objects);
        /* One pass, in label order: each object loses its mark, then its post_load runs. A
           post_load that fails leaves no mark of this read on the objects after it. */
        struct Unmark {
            const std::vector<void *> &list;
            size_t next = 0;
            ~Unmark()
            {
                for (size_t k = next; k < list.size(); ++k)
                    unmark(list[k]);
            }
        } rest{loaded};
        int last_isa = INT_MIN; /* a class id with a record, whose facts methodic holds */
        const OM_class_t *last_record = nullptr;
        bool methodic = false;
        for (size_t i = 0; i < loaded.size(); ++i) {
            fetch_ahead(loaded, i);
            void *o = loaded[i];
            unmark(o);
            rest.next = i + 1;
            const int isa = head(o)->isa;
            if (isa != last_isa || isa >= OM_number_of_classes || OM_class_index[isa] != last_record) {
                methodic = facts_of(isa).methodic;
                const bool kept = isa > 0 && isa < OM_number_of_classes && OM_class_index[isa];
                last_isa = kept ? isa : INT_MIN;
                last_record = kept ? OM_class_index[isa] : nullptr;
            }
            if (methodic)
                OM__invoke_post_load_method(o);
        }
        if (read_objects.empty()) {
            loaded.clear();
            read_objects.swap(loaded); /* its room is kept for the next read */
        }
        open = false;
        errno = 0;
        if (io->close(fd) < 0)
            ERROR_raise(kSource, __LINE__, kCloseFailed, "failed to close file properly - errno %d", errno);
        if (clean_stubs)
            clean_stubs_of_file();
        OM__delete_unref_if_stubs();
        if (options.initialise_classes)
            OM__post_load_classes();
        rep.end();
        return result;
    }

    /* The file may lack objects that stubs of earlier loads stand for: the root's objects were
       given ids after its last save, or the file has another number of tags than it has tagged
       objects. Without a save audit nothing can be told. */
    bool stubs_need_cleaning() const
    {
        if (!OM_ask_pointer(root, ATT_save_audit))
            return false;
        const void *saved = OM__latest_real_save_entry(root);
        const int highest = int(uint32_t(root->next_object_id) - 1u);
        return !(saved && highest == OM_ask_int(saved, ATT_max_object_id) &&
                 uint64_t(sub_file_ids.size()) == uint64_t(TAG_ask_num_tags_in_file(file)));
    }

    /* Every inter-file stub under a tag of this file stands for an object the whole file did not
       hold: its references become NULL. The stubs are gathered first, as replacing one unlinks
       it from the list being walked. */
    void clean_stubs_of_file()
    {
        std::vector<OM_stub_t *> gone;
        for (OM_stub_t *s = OM__init_stub_iterator(); s; s = OM__next_stub_iterator())
            if (s->tag && TAG_ask_file_id_of_tag(s->tag) == file)
                gone.push_back(s);
        OM__reset_stub_iterator();
        for (OM_stub_t *s : gone)
            OM__replace_stub_with_object(s, nullptr, 1);
    }

    /* After a failure: no slot left on a fix-up chain, no traversal mark of ours, the file's
       load state as it was, the file closed. */
    void recover()
    {
        for (size_t label = 0; label < objects.size(); ++label)
            if (!settled[label]) {
                void *link = objects[label];
                while (link) {
                    void *next = load<void *>(link);
                    store<void *>(link, nullptr);
                    link = next;
                }
                objects[label] = nullptr;
            }
        for (void *o : read_objects)
            unmark(o);
        read_objects.clear();
        TAG_set_load_state_of_file_id(file, previous_state);
        rep.end();
        report_failure();
        if (open) {
            open = false;
            io->close(fd);
        }
    }

    /* The printout of a failed read: the objects being filled, the input stream (the offset and
       sub file id tables are read through the main stream: they have no buffers of their own)
       and the label being read. */
    void report_failure()
    {
        omread_report::Failure f;
        if (filling)
            f.objects.push_back(filling);
        for (const Frame &fr : frames)
            if (f.objects.empty() || f.objects.back() != fr.holder)
                f.objects.push_back(fr.holder);
        f.physical_offset = open ? io->seek(fd, 0, 99) : -1;
        omread_report::Stream main;
        main.name = "main";
        main.has_buffer = open && in.next != nullptr;
        main.begin = in.buffer.get();
        main.next = in.next;
        main.end = in.end;
        main.position = in.position;
        omread_report::Stream offset, sfid;
        offset.name = "offset";
        sfid.name = "sub file id";
        f.streams = {main, offset, sfid};
        if (current >= 0 && size_t(current) < offsets.size()) {
            f.label = current;
            f.object_start = offsets[size_t(current)];
            /* The last object's data ends where the external file table starts. */
            f.next_start = size_t(current) + 1 < offsets.size() ? offsets[size_t(current) + 1]
                                                                : h.external_file_table_offset;
        }
        omread_report::print(f);
    }

private:
    int fd = -1;
};

} // namespace

/* Reads the object file name into the system under the TAG file id file and returns the object
   that was saved; NULL at once when the file is already fully loaded. */
KV_API void *OM_read_file(struct TAG_file_s *file, const char *name)
{
    return kv::boundary([&]() -> void * { return OM__read_file_with(file, name, OM__read_options_t{}); });
}

void *OM__read_file_with(TAG_file_t *file, const char *name, const OM__read_options_t &options)
{
    if (!file || !name)
        ERROR_internal(kSource, __LINE__, "OM_read_file needs a file id and a file name");
    const int state = TAG_ask_load_state_of_file_id(file);
    if (state == 0)
        return nullptr;
    Reader r;
    r.file = file;
    r.name = name;
    r.previous_state = state;
    r.options = options;
    void *result = nullptr;
    const int failure = kv::catch_errors([&] { result = r.read(); });
    if (r.own_recorded)
        SM_free(r.own_recorded);
    if (failure != 0) {
        r.recover();
        ERROR_reraise();
    }
    return result;
}

/* The reader with the options of a selective, stepwise or remaining read. */
void *OM__read_selected(TAG_file_t *file, const char *name, omsel::Selection *selection)
{
    if (!file || !name)
        ERROR_internal(kSource, __LINE__, "OM_read_file needs a file id and a file name");
    Reader r;
    r.file = file;
    r.name = name;
    r.previous_state = selection->previous_state;
    r.sel = selection;
    void *result = nullptr;
    const int failure = kv::catch_errors([&] { result = r.read(); });
    if (failure != 0) {
        r.recover();
        ERROR_reraise();
    }
    return result;
}

KV_API void OM_register_convert_objects_fn(OM_convert_objects_fn_t function) { hooks.convert_objects = function; }

KV_API OM_schema_version_adjuster_t OM_register_schema_version_adjuster(OM_schema_version_adjuster_t function)
{
    const OM_schema_version_adjuster_t previous = hooks.version_adjuster;
    hooks.version_adjuster = function;
    return previous;
}
