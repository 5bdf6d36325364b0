// The confirm walk: every editor of the edit menu and every postprocessor command, entered on each
// file of the corpus (filled-in machine data files of every machine kind, each with the choices a
// user made against what the editors derive, and some with values no screen produces,
// tests/machine_data/data/corpus, made by its generator) and left with the answers it shows,
// changes nothing but the marks that a screen was seen; and looking (each section of the summary,
// on the terminal and into a file) changes nothing.
//
// A walk loads the file through the program's own load, runs the editor as its menu does on
// scripted answers (walk/answers.h), saves through the program's own filing and compares the
// records with a save of the same file without the walk. The walks of an editor: its defaults (an
// empty answer at every menu and screen, the value shown typed again at a prompt that has none);
// each item of its first screen chosen once, then its defaults; and each item of each screen that
// such a choice opens (a sub-editor, as the user reaches it) chosen once. A choice that flips a
// toggle (the item shows another value, and choosing it again brings its value back) is a change,
// so that walk is not compared. The listing layout that filing derives from the data (group
// validities among them) follows any change and is not compared.
//
// Every walk must save. The walks of an editor must reach the floor: one walk for each item of its
// first screen, and one for each item of each screen a choice of it opens, each of which met the
// screens its plan chooses in; a choice of an item of the first screen other than its last
// (ENTRY COMPLETE) must bring the first screen back; and an editor asks at least one question,
// unless it refuses the machine kind. So an editor that leaves early, or a plan that no longer
// finds its screens, fails rather than walking less.
//
// Before its walks, each file is checked to be a fixed point of load and save (its filing date
// apart) and to hold the records that its generator's answers were meant to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "machine_data/editors/consist.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"
#include "pass_fixture.h"
#include "walk/records.h"
#include "walk/run.h"

