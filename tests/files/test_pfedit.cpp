// The part file editor: headers and both partition formats (also written in the other byte
// order), keys and look-up, kernel partition streams (own, shared and compressed headers,
// forward-only seeks), validation, referenced parts, the copy with renaming (expected files are
// built from the renamed description by the test's own builder), failures that leave the
// target untouched, and compound part files (access 1, 3, 5, the carry-over, discards and
// failed copies, a binary part file rewritten as a compound one) checked with python3-olefile.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/cfi_storage.h>
#include <torvo/error.h>
#include <torvo/fm.h>
#include <torvo/pfedit.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "files/cfi_storage_internal.h"
#include "files/files_fixture.h"
#include "tools/kv_fs_support.h"
#include "tools/kv_part_builder.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::PartBuilder;
using kvtest::PartFile;
using kvtest::PartHandle;
using kvtest::Partition;
using kvtest::raised;
using kvtest::read_file;
using kvtest::write_file;

// The olefile module must be importable by this very interpreter, since ole() starts it by this
// path.
constexpr const char *kPython = "/usr/bin/python3";

// The kernel fields keep their defaults. The handles are taken by value and moved into the
// partition.
Partition object_partition(int number, int type, const std::string &name,
                           std::vector<PartHandle> handles, bool big = false)
{
    Partition p;
    p.number = number;
    p.type = type;
    p.name = name;
    p.handles = std::move(handles);
    p.big = big;
    return p;
}

// An empty header makes a partition that relies on the shared one: its stream then reads back
// behind the header of the first kernel partition.
Partition kernel_partition(int number, int type, const std::string &header,
                           const std::string &data, bool compressed)
{
    Partition p;
    p.number = number;
    p.type = type;
    p.kernel_header = header;
    p.kernel_data = data;
    p.compressed = compressed;
    return p;
}

// The text depends on its arguments alone, so expected files can be rebuilt byte for byte. Record
// numbers repeat after 97 records: seed 1 runs from 1000 to 1096 and starts over.
std::string payload(size_t n, unsigned seed)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += "kernel record " + std::to_string(seed * 1000 + i % 97) + ";";
    // The loop stops at or beyond n, so the last record is cut wherever n falls.
    s.resize(n);
    return s;
}

/* A part file "gear" that references wheels and an axle, with kernel partitions. */
PartFile sample(bool chained, bool swapped)
{
    PartFile f;
    f.chained = chained;
    f.swapped = swapped;
    f.first_text = "first text";
    f.second_text = "the second text";
    f.header_value = 12;
    f.value_20 = 7;
    f.value_410 = -3;
    // The handles mix spellings of one part name, the kinds R, O and X, a ";1" suffix and an empty
    // directory, because the edit cases treat these differently. Positions in this list matter:
    // the tests address partitions and handles by index.
    f.partitions.push_back(object_partition(
        1, 1, "gear",
        {{"WHEEL", 'R', "", "/parts/Wheels", 2},
         {"axle", 'R', ";1", "/parts", 1},
         {"wheel", 'O', "", "", 0},
         {"axle", 'X', "", "/other", 1}},
        false));
    f.partitions.push_back(kernel_partition(2, 2, "KERNEL HEADER+", payload(20000, 1), true));
    f.partitions.push_back(kernel_partition(3, 10, "", payload(3000, 2), false));
    // The second object partition has another type number in each format and is the one built with
    // big set.
    f.partitions.push_back(object_partition(4, chained ? 3 : 20, "gear_sub",
                                            {{"Wheel", 'R', "", "/parts/Wheels", 1}}, true));
    f.partitions.push_back(kernel_partition(5, 13, "", payload(500, 3), true));
    // Number 6 is left out on purpose: this partition is the sixth kept place but has number 7,
    // which shows whether a key comes from the number (TOOL7) or from the place in the chain
    // (TOOL6).
    f.partitions.push_back(kernel_partition(7, 14, "TOOL HEADER", payload(100, 4), false));
    // A partition that is neither an object file nor a kernel one is given as raw bytes. Its key
    // is empty, as it is for object partitions.
    Partition other;
    other.number = 8;
    other.type = 5;
    other.raw = "other partition bytes";
    f.partitions.push_back(other);
    return f;
}

/* The independent reader's view of a compound file: its paths, the root class identifier, and
   the bytes of one stream written to a file. */
const char *kOleReader = R"PY(
import sys
import olefile
ole = olefile.OleFileIO(sys.argv[1])
print(' '.join('/'.join(p) for p in ole.listdir(streams=True, storages=True)))
print(ole.root.clsid)
if len(sys.argv) > 3:
    with open(sys.argv[3], 'wb') as f:
        f.write(ole.openstream(sys.argv[2]).read())
)PY";

