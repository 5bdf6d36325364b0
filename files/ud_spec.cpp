/*
 * File specifications and the file layer's start-up.
 *
 * udSetSpec turns the names that users and callers give into full file specifications before
 * any file is touched: it resolves relative names against the default directory, the two
 * prefix characters against the two library directories, "." and "..", adds, strips and finds
 * extensions by file type, splits and joins directory and name, checks every component against
 * the name character classes and the limits (30 characters a component, 132 a specification),
 * and applies the case options. Every refusal is -5 ("Invalid file name").
 *
 * Names are in the POSIX dialect: '/' separates components and a leading '/' is the root;
 * there are no drive letters or network shares. The component and specification limits, the
 * character classes, the prefix characters, the case options and the extension rules are those
 * of the system's file names.
 *
 * udInit builds the five directory slots (default directory, two library directories, utility
 * directory, printer queue) from the current directory and the configuration variables. A library
 * variable whose value the layer cannot take as a directory name (longer than a specification
 * can hold, or breaking a rule of names) names no directory the layer can reach: a name of its
 * prefix is then refused, never expanded into the empty slot, which would put it in the root
 * directory.
 */
#include "files/ud_internal.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include <torvo/mach.h>
#include <torvo/posix.h>
#include <torvo/sm.h>

#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kMaxSpec = CMSG_L_SPEC; /* characters of a full specification */
constexpr int kMaxComponent = UD_L_COMPONENT;
constexpr int kMaxTail = UD_L_TAIL;

/* Name character classes: 1 allowed, 2 wildcard, 0 refused. */
constexpr auto make_classes()
{
    struct Classes {
        unsigned char c[256];
    } t{};
    // The '/' is absent because the component loop takes it as a separator before any class is
    // looked up. Characters outside this list, bytes above 127 among them, keep class 0 and are
    // refused.
    const char *allowed = " $%+,-.0123456789:;=[]_~";
    for (const char *p = allowed; *p; ++p)
        t.c[static_cast<unsigned char>(*p)] = 1;
    for (int ch = 'A'; ch <= 'Z'; ++ch)
        t.c[ch] = 1;
    for (int ch = 'a'; ch <= 'z'; ++ch)
        t.c[ch] = 1;
    t.c[static_cast<unsigned char>('*')] = 2;
    t.c[static_cast<unsigned char>('?')] = 2;
    return t;
}
constexpr auto kClasses = make_classes();

// The index is the privilege number given to udChkPriv. Numbers 7, 8 and 12 have a name here; the
// others hold an empty text.
constexpr const char *kPrivileges[16] = {"", "", "", "", "", "", "", "MANAGER",
                                         "PLOTTER", "", "", "", "USE_CLI", "", "", ""};

// The first three slots are indexed in two ways that must agree: by prefix_kind (0 no prefix, 1
// and 2 the prefix characters) and by the kind of udSetDef and udGetDef less one. The slot
// pointers stay null until udInit or udSetDef allocates them.
struct UdState {
    CMSG *slots[UD_N_SLOTS];
    bool character_checking = true;
    int multibyte = -1; /* -1 not yet decided */
    // While this is set, udSetSpec hands its calls over to it and set_spec is not reached.
    udSetSpec_fn_t replacement;
    bool unreachable[UD_N_SLOTS]; /* a library slot whose variable is no name the layer takes */
    char user_name[32];
    bool user_name_cached;
};
UdState ud;

/* The text of a counted string without trailing blanks. */
int trimmed_length(const CMSG *s)
{
    if (!s)
        return 0;
    // The count is cut to CMSG_L_SPEC before use, so the text fits the fixed buffers into which
    // set_spec copies it.
    int n = static_cast<int>(s->count > CMSG_L_SPEC ? CMSG_L_SPEC : s->count);
    while (n > 0 && s->text[n - 1] == ' ')
        --n;
    return n;
}

// The caller must keep n within the capacity of out, since no limit is checked here. The move
// tolerates overlap, so text may lie inside out itself, as when udCpySpc gets the same record
// twice.
void set_cmsg(CMSG *out, const char *text, int n)
{
    std::memmove(out->text, text, static_cast<size_t>(n));
    out->text[n] = '\0';
    out->count = static_cast<uint32_t>(n);
}

