/*
 * Diagnostic printers of the object manager: an object with its values, a class with its
 * attributes and layout, a class's reference attributes, every object reachable from an object,
 * and the statistics of object memory.
 *
 * How it works
 *  - Every printer writes through a printf-like print function on a stream, so that the one body
 *    serves standard output, the system log and any client sink. Formats are always literals of
 *    this module; a text from an object (a name, a string value) is only ever an argument.
 *  - The object printer (print_object) is meant for damaged objects too: it validates the object,
 *    its class and every pointer it follows, and says what is wrong instead of failing. It walks
 *    the class's flat list of attributes; an array attribute is walked dimension by dimension
 *    (print_level): a variable dimension enters the array whose pointer is stored there, the
 *    last dimension of a char attribute prints as one text when it is all printable, and the
 *    limit flags cut a level after 10 elements (going on in bad-only mode when asked).
 *  - One value is printed by print_value from its type: what the line says, whether the value is
 *    bad, and whether it is empty (left out in brief mode).
 *  - Texts from objects (strings, char arrays) are printed bounded by their stored length, so that
 *    a text without its NUL is never read beyond its object.
 *  - The structure printers mark the objects they print with the traversal mark in a first walk
 *    and clear the marks again in a second; a failure clears them by brute force.
 *  - The statistics walk every block of object memory once, counting per class into two arrays
 *    of the storage manager's transient area, freed at the end.
 *
 * The module keeps no process state.
 */
#include <torvo/om_print.h>

#include <torvo/clock.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/sm.h>
#include <torvo/tag.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"