// Fixture for the part file tests. Its helpers write binary or compound files under the test's
// directory, let a separate reader look at the results, and list the names there so that leftover
// copies show up.
class Pfedit : public filestest::FileManagerTest {
protected:
    Pfedit() : FileManagerTest("pfedit.log") {}
    // A compound file left open by a test is charged to that test and not to a later one.
    void TearDown() override { EXPECT_EQ(CFI__open_storage_files(), 0); }
    // The path is returned by value, so a caller that passes make(...).c_str() straight to a
    // function may rely on it just for that one call.
    std::string make(const std::string &name, const PartFile &f)
    {
        write_file(path(name), PartBuilder::build(f));
        return path(name);
    }
    /* A compound part file holding the part bytes, and beside them what a host keeps. */
    std::string make_compound(const std::string &name, const std::string &part, int type = 2)
    {
        const std::string file = path(name);
        // Storage and stream inside it share this name, which is why the tests ask for
        // "KV_PART/KV_PART". Type 98 selects the name for user-defined features.
        const char *part_name = type == 98 ? "KV_UDF" : "KV_PART";
        CFI_storage_t *f = CFI_open_storage_file(file.c_str(), "N");
        CFI_storage_t *ps = CFI_open_storage(f, part_name, "N");
        write(ps, part_name, part);
        // This stream and the two storages below exist for the carry-over checks: a replaced file
        // is expected to keep the extra stream and the thumbnail but lose the spreadsheets.
        write(ps, "extra", "extra stream of the part storage");
        CFI_close_storage(ps);
        CFI_storage_t *t = CFI_open_storage(f, "Thumbnails", "N");
        write(t, "small", "thumbnail bytes");
        CFI_close_storage(t);
        CFI_storage_t *sheets = CFI_open_storage(f, "Spreadsheets", "N");
        write(sheets, "sheet1", "cells");
        CFI_close_storage(sheets);
        EXPECT_EQ(CFI_close_storage(f), 0);
        return file;
    }
    // The length travels with the data, so part bytes that contain zeros are written whole.
    static void write(CFI_storage_t *parent, const char *name, const std::string &bytes)
    {
        CFI_storage_t *s = CFI_open_stream(parent, name, "N");
        CFI_write_to_stream(s, static_cast<int>(bytes.size()), bytes.data());
        CFI_close_stream(s);
    }
    /* Paths and root class of a compound file; the stream's bytes to *bytes. */
    std::string ole(const std::string &file, const std::string &stream = "",
                    std::string *bytes = nullptr)
    {
        int status = -1;
        // After "-c" and its script, Python sees the file as sys.argv[1]. Stream and output path
        // follow as a pair, and the script extracts bytes just when both are there, so a caller
        // that passes bytes must also name a stream.
        std::vector<std::string> argv = {kPython, "-c", kOleReader, file};
        const std::string out = path("ole.bin");
        if (!stream.empty()) {
            argv.push_back(stream);
            argv.push_back(out);
        }
        const std::string listing = kvtest::run_program(argv, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << listing;
        if (bytes)
            *bytes = read_file(out);
        // The extracted copy sits in the test's directory and would otherwise appear in later
        // files() listings.
        unlink(out.c_str());
        return listing;
    }
    // The log is left out because it is not a product of the calls under test. Comparing two of
    // these sets shows both lost files and leftover copies.
    std::set<std::string> files() const
    {
        std::set<std::string> n = kvtest::names_in(dir);
        n.erase("pfedit.log");
        return n;
    }
};

TEST_F(Pfedit, ReadsPartitionsInBothFormatsAndByteOrders)
{
    // The same model goes through both formats and both byte orders, and the values read back must
    // be the same apart from the format number and the chained key.
    for (bool chained : {false, true}) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(chained ? "chained" : "directory") +
                         (swapped ? ", byte-swapped" : ""));
            const PartFile model = sample(chained, swapped);
            const std::string file = make("sample.prt", model);
            if (swapped) { // the version reads as 0x1300 in this machine's order
                // Version 19 is 0x0013, stored here with the high byte first. The explicit length
                // of 2 is needed because the expected text begins with a zero byte.
                ASSERT_EQ(read_file(file).substr(8, 2), std::string("\0\x13", 2));
            }
            PFEDIT_stream_t *s = PFEDIT_open_part(file.c_str());
            ASSERT_EQ(PFEDIT_ask_partition_count(s), 7);
            std::vector<std::string> keys;
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(PFEDIT_ask_partition_type(s, i), model.partitions[i].type);
                // The caller owns the returned key, so it is copied into the vector and then
                // released.
                char *k = PFEDIT_ask_partition_key(s, i);
                keys.push_back(k);
                SM_free(k);
            }
            // chained partitions are numbered by their place in the chain
            if (chained)
                EXPECT_EQ(keys, (std::vector<std::string>{"", "BHASSY", "BODY3", "", "SHEET5",
                                                          "TOOL6", ""}));
            else
                EXPECT_EQ(keys, (std::vector<std::string>{"", "BHASSY", "BODY3", "", "SHEET5",
                                                          "TOOL7", ""}));
            // The look-up gives the index and not the partition number: BODY3 has number 3 but
            // index 2. Case matters, and no match gives -1.
            EXPECT_EQ(PFEDIT_partition_lookup(s, "BODY3"), 2);
            EXPECT_EQ(PFEDIT_partition_lookup(s, "body3"), -1);
            EXPECT_EQ(PFEDIT_partition_lookup(s, "BHASSY"), 1);
            PFEDIT_header_info_t *info = PFEDIT_ask_header_info(s);
            EXPECT_EQ(info->version, 19);
            // The reported format has its own numbering: 0 for a directory, 2 for a chain, and 1
            // for the variant built below with format 2.
            EXPECT_EQ(info->format, chained ? 2 : 0);
            EXPECT_STREQ(info->first_text, "first text");
            EXPECT_STREQ(info->second_text, "the second text");
            EXPECT_EQ(info->header_value, 12);
            EXPECT_EQ(info->value_20, 7);
            EXPECT_EQ(info->value_410, -3);
            SM_free(info);
            PFEDIT_close_stream(s);
            EXPECT_TRUE(PFEDIT_validate_file(file.c_str()));
        }
    }
    PartFile kind2 = sample(false, false);
    kind2.format = 2;
    PFEDIT_header_info_t info{};
    EXPECT_EQ(PFEDIT_get_part_header_info(make("kind2.prt", kind2).c_str(), &info), 0);
    EXPECT_EQ(info.format, 1);
}

