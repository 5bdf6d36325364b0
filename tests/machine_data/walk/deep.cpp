// A walk at any depth (deep.h).
#include "walk/deep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/kv_test_support.h"
#include "walk/held.h"

namespace walk {

using K = ConsoleQuestion::Kind;

namespace {

// The kinds answered by a typed value. Menus are left out on purpose, so that the callers in
// DeepWalk treat them apart.
bool value_prompt(K k) { return k == K::integer || k == K::real || k == K::text || k == K::text_or_blank; }

// Only spaces are dropped in front; the end is left to kvtest::rtrim. A text of blanks comes back
// empty, which other_answer() relies on before it takes front() and back().
std::string trimmed(std::string_view s)
{
    std::string t(s);
    while (!t.empty() && t.front() == ' ')
        t.erase(0, 1);
    return kvtest::rtrim(t);
}

/* The screens whose items edit working copies, stored when the screen is left through its exit:
   the event codes of a lathe and of a mill (G AND M CODE FORMATS). */
constexpr const char *kHeldScreens[] = {"EVENT CODES FOR LATHES", "EVENT CODES FOR MILLS"};

// The result differs from c for every input and stays in the class of a digit or letter: '9' steps
// back to '8' rather than on to ':', 'Z' back to 'Y'. Anything else, a blank or a sign, becomes
// 'A'.
char bumped(char c)
{
    if (c >= '0' && c <= '8')
        return static_cast<char>(c + 1);
    if (c == '9')
        return '8';
    if ((c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y'))
        return static_cast<char>(c + 1);
    if (c == 'Z')
        return 'Y';
    if (c == 'z')
        return 'y';
    return 'A';
}

std::string real_text(double v, int decimals)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

} // namespace

bool held_screen(const std::string &title)
{
    // Both sides of the title are trimmed first, since the comparison is exact and a centred or
    // padded title would otherwise miss.
    const std::string t = trimmed(title);
    return std::any_of(std::begin(kHeldScreens), std::end(kHeldScreens), [&](const char *h) { return t == h; });
}

bool code_editor_screen(const Met &m)
{
    // Known by its first two items, because its title varies with the item that opened it.
    return m.kind == K::screen && (m.item(1) == "CODE" || m.item(1) == "BASE CODE") && m.item(2) == "VALIDITY";
}

std::string Met::item(int k) const
{
    // The items text holds count cells of equal width: 30 characters for 3 items give a width of
    // 10, and item 2 starts at offset 10. A count of 0 gives width 0 and so an empty text.
    const int w = count > 0 ? static_cast<int>(items.size()) / count : 0;
    if (k < 1 || k > count || w <= 0)
        return {};
    return kvtest::rtrim(items.substr(static_cast<size_t>((k - 1) * w), static_cast<size_t>(w)));
}

std::string Met::value(int k) const
{
    // The status text has one cell fewer than the screen has items, so the last item fails this
    // length test and has no value.
    if (status_width <= 0 || k < 1 || static_cast<size_t>(k * status_width) > status.size())
        return {};
    return status.substr(static_cast<size_t>((k - 1) * status_width), static_cast<size_t>(status_width));
}

Met met_of(const ConsoleQuestion &q)
{
    Met m;
    m.kind = q.kind;
    if (selection(q)) {
        m.title = title_of(q);
        m.items = items_of(q);
        m.count = q.items;
        m.dflt = q.dflt;
        // The values cover items 1 to items - 1; reading a cell for the last one would run past
        // what is taken here to be there. A screen of a single item therefore has none.
        if (q.status && q.status_width > 0 && q.items > 1) {
            m.status.assign(q.status, static_cast<size_t>(q.items - 1) * static_cast<size_t>(q.status_width));
            m.status_width = q.status_width;
        }
    } else {
        m.title = kvtest::rtrim(std::string(q.question));
        m.shown = std::string(q.shown);
    }
    return m;
}

std::optional<std::string> other_answer(const Met &m, int variant)
{
    // The candidates are gathered in order, without the confirming answer and without duplicates,
    // and the variant indexes them. Kinds without a case leave the list empty.
    std::vector<std::string> v;
    switch (m.kind) {
    case K::menu:
        for (int i = 1; i < m.count || (m.dflt == 0 && i <= m.count); ++i) {
            // Counts on from the default and wraps round. With 4 items and default 2, i = 1, 2, 3
            // gives 3, 4, 1, and the default itself is never reached. Without a default, i is the
            // item and runs up to count.
            const int k = m.dflt == 0 ? i : (m.dflt - 1 + i) % m.count + 1;
            v.push_back(std::to_string(k));
        }
        break;
    case K::integer: {
        const std::string s = trimmed(m.shown);
        char *end = nullptr;
        const long n = std::strtol(s.c_str(), &end, 10);
        // Only a text that was read to its end counts as a number; an empty one or one with other
        // characters gets the fixed candidates.
        const bool number = !s.empty() && end && *end == '\0';
        // For a shown 1 the candidates 2, 0, 1, 2, 0 come down to 2 and 0: the 1 is the value
        // shown, the rest are duplicates.
        std::vector<long> c = number ? std::vector<long>{n + 1, n - 1, 1, 2, 0} : std::vector<long>{1, 2};
        for (const long x : c)
            if ((!number || x != n) && x >= 0 && std::find(v.begin(), v.end(), std::to_string(x)) == v.end())
                v.push_back(std::to_string(x));
        break;
    }
    case K::real: {
        const std::string s = trimmed(m.shown);
        char *end = nullptr;
        const double x = std::strtod(s.c_str(), &end);
        const bool number = !s.empty() && end && *end == '\0';
        const size_t point = s.find('.');
        // "12.50" gives 2 decimals. A value without a point, or with nothing after it, gets 1, so
        // that the answer is still written as a real.
        const int decimals = point == std::string::npos ? 1 : std::max(1, static_cast<int>(s.size() - point - 1));
        std::vector<double> c = number ? std::vector<double>{x + 1, x - 1, 1, 2} : std::vector<double>{1, 2};
        for (const double y : c) {
            const std::string t = real_text(y, decimals);
            // Duplicates are looked for in the written text, as that is what the prompt is given:
            // for a shown 1.0 the 2.0 of x + 1 and the fixed 2 are one variant.
            if ((!number || y != x) && y >= 0 && std::find(v.begin(), v.end(), t) == v.end())
                v.push_back(t);
        }
        break;
    }
    case K::text:
    case K::text_or_blank: {
        const std::string s = trimmed(m.shown);
        if (s.empty()) {
            v = {"A", "B"};
        } else {
            // "AB" gives "AC", then "BB". A text of one character gives the same result both ways
            // and so has a single variant.
            std::string last = s, first = s;
            last.back() = bumped(last.back());
            first.front() = bumped(first.front());
            v.push_back(last);
            if (first != last)
                v.push_back(first);
        }
        break;
    }
    default: break;
    }
    if (variant < 0 || static_cast<size_t>(variant) >= v.size())
        return std::nullopt;
    return v[static_cast<size_t>(variant)];
}

const char *phase_name(Phase p)
{
    switch (p) {
    case Phase::before: return "before the answer";
    case Phase::answer: return "the answer";
    case Phase::derived: return "the rules";
    case Phase::rest: return "after the answer";
    }
    return "";
}

void DeepWalk::note(Phase p)
{
    // A confirm walk without noting has no use for the copies, so it is spared taking and
    // comparing them at each question.
    if (!noting && route.aim == Aim::confirm)
        return;
    Arrays now = Arrays::now();
    // The first call only sets the copy to compare with; it files nothing.
    if (!last_arrays_) {
        last_arrays_ = std::make_unique<Arrays>(now);
        return;
    }
    // The writes go to step_, which must still hold the previous answer; answer() therefore calls
    // this before it replaces step_.
    for (const std::string &e : changed_entries(*last_arrays_, now))
        written_[e].push_back({p, step_.screen, step_.answer});
    *last_arrays_ = now;
}

void DeepWalk::end_phase(Phase p)
{
    // No start was taken, as start() does for a confirm walk without noting, so no phase is
    // recorded.
    if (!phase_start_)
        return;
    const Arrays now = Arrays::now();
    for (const std::string &e : changed_entries(*phase_start_, now))
        changed_[static_cast<int>(p)].insert(e);
    *phase_start_ = now;
}

void DeepWalk::begin_answer()
{
    // Called before the line goes back to the routine, so both the end of the first phase and the
    // copy show the arrays without the answer. The guard is made last and holds the rules from
    // here on.
    end_phase(Phase::before);
    phase_ = Phase::answer;
    before_answer_ = std::make_unique<Arrays>(Arrays::now());
    hold_ = std::make_unique<ed::Unsettled>();
}

void DeepWalk::release()
{
    // The order matters: the answer's own changes are closed off while the guard still holds, then
    // its end lets the rules run, and what they wrote is noted and closed as derived. Closing
    // later would mix the two.
    end_phase(Phase::answer);
    hold_.reset();
    note(Phase::derived);
    end_phase(Phase::derived);
    phase_ = Phase::rest;
    if (after_rules && before_answer_)
        after_rules(*before_answer_);
}

bool DeepWalk::ends_answer(const ConsoleQuestion &q) const
{
    // On a held screen the answer lasts while that same screen shows or a value is prompted for,
    // since the working copies are not stored yet. A menu or another screen ends it.
    if (answered_.held)
        return !(q.kind == K::screen && title_of(q) == answered_.screen) && !value_prompt(q.kind);
    return true;
}

void DeepWalk::start()
{
    note(Phase::before);
    if (noting || route.aim != Aim::confirm)
        phase_start_ = std::make_unique<Arrays>(Arrays::now());
}

void DeepWalk::finish()
{
    // The last answer's writes are filed before a release, or they would count as derived. After a
    // release phase_ is rest, and that is the phase closed below.
    note(phase_);
    if (phase_ == Phase::answer)
        release();
    end_phase(phase_);
}

bool DeepWalk::answer(const ConsoleQuestion &q, std::string &line)
{
    // Beyond most answers the walk tries to leave by last items; with most at 100 it has questions
    // 101 to 200 for that, and question 201 throws.
    if (++answers_ > 2 * most)
        throw DoesNotLeave{};
    const int n = answers_;
    /* what the previous answer wrote, and the answer step ended */
    note(phase_);
    const Met m = met_of(q);
    const bool answering = route.aim != Aim::confirm;
    // The confirming answer is the starting point; the branches below replace it where the route,
    // a toggle or leaving calls for another.
    line = confirming(q);
    bool given = false;

    if (answering && phase_ == Phase::answer && route.aim == Aim::answer_choice && !asked_ && !answered_.by_choice &&
        !answered_.opened) {
        /* the first question after the choice */
        if (q.kind == K::menu || value_prompt(q.kind)) {
            if (const auto other = other_answer(m, route.variant))
                line = *other;
            answered_.at = n;
            answered_.question = m;
            asked_ = true;
            given = true;
        } else if (q.kind == K::screen && m.title == answered_.screen) {
            // The choice acted alone, so the answer carries the choice's own number, not this
            // question's. On a held screen ends_answer() is false here, and the answer goes on
            // until the screen is left.
            answered_.by_choice = true;
            answered_.at = last_at_;
            ended_ = ends_answer(q);
        } else if (q.kind == K::screen) {
            answered_.opened = true;
            ended_ = true;
        } else {
            answered_.by_choice = true;
            answered_.at = last_at_;
            ended_ = true;
        }
    } else if (answering && phase_ == Phase::answer) {
        // The same question straight after its answer means that the answer was not taken; the
        // same title later in the walk does not count.
        if (asked_ && !answered_.refused && answered_.at == n - 1 && q.kind == answered_.question.kind &&
            m.title == answered_.question.title)
            answered_.refused = true;
        ended_ = ended_ || ends_answer(q);
    }
    // A count of 1 means that only hold_ is left. While an editor has a guard of its own the count
    // is higher; ended_ stays set, and a later question releases.
    if (phase_ == Phase::answer && ended_ && guards_alive() == 1)
        release();

    if (given) {
        /* the answer */
    } else if (next_step_ < route.steps.size() && route.steps[next_step_].at == n &&
               route.steps[next_step_].title != m.title) {
        /* the walk went another way: the rest of the route is left, every question confirmed */
        diverged_ = true;
        next_step_ = route.steps.size();
    } else if (next_step_ < route.steps.size() && route.steps[next_step_].at == n) {
        const Step &s = route.steps[next_step_++];
        line = s.line;
        const bool last = next_step_ == route.steps.size();
        if (last && route.aim == Aim::answer_question) {
            // Before the answer is returned, so that the routine writes it under the guard.
            begin_answer();
            answered_.at = n;
            answered_.question = m;
            asked_ = true;
        } else if (last && q.kind == K::screen) {
            last_at_ = n;
            const int pick = std::atoi(line.c_str());
            last_.screen = m.items;
            last_.items = m.count;
            last_.dflt = m.dflt;
            last_.title = m.title;
            last_.pick = pick;
            last_.chosen = m.item(pick);
            last_.shown = status_of(q, pick);
            last_.pending = true;
            if (route.aim == Aim::answer_choice) {
                begin_answer();
                answered_.screen = m.title;
                answered_.held = held_screen(m.title) || code_editor_screen(m);
                answered_.item = last_.chosen;
            }
        }
    } else if (answers_ > most) {
        /* past its answers: left through the last item of every screen (ENTRY COMPLETE) */
        leaving_ = true;
        if (q.kind == K::screen && q.items > 0)
            line = std::to_string(q.items);
    } else if (q.kind == K::text && line.empty()) {
        throw NoConfirmingAnswer{};
    } else if (last_at_ > 0 && q.kind == K::screen) {
        if (m.title == last_.title) {
            if (last_.pending && route.aim == Aim::confirm) {
                // Each return of the screen adds the value now shown. An item that went from ON to
                // OFF is chosen again; when it shows ON, the value equals last_.shown and the
                // repeating stops.
                last_.after.push_back(status_of(q, last_.pick));
                if (last_.flipped() && last_.after.back() != last_.shown &&
                    static_cast<int>(last_.after.size()) <= kMostRepeats) {
                    last_.repeating = true;
                    line = std::to_string(last_.pick);
                    repeats_.push_back({n, m.title, line});
                } else {
                    last_.pending = false;
                    /* a toggle brought back is an item taken in this walk: a default that
                       repeats the last choice would flip it once more */
                    if (last_.flipped())
                        defaults_taken_.insert(m.items + "#" + std::to_string(last_.pick));
                }
            } else {
                last_.pending = false;
            }
            back_ = true;
        } else {
            last_.pending = false;
            // Filled only until the chosen screen is back, each title once, in the order met.
            if (!back_ && std::find(opened_.begin(), opened_.end(), m.title) == opened_.end())
                opened_.push_back(m.title);
        }
    } else if (!value_prompt(q.kind) && q.kind != K::menu) {
        // Anything but the item's own prompts and menus breaks the link between the choice and a
        // later return of its screen.
        last_.pending = false;
    }
    /* a screen whose default takes an item it has taken before in this walk (it repeats the last
       choice, or pages back and forth) is left through its last item, ENTRY COMPLETE */
    if (q.kind == K::screen && line.empty() && q.dflt > 0 && q.dflt < q.items &&
        !defaults_taken_.insert(m.items + "#" + std::to_string(q.dflt)).second)
        line = std::to_string(q.items);

    Met logged = m;
    logged.line = line;
    if (selection(q))
        logged.chosen = chosen_item(q, line);
    // Set last: the routine acts on this line after the return, and the next note() files those
    // writes here.
    step_ = {phase_, m.title, selection(q) ? logged.chosen : line};
    log_.push_back(std::move(logged));
    return true;
}

std::string item_key(const Met &screen, int k) { return "S|" + screen.title + "|" + screen.item(k); }

std::string question_key(const Met &q, const Met *before)
{
    // The kind's number is part of the key, so a menu and a prompt of the same title stay apart.
    // What was answered just before is added, as one question can be reached by several items.
    std::string k = "Q|" + std::to_string(static_cast<int>(q.kind)) + "|" + q.title;
    if (before)
        k += "|after " + before->title + " > " + (before->kind == K::screen || before->kind == K::menu ? before->chosen : before->line);
    return k;
}

} // namespace walk
