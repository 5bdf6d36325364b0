/*
 * Compound files over libgsf: the structure check, the in-memory tree, the handles and the
 * commit (see stg.h for the contract).
 *
 * Structure check. A compound file is a 512-byte header followed by sectors of 512 (version 3)
 * or 4096 bytes (version 4). The sector allocation table (FAT) chains the sectors of every
 * stream; its own sectors are listed in the header (109 of them) and in a chain of extension
 * sectors (DIFAT). The directory is a chain of 128-byte entries forming a tree by left, right
 * and child indexes from the root entry 0. Streams smaller than 4096 bytes live in 64-byte
 * mini sectors inside the root entry's stream, chained by the mini FAT. The check reads the
 * header, the FAT and every chain once, claiming each sector for one chain only (so a loop or a
 * shared sector is found, and the work is linear in the file), visits every directory entry
 * reachable from the root once, checks every index against the entry count and every stream's
 * size against its chain, and bounds the depth of the tree's links, which libgsf's parser
 * follows recursively.
 *
 * Tree. Each element is a Node; a stream's bytes are a Content, either still in the file (a
 * libgsf input of the stream) or loaded into memory. Copies of an element share its Content;
 * a write to a shared Content makes a private copy first. Contents keep their libgsf inputs
 * alive, so a copy may outlive the file it came from.
 *
 * Commit: the complete tree goes through libgsf's compound file writer into a new file beside
 * the old one, which is flushed to the disk (fsync) and renamed over it. libgsf's writer chains
 * the elements of a storage one after another, so a storage with many elements makes a deep
 * tree: a tree deeper than the parser may follow is refused (kCantSave) rather than written.
 *
 * Messages of libgsf (its domains "libgsf" and "libgsf:msole") go to the system log. libgsf is
 * reached through a table of functions (platform/stg_gsf.h), which the shared library loads from
 * a private module when a compound file is first opened or created.
 */
#include "platform/stg.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include <torvo/error.h>

#include "foundation/eintr_internal.h"
#include "platform/stg_gsf.h"

namespace stg {

namespace {

constexpr unsigned char kSignature[8] = {0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1};
constexpr uint32_t kEndOfChain = 0xfffffffeu;
constexpr uint32_t kNoEntry = 0xffffffffu;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSector = 64;
constexpr int kHeaderDifat = 109;
constexpr int kEntrySize = 128;
constexpr size_t kCopyPiece = 1u << 16;

struct StgState {
    bool started;
    const stg_gsf::Table *gsf; /* libgsf's calls, once started */
};
StgState st{};

void log_libgsf(const char *message) { ERROR_lprintf("libgsf: %s\n", message); }

/* Starts libgsf on the first use; false when it is not available. */
bool start()
{
    if (st.started)
        return true;
    st.gsf = stg_gsf::table();
    if (!st.gsf)
        return false;
    st.started = true;
    st.gsf->start(log_libgsf);
    return true;
}

using kv::retry_eintr;

/* The result of a failed system call. */
Result from_errno(int e, Result otherwise)
{
    switch (e) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM: return kAccessDenied;
    case EROFS: return kWriteProtected;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kMediumFull;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOMEM: return kInsufficientMemory;
    case ENAMETOOLONG: return kInvalidName;
    default: return otherwise;
    }
}

/* ---- names -------------------------------------------------------------------------------- */

/* Decodes UTF-8 into code points; false for text that is not well-formed UTF-8. */
bool decode_utf8(const std::string &s, std::u32string &out)
{
    out.clear();
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n;
        char32_t c;
        if (b < 0x80) {
            n = 1;
            c = b;
        } else if (b >= 0xc2 && b < 0xe0) {
            n = 2;
            c = b & 0x1f;
        } else if (b >= 0xe0 && b < 0xf0) {
            n = 3;
            c = b & 0x0f;
        } else if (b >= 0xf0 && b < 0xf5) {
            n = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + n > s.size())
            return false;
        for (int k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3f);
        }
        const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        out.push_back(c);
        i += n;
    }
    return true;
}

size_t utf16_units(const std::u32string &s)
{
    size_t n = 0;
    for (char32_t c : s)
        n += c > 0xffff ? 2 : 1;
    return n;
}