namespace {

using Print = OM_print_function;

/* Where a printer writes. */
struct Out {
    // Passed back untouched as the first argument of every print call, so a client may use it to
    // carry its own sink as long as its print function understands it.
    FILE *stream;
    Print print;
};

// Elements a level prints under OM_PRINT_LIMIT_ARRAYS before the "..." line: indices 0 to 9 are
// printed and the cut falls at index 10.
constexpr int kLimitedElements = 10;

/* ---- small readers -------------------------------------------------------------------------- */

template <class T>
T read(const char *address)
{
    // Copying the bytes instead of dereferencing a cast pointer lets the address have any
    // alignment and keeps clear of aliasing rules. T must be trivially copyable, and sizeof T
    // bytes must be readable at the address.
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

// A bare cast with no check: the caller must already know that the pointer leads to an object
// header, normally through OM_valid_pointer.
const OM_object_t *header(const void *object) { return static_cast<const OM_object_t *>(object); }

/* The class record of an object already found valid, or null. */
OM_class_t *class_of(const void *object)
{
    // The id comes from the object and may be damaged, so it indexes the table only after the
    // range test. A slot in range can still hold null, which print_object reports as a deleted
    // class.
    const int id = header(object)->isa;
    return id >= 0 && id < OM_number_of_classes && OM_class_index ? OM_class_index[id] : nullptr;
}

/* A name held in a shared string, bounded by the string's stored length. */
struct Text {
    // Points into the string itself and need not end in a NUL, so it must be printed with its
    // length ("%.*s") and not used after the string is gone.
    const char *chars;
    int length;
};

Text text_of_string(const OM_string_t *s)
{
    // A missing or empty string gives a literal "" and not a null pointer, so callers can hand
    // chars to a print function without a test of their own.
    if (!s || s->number_of_elements <= 0)
        return Text{"", 0};
    const char *chars = const_cast<OM_string_t *>(s)->chars();
    // The stored count is the upper bound and a NUL ends the text earlier. A count of 4 over "abc"
    // and its NUL gives 3; a count of 4 over four characters without a NUL gives 4.
    return Text{chars, int(strnlen(chars, size_t(s->number_of_elements)))};
}

/* The characters of a valid string object (OM_string or OM_utf8_string): its variable part,
   bounded by its element count; empty for an object without a char variable part. */
Text text_of_object(const void *object)
{
    // Goes by the class's variable attribute and not by a class id, so an object of an unexpected
    // class yields either its char part or an empty text, whatever attribute pointed at it.
    const OM_class_t *cls = class_of(object);
    const OM_attribute_t *var = cls ? cls->variable_attribute : nullptr;
    if (!var || var->type != OM_type_char || var->offset < 0)
        return Text{"", 0};
    // OM_string_t serves here just to reach the element count in the object's fixed part; the
    // characters are found through the attribute's offset below.
    const int n = static_cast<const OM_string_t *>(object)->number_of_elements;
    if (n <= 0)
        return Text{"", 0};
    const char *chars = static_cast<const char *>(object) + var->offset;
    return Text{chars, int(strnlen(chars, size_t(n)))};
}

// An attribute without a name gives "", so the result can go straight into a %s or a std::string.
const char *name_of(const OM_attribute_t *att) { return att->name ? att->name->chars() : ""; }
Text class_name(const OM_class_t *cls) { return text_of_string(cls->name); }

// Plain ASCII from space to '~'. Bytes from 0x80 up fail whether char is signed (they are below
// 0x20) or unsigned (they are above 0x7e), so the result does not depend on the platform.
bool printable(char c) { return c >= 0x20 && c < 0x7f; }

/* The class's own attributes, in chain order. */
template <class F>
void for_own_attributes(const OM_class_t *cls, F f)
{
    // Inherited attributes are not on this chain; print_attributes and the layout part of
    // print_class use flat_attributes instead.
    for (const OM_attribute_t *att = cls->attributes; att; att = att->next_attribute)
        f(att);
}

/* ---- one value ----------------------------------------------------------------------------- */

/* What one value printing decides: whether the value is bad and whether it is empty. */
struct Walk {
    Out out;
    // Needed beside the value's address because the meaning of a tag value can depend on the flags
    // in the object's header, see is_tagged_object_tag.
    const void *object; /* the object printed */
    // Its type selects the case in print_value, and its name, dims and strides drive the array
    // walk. It stays the same through all levels of one attribute.
    const OM_attribute_t *att;
};

bool is_tagged_object_tag(const Walk &w)
{
    // True for the tag attribute that the tagged object class itself defines, while the object's
    // OM_tag_flag is clear. The field then holds a plain number, which print_value shows as a SUB
    // FILE ID without checking it as a tag.
    return w.att->id == ATT_tag && w.att->defining_class && w.att->defining_class->id == OM_tagged_object_c &&
           !(header(w.object)->om_flags & OM_tag_flag);
}

/* Prints one value of the walk's attribute at address under the flags. */
void print_value(const Walk &w, const std::string &label, const char *address, int flags)
{
    const bool brief = flags & OM_PRINT_BRIEF, bad_only = flags & OM_PRINT_BAD_ONLY,
               addresses = flags & OM_PRINT_ADDRESSES;
    const char *l = label.c_str();
    const Out &o = w.out;
    /* shown: a bad value always; in bad-only mode nothing else; in brief mode not an empty one. */
    auto shown = [&](bool bad, bool empty) { return bad || (!bad_only && !(brief && empty)); };
    // Most cases work out bad and empty first, leave through shown() if nothing is to be printed,
    // and then choose the wording. For example, an int of 0 is not bad but is empty: it is left
    // out in brief mode, printed in full mode and left out in bad-only mode.
    switch (w.att->type) {
    case OM_type_logical: {
        const int v = read<uint8_t>(address);
        // The byte is read as a number and not as a bool, since any value other than 0 and 1 is
        // damage to be reported. A 2 prints as BAD LOGICAL (2) even in brief and bad-only mode.
        if (!shown(v != 0 && v != 1, v == 0))
            return;
        if (v == 1)
            o.print(o.stream, "%-32s TRUE\n", l);
        else if (v == 0)
            o.print(o.stream, "%-32s FALSE\n", l);
        else
            o.print(o.stream, "%-32s BAD LOGICAL (%d)\n", l, v);
        return;
    }
    case OM_type_char: {
        const char c = read<char>(address);
        if (!shown(false, c == 0))
            return;
        // A control character such as 7 prints as '\007'. A negative one is widened with its sign:
        // the byte 0x80 becomes -128 and prints as '\37777777600'.
        if (printable(c))
            o.print(o.stream, "%-32s '%c'\n", l, c);
        else /* the char as a signed number, as the octal conversion shows it */
            o.print(o.stream, "%-32s '\\%03o'\n", l, unsigned(int(static_cast<signed char>(c))));
        return;
    }
    case OM_type_short: {
        const int v = read<int16_t>(address);
        if (shown(false, v == 0))
            o.print(o.stream, "%-32s %d\n", l, v);
        return;
    }
    case OM_type_int: {
        const int v = read<int32_t>(address);
        if (shown(false, v == 0))
            o.print(o.stream, "%-32s %d\n", l, v);
        return;
    }
    case OM_type_byte: {
        const int v = read<uint8_t>(address);
        if (shown(false, v == 0))
            o.print(o.stream, "%-32s %d\n", l, v);
        return;
    }
    case OM_type_float: {
        /* A signalling NaN is quietened first: comparing or widening it would trap. */
        uint32_t bits = read<uint32_t>(address);
        // An exponent of all ones with a non-zero fraction is a NaN, and the top fraction bit
        // marks it quiet: 0x7F800001 becomes 0x7FC00001. Infinities have a zero fraction and pass
        // unchanged. The work is done on the integer bits, before any float holds the value.
        if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0)
            bits |= 0x00400000u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // Nine significant digits are enough to read back the same float, as seventeen are for a
        // double. Unlike a double, a float that is a NaN or infinite does not count as bad here.
        if (shown(false, v == 0.0f))
            o.print(o.stream, "%-32s %-.9g\n", l, double(v));
        return;
    }
    case OM_type_double: {
        const double v = read<double>(address);
        // Kind 2 is the ordinary case; every other kind counts as bad, denormalised numbers
        // included, and is therefore shown in each mode. The comparison with 0.0 is reached only
        // for kind 2, so a NaN is not compared.
        const int kind = MACH_classify_double(&v);
        if (!shown(kind != 2, kind == 2 && v == 0.0))
            return;
        switch (kind) {
        case 2: o.print(o.stream, "%-32s %-.17g\n", l, v); break;
        case 1: o.print(o.stream, "%-32s -Infinity\n", l); break;
        case 3: o.print(o.stream, "%-32s +Infinity\n", l); break;
        case 4: o.print(o.stream, "%-32s NaN\n", l); break;
        case 5: o.print(o.stream, "%-32s %-.17g (denormalised) \n", l, v); break;
        default: o.print(o.stream, "%-32s ??? %-.17g\n", l, v); break;
        }
        return;
    }
    case OM_type_pointer: {
        const void *p = read<const void *>(address);
        // Worked out before anything behind the pointer is read: the branch that looks at the
        // target's header for a string comes after the illegal one, so a wild pointer is printed
        // but not followed.
        const bool bad = p && !OM_valid_pointer(p);
        if (!shown(bad, !p))
            return;
        if (!p)
            o.print(o.stream, "%-32s NULL\n", l);
        else if (OM_world && p == static_cast<const void *>(OM_world->tombstone))
            o.print(o.stream, "%-32s TOMBSTONE\n", l);
        else if (bad)
            o.print(o.stream, "%-32s ILLEGAL POINTER &%p\n", l, p);
        else if (OM_string_c > 0 && header(p)->isa == OM_string_c) {
            // A pointer to an OM_string shows the text as well as the address. The test that
            // OM_string_c is positive keeps an id that is not set from matching an object's isa.
            const Text t = text_of_object(p);
            o.print(o.stream, "%-32s &%p \"%.*s\"\n", l, p, t.length, t.chars);
        } else
            o.print(o.stream, "%-32s &%p\n", l, p);
        return;
    }
    case OM_type_tag: {
        // One field serves two meanings, so the sub file number is dealt with first; passing it to
        // TAG_allocated_tag would report a sound object as broken.
        const TAG_t tag = read<TAG_t>(address);
        if (is_tagged_object_tag(w)) {
            if (shown(false, tag == 0))
                o.print(o.stream, "%-32s %s %d (0x%x)\n", l, "SUB FILE ID", int(tag), tag);
            return;
        }
        /* A null tag is an empty reference, not a broken one. */
        const bool tombstone = OM_world && tag != NULL_TAG && tag == OM_world->tombstone_tag;
        const bool bad = tag != NULL_TAG && !tombstone && !TAG_allocated_tag(tag);
        if (!shown(bad, tag == NULL_TAG))
            return;
        if (bad)
            o.print(o.stream, "%-32s ILLEGAL TAG %d (0x%x)\n", l, int(tag), tag);
        else if (tombstone)
            o.print(o.stream, "%-32s %s TOMBSTONE_TAG\n", l, "TAG");
        else
            o.print(o.stream, "%-32s %s %d (0x%x)\n", l, "TAG", int(tag), tag);
        return;
    }
    case OM_type_string:
    case OM_type_utf8_string: {
        // Both string types hold a pointer to a string object and differ in the wording alone. The
        // address is printed with the text just under OM_PRINT_ADDRESSES, while a pointer
        // attribute prints it under any flags.
        const bool utf8 = w.att->type == OM_type_utf8_string;
        const void *p = read<const void *>(address);
        const bool bad = p && !OM_valid_pointer(p);
        if (!shown(bad, !p))
            return;
        if (!p) {
            o.print(o.stream, "%-32s NULL\n", l);
        } else if (bad) {
            if (utf8)
                o.print(o.stream, "%-32s ILLEGAL UTF8 STRING POINTER &%p\n", l, p);
            else
                o.print(o.stream, "%-32s ILLEGAL STRING POINTER &%p\n", l, p);
        } else {
            const Text t = text_of_object(p);
            const char *kind = utf8 ? "UTF8 " : "";
            if (addresses)
                o.print(o.stream, "%-32s &%p %s\"%.*s\"\n", l, p, kind, t.length, t.chars);
            else
                o.print(o.stream, "%-32s %s\"%.*s\"\n", l, kind, t.length, t.chars);
        }
        return;
    }
    case OM_type_function: {
        // The value is a pair of pointers, the name first and the function's address right after
        // it. It counts as empty only if both are null, so a name that has no function still shows
        // in brief mode.
        const char *name = read<const char *>(address);
        const void *fn = read<const void *>(address + sizeof(void *));
        if (shown(false, !name && !fn))
            o.print(o.stream, "%-32s FUNCTION \"%s\" &%p\n", l, name ? name : "", fn);
        return;
    }
    case OM_type_u_pointer: {
        // Nothing says what an untyped pointer leads to, so it is neither validated nor followed,
        // and it never counts as bad.
        const void *p = read<const void *>(address);
        if (!shown(false, !p))
            return;
        if (p)
            o.print(o.stream, "%-32s (untyped) &%p\n", l, p);
        else
            o.print(o.stream, "%-32s (untyped) NULL\n", l);
        return;
    }
    case OM_type_qn_tag: {
        const int v = read<int32_t>(address);
        if (!(brief && v == 0))
            o.print(o.stream, "%-32s %d\n", l, v);
        return;
    }
    case OM_type_date: {
        const CLOCK_date d = read<CLOCK_date>(address);
        // Year 0 stands for the null date, which is empty and not bad, so CLOCK_valid_date is
        // asked about other years only.
        const bool null = d.year == 0, valid = !null && CLOCK_valid_date(&d);
        if (!shown(!null && !valid, null))
            return;
        char text[32] = "";
        if (null)
            o.print(o.stream, "%-32s NULL DATE\n", l);
        else if (valid && CLOCK_get_date_string(&d, 1, text) == 0)
            o.print(o.stream, "%-32s %s\n", l, text);
        else
            o.print(o.stream, "%-32s INVALID DATE\n", l);
        return;
    }
    case OM_type_descriptor:
        // Shows the stored address without following it. Brief mode does not drop a null
        // descriptor, since emptiness is not tested here.
        if (!bad_only)
            o.print(o.stream, "%-32s (desc) &%p\n", l, read<const void *>(address));
        return;
    default:
        // Printed whatever the flags say: an unknown type means that the attribute record itself
        // is damaged or of a kind this switch does not know, and the value's size cannot be told.
        o.print(o.stream, "%-32s BAD ATTRIBUTE TYPE %d\n", l, w.att->type);
        return;
    }
}

/* ---- array levels --------------------------------------------------------------------------- */

std::string subscripted(const char *name, const std::vector<int> &subscripts)
{
    // The name "pts" with subscripts {2, 0} becomes "pts[2][0]". No subscripts leave the bare
    // name, as for the outermost variable dimension.
    std::string label = name;
    // The longest subscript, "[-2147483648]", takes 13 characters and its NUL, so 16 bytes hold
    // any int.
    char part[16];
    for (int s : subscripts) {
        std::snprintf(part, sizeof part, "[%d]", s);
        label += part;
    }
    return label;
}

/* The elements of one array level: n of them from values, stride bytes apart; last tells that
   they are values rather than lower levels. */
void print_elements(const Walk &w, const char *values, int n, int stride, int d, bool last,
                    std::vector<int> &subscripts, int flags);

/* Prints dimension d of the walk's attribute, whose elements start at address. */
void print_level(const Walk &w, const char *address, int d, std::vector<int> &subscripts, int flags)
{
    const OM_attribute_t *att = w.att;
    // The caller guarantees 0 <= d < n_dims: print_attributes starts at 0 for an attribute with
    // dimensions, and print_elements goes one deeper only while the level is not the last.
    const int n_dims = OM__n_dims(att);
    const int length = att->dims->values()[d];
    // Bytes from one element of this level to the next. Without a strides array the elements are
    // taken to lie attribute size apart.
    const int stride = att->strides ? att->strides->values()[d] : att->size;
    const bool last = d == n_dims - 1;
    // A length of zero or more is a fixed dimension whose elements lie in place at address; a
    // negative length marks a variable one.
    if (length >= 0) {
        print_elements(w, address, length, stride, d, last, subscripts, flags);
        return;
    }
    /* A variable dimension: the slot holds the array that holds this level's elements. */
    const void *vla = read<const void *>(address);
    const std::string label = subscripted(name_of(att), subscripts);
    const Out &o = w.out;
    // Reported under any flags, and the walk of this level ends here, because nothing behind the
    // pointer can be read.
    if (vla && !OM_valid_pointer(vla)) {
        o.print(o.stream, "%-32s DEREF ILLEGAL POINTER &%p\n", label.c_str(), vla);
        return;
    }
    // With addresses wanted, the line names the array and stops there. Its elements are not
    // entered, so the output stays within the object itself.
    if (flags & OM_PRINT_ADDRESSES) {
        o.print(o.stream, "%-32s DEREF &%p\n", label.c_str(), vla);
        return;
    }
    // Printed for a null array too, which then ends the level: a null slot is an array without
    // elements and no error.
    o.print(o.stream, "%-32s VLA &%p\n", label.c_str(), vla);
    if (!vla)
        return;
    const int id = header(vla)->isa;
    // Raises only with checking switched on. With it off, a bad id makes class_of return null or
    // lets the walk go on with the class found.
    if (MACH__checking_level > 0 && !OM_valid_class_id(id))
        KV_RAISE(580039, "Bad class id %d", id);
    const OM_class_t *vcls = class_of(vla);
    if (!vcls)
        return;
    // The array counts base elements, while this level steps by stride. With size 8 and stride 24
    // each step covers 3 elements, so 12 stored elements make 4 steps. The test that the quotient
    // is positive avoids a division by zero when the stride is smaller than the size.
    int count = static_cast<const OM_int_vla_t *>(vla)->number_of_elements;
    if (stride != att->size && att->size > 0 && stride / att->size > 0)
        count /= stride / att->size;
    // The elements begin right after the fixed part of the array object, whose length is the
    // class's size.
    print_elements(w, static_cast<const char *>(vla) + vcls->size, count, stride, d, last, subscripts, flags);
}

void print_elements(const Walk &w, const char *values, int n, int stride, int d, bool last,
                    std::vector<int> &subscripts, int flags)
{
    const Out &o = w.out;
    if (last && w.att->type == OM_type_char && n >= 0) {
        /* All printable up to the first NUL or the end: one text. */
        int len = 0;
        // Stops at the first NUL, at the first unprintable byte or at the end of the array, so no
        // byte beyond n is read.
        while (len < n && values[len] != 0 && printable(values[len]))
            ++len;
        // Bytes after the NUL are not looked at. If an unprintable byte stopped the scan instead,
        // the text is given up and the loop below prints the chars one by one, each with its own
        // subscript.
        if (len == n || values[len] == 0) {
            if ((flags & OM_PRINT_BRIEF) && len == 0)
                return;
            std::string label = subscripted(name_of(w.att), subscripts);
            char range[40];
            // The range covers the text and not the array: "abc" in a char[8] is labelled [0..2],
            // after any outer subscripts, as in name[1][0..2]. An empty text in full mode gets
            // [0..-1].
            std::snprintf(range, sizeof range, "[%d..%d]", 0, len - 1);
            label += range;
            o.print(o.stream, "%-32s \"%.*s\"\n", label.c_str(), len, values);
            return;
        }
    }
    for (int i = 0; i < n; ++i) {
        // Elements 0 to 9 are already out when this is reached. A char array printed as one text
        // has returned above and is therefore not cut.
        if ((flags & OM_PRINT_LIMIT_ARRAYS) && i == kLimitedElements) {
            o.print(o.stream, "...\n");
            if (!(flags & OM_PRINT_CONTINUE_BAD))
                return;
            // From here on only bad values of this level and of the levels below it are printed.
            // Clearing both limit flags keeps "..." from being printed again further down. flags
            // is this call's own copy, so the next array at the level above starts with the limit
            // intact.
            flags = (flags | OM_PRINT_BAD_ONLY) & ~(OM_PRINT_LIMIT_ARRAYS | OM_PRINT_CONTINUE_BAD);
        }
        // The vector is shared by all levels of the attribute, so each push must be matched by the
        // pop at the end of the step; otherwise every later label would carry extra subscripts.
        subscripts.push_back(i);
        // Widened to 64 bits before multiplying, since stride times index can exceed an int in a
        // large array.
        const char *element = values + int64_t(stride) * i;
        if (last)
            print_value(w, subscripted(name_of(w.att), subscripts), element, flags);
        else
            print_level(w, element, d + 1, subscripts, flags);
        subscripts.pop_back();
    }
}

/* ---- an object ------------------------------------------------------------------------------ */

void print_attributes(const Out &out, const void *object, const OM_class_t *cls, int flags)
{
    // The flat list holds everything to print for an object, with offsets from the object's start.
    // A class that has no list yet gives nothing beyond the line that names the object.
    const OM_pointer_vla_t *flat = cls->flat_attributes;
    if (!flat)
        return;
    const int n = flat->number_of_elements;
    for (int k = 0; k < n; ++k) {
        const auto *att = static_cast<const OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[k]);
        // An attribute without a size occupies no bytes in the object, so there is no value to
        // read.
        if (!att || att->size <= 0)
            continue;
        const Walk w{out, object, att};
        const char *address = static_cast<const char *>(object) + att->offset;
        // Starts empty for each attribute; print_elements and print_level fill it and empty it
        // again as they go.
        std::vector<int> subscripts;
        // The variable part lies inside the object from att->offset on, and its length is the
        // object's own element count. It is printed as a single last level, so chars come out as
        // one text. A count of zero or less prints no element.
        if (att == cls->variable_attribute || att->length < 0) {
            const int count = static_cast<const OM_int_vla_t *>(object)->number_of_elements;
            print_elements(w, address, count, att->size, 0, true, subscripts, flags);
        } else if (OM__n_dims(att) == 0) {
            print_value(w, name_of(att), address, flags);
        } else {
            print_level(w, address, 0, subscripts, flags);
        }
    }
}

