/*
 * Configuration variables and their files.
 *
 * Every setting of the system is a named configuration variable. A value comes from one of
 * three places, in this order of precedence: a locked definition of the master file
 * (kvii_env.master in $KVII_ROOT_DIR), the process environment, an unlocked definition of the
 * ordinary file (the first of $KVII_ENV_FILE, ./kvii_env.dat, $HOME/kvii_env.dat and
 * $KVII_ROOT_DIR/kvii_env.dat that can be read). File names are POSIX ones: '/' separates
 * directories.
 *
 * File format. Lines are read in pieces of at most 254 characters; leading white space is
 * skipped. A line NAME = VALUE defines a variable (NAME of letters, digits and '_', not starting
 * with a digit); the value runs to the first white space or control character outside quotes,
 * and single- or double-quoted parts are taken with their spaces and without their quotes.
 * Anything else that does not start with '#' is ignored. Directives: "#if SYMBOL" (true for the
 * operating-system symbol of the machine facts, in any case) up to "#endif", and
 * "#include FILE", nested at most ENV__MAX_INCLUDE_DEPTH files deep. Values are expanded when
 * they are read: $NAME and ${NAME} are replaced by the variable's value (nothing when it has
 * none), and "$$" stands for one '$'. The first definition of a name wins, so the master file's
 * locked values cannot be redefined.
 *
 * Registry values are read from the per-user registry store (platform/registry.h), afresh at
 * every call; nothing of them is kept by this module.
 *
 * Lists. All entries are "NAME=VALUE" texts in persistent storage-manager blocks, singly linked:
 * the definitions of every file read; the pending definitions of the file being read, which
 * join the definitions (in front) only when the outermost file was read whole, so a failed file
 * leaves nothing behind; a cache entry for each name found in the process environment and an
 * entry for each name found nowhere, both for counting translations; and at checking level 1 or
 * more the names whose definitions were skipped as duplicates.
 *
 * Invariants between calls: the include depth is 0 and the pending list is empty; every name
 * occurs at most once in the definitions. Expansion is bounded (ENV__MAX_SUBSTITUTIONS,
 * ENV__MAX_EXPANDED_LENGTH), so a variable whose value refers to itself fails to expand instead
 * of growing without end.
 */
#include "foundation/env_internal.h"

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rdebug.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "platform/registry.h"

extern char **environ;

