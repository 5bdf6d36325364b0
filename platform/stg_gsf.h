/*
 * The compound-file library behind platform/stg, reached through a table of functions.
 *
 * libgsf (and with it glib and a dozen more shared libraries) is needed only by programs that
 * open compound files, yet loading it costs every program that links libtorvo several
 * milliseconds at start-up. So the few libgsf calls that platform/stg makes live in a private
 * module, libtorvo_stg.so, built beside libtorvo.so; libtorvo loads it when a compound file is
 * first opened or created (platform/gsf/stg_gsf_load.cpp: from libtorvo's own folder, never from
 * a search path) and calls libgsf through the table it hands out. The static library links the
 * module's code directly (platform/gsf/stg_gsf_linked.cpp).
 *
 * Every handle is an opaque libgsf object; each function is one libgsf call with the casts that
 * its C interface wants.
 */
#ifndef PLATFORM_STG_GSF_H
#define PLATFORM_STG_GSF_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace stg_gsf {

/* Raised by a change of the table's layout, so that a stale module is refused. */
inline constexpr uint32_t kTableVersion = 1;

struct Table {
    uint32_t version;
    uint32_t size; /* sizeof(Table) */
    /* Starts libgsf once and routes its messages to log. */
    void (*start)(void (*log)(const char *message));
    /* Lets go of a reference to any handle. */
    void (*unref)(void *object);

    /* Reading: a stdio input over an open FILE (closed with the input), the compound file
       parsed from it (null when it cannot be parsed), its elements and their bytes. */
    void *(*input_from_file)(const char *name, FILE *fp);
    void *(*infile_open)(void *input);
    int (*infile_children)(void *infile); /* -1 for a stream */
    const char *(*infile_name)(void *infile, int index);
    void *(*infile_child)(void *infile, int index);
    void (*infile_class_id)(void *infile, unsigned char clsid[16]);
    int64_t (*input_size)(void *input);
    bool (*input_read_at)(void *input, uint64_t position, size_t count, unsigned char *out);

    /* Writing: a stdio output over an open FILE (left open), a compound file writer on it, its
       elements, their bytes and class identifiers. */
    void *(*output_to_file)(const char *name, FILE *fp);
    void *(*outfile_open)(void *output);
    void *(*outfile_child)(void *outfile, const char *name, bool storage);
    void (*outfile_set_class_id)(void *outfile, const unsigned char clsid[16]);
    bool (*output_write)(void *output, size_t count, const unsigned char *bytes);
    bool (*output_close)(void *output);
};

/* The table, or null when the module cannot be loaded (the reason is in the system log). */
const Table *table();

} // namespace stg_gsf

/* The module's one exported name. */
extern "C" const stg_gsf::Table *kv_stg_gsf_table(void);

#endif