// The order of the tests matters, as each makes the next one possible: the pointer is validated
// before the header is read, the isa is range-checked before the class is looked up, and the class
// record is validated before its name and attributes are used. Each failure prints one line and
// ends the call.
void print_object(const Out &out, const void *object, int flags)
{
    if (!object) {
        out.print(out.stream, "OM_print_object passed NULL object\n");
        return;
    }
    if (!OM_valid_pointer(object)) {
        out.print(out.stream, "OM_print_object passed bad pointer to object &%p\n", object);
        return;
    }
    const int id = header(object)->isa;
    // Without OM_world there is no class count to check against, so any isa is reported as bad.
    if (id < 0 || !OM_world || id >= OM_world->number_of_classes) {
        out.print(out.stream, "Object &%p has bad isa field %d\n", object, id);
        return;
    }
    // With checking on, an id that the class module refuses raises an error. With it off the
    // lookup below goes ahead, and an empty slot is reported as a deleted class.
    if (MACH__checking_level > 0 && !OM_valid_class_id(id))
        KV_RAISE(580039, "Bad class id %d", id);
    const OM_class_t *cls = class_of(object);
    if (!cls) {
        out.print(out.stream, "Object &%p appears to be an instance of deleted class id %d\n", object, id);
        return;
    }
    if (!OM_valid_pointer(cls)) {
        out.print(out.stream, "Object &%p appears to be an instance of corrupted class &%p\n", object,
                  static_cast<const void *>(cls));
        return;
    }
    const Text name = class_name(cls);
    out.print(out.stream, "Object &%p is an instance of %.*s\n", object, name.length, name.chars);
    print_attributes(out, object, cls, flags);
    out.print(out.stream, "\n");
}