namespace {

/* One variable definition: the text "NAME=VALUE" follows the record in the same block. */
struct Entry {
    Entry *next;
    int translations;
    unsigned char locked;
    char *text() { return reinterpret_cast<char *>(this + 1); }
};

struct List {
    Entry *head;
    Entry *tail;
};

constexpr const char *kVersion = "V16.0.4.1";
constexpr int kPieceSize = 255; /* a line piece of at most 254 characters and its NUL */
constexpr int kNoteTranslations = 1000;

constexpr ERROR_text_table_t kErrorTexts[] = {
    {ENV_ERR_NO_TRANSLATION, "No Translation exists for environment variable"},
    {ENV_ERR_BUFFER_TOO_SMALL, "Fortran Buffer to Small for Translation"},
    {ENV_ERR_IF_WITHOUT_ENDIF, "A #if in the environment file has no #endif"},
    {ENV_ERR_EXTRA_ENDIF, "An extra #endif was found in the environment file"},
    {ENV_ERR_RECURSIVE_INCLUDE, "A recursive #include loop was found in the environment file"},
    {ENV_ERR_INCLUDE_MISSING, "A #include specified a non-existent file"},
    {ENV_ERR_NOT_INITIALIZED, "The ENV module has not been initialized"},
    {ENV_ERR_SYSTEM_ERROR, "Unable to set variable due to system error"},
    {ENV_ERR_FILE_MISSING, "Environment file does not exist"},
    {ENV_ERR_NULL_POINTER, "Null pointer passed to ENV_set_variable"},
    {ENV_ERR_ROOT_DIR_UNSET, "KVII_ROOT_DIR variable must be set"},
    {ENV_ERR_NO_CLOSE_BRACE, "No matching close brace found in environment file"},
    {ENV_ERR_NO_CLOSE_QUOTE, "No matching close quote found in environment file"},
    {0, nullptr}};

struct EnvState {
    bool started;
    List definitions;
    List pending;
    List environment;
    List not_found;
    List skipped; /* names of skipped duplicate definitions, checking level 1 or more */
    int include_depth;
    char *master_location; /* location texts, persistent blocks or null */
    char *file_location;
    char *watched; /* name from KVII_ENV_WATCH, or null */
};
EnvState env;

/* ---- small helpers ---------------------------------------------------------------------- */

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(int c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '_'; }
bool is_control(int c) { return c < 0x20 || c == 0x7f; }
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

const char *skip_space(const char *p)
{
    while (is_space(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

bool starts_with(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

/* Whether a debug token is on. The debug tokens exist only at checking level 1 or more. */
bool debug_token_on(const char *token)
{
    return MACH__checking_level >= 1 && RDEBUG_ask_flag(token, 1) == RDEBUG_ON;
}

/* A persistent block holding the formatted text. */
char *persistent_format(const char *format, ...) KV_PRINTF(1, 2);
char *persistent_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    auto *text = static_cast<char *>(SM_alloc_persistent(n + 1));
    std::vsnprintf(text, size_t(n) + 1, format, again);
    va_end(again);
    return text;
}

/* ---- entries and lists ------------------------------------------------------------------ */

/* A new entry "name=value" (or "name=" without a value). */
Entry *make_entry(std::string_view name, const char *value, bool locked)
{
    size_t value_length = value ? std::strlen(value) : 0;
    size_t length = name.size() + 1 + value_length;
    auto *e = static_cast<Entry *>(SM_alloc_persistent(int(sizeof(Entry) + length + 1)));
    e->next = nullptr;
    e->translations = 0;
    e->locked = locked ? 1 : 0;
    char *t = e->text();
    std::memcpy(t, name.data(), name.size());
    t[name.size()] = '=';
    if (value_length)
        std::memcpy(t + name.size() + 1, value, value_length);
    t[length] = '\0';
    return e;
}

void append(List &list, Entry *e)
{
    if (list.tail)
        list.tail->next = e;
    else
        list.head = e;
    list.tail = e;
}

void free_list(List &list)
{
    for (Entry *e = list.head; e;) {
        Entry *next = e->next;
        SM_free(e);
        e = next;
    }
    list = {};
}

/* The entry whose name is exactly the given one, or null. */
Entry *find(const List &list, std::string_view name)
{
    if (name.find('=') != std::string_view::npos)
        return nullptr;
    for (Entry *e = list.head; e; e = e->next) {
        const char *t = e->text();
        if (std::strncmp(t, name.data(), name.size()) == 0 && t[name.size()] == '=')
            return e;
    }
    return nullptr;
}

const char *value_of(Entry *e) { return std::strchr(e->text(), '=') + 1; }

std::string_view name_of(Entry *e)
{
    const char *t = e->text();
    return std::string_view(t, size_t(std::strchr(t, '=') - t));
}

/* Counts one translation of an entry; at checking level 1 or more a name translated more than
   a thousand times is noted (a caller translating in a loop). */
void count_translation(Entry *e, const char *name)
{
    ++e->translations;
    if (MACH__checking_level >= 1 && e->translations > kNoteTranslations) {
        KV_NOTE("Environment variable %s translated more than 1000 times, this is a performance "
                "problem \n",
                name);
        e->translations = 0;
    }
}

/* Drops the definitions of the file being read; called before every error of the reader. */
void abandon_reading()
{
    free_list(env.pending);
    env.include_depth = 0;
}

/* ---- translation ------------------------------------------------------------------------ */

void trace_translation(const char *name, const char *value)
{
    if (MACH__checking_level < 1)
        return;
    if (debug_token_on("arch_env2")) {
        if (value)
            std::printf("   Environment variable %s=%s\n", name, value);
        else
            std::printf("   Environment variable %s=NULL\n", name);
    }
    if (env.watched && std::strcmp(env.watched, name) == 0 && debug_token_on("arch_env")) {
        if (value)
            std::printf("Watched Variable: %s=%s \n", name, value);
        else
            std::printf("Watched Variable: %s=NULL \n", name);
    }
}

[[noreturn]] void raise_root_dir_unset()
{
    abandon_reading();
    KV_RAISE(ENV_ERR_ROOT_DIR_UNSET, "You must set the value of KVII_ROOT_DIR prior to running\n");
}

/* Translation of a name: a locked definition, else the process environment, else an unlocked
   definition, else null. With raise_root, a KVII_ROOT_DIR found nowhere is raised (1035010);
   without it null is returned for it and no not-found entry is made. */
const char *translate(const char *name, bool raise_root)
{
    if (!name)
        return nullptr;
    std::string_view key(name);
    const char *file_value = nullptr;
    if (Entry *e = find(env.definitions, key)) {
        count_translation(e, name);
        if (e->locked) {
            trace_translation(name, value_of(e));
            return value_of(e);
        }
        file_value = value_of(e);
    }
    if (const char *value = std::getenv(name)) {
        if (Entry *e = find(env.environment, key))
            count_translation(e, name);
        else
            append(env.environment, make_entry(key, value, false));
        trace_translation(name, value);
        return value;
    }
    if (!file_value) {
        if (key == "KVII_ROOT_DIR") {
            if (raise_root)
                raise_root_dir_unset();
            return nullptr;
        }
        if (Entry *e = find(env.not_found, key))
            count_translation(e, name);
        else
            append(env.not_found, make_entry(key, nullptr, false));
    }
    trace_translation(name, file_value);
    return file_value;
}

/* ---- expansion -------------------------------------------------------------------------- */

/* Replaces the references of text in place. Returns false when the expansion fails: a "${"
   without "}" (status ENV_ERR_NO_CLOSE_BRACE) or a text that goes past the expansion limits
   (status ENV_ERR_NO_TRANSLATION). A reference without a value is removed and sets status
   ENV_ERR_NO_TRANSLATION. Values are rescanned, so references inside them expand too. */
bool expand(std::string &text, int &status)
{
    status = 0;
    int substitutions = 0;
    const size_t longest = text.size() + ENV__MAX_EXPANDED_LENGTH;
    size_t pos = 0;
    for (;;) {
        size_t dollar = text.find('$', pos);
        if (dollar == std::string::npos)
            break;
        if (dollar + 1 < text.size() && text[dollar + 1] == '$') {
            pos = dollar + 2;
            continue;
        }
        std::string name;
        size_t end;
        if (dollar + 1 < text.size() && text[dollar + 1] == '{') {
            size_t close = text.find('}', dollar + 2);
            if (close == std::string::npos) {
                status = ENV_ERR_NO_CLOSE_BRACE;
                return false;
            }
            name = text.substr(dollar + 2, close - dollar - 2);
            end = close + 1;
        } else {
            end = dollar + 1;
            while (end < text.size() && is_name_char(static_cast<unsigned char>(text[end])))
                ++end;
            name = text.substr(dollar + 1, end - dollar - 1);
        }
        const char *value = translate(name.c_str(), false);
        if (!value) {
            if (Entry *e = find(env.pending, name))
                value = value_of(e);
            else if (name == "KVII_ROOT_DIR")
                raise_root_dir_unset();
        }
        if (!value)
            status = ENV_ERR_NO_TRANSLATION;
        /* A value is itself rescanned: the text before the reference holds no reference, so
           scanning goes on from the reference's place, which gives what a rescan from the
           start would. */
        text.replace(dollar, end - dollar, value ? value : "");
        pos = dollar;
        if (++substitutions > ENV__MAX_SUBSTITUTIONS || text.size() > longest) {
            status = ENV_ERR_NO_TRANSLATION;
            return false;
        }
    }
    /* Every run of '$' stands for one '$'. */
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '$' && i + 1 < text.size() && text[i + 1] == '$'))
            text[out++] = text[i];
    text.resize(out);
    return true;
}

/* ---- the file reader -------------------------------------------------------------------- */

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

/* Reads a definition line (leading white space already skipped). */
void read_definition(const char *p, int line, const char *path, bool locked)
{
    if (!is_alpha(static_cast<unsigned char>(*p)) && *p != '_')
        return;
    const char *name_start = p;
    while (is_name_char(static_cast<unsigned char>(*p)))
        ++p;
    std::string_view name(name_start, size_t(p - name_start));
    p = skip_space(p);
    if (*p != '=')
        return;
    p = skip_space(p + 1);

    std::string value;
    for (;;) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\'') {
            const char *close = std::strchr(p + 1, c);
            if (!close) {
                abandon_reading();
                if (c == '"')
                    KV_RAISE(ENV_ERR_NO_CLOSE_QUOTE, "Line %d of file %s is missing an ending \"\n",
                             line, path);
                KV_RAISE(ENV_ERR_NO_CLOSE_QUOTE, "Line %d of file %s is missing an ending '\n",
                         line, path);
            }
            value.append(p + 1, size_t(close - p - 1));
            p = close + 1;
        } else if (c == '\0' || is_space(c) || is_control(c)) {
            break;
        } else {
            value.push_back(char(c));
            ++p;
        }
    }