char32_t upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/* The format's order of names: fewer UTF-16 units first, then by upper-cased code points. */
struct NameKey {
    size_t units = 0;
    std::u32string folded;
};

NameKey key_of(const std::string &name)
{
    NameKey k;
    std::u32string points;
    if (!decode_utf8(name, points)) {
        /* names read from a file are UTF-8 from libgsf; bytes keep an order all the same */
        for (unsigned char b : name)
            points.push_back(b);
    }
    k.units = utf16_units(points);
    for (char32_t c : points)
        k.folded.push_back(upper(c));
    return k;
}

bool key_less(const NameKey &a, const NameKey &b)
{
    if (a.units != b.units)
        return a.units < b.units;
    return a.folded < b.folded;
}

bool key_equal(const NameKey &a, const NameKey &b)
{
    return a.units == b.units && a.folded == b.folded;
}

/* ---- tree --------------------------------------------------------------------------------- */

struct Content {
    void *source = nullptr; /* the stream in a file (a libgsf input), while not loaded */
    uint64_t source_size = 0;
    bool loaded = false;
    std::vector<unsigned char> bytes;

    Content() = default;
    Content(const Content &) = delete;
    Content &operator=(const Content &) = delete;
    ~Content()
    {
        if (source)
            st.gsf->unref(source);
    }
    uint64_t size() const { return loaded ? bytes.size() : source_size; }

    /* Reads count bytes at position from the file; false when the file fails. */
    bool read_source(uint64_t position, size_t count, unsigned char *out) const
    {
        if (count == 0)
            return true;
        return st.gsf->input_read_at(source, position, count, out);
    }
};

struct Node {
    std::string name;
    NameKey key;
    bool storage = false;
    unsigned char clsid[16] = {};
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children; /* in the format's order */
    std::shared_ptr<Content> content;            /* streams */
    bool open = false;

    Node *find(const std::string &n)
    {
        const NameKey k = key_of(n);
        for (auto &c : children)
            if (key_equal(c->key, k))
                return c.get();
        return nullptr;
    }
    void insert(std::unique_ptr<Node> child)
    {
        child->parent = this;
        auto at = std::upper_bound(children.begin(), children.end(), child,
                                   [](const std::unique_ptr<Node> &a,
                                      const std::unique_ptr<Node> &b) {
                                       return key_less(a->key, b->key);
                                   });
        children.insert(at, std::move(child));
    }
    std::unique_ptr<Node> take(Node *child)
    {
        for (auto it = children.begin(); it != children.end(); ++it)
            if (it->get() == child) {
                std::unique_ptr<Node> out = std::move(*it);
                children.erase(it);
                out->parent = nullptr;
                return out;
            }
        return nullptr;
    }
};

std::unique_ptr<Node> make_node(const std::string &name, bool storage)
{
    auto n = std::make_unique<Node>();
    n->name = name;
    n->key = key_of(name);
    n->storage = storage;
    if (!storage) {
        n->content = std::make_shared<Content>();
        n->content->loaded = true;
    }
    return n;
}

bool subtree_open(const Node *n)
{
    if (n->open)
        return true;
    for (const auto &c : n->children)
        if (subtree_open(c.get()))
            return true;
    return false;
}

/* A copy of an element and all it holds, sharing the streams' contents, closed. */
std::unique_ptr<Node> deep_copy(const Node &from, const std::string &name)
{
    auto n = std::make_unique<Node>();
    n->name = name;
    n->key = key_of(name);
    n->storage = from.storage;
    std::memcpy(n->clsid, from.clsid, sizeof n->clsid);
    n->content = from.content;
    for (const auto &c : from.children)
        n->insert(deep_copy(*c, c->name));
    return n;
}

/* The deepest path that libgsf's writer makes of a storage's tree: it chains the elements of
   each storage one after another. */
size_t written_depth(const Node &n)
{
    size_t deepest = 0;
    for (const auto &c : n.children)
        if (c->storage)
            deepest = std::max(deepest, written_depth(*c));
    return n.children.size() + deepest;
}

/* ---- structure check ---------------------------------------------------------------------- */