bool multibyte_mode()
{
    // The variable is looked up once and the answer kept until UD__reset_module sets it back to
    // -1. Deciding for multibyte also clears the case options in cfiCom.flags, because changing
    // case byte by byte would damage multibyte characters.
    if (ud.multibyte < 0) {
        ud.multibyte = KV__config_value("MB_CHARS") ? 1 : 0;
        if (ud.multibyte)
            cfiCom.flags &= static_cast<uint16_t>(~CFI_OPTION_CASE_MASK);
    }
    return ud.multibyte == 1;
}

// The result doubles as the index of the directory slot that the prefix stands for. A prefix
// character set to '\0' matches nothing, and if both are the same character the first one wins.
int prefix_kind(char c)
{
    if (c == cfiCom.prefix[0] && c != '\0')
        return 1;
    if (c == cfiCom.prefix[1] && c != '\0')
        return 2;
    return 0;
}

/* The builder of one specification: the output text and its bookkeeping. */
struct Builder {
    char out[kMaxSpec + 1];
    int n = 0;
    bool wildcards = false;

    // Returns false once kMaxSpec characters are held; the character is then dropped and the
    // caller has to refuse the name.
    bool put(char c)
    {
        if (n >= kMaxSpec)
            return false;
        out[n++] = c;
        return true;
    }
    // On failure the part that did fit stays in the buffer, which does no harm where the caller
    // gives up the whole specification.
    bool put(const char *s, int len)
    {
        for (int i = 0; i < len; ++i)
            if (!put(s[i]))
                return false;
        return true;
    }
};

// The casts to unsigned char are needed because toupper and tolower are undefined for negative
// char values.
void apply_case(char *s, int len, bool upper)
{
    for (int i = 0; i < len; ++i)
        s[i] = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(s[i]))
                                       : std::tolower(static_cast<unsigned char>(s[i])));
}

