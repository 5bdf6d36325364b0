/*
 * Compound files: this platform's structured storage, over libgsf.
 *
 * A compound file (the published OLE compound document format) holds a tree of named storages
 * (directories) and streams (byte sequences) under a root storage. This layer opens such a file
 * whole and hands out handles to its storages and streams:
 *
 *  - read (mode R): the file must exist; it is shared with other readers and refused to
 *    writers, across processes by an advisory lock (flock) on the file;
 *  - write (mode W): the file must exist and be writable; exclusive;
 *  - create (mode N): a new file; a missing file is created at once (exclusively, as an empty
 *    compound file), an existing one is left as it is until the commit replaces it; exclusive.
 *
 * Before libgsf parses a file, the file's structure is checked here (header, the sector
 * allocation table and its chain of extension sectors, the directory chain, every directory
 * index, every stream's sector chain and size against the file, the depth of the directory
 * tree): a file without the compound file signature gives kInvalidHeader, a damaged one
 * kCorrupt, never a crash.
 *
 * The tree is held in memory. Unchanged streams are read from the file through libgsf when
 * asked; a stream is loaded into memory when it is first written. A commit of a writable file
 * writes the complete tree as a new compound file beside the old one (created exclusively under
 * a unique name in the file's own directory, mode 0600), flushes it to the disk, gives it the
 * old file's permissions and renames it over the old file in one step; a failure leaves the old
 * file as it was and no new file behind. Storages and streams inside a file have no commit of
 * their own: their changes are in the tree at once.
 *
 * Element names are UTF-8 text of 1 to 31 UTF-16 units without '/', '\', ':' or '!'; they are
 * found without regard to ASCII case, and a storage lists its elements in the format's order
 * (shorter names first, then by upper-cased name). Every element is open at most once at a time
 * (storages and streams are exclusive, as on the desktop), and an element that is open cannot
 * be replaced, moved or removed.
 *
 * Results follow the desktop's convention so that callers can map them: 0 for success, and a
 * negative value whose bits 16 to 28 name the storage facility (3) and whose low 12 bits are
 * the storage failure code.
 *
 * libgsf is loaded when a compound file is first opened or created (platform/stg_gsf.h). When it
 * cannot be loaded, no file can be parsed or written: open_file fails as a failing libgsf input
 * does (kReadFault) or, creating, as a failing libgsf output does (kWriteFault).
 *
 * This is internal C++ of the library; nothing here is exported. One thread.
 */
#ifndef PLATFORM_STG_H
#define PLATFORM_STG_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace stg {

using Result = int32_t;

constexpr Result failure(uint32_t code) { return static_cast<Result>(0x80030000u | code); }

inline constexpr Result kOk = 0;
inline constexpr Result kInvalidFunction = failure(0x001);
inline constexpr Result kFileNotFound = failure(0x002);
inline constexpr Result kPathNotFound = failure(0x003);
inline constexpr Result kTooManyOpenFiles = failure(0x004);
inline constexpr Result kAccessDenied = failure(0x005);
inline constexpr Result kInsufficientMemory = failure(0x008);
inline constexpr Result kWriteProtected = failure(0x013);
inline constexpr Result kWriteFault = failure(0x01d);
inline constexpr Result kReadFault = failure(0x01e);
inline constexpr Result kShareViolation = failure(0x020);
inline constexpr Result kInvalidParameter = failure(0x057);
inline constexpr Result kMediumFull = failure(0x070);
inline constexpr Result kInvalidHeader = failure(0x0fb);
inline constexpr Result kInvalidName = failure(0x0fc);
inline constexpr Result kInvalidFlag = failure(0x0ff);
inline constexpr Result kInUse = failure(0x100);
inline constexpr Result kCantSave = failure(0x103);
inline constexpr Result kCorrupt = failure(0x109);

inline constexpr int kStorageFacility = 3;
/* The facility of a result (bits 16 to 28). */
inline int facility(Result r) { return static_cast<int>((static_cast<uint32_t>(r) >> 16) & 0x1fff); }

/* Longest element name, in UTF-16 units. */
inline constexpr int kMaxNameUnits = 31;
/* Deepest path through the directory tree (child and sibling links) that a file may have: the
   parser of libgsf follows the links recursively. */
inline constexpr int kMaxDirectoryDepth = 4096;

enum class Mode { read, write, create };

/* One element of a storage. */
struct Entry {
    bool stream = false;
    std::string name;
    uint64_t size = 0; /* streams; 0 for storages */
};

class Storage;
class Stream;

/* Opens (read, write) or creates (create) a compound file: its root storage. */
Result open_file(const char *path, Mode mode, Storage **root);
/* True when the file starts with the compound file signature. */
bool is_storage_file(const char *path);
/* The device and inode of the file open under a root storage. */
void file_identity(const Storage *root, dev_t *device, ino_t *inode);

/* Opens an element of a storage: an existing one (read, write) or a new one (create; an
   existing element of that name is replaced). A writable element needs a writable parent. */
Result open_storage(Storage *parent, const char *name, Mode mode, Storage **out);
Result open_stream(Storage *parent, const char *name, Mode mode, Stream **out);

/* Class identifier of a storage: 16 bytes as stored in the file. */
Result set_class(Storage *storage, const unsigned char clsid[16]);
void class_of(const Storage *storage, unsigned char clsid[16]);

/* The elements of a storage, in the format's order. */
Result list(const Storage *storage, std::vector<Entry> &entries);
/* The name and size of a stream. */
Result stat(const Stream *stream, Entry &entry);

/* Reads up to count bytes at the stream's position (fewer at its end). */
Result read(Stream *stream, void *buffer, uint32_t count, uint32_t *done);
/* Writes count bytes at the stream's position (a gap beyond the end reads as zeros). */
Result write(Stream *stream, const void *buffer, uint32_t count, uint32_t *done);
/* Moves the position: origin 0 from the start, 1 from the position, 2 from the end. */
Result seek(Stream *stream, int64_t offset, int origin, uint64_t *position);

/* Copies (or moves) an element, with all it holds, into a storage under a new name, replacing
   an element of that name there. */
Result copy_element(Storage *source, const char *name, Storage *destination,
                    const char *new_name, bool move);

/* Writes a writable file (given its root storage) to the disk; nothing for other storages. */
Result commit(Storage *storage);
/* Lets go of a handle. The file itself goes with the last handle of it. */
void release(Storage *storage);
void release(Stream *stream);

/* True when the name is a valid element name. */
bool valid_name(const char *name);

} // namespace stg

#endif
