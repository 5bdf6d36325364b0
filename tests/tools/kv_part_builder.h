// Builds part files byte by byte from a description, for the tests, fuzz seeds and benchmarks
// of the part file editor: the standard header, the partition directory or the chained
// partitions, object files of the object manager with their names and handle tables, and
// kernel partitions (zlib-compressed or plain). Every length, offset and position is computed
// here from the layout, independently of the editor, so a file built from a renamed
// description is the expected result of an edit.
#ifndef TESTS_TOOLS_KV_PART_BUILDER_H
#define TESTS_TOOLS_KV_PART_BUILDER_H

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

/* A part reference of an object file: "2OM" + part + " " + kind + rest, with a directory. */
struct PartHandle {
    std::string part;
    char kind = 'R';
    std::string rest;
    std::string directory;
    uint32_t history = 1; /* pairs of 32-bit values after the directory */
};

struct Partition {
    int32_t number = 0;
    int32_t type = 1;
    /* object files (object manager partitions) */
    std::string name;
    std::vector<PartHandle> handles;
    uint32_t magic = 7;
    bool big = false; /* the object file's own byte order */
    /* kernel partitions: the header text (empty: none of its own) and the data */
    std::string kernel_header;
    std::string kernel_data;
    bool compressed = false;
    /* any other partition: its bytes */
    std::string raw;
};

struct PartFile {
    bool swapped = false; /* written in the other (big-endian) byte order */
    bool chained = false;
    uint16_t format = 1;  /* bytes 408-409 of a file with a directory (1 or 2) */
    uint16_t version = 19;
    std::string first_text, second_text;
    int16_t header_value = 0, value_20 = 0, value_410 = 0;
    std::vector<Partition> partitions;
};

class PartBuilder {
public:
    static bool is_object(const PartFile &f, int type)
    {
        if (f.chained)
            return type == 1 || type == 3 || type == 4 || type == 6;
        return type != 2 && type != 10 && type != 12 && type != 13 && type != 14 && type != 5;
    }
    static bool is_kernel(int type)
    {
        return type == 2 || type == 10 || type == 12 || type == 13 || type == 14;
    }