TEST_F(Pfedit, KernelPartitionStreams)
{
    const PartFile model = sample(false, false);
    PFEDIT_stream_t *s = PFEDIT_open_part(make("kernel.prt", model).c_str());

    // compressed, with its own header (the final "+" dropped): read in uneven pieces
    PFEDIT_partition_stream_t *p = PFEDIT_partition_open(s, 1);
    // The header contributes 13 characters, so the stream is 13 + 20000 = 20013 bytes long.
    const std::string expected = "KERNEL HEADER" + model.partitions[1].kernel_data;
    ASSERT_EQ(PFEDIT_partition_size(p), static_cast<int>(expected.size()));
    std::string got;
    char piece[777];
    int n;
    // With 777 bytes a time the first piece spans the end of the header and the start of the
    // inflated data. The last piece holds 588 bytes, and the read after it returns 0.
    while ((n = PFEDIT_partition_read(p, sizeof piece, piece)) > 0)
        got.append(piece, static_cast<size_t>(n));
    EXPECT_EQ(got, expected);
    PFEDIT_partition_close(p);

    // plain data behind the shared header (the first kernel partition's)
    p = PFEDIT_partition_open(s, 2);
    const std::string body = "KERNEL HEADER" + model.partitions[2].kernel_data;
    EXPECT_EQ(PFEDIT_partition_size(p), static_cast<int>(body.size()));
    // Whence 0 seeks from the start and 1 from the current position, so 10 and then 5 more end at
    // 15, two bytes into the data behind the header.
    EXPECT_EQ(PFEDIT_partition_seek(p, 10, 0), 10);
    EXPECT_EQ(PFEDIT_partition_seek(p, 5, 1), 15);
    char few[6];
    ASSERT_EQ(PFEDIT_partition_read(p, 6, few), 6);
    EXPECT_EQ(std::string(few, 6), body.substr(15, 6));
    // The position is 21 after the six bytes read, so a seek to 3 is a step of 3 - 21 = -18. A
    // refused seek leaves the position alone, as the count of remaining bytes below confirms.
    kvtest::Raised back = raised([&] { PFEDIT_partition_seek(p, 3, 0); });
    EXPECT_EQ(back.code, ERROR_INTERNAL);
    EXPECT_EQ(back.message, "can not seek backwards, delta -18");
    // The message holds the whence value as a raw character, hence the byte 2 and not the digit.
    EXPECT_EQ(raised([&] { PFEDIT_partition_seek(p, 1, 2); }).message, "bad whence \x02");
    // A null buffer skips the data but still counts it: 3013 - 21 = 2992 bytes. At the end a read
    // returns 0 and raises nothing.
    EXPECT_EQ(PFEDIT_partition_read(p, 1 << 20, nullptr), static_cast<int>(body.size()) - 21);
    EXPECT_EQ(PFEDIT_partition_read(p, 10, few), 0);
    PFEDIT_partition_close(p);

    // compressed behind the shared header, skipped through
    p = PFEDIT_partition_open(s, 4);
    EXPECT_EQ(PFEDIT_partition_seek(p, 100, 0), 100);
    got.assign(1000, '\0');
    // The buffer must have its full 1000 bytes before the read writes into it. Of the 513 bytes in
    // the stream 413 are left after the seek, and the string is cut to that.
    got.resize(static_cast<size_t>(PFEDIT_partition_read(p, 1000, got.data())));
    EXPECT_EQ(got, ("KERNEL HEADER" + model.partitions[4].kernel_data).substr(100));
    PFEDIT_partition_close(p);

    const kvtest::Raised om = raised([&] { PFEDIT_partition_open(s, 0); });
    EXPECT_EQ(om.code, ERROR_INTERNAL);
    EXPECT_EQ(om.message, "can only open streams to Brenthorm partitions");
    PFEDIT_close_stream(s);

    // a damaged compressed partition
    PartFile broken = model;
    std::string bytes = PartBuilder::build(broken);
    // The 14 is the length of "KERNEL HEADER+", so the position is that of the first byte behind
    // it. The flipped bytes lie ten further on, past the beginning of the compressed data.
    const size_t at = bytes.find("KERNEL HEADER+") + 14;
    bytes[at + 10] ^= 0x55;
    bytes[at + 11] ^= 0x55;
    write_file(path("broken.prt"), bytes);
    s = PFEDIT_open_part(path("broken.prt").c_str());
    p = PFEDIT_partition_open(s, 1);
    // The open stands outside this check, so the failure has to come from the reads. Partition and
    // stream are still closed after it.
    const kvtest::Raised inflate = raised([&] {
        while (PFEDIT_partition_read(p, 4096, piece) > 0) {
        }
    });
    EXPECT_EQ(inflate.code, ERROR_INTERNAL);
    // Finding the text at position 0 is a starts-with test, so what follows the prefix is left
    // open.
    EXPECT_EQ(inflate.message.rfind("decompression failure ", 0), 0u);
    PFEDIT_partition_close(p);
    PFEDIT_close_stream(s);
}

