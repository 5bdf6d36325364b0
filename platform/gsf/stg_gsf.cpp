/*
 * The libgsf calls of platform/stg, as a table of functions (see platform/stg_gsf.h).
 *
 * Built twice: as the private module libtorvo_stg.so, which libtorvo loads when a compound file
 * is first opened or created and which exports only kv_stg_gsf_table, and into the static
 * library, which calls the table directly. Each entry is one libgsf call; libgsf's messages
 * (its domains "libgsf" and "libgsf:msole") go to the log function given at the start.
 */
#include "platform/stg_gsf.h"

#include <gsf/gsf.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>

namespace {

struct StgGsfState {
    void (*log)(const char *message);
};
StgGsfState gs{};

void log_libgsf(const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
    if (gs.log)
        gs.log(message ? message : "");
}

void start(void (*log)(const char *message))
{
    gs.log = log;
    gsf_init();
    for (const char *domain : {"libgsf", "libgsf:msole"})
        g_log_set_handler(domain,
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL |
                                                      G_LOG_FLAG_RECURSION),
                          log_libgsf, nullptr);
}

void unref(void *object) { g_object_unref(object); }

void *input_from_file(const char *name, FILE *fp)
{
    return gsf_input_stdio_new_FILE(name, fp, FALSE);
}

void *infile_open(void *input)
{
    GError *err = nullptr;
    GsfInfile *infile = gsf_infile_msole_new(static_cast<GsfInput *>(input), &err);
    if (err)
        g_error_free(err);
    return infile;
}

int infile_children(void *infile) { return gsf_infile_num_children(GSF_INFILE(infile)); }

const char *infile_name(void *infile, int index)
{
    return gsf_infile_name_by_index(GSF_INFILE(infile), index);
}

void *infile_child(void *infile, int index)
{
    return gsf_infile_child_by_index(GSF_INFILE(infile), index);
}

void infile_class_id(void *infile, unsigned char clsid[16])
{
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(infile), clsid);
}

int64_t input_size(void *input) { return gsf_input_size(static_cast<GsfInput *>(input)); }

bool input_read_at(void *input, uint64_t position, size_t count, unsigned char *out)
{
    auto *in = static_cast<GsfInput *>(input);
    /* libgsf's seek answers TRUE for a failure */
    if (gsf_input_seek(in, static_cast<gsf_off_t>(position), G_SEEK_SET))
        return false;
    return gsf_input_read(in, count, out) != nullptr;
}

void *output_to_file(const char *name, FILE *fp)
{
    return gsf_output_stdio_new_FILE(name, fp, TRUE);
}

void *outfile_open(void *output) { return gsf_outfile_msole_new(static_cast<GsfOutput *>(output)); }

void *outfile_child(void *outfile, const char *name, bool storage)
{
    return gsf_outfile_new_child(GSF_OUTFILE(outfile), name, storage);
}

void outfile_set_class_id(void *outfile, const unsigned char clsid[16])
{
    gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile), clsid);
}

bool output_write(void *output, size_t count, const unsigned char *bytes)
{
    return gsf_output_write(static_cast<GsfOutput *>(output), count, bytes);
}

bool output_close(void *output) { return gsf_output_close(static_cast<GsfOutput *>(output)); }

constexpr stg_gsf::Table kTable = {
    stg_gsf::kTableVersion,
    sizeof(stg_gsf::Table),
    start,
    unref,
    input_from_file,
    infile_open,
    infile_children,
    infile_name,
    infile_child,
    infile_class_id,
    input_size,
    input_read_at,
    output_to_file,
    outfile_open,
    outfile_child,
    outfile_set_class_id,
    output_write,
    output_close,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const stg_gsf::Table *kv_stg_gsf_table(void)
{
    return &kTable;
}
