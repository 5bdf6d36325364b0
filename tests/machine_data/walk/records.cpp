// The record comparison of the confirm walk (records.h).
#include "walk/records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine_data/model/menu.h"
#include "tools/kv_test_support.h"
#include "tools/zarv_kit.h"
#include "walk/answers.h"

namespace walk {

// Splits each line at its first comma, so a value may hold commas itself: "C3,A,B" gives C3 the
// value "A,B". Lines without a comma are passed over, and of two lines for one entry the later
// stands.
Records records_of(const std::string &text)
{
    Records r;
    for (const std::string &l : kvtest::lines_of(text)) {
        const size_t comma = l.find(',');
        if (comma == std::string::npos)
            continue;
        r[l.substr(0, comma)] = l.substr(comma + 1);
    }
    return r;
}

// A missing entry and a blank one both give an empty text.
std::string value_in(const Records &r, const std::string &entry)
{
    const auto it = r.find(entry);
    return it == r.end() ? std::string() : kvtest::rtrim(it->second);
}

bool layout_entry(const std::string &entry) { return kvtest::layout_record(entry + ",x"); }

namespace {

std::string shown_value(const std::string &v) { return v.empty() ? "(default)" : v; }

// Skips the letter: "I12" gives 12. Without digits it gives 0, which is below every range that
// place() accepts.
int number_of(const std::string &entry) { return std::atoi(entry.c_str() + 1); }

} // namespace

std::string describe(const Change &c) { return c.entry + " " + shown_value(c.before) + " -> " + shown_value(c.after); }

// An entry found on one side only counts as empty on the other, so it is listed only if its value
// is not empty. Values are compared untrimmed, and C112 is never reported.
std::vector<Change> changes(const Records &before, const Records &after)
{
    std::vector<Change> v;
    auto value = [](const Records &r, const std::string &e) {
        const auto it = r.find(e);
        return it == r.end() ? std::string() : it->second;
    };
    std::vector<std::string> entries;
    for (const auto &[e, _] : before)
        entries.push_back(e);
    // Only entries that before lacks are added, so that no entry is listed twice.
    for (const auto &[e, _] : after)
        if (!before.count(e))
            entries.push_back(e);
    for (const std::string &e : entries)
        if (e != "C112" && value(before, e) != value(after, e))
            v.push_back({e, value(before, e), value(after, e)});
    // By letter, then by number, so that I9 comes before I10; ordered as text, I10 would come
    // first.
    std::sort(v.begin(), v.end(), [](const Change &a, const Change &b) {
        if (a.entry[0] != b.entry[0])
            return a.entry[0] < b.entry[0];
        return number_of(a.entry) < number_of(b.entry);
    });
    return v;
}

// Copies the five working arrays byte for byte; the copy is independent of later edits and can be
// compared or put back.
Arrays Arrays::now()
{
    Arrays a;
    std::memcpy(&a.i, &icomon_, sizeof a.i);
    std::memcpy(&a.r, &rcomon_, sizeof a.r);
    std::memcpy(&a.m, &mcomon_, sizeof a.m);
    std::memcpy(&a.l, &lcomon_, sizeof a.l);
    std::memcpy(&a.c, &ccomon_, sizeof a.c);
    return a;
}

// The reverse of now(): overwrites all five arrays, so edits made since the copy are lost.
void Arrays::put() const
{
    std::memcpy(&icomon_, &i, sizeof i);
    std::memcpy(&rcomon_, &r, sizeof r);
    std::memcpy(&mcomon_, &m, sizeof m);
    std::memcpy(&lcomon_, &l, sizeof l);
    std::memcpy(&ccomon_, &c, sizeof c);
}

namespace {

/* Where an entry lies in the working arrays and in a copy, and its width in bytes. */
struct Place {
    // Both pointers stay null for an entry that names no place; the callers test one of them
    // before using the width.
    char *live = nullptr;
    const char *copy = nullptr;
    size_t width = 0;
};
// Entries are numbered from 1, the arrays from 0. The live place and the one in the copy lie at
// the same offset, so bytes can be moved between them.
Place place(const Arrays &a, const std::string &entry)
{
    Place p;
    const int n = number_of(entry);
    switch (entry.empty() ? 0 : entry[0]) {
    case 'I':
        if (n >= 1 && n <= MD_NI)
            p = {reinterpret_cast<char *>(&icomon_.i[n - 1]), reinterpret_cast<const char *>(&a.i.i[n - 1]), 4};
        break;
    case 'R':
        if (n >= 1 && n <= MD_NR)
            p = {reinterpret_cast<char *>(&rcomon_.r[n - 1]), reinterpret_cast<const char *>(&a.r.r[n - 1]), 8};
        break;
    case 'M':
        if (n >= 1 && n <= MD_NM)
            p = {reinterpret_cast<char *>(&mcomon_.m[n - 1]), reinterpret_cast<const char *>(&a.m.m[n - 1]), 8};
        break;
    case 'L':
        if (n >= 1 && n <= MD_NL)
            p = {reinterpret_cast<char *>(&lcomon_.l[n - 1]), reinterpret_cast<const char *>(&a.l.l[n - 1]), 4};
        break;
    case 'C':
        if (n >= 1 && n <= MD_NC) {
            // Character entries vary in width and lie end to end; start holds positions counted
            // from 1. Starts of 11 and 15 give bytes 10 to 13, a width of 4. The entry's end is
            // the next one's start, so start needs one element more than there are entries.
            const int from = chrcom_.start[n - 1] - 1, to = chrcom_.start[n] - 1;
            p = {ccomon_.c + from, a.c.c + from, static_cast<size_t>(to - from)};
        }
        break;
    default: break;
    }
    return p;
}

} // namespace

std::string value_in(const Arrays &a, const std::string &entry)
{
    const Place p = place(a, entry);
    if (!p.copy)
        return {};
    // Logicals are given as T or F by whether they are nonzero. The other kinds come back as their
    // raw bytes, fit for comparing but, for numbers, not for reading.
    if (entry[0] == 'L')
        return *reinterpret_cast<const int32_t *>(p.copy) != 0 ? "T" : "F";
    return std::string(p.copy, p.width);
}

// Puts back a single entry and leaves the rest of the working arrays alone; an unknown entry
// changes nothing.
void put_entry(const Arrays &from, const std::string &entry)
{
    const Place p = place(from, entry);
    if (p.live)
        std::memcpy(p.live, p.copy, p.width);
}

std::vector<std::string> changed_entries(const Arrays &a, const Arrays &b)
{
    std::vector<std::string> v;
    for (int n = 1; n <= MD_NI; ++n)
        if (a.i.i[n - 1] != b.i.i[n - 1])
            v.push_back("I" + std::to_string(n));
    // Reals are compared by their bytes: 0.0 and -0.0 count as a change, while a NaN left as it
    // was does not.
    for (int n = 1; n <= MD_NR; ++n)
        if (std::memcmp(&a.r.r[n - 1], &b.r.r[n - 1], sizeof(double)) != 0)
            v.push_back("R" + std::to_string(n));
    for (int n = 1; n <= MD_NM; ++n)
        if (std::memcmp(&a.m.m[n - 1], &b.m.m[n - 1], sizeof(double)) != 0)
            v.push_back("M" + std::to_string(n));
    // Two different nonzero values are both true and make no change.
    for (int n = 1; n <= MD_NL; ++n)
        if ((a.l.l[n - 1] != 0) != (b.l.l[n - 1] != 0))
            v.push_back("L" + std::to_string(n));
    for (int n = 1; n <= MD_NC; ++n) {
        const int from = chrcom_.start[n - 1] - 1, to = chrcom_.start[n] - 1;
        if (std::memcmp(a.c.c + from, b.c.c + from, static_cast<size_t>(to - from)) != 0)
            v.push_back("C" + std::to_string(n));
    }
    return v;
}

void Writes::start()
{
    last_ = Arrays::now();
    // Writes made before the first answer are filed under this step.
    step_ = {"entering", ""};
}

void Writes::before(const ConsoleQuestion &q, const std::string &line)
{
    // Must come before step_ is replaced, since the changes found now belong to the previous
    // answer.
    note();
    if (selection(q))
        step_ = {title_of(q), chosen_item(q, line)};
    else
        step_ = {kvtest::rtrim(std::string(q.question)), line};
}

void Writes::finish() { note(); }

void Writes::note()
{
    Arrays now = Arrays::now();
    // An entry changed by several answers gets one step for each, in order, also when a later
    // answer puts the old value back.
    for (const std::string &e : changed_entries(last_, now))
        by_entry_[e].push_back(step_);
    last_ = now;
}

} // namespace walk
