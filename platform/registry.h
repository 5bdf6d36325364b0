/*
 * Per-user registry store: this platform's stand-in for the desktop registry.
 *
 * The settings of one user live in one text file in the REGEDIT4 form:
 *
 *     $KVII_REGISTRY_FILE             when that variable is set and not empty, else
 *     $HOME/.kvii/registry.reg
 *
 * A store is read whole into a tree of keys under the six root keys (HKEY_CURRENT_USER,
 * HKEY_CURRENT_CONFIG, HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS,
 * HKEY_PERFORMANCE_DATA; root names are exact), each key holding named values of a type. Key
 * and value names compare without regard to ASCII case, as on the desktop. A change locks the
 * store (an advisory lock on "<store>.lock"), reads the file afresh, changes the tree and
 * writes the whole store again beside the old file, renaming it over the old one when complete
 * (mode 0600); key paths only ever name keys inside the one store file.
 *
 * This is internal C++ of the library; nothing here is exported.
 */
#ifndef PLATFORM_REGISTRY_H
#define PLATFORM_REGISTRY_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace registry {

/* Environment variable that names the store file (tests point it into their own folder). */
inline constexpr const char *kFileVariable = "KVII_REGISTRY_FILE";
/* The store file below the user's home folder when that variable is unset. */
inline constexpr const char *kHomeRelativePath = ".kvii/registry.reg";
/* The first line of a store file. */
inline constexpr const char *kHeader = "REGEDIT4";
/* A store file larger than this is refused as corrupt. */
inline constexpr std::size_t kMaxFileSize = 16u << 20;
/* Longest key name (one path component) and value name, in bytes; longer ones are refused. */
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
/* Deepest key path below a root key, in components. */
inline constexpr std::size_t kMaxKeyDepth = 512;

enum class Root {
    current_user,
    current_config,
    classes_root,
    local_machine,
    users,
    performance_data
};
inline constexpr int kRootCount = 6;

/* The root named exactly by name (HKEY_CURRENT_USER and the others); false when none is. */
bool root_from_name(std::string_view name, Root &root);
/* The root's name as written in key lines. */
const char *root_name(Root root);

enum class Type {
    string,        /* text */
    expand_string, /* text whose %NAME% references are expanded by the reader of the value */
    dword,         /* 32-bit number */
    other          /* any other type, kept as written */
};

/* One named value. The default value of a key has the empty name. */
struct Value {
    std::string name; /* as written */
    Type type = Type::other;
    std::string text;    /* string and expand_string: the text, without an ending NUL */
    std::uint32_t number = 0; /* dword */
    std::string raw;     /* other: the data as written after '=' (continuations joined) */
};

/* A key: its values in the order they were first set, and its subkeys by folded name (so that
   enumerating them gives the desktop's case-blind alphabetical order). */
struct Key {
    std::string name; /* as written; empty for a root key */
    std::vector<Value> values;
    std::unordered_map<std::string, std::size_t> value_index; /* folded name -> values[i] */
    std::map<std::string, std::unique_ptr<Key>> subkeys;      /* folded name -> subkey */

    const Key *find_subkey(std::string_view name) const;
    const Value *find_value(std::string_view name) const;
    Key *find_subkey(std::string_view name);
    /* The subkey, made when missing. */
    Key &subkey(std::string_view name);
    /* Sets a value, replacing one of the same name in its place. */
    void set_value(Value value);
    /* Removes a value or a subkey with everything below it; false when there is none. */
    bool remove_value(std::string_view name);
    bool remove_subkey(std::string_view name);
};

/* Name folding used for every comparison of key and value names. */
std::string fold(std::string_view name);

/* Splits a key path below a root ("A\B\C", one trailing backslash allowed, empty for the root
   itself) into its components; false when a component is empty or too long or the path too
   deep. */
bool split_key_path(std::string_view path, std::vector<std::string_view> &components);

enum class LoadStatus {
    ok,         /* read (an absent file reads as an empty store) */
    no_place,   /* no file name: neither the variable nor HOME is set */
    unreadable, /* the file exists but cannot be opened or read, or is not a regular file */
    corrupt     /* too large, or its first line is not the header */
};

class Store {
public:
    /* Reads the file, replacing the tree. A file that does not exist gives an empty store and
       ok; `existed` (optional) tells which. On any other status the store is empty. */
    LoadStatus load(const std::string &path, bool *existed = nullptr);

    /* Reads store text, replacing the tree: ok, or corrupt (empty store) when the first line
       is not the header. Malformed lines are skipped. */
    LoadStatus parse(std::string_view text);

    Key &root(Root r) { return roots_[int(r)]; }
    const Key &root(Root r) const { return roots_[int(r)]; }

    /* The key at the path below the root; null when missing or the path is invalid. */
    const Key *find_key(Root r, std::string_view path) const;
    Key *find_key(Root r, std::string_view path);
    /* The key at the path, made with the keys above it when missing; null when the path is
       invalid (see split_key_path and valid_name). */
    Key *make_key(Root r, std::string_view path);
    /* The named value (empty name: the default value) of that key, or null. */
    const Value *find_value(Root r, std::string_view path, std::string_view value_name) const;

    /* The store text of the tree, which parse() reads back as the same tree: the header, then
       every key that has values or no subkeys, depth first, subkeys in folded-name order,
       values in their order. Numbers are written as dword:, text values as hex(2): (an
       expandable string) or, for a plain string, quoted (hex(1): when it holds a line feed),
       values of other types as they were read. */
    std::string text() const;

private:
    Key roots_[kRootCount];
};

/* A key or value name that a store file can hold: no line breaks, within the length limits
   (a key name also not empty and without a backslash). */
bool valid_key_name(std::string_view name);
bool valid_value_name(std::string_view name);

enum class UpdateStatus {
    ok,         /* changed and written, or nothing to change */
    no_place,   /* no file name, or its folder is missing and cannot be made */
    unreadable, /* the file cannot be read */
    corrupt,    /* the file is not a store; it is left as it is */
    denied,     /* the folder or file may not be written */
    failed      /* writing failed (full disk and the like), or the store would be too large */
};

/* Changes the store file at path: takes the store's lock, reads the file (an absent file is
   an empty store), calls change(store), and when it returns true writes the store back
   atomically. The folder of the file is made (mode 0700) when missing. */
UpdateStatus update(const std::string &path, const std::function<bool(Store &)> &change);

/* The store file's name (see the module comment); empty when there is none. */
std::string store_path();

/* The text with each %NAME% reference replaced by the process environment's value of NAME,
   as the desktop expands such values: a reference to a name that is not set is kept as
   written and the search goes on after it; an unpaired '%' is kept. Names are exact (the
   process environment of this platform tells case). */
std::string expand_environment(std::string_view text);

} // namespace registry

#endif
