/*
 * The registry of what each editor derives (derived.h): the tables of the editor files, and the
 * question whether a routine, with the routines it opens, derives an entry.
 *
 * A kind of entries that groups several arrays expands as the engine addresses them: a format's
 * fields are its addresses, trailing characters, digits, decimals, suppressions, address length,
 * validity, listing column and order key, decimal point, address-only and trailing flags; an
 * output code's are its text, functional group, modality, validity, text length and type; a
 * functional group's is its validity. The walk through the routines a row opens stops at a depth
 * of 8 (the deepest editor opens four levels).
 */
#include "machine_data/editors/derived.h"

#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

/* The tables of the editor files (a field editor's rows hold for every routine). */
constexpr const std::span<const ed::Derives> *kTables[] = {
    &ed::codcmd_derived, &ed::col100_derived, &ed::commds_derived, &ed::cyc100_derived,
    &ed::cyc200_derived, &ed::cyc500_derived, &ed::fed100_derived, &ed::fldedt_derived,
    &ed::fmt100_derived, &ed::ldt100_derived, &ed::ldt220_derived, &ed::mchtyp_derived,
    &ed::mot100_derived, &ed::mot200_derived, &ed::mot210_derived, &ed::mot220_derived,
    &ed::runtim_derived, &ed::seq100_derived, &ed::spn100_derived, &ed::spn220_derived,
    &ed::spn230_derived, &ed::stn100_derived, &ed::thd100_derived, &ed::tmk100_derived,
    &ed::tur100_derived,
};

constexpr int kDeepest = 8;

bool derives_from(ed::Routine routine, char array, int32_t n, int depth)
{
    if (depth > kDeepest)
        return false;
    for (const std::span<const ed::Derives> *table : kTables)
        for (const ed::Derives &row : *table) {
            if (row.routine != routine && row.routine != nullptr)
                continue;
            if (!row.on || row.on())
                for (const ed::Entries &e : row.entries)
                    if (ed::covers(e, array, n))
                        return true;
            for (ed::Routine opened : row.opens)
                if (derives_from(opened, array, n, depth + 1))
                    return true;
            if (row.menu)
                for (const ed::Offered &o : row.menu())
                    if ((o.run && derives_from(o.run, array, n, depth + 1)) ||
                        (o.wire_edm && derives_from(o.wire_edm, array, n, depth + 1)))
                        return true;
        }
    return false;
}

} // namespace

bool ed::derives(Routine routine, char array, int32_t entry) { return derives_from(routine, array, entry, 0); }

bool ed::declared(Routine routine)
{
    for (const std::span<const ed::Derives> *table : kTables)
        for (const ed::Derives &row : *table)
            if (row.routine == routine)
                return true;
    return false;
}
