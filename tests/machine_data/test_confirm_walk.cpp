// The confirm walk: every editor of the edit menu and every postprocessor command, entered on each
// file of the corpus (filled-in machine data files of every machine kind, each with the choices a
// user made against what the editors derive, and some with values no screen produces,
// tests/machine_data/data/corpus, made by its generator) and left with the answers it shows,
// changes nothing but the marks that a screen was seen; and looking (each section of the summary,
// on the terminal and into a file) changes nothing.
//
// A walk loads the file through the program's own load, runs the editor as its menu does on
// scripted answers (walk/deep.h), saves through the program's own filing (every other walk
// through the batch save, the others through the edit menu's FILE/TERMINATE) and compares the
// records with a save of the same file without the walk. The walks of an editor: its defaults (an
// empty answer at every menu and screen, the value shown typed again at a prompt that has none),
// then, breadth first, each item of each screen met chosen once with every other question
// confirmed, at every depth: the screens the defaults meet, and the screens each choice opens, as
// the user reaches them (a route of choices, each at the question it names). A choice that flips
// a toggle (the item shows another value) is chosen again until its value comes back: any other
// change that walk leaves is a side effect, compared as a confirm's, but for an entry that a rule
// derives from an entry the walk changed (its input changed, so a value the file held against the
// rule does not stand). The listing layout that
// filing derives from the data (group validities among them) follows any change and is not
// compared.
//
// The suite walks a share (walk/run.h, kShareDepth): every route on one file of each machine kind
// (each with the user's choices), and on the others each item of each screen that the editors'
// defaults meet; KV_WALK=whole (scripts/walk_faults.py) walks every route of every file.
//
// Every walk must save. The walks of an editor must reach its floor, a figure stored for each file
// and editor (walk_floors.txt in the corpus), not what the walk met: a walk that no longer finds
// its screens, or an editor that leaves early, fails rather than walking less; a count above the
// floor asks for the figure to be raised. Each walk must meet the screen its route chooses in; a
// choice of an item other than its screen's last (ENTRY COMPLETE) must bring that screen back;
// and an editor asks at least one question, unless it refuses the machine kind. No mark is an
// input of a rule (a rule that read one would derive from looking).
//
// Before its walks, each file is checked to be a fixed point of load and save (its filing date
// apart) and to hold the records that its generator's answers were meant to write. (That both
// saves write the same records of every corpus file is test_session's ZarvSaves.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "machine_data/editors/consist.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"
#include "pass_fixture.h"
#include "walk/corpus_file.h"
#include "walk/deep.h"
#include "walk/records.h"
#include "walk/rules.h"
#include "walk/run.h"