// Works in four steps: the head (root, prefix or slot directory), the components of the input and
// then of the second string, the extension, and last the output. Returns UD_INVALID on refusal,
// the type number when UD_FIND_TYPE found one, 1 when the name has wildcards, else 0.
int set_spec(const CMSG *input, int type, int flags, CMSG *output, CMSG *second)
{
    bool keep_case = (flags & UD_KEEP_CASE) != 0;
    // Adding 500 to a type asks for the case to be kept: 503 is handled as type 3 with keep_case
    // set.
    if (type >= 500) {
        type -= 500;
        keep_case = true;
    }
    // Numbers outside 0 to 139 are not refused but treated as type 0, which keeps the later table
    // lookup within that range.
    if (type > 139 || type < 0)
        type = 0;
    if (type == CFI_TYPE_DIRECTORY)
        flags |= UD_DIRECTORY_ALLOWED;
    const bool expand = flags & UD_EXPAND;
    const bool join = flags & UD_JOIN;
    const bool split = flags & UD_SPLIT;
    const bool dir_allowed = flags & UD_DIRECTORY_ALLOWED;
    const bool wild_allowed = flags & UD_WILDCARDS;
    const bool prefixed_only = flags & UD_EXPAND_PREFIXED;
    // This call must come before the options are read on the next line, because it may clear the
    // case options there.
    const bool mb = multibyte_mode();
    const unsigned option = cfiCom.flags;

    /* Work from copies: the input, output and second string may be the same record. */
    char in[CMSG_L_SPEC + 1];
    int in_len = trimmed_length(input);
    std::memcpy(in, input->text, static_cast<size_t>(in_len));
    char second_in[CMSG_L_SPEC + 1];
    int second_len = 0;
    if (join) {
        second_len = trimmed_length(second);
        std::memcpy(second_in, second->text, static_cast<size_t>(second_len));
    }

    Builder b;
    const char c = in_len > 0 ? in[0] : ' ';
    const int kind = prefix_kind(c);
    int pos = 0;

    // Without expansion the head is only copied. A prefix character is passed over here, so it
    // need not belong to an allowed class. With UD_EXPAND_PREFIXED alone, a name without a prefix
    // also takes this way and stays relative.
    if (!expand && !(prefixed_only && kind != 0)) {
        if (c == '/') {
            b.put('/');
            pos = 1;
        } else if (kind != 0) {
            b.put(c);
            pos = 1;
        }
    } else if (c == '/') {
        b.put('/');
        pos = 1;
    } else {
        if (ud.unreachable[kind])
            return UD_INVALID; /* the library's directory is no name the layer takes */
        // With "/opt/lib" in slot 2, the second prefix character followed by "sub/x" gives
        // "/opt/lib", then the separator added below, then "sub/x" from the loop:
        // "/opt/lib/sub/x".
        const CMSG *slot = ud.slots[kind];
        if (slot)
            b.put(slot->text, static_cast<int>(slot->count));
        if (kind != 0)
            pos = 1;
        // A slot that already ends in '/', such as the root, gets no second separator. If the slot
        // text has filled the buffer, the separator no longer fits and the name is refused.
        if (b.n == 0 || b.out[b.n - 1] != '/')
            if (!b.put('/'))
                return UD_INVALID;
    }

    /* The components of the input, then (with join) of the second string. */
    const char *text = in;
    int len = in_len;
    bool join_pending = join;
    // True when the head used up the input: it was empty, a lone "/" or a lone prefix character.
    // Such an input names only a directory, so it needs either a second string to join or
    // permission for directories.
    bool finished_head = pos >= len;
    if (finished_head) {
        if (join_pending) {
            join_pending = false;
            // An empty directory must not gain a separator: joined with "x" it gives "x", while
            // "/x" would move the name to the root.
            if (b.n > 0 && b.out[b.n - 1] != '/' && second_len > 0)
                b.put('/');
            text = second_in;
            len = second_len;
            pos = 0;
        } else if (!dir_allowed) {
            return UD_INVALID;
        }
    }

    int name_start = b.n; /* where the last component starts in the output */
    char split_name[kMaxComponent + 1] = "";
    int split_name_len = 0;
    bool split_done = false;

    while (pos < len) {
        int start = pos;
        while (pos < len && text[pos] != '/')
            ++pos;
        int clen = pos - start;
        bool has_delim = pos < len;
        // In "a/b" only b is last. While a join is pending, the end of the directory string is not
        // last either, so wildcards are refused there and a split does not happen there.
        bool last = !has_delim && !join_pending;
        const char *comp = text + start;

        bool comp_wild = false;
        if (ud.character_checking && !mb) {
            for (int i = 0; i < clen; ++i) {
                unsigned char cls = kClasses.c[static_cast<unsigned char>(comp[i])];
                if (cls == 2) {
                    if (!wild_allowed)
                        return UD_INVALID;
                    comp_wild = true;
                } else if (cls != 1) {
                    return UD_INVALID;
                }
            }
        } else {
            // With checking off or in multibyte mode, wildcards are noted but not held against
            // UD_WILDCARDS. The rule that they may stand only in the last component still applies
            // below.
            for (int i = 0; i < clen; ++i)
                if (comp[i] == '*' || comp[i] == '?')
                    comp_wild = true;
        }
        if (clen > kMaxComponent)
            return UD_INVALID;
        if (comp_wild) {
            if (!last)
                return UD_INVALID;
            b.wildcards = true;
        }

        // A "." is dropped together with its separator, so "a/./b" becomes "a/b". Without
        // UD_EXPAND it is copied like an ordinary component.
        if (expand && clen == 1 && comp[0] == '.') {
            if (has_delim)
                ++pos;
            // The jump must not skip the join step at the label, since this component may be the
            // last one of the directory string.
            goto next;
        }
        if (expand && clen == 2 && comp[0] == '.' && comp[1] == '.') {
            /* back to just after the previous '/' */
            int cut = b.n;
            // With "/a/b/" in the output, n is 5: cut steps over the final '/' to 4, then back to
            // 3, leaving "/a/". At the root cut reaches 0 and the output stays "/", so ".." cannot
            // climb above it.
            if (cut > 0 && b.out[cut - 1] == '/')
                --cut;
            while (cut > 0 && b.out[cut - 1] != '/')
                --cut;
            if (cut > 0)
                b.n = cut;
            if (has_delim)
                ++pos;
            goto next;
        }

        if (split && last) {
            // The separator before the name is dropped unless it is the root: "/d/a" splits into
            // "/d" and "a", but "/a" into "/" and "a".
            if (b.n > 1 && b.out[b.n - 1] == '/')
                --b.n;
            if (clen > kMaxComponent)
                return UD_INVALID;
            std::memcpy(split_name, comp, static_cast<size_t>(clen));
            split_name_len = clen;
            split_done = true;
            name_start = -1;
            // Leaving here also passes by the case options, so a split name keeps the case it came
            // in; the extension step then works on split_name.
            break;
        }

        // For "a//" the second component is empty and its separator ends the text, so it is
        // refused. A single separator at the end, as in "a/", passes and is cut after the loop,
        // and "a//b" keeps both of its separators.
        if (clen == 0 && has_delim && pos + 1 >= len && !join_pending && !dir_allowed)
            return UD_INVALID; /* the input ends in two separators */

        name_start = b.n;
        if (!b.put(comp, clen))
            return UD_INVALID;
        // The upper and lower options change each component copied here. The two name options
        // change only the last one, and not when directories are allowed, as that component may
        // then be a directory.
        if (!keep_case) {
            if (option & CFI_OPTION_UPPER)
                apply_case(b.out + name_start, clen, true);
            else if (option & CFI_OPTION_LOWER)
                apply_case(b.out + name_start, clen, false);
            else if (last && !join_pending && !dir_allowed) {
                if (option & CFI_OPTION_HINAME)
                    apply_case(b.out + name_start, clen, true);
                else if (option & CFI_OPTION_LONAME)
                    apply_case(b.out + name_start, clen, false);
            }
        }
        if (has_delim) {
            if (!b.put('/'))
                return UD_INVALID;
            ++pos;
        }

    next:
        // Switches the loop from the directory to the second string: "x" and "y" give "x", a
        // separator and "y". The tests on b.n and second_len avoid a leading, a doubled and a
        // dangling separator.
        if (pos >= len && join_pending) {
            join_pending = false;
            if (b.n > 0 && b.out[b.n - 1] != '/' && second_len > 0)
                if (!b.put('/'))
                    return UD_INVALID;
            text = second_in;
            len = second_len;
            pos = 0;
        }
    }

    // Takes one separator off the end, so "a/b/" gives "a/b"; the length test keeps a lone "/".
    if (!split_done && b.n > 1 && b.out[b.n - 1] == '/')
        --b.n;

    /* Extensions, on the file name (the output's tail, or the split name). */
    int result = 0;
    char *name = split_done ? split_name : b.out;
    // Changes of length go through this pointer, so the same extension code serves the split name
    // and the whole output.
    int *name_len = split_done ? &split_name_len : &b.n;
    const int room = split_done ? kMaxComponent : kMaxSpec;
    if (flags & (UD_ADD_EXTENSION | UD_REMOVE_EXTENSION | UD_FIND_TYPE)) {
        // Finds the start of what follows the last '/' or '.'. In "lib/ab.xyz" the length is 10,
        // tail becomes 7 and tail_len 3; in "lib/ab" the scan stops at the '/', so after_dot is
        // false.
        int tail = *name_len;
        while (tail > 0 && name[tail - 1] != '/' && name[tail - 1] != '.')
            --tail;
        const bool after_dot = tail > 0 && name[tail - 1] == '.';
        const int tail_len = *name_len - tail;
        const CFI_file_type_t *row = CFI__file_type(type);
        // The name is raised to upper case for the comparison but the table row is not, so the
        // rows must hold upper case. Only a part of exactly three characters after a dot can
        // match.
        auto ends_in_extension = [&] {
            if (!after_dot || tail_len != 3)
                return false;
            for (int i = 0; i < 3; ++i)
                if (std::toupper(static_cast<unsigned char>(name[tail + i])) !=
                    static_cast<unsigned char>(row->extension[i]))
                    return false;
            return true;
        };
        // A row whose extension begins with a blank has none to add.
        if ((flags & UD_ADD_EXTENSION) && row->extension[0] != ' ') {
            if (!ends_in_extension()) {
                // A part after the last dot that exceeds 26 characters is refused, as is an
                // undotted name that long. Only a name whose excess includes its dot is cut: 20
                // characters, a dot and 9 more make 30, are cut to 26, and the four added
                // characters bring it back to 30.
                if (tail_len > kMaxTail)
                    return UD_INVALID;
                /* the file name is cut to 26 characters */
                int file_start = *name_len;
                while (file_start > 0 && name[file_start - 1] != '/')
                    --file_start;
                if (*name_len - file_start > kMaxTail)
                    *name_len = file_start + kMaxTail;
                // Four is the dot and three letters of extension. A split name cut to 26 just
                // reaches the component limit of 30.
                if (*name_len + 4 > room)
                    return UD_INVALID;
                // The extension follows the options even when keep_case protects the rest of the
                // name.
                bool upper = (option & (CFI_OPTION_UPPER | CFI_OPTION_HINAME)) != 0;
                name[(*name_len)++] = '.';
                for (int i = 0; i < 3 && row->extension[i] != ' '; ++i)
                    name[(*name_len)++] = static_cast<char>(
                        upper ? row->extension[i]
                              : std::tolower(static_cast<unsigned char>(row->extension[i])));
            }
        } else if (ends_in_extension()) {
            *name_len = tail - 1;
        }
        if (flags & UD_FIND_TYPE) {
            // The search starts afresh because the steps above may have changed the length. It
            // therefore sees an extension just added, not only one the caller typed.
            int t = *name_len;
            while (t > 0 && name[t - 1] != '/' && name[t - 1] != '.')
                --t;
            if (t > 0 && name[t - 1] == '.' && *name_len - t == 3) {
                char upper[4];
                for (int i = 0; i < 3; ++i)
                    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[t + i])));
                // The first matching row wins where types share an extension. No match leaves 0,
                // the same result as a match with row 0.
                for (int i = 0; i < CFI_N_FILE_TYPES; ++i) {
                    if (std::memcmp(CFI__file_type(i)->extension, upper, 3) == 0) {
                        result = i;
                        break;
                    }
                }
            }
        }
    }

    // The output records are written only here, so a refused name leaves them as they were.
    if (split_done) {
        set_cmsg(output, b.out, b.n);
        if (second)
            set_cmsg(second, split_name, split_name_len);
    } else {
        set_cmsg(output, b.out, b.n);
    }
    // A found type takes precedence over the wildcard result.
    if ((flags & UD_FIND_TYPE) && result > 0)
        return result;
    return b.wildcards ? 1 : 0;
}