TEST_F(Pfedit, BadFilesGetTheirErrors)
{
    const std::string good = PartBuilder::build(sample(false, false));
    const std::string chained = PartBuilder::build(sample(true, false));
    // The bytes are made by a function, so each damaged file is built when its case runs. The
    // lambdas refer to the two good images above, which outlive the table.
    struct Case {
        const char *name;
        std::function<std::string()> bytes;
        int number;
        const char *message;
    };
    // Each case changes one field of a good image. The count becomes 0xFFFF = 65535 and the offset
    // 0x00FFFFFF = 16777215, both far beyond the file. Replacement texts with zero bytes carry an
    // explicit length, since they would end early without it.
    const Case cases[] = {
        {"wrong magic", [&] { return std::string(good).replace(2, 4, "KVIZ"); }, 1780002,
         "not a part file"},
        {"version 18", [&] { return std::string(good).replace(8, 2, std::string("\x12\0", 2)); },
         1780003, "PFEDIT does not work on pre V10.3 part files"},
        {"shorter than its header", [&] { return good.substr(0, 300); }, 1020023,
         "cfi error -23 - failed to read 540 bytes - 0"},
        {"partition count beyond the file",
         [&] { return std::string(good).replace(544, 4, std::string("\xff\xff\0\0", 4)); },
         1780001, "bad directory header"},
        {"partition offset beyond the file",
         [&] { return std::string(good).replace(552 + 8, 4, std::string("\xff\xff\xff\0", 4)); },
         1780001, "bad directory header"},
        {"six values in a chained directory header",
         [&] {
             // Reads a 16-bit value with the low byte first. The casts to unsigned char keep bytes
             // of 0x80 and above from turning negative and spoiling the upper bits.
             auto u16 = [&](size_t i) {
                 return static_cast<size_t>(static_cast<unsigned char>(chained[i]) |
                                            static_cast<unsigned char>(chained[i + 1]) << 8);
             };
             // The position is stored as two halves with the upper one first, so halves 1 and 2
             // would mean 0x10002.
             const size_t at = u16(16) << 16 | u16(18); // the second partition's position
             return std::string(chained).replace(at, 2, std::string("\6\0", 2));
         },
         1780001, "bad directory header"},
    };
    for (const Case &c : cases) {
        write_file(path("bad.prt"), c.bytes());
        const kvtest::Raised r = raised([&] {
            PFEDIT_stream_t *s = PFEDIT_open_part(path("bad.prt").c_str());
            // The error is caught here so that the stream can be closed, and is then raised again
            // for the outer check. An error from the open itself goes there directly, with no
            // stream to close.
            const int code = kv::catch_errors([&] { PFEDIT_ask_partition_count(s); });
            PFEDIT_close_stream(s);
            if (code != 0)
                ERROR_reraise();
        });
        EXPECT_EQ(r.code, c.number) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_FALSE(PFEDIT_validate_file(path("bad.prt").c_str())) << c.name;
    }
    const kvtest::Raised missing = raised([&] { PFEDIT_open_part(path("none.prt").c_str()); });
    // The code is built from the library's own error: -1 gives 1020001, just as -23 gives 1020023
    // for the short file above.
    EXPECT_EQ(missing.code, 1020001);
    EXPECT_EQ(missing.message, "cfi error -1 - can not open " + path("none.prt"));

    // an object file that does not start as one
    PartFile model = sample(false, false);
    std::string bytes = PartBuilder::build(model);
    const size_t om = bytes.find(std::string("OM\1\1", 4));
    bytes[om + 7] = 9; // the magic number, after "OM" and five bytes
    write_file(path("magic.prt"), bytes);
    EXPECT_FALSE(PFEDIT_validate_file(path("magic.prt").c_str()));
    // Without options and without a target the edit still walks the object partitions, so it
    // reports the damage and writes nothing.
    const kvtest::Raised magic = raised(
        [&] { PFEDIT_edit_part_file(nullptr, path("magic.prt").c_str(), nullptr); });
    EXPECT_EQ(magic.code, 1780001);
    EXPECT_EQ(magic.message, "unrecognised magic number 9 in partition");
}