namespace {

using namespace walk;

const std::string kCorpus = kvtest::data_file("corpus");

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

/* A walk's name in a report: defaults, or the items chosen with their texts. */
std::string walk_name(const Plan &p, const Walk &w)
{
    if (p.item == 0)
        return "defaults";
    std::string s = "item " + std::to_string(p.item) + " (" + w.first().chosen + ")";
    if (w.first().after.size() > 1)
        s += " chosen " + std::to_string(w.first().after.size()) + " times";
    if (p.sub_item)
        s += " then item " + std::to_string(p.sub_item) + " (" + w.sub().chosen + ") of " + kvtest::rtrim(w.sub().title);
    if (w.sub().after.size() > 1)
        s += " chosen " + std::to_string(w.sub().after.size()) + " times";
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

std::string listed(const std::vector<std::string> &walks)
{
    std::string s;
    for (size_t i = 0; i < walks.size() && i < 8; ++i)
        s += "\n      " + walks[i];
    if (walks.size() > 8)
        s += "\n      and " + std::to_string(walks.size() - 8) + " more";
    return s;
}

/* The marks that a screen was seen: the only entries a confirm may change. */
struct Mark {
    const char *entry;
    const char *what;
};
constexpr Mark kMarks[] = {
    {"L697", "FEDRAT: the miscellaneous screen was answered"},
    {"L742", "circular interpolation: the YZ plane's parameters were looked at"},
    {"L743", "circular interpolation: the ZX plane's parameters were looked at"},
    {"L744", "circular interpolation: the XY plane's parameters were looked at"},
};
bool mark(const std::string &entry)
{
    return std::any_of(std::begin(kMarks), std::end(kMarks), [&](const Mark &m) { return entry == m.entry; });
}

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

/* The screens that end when their last item before ENTRY COMPLETE has been edited, instead of
   showing again: USERCM's pages, where finishing the page's last word ends the page. */
constexpr std::pair<const char *, int> kPagesEndedByTheirLastItem[] = {
    {"USER COMMAND VOCABULARY WORDS 1 THRU 13", 13}, {"USER COMMAND VOCABULARY WORDS 14 THRU 25", 12}};
bool ends_its_screen(const walk::Level &screen, int item)
{
    return std::any_of(std::begin(kPagesEndedByTheirLastItem), std::end(kPagesEndedByTheirLastItem),
                       [&](const auto &p) { return screen.title == p.first && item == p.second; });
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

class ConfirmWalk : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        int status = 0;
        fm1900_(&status);
        ASSERT_EQ(status, 0);
        xconv_set_clock(md_test::fixed_clock);
        for (const char *v : {"KVII_RVX_REV_HISTORY", "KVII_MDF_DIR"})
            ::unsetenv(v);
        scratch_ = std::make_unique<Scratch>(kvtest::tmp_dir());
        name_ = scratch_->take(kCorpus + "/" + GetParam() + ".mdfa");
    }
    void TearDown() override { scratch_.reset(); }

    /* Where each changed entry was written in a walk: the walk again, with its writes recorded. */
    std::string written_at(const Editor &e, const Plan &plan, const std::vector<Change> &wrong) const
    {
        Writes rec;
        run_walk(
            *scratch_, name_, [&] { rec.start(), ed::run_deriving(e.on_this_machine()), rec.finish(); }, plan, false,
            [&](Walk &w) {
                w.most = e.most;
                w.before_answer = [&](const ConsoleQuestion &q, const std::string &line) { rec.before(q, line); };
            });
        std::string s;
        for (const Change &c : wrong) {
            const auto it = rec.by_entry().find(c.entry);
            s += "\n      " + c.entry + ": ";
            if (it == rec.by_entry().end()) {
                s += "by the save";
                continue;
            }
            std::string steps;
            for (const Writes::Step &st : it->second) {
                const std::string one = kvtest::rtrim(st.screen) + " > " + kvtest::rtrim(st.answer);
                if (steps.find(one) == std::string::npos)
                    steps += (steps.empty() ? "" : "; ") + one;
            }
            s += steps;
        }
        return s;
    }

    std::unique_ptr<Scratch> scratch_;
    std::string name_;
};

/* The walks of one editor on one file, and their count against the floor. */
struct Tally {
    int compared = 0, toggles = 0, floor = 0;
    std::vector<std::string> unconfirmable;
};

TEST_P(ConfirmWalk, EveryEditorLeftWithTheAnswersItShowsChangesNothingButTheMarks)
{
    const std::string file = GetParam() + ".mdfa";
    // the file as it is: a fixed point of load and save (its filing date apart)
    const Outcome base = run_walk(*scratch_, name_, [] {}, {});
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

    int walks = 0, toggles = 0, unconfirmable = 0;
    for (const Editor &e : editors()) {
        Faults faults;
        Tally t;
        std::vector<Plan> plans = {{}};
        for (size_t p = 0; p < plans.size(); ++p) {
            const Plan plan = plans[p];
            const Outcome o = run_walk(
                *scratch_, name_, [&e] { ed::run_deriving(e.on_this_machine()); }, plan, false,
                [&e](Walk &w) { w.most = e.most; });
            const Walk &w = o.walk;
            const std::string name = walk_name(plan, w);
            if (!o.loaded) {
                faults.add("the file did not load for the walk", name);
                continue;
            }
            /* the floor: each item of the first screen, and each item of each screen that a
               choice of it opens */
            if (plan.item == 0) {
                if (w.answers() == 0 && !refused(e.name))
                    faults.add("asks nothing", name);
                t.floor += std::max(w.first().items, 1);
                for (int k = 1; k <= w.first().items; ++k)
                    if (k != w.first().dflt)
                        plans.push_back({k, 0});
            }
            if (e.deep && w.first_choice() > 0 && plan.sub_item == 0 && !w.toggle()) {
                for (size_t s = 0; s < w.opened().size(); ++s) {
                    t.floor += w.opened()[s].items - (w.opened()[s].dflt > 0 ? 1 : 0);
                    for (int j = 1; j <= w.opened()[s].items; ++j)
                        if (j != w.opened()[s].dflt)
                            plans.push_back({w.first_choice(), static_cast<int>(s), j});
                }
            }
            if (o.unconfirmable) {
                t.unconfirmable.push_back(e.name + ", " + name);
                continue;
            }
            /* the walk met what its plan chooses in, and its choice of a first screen item other
               than the last brought that screen back */
            const bool met = (plan.item == 0 || w.first().pick > 0) && (plan.sub_item == 0 || w.sub().pick > 0);
            if (!met)
                faults.add("the walk did not meet the screen its plan chooses in", name);
            else if (plan.item > 0 && plan.item < w.first().items && !w.back_at_first() && o.left &&
                     !ends_its_screen(w.first(), plan.item))
                faults.add("leaves without showing its first screen again after the choice", name);
            if (w.toggle()) {
                ++t.toggles;
                continue;
            }
            if (met)
                ++t.compared;
            if (!o.left)
                faults.add("does not leave (stopped after " + std::to_string(e.most) +
                               " answers, then left through ENTRY COMPLETE)",
                           name);
            if (!o.saved_ok) {
                faults.add("the save after the walk failed", name, "\n" + o.printed);
                continue;
            }
            const std::vector<Change> wrong = not_allowed(changes(before, records_of(o.saved)));
            if (wrong.empty())
                continue;
            std::string fault = "changes entries a confirm may not change:";
            for (const Change &c : wrong)
                fault += "\n      " + describe(c);
            faults.add(fault, name, faults.walks_of.count(fault) ? "" : written_at(e, plan, wrong));
        }
        if (t.compared + t.toggles + static_cast<int>(t.unconfirmable.size()) < t.floor)
            faults.add("walked " + std::to_string(t.compared + t.toggles) + " times, " +
                           std::to_string(t.unconfirmable.size()) + " walks without a confirming answer, under its floor of " +
                           std::to_string(t.floor),
                       "all");
        for (const auto &[fault, ws] : faults.walks_of)
            ADD_FAILURE() << file << " (" << kind << "), " << e.name << ": " << fault
                          << (faults.where[fault].empty() ? "" : "\n    written at (screen > answer):" + faults.where[fault])
                          << "\n    in the walks:" << listed(ws);
        walks += t.compared;
        toggles += t.toggles;
        unconfirmable += static_cast<int>(t.unconfirmable.size());
        for (const std::string &u : t.unconfirmable)
            std::printf("  no confirming answer: %s\n", u.c_str());
    }
    RecordProperty("walks", walks);
    RecordProperty("toggles", toggles);
    RecordProperty("unconfirmable", unconfirmable);
    std::printf("%s: %d walks compared; %d choices of a toggle and %d walks that meet a prompt without a "
                "confirming answer not compared\n",
                file.c_str(), walks, toggles, unconfirmable);
}

/* The entries a look may change: the summary device it was given (C(2) its file, I(1027) the
   device). */
bool device_entry(const std::string &entry) { return entry == "C2" || entry == "I1027"; }

TEST_P(ConfirmWalk, LookingAtTheSummaryChangesNothing)
{
    const std::string file = GetParam() + ".mdfa";
    const Outcome base = run_walk(*scratch_, name_, [] {}, {});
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
            run_walk(*scratch_, name_, [] { dsplay_(); }, {}, false, [&](Walk &w) { w.script = look.answers; });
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
