/*
 * Library-internal side of the file functions and filing functions of object files.
 */
#ifndef OBJECTS_PERSISTENCE_OM_IO_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_IO_INTERNAL_H

#include <cstdint>

#include <torvo/om_file.h>

/* The five file functions in force. */
struct OM__io_functions_t {
    OM_open_fn_t open;
    OM_read_fn_t read;
    OM_write_fn_t write;
    OM_close_fn_t close;
    OM_seek_fn_t seek;
};
const OM__io_functions_t &OM__io_functions();

/* The size of the regular file open on descriptor while the default file functions are in
   force (fstat); -1 otherwise. A client's file functions are only ever called as the file
   function table allows (seek origins 0, 1 and 99), so their files have no size to ask. */
int64_t OM__default_file_size(int descriptor);

/* The object manager's start-up: every filing function cleared, the default file functions
   in force. */
void OM__init_filing_functions();

/* Calls the to-file function of a type 12 to 19 with the last three arguments. A type outside
   12 to 19 or a type without a registered function is an internal error at every checking
   level. */
int OM__invoke_to_file_fn_of_type(int type, void *value_address, OM_filing_write_fn_t write,
                                  void *writer_context);
/* Calls the from-file function of a type 12 to 19 with the last five arguments; the same
   checks. */
int OM__invoke_from_file_fn_of_type(int type, void *object, int offset, void *value_address,
                                    OM_filing_read_fn_t read, void *reader_context);

#endif
