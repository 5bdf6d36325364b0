/*
 * Directories, file facts and access tests.
 *
 * Listings are ud channels of kind 5 whose access field holds the listing flags (UD_LIST_...).
 * A listing walks one directory in the platform's order and skips entries by length (more than
 * 30 characters), by a leading '.', by its name patterns (matched without regard to case) and
 * by the case options of the file option word; each listed entry is looked up (unless names
 * only) and fills a CFI file info. A child listing walks a sub-directory with its parent's
 * flags and shares its parent's pattern list; the list is counted, so it lives as long as the
 * last listing that uses it. The end of a listing is 2 for a top listing and 1 for a child; at
 * the channel level (CFI_read_next_directory_entry) the end stays the channel's answer.
 *
 * File facts come from the file's status: owner (group and user numbers), permission bits
 * mapped to and from the protection word, dates as seconds since 1970. The protection word
 * holds four groups of four bits, lowest first: system, owner, group, others; in a group 1 is
 * read, 2 and 8 together write, 4 execute. The system group stands for the setuid, setgid and
 * sticky bits; it is reported, but never turned into those bits from a caller's word: they can
 * only be cleared through it.
 */
#include "files/ud_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include <torvo/sm.h>

#include "files/fmfio_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kMaxEntryName = 30;
// Longest pattern text kept; the node's buffer has one byte more for the terminator.
constexpr int kMaxPattern = 31;

// One name pattern. The text is both counted and terminated, and matches_any rebuilds a counted
// string from it for each comparison.
struct PatternNode {
    PatternNode *next;
    int32_t count;
    char text[kMaxPattern + 1];
};

/* The pattern list of a listing and its children. */
struct PatternList {
    // Number of listing channels holding this list: 1 from udDirOpn, one more for each child
    // opened by udDirOp2, one less in release_patterns.
    int users;
    PatternNode *head;
};

// A listing keeps its pattern list in the channel's general entries_head field. The result is null
// when the listing was opened with neither pattern flag.
PatternList *patterns_of(const UD_channel_t *ch)
{
    return static_cast<PatternList *>(ch->entries_head);
}

void add_pattern(PatternList *list, const CMSG *pattern)
{
    auto *node = static_cast<PatternNode *>(SM_calloc_persistent(1, sizeof(PatternNode)));
    // A pattern longer than 31 characters is cut to its first 31, so the copy and its terminator
    // fit the 32-byte buffer.
    int n = static_cast<int>(pattern->count > kMaxPattern ? kMaxPattern : pattern->count);
    std::memcpy(node->text, pattern->text, static_cast<size_t>(n));
    node->text[n] = '\0';
    node->count = n;
    // New patterns go to the front. The order has no effect on the outcome, because one match
    // anywhere in the list is enough.
    node->next = list->head;
    list->head = node;
}

// Gives up one user's hold on the list; null is accepted, for listings without patterns. With a
// parent and one child the count is 2: the first close lowers it to 1 and leaves the list alone,
// the second reaches 0 and frees it, whichever of the two closes first.
void release_patterns(PatternList *list)
{
    if (!list || --list->users > 0)
        return;
    for (PatternNode *node = list->head; node;) {
        // The link is read before the node is freed, since the node may not be touched afterwards.
        PatternNode *next = node->next;
        SM_free(node);
        node = next;
    }
    SM_free(list);
}

// Tells whether at least one pattern matches. The name must fit a CMSG text; udDirGet ensures this
// by dropping names over 30 characters first.
bool matches_any(const PatternList *list, const char *name, int length)
{
    CMSG n{};
    std::memcpy(n.text, name, static_cast<size_t>(length));
    n.count = static_cast<uint32_t>(length);
    for (const PatternNode *node = list->head; node; node = node->next) {
        CMSG p{};
        std::memcpy(p.text, node->text, static_cast<size_t>(node->count));
        p.count = static_cast<uint32_t>(node->count);
        if (udMatch(&p, &n))
            return true;
    }
    return false;
}

// Resolves a channel number to a listing, or null when the channel is unknown or of another kind.
// Callers answer null with CFI_FILE_NOT_OPEN.
UD_channel_t *listing(int channel)
{
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    return ch && ch->kind == CFI_KIND_DIRECTORY ? ch : nullptr;
}