int set_spec_strings(const char *in, int type, int flags, CMSG *out, CMSG *second)
{
    CMSG input{};
    if (CMSG_convert_c_to_cmsg(in, &input) != 0)
        return UD_INVALID;
    return udSetSpec(&input, type, flags, out, second);
}

// Follows symbolic links, so a link to a directory counts. A path that cannot be looked at also
// gives false, with errno left by stat.
bool is_directory(const char *path)
{
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

/* ---- library-internal interface ------------------------------------------------------------ */

const CMSG *UD__slot(int slot)
{
    // A slot number out of range gives null as well.
    return slot >= 0 && slot < UD_N_SLOTS ? ud.slots[slot] : nullptr;
}

const char *UD__user_name()
{
    if (!ud.user_name_cached) {
        std::snprintf(ud.user_name, sizeof ud.user_name, "%.31s", MACH_ask_username());
        ud.user_name_cached = true;
    }
    return ud.user_name;
}

// The name checking flag and the replacement function are not reset and stay in force.
void UD__reset_module()
{
    for (CMSG *&slot : ud.slots)
        slot = nullptr;
    for (bool &unfit : ud.unreachable)
        unfit = false;
    ud.multibyte = -1;
    ud.user_name_cached = false;
}

int UD__spec(const char *in, int type, int flags, CMSG *out, CMSG *second)
{
    return set_spec_strings(in, type, flags, out, second);
}

/* ---- exported interface ---------------------------------------------------------------------- */

extern "C" {

// The helpers below and UD__spec go through this entry rather than set_spec, so an installed
// replacement governs them too.
KV_API int udSetSpec(const CMSG *input, int type, int flags, CMSG *output, CMSG *second)
{
    if (ud.replacement)
        return ud.replacement(input, type, flags, output, second);
    return set_spec(input, type, flags, output, second);
}

// Null brings the built-in rules back.
KV_API void udReplaceSetSpec(udSetSpec_fn_t replacement) { ud.replacement = replacement; }

void udEnableCharacterChecking(int flag) { ud.character_checking = flag != 0; }

// A check of 1 permits directories and 2 permits wildcards; other values permit neither. The
// specification built is thrown away, and a valid name with wildcards gives 1, not 0.
int udValid(const CMSG *name, int type, int check)
{
    CMSG scratch{};
    int flags = check == 1 ? UD_DIRECTORY_ALLOWED : check == 2 ? UD_WILDCARDS : 0;
    return udSetSpec(name, type, flags, &scratch, nullptr);
}

int udSplit(const CMSG *spec, int type, CMSG *directory, CMSG *name)
{
    return udSetSpec(spec, type, UD_SPLIT | UD_ADD_EXTENSION, directory, name);
}

int udMerge(const CMSG *directory, int type, const CMSG *name, CMSG *spec)
{
    // The copy is needed because udSetSpec takes its second string as a writable record, while
    // name is const here.
    CMSG second = *name;
    return udSetSpec(directory, type, UD_JOIN | UD_ADD_EXTENSION, spec, &second);
}

int udExten(const CMSG *name, int type, CMSG *out)
{
    return udSetSpec(name, type, UD_ADD_EXTENSION, out, nullptr);
}

// Only the extension belonging to the given type is taken off; a different one stays.
int udNoexten(const CMSG *name, int type, CMSG *out)
{
    return udSetSpec(name, type, UD_REMOVE_EXTENSION, out, nullptr);
}

// Before the utility slot exists the directory is empty, and the join then yields the name without
// any directory.
int udGlobl(const CMSG *name, int type, CMSG *out)
{
    CMSG directory{};
    if (ud.slots[UD_SLOT_UTILITY])
        directory = *ud.slots[UD_SLOT_UTILITY];
    CMSG second = *name;
    return udSetSpec(&directory, type, UD_JOIN | UD_ADD_EXTENSION, out, &second);
}

int udExpand(const CMSG *name, int type, CMSG *out)
{
    return udSetSpec(name, type, UD_EXPAND | UD_ADD_EXTENSION, out, nullptr);
}

int udSimple(const CMSG *spec, int type, CMSG *name)
{
    CMSG scratch{};
    return udSetSpec(spec, type, UD_SPLIT | UD_REMOVE_EXTENSION, &scratch, name);
}

int udGetType(const CMSG *name, int type)
{
    CMSG spec{};
    int result = udSetSpec(name, type, UD_FIND_TYPE | UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec,
                           nullptr);
    if (result < 0)
        return result;
    // With 500 added to the type, a type found from the extension is answered without touching the
    // disk. Otherwise the file must exist, and a directory is reported as such even if its name
    // carries a known extension.
    if (type >= 500 && result != 0)
        return result;
    struct stat st {};
    if (stat(spec.text, &st) != 0)
        return udSysErr(-1);
    return S_ISDIR(st.st_mode) ? CFI_TYPE_DIRECTORY : result;
}

// Compares without regard to case. On a mismatch it goes back to the latest '*' and lets it take
// one more character: for "a*c" and "abcc" the star first takes nothing, then "b", then "bc",
// after which both texts end together and the result is 1.
int udMatch(const CMSG *pattern, const CMSG *name)
{
    const char *p = pattern->text;
    const char *pe = p + (pattern->count > CMSG_L_SPEC ? CMSG_L_SPEC : pattern->count);
    const char *s = name->text;
    const char *se = s + (name->count > CMSG_L_SPEC ? CMSG_L_SPEC : name->count);
    const char *star = nullptr;
    const char *resume = nullptr;
    while (s < se) {
        if (p < pe && *p == '*') {
            star = p++;
            resume = s;
        } else if (p < pe && (*p == '?' || std::tolower(static_cast<unsigned char>(*p)) ==
                                               std::tolower(static_cast<unsigned char>(*s)))) {
            ++p;
            ++s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return 0;
        }
    }
    // Stars left over match the empty rest; any other remaining pattern character means no match.
    while (p < pe && *p == '*')
        ++p;
    return p == pe ? 1 : 0;
}

// Kind 1 also changes the working directory of the process, while 2 and 3 only require that the
// directory exists. The slot is written after these checks, so a failed call keeps its former
// value.
int udSetDef(int kind, const CMSG *directory)
{
    if (kind < 1 || kind > 3)
        return CFI_BAD_PARAMETER;
    CMSG spec{};
    int r = udSetSpec(directory, 0, UD_EXPAND | UD_DIRECTORY_ALLOWED | UD_EXPAND_PREFIXED, &spec,
                      nullptr);
    if (r < 0)
        return r;
    if (kind == 1) {
        if (chdir(spec.text) != 0)
            return udSysErr(-1);
    } else if (!is_directory(spec.text)) {
        if (errno == 0 || errno == EEXIST)
            errno = ENOTDIR;
        // A successful stat does not set errno, so a path that exists but is no directory is given
        // ENOTDIR here. If the path cannot be looked at, errno keeps the reason from this stat for
        // udSysErr.
        struct stat st {};
        if (stat(spec.text, &st) == 0)
            errno = ENOTDIR;
        return udSysErr(-1);
    }
    int slot = kind - 1;
    if (!ud.slots[slot])
        ud.slots[slot] = static_cast<CMSG *>(SM_calloc_persistent(1, sizeof(CMSG)));
    *ud.slots[slot] = spec;
    // A directory set successfully makes the names of a previously refused prefix usable again.
    ud.unreachable[slot] = false;
    return 0;
}

int udGetDef(int kind, CMSG *directory)
{
    if (kind < 1 || kind > 3)
        return CFI_BAD_PARAMETER;
    const CMSG *slot = ud.slots[kind - 1];
    if (slot)
        udCpySpc(directory, slot);
    else
        set_cmsg(directory, "", 0);
    return 0;
}

void udCpySpc(CMSG *destination, const CMSG *source)
{
    int n = static_cast<int>(source->count > CMSG_L_SPEC ? CMSG_L_SPEC : source->count);
    set_cmsg(destination, source->text, n);
}

// Cuts one word from the text and raises it to upper case in place; the value keeps its case. For
// "-abc=12-x" from position 0, the word is at 1 with length 3, the value at 5 with length 2, and
// the position becomes 7, where the next call finds "X".
void udParse(char *text, int *position, UD_option_word_t *word)
{
    int len = static_cast<int>(std::strlen(text));
    int p = *position;
    while (p < len && text[p] == '-')
        ++p;
    // Nothing but dashes was left: the position moves to the end and word is not filled in.
    if (p >= len) {
        *position = p;
        return;
    }
    int start = p;
    while (p < len && text[p] != '-' && text[p] != '=') {
        text[p] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[p])));
        ++p;
    }
    word->word_start = start;
    word->word_length = p - start;
    word->value_start = p;
    word->value_length = 0;
    if (p < len && text[p] == '=') {
        ++p;
        int vstart = p;
        // A dash ends the value, so a value cannot contain one.
        while (p < len && text[p] != '-')
            ++p;
        word->value_start = vstart;
        word->value_length = p - vstart;
    }
    *position = p;
}