namespace {

using namespace walk;

const std::string kCorpus = corpus_dir();

/* The corpus files, their variants with the user's choices (chosen/STEM) and those with values no
   screen produces (unusual/STEM). */
std::vector<std::string> corpus()
{
    std::vector<std::string> v = files_in(kCorpus, ".mdfa");
    for (const char *variant : {"chosen", "unusual"})
        for (const std::string &stem : files_in(kCorpus + "/" + variant, ".mdfa"))
            v.push_back(variant + ("/" + stem));
    return v;
}

/* A record line's entry and value, trailing blanks dropped. */
std::pair<std::string, std::string> split(const std::string &record)
{
    const size_t comma = record.find(',');
    return {record.substr(0, comma), comma == std::string::npos ? "" : kvtest::rtrim(record.substr(comma + 1))};
}

/* A walk's name in a report: defaults, or the items chosen with their texts, the last with the
   times it was chosen. */
std::string walk_name(const DeepWalk &w)
{
    std::string s;
    const std::vector<Met> &log = w.log();
    for (const Step &st : w.route.steps) {
        if (st.at < 1 || static_cast<size_t>(st.at) > log.size())
            continue;
        const Met &m = log[static_cast<size_t>(st.at) - 1];
        s += (s.empty() ? "" : " / ") + kvtest::rtrim(m.title) + " > item " + st.line + " (" + kvtest::rtrim(m.chosen) + ")";
    }
    if (s.empty())
        return "defaults";
    if (w.last().after.size() > 1)
        s += " chosen " + std::to_string(w.last().after.size()) + " times";
    return s;
}

/* What went wrong in the walks of one editor, each fault with the walks that showed it and, for
   the first of them, where it was written. */
struct Faults {
    std::map<std::string, std::vector<std::string>> walks_of;
    std::map<std::string, std::string> where;
    void add(const std::string &fault, const std::string &walk, const std::string &at = {})
    {
        if (walks_of[fault].empty())
            where[fault] = at;
        walks_of[fault].push_back(walk);
    }
};

/* The commands that refuse a machine kind they do not serve, asking nothing: COOLNT and SPINDL on
   a wire EDM, FLUSH and STAN on any other machine. Every other editor asks at least one question
   when it is entered. */
struct Refusal {
    const char *editor;
    bool on_wire_edm; /* refused on a wire EDM (else on every other machine) */
};
constexpr Refusal kRefusals[] = {
    {"command COOLNT", true}, {"command SPINDL", true}, {"command FLUSH", false}, {"command STAN", false}};
bool refused(const std::string &editor)
{
    return std::any_of(std::begin(kRefusals), std::end(kRefusals), [&](const Refusal &r) {
        return editor == r.editor && r.on_wire_edm == md::names::is_wire_edm();
    });
}

/* The screens that end when an item other than their last has been chosen, instead of showing
   again: USERCM's pages, where finishing the page's last word ends the page, and the header
   block's move screen, whose MOVE HEADER BLOCK LINE moves the line and leaves (its last item,
   TERMINATE, leaves without moving). */
constexpr std::pair<const char *, int> kPagesEndedByTheirLastItem[] = {
    {"USER COMMAND VOCABULARY WORDS 1 THRU 13", 13},
    {"USER COMMAND VOCABULARY WORDS 14 THRU 25", 12},
    {"MOVE HEADER BLOCK", 3}};
/* A screen's title without its leading and trailing blanks. */
std::string bare_title(const walk::Level &screen)
{
    const std::string title = kvtest::rtrim(screen.title);
    const size_t from = title.find_first_not_of(' ');
    return from == std::string::npos ? std::string() : title.substr(from);
}
bool ends_its_screen(const walk::Level &screen, int item)
{
    return std::any_of(std::begin(kPagesEndedByTheirLastItem), std::end(kPagesEndedByTheirLastItem),
                       [&](const auto &p) { return bare_title(screen) == p.first && item == p.second; });
}

/* The toggles whose answer sets other entries as well, which bringing the toggle back does not
   give back: RANGE CHANGE DATA's range modes exclude each other (switching one on switches the
   others and the range mode flag off, so a mode switched on and off again leaves the others off);
   SPINDLE DIRECTION's M code or sign control sets the direction values of the control chosen
   (codes 3, 4, 5 or the signs 1, -1, 0), so that a value of another size does not come back. A
   toggle of these items brought back may leave these entries changed (off, where only_off). */
struct SetByTheToggle {
    const char *screen;
    int first_item, last_item;
    const char *entries[6];
    bool only_off;
};
constexpr SetByTheToggle kSetByTheToggle[] = {
    {"RANGE CHANGE DATA", 4, 9, {"L477", "L553", "L554", "L582", "L590", "L682"}, true},
    {"SPINDLE DIRECTION", 2, 3, {"R896", "R897", "R898"}, false},
};
bool set_by_the_toggle(const walk::Level &screen, const Change &c)
{
    return std::any_of(std::begin(kSetByTheToggle), std::end(kSetByTheToggle), [&](const SetByTheToggle &s) {
        return bare_title(screen) == s.screen && screen.pick >= s.first_item && screen.pick <= s.last_item &&
               (!s.only_off || kvtest::rtrim(c.after) == "F") &&
               std::any_of(std::begin(s.entries), std::end(s.entries),
                           [&](const char *e) { return e && c.entry == e; });
    });
}

/* The changes of a walk that a confirm may not make: all but the marks and the listing layout. */
std::vector<Change> not_allowed(const std::vector<Change> &all)
{
    std::vector<Change> v;
    for (const Change &c : all)
        if (!layout_entry(c.entry) && !mark(c.entry))
            v.push_back(c);
    return v;
}

/* The most answers a route gives, and the most walks of one editor. */
constexpr size_t kMostSteps = 8;
constexpr int kMostWalks = 1500;
/* The share of the suite: on the files of the share (walk/run.h) every route; on the others the
   routes of kShareDepth choice (each item of each screen the editor's defaults meet).
   KV_WALK=whole (scripts/walk_faults.py) walks every route of every file. */
constexpr size_t kShareDepth = 1;
bool whole_walk()
{
    const char *v = std::getenv("KV_WALK");
    return v && std::string(v) == "whole";
}

/* The floors: for each file and editor the walks its editor must reach (the walks compared:
   those that confirm and those that bring a toggle back), in the suite's share and in the whole
   walk, as committed in walk_floors.txt, one "FILE<tab>EDITOR<tab>SHARE<tab>WHOLE" a line.
   KV_WALK_FLOORS_OUT names a file the counts of this run are added to ("FILE<tab>EDITOR<tab>share
   or whole<tab>WALKS"), to make the table again (scripts/walk_floors.py). */
const std::string kFloors = kCorpus + "/walk_floors.txt";
std::map<std::string, int> floors_of(const std::string &file, bool whole)
{
    std::map<std::string, int> v;
    for (const std::string &line : kvtest::lines_of(kvtest::read_file(kFloors))) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        if (f.size() == 4 && f[0] == file)
            v[f[1]] = std::atoi(f[whole ? 3 : 2].c_str());
    }
    return v;
}
void write_count(const std::string &file, const std::string &editor, bool whole, int walks)
{
    const char *out = std::getenv("KV_WALK_FLOORS_OUT");
    if (!out || !*out)
        return;
    const std::string line =
        file + "\t" + editor + "\t" + (whole ? "whole" : "share") + "\t" + std::to_string(walks) + "\n";
    const int fd = ::open(out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "cannot add to %s\n", out);
    ::close(fd);
}

