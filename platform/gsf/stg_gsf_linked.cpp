/*
 * The static library's compound-file calls: the table of platform/gsf/stg_gsf.cpp, linked in
 * (the shared library loads it instead, platform/gsf/stg_gsf_load.cpp).
 */
#include "platform/stg_gsf.h"

const stg_gsf::Table *stg_gsf::table() { return kv_stg_gsf_table(); }