/* The case options of the file option word let the entry pass. */
bool case_filter_passes(const char *name, bool directory)
{
    const unsigned option = cfiCom.flags & CFI_OPTION_CASE_MASK;
    if (option == 0)
        return true;
    // With only the HINAME or LONAME options set, directories pass whatever their case; UPPER and
    // LOWER apply to directories too.
    if (!(option & (CFI_OPTION_UPPER | CFI_OPTION_LOWER)) && directory)
        return true;
    bool lower = false, upper = false;
    for (const char *p = name; *p; ++p) {
        lower = lower || std::islower(static_cast<unsigned char>(*p));
        upper = upper || std::isupper(static_cast<unsigned char>(*p));
    }
    // A name fails only by containing a letter of the unwanted case. "123" has no letters and
    // passes every option, while "Part1" has both cases and fails the upper as well as the lower
    // options.
    if ((option & (CFI_OPTION_UPPER | CFI_OPTION_HINAME)) && lower)
        return false;
    if ((option & (CFI_OPTION_LOWER | CFI_OPTION_LONAME)) && upper)
        return false;
    return true;
}

// The type delivered by readdir settles most cases without a lookup. Unknown types and symbolic
// links need one that follows the link, so a link to a directory counts as a directory and a
// dangling link does not.
bool entry_is_directory(DIR *dir, const struct dirent *entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st {};
    return fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Copies a text into a counted and terminated field, cutting it to room characters. The field
// needs room + 1 bytes: with room 30 the terminator may land at text[30].
void set_short(int32_t *count, char *text, const char *value, int room)
{
    int n = static_cast<int>(std::strlen(value));
    if (n > room)
        n = room;
    std::memcpy(text, value, static_cast<size_t>(n));
    text[n] = '\0';
    *count = n;
}

/* Opens the platform directory of a listing channel whose specification is set. */
int open_directory(int channel, UD_channel_t *ch, CMSG *full_spec)
{
    // An empty specification means the current directory.
    DIR *dir = opendir(ch->spec.count ? ch->spec.text : ".");
    if (!dir) {
        // The error code is fetched before the channel is closed, because closing may overwrite
        // errno. The channel is given back here, so callers must not close it again after a
        // failure.
        int code = udSysErr(-1);
        udClose(channel, 1);
        return code;
    }
    ch->directory = dir;
    if (full_spec) {
        // The caller's copy is the expanded form of the specification. If expansion fails, the
        // channel's own form is handed out and the open still succeeds.
        int r = udSetSpec(&ch->spec, 0, UD_DIRECTORY_ALLOWED | UD_EXPAND, full_spec, nullptr);
        if (r < 0)
            udCpySpc(full_spec, &ch->spec);
    }
    return channel;
}

/* A completed file specification of a counted name, or a code. */
int complete(const CMSG *name, int type, int flags, CMSG *spec)
{
    // Overlong names are refused before udSetSpec sees them.
    if (name->count > CMSG_L_SPEC)
        return -172;
    return udSetSpec(name, type, flags, spec, nullptr);
}

// Completes a name and reads the status of the file it leads to, following symbolic links. The
// specification is handed out only on success, so udModProt changes the very path that was
// examined.
int stat_of(const CMSG *name, int type, struct stat *st, CMSG *spec_out = nullptr)
{
    CMSG spec{};
    int r = complete(name, type, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec);
    if (r < 0)
        return r;
    if (stat(spec.text, st) != 0)
        return udSysErr(-1);
    if (spec_out)
        *spec_out = spec;
    return 0;
}

int cmsg_of(const char *text, CMSG *out)
{
    // The length is tested before the conversion, so the text fits the counted string.
    if (!text || std::strlen(text) > CMSG_L_SPEC)
        return -172;
    CMSG_convert_c_to_cmsg(text, out);
    return 0;
}

// Each row pairs one platform mode bit with its bits in the protection word. A write bit maps to
// two word bits (2 and 8, together 0xA), so it takes a single row.
constexpr struct {
    unsigned platform;
    unsigned word;
} kProtection[] = {
    {S_IXOTH, 0x4000}, {S_IWOTH, 0xA000}, {S_IROTH, 0x1000},
    {S_IXGRP, 0x0400}, {S_IWGRP, 0x0A00}, {S_IRGRP, 0x0100},
    {S_IXUSR, 0x0040}, {S_IWUSR, 0x00A0}, {S_IRUSR, 0x0010},
    {S_ISVTX, 0x0004}, {S_ISGID, 0x000A}, {S_ISUID, 0x0001},
};

} // namespace