/* Edits with the options and returns the count; expects the output to be the file built from
   the description as edited by `expect`. */
struct EditCase {
    const char *name;
    std::function<void(PFEDIT_options_t &)> options;
    std::function<void(PartFile &)> expect;
    // The value the edit must return. Changes of case alone are not counted: those cases expect 0
    // although the output differs from the input.
    int changes;
};

TEST_F(Pfedit, EditRenamesAndMovesLaterPartitions)
{
    const EditCase cases[] = {
        {"no options", [](PFEDIT_options_t &) {}, [](PartFile &) {}, 0},
        {"a name pair that grows each wheel handle by 3 bytes",
         [](PFEDIT_options_t &o) { PFEDIT_add_name_pair(&o.name_pairs, "wheel", "wheel_v2"); },
         [](PartFile &f) {
             // Names match without regard to case, so "wheel" also finds WHEEL and Wheel, and the
             // new name is put in as written. The return value is not a count of handles: three
             // change here and 6 is expected.
             f.partitions[0].handles[0].part = "wheel_v2";
             f.partitions[0].handles[2].part = "wheel_v2";
             f.partitions[3].handles[0].part = "wheel_v2";
         },
         6},
        {"the part's own name by a pair",
         [](PFEDIT_options_t &o) { PFEDIT_add_name_pair(&o.name_pairs, "GEAR", "gearbox"); },
         [](PartFile &f) { f.partitions[0].name = "gearbox"; }, 1},
        {"upper-case names",
         [](PFEDIT_options_t &o) { o.upper_case_names = 1; },
         [](PartFile &f) {
             // Indexes 0 and 3 are the object partitions, the ones with names and handles.
             // Directories keep their case.
             for (int i : {0, 3}) {
                 f.partitions[i].name = i == 0 ? "GEAR" : "GEAR_SUB";
                 for (PartHandle &h : f.partitions[i].handles)
                     for (char &c : h.part)
                         c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             }
         },
         0},
        {"part directories for handles of kind R and O",
         [](PFEDIT_options_t &o) {
             PFEDIT_add_part_dir(&o.part_directories, "AXLE", "/new/axles");
             PFEDIT_add_part_dir(&o.part_directories, "wheel", "/new/wheels");
         },
         [](PartFile &f) {
             // The directory is chosen by part name, in any case, and also fills the empty one of
             // the O handle. The axle handle of kind X keeps "/other", so four changes are
             // counted.
             f.partitions[0].handles[0].directory = "/new/wheels";
             f.partitions[0].handles[1].directory = "/new/axles";
             f.partitions[0].handles[2].directory = "/new/wheels";
             f.partitions[3].handles[0].directory = "/new/wheels";
         },
         4},
        {"directory pairs, exact",
         [](PFEDIT_options_t &o) {
             PFEDIT_add_name_pair(&o.directory_pairs, "/parts/Wheels", "/w");
             PFEDIT_add_name_pair(&o.directory_pairs, "/PARTS", "/p");
         },
         [](PartFile &f) {
             // A directory must match as a whole and in its exact case: "/PARTS" does not touch
             // the axle's "/parts", and "/parts" would not match the front of "/parts/Wheels".
             f.partitions[0].handles[0].directory = "/w";
             f.partitions[3].handles[0].directory = "/w";
         },
         2},
        {"lower-case directories",
         [](PFEDIT_options_t &o) { o.lower_case_directories = 1; },
         [](PartFile &f) {
             // The other directories are in lower case already, so these two are the ones that
             // differ.
             f.partitions[0].handles[0].directory = "/parts/wheels";
             f.partitions[3].handles[0].directory = "/parts/wheels";
         },
         0},
        {"kept directories",
         [](PFEDIT_options_t &o) {
             // Keeping the directories overrides both the case option and the pair list, so the
             // output equals the input.
             o.keep_directories = 1;
             o.lower_case_directories = 1;
             PFEDIT_add_name_pair(&o.directory_pairs, "/parts", "/p");
         },
         [](PartFile &) {}, 0},
    };
    for (bool chained : {false, true}) {
        for (const EditCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (chained ? ", chained" : ", directory"));
            // The chained format is run in swapped byte order and the directory format in this
            // machine's own, which covers both orders without doubling the cases.
            const PartFile model = sample(chained, chained);
            const std::string in = make("in.prt", model);
            PartFile edited = model;
            c.expect(edited);
            PFEDIT_options_t options;
            PFEDIT_init_options(&options);
            c.options(options);
            const std::string out = path("out.prt");
            const int changes = PFEDIT_edit_part_file(&options, in.c_str(), out.c_str());
            EXPECT_EQ(changes, c.changes);
            // The builder lays out the edited model from scratch, so equal bytes prove the moved
            // offsets and lengths as well as the new names.
            EXPECT_EQ(read_file(out), PartBuilder::build(edited));
            // the edited file reads back with every partition in its new place
            PFEDIT_stream_t *s = PFEDIT_open_part(out.c_str());
            // Index 4 lies behind both object partitions, so a change in their size moves it. It
            // also takes its header from index 1, so the read proves that this one is still found.
            PFEDIT_partition_stream_t *p = PFEDIT_partition_open(s, 4);
            std::string sheet(PFEDIT_partition_size(p), '\0');
            EXPECT_EQ(PFEDIT_partition_read(p, static_cast<int>(sheet.size()), sheet.data()),
                      static_cast<int>(sheet.size()));
            EXPECT_EQ(sheet, "KERNEL HEADER" + model.partitions[4].kernel_data);
            PFEDIT_partition_close(p);
            PFEDIT_close_stream(s);
            // The strings and the array of each list belong to the caller. They are released after
            // the edit, which still needs them.
            for (PFEDIT_pair_list_t *l :
                 {&options.directory_pairs, &options.name_pairs, &options.part_directories}) {
                for (int i = 0; i < l->count; ++i) {
                    SM_free(l->pairs[i].first);
                    SM_free(l->pairs[i].second);
                }
                SM_free(l->pairs);
            }
            // The next case must create its output anew and not find this one.
            unlink(out.c_str());
        }
    }
}

