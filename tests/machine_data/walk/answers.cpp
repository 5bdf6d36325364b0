// The confirm walk's answer source (answers.h).
#include "walk/answers.h"

#include <cstdlib>

#include "tools/kv_test_support.h"

namespace walk {

using K = ConsoleQuestion::Kind;

bool selection(const ConsoleQuestion &q) { return q.kind == K::screen || q.kind == K::menu; }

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
    if (!q.status || q.status_width <= 0 || k < 1 || k >= q.items)
        return {};
    return std::string(q.status + static_cast<size_t>(k - 1) * static_cast<size_t>(q.status_width),
                       static_cast<size_t>(q.status_width));
}

std::string chosen_item(const ConsoleQuestion &q, const std::string &answer)
{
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

bool Level::toggle() const
{
    if (!flipped())
        return false;
    for (const std::string &a : after)
        if (a == shown)
            return true;
    return false;
}

namespace {

/* A value prompt: the questions an item may ask while it is being chosen, without ending what
   counts as one choice of it. */
bool value_prompt(const ConsoleQuestion &q)
{
    return q.kind == K::integer || q.kind == K::real || q.kind == K::text || q.kind == K::text_or_blank;
}

/* A level meets its screen for the first time: the item chosen (none: the confirming answer). */
void meet(Level &l, const ConsoleQuestion &q, const std::string &items, int pick, std::string &line)
{
    l.screen = items;
    l.items = q.items;
    l.dflt = q.dflt;
    l.title = title_of(q);
    if (pick > 0) {
        l.pick = pick;
        l.chosen = item_text(q, pick);
        l.shown = status_of(q, pick);
        l.pending = true;
        line = std::to_string(pick);
    }
}

/* The level's screen shows again while its choice is pending: what the item shows now. While it
   differs from what it showed before the choice, the item is chosen again, at most kMostRepeats
   times; otherwise the choice is over. True while it is chosen again. */
bool again(Level &l, const ConsoleQuestion &q, std::string &line)
{
    l.after.push_back(status_of(q, l.pick));
    if (l.flipped() && l.after.back() != l.shown && static_cast<int>(l.after.size()) <= kMostRepeats) {
        l.repeating = true;
        line = std::to_string(l.pick);
        return true;
    }
    l.pending = false;
    return false;
}

} // namespace

void Walk::at_first(const ConsoleQuestion &q, const std::string &items, std::string &line)
{
    meet(first_, q, items, plan.item, line);
    /* the defaults choose the screen's default item: what it opens is walked the same way */
    first_choice_ = plan.item > 0 ? plan.item : q.dflt;
}

void Walk::at_other(const ConsoleQuestion &q, const std::string &items, std::string &line)
{
    /* a screen is told from another by its title (its items may depend on its values) */
    const std::string title = title_of(q);
    if (first_.pending && title == first_.title) {
        if (!again(first_, q, line))
            back_at_first_ = true;
        return;
    }
    first_.pending = false;
    if (first_choice_ <= 0 || back_at_first_)
        return;
    if (title == first_.title) {
        back_at_first_ = true;
        return;
    }
    if (sub_.pending && title == sub_.title) {
        again(sub_, q, line);
        return;
    }
    sub_.pending = false;
    size_t at = 0;
    while (at < opened_.size() && opened_[at].title != title)
        ++at;
    if (at == opened_.size()) {
        Level l;
        meet(l, q, items, 0, line);
        opened_.push_back(l);
    }
    if (static_cast<int>(at) == plan.sub_screen && !sub_.screen)
        meet(sub_, q, items, plan.sub_item, line);
}

bool Walk::answer(const ConsoleQuestion &q, std::string &line)
{
    if (++answers_ > 2 * most)
        throw DoesNotLeave{};
    line = confirming(q);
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
    } else if (q.kind == K::screen) {
        const std::string items = items_of(q);
        if (!first_.screen)
            at_first(q, items, line);
        else
            at_other(q, items, line);
    } else if (!value_prompt(q) && q.kind != K::menu) {
        /* a menu (a question such as YES or NO, answered with its default) belongs to the choice
           as a value prompt does: a switch turned on may ask one */
        first_.pending = sub_.pending = false;
    }
    /* a screen whose default takes an item it has taken before in this walk (it repeats the last
       choice, or pages back and forth) is left through its last item, ENTRY COMPLETE */
    if (q.kind == K::screen && line.empty() && q.dflt > 0 && q.dflt < q.items &&
        !defaults_taken_.insert(items_of(q) + "#" + std::to_string(q.dflt)).second)
        line = std::to_string(q.items);
    if (before_answer)
        before_answer(q, line);
    if (keep_log)
        log_.push_back({q.kind, selection(q) ? title_of(q) : kvtest::rtrim(std::string(q.question)), line,
                        selection(q) ? chosen_item(q, line) : std::string()});
    return true;
}

} // namespace walk
