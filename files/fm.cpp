/*
 * The Fortran file manager: start and stop, the options record and its parameter routines, the
 * opens of channels of every kind, the close, and the machine-format conversion around binary
 * files of other machines.
 *
 * Start (fm1900_/fm1905_) reads KVII_OPTION once per start into the options record cfiCom and
 * starts the specification layer (udInit). Binary files of the five convertible types (CLF,
 * MDF, PIXL, SBF, PFAC) are converted by the outside program kv2mcon when KVII_MACHINE_FORMAT
 * names a machine whose data representation differs from the local one: a read open converts
 * the file into a temporary copy in a private directory (mkdtemp, mode 0700) and opens the copy;
 * a write open registers the channel so that its close converts the written file back.
 *
 * Converted-file list: one entry per channel opened with conversion, newest first, in
 * persistent storage. Invariant: an entry lives exactly as long as its channel. Each entry also
 * records the specification its channel opened, so that an entry whose channel was closed by
 * another path (a close-all, a CFI close) is recognised as stale and dropped, never applied to
 * a later channel of the same number. A read entry owns its temporary copy and private
 * directory and removes both when it dies.
 *
 * The converter is the program kv2mcon of the root directory (KVII_ROOT_DIR), started with an
 * argument vector (fm2300_, no shell) and waited for.
 */
#include "files/fm_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <torvo/env.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include "files/ud_internal.h"
#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"

static_assert(sizeof(CMSG) == 140, "a CMSG string is 35 words");
static_assert(sizeof(CFI_com_t) == 216, "the options record layout");

