/*
 * Map hash indexes: the checks made on an index read from a file.
 *
 * The index algorithm itself is a template in om_map_internal.h, run by each index kind on its
 * own cells. An index read from a file is rebuilt (object and tag keys) or used as it stands (int
 * keys), so its counts and array lengths are checked first: a probe walk relies on space being a
 * power of two matching the arrays and on the table having an empty cell. An int index, used as
 * it stands, also has its status words checked against its counts.
 */
#include "objects/core/om_map_internal.h"

namespace om_map {

const char *loaded_index_fault(int64_t space, int64_t keys_length, int64_t statuses_length, bool has_statuses,
                               int64_t size, int64_t count)
{
    if (space < om_hash::kMinSpace || (space & (space - 1)) != 0)
        return "space is not a power of two of at least 16";
    if (keys_length != space)
        return "the key array does not have space cells";
    if (has_statuses && statuses_length != space / kCellsPerWord)
        return "the status array does not have space / 16 words";
    if (size < 0 || size > count)
        return "size is not between 0 and count";
    if (count >= space)
        return "the table has no empty cell";
    return nullptr;
}

const char *loaded_statuses_fault(const int32_t *words, int space, int size, int count)
{
    int live = 0, used = 0;
    for (int cell = 0; cell < space; ++cell) {
        const int status = status_at(words, cell);
        if (status != kEmpty && status != kAlive && status != kDeleted)
            return "a cell has no valid status";
        live += status == kAlive;
        used += status != kEmpty;
    }
    if (live != size)
        return "size is not the number of live cells";
    if (used != count)
        return "count is not the number of used cells";
    return nullptr;
}

} // namespace om_map
