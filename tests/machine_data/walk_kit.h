// The confirm walk's kit: a machine data file loaded and saved through the program's own load and
// filing routines, in process, with an editor run between them on scripted answers that the
// console reader takes from a source of this kit in place of standard input.
//
// A walk enters one editor (its routine, as its menu runs it), answers every question as a user
// who confirms would (an empty answer at a menu or a screen, which takes its default; the value
// shown, typed again, at a prompt that has no default) until the routine returns, and saves. Its
// plan may choose items of the screens it meets first: item k of the editor's first screen, then
// item j of one of the other screens that this choice opens (a sub-editor), each chosen once;
// every other question gets its confirming answer. A walk that does not leave within kMostAnswers
// answers is stopped (the source throws through the editor) and counted as a failure of its own.
//
// What the program prints goes into a buffer of the kit while a walk runs (stdout is a memory
// stream), so that a source sees the text of the question it answers and a failure can show the
// last screens.
#ifndef TESTS_MACHINE_DATA_WALK_KIT_H
#define TESTS_MACHINE_DATA_WALK_KIT_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/derived.h"
#include "machine_data/editors/editors.h"
#include "machine_data/model/filing.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/session.h"
#include "pass_fixture.h"
#include "tools/kv_test_support.h"
#include "tools/zarv_kit.h"

namespace walk {

/* The most answers a walk may take before it counts as not leaving. The longest walk that
   leaves takes far fewer (see the walk test's figures). */
constexpr int kMostAnswers = 600;

// ---- printed text ---------------------------------------------------------------------------

/* While alive, stdout writes into text (and nothing reaches the terminal). */
class Printed {
public:
    Printed()
    {
        std::fflush(stdout);
        saved_ = stdout;
        cookie_io_functions_t io{};
        io.write = [](void *c, const char *b, size_t n) -> ssize_t {
            static_cast<std::string *>(c)->append(b, n);
            return static_cast<ssize_t>(n);
        };
        stream_ = fopencookie(&text, "w", io);
        stdout = stream_;
    }
    ~Printed()
    {
        std::fflush(stdout);
        stdout = saved_;
        std::fclose(stream_);
    }
    Printed(const Printed &) = delete;
    Printed &operator=(const Printed &) = delete;
    std::string text;

private:
    FILE *saved_ = nullptr;
    FILE *stream_ = nullptr;
};

// ---- records ----------------------------------------------------------------------------------

/* The records of an ASCII machine data file: entry ("I1027", "C2", the header "C0") to value. */
using Records = std::map<std::string, std::string>;

inline Records records_of(const std::string &text)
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

/* The listing layout that filing derives from the data (group validities among them), as
   kvtest::layout_record names it. */
inline bool layout_entry(const std::string &entry) { return kvtest::layout_record(entry + ",x"); }

/* One entry that differs between two saves: its value before and after ("" when the file does
   not hold it: the entry is at its default). */
struct Change {
    std::string entry, before, after;
};

inline std::string shown_value(const std::string &v) { return v.empty() ? "(default)" : v; }
inline std::string describe(const Change &c)
{
    return c.entry + " " + shown_value(c.before) + " -> " + shown_value(c.after);
}

/* The entries whose records differ, the filing date C(112) left out. */
inline std::vector<Change> changes(const Records &before, const Records &after)
{
    std::vector<Change> v;
    auto value = [](const Records &r, const std::string &e) {
        const auto it = r.find(e);
        return it == r.end() ? std::string() : it->second;
    };
    std::vector<std::string> entries;
    for (const auto &[e, _] : before)
        entries.push_back(e);
    for (const auto &[e, _] : after)
        if (!before.count(e))
            entries.push_back(e);
    for (const std::string &e : entries)
        if (e != "C112" && value(before, e) != value(after, e))
            v.push_back({e, value(before, e), value(after, e)});
    std::sort(v.begin(), v.end(), [](const Change &a, const Change &b) {
        if (a.entry[0] != b.entry[0])
            return a.entry[0] < b.entry[0];
        return std::atoi(a.entry.c_str() + 1) < std::atoi(b.entry.c_str() + 1);
    });
    return v;
}

/* The entry of a change as array letter and number. */
inline char array_of(const std::string &entry) { return entry[0]; }
inline int number_of(const std::string &entry) { return std::atoi(entry.c_str() + 1); }

// ---- files -------------------------------------------------------------------------------------

/* The files of a folder with the extension, sorted by name. */
inline std::vector<std::string> files_in(const std::string &dir, const std::string &ext)
{
    std::vector<std::string> v;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
                v.push_back(n.substr(0, n.size() - ext.size()));
        }
        closedir(d);
    }
    std::sort(v.begin(), v.end());
    return v;
}