    std::string expanded = value;
    int status = 0;
    if (!expand(expanded, status)) {
        abandon_reading();
        KV_RAISE(ENV_ERR_NO_TRANSLATION,
                 "Line %d of file %s did not expand correctly\n %s expanded to NULL\n", line, path,
                 value.c_str());
    }

    if (find(env.pending, name) || find(env.definitions, name)) {
        if (MACH__checking_level >= 1)
            append(env.skipped, make_entry(name, nullptr, false));
        return;
    }
    append(env.pending, make_entry(name, expanded.c_str(), locked));
    if (env.watched && name == env.watched)
        std::printf("defining %.*s=%s \n", int(name.size()), name.data(), expanded.c_str());
}

/* Whether the word at p is the operating-system symbol, in any case, followed by white space. */
bool is_os_symbol(const char *p)
{
    const char *symbol = MACH_ask_os_symbol();
    size_t n = std::strlen(symbol);
    for (size_t i = 0; i < n; ++i)
        if (p[i] == '\0' || lower(static_cast<unsigned char>(p[i])) != lower(symbol[i]))
            return false;
    return is_space(static_cast<unsigned char>(p[n]));
}

int load_file(const char *path, bool locked);

void read_include(const char *p, int line, const char *path, bool locked)
{
    p = skip_space(p);
    const char *end = p;
    while (*end && !is_space(static_cast<unsigned char>(*end)))
        ++end;
    std::string name(p, size_t(end - p));
    std::string expanded = name;
    int status = 0;
    if (!expand(expanded, status)) {
        abandon_reading();
        KV_RAISE(ENV_ERR_INCLUDE_MISSING,
                 "The #include on line %d of file %s could not be expanded\n %s expanded to "
                 "NULL\n",
                 line, path, name.c_str());
    }
    if (load_file(expanded.c_str(), locked) == ENV_ERR_FILE_MISSING) {
        abandon_reading();
        KV_RAISE(ENV_ERR_INCLUDE_MISSING, "The include file %s included in file %s does not exist\n",
                 name.c_str(), path);
    }
}

