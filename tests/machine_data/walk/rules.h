// What the rules of the editors declare (ed::rules()), named as the walks name entries ("I906",
// "L87", "C30"): each rule's entry and the entries its inputs cover, and which rules declare an
// entry as theirs. And the marks that a screen was seen, which a confirm may change.
#ifndef TESTS_MACHINE_DATA_WALK_RULES_H
#define TESTS_MACHINE_DATA_WALK_RULES_H

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "machine_data/editors/consist.h"

namespace walk {

/* The entries a set of entries covers, as the rule engine reads them: a format's fields (its
   addresses, trailing characters, digits, decimals, suppressions, listing column, address length,
   validity, order key, decimal point, address-only and trailing flags), an output code's (its
   text, group, modality, validity, length, type, listing column), a group's validity. An empty
   set (a rule that declares no entry) covers none. */
std::vector<std::string> entries_of(const ed::Entries &e);

/* The rules by entry. */
class RuleIndex {
public:
    RuleIndex();
    /* Whether some rule declares the entry as the one it derives. */
    bool derived(const std::string &entry) const { return writers_.count(entry) > 0; }
    /* Whether a rule that declares the entry as its own has an input among the entries. The entry
       itself counts only where `answered`: the answer wrote it and a rule that reads its own entry
       (one that keeps it within bounds) ran on that value. */
    bool derived_from(const std::string &entry, const std::set<std::string> &changed, bool answered = false) const;
    /* Whether the entry is an input of some rule; the rules that read it, in words. */
    std::vector<std::string> readers(const std::string &entry) const;
    /* The rules that declare the entry, in words. */
    std::vector<std::string> writers(const std::string &entry) const;
    size_t size() const { return what_.size(); }
    /* The rules (their places in ed::rules()) that declare the entry, and a rule's inputs. */
    std::vector<size_t> rules_of(const std::string &entry) const;
    const std::set<std::string> &inputs(size_t rule) const { return inputs_[rule]; }

private:
    std::vector<std::set<std::string>> what_, inputs_;
    std::vector<std::string> says_;
    std::map<std::string, std::vector<size_t>> writers_, readers_;
};

/* The marks that a screen was seen: the only entries a confirm may change. */
struct Mark {
    const char *entry;
    const char *what;
};
std::span<const Mark> marks();
bool mark(const std::string &entry);

} // namespace walk

#endif