FILE *log_stream()
{
    // Falls back to stderr when no system log is open, so callers can use the result without a
    // test.
    FILE *log = ERROR_ask_system_log_stream();
    return log ? log : stderr;
}

void print_object_to_log(const void *object, int flags)
{
    FILE *log = log_stream();
    print_object(Out{log, std::fprintf}, object, flags);
    // Diagnostics are often wanted just before a failure; flushing gets the text out of the stdio
    // buffer even if the process ends abruptly afterwards.
    std::fflush(log);
}

/* ---- classes -------------------------------------------------------------------------------- */

/* The length of the line "Class <name>": the name's stored length (its NUL counted) + 5. */
size_t underline_length(const OM_class_t *cls)
{
    // "Class " has 6 characters, and the NUL in the stored count supplies the sixth: a 6-letter
    // name is stored as 7, and 7 + 5 = 12 is the length of the whole line. A missing name counts
    // as 1 and gives 6.
    const int stored = cls->name ? cls->name->number_of_elements : 1;
    return size_t(stored > 0 ? stored : 1) + 5;
}

const OM_class_t *printable_class(int class_id)
{
    // The id comes from the client. An invalid one raises when checking is on; otherwise the
    // callers print nothing if no class record is found.
    if (MACH__checking_level > 0 && !OM_valid_class_id(class_id))
        KV_RAISE(580039, "Bad class id %d", class_id);
    return OM__class_record(class_id);
}

/* "Has superclasses:" and "Has loaded subclasses:" with one count of names over both. */
void print_class_links(const Out &o, const OM_class_t *cls, bool with_subclasses)
{
    // Shared by both lists, so the line breaks depend on the total. After 3 superclasses, the
    // subclass list breaks before its third name, when the count reaches 5.
    int count = 0;
    auto name = [&](const OM_class_t *c, int indent) {
        // A break falls before every fifth further name and not before the first. The %*s with an
        // empty text prints just the indent.
        if (count > 0 && count % 5 == 0)
            o.print(o.stream, "\n%*s", indent, "");
        const Text t = c ? class_name(c) : Text{"", 0};
        o.print(o.stream, " %.*s", t.length, t.chars);
        ++count;
    };
    if (cls->superclass_links) {
        o.print(o.stream, "Has superclasses:");
        for (const OM_class_link_t *k = cls->superclass_links; k; k = k->next_superclass_link)
            name(k->superclass, 15);
        o.print(o.stream, "\n");
    }
    if (with_subclasses && cls->subclass_links) {
        o.print(o.stream, "Has loaded subclasses:");
        for (const OM_class_link_t *k = cls->subclass_links; k; k = k->next_subclass_link)
            name(k->subclass, 22);
        o.print(o.stream, "\n");
    }
}