TEST_F(Pfedit, EditReplacesItsTargetOnlyWhenComplete)
{
    PartFile model = sample(false, false);
    const std::string in = make("in.prt", model);
    write_file(path("target.prt"), "the old target");
    PFEDIT_options_t options;
    PFEDIT_init_options(&options);
    PFEDIT_add_name_pair(&options.name_pairs, "wheel", "wheel_v2");
    // the input itself as the target
    EXPECT_EQ(PFEDIT_edit_part_file(&options, in.c_str(), in.c_str()), 6);
    PartFile edited = model;
    edited.partitions[0].handles[0].part = edited.partitions[0].handles[2].part = "wheel_v2";
    edited.partitions[3].handles[0].part = "wheel_v2";
    EXPECT_EQ(read_file(in), PartBuilder::build(edited));

    // a bad handle in the last object file: the target stays as it was, no file is left
    model.partitions[3].handles.push_back({"", 'R', "", "", 0});
    std::string bytes = PartBuilder::build(model);
    // Searching from the end picks the handle just added, so the failure comes after the earlier
    // object partition and its handles have been worked through.
    const size_t bad = bytes.rfind("2OM R");
    bytes.replace(bad, 5, "XOM R");
    write_file(path("bad.prt"), bytes);
    // Taken after the damaged input is written, so a temporary file left by the failed edit would
    // be one name too many.
    const std::set<std::string> before = files();
    const kvtest::Raised r = raised([&] {
        PFEDIT_edit_part_file(&options, path("bad.prt").c_str(), path("target.prt").c_str());
    });
    EXPECT_EQ(r.code, 1780001);
    EXPECT_EQ(r.message, "handle format too old or corrupt in `XOM R'");
    EXPECT_EQ(read_file(path("target.prt")), "the old target");
    EXPECT_EQ(files(), before);
    // The replacement has the same length, so no offset moves. Without the blank the handle passes
    // the format check but has no separator.
    bytes.replace(bad, 5, "2OMab");
    write_file(path("bad.prt"), bytes);
    EXPECT_EQ(raised([&] { PFEDIT_edit_part_file(&options, path("bad.prt").c_str(), nullptr); })
                  .message,
              "no space found or space at end handle `2OMab'");
    EXPECT_EQ(files(), before);
    SM_free(options.name_pairs.pairs[0].first);
    SM_free(options.name_pairs.pairs[0].second);
    SM_free(options.name_pairs.pairs);
}

TEST_F(Pfedit, ReferencedParts)
{
    PartFile model = sample(false, false);
    // Gives the second wheel reference a directory that conflicts with the first, which sets off
    // the log message checked below.
    model.partitions[3].handles[0].directory = "/elsewhere";
    PFEDIT_pair_list_t parts{};
    EXPECT_EQ(PFEDIT_ask_referenced_parts(make("refs.prt", model).c_str(), &parts), 0);
    // Names are merged without regard to case, and the first spelling and directory seen are kept:
    // WHEEL, wheel and Wheel give one entry.
    ASSERT_EQ(parts.count, 2);
    EXPECT_STREQ(parts.pairs[0].first, "WHEEL");
    EXPECT_STREQ(parts.pairs[0].second, "/parts/Wheels");
    EXPECT_STREQ(parts.pairs[1].first, "axle");
    EXPECT_STREQ(parts.pairs[1].second, "/parts");
    // Conflicts go to the log and do not change the return value. The message uses the later
    // handle's spelling, and the axle line shows that handles of kind X are looked at too.
    const std::string log = read_file("pfedit.log");
    EXPECT_NE(log.find("part Wheel seems to be in directory /parts/Wheels and /elsewhere"),
              std::string::npos);
    EXPECT_NE(log.find("part axle seems to be in directory /parts and /other"),
              std::string::npos);
    for (int i = 0; i < parts.count; ++i) {
        SM_free(parts.pairs[i].first);
        SM_free(parts.pairs[i].second);
    }
    SM_free(parts.pairs);
}