/* The machine kind of the working data, in words. */
inline std::string machine_kind()
{
    using namespace md::names;
    using md::I;
    if (is_production_centre())
        return "production centre";
    switch (I(kMachineType)) {
    case kLathe:
        return I(1166) != 0 ? "merging lathe" : "lathe";
    case kMill:
        return "mill";
    case kPunch:
        return "punch";
    case kWireEdm:
        return I(1709) == 2 ? "4-axis wire EDM" : "2-axis wire EDM";
    default:
        return "machine type " + std::to_string(I(kMachineType));
    }
}

// ---- the answer source -------------------------------------------------------------------------

/* Thrown by the source when a walk takes more answers than it may. */
struct DoesNotLeave {};
/* Thrown by the source at a question that has no confirming answer: a text prompt that refuses
   an empty answer while it shows a blank value (the shown value cannot be given back). */
struct NoConfirmingAnswer {};

/* The items text of a menu or screen: what tells one screen from another (titles may show
   values). */
inline std::string items_of(const ConsoleQuestion &q)
{
    if (!q.table || q.width <= 0 || q.items <= 0)
        return {};
    return std::string(q.table + q.width, static_cast<size_t>(q.items) * static_cast<size_t>(q.width));
}
inline std::string title_of(const ConsoleQuestion &q)
{
    if (!q.table || q.width <= 0)
        return {};
    return kvtest::rtrim(std::string(q.table, static_cast<size_t>(q.width)));
}
inline std::string item_text(const ConsoleQuestion &q, int k)
{
    if (!q.table || q.width <= 0 || k < 1 || k > q.items)
        return {};
    return kvtest::rtrim(std::string(q.table + static_cast<size_t>(k) * static_cast<size_t>(q.width),
                                     static_cast<size_t>(q.width)));
}

/* The confirming answer to a question: an empty line at a menu or a screen (its default), and at
   a screen without a default its last item (ENTRY COMPLETE); the value shown at a prompt. */