namespace {

constexpr int kLimit = CMSG_L_SPEC;

struct Converted {
    int32_t channel;
    int32_t type;
    int32_t written;
    Converted *next;
    char *private_directory; /* read entries: the directory of the temporary copy */
    CMSG spec;               /* the specification the channel opened */
};

struct FmState {
    Converted *converted;
};
FmState fms{};

struct OptionWord {
    const char *name;
    int length;
};
constexpr OptionWord kOptionWords[] = {
    {"DEBUG", 5},  {"OSEDIT", 6}, {"PREFIX", 6}, {"PURGEKEEP", 9}, {"UPPER", 5},
    {"LOWER", 5},  {"HINAME", 6}, {"LONAME", 6}, {"", 0},
};

struct Convertible {
    int type;
    const char *filet;
};
constexpr Convertible kConvertible[] = {{21, "1"}, {26, "3"}, {86, "2"}, {95, "4"}, {97, "5"}};

/* Converter switch names, in the order of their table. */
enum Switch { kIn, kOut, kBatch, kFilet, kSource, kDest, kTemplate };
constexpr const char *kSwitches[] = {"IN", "OUT", "BATCH", "FILET", "SOURCE", "DEST", "TEMPLATE"};

constexpr const char *kConverter = "kv2mcon";
constexpr const char *kStars = "************************************************\n";

const char *filet_code(int type)
{
    for (const Convertible &c : kConvertible)
        if (c.type == type % 1000)
            return c.filet;
    return nullptr;
}

/* The CMSG's characters as a NUL-terminated string (at most 132 characters). */
void text_of(const CMSG *c, char *out)
{
    const uint32_t n = c->count > kLimit ? kLimit : c->count;
    std::memcpy(out, c->text, n);
    out[n] = '\0';
}

/* The value of KVII_MACHINE_FORMAT cut to 132 characters, or null when unset. */
const char *machine_format(char *out)
{
    const char *value = KV__config_value("KVII_MACHINE_FORMAT");
    if (!value)
        return nullptr;
    std::snprintf(out, kLimit + 1, "%s", value);
    return out;
}

/* Sets the conversion from the machine named by the format to the local machine; true when
   something must be converted. The status of the name lookup goes to status. */
bool conversion_needed(const char *format, int *status)
{
    CMSG name{};
    CMSG_convert_c_to_cmsg(format, &name);
    int row = 0;
    fm1874_(&name, &row, status);
    const MACH_representation_t *from = MACH_ask_machine_representation(row);
    return MACH_set_conversion(from, MACH_ask_local_representation()) != 0;
}

/* The local machine's tag cut to three characters. */
void local_tag(char tag[5])
{
    const int row = MACH_ask_local_machine();
    fm1873_(&row, tag);
    tag[3] = '\0';
}

/* Runs kv2mcon with the argument list built so far and waits for it: 0, the status of a start
   that failed, or -96 when the converter reports failure. */
int run_converter()
{
    const int mode = 1; /* a program of the root directory, started and waited for */
    CMSG name{};
    CMSG_convert_c_to_cmsg(kConverter, &name);
    CMSG extra{};
    int pid = 0;
    int exit_status = 0;
    int status = 0;
    fm2300_(&mode, &name, &extra, &pid, &exit_status, &status);
    if (status < 0)
        return status;
    int ignored = 0;
    fm2301_(&pid, &ignored);
    if (exit_status < 0)
        return CFI_CONVERSION_ERROR;
    return status;
}

/* Removes a read entry's temporary copy and its private directory. */
void remove_private(Converted *e)
{
    if (!e->private_directory)
        return;
    char file[kLimit + 1];
    text_of(&e->spec, file);
    if (e->spec.count > 0)
        unlink(file);
    rmdir(e->private_directory);
    SM_free(e->private_directory);
    e->private_directory = nullptr;
}

void unlink_entry(Converted *e)
{
    for (Converted **link = &fms.converted; *link; link = &(*link)->next)
        if (*link == e) {
            *link = e->next;
            return;
        }
}

void free_entry(Converted *e)
{
    unlink_entry(e);
    remove_private(e);
    SM_free(e);
}

/* True when the entry still belongs to its channel: the channel is open and opened the same
   specification. */
bool entry_alive(const Converted *e)
{
    const FM_file_control_t *f = FM__open_control(e->channel);
    return f && f->spec_opened.count == e->spec.count &&
           std::memcmp(f->spec_opened.text, e->spec.text, e->spec.count) == 0;
}

/* Drops every entry whose channel has gone. */
void prune_stale()
{
    for (Converted *e = fms.converted; e;) {
        Converted *next = e->next;
        if (!entry_alive(e))
            free_entry(e);
        e = next;
    }
}

void push_entry(int channel, int type, int written, char *private_directory)
{
    prune_stale();
    auto *e = static_cast<Converted *>(SM_calloc_persistent(1, sizeof(Converted)));
    e->channel = channel;
    e->type = type;
    e->written = written;
    e->private_directory = private_directory;
    e->spec = CFI__ask_control_block(channel)->spec_opened;
    e->next = fms.converted;
    fms.converted = e;
}

int plain_open(const CMSG *name, int access, int type)
{
    CFI_file_info_t info{};
    info.block_size = FM_BLOCK;
    return fmOpen(name, access, type, CFI_KIND_BINARY, &info);
}

/* Read open with conversion: the converter writes a local-format copy into a private directory,
   and the copy is opened. */
int converting_read_open(const CMSG *name, int access, int type, const char *format)
{
    char tag[5];
    local_tag(tag);
    int status = 0;
    fm2310_(&status);
    CFI_add_switch_argument(kSwitches[kFilet], filet_code(type));
    CFI_add_switch_argument(kSwitches[kBatch], nullptr);
    CFI_add_switch_argument(kSwitches[kSource], format);
    CFI_add_switch_argument(kSwitches[kDest], tag);

    char directory[PATH_MAX];
    std::snprintf(directory, sizeof directory, "%s/kv2mcon.XXXXXX", UD__temporary_directory());
    if (!mkdtemp(directory))
        return udSysErr(-1);
    char copy[PATH_MAX];
    CMSG unique{};
    const int u = udUnique(&unique);
    char unique_text[kLimit + 1];
    text_of(&unique, unique_text);
    const int n = std::snprintf(copy, sizeof copy, "%s/%s", directory,
                                u >= 0 && unique.count > 0 ? unique_text : "converted");
    if (n < 0 || n > kLimit) {
        rmdir(directory);
        return -172;
    }
    char input[kLimit + 1];
    text_of(name, input);
    CFI_add_switch_argument(kSwitches[kIn], input);
    CFI_add_switch_argument(kSwitches[kOut], copy);

    int r = run_converter();
    if (r >= 0) {
        CMSG copy_name{};
        CMSG_convert_c_to_cmsg(copy, &copy_name);
        r = plain_open(&copy_name, access, type);
        if (r >= 0) {
            push_entry(r, type, 0, SM_string_copy_persistent(directory));
            return r;
        }
    }
    unlink(copy);
    rmdir(directory);
    return r;
}

/* Write-back conversion of a closed file from the local format to the named machine's. */
int convert_back(const Converted *e, const CMSG *spec, int status)
{
    char buffer[kLimit + 1];
    const char *format = machine_format(buffer);
    if (!format)
        return status;
    int lookup = 0;
    if (!conversion_needed(format, &lookup))
        return lookup;
    char tag[5];
    local_tag(tag);
    int ignored = 0;
    fm2310_(&ignored);
    const char *filet = filet_code(e->type);
    if (!filet)
        return -182;
    char name[kLimit + 1];
    text_of(spec, name);
    CFI_add_switch_argument(kSwitches[kFilet], filet);
    CFI_add_switch_argument(kSwitches[kBatch], nullptr);
    CFI_add_switch_argument(kSwitches[kDest], format);
    CFI_add_switch_argument(kSwitches[kSource], tag);
    CFI_add_switch_argument(kSwitches[kTemplate], name);
    return run_converter();
}

/* The decimal value of the digits of an option value, other characters skipped. */
int option_number(const char *value, int length)
{
    long n = 0;
    for (int i = 0; i < length; ++i)
        if (value[i] >= '0' && value[i] <= '9') {
            n = n * 10 + (value[i] - '0');
            if (n > 1000000000L)
                n = 1000000000L;
        }
    return static_cast<int>(n);
}

void apply_option(int word, const char *value, int length)
{
    const int number = option_number(value, length);
    switch (word) {
    case 0:
        if (number >= 1000 && number <= 2999) {
            cfiCom.disabled_routine = static_cast<int16_t>(number);
            cfiCom.disabled_companion = static_cast<int16_t>(65535);
        }
        break;
    case 1: cfiCom.flags |= CFI_OPTION_OSEDIT; break;
    case 2:
        if (length >= 1)
            udSetPrefix(static_cast<unsigned char>(value[0]), &cfiCom.prefix[0]);
        if (length >= 2)
            udSetPrefix(static_cast<unsigned char>(value[1]), &cfiCom.prefix[1]);
        break;
    case 3: cfiCom.purge_keep = static_cast<int16_t>(number); break;
    case 4: cfiCom.flags |= CFI_OPTION_UPPER; break;
    case 5: cfiCom.flags |= CFI_OPTION_LOWER; break;
    case 6: cfiCom.flags |= CFI_OPTION_HINAME; break;
    case 7: cfiCom.flags |= CFI_OPTION_LONAME; break;
    default: break;
    }
}

void read_options(char *text)
{
    const int length = static_cast<int>(std::strlen(text));
    int position = 0;
    while (position < length) {
        UD_option_word_t word{-1, 0, 0, 0};
        udParse(text, &position, &word);
        if (word.word_start < 0)
            break;
        for (int i = 0; kOptionWords[i].length != 0; ++i)
            if (kOptionWords[i].length == word.word_length &&
                std::memcmp(kOptionWords[i].name, text + word.word_start,
                            static_cast<size_t>(word.word_length)) == 0) {
                apply_option(i, text + word.value_start, word.value_length);
                break;
            }
    }
}

} // namespace