class ConfirmWalk : public CorpusFileTest {
protected:
    /* The walk again, with its writes noted. */
    DeepOutcome noted(const Editor &e, const Route &route) const
    {
        return run_deep(
            *scratch_, name_, [&] { ed::run_deriving(e.on_this_machine()); }, route, Saving::batch,
            [&](DeepWalk &w) {
                w.most = e.most;
                w.noting = true;
            });
    }

    /* The changes of a toggle brought back that are no side effect: an entry a rule derives from
       an entry the walk changed (the toggled one, or one derived from it) was derived again when
       its input changed, and a value the file held against that rule does not stand once one of
       its inputs changed. Every other change stays. */
    std::vector<Change> not_rederived(const Editor &e, const Route &route, const std::vector<Change> &wrong) const
    {
        static const RuleIndex rules;
        const DeepOutcome o = noted(e, route);
        std::vector<Change> v;
        for (const Change &c : wrong) {
            std::set<std::string> inputs;
            for (const auto &[entry, _] : o.walk.written())
                if (entry != c.entry)
                    inputs.insert(entry);
            if (!o.walk.written().count(c.entry) || !rules.derived_from(c.entry, inputs))
                v.push_back(c);
        }
        return v;
    }

    /* Where each changed entry was written in a walk. */
    std::string written_at(const Editor &e, const Route &route, const std::vector<Change> &wrong) const
    {
        const DeepOutcome o = noted(e, route);
        std::string s;
        for (const Change &c : wrong) {
            const auto it = o.walk.written().find(c.entry);
            s += "\n      " + c.entry + ": ";
            if (it == o.walk.written().end()) {
                s += "by the save";
                continue;
            }
            std::string steps;
            for (const Written &st : it->second) {
                const std::string one = kvtest::rtrim(st.screen) + " > " + kvtest::rtrim(st.answer);
                if (steps.find(one) == std::string::npos)
                    steps += (steps.empty() ? "" : "; ") + one;
            }
            s += steps;
        }
        return s;
    }
};

TEST(ConfirmWalkKit, NoMarkIsTheInputOfARule)
{
    /* a mark may change where a confirm changes nothing else: a rule that read one would derive
       from looking */
    const RuleIndex rules;
    for (const Mark &m : marks())
        for (const std::string &says : rules.readers(m.entry))
            ADD_FAILURE() << m.entry << " (" << m.what << ") is an input of the rule: " << says;
}

/* The walks of one editor on one file. */
struct Tally {
    int compared = 0, toggles = 0, shared_out = 0;
    std::vector<std::string> unconfirmable;
};