/* ---- protection words ------------------------------------------------------------------------ */

unsigned UD__protection_from_mode(unsigned mode)
{
    // For example, mode 0644 gives 0x0010 and 0x00A0 for the owner, 0x0100 for the group and
    // 0x1000 for others, together 0x11B0.
    unsigned word = 0;
    for (const auto &p : kProtection)
        if (mode & p.platform)
            word |= p.word;
    return word;
}

// The inverse of UD__protection_from_mode: 0x11B0 splits into 0, 0xB, 1 and 1 from the lowest
// group up, which gives 0644 again. With special_bits false the lowest group is ignored, so
// setuid, setgid and sticky cannot come out of the word.
unsigned UD__mode_from_protection(unsigned word, bool special_bits)
{
    unsigned mode = 0;
    for (int group = 0; group < 4; ++group) {
        const unsigned bits = (word >> (4 * group)) & 0xf;
        /* group 0 system, 1 owner, 2 group, 3 others */
        static constexpr unsigned kRead[4] = {S_ISUID, S_IRUSR, S_IRGRP, S_IROTH};
        static constexpr unsigned kWrite[4] = {S_ISGID, S_IWUSR, S_IWGRP, S_IWOTH};
        static constexpr unsigned kExecute[4] = {S_ISVTX, S_IXUSR, S_IXGRP, S_IXOTH};
        if (group == 0 && !special_bits)
            continue;
        if (bits & 1)
            mode |= kRead[group];
        // Either of the two write bits is enough to yield write permission.
        if (bits & (2 | 8))
            mode |= kWrite[group];
        if (bits & 4)
            mode |= kExecute[group];
    }
    return mode;
}

/* ---- listings -------------------------------------------------------------------------------- */

void UD__close_listing(UD_channel_t *ch)
{
    // The directory is null when the open failed before or in opendir, so it is tested first. Both
    // resources are cleared after release, which makes a second call harmless.
    if (ch->directory) {
        closedir(static_cast<DIR *>(ch->directory));
        ch->directory = nullptr;
    }
    release_patterns(patterns_of(ch));
    ch->entries_head = nullptr;
    ch->entries_cursor = nullptr;
}

