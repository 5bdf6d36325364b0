// The object file reader against the golden files of the independent Python model of the format
// (om_file_oracle.py, reader scenes): files written as other machines write them (this machine's
// form, big-endian, compact, compact with VAX and with IBM-style reals, 8-bit text converted to
// a code set, text in EBCDIC) are read by OM_read_file and every value found is compared with
// what the model says the file holds (its mode "expect", derived from the scene it wrote). Then
// the checks of corrupt subobjects and the printout of a failed read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_codeset.h>
#include <torvo/om_file.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "tools/kv_fs_support.h"
#include "tools/kv_test_support.h"
#include "tools/om_golden_model.h"

namespace {

using kvtest::raised;

std::string oracle() { return kvtest::staged(std::string(KV_TEST_DATA_DIR) + "/../om_file_oracle.py"); }
std::string golden_path(const std::string &name) { return kvtest::data_file("om_read_golden_" + name + ".om"); }

std::string hex_of(const void *bytes, size_t n)
{
    static const char *digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<const unsigned char *>(bytes)[i];
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

template <class T>
T at(const char *address)
{
    T v;
    std::memcpy(&v, address, sizeof v);
    return v;
}

/* What the model says a golden file holds. */
struct Expectation {
    struct Object {
        std::string cls;
        long long sub_file_id = -1; /* -1: untagged */
    };
    std::map<int, Object> objects;
    std::vector<std::string> values;            /* "PATH VALUE", in the file's order */
    std::map<int, long long> offsets;           /* label -> where its data starts */
    std::vector<std::pair<int, long long>> subobject_indexes; /* (label, position) */
    std::vector<std::pair<int, long long>> variable_flags;    /* (label, position) */
};

Expectation expect(const std::string &name)
{
    int status = 0;
    const std::string text = kvtest::run_program({"/usr/bin/python3", oracle(), "expect", name}, &status);
    EXPECT_EQ(status, 0) << text;
    Expectation e;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string first;
        w >> first;
        if (first == "object") {
            int label;
            std::string cls, sub;
            w >> label >> cls >> sub;
            e.objects[label] = {cls, sub == "-" ? -1 : std::stoll(sub)};
        } else if (first == "offset") {
            int label;
            long long position;
            w >> label >> position;
            e.offsets[label] = position;
        } else if (first == "subobject-index") {
            int label;
            long long position;
            w >> label >> position;
            e.subobject_indexes.emplace_back(label, position);
        } else if (first == "variable-flag") {
            int label;
            long long position;
            w >> label >> position;
            e.variable_flags.emplace_back(label, position);
        } else if (!line.empty()) {
            e.values.push_back(line);
        }
    }
    return e;
}

/* The values of the objects read, in the model's notation: attribute by attribute in the
   class's flat order, through subobjects and arrays. Objects of this file are named by label:
   tagged ones by their sub file ids, untagged ones (gold_plain) by their serial, which the model
   sets to the label. */
class Dump {
public:
    Dump(TAG_file_t *file, const Expectation &e, int plain) : file_(file), plain_(plain)
    {
        for (const auto &[label, o] : e.objects)
            if (o.sub_file_id >= 0)
                label_of_sub_[uint32_t(o.sub_file_id)] = label;
    }

    /* The lines of every object, labels in order; a label whose object is missing gives one
       line saying so. */
    std::vector<std::string> all(const Expectation &e)
    {
        std::map<int, std::vector<std::string>> by_label;
        for (const auto &[label, o] : e.objects) {
            if (o.sub_file_id < 0)
                continue;
            const TAG_t tag = TAG_ask_tag_of_handle_info_tol(file_, uint32_t(o.sub_file_id));
            const void *object = tag ? TAG_ask_pointer_of_tag(tag) : nullptr;
            if (!object) {
                by_label[label].push_back(std::to_string(label) + " missing");
                continue;
            }
            EXPECT_STREQ(OM_ask_class_name(head(object)->isa), o.cls.c_str()) << label;
            object_lines(std::to_string(label), object, by_label[label]);
        }
        for (const auto &[label, o] : e.objects) {
            if (o.sub_file_id >= 0)
                continue;
            const auto found = plains_.find(label);
            if (found == plains_.end()) {
                by_label[label].push_back(std::to_string(label) + " missing");
                continue;
            }
            object_lines(std::to_string(label), found->second, by_label[label]);
        }
        std::vector<std::string> lines;
        for (auto &[label, l] : by_label)
            lines.insert(lines.end(), l.begin(), l.end());
        return lines;
    }

private:
    static OM_object_t *head(const void *o) { return static_cast<OM_object_t *>(const_cast<void *>(o)); }