bool FM__disabled(int routine) { return cfiCom.disabled_routine == routine; }

FM_file_control_t *FM__open_control(int channel)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    return f && f->kind != 0 ? f : nullptr;
}

int FM__converted_count()
{
    int n = 0;
    for (const Converted *e = fms.converted; e; e = e->next)
        ++n;
    return n;
}

void FM__reset_module() { fms = FmState{}; }

extern "C" {

KV_API void fm1905_(const int16_t *program_code, const void *ignored, int *status)
{
    (void)ignored;
    if (cfiCom.flags & CFI_OPTION_STARTED) {
        *status = 0;
        return;
    }
    MACH_init_module();
    CFI__init();
    cfiCom.program_code = *program_code;

    char option[kLimit + 1] = "";
    const char *value = KV__config_value("KVII_OPTION");
    if (value) {
        std::snprintf(option, sizeof option, "%s", value);
        char words[kLimit + 1];
        std::memcpy(words, option, sizeof words);
        read_options(words);
    }

    int r = udInit();
    if (r == CFI_CANNOT_SET_DIRECTORY) {
        cfiCom.flags &= static_cast<uint16_t>(~CFI_OPTION_CASE_MASK);
        r = udInit();
        if (r != 0) {
            *status = r;
            return;
        }
        CMSG current{};
        udGetDef(1, &current);
        const int n = static_cast<int>(current.count > kLimit ? kLimit : current.count);
        char lines[5][kLimit + 80];
        std::snprintf(lines[0], sizeof lines[0], "%s", kStars);
        std::snprintf(lines[1], sizeof lines[1], "Disabled use of KVII_OPTION to start Quorvelland\n");
        std::snprintf(lines[2], sizeof lines[2], "  KVII_OPTION:       %s\n", option);
        std::snprintf(lines[3], sizeof lines[3], "  Current Directory: %.*s\n", n, current.text);
        std::snprintf(lines[4], sizeof lines[4], "%s", kStars);
        for (const char *line : lines)
            std::fputs(line, stdout);
        for (const char *line : lines)
            ERROR_lprintf("%s", line);
        std::fflush(stdout);
    } else if (r != 0) {
        *status = r;
        return;
    }
    cfiCom.flags |= CFI_OPTION_STARTED;
    *status = 0;
}

KV_API void fm1900_(int *status)
{
    if (cfiCom.flags & CFI_OPTION_STARTED) {
        *status = 0;
        return;
    }
    const int16_t code = 2;
    fm1905_(&code, nullptr, status);
    CFI__init_error_decoder();
}

KV_API void fm1901_(int *status)
{
    if (cfiCom.flags & CFI_OPTION_STARTED) {
        fmReset(1);
        while (fms.converted)
            free_entry(fms.converted);
        cfiCom.flags &= static_cast<uint16_t>(~CFI_OPTION_STARTED);
    }
    *status = 0;
}

KV_API void fm1410_(void)
{
    fmReset(0);
    prune_stale();
}

KV_API void fm1420_(const int *channel, int *status)
{
    if (FM__disabled(1420))
        return;
    FM_file_control_t *f = FM__open_control(*channel);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    f->flags |= FM_FLAG_KEEP_OPEN;
    *status = 0;
}

KV_API void fm1940_(const int16_t *routine, const int16_t *companion)
{
    cfiCom.disabled_routine = *routine;
    cfiCom.disabled_companion = *companion;
}

KV_API void fm1920_(const int *code, void *value, int *status)
{
    if (FM__disabled(1920))
        return;
    *status = 0;
    const int c = *code % 1000;
    switch (c) {
    case 10: *static_cast<int *>(value) = cfiCom.program_code; break;
    case 13: *static_cast<int *>(value) = cfiCom.parameter13; break;
    case 15: std::memcpy(value, &cfiCom.parameter15, sizeof(CMSG)); break;
    case 23: *static_cast<int *>(value) = cfiCom.flags & CFI_OPTION_CASE_MASK; break;
    default: *status = udQuery(c, value); break;
    }
}

KV_API void fm1921_(const int *code, const void *value, int *status)
{
    *status = 0;
    switch (*code) {
    case 12: std::memcpy(&cfiCom.parameter12, value, sizeof(CFI_short_text_t)); break;
    case 13: cfiCom.parameter13 = static_cast<int16_t>(*static_cast<const int *>(value)); break;
    case 15: std::memcpy(&cfiCom.parameter15, value, sizeof(CMSG)); break;
    case 19: cfiCom.flags |= CFI_OPTION_REQUEST; break;
    case 20:
    case 22: break;
    case 23: {
        const int v = *static_cast<const int *>(value);
        if (v != 64 && v != 128 && v != 256 && v != 512) {
            *status = CFI_BAD_PARAMETER;
            break;
        }
        cfiCom.flags = static_cast<uint16_t>((cfiCom.flags & ~CFI_OPTION_CASE_MASK) | v);
        break;
    }
    default: *status = CFI_BAD_PARAMETER; break;
    }
}

KV_API void fm1873_(const int *row, char *tag)
{
    const MACH_representation_t *r = MACH_ask_machine_representation(*row);
    if (!r)
        r = MACH_ask_machine_representation(*row - 64);
    std::memcpy(tag, r ? r->tag : "????", 4);
    tag[4] = '\0';
}

KV_API void fm1874_(const CMSG *name, int *row, int *status)
{
    *row = 0;
    *status = 0;
    const int n_name = static_cast<int>(name->count > kLimit ? kLimit : name->count);
    if (n_name == 0) {
        *status = -182;
        return;
    }
    for (int i = 0; i < MACH_N_REPRESENTATIONS; ++i) {
        const char *tag = MACH_ask_machine_representation(i)->tag;
        const int n_tag = static_cast<int>(std::strlen(tag));
        const int n = n_name < n_tag ? n_name : n_tag;
        if (std::memcmp(tag, name->text, static_cast<size_t>(n)) == 0) {
            *row = i;
            return;
        }
    }
    *status = -182;
}

KV_API void fm1000_(const CMSG *name, const int *access, const int *type, int *status)
{
    if (*access >= 100) {
        *status = plain_open(name, *access % 100, *type);
        return;
    }
    char buffer[kLimit + 1];
    const char *format = machine_format(buffer);
    if (!filet_code(*type) || !format) {
        *status = plain_open(name, *access, *type);
        return;
    }
    int lookup = 0;
    if (!conversion_needed(format, &lookup)) {
        *status = plain_open(name, *access, *type);
        return;
    }
    if (*access >= 2) {
        const int r = plain_open(name, *access, *type);
        if (r >= 0)
            push_entry(r, *type, 1, nullptr);
        *status = r;
        return;
    }
    if (*access < 1 || name->count > kLimit) {
        *status = name->count > kLimit ? -172 : -174;
        return;
    }
    *status = converting_read_open(name, *access, *type, format);
}

KV_API void fm1010_(const CMSG *name, const int *access, const int *type, int *status)
{
    CFI_file_info_t info{};
    *status = fmOpen(name, *access, *type, CFI_KIND_TEXT, &info);
}

KV_API void fm1020_(const CMSG *name, const int *access, const int *type, int *status)
{
    CFI_file_info_t info{};
    info.block_size = FM_BLOCK;
    *status = fmOpen(name, *access, *type, CFI_KIND_BLOCK, &info);
}

KV_API void fm1030_(const CMSG *name, const int *access, const int *type,
                    const int *record_length, int *status)
{
    if (*record_length < 0) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    CFI_file_info_t info{};
    info.block_size = *record_length;
    *status = fmOpen(name, *access, *type, CFI_KIND_RECORD, &info);
}

KV_API void fm1060_(const CMSG *directory, const int *access, const int *ignored,
                    const CMSG *pattern, int *status)
{
    (void)ignored;
    if (directory->count > kLimit) {
        *status = -172;
        return;
    }
    if (pattern->count > 30) {
        *status = -171;
        return;
    }
    const int channel = FM_allocate_file_control(*access, CFI_KIND_DIRECTORY);
    FM_file_control_t *f = CFI__ask_control_block(channel);
    const int r = udDirOpn(directory, *access, pattern, &f->spec);
    if (r < 0) {
        fmDirClose(f);
        *status = r;
        return;
    }
    f->ud_channel = r;
    f->spec_opened = f->spec;
    *status = channel;
}

KV_API void fm1061_(const int *channel, const CMSG *name, int *status)
{
    FM_file_control_t *parent = FM__open_control(*channel);
    if (!parent || parent->kind != CFI_KIND_DIRECTORY) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    const int parent_channel = parent->channel;
    const int parent_ud = parent->ud_channel;
    const int child = FM_allocate_file_control(parent->access, CFI_KIND_DIRECTORY);
    FM_file_control_t *f = CFI__ask_control_block(child);
    f->parent = parent_channel;
    const int r = udDirOp2(parent_ud, name, &f->spec);
    if (r < 0) {
        fmDirClose(f);
        *status = r;
        return;
    }
    f->ud_channel = r;
    f->spec_opened.count = 0;
    f->spec_opened.text[0] = '\0';
    *status = child;
}

KV_API void fm1400_(int *channel, const int *disposition, int *status)
{
    if (FM__disabled(1400))
        return;
    FM_file_control_t *f = FM__open_control(*channel);
    if (!f) {
        *status = CFI_FILE_NOT_OPEN;
        return;
    }
    prune_stale();
    Converted *entry = nullptr;
    for (Converted *e = fms.converted; e; e = e->next)
        if (e->channel == *channel) {
            entry = e;
            break;
        }
    if (*disposition >= 100 || !entry) {
        *channel = -1;
        *status = fmClose(f, *disposition >= 100 ? *disposition % 100 : *disposition);
        if (entry)
            free_entry(entry);
        return;
    }
    const CMSG spec = f->spec;
    *channel = -1;
    int r = fmClose(f, *disposition);
    if (entry->written == 0) {
        /* the temporary copy goes with its private directory */
        const int type = entry->type;
        int deleted = 0;
        fm1510_(&spec, &type, &deleted);
        if (r >= 0)
            r = deleted;
    } else if (r >= 0 && *disposition == 0) {
        /* a file that the close kept is converted back; a discarded one is not there */
        r = convert_back(entry, &spec, r);
    }
    free_entry(entry);
    *status = r;
}

} // extern "C"
