/*
 * Fortran logical units: slots 1..30 opened for unit numbers 1..64, each backed either by a
 * disk file reached through the file manager or by an in-memory work file, so that reads,
 * writes, skips and positioning on a slot go to whichever backs it.
 *
 * The tables live in the work-file block wfcom: the unit kind (-1 disk, 0 work file), the slot's
 * channel or work-file id (-1 closed) and the slot flag (1 when a work file backs the slot).
 * A disk unit's file is named by the configuration variable KVII_nn_FILE (nn the unit number in
 * two digits; an empty name when unset); a work-file unit's work file by the unit number printed
 * in six characters. Positions are {block, offset} in 32-bit words, 512 words a block; a
 * variable-length work file uses its own pointer instead.
 *
 * Disk failures go to the layer's status word, which nothing reads: a failed transfer stays
 * pending on its channel. Work-file failures raise the work-file errors.
 */
#include "files/fm_internal.h"

#include <cstdio>
#include <cstring>

#include <torvo/wf.h>

#include "foundation/config_lookup.h"

namespace {

constexpr int kWorkFileUnits[] = {16, 21, 22, 37, 42, 38, 39, 40, 41, 43, 44, 45, 46};
constexpr int kRecordWords = 512;

struct UnitState {
    int32_t status; /* the status of the last file manager call; never read */
};
UnitState us{};

bool valid_slot(int slot) { return slot >= 1 && slot <= WF_N_SLOTS; }

int32_t &slot_value(int slot) { return wfcom.slot[slot - 1]; }
int32_t &slot_flag(int slot) { return wfcom.slotFlag[slot - 1]; }

bool work_file_unit(int unit)
{
    return unit >= 1 && unit <= WF_N_UNITS && wfcom.unitKind[unit - 1] == 0;
}

void work_file_name(int unit, char name[7]) { std::snprintf(name, 7, "%6d", unit); }

const WF_descriptor_t &descriptor(int id) { return wfcom.wf[id]; }

bool fixed_records(int id) { return (descriptor(id).flags & WF_FLAG_FIXED) != 0; }

/* Opens the unit's work file into the slot. keep(id) says whether an existing file is kept;
   otherwise it is deleted and created anew with records of 512 integers (or variable-length
   records when variable is set). */
template <class Keep>
void open_work_file(int slot, int unit, bool variable, Keep keep)
{
    char name[7];
    work_file_name(unit, name);
    const int32_t integers = variable ? 0 : kRecordWords;
    const int32_t reals = 0;
    int32_t id = 0;
    if (wf140_(name) == 0) {
        wf101_(name, &integers, &reals, &id);
    } else {
        wf120_(name, &id);
        if (!keep(id)) {
            wf131_(&id);
            wf101_(name, &integers, &reals, &id);
        }
    }
    slot_value(slot) = id;
}

/* Opens the unit's disk file into the slot; size out is the file size in kilobytes, or the
   failure. */
void open_disk(int slot, int unit, int access, int *size)
{
    int channel = slot_value(slot);
    if (channel < 0) {
        char variable[16];
        std::snprintf(variable, sizeof variable, "KVII_%02d_FILE", unit);
        const char *value = KV__config_value(variable);
        CMSG name{};
        if (CMSG_convert_c_to_cmsg(value ? value : "", &name) != 0) {
            name.count = CMSG_L_SPEC + 1; /* too long: the open refuses it */
        }
        const int type = 0;
        fm1000_(&name, &access, &type, &us.status);
        if (us.status < 0) {
            *size = us.status;
            return;
        }
        channel = us.status;
    }
    slot_value(slot) = channel;
    int bytes = 0;
    const int attribute = 6;
    fm1440_(&channel, &attribute, &bytes, &us.status);
    *size = bytes / 1024;
}

int disk_access(int mode)
{
    switch (mode) {
    case 1: return CFI_ACCESS_READ;
    case 2: return CFI_ACCESS_REPLACE;
    case 3: return CFI_ACCESS_UPDATE;
    default: return 0;
    }
}

bool on_work_file(int slot) { return slot_flag(slot) == 1; }

} // namespace