    std::string file_object(TAG_t tag)
    {
        const auto found = label_of_sub_.find(TAG_ask_sub_file_id_of_tag(tag));
        return found == label_of_sub_.end() ? "unknown tag" : "label " + std::to_string(found->second);
    }

    std::string elsewhere(const char *what, TAG_t tag)
    {
        return std::string(what) + " " + TAG_ask_filename_of_file_id(TAG_ask_file_id_of_tag(tag)) + " " +
               std::to_string(TAG_ask_sub_file_id_of_tag(tag));
    }

    std::string pointer(const void *p)
    {
        if (!p)
            return "null";
        if (p == OM_world->tombstone)
            return "tomb";
        const int cid = head(p)->isa;
        if (OM_is_stub(p))
            return elsewhere("stub", OM_ask_object_tag(p));
        if (OM_is_subclass(cid, OM_class_c))
            return std::string("class ") + static_cast<const OM_class_s *>(p)->name->chars();
        if (OM_is_subclass(cid, OM_attribute_c)) {
            auto *a = static_cast<const OM_attribute_s *>(p);
            return std::string("attribute ") + a->defining_class->name->chars() + "." + a->name->chars();
        }
        if (cid == plain_) {
            const int label = at<int32_t>(static_cast<const char *>(p) + OM_ask_attribute_offset(plain_, serial()));
            plains_[label] = p;
            return "label " + std::to_string(label);
        }
        const TAG_t tag = OM_ask_object_tag(p);
        if (!tag || TAG_ask_file_id_of_tag(tag) != file_)
            return "object of another file";
        return file_object(tag);
    }

    std::string tag_value(TAG_t t)
    {
        if (t == 0)
            return "null";
        if (t == OM_ask_tombstone_tag())
            return "tomb";
        if (TAG_ask_file_id_of_tag(t) != file_)
            return elsewhere("tag", t);
        return file_object(t);
    }

    int serial() const { return OM_lookup_attribute("serial"); }

    void text(const std::string &path, const void *s, std::vector<std::string> &out)
    {
        if (!s)
            return out.push_back(path + " null");
        const auto *str = static_cast<const OM_string_s *>(s);
        if (str->isa == OM_utf8_string_c)
            return out.push_back(path + " utf8 " + hex_of(static_cast<const char *>(s) + 10, size_t(str->number_of_elements - 1)));
        out.push_back(path + " string " + hex_of(const_cast<OM_string_s *>(str)->chars(), size_t(str->number_of_elements - 1)));
    }