extern "C" {

int udDirOpn(const CMSG *directory, int flags, const CMSG *pattern, CMSG *full_spec)
{
    // Files-only patterns cancel names-only, so the entries of such a listing are looked up and
    // carry a type and facts.
    if (flags & UD_LIST_FILES_ONLY_PATTERNS)
        flags &= ~UD_LIST_NAMES_ONLY;
    // Tested before a channel is allocated, so there is nothing to undo on this return.
    if (directory->count > CMSG_L_SPEC)
        return -172;
    const int channel = CFI__allocate_channel(flags, CFI_KIND_DIRECTORY);
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    // The list is created even if no pattern is added later; udDirGet treats an empty list as no
    // filter.
    if (flags & (UD_LIST_SECOND_PATTERN | UD_LIST_SPLIT_PATTERN)) {
        auto *list = static_cast<PatternList *>(SM_calloc_persistent(1, sizeof(PatternList)));
        list->users = 1;
        ch->entries_head = list;
    }
    int r;
    // Here the last component of the directory specification is itself the pattern and the rest
    // names the directory. Otherwise the whole specification is the directory.
    if (flags & UD_LIST_SPLIT_PATTERN) {
        CMSG name{};
        r = udSetSpec(directory, 0,
                      UD_EXPAND_PREFIXED | UD_WILDCARDS | UD_SPLIT | UD_EXPAND, &ch->spec,
                      &name);
        if (r >= 0 && name.count > 0)
            add_pattern(patterns_of(ch), &name);
    } else {
        r = udSetSpec(directory, 0, UD_EXPAND_PREFIXED | UD_DIRECTORY_ALLOWED | UD_EXPAND,
                      &ch->spec, nullptr);
    }
    // Only the name part of the separate pattern is used; its directory part is dropped. When both
    // pattern flags are set the list holds two patterns, and an entry matching either one passes.
    if (r >= 0 && (flags & UD_LIST_SECOND_PATTERN) && pattern) {
        CMSG dir{}, name{};
        if (pattern->count > CMSG_L_SPEC)
            r = -172;
        else
            r = udSetSpec(pattern, 0, UD_WILDCARDS | UD_SPLIT, &dir, &name);
        if (r >= 0)
            add_pattern(patterns_of(ch), &name);
    }
    if (r < 0) {
        udClose(channel, 1);
        return r;
    }
    return open_directory(channel, ch, full_spec);
}

// Opens a sub-directory of an open listing as a listing of its own. The parent is looked up again
// after the allocation, and its specification is joined with the name to form the child's path.
int udDirOp2(int parent_channel, const CMSG *name, CMSG *full_spec)
{
    UD_channel_t *parent = listing(parent_channel);
    if (!parent)
        return CFI_FILE_NOT_OPEN;
    if (name->count > CMSG_L_SPEC)
        return -172;
    // The child flag added to the inherited flags is what makes udDirGet answer 1 instead of 2 at
    // the end.
    const int channel = CFI__allocate_channel(parent->access | UD_LIST_CHILD, CFI_KIND_DIRECTORY);
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    parent = listing(parent_channel); /* the table may have moved */
    if (PatternList *list = patterns_of(parent)) {
        // The child is counted as a user as soon as it holds the list, so closing it on a later
        // failure gives back exactly this one hold.
        ++list->users;
        ch->entries_head = list;
    }
    CMSG second = *name;
    int r = udSetSpec(&parent->spec, 0, UD_KEEP_CASE | UD_EXPAND_PREFIXED | UD_JOIN, &ch->spec,
                      &second);
    if (r < 0) {
        udClose(channel, 1);
        return r;
    }
    return open_directory(channel, ch, full_spec);
}

// Delivers the next entry that passes the filters and returns 0, or returns the end code or an
// error code. Rejected entries are skipped inside the loop, so the caller never sees them.
int udDirGet(int channel, CFI_file_info_t *info)
{
    UD_channel_t *ch = listing(channel);
    if (!ch)
        return CFI_FILE_NOT_OPEN;
    const int flags = ch->access;
    const int end = (flags & UD_LIST_CHILD) ? 1 : 2;
    auto *dir = static_cast<DIR *>(ch->directory);
    if (!dir)
        return end;
    const PatternList *list = patterns_of(ch);
    for (;;) {
        // readdir returns null both at the end and on an error, and sets errno only for the error.
        // Without this reset a leftover errno would turn a normal end into a failure.
        errno = 0;
        const struct dirent *entry = readdir(dir);
        if (!entry)
            return errno != 0 ? udSysErr(-1) : end;
        const char *name = entry->d_name;
        const int length = static_cast<int>(std::strlen(name));
        // This limit also bounds the copies made further down, so it must stay ahead of them.
        if (length > kMaxEntryName)
            continue;
        // Also drops "." and "..", which are listed when dot names are asked for.
        if (name[0] == '.' && !(flags & UD_LIST_DOT_NAMES))
            continue;
        const bool directory = entry_is_directory(dir, entry);
        // A name that matches no pattern is dropped, except that a directory stays when the
        // patterns apply to files only. A caller can thus list "*.prt" style selections and still
        // find the sub-directories to descend into.
        if (list && list->head && !matches_any(list, name, length)) {
            if (!(flags & UD_LIST_FILES_ONLY_PATTERNS) || !directory)
                continue;
        }
        if (!case_filter_passes(name, directory))
            continue;

        set_short(&info->name.count, info->name.text, name, kMaxEntryName);
        // Nothing is looked up here. Owner and protection are emptied so a reused record does not
        // show those of an earlier entry, but size and dates are left as they were.
        if (flags & UD_LIST_NAMES_ONLY) {
            info->result = 0;
            info->valid = 0;
            info->owner.count = 0;
            info->owner.text[0] = '\0';
            info->protection.count = 0;
            info->protection.text[0] = '\0';
            return 0;
        }
        CMSG entry_name{}, scratch{};
        std::memcpy(entry_name.text, name, static_cast<size_t>(length));
        entry_name.count = static_cast<uint32_t>(length);
        int type = udSetSpec(&entry_name, CFI_TYPE_DIRECTORY,
                             UD_FIND_TYPE | UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &scratch,
                             nullptr);
        // A name from which no type can be derived is still listed, with type 0.
        if (type < 0)
            type = 0;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, 0) != 0) {
            // The first lookup follows links, so ENOENT may mean a dangling link or a removed
            // entry. The second looks at the entry itself: if that fails too the entry is skipped,
            // otherwise it is listed with empty facts and dates of -2, as after any other lookup
            // error.
            if (errno == ENOENT && fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; /* vanished since it was read */
            info->result = type;
            info->valid = 0;
            info->owner.count = 0;
            info->owner.text[0] = '\0';
            info->protection.count = 0;
            info->protection.text[0] = '\0';
            info->size = 0;
            info->created = info->modified = info->accessed = kv_comp{-2, -2};
            return 0;
        }
        info->result = type;
        udSetHdr(&st, flags, info);
        return 0;
    }
}

