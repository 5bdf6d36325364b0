/*
 * The support file locator: finds machine data files, vocabulary files and the sibling programs
 * of the postprocessor family in the configured directories (pp02_), and forms the full file
 * specification of a name of a file type (uf4569_).
 */
#ifndef MACHINE_DATA_MODEL_LOCATE_H
#define MACHINE_DATA_MODEL_LOCATE_H

#include <stdint.h>

#include <string>
#include <string_view>

#include <torvo/cmsg.h>

#include "machine_data/model/mdarrays.h"

/* Statuses of pp02_ besides the file services' own. */
enum { LOCATE_NOT_FOUND = -1, LOCATE_BAD_NAME = -5 };

extern "C" {
/* Finds the file of a typed name; out (may be the same string as in) gets its full name with
   status 0, or the name under which it would be created with -1; -5 for an empty name, a
   directory name or a name longer than a file name once its library stands for its prefix (out
   gets the name in); another negative status is a failure of the file services. */
void pp02_(const CMSG *in, CMSG *out, int32_t *status);
/* The file specification of a name (at most 132 characters, trailing blanks removed) of a file
   type, blank-padded into spec, with the file services' status. */
void uf4569_(const char *name, const int32_t *type, char *spec, int32_t *status,
             md_ftnlen name_width, md_ftnlen spec_width);
}

namespace locate {

/* The file services the locator uses; replaced by tests. Each returns a status: exists gives 0
   (exists), 1 (does not) or a negative failure. */
struct Services {
    int (*exists)(const CMSG &name);
    int (*join)(const CMSG &directory, const CMSG &name, CMSG &out);
    int (*utility)(const CMSG &name, CMSG &out);
};
/* Installs services (null: the file manager's); returns the previous ones. */
Services set_services(const Services *services);
/* The name as pp02_ looks for it: a first character (after blanks) that is one of the two library
   prefixes stands for the directory of KVII_LIB1 or KVII_LIB2, joined with the rest of the name,
   when that variable is defined (a directory the file services cannot join the rest with, too
   long for a name, say, is put before it with a '/': the name it stands for, which the file
   layer then refuses); any other name comes back as it is. */
std::string with_library(std::string_view name);
/* Forgets the prefix characters read from KVII_OPTION, so that the next call reads them again. */
void reset();

} // namespace locate

#endif