    /* One element of type and properties at address. */
    void element(const std::string &path, int type, int props, const char *address, std::vector<std::string> &out)
    {
        if (props & OM_prop_deref) {
            const void *v = at<void *>(address);
            if (!v)
                return out.push_back(path + " null");
            const int cid = head(v)->isa;
            if (cid == OM_string_c || cid == OM_utf8_string_c)
                return text(path, v, out);
            OM_class_s *c = OM_class_index[cid];
            const OM_attribute_s *values = c->variable_attribute;
            const int32_t n = at<int32_t>(static_cast<const char *>(v) + 4);
            out.push_back(path + " array " + std::to_string(n));
            /* The elements: subobjects and strings as their owner attribute says, else as the
               array's own element attribute. */
            const bool holding = (props & OM_prop_subobject) || type == OM_type_string || type == OM_type_utf8_string;
            const int et = holding ? type : values->type;
            const int ep = holding ? (props & ~OM_prop_deref) : values->properties;
            for (int32_t j = 0; j < n; ++j)
                element(path + "/" + std::to_string(j), et, ep,
                        static_cast<const char *>(v) + values->offset + size_t(j) * size_t(values->size), out);
            return;
        }
        if (type == OM_type_string || type == OM_type_utf8_string)
            return text(path, at<void *>(address), out);
        switch (type) {
        case OM_type_logical:
        case OM_type_char:
        case OM_type_byte: return out.push_back(path + " i " + std::to_string(at<uint8_t>(address)));
        case OM_type_short: return out.push_back(path + " i " + std::to_string(at<int16_t>(address)));
        case OM_type_int: return out.push_back(path + " i " + std::to_string(at<int32_t>(address)));
        case OM_type_float: return out.push_back(path + " f " + hex_of_word(at<uint32_t>(address), 8));
        case OM_type_double: return out.push_back(path + " d " + hex_of_word(at<uint64_t>(address), 16));
        case OM_type_date: {
            std::string s = path + " date " + std::to_string(at<int16_t>(address));
            for (int k = 2; k < 7; ++k)
                s += " " + std::to_string(uint8_t(address[k]));
            return out.push_back(s);
        }
        case OM_type_tag: return out.push_back(path + " " + tag_value(at<TAG_t>(address)));
        case OM_type_function: {
            const auto f = at<OM_function_t>(address);
            return out.push_back(path + (f.name ? std::string(" fn ") + f.name : std::string(" null")));
        }
        case OM_type_pointer:
            if (props & OM_prop_subobject) {
                const void *sub = at<void *>(address);
                if (!sub)
                    return out.push_back(path + " null");
                out.push_back(path + " sub " + OM_ask_class_name(head(sub)->isa));
                return object_lines(path, sub, out);
            }
            return out.push_back(path + " " + pointer(at<void *>(address)));
        default: return out.push_back(path + " type " + std::to_string(type));
        }
    }

    static std::string hex_of_word(uint64_t v, int digits)
    {
        char b[20];
        std::snprintf(b, sizeof b, "%0*llX", digits, static_cast<unsigned long long>(v));
        return b;
    }

    /* The written attributes of an object: not the header, Transient or Classvar ones, nor a
       tagged object's own tag; the root's save audit is left out (the read adds an entry). */
    void object_lines(const std::string &prefix, const void *o, std::vector<std::string> &out)
    {
        OM_class_s *c = OM_class_index[head(o)->isa];
        const int n = c->flat_attributes ? c->flat_attributes->number_of_elements : 0;
        for (int k = 2; k < n; ++k) {
            auto *a = static_cast<OM_attribute_s *>(c->flat_attributes->values()[k]);
            const std::string name = a->name->chars();
            if (a->properties & (OM_prop_transient | OM_prop_classvar))
                continue;
            if (a->defining_class->id == OM_tagged_object_c && name == "tag")
                continue;
            if (a->defining_class->id == OM_root_object_c && name == "save_audit")
                continue;
            for (int e = 0; e < a->length; ++e)
                element(prefix + "/" + name + "/" + std::to_string(e), a->type, a->properties,
                        static_cast<const char *>(o) + a->offset + size_t(e) * size_t(a->size), out);
        }
    }

    TAG_file_t *file_;
    int plain_;
    std::map<uint32_t, int> label_of_sub_;
    std::map<int, const void *> plains_;
};

class GoldenRead : public ::testing::Test {
protected:
    omgolden::Model model;
    int dm = 0;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        model = omgolden::make_model();
        dm = OM_ask_tag_data_manager_id();
    }

    TAG_file_t *fresh_file(const std::string &name)
    {
        TAG_file_t *f = TAG_create_file(TAG_dm_index_t(dm), name.c_str());
        TAG_set_load_state_of_file_id(f, 2);
        return f;
    }