// Builds the path of an entry of the listing, or of the listed directory itself when the name is
// empty. Every joining failure is reported as CFI_INVALID_NAME.
int udDirSpc(int channel, const CMSG *name, CMSG *spec)
{
    UD_channel_t *ch = listing(channel);
    if (!ch)
        return CFI_FILE_NOT_OPEN;
    if (name->count == 0) {
        udCpySpc(spec, &ch->spec);
        return 0;
    }
    CMSG second = *name;
    return udSetSpec(&ch->spec, 0, UD_KEEP_CASE | UD_JOIN, spec, &second) < 0 ? CFI_INVALID_NAME
                                                                             : 0;
}

int udDirCls(int channel) { return udClose(channel, 0); }

// Closes a listing's control block after all its descendants, which are found by scanning the
// table for directory blocks whose parent is this channel. One failed close does not stop the
// others; the result is the listing's own failure first, else that of the last child that failed.
int fmDirClose(FM_file_control_t *f)
{
    int last_child = 0;
    const int own_channel = f->channel;
    for (int i = 0; i < FM__table_length(); ++i) {
        FM_file_control_t *child = CFI__ask_control_block(i);
        if (child && child != f && child->kind == CFI_KIND_DIRECTORY &&
            child->parent == own_channel) {
            int r = fmDirClose(child);
            if (r < 0)
                last_child = r;
        }
    }
    int own = 0;
    // A borrowed listing's ud channel is left open here; only the control block is freed.
    if (!(f->flags & FM_FLAG_BORROWED_LISTING) && f->ud_channel >= 0)
        own = udClose(f->ud_channel, 0);
    FM_free_file_control(f);
    return own < 0 ? own : last_child;
}

KV_API int CFI_read_next_directory_entry(int channel, CFI_directory_callback_t callback,
                                         CFI_file_info_t *info)
{
    KV_ASSERT_TEXT(info != nullptr, "CFI_read_next_directory_entry: null file info");
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || f->kind != CFI_KIND_DIRECTORY)
        return CFI_FILE_NOT_OPEN;
    // Once a read has returned non-zero, be it the end or an error, the same answer is repeated
    // without touching the directory again.
    if (f->pending_error != 0)
        return f->pending_error;
    if (!info)
        return CFI_BAD_PARAMETER;
    int r = udDirGet(f->ud_channel, info);
    f->pending_error = r;
    const UD_channel_t *ch = CFI__ask_ud_file_of_channel(f->ud_channel);
    // The callback runs only for entries of type 2 whose facts were looked up. It receives the
    // full path, built from the control block's directory and the entry name, and is skipped if
    // that path cannot be formed.
    if (r == 0 && callback && info->result == 2 && ch && !(ch->access & UD_LIST_NAMES_ONLY)) {
        CMSG name{}, spec{};
        std::memcpy(name.text, info->name.text, static_cast<size_t>(info->name.count));
        name.count = static_cast<uint32_t>(info->name.count);
        if (udSetSpec(&f->spec, 2, UD_JOIN | UD_ADD_EXTENSION, &spec, &name) >= 0)
            callback(spec.text, 31, info);
    }
    return r;
}

/* ---- file facts ------------------------------------------------------------------------------ */