TEST_P(ConfirmWalk, EveryEditorLeftWithTheAnswersItShowsChangesNothingButTheMarks)
{
    const std::string file = GetParam() + ".mdfa";
    // the file as it is: a fixed point of load and save (its filing date apart)
    const Outcome base = run_walk(*scratch_, name_, [] {});
    ASSERT_TRUE(base.left && base.saved_ok) << file << ": load and save failed\n" << base.printed;
    const Records before = records_of(base.saved);
    {
        const std::vector<Change> moved = changes(records_of(kvtest::read_file(kCorpus + "/" + file)), before);
        std::string shown;
        for (const Change &c : moved)
            shown += "\n  " + describe(c);
        EXPECT_TRUE(moved.empty()) << file << " is no fixed point of load and save:" << shown;
    }
    {
        Printed quiet;
        load(*scratch_, name_);
    }
    const std::string kind = machine_kind();

    // what its generator's answers wrote
    for (const std::string &line : kvtest::lines_of(kvtest::read_file(kCorpus + "/" + GetParam() + ".records"))) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::string record = line.substr(0, line.find('\t'));
        const std::string why = line.find('\t') == std::string::npos ? "" : line.substr(line.find('\t') + 1);
        if (record[0] == '-')
            EXPECT_EQ(value_in(before, record.substr(1)), "")
                << file << " holds a record of " << record.substr(1) << " (" << why << ")";
        else
            EXPECT_EQ(value_in(before, split(record).first), split(record).second)
                << file << " does not hold " << record << " (" << why << ")";
    }

    const bool whole = whole_walk() || in_share(GetParam());
    const std::map<std::string, int> floors = floors_of(GetParam(), whole_walk());
    int walks = 0, toggles = 0, unconfirmable = 0, saved = 0, shared_out = 0;
    for (const Editor &e : editors()) {
        if (!walked(e))
            continue;
        Faults faults;
        Tally t;
        std::set<std::string> planned;
        std::deque<Route> plans = {Route{}};
        int made = 0;
        while (!plans.empty() && made < kMostWalks) {
            const Route route = plans.front();
            plans.pop_front();
            if (route.steps.size() > kShareDepth && !whole) {
                ++t.shared_out;
                continue;
            }
            ++made;
            const Saving saving = saved++ % 2 == 0 ? Saving::batch : Saving::asking;
            const DeepOutcome o = run_deep(
                *scratch_, name_, [&e] { ed::run_deriving(e.on_this_machine()); }, route, saving,
                [&e](DeepWalk &w) { w.most = e.most; });
            const DeepWalk &w = o.walk;
            const std::string name = walk_name(w);
            if (!o.loaded) {
                faults.add("the file did not load for the walk", name);
                continue;
            }
            if (route.steps.empty() && w.answers() == 0 && !refused(e.name))
                faults.add("asks nothing", name);
            /* the walk met what its route chooses in */
            if (w.diverged()) {
                faults.add("the walk did not meet the screen its plan chooses in", name);
                continue;
            }
            /* the choices it finds: each item of each screen met after the route's last choice
               (every screen met, for the defaults), other than the screen's confirming one */
            if (e.deep && !w.toggle() && route.steps.size() < kMostSteps) {
                const size_t from = route.steps.empty() ? 0 : static_cast<size_t>(route.steps.back().at);
                for (size_t i = from; i < w.log().size(); ++i) {
                    const Met &m = w.log()[i];
                    if (m.kind != ConsoleQuestion::Kind::screen)
                        continue;
                    const int confirming = m.dflt > 0 ? m.dflt : m.count;
                    for (int k = 1; k <= m.count; ++k)
                        if (k != confirming && planned.insert(item_key(m, k)).second) {
                            Route r = route;
                            for (const Step &again : w.repeats())
                                if (again.at <= static_cast<int>(i))
                                    r.steps.push_back(again);
                            r.steps.push_back({static_cast<int>(i) + 1, m.title, std::to_string(k)});
                            plans.push_back(r);
                        }
                }
            }
            if (o.unconfirmable) {
                t.unconfirmable.push_back(e.name + ", " + name);
                continue;
            }
            /* a choice of an item other than its screen's last brings that screen back */
            if (!route.steps.empty() && w.last().pick < w.last().items && !w.back_at_screen() && o.left &&
                !ends_its_screen(w.last(), w.last().pick))
                faults.add("leaves without showing the screen of its choice again", name);
            if (w.toggle())
                ++t.toggles;
            else
                ++t.compared;
            if (!o.left)
                faults.add("does not leave (stopped after " + std::to_string(e.most) +
                               " answers, then left through ENTRY COMPLETE)",
                           name);
            if (!o.saved_ok) {
                faults.add(std::string("the save (") + saving_name(saving) + ") after the walk failed", name,
                           "\n" + o.printed);
                continue;
            }
            std::vector<Change> wrong = not_allowed(changes(before, records_of(o.saved)));
            if (!wrong.empty() && w.toggle()) {
                std::erase_if(wrong, [&](const Change &c) { return set_by_the_toggle(w.last(), c); });
                if (!wrong.empty())
                    wrong = not_rederived(e, route, wrong);
            }
            if (wrong.empty())
                continue;
            std::string fault = w.toggle() ? "a toggle brought back leaves entries changed:"
                                           : "changes entries a confirm may not change:";
            for (const Change &c : wrong)
                fault += "\n      " + describe(c);
            faults.add(fault, name, faults.walks_of.count(fault) ? "" : written_at(e, route, wrong));
        }
        if (made >= kMostWalks)
            faults.add("more than " + std::to_string(kMostWalks) + " walks planned", "all");
        const int walked = t.compared + t.toggles;
        write_count(GetParam(), e.name, whole_walk(), walked);
        shared_out += t.shared_out;
        if (const auto f = floors.find(e.name); f == floors.end())
            faults.add("has no stored floor in walk_floors.txt (walked " + std::to_string(walked) + " times)", "all");
        else if (walked < f->second)
            faults.add("walked " + std::to_string(walked) + " times (" + std::to_string(t.unconfirmable.size()) +
                           " walks without a confirming answer), under its stored floor of " + std::to_string(f->second),
                       "all");
        else if (walked > f->second)
            std::printf("  %s: walked %d times, above its stored floor of %d: raise the floor in walk_floors.txt\n",
                        e.name.c_str(), walked, f->second);
        for (const auto &[fault, ws] : faults.walks_of)
            ADD_FAILURE() << file << " (" << kind << "), " << e.name << ": " << fault
                          << (faults.where[fault].empty() ? "" : "\n    written at (screen > answer):" + faults.where[fault])
                          << "\n    in the walks:" << walk::listed(ws, 8);
        walks += t.compared;
        toggles += t.toggles;
        unconfirmable += static_cast<int>(t.unconfirmable.size());
        for (const std::string &u : t.unconfirmable)
            std::printf("  no confirming answer: %s\n", u.c_str());
    }
    RecordProperty("walks", walks);
    RecordProperty("toggles", toggles);
    RecordProperty("unconfirmable", unconfirmable);
    std::printf("%s: %d walks compared and %d choices of a toggle compared; %d walks that meet a prompt without a "
                "confirming answer not compared; %d deeper routes outside the suite's share not walked\n",
                file.c_str(), walks, toggles, unconfirmable, shared_out);
}