int load_file(const char *path, bool locked)
{
    if (env.include_depth == 0)
        free_list(env.pending);
    if (++env.include_depth > ENV__MAX_INCLUDE_DEPTH) {
        abandon_reading();
        KV_RAISE(ENV_ERR_RECURSIVE_INCLUDE,
                 "A recursive #include was found in the environment file %s \n", path);
    }
    File file(path ? std::fopen(path, "re") : nullptr);
    if (!file) {
        --env.include_depth;
        return ENV_ERR_FILE_MISSING;
    }

    char piece[kPieceSize];
    int line = 0;
    int open_blocks = 0;
    while (std::fgets(piece, kPieceSize, file.get())) {
        ++line;
        const char *p = skip_space(piece);
        if (*p != '#') {
            read_definition(p, line, path, locked);
        } else if (starts_with(p, "#include")) {
            read_include(p + 8, line, path, locked);
        } else if (starts_with(p, "#if")) {
            if (is_os_symbol(skip_space(p + 3))) {
                ++open_blocks;
                continue;
            }
            int if_line = line;
            bool ended = false;
            while (std::fgets(piece, kPieceSize, file.get())) {
                ++line;
                if (starts_with(piece, "#endif")) {
                    ended = true;
                    break;
                }
            }
            if (!ended) {
                abandon_reading();
                KV_RAISE(ENV_ERR_IF_WITHOUT_ENDIF, "A #if on line %d of file %s has no #endif\n",
                         if_line, path);
            }
        } else if (starts_with(p, "#endif")) {
            if (open_blocks == 0) {
                abandon_reading();
                KV_RAISE(ENV_ERR_EXTRA_ENDIF, "The #endif on line %d of file %s has no #if\n",
                         line, path);
            }
            --open_blocks;
        }
    }
    file.reset();
    --env.include_depth;
    if (open_blocks > 0) {
        abandon_reading();
        KV_RAISE(ENV_ERR_IF_WITHOUT_ENDIF, "A #if in file %s has no #endif\n", path);
    }
    if (env.include_depth == 0 && env.pending.head) {
        env.pending.tail->next = env.definitions.head;
        if (!env.definitions.head)
            env.definitions.tail = env.pending.tail;
        env.definitions.head = env.pending.head;
        env.pending = {};
    }
    return 0;
}