uint16_t le16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const unsigned char *p)
{
    return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

class Checker {
public:
    Checker(int fd, uint64_t size) : fd_(fd), size_(size) {}

    Result run()
    {
        unsigned char h[512];
        if (size_ < sizeof kSignature || !read_at(0, h, sizeof kSignature) ||
            std::memcmp(h, kSignature, sizeof kSignature) != 0)
            return kInvalidHeader;
        if (size_ < sizeof h || !read_at(0, h, sizeof h))
            return kCorrupt;
        const unsigned major = le16(h + 26);
        const unsigned shift = le16(h + 30);
        if (le16(h + 28) != 0xfffe || le16(h + 32) != 6 || le32(h + 56) != kMiniCutoff ||
            !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            return kCorrupt;
        version3_ = major == 3;
        sector_ = 1u << shift;
        if (size_ <= sector_)
            return kCorrupt;
        const uint64_t sectors = (size_ - sector_ + sector_ - 1) / sector_;
        if (sectors >= 0xfffffffaull)
            return kCorrupt;
        sectors_ = static_cast<uint32_t>(sectors);
        claimed_.assign(sectors_, false);

        /* the FAT: its sectors from the header and the DIFAT chain */
        const uint32_t n_fat = le32(h + 44);
        if (n_fat == 0 || n_fat > sectors_)
            return kCorrupt;
        std::vector<uint32_t> fat_sectors;
        for (int i = 0; i < kHeaderDifat && fat_sectors.size() < n_fat; ++i)
            fat_sectors.push_back(le32(h + 76 + 4 * i));
        uint32_t difat = le32(h + 68);
        const uint32_t n_difat = le32(h + 72);
        std::vector<unsigned char> block(sector_);
        for (uint32_t k = 0; fat_sectors.size() < n_fat; ++k) {
            if (k >= n_difat || !claim(difat) || !read_sector(difat, block.data()))
                return kCorrupt;
            for (uint32_t i = 0; i + 1 < sector_ / 4 && fat_sectors.size() < n_fat; ++i)
                fat_sectors.push_back(le32(block.data() + 4 * i));
            difat = le32(block.data() + sector_ - 4);
        }
        fat_.reserve(static_cast<size_t>(n_fat) * (sector_ / 4));
        for (uint32_t s : fat_sectors) {
            if (!claim(s) || !read_sector(s, block.data()))
                return kCorrupt;
            for (uint32_t i = 0; i < sector_ / 4; ++i)
                fat_.push_back(le32(block.data() + 4 * i));
        }

        /* the directory */
        std::vector<uint32_t> dir_chain;
        if (!chain(le32(h + 48), dir_chain) || dir_chain.empty())
            return kCorrupt;
        entries_.resize(dir_chain.size() * sector_);
        for (size_t i = 0; i < dir_chain.size(); ++i)
            if (!read_sector(dir_chain[i], entries_.data() + i * sector_))
                return kCorrupt;
        n_entries_ = static_cast<uint32_t>(entries_.size() / kEntrySize);
        const unsigned char *root = entry(0);
        if (root[66] != 5 || le32(root + 68) != kNoEntry || le32(root + 72) != kNoEntry)
            return kCorrupt; /* the root has no siblings */

        /* the mini FAT and the mini stream (the root entry's stream) */
        std::vector<uint32_t> minifat_chain;
        if (!chain(le32(h + 60), minifat_chain))
            return kCorrupt;
        for (uint32_t s : minifat_chain) {
            if (!read_sector(s, block.data()))
                return kCorrupt;
            for (uint32_t i = 0; i < sector_ / 4; ++i)
                minifat_.push_back(le32(block.data() + 4 * i));
        }
        const uint64_t mini_size = stream_size(root);
        std::vector<uint32_t> mini_chain;
        if (!chain(le32(root + 116), mini_chain) ||
            static_cast<uint64_t>(mini_chain.size()) * sector_ < mini_size)
            return kCorrupt;
        mini_sectors_ = static_cast<uint32_t>(
            std::min<uint64_t>((mini_size + kMiniSector - 1) / kMiniSector, 0xfffffff0u));
        mini_claimed_.assign(mini_sectors_, false);

        return walk_tree(le32(root + 76));
    }

private:
    bool read_at(uint64_t position, unsigned char *out, size_t n)
    {
        size_t done = 0;
        while (done < n) {
            const ssize_t r = retry_eintr([&] {
                return pread(fd_, out + done, n - done, static_cast<off_t>(position + done));
            });
            if (r <= 0)
                return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }
    /* A sector; the last one of the file may be short (the rest reads as zeros). */
    bool read_sector(uint32_t s, unsigned char *out)
    {
        const uint64_t at = (static_cast<uint64_t>(s) + 1) * sector_;
        if (s >= sectors_ || at >= size_)
            return false;
        const uint64_t n = std::min<uint64_t>(sector_, size_ - at);
        std::memset(out, 0, sector_);
        return read_at(at, out, static_cast<size_t>(n));
    }
    bool claim(uint32_t s)
    {
        if (s >= sectors_ || claimed_[s])
            return false;
        claimed_[s] = true;
        return true;
    }
    /* A FAT chain; each sector belongs to one chain only. */
    bool chain(uint32_t start, std::vector<uint32_t> &out)
    {
        out.clear();
        for (uint32_t s = start; s != kEndOfChain;) {
            if (s >= fat_.size() || !claim(s))
                return false;
            out.push_back(s);
            s = fat_[s];
        }
        return true;
    }
    /* The length of a mini FAT chain, in mini sectors; -1 when it is bad. */
    int64_t mini_chain(uint32_t start)
    {
        int64_t n = 0;
        for (uint32_t s = start; s != kEndOfChain; ++n) {
            if (s >= minifat_.size() || s >= mini_sectors_ || mini_claimed_[s])
                return -1;
            mini_claimed_[s] = true;
            s = minifat_[s];
        }
        return n;
    }
    const unsigned char *entry(uint32_t i) const { return entries_.data() + i * kEntrySize; }
    uint64_t stream_size(const unsigned char *e) const
    {
        return version3_ ? le32(e + 120) : le64(e + 120);
    }
    /* Visits every entry reachable from the root's child once. */
    Result walk_tree(uint32_t first)
    {
        std::vector<bool> seen(n_entries_, false);
        seen[0] = true;
        struct Item {
            uint32_t index;
            int depth;
        };
        std::vector<Item> todo;
        if (first != kNoEntry)
            todo.push_back({first, 1});
        while (!todo.empty()) {
            const Item it = todo.back();
            todo.pop_back();
            if (it.index >= n_entries_ || seen[it.index] || it.depth > kMaxDirectoryDepth)
                return kCorrupt;
            seen[it.index] = true;
            const unsigned char *e = entry(it.index);
            const unsigned type = e[66];
            const unsigned name_bytes = le16(e + 64);
            if ((type != 1 && type != 2) || name_bytes > 64 || name_bytes % 2 != 0)
                return kCorrupt;
            if (type == 2 && stream_size(e) > 0) { /* an empty stream has no chain to check */
                const uint64_t size = stream_size(e);
                if (size < kMiniCutoff) {
                    const int64_t n = mini_chain(le32(e + 116));
                    if (n < 0 || static_cast<uint64_t>(n) * kMiniSector < size)
                        return kCorrupt;
                } else {
                    std::vector<uint32_t> c;
                    if (!chain(le32(e + 116), c) ||
                        static_cast<uint64_t>(c.size()) * sector_ < size)
                        return kCorrupt;
                }
            }
            for (uint32_t link : {le32(e + 68), le32(e + 72)})
                if (link != kNoEntry)
                    todo.push_back({link, it.depth + 1});
            if (type == 1 && le32(e + 76) != kNoEntry)
                todo.push_back({le32(e + 76), it.depth + 1});
        }
        return kOk;
    }

    int fd_;
    uint64_t size_;
    bool version3_ = true;
    uint32_t sector_ = 512;
    uint32_t sectors_ = 0;
    std::vector<bool> claimed_;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> minifat_;
    uint32_t mini_sectors_ = 0;
    std::vector<bool> mini_claimed_;
    std::vector<unsigned char> entries_;
    uint32_t n_entries_ = 0;
};

/* ---- files -------------------------------------------------------------------------------- */

} // namespace

struct File {
    std::string path;
    Mode mode = Mode::read;
    int fd = -1; /* holds the lock */
    dev_t device = 0;
    ino_t inode = 0;
    void *source = nullptr; /* the parsed file (a libgsf infile) */
    std::unique_ptr<Node> root;

    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File()
    {
        root.reset();
        if (source)
            st.gsf->unref(source);
        if (fd >= 0)
            close(fd); /* and the lock with it */
    }
};

class Storage {
public:
    std::shared_ptr<File> file;
    Node *node = nullptr;
    bool writable = false;
};

class Stream {
public:
    std::shared_ptr<File> file;
    Node *node = nullptr;
    bool writable = false;
    uint64_t position = 0;
};

namespace {

/* Builds the tree of a storage of a parsed file. */
Result load(void *dir, Node &node)
{
    const int n = st.gsf->infile_children(dir);
    for (int i = 0; i < n; ++i) {
        const char *name = st.gsf->infile_name(dir, i);
        void *child = st.gsf->infile_child(dir, i);
        if (!name || !child) {
            if (child)
                st.gsf->unref(child);
            return kCorrupt;
        }
        const bool is_storage = st.gsf->infile_children(child) >= 0;
        auto c = std::make_unique<Node>();
        c->name = name;
        c->key = key_of(c->name);
        c->storage = is_storage;
        if (is_storage) {
            st.gsf->infile_class_id(child, c->clsid);
            const Result r = load(child, *c);
            st.gsf->unref(child);
            if (r != kOk)
                return r;
        } else {
            c->content = std::make_shared<Content>();
            c->content->source = child; /* keeps the reference */
            const int64_t size = st.gsf->input_size(child);
            c->content->source_size = size > 0 ? static_cast<uint64_t>(size) : 0;
        }
        node.insert(std::move(c));
    }
    return kOk;
}

/* Parses an open file (checked first) into its tree. */
Result parse(File &f)
{
    struct stat s {};
    if (fstat(f.fd, &s) != 0)
        return from_errno(errno, kReadFault);
    f.device = s.st_dev;
    f.inode = s.st_ino;
    Checker check(f.fd, static_cast<uint64_t>(s.st_size));
    Result r = check.run();
    if (r != kOk)
        return r;
    const int copy = fcntl(f.fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return from_errno(errno, kReadFault);
    FILE *fp = fdopen(copy, "rb");
    if (!fp) {
        close(copy);
        return kInsufficientMemory;
    }
    void *input = st.gsf->input_from_file(f.path.c_str(), fp);
    if (!input) {
        fclose(fp);
        return kReadFault;
    }
    f.source = st.gsf->infile_open(input);
    st.gsf->unref(input);
    if (!f.source)
        return kCorrupt;
    f.root = std::make_unique<Node>();
    f.root->storage = true;
    f.root->name = "Root Entry";
    st.gsf->infile_class_id(f.source, f.root->clsid);
    return load(f.source, *f.root);
}

/* Writes one stream's bytes into a new element. */
Result write_content(void *out, const Content &c)
{
    if (c.loaded) {
        if (!c.bytes.empty() && !st.gsf->output_write(out, c.bytes.size(), c.bytes.data()))
            return kWriteFault;
        return kOk;
    }
    std::vector<unsigned char> piece(kCopyPiece);
    for (uint64_t at = 0; at < c.source_size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, c.source_size - at));
        if (!c.read_source(at, n, piece.data()))
            return kReadFault;
        if (!st.gsf->output_write(out, n, piece.data()))
            return kWriteFault;
        at += n;
    }
    return kOk;
}

Result write_tree(void *out, const Node &dir)
{
    for (const auto &c : dir.children) {
        void *o = st.gsf->outfile_child(out, c->name.c_str(), c->storage);
        if (!o)
            return kCantSave;
        Result r = kOk;
        if (c->storage) {
            st.gsf->outfile_set_class_id(o, c->clsid);
            r = write_tree(o, *c);
        } else {
            r = write_content(o, *c->content);
        }
        if (!st.gsf->output_close(o) && r == kOk)
            r = kWriteFault;
        st.gsf->unref(o);
        if (r != kOk)
            return r;
    }
    return kOk;
}

/* Writes a tree as a complete compound file into an open file. */
Result write_compound(FILE *fp, const char *name, const Node &root)
{
    void *sink = st.gsf->output_to_file(name, fp);
    if (!sink)
        return kWriteFault;
    void *out = st.gsf->outfile_open(sink);
    st.gsf->unref(sink); /* the writer holds it */
    if (!out)
        return kWriteFault;
    st.gsf->outfile_set_class_id(out, root.clsid);
    errno = 0;
    Result r = write_tree(out, root);
    if (!st.gsf->output_close(out) && r == kOk)
        r = kWriteFault;
    st.gsf->unref(out);
    return r;
}

mode_t current_umask()
{
    const mode_t m = umask(022);
    umask(m);
    return m;
}

/* The directory part of a path ("." for a bare name). */
std::string directory_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

/* Writes the tree beside the file and renames it over the file. */
Result commit_file(File &f)
{
    if (written_depth(*f.root) > static_cast<size_t>(kMaxDirectoryDepth))
        return kCantSave;
    std::string temp = directory_of(f.path) + "/kvstgXXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return from_errno(errno, kCantSave);
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(temp.c_str());
        return kInsufficientMemory;
    }
    setvbuf(fp, nullptr, _IOFBF, 1u << 20);
    Result r = write_compound(fp, temp.c_str(), *f.root);
    if (r != kOk && errno != 0)
        r = from_errno(errno, r);
    if (r == kOk && fflush(fp) != 0)
        r = from_errno(errno, kWriteFault);
    if (r == kOk && fsync(fd) != 0 && errno != EINVAL)
        r = from_errno(errno, kWriteFault);
    if (r == kOk) {
        /* the new file takes the old one's permissions (and owner, for root) */
        struct stat s {};
        if (::stat(f.path.c_str(), &s) == 0) {
            fchmod(fd, s.st_mode & 07777);
            if (geteuid() == 0)
                (void)!fchown(fd, s.st_uid, s.st_gid);
        } else {
            fchmod(fd, 0666 & ~current_umask());
        }
    }
    if (fclose(fp) != 0 && r == kOk)
        r = from_errno(errno, kWriteFault);
    if (r == kOk && rename(temp.c_str(), f.path.c_str()) != 0)
        r = from_errno(errno, kCantSave);
    if (r != kOk)
        unlink(temp.c_str());
    return r;
}

/* Creates a new file exclusively, holding an empty compound file; its descriptor or -1. */
int create_empty(const std::string &path, Result *r)
{
    const int fd = retry_eintr([&] {
        return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (fd < 0) {
        *r = errno == ENOENT ? kPathNotFound : from_errno(errno, kCantSave);
        return -1;
    }
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE *fp = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    Node empty;
    empty.storage = true;
    errno = 0;
    *r = fp ? write_compound(fp, path.c_str(), empty) : kInsufficientMemory;
    if (*r != kOk && errno != 0)
        *r = from_errno(errno, *r);
    if (fp && fclose(fp) != 0 && *r == kOk)
        *r = from_errno(errno, kWriteFault);
    if (!fp && copy >= 0)
        close(copy);
    if (*r == kOk && fsync(fd) != 0 && errno != EINVAL)
        *r = from_errno(errno, kWriteFault);
    if (*r != kOk) {
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    return fd;
}

/* Takes the file's advisory lock: shared for readers, exclusive for writers. */
Result lock(int fd, Mode mode)
{
    const int how = (mode == Mode::read ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (retry_eintr([&] { return flock(fd, how); }) == 0)
        return kOk;
    return errno == EWOULDBLOCK ? kShareViolation : from_errno(errno, kAccessDenied);
}

Result open_element(Storage *parent, const char *name, Mode mode, bool want_storage,
                    Node **out)
{
    if (!parent || !name || !valid_name(name))
        return kInvalidName;
    const bool writable = mode != Mode::read;
    if (writable && !parent->writable)
        return kAccessDenied;
    Node *existing = parent->node->find(name);
    if (mode == Mode::create) {
        if (existing) {
            if (subtree_open(existing))
                return kAccessDenied;
            parent->node->take(existing);
        }
        auto n = make_node(name, want_storage);
        existing = n.get();
        parent->node->insert(std::move(n));
    } else {
        if (!existing || existing->storage != want_storage)
            return kFileNotFound;
        if (existing->open)
            return kAccessDenied;
    }
    existing->open = true;
    *out = existing;
    return kOk;
}

/* Gives a stream a content of its own, in memory, before it is changed. */
Result own_content(Node &n)
{
    std::shared_ptr<Content> &c = n.content;
    if (c->loaded && c.use_count() == 1)
        return kOk;
    auto mine = std::make_shared<Content>();
    mine->loaded = true;
    try {
        if (c->loaded) {
            mine->bytes = c->bytes;
        } else {
            if (c->source_size > SIZE_MAX / 2)
                return kInsufficientMemory;
            mine->bytes.resize(static_cast<size_t>(c->source_size));
            if (!c->read_source(0, mine->bytes.size(), mine->bytes.data()))
                return kReadFault;
        }
    } catch (const std::bad_alloc &) {
        return kInsufficientMemory;
    }
    c = std::move(mine);
    return kOk;
}

} // namespace

/* ---- interface ---------------------------------------------------------------------------- */

bool valid_name(const char *name)
{
    if (!name || !*name)
        return false;
    const std::string s = name;
    std::u32string points;
    if (!decode_utf8(s, points) || utf16_units(points) > static_cast<size_t>(kMaxNameUnits))
        return false;
    for (char32_t c : points)
        if (c == '/' || c == '\\' || c == ':' || c == '!' || c < 0x20)
            return false;
    return true;
}

bool is_storage_file(const char *path)
{
    const int fd = retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    unsigned char head[sizeof kSignature];
    size_t done = 0;
    while (done < sizeof head) {
        const ssize_t n = retry_eintr([&] { return ::read(fd, head + done, sizeof head - done); });
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

Result open_file(const char *path, Mode mode, Storage **root)
{
    *root = nullptr;
    if (!path || !*path)
        return kInvalidName;
    /* without libgsf no file can be read or written: the fault of a failing libgsf input or
       output */
    if (!start())
        return mode == Mode::create ? kWriteFault : kReadFault;
    auto f = std::make_shared<File>();
    f->path = path;
    f->mode = mode;
    Result r = kOk;
    bool created = false;
    if (mode == Mode::create) {
        f->fd = create_empty(f->path, &r);
        if (f->fd >= 0) {
            created = true;
        } else if (r == kFileNotFound || r == kPathNotFound) {
            return r;
        } else {
            /* an existing file stays until the commit replaces it */
            f->fd = retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); });
            if (f->fd < 0)
                return r;
            r = kOk;
        }
    } else {
        const int flags = (mode == Mode::read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
        f->fd = retry_eintr([&] { return open(path, flags); });
        if (f->fd < 0) {
            const int e = errno;
            struct stat d {};
            if (e == ENOENT && ::stat(directory_of(f->path).c_str(), &d) != 0)
                return kPathNotFound;
            return from_errno(e, kFileNotFound);
        }
    }
    struct stat opened {};
    if (fstat(f->fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        r = kAccessDenied;
    if (r == kOk)
        r = lock(f->fd, mode);
    if (r == kOk) {
        if (mode == Mode::create) {
            struct stat s {};
            fstat(f->fd, &s);
            f->device = s.st_dev;
            f->inode = s.st_ino;
            f->root = make_node("Root Entry", true);
        } else {
            r = parse(*f);
        }
    }
    if (r != kOk) {
        if (created) {
            close(f->fd);
            f->fd = -1;
            unlink(path);
        }
        return r;
    }
    auto *s = new Storage;
    s->file = f;
    s->node = f->root.get();
    s->writable = mode != Mode::read;
    s->node->open = true;
    *root = s;
    return kOk;
}

void file_identity(const Storage *root, dev_t *device, ino_t *inode)
{
    *device = root->file->device;
    *inode = root->file->inode;
}

Result open_storage(Storage *parent, const char *name, Mode mode, Storage **out)
{
    *out = nullptr;
    Node *n = nullptr;
    const Result r = open_element(parent, name, mode, true, &n);
    if (r != kOk)
        return r;
    auto *s = new Storage;
    s->file = parent->file;
    s->node = n;
    s->writable = mode != Mode::read;
    *out = s;
    return kOk;
}

Result open_stream(Storage *parent, const char *name, Mode mode, Stream **out)
{
    *out = nullptr;
    Node *n = nullptr;
    const Result r = open_element(parent, name, mode, false, &n);
    if (r != kOk)
        return r;
    auto *s = new Stream;
    s->file = parent->file;
    s->node = n;
    s->writable = mode != Mode::read;
    *out = s;
    return kOk;
}

Result set_class(Storage *storage, const unsigned char clsid[16])
{
    if (!storage->writable)
        return kAccessDenied;
    std::memcpy(storage->node->clsid, clsid, 16);
    return kOk;
}

void class_of(const Storage *storage, unsigned char clsid[16])
{
    std::memcpy(clsid, storage->node->clsid, 16);
}

Result list(const Storage *storage, std::vector<Entry> &entries)
{
    entries.clear();
    for (const auto &c : storage->node->children) {
        Entry e;
        e.stream = !c->storage;
        e.name = c->name;
        e.size = c->storage ? 0 : c->content->size();
        entries.push_back(std::move(e));
    }
    return kOk;
}

Result stat(const Stream *stream, Entry &entry)
{
    entry.stream = true;
    entry.name = stream->node->name;
    entry.size = stream->node->content->size();
    return kOk;
}

Result read(Stream *stream, void *buffer, uint32_t count, uint32_t *done)
{
    *done = 0;
    const Content &c = *stream->node->content;
    const uint64_t size = c.size();
    if (stream->position >= size || count == 0)
        return kOk;
    const uint64_t n = std::min<uint64_t>(count, size - stream->position);
    auto *out = static_cast<unsigned char *>(buffer);
    if (c.loaded)
        std::memcpy(out, c.bytes.data() + stream->position, static_cast<size_t>(n));
    else if (!c.read_source(stream->position, static_cast<size_t>(n), out))
        return kReadFault;
    stream->position += n;
    *done = static_cast<uint32_t>(n);
    return kOk;
}

Result write(Stream *stream, const void *buffer, uint32_t count, uint32_t *done)
{
    *done = 0;
    if (!stream->writable)
        return kAccessDenied;
    if (count == 0)
        return kOk;
    Result r = own_content(*stream->node);
    if (r != kOk)
        return r;
    std::vector<unsigned char> &bytes = stream->node->content->bytes;
    const uint64_t end = stream->position + count;
    if (end > SIZE_MAX / 2)
        return kMediumFull;
    try {
        if (end > bytes.size())
            bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc &) {
        return kInsufficientMemory;
    }
    std::memcpy(bytes.data() + stream->position, buffer, count);
    stream->position = end;
    *done = count;
    return kOk;
}

Result seek(Stream *stream, int64_t offset, int origin, uint64_t *position)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(stream->position); break;
    case 2: base = static_cast<int64_t>(stream->node->content->size()); break;
    default: return kInvalidFunction;
    }
    if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset))
        return kInvalidFunction;
    stream->position = static_cast<uint64_t>(base + offset);
    if (position)
        *position = stream->position;
    return kOk;
}

Result copy_element(Storage *source, const char *name, Storage *destination,
                    const char *new_name, bool move)
{
    if (!valid_name(name) || !valid_name(new_name))
        return kInvalidName;
    if (!destination->writable || (move && !source->writable))
        return kAccessDenied;
    Node *from = source->node->find(name);
    if (!from)
        return kFileNotFound;
    Node *old = destination->node->find(new_name);
    if (move) {
        if (subtree_open(from))
            return kAccessDenied;
        for (const Node *p = destination->node; p; p = p->parent)
            if (p == from)
                return kAccessDenied;
        if (old == from) { /* a rename in place */
            std::unique_ptr<Node> n = destination->node->take(from);
            n->name = new_name;
            n->key = key_of(n->name);
            destination->node->insert(std::move(n));
            return kOk;
        }
    }
    if (old && subtree_open(old))
        return kAccessDenied;
    std::unique_ptr<Node> copy = deep_copy(*from, new_name);
    if (old)
        destination->node->take(old);
    destination->node->insert(std::move(copy));
    if (move)
        source->node->take(from);
    return kOk;
}

Result commit(Storage *storage)
{
    if (!storage->writable || storage->node != storage->file->root.get())
        return kOk;
    return commit_file(*storage->file);
}

void release(Storage *storage)
{
    if (!storage)
        return;
    storage->node->open = false;
    delete storage;
}

void release(Stream *stream)
{
    if (!stream)
        return;
    stream->node->open = false;
    delete stream;
}

} // namespace stg