inline std::string confirming(const ConsoleQuestion &q)
{
    using K = ConsoleQuestion::Kind;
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

/* One answer as the walk gave it. */
struct Answer {
    ConsoleQuestion::Kind kind;
    std::string title;  /* menu, screen: its title; prompt: its question */
    std::string answer; /* the line given */
    std::string chosen; /* menu, screen: the text of the item the answer takes */
};

/* What a walk does at the screens it meets first: the item chosen at the editor's first screen
   (0: none), and the item chosen at one of the other screens that choice opens (0: none). */
struct Plan {
    int item = 0;
    int sub_screen = 0; /* which of the other screens that the choice opens (0 the first met) */
    int sub_item = 0;
};

/* The value a screen shows for item k ("" when it shows none). */
inline std::string status_of(const ConsoleQuestion &q, int k)
{
    if (!q.status || q.status_width <= 0 || k < 1 || k >= q.items)
        return {};
    return std::string(q.status + static_cast<size_t>(k - 1) * static_cast<size_t>(q.status_width),
                       static_cast<size_t>(q.status_width));
}

/* A screen the plan chooses an item of: the screen (its items text) once met, what it showed
   for the item before, and whether the choice may have been a toggle (the screen showed again
   with no question between). */
struct Level {
    std::optional<std::string> screen;
    int items = 0, dflt = 0;
    std::string title;
    std::string chosen; /* the text of the item chosen */
    std::string shown;
    bool toggled = false; /* chosen, and no question asked since */
    bool flipped = false; /* the choice changed what the screen shows for the item */
};

/* The state of the walk under way (the source is a plain function). */
struct Walk {
    Plan plan;
    int answers = 0;
    int most = kMostAnswers;
    Level first, sub;
    /* the other screens met after the plan's choice, before the first screen showed again: their
       titles, item counts and defaults, in the order met */
    std::vector<Level> opened;
    int first_choice = 0; /* the item chosen at the first screen, by the plan or by default */
    bool back_at_first = false; /* after the plan's choice the first screen showed again */
    bool leaving = false;       /* past its answers, leaving through ENTRY COMPLETE */
    /* answers given first, before the plan and the confirming answers */
    std::vector<std::string> script;
    size_t next_scripted = 0;
    /* answers given in place of the confirming one, by the number of the answer (1 the first) */
    std::map<int, std::string> at;
    /* the defaults taken at each screen (its items and the default) */
    std::set<std::string> defaults_taken;
    /* a choice of the plan was a toggle: a change, so the walk is no confirmation */
    bool toggle() const { return first.flipped || sub.flipped; }
    std::vector<Answer> log;
    bool keep_log = false;
    /* called before each answer (the entry map's hook): the question, the answer about to be
       given */
    std::function<void(const ConsoleQuestion &, const std::string &)> before_answer;
};
inline Walk *current = nullptr;

inline std::string chosen_item(const ConsoleQuestion &q, const std::string &answer)
{
    int k = answer.empty() ? q.dflt : std::atoi(answer.c_str());
    return item_text(q, k);
}

/* Items that switch a setting on and then ask its value, and switch it off when chosen again
   (with no question): chosen while they show NOT USED they are a toggle too, though a question
   follows (a rotary axis's rounding error, L(839 + a) with R(1261 + a)). */
constexpr const char *kSwitchedOnByChoice[] = {"MAXIMUM ALLOWABLE ERROR IN DEGREE ROUNDING"};

inline bool switched_on(const std::string &item, const std::string &shown)
{
    std::string v = kvtest::rtrim(shown);
    v.erase(0, v.find_first_not_of(' '));
    return v == "NOT USED" &&
           std::any_of(std::begin(kSwitchedOnByChoice), std::end(kSwitchedOnByChoice),
                       [&](const char *t) { return item == t; });
}

/* The plan's answer at a screen of its level, met for the first time: the item chosen (none:
   the confirming answer). */
inline void meet(Level &l, const ConsoleQuestion &q, const std::string &items, int pick, std::string &line)
{
    l.screen = items;
    l.items = q.items;
    l.dflt = q.dflt;
    l.title = title_of(q);
    if (pick > 0) {
        l.chosen = item_text(q, pick);
        l.shown = status_of(q, pick);
        l.toggled = true;
        l.flipped = switched_on(l.chosen, l.shown);
        line = std::to_string(pick);
    }
}

/* The screen shows again right after the choice, no question between: when what it shows for
   the item changed, the item was a toggle, and choosing it was a change, not a confirmation
   (the walk does not count). */
inline void again(Level &l, const ConsoleQuestion &q, int pick)
{
    l.toggled = false;
    l.flipped = l.flipped || status_of(q, pick) != l.shown;
}

inline bool source(const ConsoleQuestion &q, std::string &line)
{
    Walk &w = *current;
    if (++w.answers > 2 * w.most)
        throw DoesNotLeave{};
    line = confirming(q);
    if (const auto it = w.at.find(w.answers); it != w.at.end()) {
        line = it->second;
    } else if (w.next_scripted < w.script.size()) {
        line = w.script[w.next_scripted++];
    } else if (w.answers > w.most) {
        /* past its answers: left through the last item of every screen (ENTRY COMPLETE), so that
           what the walk changed can still be told */
        w.leaving = true;
        if (q.kind == ConsoleQuestion::Kind::screen && q.items > 0)
            line = std::to_string(q.items);
    } else if (q.kind == ConsoleQuestion::Kind::text && line.empty()) {
        throw NoConfirmingAnswer{};
    } else if (q.kind == ConsoleQuestion::Kind::screen) {
        const std::string items = items_of(q);
        /* a screen is told from another by its title (its items may depend on its values) */
        const std::string title = title_of(q);
        if (!w.first.screen) {
            meet(w.first, q, items, w.plan.item, line);
            /* the defaults choose the screen's default item: what it opens is walked the same way */
            w.first_choice = w.plan.item > 0 ? w.plan.item : q.dflt;
        } else if (w.first.toggled && title == w.first.title) {
            again(w.first, q, w.plan.item);
            w.back_at_first = true;
        } else if (w.first_choice > 0 && !w.back_at_first) {
            if (title == w.first.title) {
                w.back_at_first = true;
            } else {
                int at = 0;
                while (at < static_cast<int>(w.opened.size()) && w.opened[static_cast<size_t>(at)].title != title)
                    ++at;
                if (at == static_cast<int>(w.opened.size())) {
                    Level l;
                    meet(l, q, items, 0, line);
                    w.opened.push_back(l);
                }
                if (at == w.plan.sub_screen) {
                    if (!w.sub.screen)
                        meet(w.sub, q, items, w.plan.sub_item, line);
                    else if (w.sub.toggled && title == w.sub.title)
                        again(w.sub, q, w.plan.sub_item);
                }
            }
        }
    } else {
        w.first.toggled = w.sub.toggled = false;
    }
    /* a screen whose default takes an item it has taken before in this walk (it repeats the last
       choice, or pages back and forth) is left through its last item, ENTRY COMPLETE */
    if (q.kind == ConsoleQuestion::Kind::screen && line.empty() && q.dflt > 0 && q.dflt < q.items &&
        !w.defaults_taken.insert(items_of(q) + "#" + std::to_string(q.dflt)).second)
        line = std::to_string(q.items);
    if (w.before_answer)
        w.before_answer(q, line);
    if (w.keep_log) {
        const bool selection =
            q.kind == ConsoleQuestion::Kind::screen || q.kind == ConsoleQuestion::Kind::menu;
        w.log.push_back({q.kind, selection ? title_of(q) : kvtest::rtrim(std::string(q.question)), line,
                         selection ? chosen_item(q, line) : std::string()});
    }
    return true;
}

/* Answers every question with its confirming answer (a load's units question, say). */
inline bool confirm_all(const ConsoleQuestion &q, std::string &line)
{
    line = confirming(q);
    return true;
}

/* Sets the source for its lifetime (the end of the input, which the source never reaches, ends
   the test program). */
class Answering {
public:
    explicit Answering(console_source_fn_t s) { previous_ = console_set_answer_source(s); }
    ~Answering() { console_set_answer_source(previous_); }
    Answering(const Answering &) = delete;
    Answering &operator=(const Answering &) = delete;

private:
    console_source_fn_t previous_;
};

// ---- load, run, save ---------------------------------------------------------------------------

/* What the session loop does before it opens a file. */
inline void fresh_pass()
{
    int32_t mode = 0;
    intdat_(&mode);
    md::Field v = md::C(md::names::kProgramVersionText);
    vernum_(v.p, v.w);
    intchr_();
    intmdf_();
    md::set_ascii_name("");
    md::set_binary_name("");
}

/* The folders a file is walked in: the file is loaded from "in" and saved into "out" under its
   own name, so that the name filing stores (C(6)) is the one the load stored. They lie in memory
   (/dev/shm) where that can be written: a save makes its file durable (fsync), which on a disk
   costs more than the rest of a walk. A walk that prints (the maintenance dump to the line
   printer) hands its file to a print queue: a fake lp first on PATH takes every job, so that
   the print files are removed as after a print. Everything is removed at the end. */
class Scratch {
public:
    Scratch()
    {
        char shm[] = "/dev/shm/kvwalk.XXXXXX";
        root_ = ::mkdtemp(shm) ? shm : kvtest::make_dir("walk");
        for (const char *sub : {"/in", "/out", "/bin"})
            ::mkdir((root_ + sub).c_str(), 0700);
        kvtest::write_file(root_ + "/bin/lp", "#!/bin/sh\nexit 0\n");
        ::chmod((root_ + "/bin/lp").c_str(), 0700);
        const char *path = std::getenv("PATH");
        path_ = path ? path : "";
        ::setenv("PATH", (root_ + "/bin:" + path_).c_str(), 1);
        char here[4096];
        cwd_ = ::getcwd(here, sizeof here) ? here : ".";
    }
    ~Scratch()
    {
        if (::chdir(cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << cwd_;
        ::setenv("PATH", path_.c_str(), 1);
        for (const char *sub : {"/in", "/out", "/bin"}) {
            const std::string d = root_ + sub;
            if (DIR *dir = opendir(d.c_str())) {
                while (dirent *e = readdir(dir))
                    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                        ::unlink((d + "/" + e->d_name).c_str());
                closedir(dir);
            }
            ::rmdir(d.c_str());
        }
        ::rmdir(root_.c_str());
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    /* Puts the file (a path) into "in"; its bare name. */
    std::string take(const std::string &path)
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        kvtest::write_file(root_ + "/in/" + name, kvtest::read_file(path));
        return name;
    }
    void to_in() const { go(root_ + "/in"); }
    void to_out() const { go(root_ + "/out"); }

private:
    static void go(const std::string &d)
    {
        if (::chdir(d.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << d;
    }
    std::string root_, cwd_, path_;
};
inline Scratch *scratch = nullptr;

/* Loads the file of "in" (its bare name) as zarv does for a file named on its command line
   (edit, the units as loaded); false when the load failed. */
inline bool load(const std::string &name)
{
    fresh_pass();
    scratch->to_in();
    Answering a(confirm_all);
    int32_t sel = 0, status = 0;
    std::string fixed = kvtest::pad(name, 132);
    getmdf_(&sel, &status, fixed.data(), 132);
    return status == 0 && sel == 1;
}

/* Saves the working data as a batch save does, into "out" under the name; its text ("" when the
   save failed). */
inline std::string save(const std::string &name)
{
    scratch->to_out();
    int32_t mode = -1, cont = 1;
    std::string fixed = kvtest::pad(name, 132);
    flemdf_(&mode, fixed.data(), &cont, 132);
    if (filing_last_status() != 0)
        return {};
    std::string text = kvtest::read_file(name);
    ::unlink(name.c_str());
    return text;
}

/* How one walk ended. */
struct Outcome {
    bool left = true;   /* the routine returned within the answers it may take */
    bool unconfirmable = false; /* stopped at a question that has no confirming answer */
    std::string saved;  /* the saved text ("" when the walk had to be stopped) */
    Walk walk;          /* the walk's record */
    std::string printed; /* what the program printed (the tail, when asked) */
};

/* Loads the file, runs the routine on the plan's answers, saves. */
inline Outcome run_walk(const std::string &name, const std::function<void()> &routine, const Plan &plan,
                        bool keep_log = false, std::function<void(Walk &)> setup = {})
{
    Outcome o;
    Printed printed;
    if (!load(name)) {
        o.left = false;
        o.printed = printed.text;
        return o;
    }
    o.walk.plan = plan;
    o.walk.keep_log = keep_log;
    if (setup)
        setup(o.walk);
    current = &o.walk;
    bool stopped = false;
    {
        Answering a(source);
        try {
            routine();
        } catch (const DoesNotLeave &) {
            stopped = true;
        } catch (const NoConfirmingAnswer &) {
            stopped = o.unconfirmable = true;
        }
    }
    current = nullptr;
    o.left = !stopped && !o.walk.leaving;
    if (!stopped)
        o.saved = save(name);
    if (keep_log || !o.left)
        o.printed = printed.text.size() > 6000 ? printed.text.substr(printed.text.size() - 6000) : printed.text;
    return o;
}

// ---- the arrays between answers ------------------------------------------------------------------

/* A copy of the working arrays, to tell which entries an answer changed. */
struct Arrays {
    md_icomon_t i;
    md_rcomon_t r;
    md_mcomon_t m;
    md_lcomon_t l;
    md_ccomon_t c;
    static Arrays now()
    {
        Arrays a;
        std::memcpy(&a.i, &icomon_, sizeof a.i);
        std::memcpy(&a.r, &rcomon_, sizeof a.r);
        std::memcpy(&a.m, &mcomon_, sizeof a.m);
        std::memcpy(&a.l, &lcomon_, sizeof a.l);
        std::memcpy(&a.c, &ccomon_, sizeof a.c);
        return a;
    }
};

/* The entries that differ between two copies ("I3717", "C30", ...), in array order. */
inline std::vector<std::string> changed_entries(const Arrays &a, const Arrays &b)
{
    std::vector<std::string> v;
    for (int n = 1; n <= MD_NI; ++n)
        if (a.i.i[n - 1] != b.i.i[n - 1])
            v.push_back("I" + std::to_string(n));
    for (int n = 1; n <= MD_NR; ++n)
        if (std::memcmp(&a.r.r[n - 1], &b.r.r[n - 1], sizeof(double)) != 0)
            v.push_back("R" + std::to_string(n));
    for (int n = 1; n <= MD_NM; ++n)
        if (std::memcmp(&a.m.m[n - 1], &b.m.m[n - 1], sizeof(double)) != 0)
            v.push_back("M" + std::to_string(n));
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

/* Which answer of a walk wrote each entry: the working arrays are compared before each answer
   with the copy taken before the one before, and the entries that differ are put to the answer
   given last (to "entering" before the first). */
struct Writes {
    struct Step {
        std::string screen; /* the title of the menu or screen, or the prompt's question */
        std::string answer; /* the item chosen (its text) or the value typed */
    };
    /* each entry written, with every step that wrote it */
    std::map<std::string, std::vector<Step>> by_entry;

    void start() { last_ = Arrays::now(), step_ = {"entering", ""}; }
    /* Before an answer: what the previous answer wrote; the answer becomes the step. */
    void before(const ConsoleQuestion &q, const std::string &line)
    {
        note();
        const bool selection = q.kind == ConsoleQuestion::Kind::screen || q.kind == ConsoleQuestion::Kind::menu;
        if (selection)
            step_ = {title_of(q), chosen_item(q, line)};
        else
            step_ = {kvtest::rtrim(std::string(q.question)), line};
    }
    /* After the routine returned: what the last answer wrote. */
    void finish() { note(); }

private:
    void note()
    {
        Arrays now = Arrays::now();
        for (const std::string &e : changed_entries(last_, now))
            by_entry[e].push_back(step_);
        last_ = std::move(now);
    }
    Arrays last_;
    Step step_;
};

// ---- the editors walked ----------------------------------------------------------------------

/* An editor the walk enters, as its menu runs it: its name, its routine (and a wire EDM's own
   routine, when the menu runs another there) and the most answers a walk of it may take. */
struct Editor {
    std::string name;
    ed::Routine routine;
    ed::Routine wire_edm = nullptr;
    int most = kMostAnswers;
    bool deep = true; /* the screens that its first screen's items open are walked too */
    /* The routine the menu runs on the machine of the working data. */
    ed::Routine on_this_machine() const
    {
        return wire_edm && md::names::is_wire_edm() ? wire_edm : routine;
    }
};

/* Every editor of the edit menu (the summary and the renaming aside: they are no editors of the
   data; the postprocessor command menu as a whole, its validation summary and each of its
   commands. The command menu left with its defaults runs every command in turn. */
inline std::vector<Editor> editors()
{
    std::vector<Editor> v;
    const auto menu = ed::edit_menu();
    for (size_t i = 0; i < menu.size(); ++i) {
        const ed::Routine r = menu[i].run;
        if (r == dsplay_ || r == nammdf_)
            continue;
        const std::string text = i == 0 ? "MACHINE TOOL TYPE" : std::string(menu[i].text);
        /* the command menu's own walk runs every command in a row; each is walked on its own */
        v.push_back({text, r, nullptr, r == commds_ ? 40 * kMostAnswers : kMostAnswers, r != commds_});
    }
    v.push_back({"POSTPROCESSOR COMMAND VALIDATION SUMMARY", mjrwrd_});
    for (const ed::Offered &c : ed::command_menu())
        v.push_back({"command " + std::string(c.text), c.run, c.wire_edm});
    return v;
}

} // namespace walk

#endif