void print_inheritance_words(const Out &o, const OM_class_t *cls)
{
    // The class stores the exceptions: the bits say that it cannot be inherited or instantiated,
    // so a clear bit gives the positive word.
    o.print(o.stream, "%s ", (cls->properties & OM_class_prop_uninheritable) ? "Uninheritable" : "Inheritable");
    o.print(o.stream, "%s\n", (cls->properties & OM_class_prop_uninstantiable) ? "Uninstantiable" : "Instantiable");
}

struct Word {
    // Tested against the properties word. The tables are walked from front to back, so their order
    // is the order of the words in the output.
    int bit;
    const char *text;
};
constexpr Word kClassWords[] = {{OM_class_prop_vesk, "Stored in VESK\n"}, {OM_class_prop_private, "Private\n"},
                                {OM_class_prop_instantiated, "Instantiated\n"}, {OM_class_prop_any_null, "Any Null\n"},
                                {OM_class_prop_any_empty, "Any Empty\n"}};
constexpr Word kAttributeWords[] = {
    {OM_prop_transient, "Transient "},     {OM_prop_classvar, "Classvar "},
    {OM_prop_unique, "Unique "},           {OM_prop_null_valid, "Null_Valid "},
    {OM_prop_large_array, "Large_Array "}, {OM_prop_deref, "Deref "},
    {OM_prop_not_freeze, "Not_Freeze "},   {OM_prop_read_public, "Read_Public "},
    {OM_prop_write_public, "Write_Public "}, {OM_prop_subobject, "SubObject "},
    {OM_prop_two_way, "Two-Way "}};

/* The value of a limit of a constrained attribute, from its value object's "value". */
void print_constraint_value(const Out &o, const void *value)
{
    // A limit is an object in its own right, so its pointer is validated before its class is read.
    // The attribute is then looked up in that class to find where the value lies; without it there
    // is nothing to decode.
    const OM_class_t *cls = value && OM_valid_pointer(value) ? class_of(value) : nullptr;
    const OM_attribute_t *att = cls ? OM__lookup_attribute(cls, ATT_value) : nullptr;
    if (!att) {
        o.print(o.stream, ">>> Unknown value <<<");
        return;
    }
    const char *address = static_cast<const char *>(value) + att->offset;
    // The class of the value object, and not the type of the constrained attribute, decides how
    // the bytes are read.
    const int id = cls->id;
    if (id == OM_int_value_c) {
        o.print(o.stream, "%d", read<int32_t>(address));
    } else if (id == OM_char_value_c) {
        const char c = read<char>(address);
        if (printable(c))
            o.print(o.stream, "'%c'", c);
        else
            o.print(o.stream, "\\%03o", unsigned(int(static_cast<signed char>(c))));
    } else if (id == OM_string_value_c) {
        const void *s = read<const void *>(address);
        // A null or illegal string pointer prints as "" here, without the error wording that
        // print_value uses.
        const Text t = s && OM_valid_pointer(s) ? text_of_object(s) : Text{"", 0};
        o.print(o.stream, "\"%.*s\"", t.length, t.chars);
    } else if (id == OM_real_value_c) {
        o.print(o.stream, "%-.17g", read<double>(address));
    } else if (id == OM_logical_value_c) {
        o.print(o.stream, "%s", read<uint8_t>(address) ? "True" : "False");
    } else if (id == OM_date_value_c) {
        const CLOCK_date d = read<CLOCK_date>(address);
        // Starts empty so that a date which cannot be converted prints as nothing, since the
        // conversion's result is not tested.
        char text[32] = "";
        CLOCK_get_date_string(&d, 1, text);
        o.print(o.stream, "%s", text);
    } else {
        o.print(o.stream, ">>> Unknown value <<<");
    }
}

void print_int_array(const Out &o, const OM_int_vla_t *a, const char *format)
{
    if (!a)
        return;
    // The format must take exactly one int, and it is applied to each element with no separator:
    // dimensions 3 and 4 print as [3][4].
    const int32_t *v = const_cast<OM_int_vla_t *>(a)->values();
    for (int i = 0; i < a->number_of_elements; ++i)
        o.print(o.stream, format, v[i]);
}

void print_attribute_row(const Out &o, const OM_attribute_t *att)
{
    // The widths go with the heading line in print_class and must be changed together with it.
    o.print(o.stream, "%-27s %-3d %-10s", name_of(att), att->id, OM_ask_type_string(att->type));
    o.print(o.stream, "%-7d %-5d", att->length, att->size);
    if (att->dims) {
        print_int_array(o, att->dims, "[%d]");
        o.print(o.stream, " ");
    }
    if (att->strides) {
        o.print(o.stream, "Stride ");
        print_int_array(o, att->strides, "[%d]");
        o.print(o.stream, " ");
    }
    // The classes that the reference may point to, printed as ->(a,b). A null entry prints no name
    // but keeps its comma, so the positions can still be counted.
    if (const OM_pointer_vla_t *pc = att->pointer_classes) {
        o.print(o.stream, "->(");
        for (int i = 0; i < pc->number_of_elements; ++i) {
            const auto *c = static_cast<const OM_class_t *>(const_cast<OM_pointer_vla_t *>(pc)->values()[i]);
            const Text t = c ? class_name(c) : Text{"", 0};
            o.print(o.stream, i ? ",%.*s" : "%.*s", t.length, t.chars);
        }
        o.print(o.stream, ") ");
    }
    for (const Word &w : kAttributeWords)
        if (att->properties & w.bit)
            o.print(o.stream, "%s", w.text);
    // The limits exist only in the larger record of a constrained attribute, so the cast is valid
    // only after the attribute's own isa has been compared. The positive test keeps a class id
    // that is not set from matching.
    if (OM_constrained_attribute_c > 0 && att->isa == OM_constrained_attribute_c) {
        const auto *c = reinterpret_cast<const OM_constrained_attribute_t *>(att);
        const struct {
            const char *tag;
            const OM_value_s *value;
        } limits[] = {{"IV: ", c->initial_value}, {"LB: ", c->lower_bound}, {"UB: ", c->upper_bound}};
        for (const auto &limit : limits) {
            if (!limit.value)
                continue;
            o.print(o.stream, "%s", limit.tag);
            print_constraint_value(o, limit.value);
            o.print(o.stream, " ");
        }
    }
    o.print(o.stream, "\n");
}

