/*
 * The session's file names and the temporary binary machine data file.
 *
 * The MDFA name (the ASCII file the session saves to) and the MDF name (the binary file that is
 * read) are kept twice in the defaults image blocks: as counted strings (imdfcm_) and as
 * 132-character fixed texts (cmdfcm_); the setters keep both forms equal.
 *
 * The temporary binary file is created exclusively (O_CREAT|O_EXCL, which never follows a
 * symbolic link, mode 0600) under a unique name "<user>_tmpmd_XXXXXX.mdf" in the temporary
 * directory, beside the system log: the one named by KVII_TMP_DIR, else by TMPDIR, else /tmp;
 * never in the current directory, which the user may only be able to read. It is never looked
 * up through the support file locator; its owner deletes it after use, also after a failure. Its
 * name is the system's, not a user's: the file layer's limits for the names of a user's files
 * (UD_L_COMPONENT characters a name part, CMSG_L_SPEC a name) do not bind it, and the file layer
 * reaches it through the descriptor that made it.
 */
#ifndef MACHINE_DATA_MODEL_MDFTEMP_H
#define MACHINE_DATA_MODEL_MDFTEMP_H

#include <stdint.h>

#include <string>
#include <string_view>

#include <torvo/cmsg.h>

namespace md {

/* The login name of the file services, every character of code 32 or less replaced by '_';
   "user" when the services give none. */
std::string login_name();

/* The session names. */
std::string ascii_name();
std::string binary_name();
void set_ascii_name(std::string_view name);
void set_binary_name(std::string_view name);
/* The file that the session's machine data were read from, and its file type (FM_TYPE_TEXT or
   FM_TYPE_MDF); an empty name for a session that read none. A new name for the session (RENAME)
   leaves it: the file still holds the data as they were read. */
struct LoadedFile {
    std::string name;
    int32_t type = 0;
};
const LoadedFile &loaded_file();
void set_loaded_file(std::string_view name, int32_t type);

/* A counted string of the text, cut to 132 characters. */
CMSG to_cmsg(std::string_view text);
std::string from_cmsg(const CMSG &m);

/* The text blank-padded (or cut) to 132 characters, for fixed-text arguments. */
std::string fixed132(std::string_view text);

/* Removes every blank of the text. */
std::string without_blanks(std::string_view text);

/* Whether the file layer refuses the name as the name of a file of the type (it could neither
   find, open nor replace a file of that name), by the layer's own check (udSetSpec as its open
   calls it). When it does, the name (escaped) and the rule it breaks are shown, "**<name>**"
   and, say, "**NAME PART LONGER THAN 30 CHARACTERS, CANNOT BE USED**", and true is returned:
   the caller asks for another name or gives up. A located name (one that pp02_ looks for) is
   checked as pp02_ hands it on, its library prefix standing for its directory.
   The name is shown as given. */
bool name_refused(std::string_view name, int32_t type, bool located = false);

/* Whether a name as it was given names no file: it is empty, or it ends in '/' (a directory and
   no file in it, which the file layer would take as the directory itself). An extension added to
   either would make a hidden file of the extension alone. When it does, the name (escaped) and
   the rule are shown, "**<name>**" and "**NO FILE NAME, CANNOT BE USED**" (the rule alone for an
   empty name), and true is returned: the caller asks for another name or gives up. */
bool no_file_name_refused(std::string_view name);

/* Whether the name, as the file layer resolves it for a file of the type (layer_path), is a
   symbolic link (through any number of links) that reaches no file: one that leads to a name
   that does not exist, through a directory that does not exist, or round a loop. */
bool reaches_no_file(std::string_view name, int32_t type);

/* Whether a file of the name cannot be written where the file layer would write it, said where
   the name is given rather than by the save: a symbolic link that reaches no file; the directory
   the file would be written in (for an existing file reached through links, the directory of the
   file they reach, which a save replaces in its own directory) does not exist, or the user may
   not write it. When so, the name (escaped) and the reason are shown, "**<name>**" and, say,
   "**NO WRITE ACCESS TO DIRECTORY /data/ro, CANNOT <cannot>**" (cannot: "CREATE", "SAVE"), and
   true is returned. A name the file layer refuses by its rules is name_refused's, and a failure
   this cannot name is left to the save, which reports it. */
bool write_refused(std::string_view name, int32_t type, const char *cannot);

/* The path the file layer opens for the name as the name of a file of the type (a prefix standing
   for its library's directory, the type's extension added), so that a check of the name looks at
   the file the layer would use; empty when the layer refuses the name. */
std::string layer_path(std::string_view name, int32_t type);

/* Position of the extension ".MDFA"/".mdfa" (ascii true) or ".MDF"/".mdf" in the base name (after
   the last '/'), as an index into name; npos when absent. */
size_t find_extension(std::string_view name, bool ascii);

/* A temporary binary file that exists from create() until remove() or destruction.
 *
 * Its records are written and read back on one channel of the file manager: written in place
 * (the file is made empty by create()), rewound, read. The file lives only while this run uses
 * it, so it is never committed to the disk, never replaced, never converted to another machine's
 * format: the channel is closed without keeping (an update channel leaves the file where it is)
 * and the file deleted. Committing it would only cost the disk a write and, once deleted, the
 * freeing of the blocks it took. */
class TempMdf {
public:
    TempMdf() = default;
    TempMdf(const TempMdf &) = delete;
    TempMdf &operator=(const TempMdf &) = delete;
    ~TempMdf() { remove(); }
    /* Creates the file exclusively and keeps it open; false (with nothing created) when that
       fails; failure() then tells why. */
    bool create();
    /* Why the last create() failed: the directory and the reason ("/tmp/x: Permission denied"). */
    const std::string &failure() const { return failure_; }
    /* Opens the channel of the created file for writing and reading back, through the
       descriptor that made it (/proc/self/fd/N, a name the file layer takes wherever the
       file is), else by its name: the channel, or the file manager's negative status. */
    int32_t open_channel();
    /* The open channel, else -1. */
    int32_t channel() const { return channel_; }
    /* Rewinds the channel to read back what was written: 0, or the negative status of writing
       out what the channel still held. */
    int32_t rewind_channel();
    /* Closes the channel (without keeping) and deletes the file when it was created (by its
       name, while that name is still this file); safe to call again. */
    void remove();
    const std::string &name() const { return name_; }
    bool made() const { return made_; }

private:
    std::string name_;
    std::string failure_;
    int32_t channel_ = -1;
    int fd_ = -1; /* the descriptor that made the file, open while it lives */
    bool made_ = false;
};

} // namespace md

#endif
