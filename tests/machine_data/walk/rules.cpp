// What the rules of the editors declare (rules.h).
#include "walk/rules.h"

#include <algorithm>

#include "machine_data/model/mdnames.h"

namespace walk {

namespace {

using namespace md::names;

/* The fields of a format and of an output code, as the engine expands them: {array, base}, the
   entry of format (code) k being base + k. */
struct Field {
    char array;
    int base;
};
// Each row adds one entry per format, so one format covers fourteen entries over three arrays. An
// entry number is the row's base plus the format number, so a new field needs only a new row here.
constexpr Field kFormatFields[] = {
    {'C', kFmtAddress},      {'C', kFmtAddress2}, {'C', kFmtTrail},         {'I', kFmtDigits},
    {'I', kFmtDecimals},     {'I', kFmtZero},     {'I', kFmtSign},          {'I', kFmtListColumn},
    {'I', kFmtAddressLength}, {'I', kFmtValid},   {'I', kFmtOrderKey},      {'L', kFmtPoint},
    {'L', kFmtAddressOnly},  {'L', kFmtTrailRequired},
};
constexpr Field kCodeFields[] = {
    {'C', kCodeText},   {'I', kCodeGroup}, {'I', kCodeModality},    {'I', kCodeValid},
    {'I', kCodeLength}, {'I', kCodeType},  {'I', kCodeListColumn},
};

// The number is written without padding, so that a name equals the walks' own as text: 'I' and 906
// give "I906".
std::string name(char array, long n) { return std::string(1, array) + std::to_string(n); }

constexpr Mark kMarks[] = {
    {"L697", "FEDRAT: the miscellaneous screen was answered"},
    {"L742", "circular interpolation: the YZ plane's parameters were looked at"},
    {"L743", "circular interpolation: the ZX plane's parameters were looked at"},
    {"L744", "circular interpolation: the XY plane's parameters were looked at"},
};

} // namespace

// Both ends of the range count. The names come out number by number, with repeats kept; the index
// drops them through its sets.
std::vector<std::string> entries_of(const ed::Entries &e)
{
    std::vector<std::string> v;
    // Kind 0 ends the loop before its first pass, whatever first and last hold, and a range whose
    // first lies above its last gives nothing either.
    for (long k = e.first; k <= e.last && e.kind != 0; ++k)
        switch (e.kind) {
        case 'F':
            for (const Field &f : kFormatFields)
                v.push_back(name(f.array, f.base + k));
            break;
        case 'K':
            for (const Field &f : kCodeFields)
                v.push_back(name(f.array, f.base + k));
            break;
        case 'G': v.push_back(name('I', kGroupValid + k)); break;
        // Here the kind is itself the array letter: kind 'L' from 742 to 744 gives "L742", "L743"
        // and "L744".
        default: v.push_back(name(e.kind, k));
        }
    return v;
}

// A rule's number is its place in ed::rules(). The three vectors grow together, once per rule, so
// that one number finds the rule's entries, inputs and words in them.
RuleIndex::RuleIndex()
{
    for (const ed::Rule &r : ed::rules()) {
        const size_t i = what_.size();
        // Sets, so that a rule whose inputs overlap is noted just once under an entry.
        std::set<std::string> what, inputs;
        for (const std::string &e : entries_of(r.what))
            what.insert(e);
        for (const ed::Entries &in : r.inputs)
            for (const std::string &e : entries_of(in))
                inputs.insert(e);
        for (const std::string &e : what)
            writers_[e].push_back(i);
        for (const std::string &e : inputs)
            readers_[e].push_back(i);
        // The sets are moved away only now, after the loops above have read them.
        what_.push_back(std::move(what));
        inputs_.push_back(std::move(inputs));
        says_.emplace_back(r.says);
    }
}

bool RuleIndex::derived_from(const std::string &entry, const std::set<std::string> &changed, bool answered) const
{
    const auto it = writers_.find(entry);
    if (it == writers_.end())
        return false;
    // For a rule that derives "I5" from "I5" and "I7", a change of "I7" gives true, while a change
    // of "I5" alone gives true only with answered set.
    for (const size_t r : it->second)
        for (const std::string &in : inputs_[r])
            if ((in != entry || answered) && changed.count(in))
                return true;
    return false;
}

std::vector<size_t> RuleIndex::rules_of(const std::string &entry) const
{
    const auto it = writers_.find(entry);
    return it == writers_.end() ? std::vector<size_t>{} : it->second;
}

// The words follow the order of ed::rules(), as the constructor appends rule numbers in rising
// order.
std::vector<std::string> RuleIndex::readers(const std::string &entry) const
{
    std::vector<std::string> v;
    if (const auto it = readers_.find(entry); it != readers_.end())
        for (const size_t r : it->second)
            v.push_back(says_[r]);
    return v;
}

std::vector<std::string> RuleIndex::writers(const std::string &entry) const
{
    std::vector<std::string> v;
    if (const auto it = writers_.find(entry); it != writers_.end())
        for (const size_t r : it->second)
            v.push_back(says_[r]);
    return v;
}

std::span<const Mark> marks() { return kMarks; }

bool mark(const std::string &entry)
{
    // The entry is a std::string, so this compares the text and not the pointers.
    return std::any_of(std::begin(kMarks), std::end(kMarks), [&](const Mark &m) { return entry == m.entry; });
}

} // namespace walk