    /* Reads the golden file and compares everything found with the model's expectation. */
    void read_and_compare(const std::string &name)
    {
        const Expectation e = expect(name);
        ASSERT_EQ(e.objects.size(), 73u);
        MACH_representation_t from_before{}, to_before{};
        MACH_get_conversion(&from_before, &to_before);
        TAG_file_t *file = fresh_file("golden " + name);
        void *saved = nullptr;
        const auto r = raised([&] { saved = OM_read_file(file, golden_path(name).c_str()); });
        ASSERT_EQ(r.code, 0) << r.message;
        ASSERT_NE(saved, nullptr);
        /* The saved object is label 1, the first node. */
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(saved)), uint32_t(e.objects.at(1).sub_file_id));
        EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 0);
        /* The conversion pair in force before the read is given back. */
        MACH_representation_t from_after{}, to_after{};
        MACH_get_conversion(&from_after, &to_after);
        EXPECT_EQ(std::memcmp(&from_before, &from_after, 4 * sizeof(int)), 0);
        EXPECT_EQ(std::memcmp(&to_before, &to_after, 4 * sizeof(int)), 0);

        Dump dump(file, e, model.plain);
        const std::vector<std::string> got = dump.all(e);
        /* Line by line, so that a difference names its path. */
        const size_t n = std::max(got.size(), e.values.size());
        int shown = 0;
        for (size_t i = 0; i < n && shown < 20; ++i) {
            const std::string want = i < e.values.size() ? e.values[i] : "(nothing)";
            const std::string have = i < got.size() ? got[i] : "(nothing)";
            if (want != have) {
                ADD_FAILURE() << "line " << i << ": expected \"" << want << "\", read \"" << have << "\"";
                ++shown;
            }
        }
        EXPECT_EQ(got.size(), e.values.size());
        const std::string log_before = kvtest::system_log();
        const auto world = raised([] { OM_check_world(); });
        EXPECT_EQ(world.code, 0) << world.message << "\n" << kvtest::system_log().substr(log_before.size());
    }
};

TEST_F(GoldenRead, LittleEndianAsThisMachineWritesIt) { read_and_compare("le"); }
TEST_F(GoldenRead, BigEndianIsConverted) { read_and_compare("be"); }
TEST_F(GoldenRead, CompactNumbersAndDoubles) { read_and_compare("compact"); }
TEST_F(GoldenRead, CompactWithVaxRealsConvertsTheRawReals) { read_and_compare("vax"); }
TEST_F(GoldenRead, CompactBigEndianWithIbmRealsConvertsTheRawReals) { read_and_compare("ibm"); }

/* Greek text written under flag 0x20 in ISO 8859-7 reads back as code page 1253 when the file
   and session code sets are that pair. */
TEST_F(GoldenRead, EightBitTextConvertedFromTheFileCodeSet)
{
    OM_set_file_codeset(20);
    OM_set_session_codeset(19);
    read_and_compare("greek");
}

/* A file of an EBCDIC machine holds the class table's names, chars, 8-bit and UTF-8 string
   bytes and function names in EBCDIC; they read back as this machine's text. The header, the
   external file records and the trailer's class and attribute handles keep their bytes: the
   trailer's gold_plain and gold_node.numbers are found by their names as written, the stubs
   name the external files as written. */
TEST_F(GoldenRead, EbcdicTextIsConvertedWhereTheFileHoldsText)
{
    const std::string bytes = kvtest::read_file(golden_path("ebcdic"));
    /* Not vacuous: the node's function name and the first name are not in the file as ASCII,
       the attribute handle of the trailer is. */
    EXPECT_EQ(bytes.find("gold_identity"), std::string::npos);
    EXPECT_EQ(bytes.find("Hello"), std::string::npos);
    EXPECT_NE(bytes.find("numbers"), std::string::npos);
    read_and_compare("ebcdic");
}

/* ---- damaged copies of the little-endian file ---------------------------------------------- */

void set_i16(std::string &s, long long at, int16_t v) { std::memcpy(s.data() + at, &v, 2); }

/* Writes the bytes as a file and reads it into a fresh file id under an undo mark; the error
   raised. Afterwards the file's load state is what it was and the undo mark takes everything
   back. */