/* "dir/name", without doubling a '/' that ends the directory. */
std::string join_path(const char *directory, const char *name)
{
    std::string path(directory);
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

void print_variable(ENV_print_fn_t print, std::string_view name, const char *value)
{
    std::string n(name);
    print("    %-32s %s\n", n.c_str(), value ? value : "");
}

} // namespace

/* ---- internal interface ------------------------------------------------------------------ */

int ENV__load_file(const char *path, bool locked) { return load_file(path, locked); }

void ENV__reset_module() { env = {}; }

void ENV__discard_definitions()
{
    for (List *list : {&env.definitions, &env.pending, &env.environment, &env.not_found,
                       &env.skipped})
        free_list(*list);
    SM_free(env.master_location);
    SM_free(env.file_location);
    env.master_location = nullptr;
    env.file_location = nullptr;
    env.include_depth = 0;
}

/* ---- exported interface ------------------------------------------------------------------ */

extern "C" {

/* Registers the error range and, when the "arch_env" debug token is on, takes the name of the
   watched variable from KVII_ENV_WATCH. Runs once. */
KV_API void ENV_init_module(void)
{
    if (env.started)
        return;
    env.started = true;
    ERROR_register_decoder_fn(ENV_ERROR_BASE, 5000, ERROR_decode_in_table, kErrorTexts);
    if (MACH__checking_level >= 1 && debug_token_on("arch_env")) {
        if (const char *watched = std::getenv("KVII_ENV_WATCH"))
            env.watched = SM_string_copy_persistent(watched);
    }
}

/* Reads the master file (locked) and the first ordinary configuration file found. */
KV_API void ENV_kv_init(void)
{
    kv::boundary([&] {
        const char *root = std::getenv("KVII_ROOT_DIR");
        bool master_read = false;
        if (root) {
            std::string master = join_path(root, ENV_MASTER_FILE_NAME);
            if (load_file(master.c_str(), true) == 0) {
                master_read = true;
                env.master_location = persistent_format(
                    "\n Locked configuration variables are from master env file %s",
                    master.c_str());
            }
        }

        bool file_read = false;
        const char *named = std::getenv("KVII_ENV_FILE");
        const char *home = std::getenv("HOME");
        if (named && load_file(named, false) == 0) {
            file_read = true;
            env.file_location = persistent_format("\n Using kvii_env file %s", named);
        } else if (load_file(ENV_FILE_NAME, false) == 0) {
            file_read = true;
            env.file_location =
                persistent_format("\n Using %s file from current directory", ENV_FILE_NAME);
        } else if (home && load_file(join_path(home, ENV_FILE_NAME).c_str(), false) == 0) {
            file_read = true;
            env.file_location = persistent_format("\n Using %s file from %s", ENV_FILE_NAME, home);
        } else if (root && load_file(join_path(root, ENV_FILE_NAME).c_str(), false) == 0) {
            file_read = true;
            env.file_location = persistent_format(" Using %s file from %s\n", ENV_FILE_NAME, root);
        }

        /* Every skipped duplicate must have a value now. */
        bool check = MACH__checking_level >= 1 && !(master_read && file_read);
        while (Entry *e = env.skipped.head) {
            env.skipped.head = e->next;
            std::string name(name_of(e));
            SM_free(e);
            if (check && !translate(name.c_str(), true)) {
                env.skipped = {};
                KV_INTERNAL("Variable %s was not added to the variable list\n", name.c_str());
            }
        }
        env.skipped = {};

        if (debug_token_on("arch_env2"))
            ENV_print_all();
    });
}

KV_API int ENV_load_file(const char *path)
{
    return kv::boundary([&] { return load_file(path, false); });
}

KV_API const char *ENV_translate_variable(const char *name) { return translate(name, true); }

/* Fortran-callable translation: the value goes into a counted string of at most capacity
   characters (and never more than a counted string holds); status 0, ENV_ERR_NO_TRANSLATION,
   or ENV_ERR_BUFFER_TOO_SMALL when the value was cut to capacity - 1 characters. */
KV_API void env_ftn_translate_variable_(const CMSG *name, const int *capacity, CMSG *value,
                                        int *status)
{
    char text[CMSG_L_SPEC + 1];
    size_t n = name->count > CMSG_L_SPEC ? CMSG_L_SPEC : name->count;
    std::memcpy(text, name->text, n);
    text[n] = '\0';
    value->count = 0;
    /* A status, never a raise: an unset KVII_ROOT_DIR is "no translation" here too. */
    const char *translation = translate(text, false);
    if (!translation) {
        *status = ENV_ERR_NO_TRANSLATION;
        return;
    }
    int room = *capacity < CMSG_L_SPEC ? *capacity : CMSG_L_SPEC;
    size_t length = std::strlen(translation);
    if (length > size_t(room > 0 ? room : 0)) {
        size_t cut = room > 1 ? size_t(room - 1) : 0;
        std::memcpy(value->text, translation, cut);
        value->text[cut] = '\0';
        value->count = uint32_t(cut);
        *status = ENV_ERR_BUFFER_TOO_SMALL;
        return;
    }
    std::memcpy(value->text, translation, length + 1);
    value->count = uint32_t(length);
    *status = 0;
}

/* Sets a process environment variable; an empty or null value removes it. */
KV_API int ENV_set_variable(const char *name, const char *value)
{
    if (!name)
        return ENV_ERR_NULL_POINTER;
    int rc = (value && *value) ? setenv(name, value, 1) : unsetenv(name);
    return rc == 0 ? 0 : ENV_ERR_SYSTEM_ERROR;
}

/* The text with its references replaced, in a new transient block that the caller frees; null
   when the expansion fails. */
KV_API char *ENV_expand_name(const char *text, int *status)
{
    return kv::boundary([&]() -> char * {
        int code = 0;
        char *result = nullptr;
        if (text) {
            std::string work(text);
            if (expand(work, code)) {
                result = static_cast<char *>(SM_alloc(int(work.size()) + 1));
                std::memcpy(result, work.c_str(), work.size() + 1);
            }
        }
        if (status)
            *status = code;
        return result;
    });
}

KV_API void ENV_output_location(int which)
{
    if (which == ENV_LOCATION_MASTER || which == ENV_LOCATION_BOTH) {
        if (env.master_location)
            ERROR_lprintf("%s", env.master_location);
        else
            ERROR_lprintf("A master env file has not been loaded\n");
    }
    if (which == ENV_LOCATION_FILE || which == ENV_LOCATION_BOTH) {
        if (env.file_location)
            ERROR_lprintf("%s", env.file_location);
        else
            ERROR_lprintf("The env file has not been loaded yet\n");
    }
}

KV_API void ENV_print_all(void)
{
    kv::boundary([&] {
        for (Entry *e = env.definitions.head; e; e = e->next) {
            std::string name(name_of(e));
            const char *value = translate(name.c_str(), true);
            std::printf("Value of %s \t is   %s\n", name.c_str(), value ? value : "");
        }
    });
}

/* Mode 3 prints the process environment (names the filter accepts); modes 0, 1 and 2 print
   the unlocked, locked or all definitions with their translations. A null printer is printf. */
KV_API void ENV_print_filtered(ENV_filter_fn_t filter, ENV_print_fn_t print, int mode)
{
    kv::boundary([&] {
        ENV_print_fn_t out = print ? print : std::printf;
        if (mode == ENV_PRINT_SYSTEM) {
            out("\n **************        System Environment Variables          **************\n");
            for (char **p = environ; p && *p; ++p) {
                const char *equals = std::strchr(*p, '=');
                if (!equals) {
                    out("    %s\n", *p);
                    continue;
                }
                std::string name(*p, size_t(equals - *p));
                if (!filter || filter(name.c_str()))
                    print_variable(out, name, equals + 1);
            }
            return;
        }
        static constexpr const char *kHeaders[] = {
            " ************** Unlocked Quorvelland Configuration Variables **************\n",
            " **************  Locked Quorvelland Configuration Variables  **************\n",
            " **************     Quorvelland Configuration Variables      **************\n"};
        if (mode < 0 || mode > 2)
            return;
        out("%s", kHeaders[mode]);
        for (Entry *e = env.definitions.head; e; e = e->next) {
            if ((mode == ENV_PRINT_UNLOCKED && e->locked) || (mode == ENV_PRINT_LOCKED && !e->locked))
                continue;
            std::string name(name_of(e));
            print_variable(out, name, translate(name.c_str(), true));
        }
    });
}

/* A string value of the registry: the value of the key (path below the named root key, empty
   or null for the root itself) in the per-user registry store; a null or empty value name is
   the key's default value. A string is returned as stored, an expandable string with its
   %NAME% references expanded from the process environment; the result is a persistent block.
   Null when the store, the root, the key or the value is missing, or the value has another
   type. The store is read afresh at every call. */
KV_API char *ENV_translate_registry_variable(const char *root_key, const char *key_path,
                                             const char *value_name)
{
    return kv::boundary([&]() -> char * {
        registry::Root root;
        if (!root_key || !registry::root_from_name(root_key, root))
            return nullptr;
        registry::Store store;
        if (store.load(registry::store_path()) != registry::LoadStatus::ok)
            return nullptr;
        const registry::Value *value =
            store.find_value(root, key_path ? key_path : "", value_name ? value_name : "");
        if (!value)
            return nullptr;
        std::string text;
        if (value->type == registry::Type::string)
            text = value->text;
        else if (value->type == registry::Type::expand_string)
            text = registry::expand_environment(value->text);
        else
            return nullptr;
        if (text.size() >= std::size_t(INT_MAX))
            return nullptr;
        auto *copy = static_cast<char *>(SM_alloc_persistent(int(text.size()) + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    });
}

KV_API const char *ENV_ask_version_string(void) { return kVersion; }

KV_API void ENV_print_version(void) { std::printf("%s\n", kVersion); }

} // extern "C"