int udGetHdr(const char *name, int type, int options, CFI_file_info_t *info)
{
    CMSG in{}, spec{};
    if (cmsg_of(name, &in) != 0)
        return -172;
    int r = udSetSpec(&in, type, UD_FIND_TYPE | UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec,
                      nullptr);
    if (r < 0)
        return r;
    // The type found for the name is stored before the lookup, so it is set even when the file's
    // status cannot be read.
    info->result = r;
    struct stat st {};
    if (stat(spec.text, &st) != 0)
        return udSysErr(-1);
    udSetHdr(&st, options, info);
    CMSG directory{}, file{};
    // The reported name is the last component of the completed path, cut to 30 characters. If the
    // split fails the field is left alone and the call still succeeds.
    if (udSetSpec(&spec, type, UD_SPLIT | UD_ADD_EXTENSION, &directory, &file) >= 0)
        set_short(&info->name.count, info->name.text, file.text, kMaxEntryName);
    return 0;
}

// Protection is the only attribute changed here. A request that includes the machine or the owner
// is turned down before chmod is reached, so a mixed request changes nothing.
int udModHdr(const char *name, int type, int options, const CFI_file_info_t *info)
{
    if (options & CFI_INFO_MACHINE)
        return CFI_INVALID_REQUEST;
    CMSG in{}, spec{};
    if (cmsg_of(name, &in) != 0)
        return -172;
    int r = udSetSpec(&in, type, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec, nullptr);
    if (r < 0)
        return r;
    if (options & CFI_INFO_OWNER)
        return info->owner.count > 15 ? -143 : CFI_INVALID_REQUEST;
    if (options & CFI_INFO_PROTECTION) {
        if (info->protection.count > 16)
            return -143;
        /* the protection text is an octal number; only permission bits are taken from it */
        const int n = info->protection.count;
        if (n <= 0)
            return CFI_BAD_PARAMETER;
        unsigned mode = 0;
        for (int i = 0; i < n; ++i) {
            const char c = info->protection.text[i];
            if (c < '0' || c > '7')
                return CFI_BAD_PARAMETER;
            // "644" builds up as 6, then 6 * 8 + 4 = 52, then 52 * 8 + 4 = 420, which is octal
            // 0644. The mask keeps the last four digits, so 16 digits cannot overflow.
            mode = (mode << 3 | static_cast<unsigned>(c - '0')) & 07777;
        }
        // The mode replaces the old one as a whole, so setuid, setgid and sticky bits the file had
        // are not carried over.
        if (chmod(spec.text, mode & 0777) != 0)
            return udSysErr(-1);
    }
    return 0;
}

KV_API int CFI_get_file_header(const char *name, int type, int options, CFI_file_info_t *info)
{
    KV_ASSERT_TEXT(name && info && options >= 1, "CFI_get_file_header: bad argument");
    if (!name || !info)
        return CFI_BAD_PARAMETER;
    return udGetHdr(name, type, options, info);
}

KV_API int CFI_set_file_header(const char *name, int type, int options,
                               const CFI_file_info_t *info)
{
    KV_ASSERT_TEXT(name && info && options >= 1, "CFI_set_file_header: bad argument");
    if (!name || !info)
        return CFI_BAD_PARAMETER;
    return udModHdr(name, type, options, info);
}

int udGetOwner(const CMSG *name, int type, int32_t owner[2])
{
    struct stat st {};
    int r = stat_of(name, type, &st);
    if (r < 0)
        return r;
    // The group number comes first, the user number second.
    owner[0] = static_cast<int32_t>(st.st_gid);
    owner[1] = static_cast<int32_t>(st.st_uid);
    return 0;
}

// Ownership is never changed: a name that cannot be completed gets its own code, any other is
// refused.
int udModOwner(const CMSG *name, int type)
{
    CMSG spec{};
    int r = complete(name, type, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec);
    return r < 0 ? r : CFI_INVALID_REQUEST;
}

int udGetProt(const CMSG *name, int type, int32_t *protection)
{
    struct stat st {};
    int r = stat_of(name, type, &st);
    if (r < 0)
        return r;
    *protection = static_cast<int32_t>(UD__protection_from_mode(st.st_mode));
    return 0;
}