kvtest::Raised read_damaged(const std::string &what, const std::string &bytes, int dm)
{
    const std::string path = kvtest::tmp("damaged.om");
    kvtest::write_file(path, bytes);
    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(dm), ("damaged " + what).c_str());
    TAG_set_load_state_of_file_id(file, 2);
    const UNDO_markpoint mark = UNDO_set_markpoint();
    const auto r = raised([&] { OM_read_file(file, path.c_str()); });
    EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 2) << what;
    EXPECT_EQ(OM__number_of_traversal_marks, 0) << what;
    EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0) << what;
    return r;
}

/* A subobject whose class index names a tagged class is refused: with index 0 followed by 1024
   zero bytes as the damage a network file system leaves (580137), else as an invalid subobject
   (580136) naming the class, the index and the class's name. Label 1's first subobject (NULL in
   the file) is given the index. */
TEST_F(GoldenRead, SubobjectsOfTaggedClassesAreRefused)
{
    const Expectation e = expect("le");
    const std::string good = kvtest::read_file(golden_path("le"));
    long long index_at = -1;
    for (const auto &[label, at] : e.subobject_indexes)
        if (label == 1 && index_at < 0)
            index_at = at;
    ASSERT_GT(index_at, 0);
    ASSERT_EQ(good.substr(size_t(index_at), 2), std::string("\xFF\xFF")) << "a NULL subobject";
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        int code;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"index 0 and 1024 zero bytes",
         [&](std::string &s) {
             set_i16(s, index_at, 0);
             s.insert(size_t(index_at) + 2, std::string(1024, '\0'));
         },
         580137, "found invalid subobject of class \"OM_root_object\" indicating possible NFS corruption"},
        {"index 0 and 1023 zero bytes",
         [&](std::string &s) {
             set_i16(s, index_at, 0);
             s.insert(size_t(index_at) + 2, std::string(1023, '\0') + "\x01");
         },
         580136, "found invalid subobject of class \"OM_root_object\", index 0, name OM_root_object"},
        {"index 0 and data", [&](std::string &s) { set_i16(s, index_at, 0); }, 580136,
         "found invalid subobject of class \"OM_root_object\", index 0, name OM_root_object"},
        {"index of the tagged node class", [&](std::string &s) { set_i16(s, index_at, 1); }, 580136,
         "found invalid subobject of class \"gold_node\", index 1, name gold_node"},
        {"index of a storable class", [&](std::string &s) { set_i16(s, index_at, 2); }, 580136,
         "found invalid subobject of class \"gold_plain\", index 2, name gold_plain"},
        {"index beyond the class table", [&](std::string &s) { set_i16(s, index_at, 9); }, 580114,
         "Subobject class index 9 out of range"},
        {"zero bytes up to the end of the file",
         [&](std::string &s) {
             set_i16(s, index_at, 0);
             s.resize(size_t(index_at) + 2 + 100);
             std::memset(s.data() + index_at + 2, 0, 100);
         },
         580066, "Unexpected end of file whilst reading"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        c.damage(bad);
        testing::internal::CaptureStdout();
        const auto r = read_damaged(c.what, bad, dm);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.code, c.code) << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    /* The good file still reads. */
    TAG_file_t *file = fresh_file("good after damage");
    const auto r = raised([&] { OM_read_file(file, golden_path("le").c_str()); });
    EXPECT_EQ(r.code, 0) << r.message;
}

/* A variable value of the other kind than its slot holds is refused: an array for a string
   attribute, a string for an array attribute, an array as an element of an array of strings.
   Label 1's variable values in file order: name, title, list, parts, names, its three elements,
   empty. */
TEST_F(GoldenRead, VariableValuesOfTheWrongKindAreRefused)
{
    const Expectation e = expect("le");
    const std::string good = kvtest::read_file(golden_path("le"));
    std::vector<long long> flags;
    for (const auto &[label, at] : e.variable_flags)
        if (label == 1)
            flags.push_back(at);
    ASSERT_EQ(flags.size(), 9u);
    ASSERT_EQ(good[size_t(flags[0])], 3) << "name: an 8-bit string";
    ASSERT_EQ(good[size_t(flags[2])], 1) << "list: an array";
    ASSERT_EQ(good[size_t(flags[6])], 0) << "names[1]: NULL";
    const struct {
        const char *what;
        size_t flag;
        char value;
    } cases[] = {{"an array in a string attribute", 0, 1},
                 {"a string in an array attribute", 2, 3},
                 {"a UTF-8 string in an array attribute", 2, 4},
                 {"an array in an array of strings", 6, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        bad[size_t(flags[c.flag])] = c.value;
        testing::internal::CaptureStdout();
        const auto r = read_damaged(c.what, bad, dm);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.code, 580044) << r.message;
    }
}