void print_class(const Out &o, int class_id)
{
    const OM_class_t *cls = printable_class(class_id);
    if (!cls)
        return;
    const Text name = class_name(cls);
    o.print(o.stream, "Class %.*s\n", name.length, name.chars);
    // The rule has the length of the line above it, see underline_length.
    o.print(o.stream, "%s\n\n", std::string(underline_length(cls), '=').c_str());
    print_class_links(o, cls, true);
    const OM_attribute_t *var = cls->variable_attribute;
    // The variable attribute carries a negative length, and the minus sign turns the product into
    // bytes for each element: a length of -3 with size 8 gives 24. A class without a variable part
    // shows 0.
    o.print(o.stream, "Size: %d, Alignment: %d, Element size: %d, State: %d\n", cls->size, cls->alignment,
            var ? -(var->length * var->size) : 0, cls->state);
    o.print(o.stream, "Id: %d, Level: %d, Index: %d, Definition: &%p\n", cls->id, cls->level, cls->index,
            static_cast<const void *>(cls));
    print_inheritance_words(o, cls);
    for (const Word &w : kClassWords)
        if (cls->properties & w.bit)
            o.print(o.stream, "%s", w.text);
    o.print(o.stream, "\n");
    if (!cls->attributes) {
        o.print(o.stream, "Class has no attributes defined\n");
    } else {
        o.print(o.stream, "Attributes belonging to this class\n");
        o.print(o.stream, "Name                        Id  Type     Length  Size  Properties\n");
        o.print(o.stream, "%s\n", std::string(65, '=').c_str());
        // Lists the class's own attributes; the complete layout further down includes the
        // inherited ones.
        for_own_attributes(cls, [&](const OM_attribute_t *att) { print_attribute_row(o, att); });
    }
    o.print(o.stream, "\n");
    // The flat list and the pointer tables are part of the initialised state, so the report ends
    // here for a class that has not reached it.
    if (!(cls->state & OM_class_state_initialised)) {
        o.print(o.stream, "Class not initialised yet\n");
        o.print(o.stream, "\n");
        return;
    }
    o.print(o.stream, "Complete layout of all attributes: \n");
    if (const OM_pointer_vla_t *flat = cls->flat_attributes) {
        void *const *entries = const_cast<OM_pointer_vla_t *>(flat)->values();
        // Two columns, filled downwards: 5 entries give 3 rows, pairing 0 with 3 and 1 with 4 and
        // leaving 2 alone. Rounding up puts the odd entry in the left column.
        const int n = flat->number_of_elements, rows = (n + 1) / 2;
        auto entry = [&](int k) {
            const auto *att = static_cast<const OM_attribute_t *>(entries[k]);
            o.print(o.stream, "%4d: %-32s ", att ? att->offset : 0, att ? name_of(att) : "");
        };
        for (int r = 0; r < rows; ++r) {
            entry(r);
            if (r + rows < n)
                entry(r + rows);
            o.print(o.stream, "\n");
        }
    }
    const OM_int_vla_t *offsets = cls->pointer_offsets, *props = cls->pointer_properties;
    if (offsets) {
        // Offsets and properties are parallel arrays, printed in pairs of lines of up to ten so
        // that each property stands under its offset. 12 entries give one pair of lines with 10
        // and one with 2.
        const int32_t *ov = const_cast<OM_int_vla_t *>(offsets)->values();
        const int32_t *pv = props ? const_cast<OM_int_vla_t *>(props)->values() : nullptr;
        const int n = offsets->number_of_elements, np = props ? props->number_of_elements : 0;
        for (int g = 0; g < n; g += 10) {
            o.print(o.stream, "Pointer Offsets:    ");
            for (int i = g; i < n && i < g + 10; ++i)
                o.print(o.stream, " %4d", ov[i]);
            o.print(o.stream, "\n");
            o.print(o.stream, "Pointer Properties: ");
            // The properties can be absent or fewer than the offsets. The bound np then leaves the
            // rest of the line blank, and pv is not touched when it is null, because np is 0.
            for (int i = g; i < n && i < g + 10; ++i)
                if (i < np)
                    o.print(o.stream, " %4d", pv[i]);
            o.print(o.stream, "\n");
        }
    }
    o.print(o.stream, "\n");
}

// Typed pointers and tags count as references; strings, untyped pointers and descriptors do not,
// so they have no row in the reference table.
bool is_reference(const OM_attribute_t *att) { return att->type == OM_type_pointer || att->type == OM_type_tag; }

void print_class_refs(const Out &o, int class_id)
{
    const OM_class_t *cls = printable_class(class_id);
    if (!cls)
        return;
    // A first pass over the attributes, made before any output: a class with no references of its
    // own prints nothing at all, not even its heading. Inherited references do not count.
    bool any = false;
    for_own_attributes(cls, [&](const OM_attribute_t *att) { any = any || is_reference(att); });
    if (!any)
        return;
    const Text name = class_name(cls);
    o.print(o.stream, "%s\n", std::string(93, '=').c_str());
    o.print(o.stream, "Class %.*s\n", name.length, name.chars);
    o.print(o.stream, "%s", std::string(underline_length(cls), '-').c_str());
    o.print(o.stream, "\n\n");
    print_class_links(o, cls, false);
    print_inheritance_words(o, cls);
    o.print(o.stream, "\n");
    o.print(o.stream, "Name                       Type            Transient Update Delete Traverse    Inter\n");
    o.print(o.stream, "%s\n", std::string(89, '-').c_str());
    for_own_attributes(cls, [&](const OM_attribute_t *att) {
        if (!is_reference(att))
            return;
        // Each property fills a field of fixed width and prints blanks when it is absent, so the
        // later columns keep their place. A changed word needs the same change in its blanks and
        // in the heading.
        const int p = att->properties;
        o.print(o.stream, "%-27s", name_of(att));
        o.print(o.stream, "%s", (p & OM_prop_two_way) ? "two_way " : "one_way ");
        o.print(o.stream, "%-8s", OM_ask_type_string(att->type));
        o.print(o.stream, "%s", (p & OM_prop_transient) ? "transient " : "          ");
        o.print(o.stream, "%s", (p & OM_prop_notify) ? "notify " : "       ");
        o.print(o.stream, "%s", (p & OM_prop_allow) ? "allow  " : "       ");
        const bool del = p & OM_prop_delete, xfer = p & OM_prop_transfer;
        // Both bits share one column of 12 characters, so each of the four combinations is padded
        // to that length.
        o.print(o.stream, "%s", del && xfer ? "delete xfer " : del ? "delete      " : xfer ? "xfer        " : "            ");
        if (p & OM_prop_inter_file)
            o.print(o.stream, "inter_file");
        if (p & OM_prop_inter_part)
            o.print(o.stream, "inter_part");
        o.print(o.stream, "\n");
    });
    o.print(o.stream, "\n\n\n");
}

/* ---- structures ----------------------------------------------------------------------------- */

struct StructureWalk {
    Out out;
    // Null and unused when file is false.
    const OM_root_object_s *root; /* for a file structure: objects of other roots are pruned */
    // Chooses between following every reference and staying within one root object.
    bool file;
};

bool other_file(const StructureWalk &w, void *object)
{
    // Objects that are not storable are followed in every case, because there is no root to
    // compare for them. The derivation test has to come before OM_ask_root_object for the same
    // reason.
    if (!w.file || OM_storable_object_c <= 0)
        return false;
    const OM_class_t *cls = class_of(object);
    if (!cls || !OM__derives_from(cls, OM_storable_object_c))
        return false;
    return OM_ask_root_object(object) != w.root;
}

