/*
 * What an editor derives from: the machine data as they stood when a visit of the editor began,
 * and the question whether an answer of the visit changed some of them.
 *
 * An editor entered and left with the answers it shows changes no entry. It writes what it
 * derives (a functional group's validity, a format's largest number, a working copy) only when
 * an answer of this visit changed what the entry derives from, or when its command turned valid
 * or not valid. So a choice the user made elsewhere (a register made not valid in the output
 * validation, a word ignored in the validation summary) stays as it was set until an answer
 * changes its source. A visit begins where the editor is entered, before its command's validity
 * is asked; the copy it keeps is the five working arrays (some 80 kB), taken once.
 *
 * Entries names sets of entries: a range of one array, or every field of some word-address
 * formats, output codes or functional groups, as the engine addresses them.
 */
#ifndef MACHINE_DATA_EDITORS_VISIT_H
#define MACHINE_DATA_EDITORS_VISIT_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

namespace ed {

/* Entries of one kind, first..last: an array ('I', 'R', 'M', 'L', 'C'), or every field of
   word-address formats ('F', format numbers), of output codes ('K', code numbers) or the
   validities of functional groups ('G', group numbers). */
struct Entries {
    char kind;
    int32_t first, last;
};
constexpr Entries ints(int32_t first, int32_t last = 0) { return {'I', first, last ? last : first}; }
constexpr Entries reals(int32_t first, int32_t last = 0) { return {'R', first, last ? last : first}; }
constexpr Entries dims(int32_t first, int32_t last = 0) { return {'M', first, last ? last : first}; }
constexpr Entries logs(int32_t first, int32_t last = 0) { return {'L', first, last ? last : first}; }
constexpr Entries texts(int32_t first, int32_t last = 0) { return {'C', first, last ? last : first}; }
constexpr Entries formats(int32_t first, int32_t last = 0) { return {'F', first, last ? last : first}; }
constexpr Entries codes(int32_t first, int32_t last = 0) { return {'K', first, last ? last : first}; }
constexpr Entries groups(int32_t first, int32_t last = 0) { return {'G', first, last ? last : first}; }

/* Appends the values the entries hold now to out (each field's bytes; a logical as its truth),
   so that two such texts are equal exactly when no field of the entries differs. */
void append_values(const Entries &e, std::string &out);

/* One visit of an editor: the working data as they stood at its start. */
class Visit {
public:
    Visit();
    ~Visit();
    Visit(const Visit &) = delete;
    Visit &operator=(const Visit &) = delete;

    /* Whether an answer since the start changed any of the entries. */
    bool changed(std::initializer_list<Entries> entries) const;
    bool changed(std::span<const Entries> entries) const;
    /* Whether a validity entry (1 valid, anything else not) turned valid or not valid. */
    bool turned(int32_t validity) const;
    /* The value an integer entry had at the start. */
    int32_t was(int32_t n) const;

    struct Arrays; /* the copy */

private:
    std::unique_ptr<const Arrays> start_;
};

} // namespace ed

#endif