std::string hex_lower(const std::string &bytes)
{
    std::string h = hex_of(bytes.data(), bytes.size());
    for (char &c : h)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return h;
}

std::string position_text(long long p)
{
    char b[64];
    std::snprintf(b, sizeof b, "%lld (0x%llx)", p, p);
    return b;
}

std::string position_text8(long long p)
{
    char b[64];
    std::snprintf(b, sizeof b, "%lld (0x%08llx)", p, p);
    return b;
}

/* A file that ends inside a subobject held in an array of label 1: the printout names the three
   objects being filled (printed on the system log), where the one stream stands with the last
   64 bytes it read, the two tables without buffers of their own, and where label 1's data and
   label 2's start. A file that is no object file fails before any object: only the stream. */
TEST_F(GoldenRead, AFailedReadPrintsWhatItWasReading)
{
    const Expectation e = expect("le");
    const std::string good = kvtest::read_file(golden_path("le"));
    /* Label 1's sites: part[0], part[1], then the two elements of its parts array. */
    std::vector<long long> sites;
    for (const auto &[label, at] : e.subobject_indexes)
        if (label == 1)
            sites.push_back(at);
    ASSERT_GE(sites.size(), 3u);
    const std::string cut = good.substr(0, size_t(sites[2] + 5)); /* inside the element's x */
    ASSERT_LT(cut.size(), 8192u) << "the whole file in one buffer";

    const std::string log_before = kvtest::system_log();
    testing::internal::CaptureStdout();
    const auto r = read_damaged("cut", cut, dm);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string log = kvtest::system_log().substr(log_before.size());
    EXPECT_EQ(r.code, 580066) << r.message;
    const std::string expected =
        "OM_read_file: error occurred whilst reading\n"
        "which is immediately owned by\n"
        "for which the top object being read is\n"
        "OM_read_file: main buffer currently at " + position_text((long long)cut.size()) +
        " relative to start of OM data\n"
        "..." + hex_lower(cut.substr(cut.size() - 64)) + " * ...\n"
        "OM_read_file: Cannot print diagnostics for offset buffer\n"
        "OM_read_file: Cannot print diagnostics for sub file id buffer\n"
        "This object started at " + position_text8(e.offsets.at(1)) + " in the file, next object at " +
        position_text8(e.offsets.at(2)) + "\n";
    EXPECT_EQ(out, expected);
    /* The innermost object, its owner (the array) and the top object, on the system log. */
    const size_t part = log.find("is an instance of gold_part");
    const size_t array = log.find("is an instance of OM_pointer_vla");
    const size_t node = log.find("is an instance of gold_node");
    EXPECT_NE(part, std::string::npos) << log;
    EXPECT_NE(array, std::string::npos) << log;
    EXPECT_NE(node, std::string::npos) << log;
    EXPECT_LT(part, array);
    EXPECT_LT(array, node);

    std::string not_om = good;
    not_om[0] = 'X';
    testing::internal::CaptureStdout();
    const auto r2 = read_damaged("not an object file", not_om, dm);
    const std::string out2 = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r2.code, 580062) << r2.message;
    /* Two bytes read of the buffer that holds the whole file. */
    const std::string expected2 = "OM_read_file: main buffer currently at " + position_text(2) +
                                  " relative to start of OM data\n"
                                  "..." + hex_lower(not_om.substr(0, 2)) + " * " + hex_lower(not_om.substr(2, 62)) +
                                  "...\n"
                                  "OM_read_file: Cannot print diagnostics for offset buffer\n"
                                  "OM_read_file: Cannot print diagnostics for sub file id buffer\n";
    EXPECT_EQ(out2, expected2);
}

} // namespace
