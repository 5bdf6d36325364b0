// The record comparison of the confirm walk: the records of a saved machine data file, the entries
// two saves differ in, and the entries an answer changed in the working arrays.
#ifndef TESTS_MACHINE_DATA_WALK_RECORDS_H
#define TESTS_MACHINE_DATA_WALK_RECORDS_H

#include <map>
#include <string>
#include <vector>

#include "machine_data/model/mdarrays.h"

struct ConsoleQuestion;

namespace walk {

/* The records of an ASCII machine data file: entry ("I1027", "C2", the header "C0") to value. */
using Records = std::map<std::string, std::string>;
Records records_of(const std::string &text);

/* The value the records hold for an entry, trailing blanks dropped ("" when they hold none). */
std::string value_in(const Records &r, const std::string &entry);

/* Whether an entry is part of the listing layout that filing derives from the data (group
   validities among them), which follows any change. */
bool layout_entry(const std::string &entry);

/* One entry that differs between two saves: its value before and after ("" when the file does
   not hold it: the entry is at its default). */
struct Change {
    std::string entry, before, after;
};
std::string describe(const Change &c);

/* The entries whose records differ, the filing date C(112) left out, in array and number order. */
std::vector<Change> changes(const Records &before, const Records &after);

/* A copy of the working arrays, to tell which entries an answer changed. */
struct Arrays {
    md_icomon_t i;
    md_rcomon_t r;
    md_mcomon_t m;
    md_lcomon_t l;
    md_ccomon_t c;
    static Arrays now();
    /* Puts the copy back into the working arrays. */
    void put() const;
};

/* The value an entry holds in a copy, as its bytes ("" for no such entry). */
std::string value_in(const Arrays &a, const std::string &entry);
/* Sets one entry of the working arrays to its value in a copy. */
void put_entry(const Arrays &from, const std::string &entry);

/* The entries that differ between two copies ("I3717", "C30", ...), in array order. */
std::vector<std::string> changed_entries(const Arrays &a, const Arrays &b);

/* Which answer of a walk wrote each entry: the working arrays are compared before each answer
   with the copy taken before the one before, and the entries that differ are put to the answer
   given last (to "entering" before the first). */
class Writes {
public:
    struct Step {
        std::string screen; /* the title of the menu or screen, or the prompt's question */
        std::string answer; /* the item chosen (its text) or the value typed */
    };
    void start();
    /* Before an answer: what the previous answer wrote; the answer becomes the step. */
    void before(const ConsoleQuestion &q, const std::string &line);
    /* After the routine returned: what the last answer wrote. */
    void finish();
    /* Each entry written, with every step that wrote it. */
    const std::map<std::string, std::vector<Step>> &by_entry() const { return by_entry_; }

private:
    void note();
    std::map<std::string, std::vector<Step>> by_entry_;
    Arrays last_{};
    Step step_;
};

} // namespace walk

#endif
