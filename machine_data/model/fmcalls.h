/*
 * The file manager as zarv uses it: the library's routines (torvo/fm.h) and the statuses,
 * access modes, file types and channel attributes zarv passes to them.
 */
#ifndef MACHINE_DATA_MODEL_FMCALLS_H
#define MACHINE_DATA_MODEL_FMCALLS_H

#include <stdint.h>

#include <torvo/cmsg.h>
#include <torvo/fm.h>

/* File statuses used by zarv. */
enum {
    FM_END_OF_FILE = -23,
    FM_NOT_OPEN = -14,
    FM_NAME_TOO_LONG = -172
};
/* Access modes and file types. */
/* FM_WRITE creates or durably replaces a file; FM_UPDATE writes an existing one in place (the
   scratch files of a run, which need no replace). */
enum { FM_READ = 1, FM_WRITE = 3, FM_UPDATE = 5, FM_PRINT = 6 };
enum { FM_TYPE_ANY = 0, FM_TYPE_TEXT = 4, FM_TYPE_MDF = 26 };
/* The type fm1810_ reports for a name that is a directory. */
enum { FM_TYPE_DIRECTORY = 100 };
/* Channel attribute: maximum line length of a text channel. */
enum { FM_ATTR_LINE_LENGTH = 8 };

#endif