extern "C" {

KV_API int32_t sys05_(void)
{
    for (int32_t &kind : wfcom.unitKind)
        kind = -1;
    for (int unit : kWorkFileUnits)
        wfcom.unitKind[unit - 1] = 0;
    for (int i = 0; i < WF_N_SLOTS; ++i) {
        wfcom.slot[i] = -1;
        wfcom.slotFlag[i] = 0;
    }
    return -1;
}

KV_API void fm01_(const int *slot, const int *unit, const int *ignored, const int *mode,
                  int *size)
{
    (void)ignored;
    if (!valid_slot(*slot))
        return;
    const bool work = work_file_unit(*unit);
    slot_flag(*slot) = work ? 1 : 0;
    if (work) {
        open_work_file(*slot, *unit, false, [](int id) { return fixed_records(id); });
        return;
    }
    open_disk(*slot, *unit, disk_access(*mode), size);
}

KV_API void fm01v_(const int *slot, const int *unit, const int *ignored, const int *mode,
                   int *size)
{
    (void)ignored;
    if (!valid_slot(*slot))
        return;
    const bool work = work_file_unit(*unit);
    slot_flag(*slot) = work ? 1 : 0;
    if (work) {
        const bool variable = *unit == 16 || *unit == 37 || *unit == 42;
        open_work_file(*slot, *unit, variable, [variable](int id) {
            if (variable)
                return !fixed_records(id);
            return fixed_records(id) && descriptor(id).nints == kRecordWords &&
                   descriptor(id).nreals2 == 0;
        });
        return;
    }
    open_disk(*slot, *unit, disk_access(*mode), size);
}

KV_API void fm03_(const int *slot, const int *unit, const int *ignored, const int *mode,
                  const int *n, int *result, int *size)
{
    (void)ignored;
    *result = *mode + 2 * *n;
    if (!valid_slot(*slot))
        return;
    const bool work = work_file_unit(*unit);
    slot_flag(*slot) = work ? 1 : 0;
    if (work) {
        open_work_file(*slot, *unit, false, [](int id) {
            return fixed_records(id) && descriptor(id).nints == kRecordWords &&
                   descriptor(id).nreals2 == 0;
        });
        return;
    }
    open_disk(*slot, *unit, *mode == 1 ? CFI_ACCESS_READ : CFI_ACCESS_UPDATE, size);
}

KV_API void fm02_(const int *slot, int *flag)
{
    if (!valid_slot(*slot))
        return;
    if (on_work_file(*slot)) {
        wf130_(&slot_value(*slot));
        *flag = 1;
        slot_value(*slot) = -1;
        return;
    }
    const int keep = 0;
    fm1400_(&slot_value(*slot), &keep, &us.status);
}

KV_API void wffmop_(const int *slot, const int *unit, int *id)
{
    if (!valid_slot(*slot))
        return;
    char name[7];
    work_file_name(*unit, name);
    wf120_(name, id);
    slot_value(*slot) = *id;
}

KV_API void fm04_(const int *slot, int *position)
{
    if (!valid_slot(*slot))
        return;
    const int32_t id = slot_value(*slot);
    if (!on_work_file(*slot)) {
        int bytes = 0;
        fm1310a_(&id, &bytes, &us.status);
        const int words = bytes / 4;
        position[0] = words / kRecordWords;
        position[1] = words % kRecordWords;
        return;
    }
    if (fixed_records(id)) {
        const WF_descriptor_t &d = descriptor(id);
        const int words = d.lblock * WF_PAGE_WORDS + d.offset;
        position[0] = words / kRecordWords;
        position[1] = words % kRecordWords;
        return;
    }
    wf242_(&id, position);
}

KV_API void fm05_(const int *slot, const int *position)
{
    if (!valid_slot(*slot))
        return;
    const int32_t id = slot_value(*slot);
    if (!on_work_file(*slot)) {
        const int bytes = (position[0] * kRecordWords + position[1]) * 4;
        fm1311a_(&id, &bytes, &us.status);
        return;
    }
    if (fixed_records(id)) {
        const int32_t record = position[0] + 1;
        wf245_(&id, &record);
        wf246_(&id, &position[1]);
        return;
    }
    if (position[0] == 0 && position[1] == 0)
        wf243_(&id);
    else
        wf241_(&id, position);
}

KV_API void fm06_(const int *slot, const int *record_length, const int *record_number)
{
    const int words = (*record_number - 1) * *record_length;
    const int position[2] = {words / kRecordWords, words % kRecordWords};
    fm05_(slot, position);
}

#define FM_UNIT_TRANSFER(name, disk, work)                                                     \
    KV_API void name(const int *slot, const int *n, void *buffer)                              \
    {                                                                                          \
        if (!valid_slot(*slot))                                                                \
            return;                                                                            \
        const int32_t id = slot_value(*slot);                                                  \
        if (on_work_file(*slot))                                                               \
            work(&id, n, buffer);                                                              \
        else                                                                                   \
            disk(&id, n, buffer, &us.status);                                                  \
    }

FM_UNIT_TRANSFER(fm10_, fm1100_, wf211_)
FM_UNIT_TRANSFER(fm11_, fm1101_, wf212_)
FM_UNIT_TRANSFER(fm12_, fm1102_, wf213_)

#define FM_UNIT_WRITE(name, disk, work)                                                        \
    KV_API void name(const int *slot, const int *n, const void *buffer)                        \
    {                                                                                          \
        if (!valid_slot(*slot))                                                                \
            return;                                                                            \
        const int32_t id = slot_value(*slot);                                                  \
        if (on_work_file(*slot))                                                               \
            work(&id, n, buffer);                                                              \
        else                                                                                   \
            disk(&id, n, buffer, &us.status);                                                  \
    }

FM_UNIT_WRITE(fm20_, fm1200_, wf221_)
FM_UNIT_WRITE(fm21_, fm1201_, wf222_)
FM_UNIT_WRITE(fm22_, fm1202_, wf223_)

#define FM_UNIT_SKIP(name, disk, words)                                                        \
    KV_API void name(const int *slot, const int *n)                                            \
    {                                                                                          \
        if (!valid_slot(*slot))                                                                \
            return;                                                                            \
        const int32_t id = slot_value(*slot);                                                  \
        if (on_work_file(*slot)) {                                                             \
            const int32_t count = words;                                                       \
            wf246_(&id, &count);                                                               \
        } else {                                                                               \
            disk(&id, n, &us.status);                                                          \
        }                                                                                      \
    }

FM_UNIT_SKIP(fm30_, fm1300_, (*n + 3) / 4)
FM_UNIT_SKIP(fm31_, fm1301_, *n)
FM_UNIT_SKIP(fm32_, fm1302_, 2 * *n)

} // extern "C"