void udSetPrefix(int character, char *holder)
{
    // Letters, digits and '/' are ignored without an error, since as a prefix they would capture
    // ordinary names or absolute paths.
    if (character >= 33 && character <= 126 && !std::isalnum(character) && character != '/')
        *holder = static_cast<char>(character);
}

// The code decides what value must point to: a CMSG for 12, an int for the other codes handled. An
// unknown code leaves it untouched.
int udQuery(int code, void *value)
{
    switch (code) {
    case 11:
        *static_cast<int *>(value) = 0;
        return 0;
    case 12: {
        auto *out = static_cast<CMSG *>(value);
        const char *user = UD__user_name();
        int n = static_cast<int>(std::strlen(user));
        set_cmsg(out, user, n > 16 ? 16 : n);
        return 0;
    }
    case 14:
        *static_cast<int *>(value) = 253;
        return 0;
    case 21:
        *static_cast<int *>(value) = 103;
        return 0;
    default:
        return CFI_INVALID_REQUEST;
    }
}

// A privilege is held by belonging to the system group named "KVII_" plus the table entry, so 12
// asks for "KVII_USE_CLI". Failures along the way count as not held.
int udChkPriv(int privilege)
{
    if (privilege < 0 || privilege > 15)
        return 0;
    if (UD__user_name()[0] == '\0')
        return 0;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "KVII_%s", kPrivileges[privilege]);
    int n = getgroups(0, nullptr);
    if (n < 0)
        return 0;
    // The extra element is for the effective group added below, which getgroups need not include
    // in its list.
    gid_t groups[NGROUPS_MAX + 1];
    if (n > NGROUPS_MAX)
        n = NGROUPS_MAX;
    n = getgroups(n, groups);
    if (n < 0)
        return 0;
    groups[n++] = getegid();
    for (int i = 0; i < n; ++i) {
        struct group g {};
        struct group *found = nullptr;
        char buffer[4096];
        // A result of 0 with found still null means the group number has no entry, so both must be
        // tested before the name is read.
        if (getgrgid_r(groups[i], &g, buffer, sizeof buffer, &found) == 0 && found &&
            std::strcmp(found->gr_name, wanted) == 0)
            return 1;
    }
    return 0;
}