kv_logical mark_and_print(void *object, void *data)
{
    // Returning 1 tells the traversal not to go on through this object. An object already marked
    // is turned away, which ends cycles and prints a shared object once.
    auto *w = static_cast<StructureWalk *>(data);
    auto *h = static_cast<OM_object_t *>(object);
    if ((h->om_flags & OM_visit_flag) || other_file(*w, object))
        return 1;
    // Set before printing, so that an object whose printing fails is still marked and counted, and
    // the second walk can find it. The flag and the global count must change together, here and in
    // unmark.
    h->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
    print_object(w->out, object, OM_PRINT_BRIEF);
    return 0;
}

kv_logical unmark(void *object, void *data)
{
    auto *w = static_cast<StructureWalk *>(data);
    auto *h = static_cast<OM_object_t *>(object);
    // The mirror image of mark_and_print: it follows marked objects and stops at unmarked ones. It
    // has to prune other files by the same test, so that it covers the same objects as the first
    // walk.
    if (!(h->om_flags & OM_visit_flag) || other_file(*w, object))
        return 1;
    // The complement is computed as an int, so it is cut back to the 16 bits of the flags.
    h->om_flags &= uint16_t(~OM_visit_flag);
    --OM__number_of_traversal_marks;
    return 0;
}

/* Prints every object reachable from the object (within its file for a file walk); false when a
   walk failed, with every mark cleared all the same. */
bool print_reachable(StructureWalk &w, void *object)
{
    // Marks left over from an earlier walk would make the first walk skip those objects unprinted,
    // so they are cleared before starting.
    if (!OM_validate_traversal())
        OM_recover_from_traversal_fail(1);
    // Each walk has its own catch, so an error while printing does not keep the second walk from
    // clearing the marks.
    const bool printed = kv::catch_errors([&] { OM_traverse(object, mark_and_print, 0, &w); }) == 0;
    const bool cleared = kv::catch_errors([&] { OM_traverse(object, unmark, 0, &w); }) == 0;
    // Taken when the second walk failed or left the marks inconsistent. It repairs the marks but
    // does not change the result, so the caller still learns of a failed walk.
    if (!cleared || !OM_validate_traversal())
        OM_recover_from_traversal_fail(0);
    return printed && cleared;
}

/* ---- statistics ----------------------------------------------------------------------------- */

constexpr int kHistogram = 64;

/* Per-class arrays from the transient area, freed when the scan ends (also by an error). */
struct ClassCounts {
    // Both arrays are indexed by class id and hold the number of objects and their bytes.
    unsigned long *counts = nullptr;
    unsigned long *bytes = nullptr;
    explicit ClassCounts(int n)
    {
        // At least one element is allocated, so a session without classes does not ask for a block
        // of size zero.
        const int size = int(sizeof(unsigned long)) * (n > 0 ? n : 1);
        counts = static_cast<unsigned long *>(SM_alloc(size));
        bytes = static_cast<unsigned long *>(SM_alloc(size));
        std::memset(counts, 0, size_t(size));
        std::memset(bytes, 0, size_t(size));
    }
    ~ClassCounts()
    {
        SM_free(bytes);
        SM_free(counts);
    }
    // A copy would own the same two blocks and free them a second time.
    ClassCounts(const ClassCounts &) = delete;
    ClassCounts &operator=(const ClassCounts &) = delete;
};

void print_statistics(const Out &o)
{
    OM_statistics_t s;
    // Asked for before the working arrays below are allocated and before the scan, so the figures
    // describe object memory as the caller left it.
    OM_ask_statistics(&s);
    o.print(o.stream, "\n   Object Manager Statistics\n");
    o.print(o.stream, "===============================\n");
    o.print(o.stream, "nbytes_in_use:               %lu\n", s.nbytes_in_use);
    o.print(o.stream, "nbytes_with_overhead:        %lu\n", s.nbytes_with_overhead);
    o.print(o.stream, "nbytes_from_os:              %lu\n", s.nbytes_from_os);
    o.print(o.stream, "nbytes_from_os_for_rollback: %lu\n", s.nbytes_from_os_for_rollback);
    o.print(o.stream, "n_rollmarks_set:             %d\n", s.n_rollmarks_set);
    o.print(o.stream, "n_rollbacks_done:            %d\n", s.n_rollbacks_done);
    o.print(o.stream, "n_rollbacks_possible:        %d\n", s.n_rollbacks_possible);
    o.print(o.stream, "n_allocs:                    %lu\n", s.n_allocs);
    o.print(o.stream, "n_frees:                     %lu\n", s.n_frees);
    o.print(o.stream, "\n      PER-CLASS STATISTICS\n\n");

    // Taken once, because the arrays are sized by it; the scan and the report both use this bound.
    const int n_classes = OM_number_of_classes;
    ClassCounts per_class(n_classes);
    unsigned long histogram[kHistogram] = {};
    unsigned long free_blocks = 0, vlas = 0, pow2 = 0, chunked = 0, entries_used = 0, unused_bytes = 0;
    int entries_unused = 0;
    const int align = MACH_max_alignment > 0 ? MACH_max_alignment : 8;

    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 2);
    while (void *block = OM__next_object_iterator(&it)) {
        const OM_object_t *h = header(block);
        if (h->isa == OM_not_in_use) {
            /* The block's whole length; a free stub is a stub slot, its other words unused. */
            const int length = (h->om_flags & OM_stub_flag) ? om::kStubSize
                                                              : OM__free_space_size(block) + om::kTrailerBytes;
            // The unit is the alignment: with 8, a block of 48 bytes goes to entry 6. Entry 63
            // takes every block of 504 bytes or more, and the clamp at 0 keeps a negative length
            // from indexing before the array.
            const int entry = length / align;
            ++histogram[entry < 0 ? 0 : entry > kHistogram - 1 ? kHistogram - 1 : entry];
            ++free_blocks;
            continue;
        }
        const int id = h->isa;
        // The id is about to index the counting arrays, so one outside them, or one without a
        // class, ends the statistics with an internal error.
        if (id < 0 || id >= n_classes || !OM_class_index[id])
            KV_INTERNAL("Invalid id %d found in scan", id);
        const OM_class_t *cls = OM_class_index[id];
        ++per_class.counts[id];
        per_class.bytes[id] += unsigned(OM__sizeof_object(block));
        if (const OM_attribute_t *var = cls->variable_attribute) {
            ++vlas;
            // As bools these add exactly 0 or 1 to the totals below, which the raw flag bits would
            // not.
            const bool in_pow2 = h->om_flags & OM_pow2_flag, in_chunks = h->om_flags & OM_chunked_flag;
            pow2 += in_pow2;
            chunked += in_chunks;
            const int used = static_cast<const OM_int_vla_t *>(block)->number_of_elements;
            entries_used += unsigned(used);
            // Spare room is looked for only in these two modes; other arrays are counted as fully
            // used. With 16 entries allocated, 10 used and a size of 4, this adds 6 entries and 24
            // bytes.
            if (in_pow2 || in_chunks) {
                const int spare = OM__vla_allocated_length(block) - used;
                entries_unused += spare;
                unused_bytes += (unsigned long)(long(spare) * var->size);
            }
        }
    }

    unsigned long objects = 0, total = 0;
    for (int id = 0; id < n_classes; ++id) {
        if (!per_class.counts[id])
            continue;
        const OM_class_t *cls = OM_class_index[id];
        const Text name = cls ? class_name(cls) : Text{"", 0};
        // Copied so that the padded %-32s gets a text that ends in a NUL at the bounded length.
        const std::string label(name.chars, size_t(name.length));
        o.print(o.stream, "%-32s: %8lu   ( total %8lu bytes )\n", label.c_str(), per_class.counts[id],
                per_class.bytes[id]);
        objects += per_class.counts[id];
        total += per_class.bytes[id];
    }
    o.print(o.stream, "There are %lu VLAs of which %lu are in 'power of two mode' and %lu are 'chunked'\n", vlas,
            pow2, chunked);
    o.print(o.stream, "%lu VLAs entries are in use and %d are not in use (%lu unused bytes)\n", entries_used,
            entries_unused, unused_bytes);
    o.print(o.stream, "Number of free blocks   : %lu\n", free_blocks);
    o.print(o.stream, "Total number of objects : %lu\n", objects);
    o.print(o.stream, "Total size              : %lu\n", total);
    // A cross-check of two independent sources: the objects met in the scan against the
    // allocations less the frees counted by the object manager.
    if (objects != s.n_allocs - s.n_frees)
        o.print(o.stream, "**** WARNING: object count mismatch\n");

    o.print(o.stream, "Free size distribution:\n");
    int on_line = 0;
    for (int e = 0; e < kHistogram; ++e) {
        if (!histogram[e])
            continue;
        if (on_line)
            o.print(o.stream, ", ");
        // The last entry is open-ended and is printed as such, for example "504...:" with an
        // alignment of 8; the others show the smallest length they hold.
        if (e == kHistogram - 1)
            o.print(o.stream, "%3d...: %lu", e * align, histogram[e]);
        else
            o.print(o.stream, "%3d: %5lu", e * align, histogram[e]);
        // Eight entries to a line. Resetting the count also suppresses the comma before the first
        // entry of the next line.
        if (++on_line == 8) {
            o.print(o.stream, "\n");
            on_line = 0;
        }
    }
    // Ends a line that is only partly filled; a full one has already been ended in the loop.
    if (on_line)
        o.print(o.stream, "\n");
}

} // namespace