TEST_F(Pfedit, CompoundPartFiles)
{
    const PartFile model = sample(false, false);
    const std::string part = PartBuilder::build(model);
    const std::string file = make_compound("c.prt", part);
    const std::string original = read_file(file);

    // access 1: the editor reads the part stream through a channel
    PFEDIT_stream_t *s = PFEDIT_open_part(file.c_str());
    EXPECT_EQ(PFEDIT_ask_partition_count(s), 7);
    PFEDIT_close_stream(s);

    // a copy discarded: the original unchanged, no copy left
    std::set<std::string> before = files();
    // Access 3 works on a copy that replaces the original at the close. The last argument of the
    // close decides: 1 discards the copy, 0 keeps it.
    PFEDIT_storage_file_t *h = PFEDIT_open_storage_file(file.c_str(), 2, CFI_ACCESS_REPLACE);
    EXPECT_EQ(files().size(), before.size() + 1); // the copy beside it
    EXPECT_EQ(PFEDIT_close_storage_file(h, 1), 0);
    EXPECT_EQ(read_file(file), original);
    EXPECT_EQ(files(), before);

    // a copy kept: new part bytes, the original's other elements carried over except
    // "Spreadsheets"
    h = PFEDIT_open_storage_file(file.c_str(), 2, CFI_ACCESS_REPLACE);
    const int ch = PFEDIT_ask_storage_file_id(h);
    int status = -1;
    // The length of "new content". Count, channel and status all go by address to fm1203_.
    const int n = 11;
    fm1203_(&ch, &n, "new content", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PFEDIT_close_storage_file(h, 0), 0);
    EXPECT_EQ(files(), before);
    std::string bytes;
    EXPECT_EQ(ole(file, "KV_PART/KV_PART", &bytes),
              "KV_PART KV_PART/KV_PART KV_PART/extra Thumbnails Thumbnails/small\n"
              "B3C91E61-60FA-11D1-8AD9-0800362FB302\n");
    EXPECT_EQ(bytes, "new content");

    // a copy whose commit fails: the original byte-identical, no copy left
    const std::string kept = read_file(file);
    h = PFEDIT_open_storage_file(file.c_str(), 2, CFI_ACCESS_REPLACE);
    CFI_storage_t *root = PFEDIT_ask_storage(h);
    CFI_storage_t *big = CFI_open_stream(root, "big", "N");
    // One mebibyte is written while no limit is in force, so this step succeeds and the trouble is
    // left for the commit.
    const std::string lots(1 << 20, 'b');
    CFI_write_to_stream(big, static_cast<int>(lots.size()), lots.data());
    CFI_close_stream(big);
    int closed = 0;
    {
        // The block confines the limit of 128 KiB to the close. The failure comes back as a return
        // value and is not raised.
        kvtest::FileSizeLimit limit(128 * 1024);
        closed = PFEDIT_close_storage_file(h, 0);
    }
    EXPECT_EQ(closed, 1021112);
    EXPECT_EQ(read_file(file), kept);
    EXPECT_EQ(files(), before);

    // access 5: in place
    h = PFEDIT_open_storage_file(file.c_str(), 2, CFI_ACCESS_UPDATE);
    const int up = PFEDIT_ask_storage_file_id(h);
    const int four = 4;
    // Four bytes are written over the start of the stream and the other seven stay, which turns
    // "new content" into "NEW content".
    fm1203_(&up, &four, "NEW ", &status);
    EXPECT_EQ(PFEDIT_close_storage_file(h, 0), 0);
    ole(file, "KV_PART/KV_PART", &bytes);
    EXPECT_EQ(bytes, "NEW content");

    // the copy's carrying over fails when the original lacks its part storage: nothing changes
    const std::string other = path("other.prt");
    // Creates a compound file with nothing in it, so there is no part storage to carry over from.
    CFI_close_storage(CFI_open_storage_file(other.c_str(), "N"));
    const std::string empty = read_file(other);
    // The set is taken again because other.prt has been added since the first one.
    before = files();
    h = PFEDIT_open_storage_file(other.c_str(), 2, CFI_ACCESS_REPLACE);
    EXPECT_EQ(PFEDIT_close_storage_file(h, 0), 1021002);
    EXPECT_EQ(read_file(other), empty);
    EXPECT_EQ(files(), before);

    // user-defined features
    const std::string udf = path("f.udf");
    // The file does not exist yet, so access 3 creates it. Storage and stream are there after the
    // close although nothing was written.
    h = PFEDIT_open_storage_file(udf.c_str(), 98, CFI_ACCESS_REPLACE);
    EXPECT_EQ(PFEDIT_close_storage_file(h, 0), 0);
    EXPECT_EQ(ole(udf), "KV_UDF KV_UDF/KV_UDF\nB3C91E61-60FA-11D1-8AD9-0800362FB302\n");
    // a new file discarded is removed
    h = PFEDIT_open_storage_file(path("gone.prt").c_str(), 2, CFI_ACCESS_REPLACE);
    EXPECT_EQ(PFEDIT_close_storage_file(h, 1), 0);
    EXPECT_FALSE(files().count("gone.prt"));
    // For reading, a missing file is an error raised by the open, with the number that the close
    // returned above, and no file is created.
    EXPECT_EQ(raised([&] { PFEDIT_open_storage_file(path("none.prt").c_str(), 2, 1); }).code,
              1021002);
    EXPECT_EQ(files().count("none.prt"), 0u);
}