    static void put(std::string &s, uint64_t v, int n, bool big)
    {
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>(v >> (8 * (big ? n - 1 - i : i))));
    }
    static void set16(std::string &s, size_t at, uint16_t v, bool big)
    {
        s[at] = static_cast<char>(big ? v >> 8 : v);
        s[at + 1] = static_cast<char>(big ? v : v >> 8);
    }

    /* The bytes of an object file, its 32-bit length first (most significant byte first). */
    static std::string object_file(const Partition &p)
    {
        const bool big = p.big;
        std::string b; /* after the length */
        b += "OM";
        b.push_back(1);
        b.push_back(big ? 0 : 1);
        b.append(3, '\0');
        put(b, p.magic, 4, big);
        const std::string machine = "Test machine/Linux";
        put(b, 0x5, 4, big);          /* flags */
        put(b, 1700000000, 4, big);   /* save time */
        put(b, machine.size(), 4, big);
        b += machine;
        put(b, p.name.size(), 4, big);
        b += p.name;
        const uint32_t objects = 2, classes = 2;
        const uint32_t n_handles = static_cast<uint32_t>(p.handles.size());
        for (uint32_t v : {objects, 0u, 0u, classes, 1u, n_handles})
            put(b, v, 4, big);
        const size_t table_at = b.size();
        put(b, 0, 4, big); /* handle table offset, set below */
        const size_t total_at = b.size();
        put(b, 0, 4, big); /* trailer offset, set below */
        if (p.magic >= 7)
            for (uint32_t i = 0; i < classes; ++i)
                put(b, i == 0 ? 0xffff : 0, 2, big);
        for (uint32_t i = 0; i < classes; ++i) {
            const std::string schema = "OM_BASIC", cls = i == 0 ? "part" : "body";
            b.push_back(6);
            put(b, schema.size(), 2, big);
            b += schema;
            put(b, 1, 4, big);
            put(b, cls.size(), 2, big);
            b += cls;
            put(b, 100 + i, 4, big);
        }
        for (uint32_t i = 0; i < classes; ++i)
            put(b, 1, 4, big);
        const size_t offsets_at = b.size();
        for (uint32_t i = 0; i < objects; ++i)
            put(b, 0, 4, big);
        put(b, 0, 4, big); /* tagged count */
        std::vector<size_t> object_at;
        for (uint32_t i = 0; i < objects; ++i) {
            object_at.push_back(b.size());
            b += "object data " + std::to_string(i);
        }
        const size_t handles_at = b.size();
        for (const PartHandle &h : p.handles) {
            const std::string text = "2OM" + h.part + " " + std::string(1, h.kind) + h.rest;
            put(b, text.size(), 4, big);
            b += text;
            put(b, h.directory.size(), 4, big);
            b += h.directory;
            put(b, h.history, 4, big);
            for (uint32_t k = 0; k < h.history; ++k) {
                put(b, 1600000000 + k, 4, big);
                put(b, 0xc0c0 + k, 4, big);
            }
        }
        const size_t trailer_at = b.size();
        b += "trailer";
        auto patch = [&](size_t at, uint64_t v) {
            std::string w;
            put(w, v, 4, big);
            b.replace(at, 4, w);
        };
        patch(table_at, handles_at);
        patch(total_at, trailer_at);
        for (uint32_t i = 0; i < objects; ++i)
            patch(offsets_at + 4 * i, object_at[i]);
        std::string out;
        put(out, b.size(), 4, true);
        return out + b;
    }

    static std::string compress(const std::string &data)
    {
        uLongf n = compressBound(data.size());
        std::string out(n, '\0');
        ::compress2(reinterpret_cast<Bytef *>(out.data()), &n,
                    reinterpret_cast<const Bytef *>(data.data()), data.size(), 6);
        out.resize(n);
        return out;
    }

    static std::string kernel(const Partition &p, bool big)
    {
        const std::string data = p.compressed ? compress(p.kernel_data) : p.kernel_data;
        std::string out;
        put(out, p.kernel_header.size() | (p.compressed ? 0x80000000u : 0), 4, big);
        put(out, data.size(), 4, big);
        out += p.kernel_header + data;
        if (p.compressed) {
            put(out, 0, 4, true);
            put(out, p.kernel_data.size(), 4, true);
            put(out, 0, 4, true);
        }
        return out;
    }

    static std::string body(const PartFile &f, const Partition &p)
    {
        if (is_object(f, p.type))
            return object_file(p);
        if (is_kernel(p.type))
            return kernel(p, f.swapped);
        return p.raw;
    }

    static std::string build(const PartFile &f)
    {
        const bool big = f.swapped;
        std::string h(540, '\0');
        set16(h, 0, 540, big);
        h.replace(2, 6, "KVII  ");
        set16(h, 8, f.version, big);
        set16(h, 20, static_cast<uint16_t>(f.value_20), big);
        set16(h, 30, static_cast<uint16_t>(f.header_value), big);
        set16(h, 32, static_cast<uint16_t>(f.first_text.size()), big);
        h.replace(34, f.first_text.size(), f.first_text);
        set16(h, 166, static_cast<uint16_t>(f.second_text.size()), big);
        h.replace(168, f.second_text.size(), f.second_text);
        set16(h, 408, f.chained ? 0 : f.format, big);
        set16(h, 410, static_cast<uint16_t>(f.value_410), big);
        if (!f.chained) {
            std::string out = h;
            put(out, 0, 4, big);
            put(out, f.partitions.size(), 4, big);
            put(out, 0, 4, big);
            size_t at = out.size() + 16 * f.partitions.size();
            std::string data;
            for (const Partition &p : f.partitions) {
                const std::string b = body(f, p);
                put(out, static_cast<uint32_t>(p.number), 4, big);
                put(out, static_cast<uint32_t>(p.type), 4, big);
                put(out, at, 4, big);
                put(out, b.size(), 4, big);
                data += b;
                at += b.size();
            }
            return out + data + "end of file";
        }
        /* chained: the header's table (one value), then partition 1 (type 1), then each further
           partition behind a directory header {3, type, next high, next low} */
        std::string out = h;
        put(out, 1, 2, big);
        put(out, 7, 2, big);
        size_t next_at = 16;
        for (size_t i = 0; i < f.partitions.size(); ++i) {
            const Partition &p = f.partitions[i];
            if (i > 0) {
                const uint32_t here = static_cast<uint32_t>(out.size());
                set16(out, next_at, static_cast<uint16_t>(here >> 16), big);
                set16(out, next_at + 2, static_cast<uint16_t>(here), big);
                put(out, 3, 2, big);
                put(out, static_cast<uint16_t>(p.type), 2, big);
                next_at = out.size();
                put(out, 0, 4, big);
            }
            out += body(f, p);
        }
        return out + "end of file";
    }
};

} // namespace kvtest

#endif
