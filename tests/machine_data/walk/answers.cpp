// The walks' answer source (answers.h).
#include "walk/answers.h"

#include <cstdlib>

#include "tools/kv_test_support.h"

namespace walk {

using K = ConsoleQuestion::Kind;

// The remaining kinds are prompts for a value. answer() logs those by their question, and menus
// and screens by title and chosen item.
bool selection(const ConsoleQuestion &q) { return q.kind == K::screen || q.kind == K::menu; }

// The table is rows of width characters with the title as row 0, so the items start one width in.
// Blanks are kept, and answer() uses the text as part of its key for a screen.
std::string items_of(const ConsoleQuestion &q)
{
    if (!q.table || q.width <= 0 || q.items <= 0)
        return {};
    return std::string(q.table + q.width, static_cast<size_t>(q.items) * static_cast<size_t>(q.width));
}

std::string title_of(const ConsoleQuestion &q)
{
    if (!q.table || q.width <= 0)
        return {};
    return kvtest::rtrim(std::string(q.table, static_cast<size_t>(q.width)));
}

std::string item_text(const ConsoleQuestion &q, int k)
{
    if (!q.table || q.width <= 0 || k < 1 || k > q.items)
        return {};
    return kvtest::rtrim(std::string(q.table + static_cast<size_t>(k) * static_cast<size_t>(q.width),
                                     static_cast<size_t>(q.width)));
}

std::string status_of(const ConsoleQuestion &q, int k)
{
    // Status rows have no title row, hence k - 1, and the last item has none.
    if (!q.status || q.status_width <= 0 || k < 1 || k >= q.items)
        return {};
    return std::string(q.status + static_cast<size_t>(k - 1) * static_cast<size_t>(q.status_width),
                       static_cast<size_t>(q.status_width));
}

std::string chosen_item(const ConsoleQuestion &q, const std::string &answer)
{
    // An answer that is not a number reads as 0, which item_text() turns into an empty text.
    const int k = answer.empty() ? q.dflt : std::atoi(answer.c_str());
    return item_text(q, k);
}

std::string confirming(const ConsoleQuestion &q)
{
    switch (q.kind) {
    case K::screen:
        return q.dflt == 0 && q.items > 0 ? std::to_string(q.items) : std::string();
    case K::integer:
    case K::real:
    case K::text:
    case K::text_or_blank: {
        std::string s(q.shown);
        // A value shown as all blanks ends up empty, which answer() refuses at a text prompt.
        while (!s.empty() && s.front() == ' ')
            s.erase(0, 1);
        return s;
    }
    default:
        return {};
    }
}

bool confirm_all(const ConsoleQuestion &q, std::string &line)
{
    line = confirming(q);
    return true;
}

// Shown "OFF" and then "ON", "OFF" is a toggle; "ON", "ON" is not.
bool Level::toggle() const
{
    if (!flipped())
        return false;
    for (const std::string &a : after)
        if (a == shown)
            return true;
    return false;
}

bool Walk::answer(const ConsoleQuestion &q, std::string &line)
{
    // With most at 600, answers 601 to 1200 are spent leaving, and number 1201 throws.
    if (++answers_ > 2 * most)
        throw DoesNotLeave{};
    line = confirming(q);
    // A numbered answer wins over the script and uses up none of it, so the script resumes at the
    // next question.
    if (const auto it = at.find(answers_); it != at.end()) {
        line = it->second;
    } else if (next_scripted_ < script.size()) {
        line = script[next_scripted_++];
    } else if (answers_ > most) {
        /* past its answers: left through the last item of every screen (ENTRY COMPLETE), so that
           what the walk changed can still be told */
        leaving_ = true;
        if (q.kind == K::screen && q.items > 0)
            line = std::to_string(q.items);
    } else if (q.kind == K::text && line.empty()) {
        throw NoConfirmingAnswer{};
    }
    /* a screen whose default takes an item it has taken before in this walk (it repeats the last
       choice, or pages back and forth) is left through its last item, ENTRY COMPLETE */
    if (q.kind == K::screen && line.empty() && q.dflt > 0 && q.dflt < q.items &&
        !defaults_taken_.insert(items_of(q) + "#" + std::to_string(q.dflt)).second)
        line = std::to_string(q.items);
    // Runs after every substitution above, so it sees the line actually given.
    if (before_answer)
        before_answer(q, line);
    if (keep_log)
        log_.push_back({q.kind, selection(q) ? title_of(q) : kvtest::rtrim(std::string(q.question)), line,
                        selection(q) ? chosen_item(q, line) : std::string()});
    return true;
}

} // namespace walk