/* Object memory's diagnostics (an object before a refused write, the statistics of a failed
   allocation) go to the system log through the printers. */
void OM__print_diagnostics(int what, const void *object)
{
    // Any other value of what selects the statistics, and object is then not looked at.
    if (what == OM__print_full_object) {
        print_object_to_log(object, 0);
        return;
    }
    FILE *log = log_stream();
    print_statistics(Out{log, std::fprintf});
    std::fflush(log);
}

extern "C" {

KV_API void OM__print_object_with_flags(FILE *stream, OM_print_function print, const void *object, int flags)
{
    // print_object can raise for a bad class id, so it runs inside kv::boundary, as do the
    // printers behind the other C entry points.
    kv::boundary([&] { print_object(Out{stream, print}, object, flags); });
}

KV_API void OM_print_object(const void *object) { OM__print_object_with_flags(stdout, std::fprintf, object, 1); }

KV_API void OM_print_object_in_full(const void *object)
{
    OM__print_object_with_flags(stdout, std::fprintf, object, 0);
}

KV_API void OM_print_tagged_object(TAG_t tag)
{
    kv::boundary([&] {
        void *object = nullptr;
        // A bad tag leaves object null, so the message here is followed by print_object's own line
        // about a NULL object. The tag is turned into a pointer only once it is known to be
        // allocated.
        if (tag == NULL_TAG || !TAG_allocated_tag(tag))
            std::printf("OM_print_tagged_object passed bad tag %u\n", tag);
        else
            object = TAG_ask_pointer_of_tag(tag);
        print_object(Out{stdout, std::fprintf}, object, OM_PRINT_BRIEF);
    });
}

KV_API void OM_custom_print_object(FILE *stream, OM_print_function print, const void *object)
{
    OM__print_object_with_flags(stream, print, object, OM_PRINT_BRIEF);
}

KV_API void OM_custom_print_object_in_full(FILE *stream, OM_print_function print, const void *object)
{
    OM__print_object_with_flags(stream, print, object, 0);
}

KV_API void OM_error_print_object(const void *object)
{
    kv::boundary([&] { print_object_to_log(object, OM_PRINT_BRIEF); });
}

KV_API void OM_error_print_object_in_full(const void *object)
{
    kv::boundary([&] { print_object_to_log(object, 0); });
}

KV_API void OM__error_print_bad_object(const void *object)
{
    kv::boundary([&] {
        // The first ten elements of each array level are printed briefly, and after them just the
        // bad ones, so a large damaged array does not flood the log but its bad values still
        // appear.
        print_object_to_log(object, OM_PRINT_BRIEF | OM_PRINT_LIMIT_ARRAYS | OM_PRINT_CONTINUE_BAD);
    });
}

KV_API void OM__debug_print_object(const void *object)
{
    // With addresses on, variable dimensions show their array's address and are not entered.
    OM__print_object_with_flags(stdout, std::fprintf, object, OM_PRINT_BRIEF | OM_PRINT_ADDRESSES);
}

KV_API void OM_print_class(int class_id) { OM_custom_print_class(stdout, std::fprintf, class_id); }

KV_API void OM_custom_print_class(FILE *stream, OM_print_function print, int class_id)
{
    kv::boundary([&] { print_class(Out{stream, print}, class_id); });
}

KV_API void OM_custom_print_class_refs(FILE *stream, OM_print_function print, int class_id)
{
    kv::boundary([&] { print_class_refs(Out{stream, print}, class_id); });
}

KV_API void OM_print_structure(const void *object)
{
    kv::boundary([&] {
        StructureWalk w{Out{stdout, std::fprintf}, nullptr, false};
        // The const is cast away because the walks set and clear the mark in each object's header.
        // The objects must therefore be writable, though they end with the mark clear.
        if (!print_reachable(w, const_cast<void *>(object)))
            KV_RAISE(580127, "OM_print_structure failed in traversal - see log file for details");
    });
}

KV_API void OM_print_file_structure(const void *object)
{
    OM_custom_print_file_structure(stdout, std::fprintf, object);
}

KV_API void OM_custom_print_file_structure(FILE *stream, OM_print_function print, const void *object)
{
    kv::boundary([&] {
        // The root of the starting object defines the file: storable objects with a different root
        // are neither printed nor followed.
        StructureWalk w{Out{stream, print}, OM_ask_root_object(object), true};
        if (!print_reachable(w, const_cast<void *>(object)))
            KV_RAISE(0, "Traversing the objects failed");
    });
}

KV_API void OM_print_statistics(void) { OM_custom_print_statistics(stdout, std::fprintf); }

KV_API void OM_custom_print_statistics(FILE *stream, OM_print_function print)
{
    kv::boundary([&] { print_statistics(Out{stream, print}); });
}

} // extern "C"