KV_API int udAlcBuf(int size, void **block)
{
    // The upper bound keeps size + 511 from overflowing an int.
    if (size < 0 || size > INT_MAX - 511) {
        *block = nullptr;
        return 0;
    }
    // Rounds up to a multiple of 512: 1 gives 512, 512 stays 512 and 513 gives 1024. The caller
    // learns the real size from the return value.
    int rounded = (size + 511) / 512 * 512;
    *block = SM_alloc_persistent(rounded);
    return rounded;
}

// The return value is 0 whatever the allocator gives, so the caller must look at the block pointer
// itself.
int udAlcMem(int size, void **block)
{
    *block = SM_alloc_persistent(size);
    return 0;
}

KV_API int udFreBuf(void *block)
{
    SM_free(block);
    return 0;
}

int udFreMem(void *block)
{
    SM_free(block);
    return 0;
}

int udInit(void)
{
    ud.user_name_cached = false;
    for (bool &unfit : ud.unreachable)
        unfit = false;
    // The slots must be in place before the steps below, which write through them and copy the
    // default directory into the library slots.
    for (CMSG *&slot : ud.slots) {
        slot = static_cast<CMSG *>(SM_calloc_persistent(1, sizeof(CMSG)));
        slot->count = 0;
        slot->text[0] = '\0';
    }
    UD__init_channels();

    if (const char *cwd = KV__config_value("cwd")) {
        CMSG dir{};
        if (CMSG_convert_c_to_cmsg(cwd, &dir) == 0)
            udSetDef(1, &dir);
    } else {
        char current[PATH_MAX];
        if (!getcwd(current, sizeof current))
            return udSysErr(-1);
        /* The current directory is taken as it is, even where it breaks a rule for typed
           names. */
        int n = static_cast<int>(std::strlen(current));
        // A path longer than a slot can hold is an error, since cutting it would name a different
        // directory.
        if (n > CMSG_L_SPEC || chdir(current) != 0)
            return CFI_CANNOT_SET_DIRECTORY;
        set_cmsg(ud.slots[UD_SLOT_DEFAULT], current, n);
    }
    const struct {
        const char *variable;
        int kind;
    } libraries[] = {{"KVII_LIB1", 2}, {"KVII_LIB2", 3}};
    for (const auto &lib : libraries) {
        const char *value = KV__config_value(lib.variable);
        CMSG dir{};
        // Without a variable the library is the default directory, so a prefixed name expands as
        // the same name without its prefix would.
        if (!value) {
            *ud.slots[lib.kind - 1] = *ud.slots[UD_SLOT_DEFAULT];
            continue;
        }
        // A relative value is expanded against the default directory, which is why that slot is
        // filled first. For a missing "/no/such", udSetDef returns a system error but the
        // expansion below succeeds, so the slot holds "/no/such" and prefixed names lead into it.
        const int r = CMSG_convert_c_to_cmsg(value, &dir) != 0 ? UD_INVALID : udSetDef(lib.kind, &dir);
        CMSG spec{};
        if (r == UD_INVALID)
            ud.unreachable[lib.kind - 1] = true; /* its names are refused, never put in the root */
        else if (r < 0 && udSetSpec(&dir, 0, UD_EXPAND | UD_DIRECTORY_ALLOWED | UD_EXPAND_PREFIXED, &spec,
                                    nullptr) >= 0)
            *ud.slots[lib.kind - 1] = spec; /* no directory (yet): its names stay there and fail there */
        else if (r < 0)
            ud.unreachable[lib.kind - 1] = true;
    }
    // The value is stored as given, without the expansion or existence check the library
    // directories get. The built-in path serves when the variable is unset or cannot be converted.
    const char *util = KV__config_value("KVII_UTIL");
    if (!util || CMSG_convert_c_to_cmsg(util, ud.slots[UD_SLOT_UTILITY]) != 0)
        CMSG_convert_c_to_cmsg("/usr/tessaroq/bin", ud.slots[UD_SLOT_UTILITY]);
    const char *printer = KV__config_value("KVII_PRINTER");
    // Without the variable the printer slot stays the empty string set above.
    if (printer)
        CMSG_convert_c_to_cmsg(printer, ud.slots[UD_SLOT_PRINTER]);
    return 0;
}

} // extern "C"