/* The entries a look may change: the summary device it was given (C(2) its file, I(1027) the
   device). */
bool device_entry(const std::string &entry) { return entry == "C2" || entry == "I1027"; }

TEST_P(ConfirmWalk, LookingAtTheSummaryChangesNothing)
{
    const std::string file = GetParam() + ".mdfa";
    const Outcome base = run_walk(*scratch_, name_, [] {});
    ASSERT_TRUE(base.left && base.saved_ok) << file << ": load and save failed";
    const Records before = records_of(base.saved);
    {
        Printed quiet;
        load(*scratch_, name_);
    }
    const std::string kind = machine_kind();
    const std::string listing = kvtest::tmp("walk_summary.lst");
    const char *const sections[] = {"COMPLETE MDF SUMMARY",  "HEADER INFORMATION",     "WORD ADDRESS FORMATS",
                                    "G CODE SUMMARY",        "M CODE SUMMARY",         "MACHINE/CONTROL LIMITS",
                                    "MOTION PARAMETERS",     "ROTATE PARAMETERS",      "CANNED CYCLE DEFINITIONS",
                                    "COMMAND FORMATS",       "USERCM FORMATS",         "USER DEFINED TEXT OUTPUT"};
    struct Look {
        std::string what;
        std::vector<std::string> answers; /* the device, then the sections, then RETURN TO MAIN MENU */
    };
    std::vector<Look> looks;
    for (int k = 1; k <= 12; ++k)
        looks.push_back({std::string(sections[k - 1]) + " on the terminal", {"2", std::to_string(k), "13"}});
    looks.push_back({"the complete summary into a listing file", {"3", listing, "1", "13"}});
    looks.push_back({"the complete summary on the line printer", {"1", "1", "13"}});
    for (const Look &look : looks) {
        const Outcome o =
            run_walk(*scratch_, name_, [] { dsplay_(); }, false, [&](Walk &w) { w.script = look.answers; });
        ::unlink(listing.c_str());
        EXPECT_TRUE(o.left) << file << ": the summary (" << look.what << ") did not return";
        EXPECT_TRUE(!o.left || o.saved_ok) << file << ": the save after the summary (" << look.what << ") failed\n"
                                           << o.printed;
        if (!o.saved_ok)
            continue;
        std::string wrong;
        for (const Change &c : changes(before, records_of(o.saved)))
            if (!device_entry(c.entry) && !layout_entry(c.entry))
                wrong += "\n      " + describe(c);
        EXPECT_TRUE(wrong.empty()) << file << " (" << kind << "), PRINT MDF SUMMARY, " << look.what
                                   << ": changes entries:" << wrong;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ConfirmWalk, ::testing::ValuesIn(corpus()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                             std::string name = i.param;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

} // namespace