// Adds and removes permissions relative to the present mode. With mode 0644, set 0x0200 (group
// write) gives 0664, and clear 0x1000 (read for others) then gives 0660. A permission named in
// both words ends up cleared, because clearing comes last.
int udModProt(const CMSG *name, int type, int set, int clear)
{
    struct stat st {};
    CMSG spec{};
    int r = stat_of(name, type, &st, &spec);
    if (r < 0)
        return r;
    // The special bits are kept in the starting mode, so they survive unless the clear word names
    // them.
    unsigned mode = st.st_mode & 07777;
    mode |= UD__mode_from_protection(static_cast<unsigned>(set) & 0xffff, false);
    mode &= ~UD__mode_from_protection(static_cast<unsigned>(clear) & 0xffff, true);
    if (chmod(spec.text, mode) != 0)
        return udSysErr(-1);
    return 0;
}

int udGetOSDate(const CMSG *name, int type, int which, int32_t *value)
{
    CMSG spec{};
    int r = complete(name, type, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec);
    if (r < 0)
        return r;
    struct statx sx {};
    if (statx(AT_FDCWD, spec.text, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return udSysErr(-1);
    int64_t seconds;
    switch (which) {
    // Creation date; a file system that does not record it, or reports zero, yields the
    // modification date. The access date below falls back the same way.
    case 1:
        seconds = (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0 ? sx.stx_btime.tv_sec
                                                                          : sx.stx_mtime.tv_sec;
        break;
    case 2: seconds = sx.stx_mtime.tv_sec; break;
    case 3: seconds = sx.stx_atime.tv_sec ? sx.stx_atime.tv_sec : sx.stx_mtime.tv_sec; break;
    // An unknown selector counts as success and leaves the value unset.
    default: return 0;
    }
    *value = static_cast<int32_t>(seconds > INT32_MAX ? INT32_MAX : seconds);
    return 0;
}

int udCreDir(const CMSG *name)
{
    CMSG spec{};
    int r = complete(name, 0, UD_EXPAND_PREFIXED, &spec);
    if (r < 0)
        return r;
    // The permissions requested are reduced by the process's umask. Missing parent directories are
    // not created.
    if (mkdir(spec.text, 0777) != 0)
        return udSysErr(-1);
    return 0;
}

/* ---- Fortran-callable wrappers --------------------------------------------------------------- */

KV_API void fm1552_(const CMSG *name, const int *type, int *owner, int *status)
{
    *status = udGetOwner(name, *type % 1000, owner);
}

// As in the neighbouring wrappers, only the last three decimal digits of the type count: 1002 is
// taken as 2.
KV_API void fm1553_(const CMSG *name, const int *type, int *status)
{
    *status = udModOwner(name, *type % 1000);
}

KV_API void fm1554_(const CMSG *name, const int *type, int *protection, int *status)
{
    *status = udGetProt(name, *type % 1000, protection);
}

KV_API void fm1555_(const CMSG *name, const int *type, const int *set, const int *clear,
                    int *status)
{
    *status = udModProt(name, *type % 1000, *set, *clear);
}

// Status 0 means the access is possible, 1 that permissions or a read-only file system forbid it,
// and other values are error codes, for a missing file for instance.
KV_API void fm1555a_(const CMSG *name, const int *type, const int *access, int *status)
{
    CMSG spec{};
    int r = complete(name, *type % 1000, UD_FIND_TYPE | UD_ADD_EXTENSION | UD_EXPAND, &spec);
    if (r < 0) {
        *status = r;
        return;
    }
    if (udAccess(spec.text, *access & (4 | 2)) == 0)
        *status = 0;
    else if (errno == EACCES || errno == EROFS)
        *status = 1;
    else
        *status = udSysErr(-1);
}

KV_API void fm1555b_(const CMSG *name, const int *type, const int *which, int *value,
                     int *status)
{
    *status = udGetOSDate(name, *type % 1000, *which, value);
}

// The path is used as given, without completion. Every failure yields 0, so a missing file cannot
// be told from a forbidden one.
KV_API kv_logical CFI_is_access_permitted(const char *path, int access)
{
    if (!path)
        return 0;
    return udAccess(path, access & (4 | 2)) == 0 ? 1 : 0;
}

} // extern "C"
