/*
 * Library-internal side of the basic storage manager, for the storage manager above it.
 */
#ifndef FOUNDATION_BSM_INTERNAL_H
#define FOUNDATION_BSM_INTERNAL_H

#include <cstddef>
#include <cstdint>

/* Live bytes, live blocks and peak bytes of a pool (0 for a pool not in use). */
uint64_t BSM__pool_n_bytes(int pool_id);
uint64_t BSM__pool_n_blocks(int pool_id);
uint64_t BSM__pool_max_n_bytes(int pool_id);
/* The allocation granularity read at start. */
size_t BSM__granularity();
/* Number of regions waiting in the release cache. */
int BSM__cached_regions();

#endif