TEST_F(Pfedit, EditOfACompoundFileAndOfABinaryFileMadeCompound)
{
    const PartFile model = sample(true, false);
    const std::string file = make_compound("c.prt", PartBuilder::build(model));
    PFEDIT_options_t options;
    PFEDIT_init_options(&options);
    // With default options nothing counts as a change, but the copy is still written. Unlike a
    // replacement through a storage file handle, the edit carries over all that its input holds.
    EXPECT_EQ(PFEDIT_edit_part_file(&options, file.c_str(), path("copy.prt").c_str()), 0);
    std::string bytes;
    // the copy holds everything the input holds, "Spreadsheets" too
    EXPECT_EQ(ole(path("copy.prt"), "KV_PART/KV_PART", &bytes),
              "KV_PART KV_PART/KV_PART KV_PART/extra Spreadsheets Spreadsheets/sheet1 "
              "Thumbnails Thumbnails/small\nB3C91E61-60FA-11D1-8AD9-0800362FB302\n");
    EXPECT_EQ(bytes, PartBuilder::build(model));

    // a binary part file rewritten with access 3 becomes a compound file
    const std::string binary = make("binary.prt", model);
    // The rest of the test means something just when the starting file is truly binary, so a
    // failure here ends it.
    ASSERT_FALSE(CFI_is_storage_file(binary.c_str()));
    PFEDIT_storage_file_t *h = PFEDIT_open_storage_file(binary.c_str(), 2, CFI_ACCESS_REPLACE);
    const int ch = PFEDIT_ask_storage_file_id(h);
    const std::string part = PartBuilder::build(model);
    const int n = static_cast<int>(part.size());
    int status = -1;
    fm1203_(&ch, &n, part.data(), &status);
    EXPECT_EQ(PFEDIT_close_storage_file(h, 0), 0);
    EXPECT_TRUE(CFI_is_storage_file(binary.c_str()));
    // A binary original has no other elements to carry over, so the listing holds the part storage
    // and its stream alone.
    EXPECT_EQ(ole(binary, "KV_PART/KV_PART", &bytes),
              "KV_PART KV_PART/KV_PART\nB3C91E61-60FA-11D1-8AD9-0800362FB302\n");
    EXPECT_EQ(bytes, part);
    PFEDIT_stream_t *s = PFEDIT_open_part(binary.c_str());
    EXPECT_EQ(PFEDIT_ask_partition_count(s), 7);
    PFEDIT_close_stream(s);
}

TEST_F(Pfedit, HeaderAccess)
{
    const PartFile model = sample(false, false);
    // Both kinds of file must give the same answers through the same calls.
    for (bool compound : {false, true}) {
        SCOPED_TRACE(compound ? "compound" : "binary");
        const std::string file = compound ? make_compound("h.prt", PartBuilder::build(model))
                                          : make("h.prt", model);
        CFI_file_info_t info{};
        // The mask names the fields to be filled. The texts carry a count, which is used to build
        // the strings instead of relying on a final zero.
        const int options = CFI_INFO_HEADER_VALUE | CFI_INFO_FIRST_TEXT | CFI_INFO_SECOND_TEXT;
        EXPECT_EQ(PFEDIT_get_part_file_header(file.c_str(), options, &info), 0);
        EXPECT_EQ(info.header_value, 12);
        EXPECT_EQ(std::string(info.first_text.text, info.first_text.count), "first text");
        EXPECT_EQ(std::string(info.second_text.text, info.second_text.count), "the second text");

        CMSG_convert_c_to_cmsg("rewritten", &info.first_text);
        info.header_value = 99;
        // The protection is given as octal digits in text form. The count covers the three digits,
        // while the copy of 4 bytes takes the closing zero along.
        info.protection.count = 3;
        std::memcpy(info.protection.text, "640", 4);
        // The second text is left out of the mask, so it must survive in the file, as the check
        // below expects.
        EXPECT_EQ(PFEDIT_set_part_file_header(file.c_str(),
                                              CFI_INFO_HEADER_VALUE | CFI_INFO_FIRST_TEXT |
                                                  CFI_INFO_PROTECTION,
                                              &info),
                  0);
        PFEDIT_header_info_t h{};
        EXPECT_EQ(PFEDIT_get_part_header_info(file.c_str(), &h), 0);
        EXPECT_STREQ(h.first_text, "rewritten");
        EXPECT_STREQ(h.second_text, "the second text");
        EXPECT_EQ(h.header_value, 99);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        // Rewriting the header must not turn one kind of file into the other.
        EXPECT_EQ(CFI_is_storage_file(file.c_str()) != 0, compound);
        unlink(file.c_str());
    }
}

} // namespace
