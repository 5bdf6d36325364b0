// The answer walk: every editor of the edit menu and every postprocessor command, entered on each
// file of the corpus (tests/machine_data/data/corpus) and on its variant with the user's choices
// (chosen/), with ONE of its questions answered with another legal value and every other question
// confirmed, then saved; what the answer changes must be what it stores and what the rules derive
// from it, and nothing else.
//
// The questions answered: each item of each screen an editor shows, at every depth (its first
// screen, each screen a choice opens, and the screens those open: a breadth-first plan over the
// screens met, each item once), and each menu or prompt that no choice asks (a command's validity
// asked on entering, a question asked when a screen is left). An item is chosen and the first
// question it asks is answered otherwise (walk/deep.h, other_answer: the next choice of a menu
// after its marked default, a number changed by one, a text by one character); an item that asks
// nothing (a switch) is answered by the choice. An answer that changes nothing is given again with
// the next other value, a few times. A choice that opens another screen answers nothing: the
// screens it opens are planned. Every walk saves, half of them through the batch save, half
// through the edit menu's FILE/TERMINATE.
//
// Each answer holds the rules back from the moment it is given until the next question (or until
// the format or code editor it was given in is left: deep.h), so that the walk tells:
//  A  the entries the answer wrote;
//  D  the entries the rules derived once released.
// The checks:
//  a. the walk changes nothing before the answer, nothing while the rules wait, nothing after the
//     answer step (the marks that a screen was seen apart), and the save writes no entry the walk
//     did not change;
//  b. every entry of D is the entry of a rule (ed::rules(), Rule::what) one of whose inputs changed
//     (in A or D): else "written by no rule" or "derived without a changed input"; and one that the
//     changed inputs move: the rule run again with those inputs at their values before the answer
//     derives another value (else its inputs are broader than its formula);
//  c. an entry of A that some rule derives on the file (its condition holds) was written by the
//     answer itself: allowed only where the question answered sets that entry directly (kDirect);
//     else "a derived entry written by the answer, not by its rule";
//  d. on a chosen variant, every choice the variant made (chosen/STEM.records against STEM.records)
//     that the walk changed is in A (by c) or in D (by b).
// The faults are reported by file, editor and fault, each with its entry, where it was written and
// the walks that showed it.
//
// The whole walk takes its time (see test_answer_walk.cmake): the suite runs a fixed share, one
// file of each machine kind with the user's choices (walk/run.h, share()), and
// scripts/walk_faults.py every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"
#include "pass_fixture.h"
#include "walk/corpus_file.h"
#include "walk/deep.h"
#include "walk/held.h"
#include "walk/records.h"
#include "walk/rules.h"
#include "walk/run.h"

namespace {

using namespace walk;
using K = ConsoleQuestion::Kind;

const std::string kCorpus = corpus_dir();

/* The corpus files, and their variants with the user's choices (chosen/STEM): the suite's share
   (walk/run.h), and the rest. */
std::vector<std::string> corpus(bool shared)
{
    std::vector<std::string> v;
    for (const std::string &stem : files_in(kCorpus, ".mdfa"))
        if (in_share(stem) == shared)
            v.push_back(stem);
    for (const std::string &stem : files_in(kCorpus + "/chosen", ".mdfa"))
        if (in_share("chosen/" + stem) == shared)
            v.push_back("chosen/" + stem);
    return v;
}

/* The bounds of the plan of one editor: the most answers a route gives before its target, the
   most walks, and the most other values given to one question that an answer left unchanged. */
constexpr size_t kMostSteps = 8;
constexpr int kMostWalks = 3000;
constexpr int kMostVariants = 3;
constexpr int kMostMenuVariants = 8;
/* A screen that lists entries each of which opens the same editor (the output validation's code
   pages, say): once kSameEditor of its items have opened an editor whose items were all planned
   already, its other items are not walked (each would open that editor again). */
constexpr int kSameEditor = 3;

// ---- the questions that set a derived entry directly ------------------------------------------

/* The answer, as the checks see it. */
struct AnswerSeen {
    std::string screen;   /* the title of the screen whose item was chosen ("" for a question of its own) */
    std::string item;     /* that item's text */
    Met question;         /* the question answered (a menu, a prompt), when the choice asked one */
    std::vector<Met> met; /* every question the walk met, up to the answer */
    bool in_format_editor = false, in_code_editor = false;
};

bool starts(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }
std::string stripped(std::string s)
{
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return kvtest::rtrim(s);
}

int number(const std::string &entry) { return std::atoi(entry.c_str() + 1); }
bool in(const std::string &entry, char array, int first, int last)
{
    return entry[0] == array && number(entry) >= first && number(entry) <= last;
}

using namespace md::names;

/* A format's fields (every entry an edit of format k writes). */
bool format_field(const std::string &e)
{
    constexpr std::pair<char, int> fields[] = {
        {'C', kFmtAddress},      {'C', kFmtAddress2}, {'C', kFmtTrail},    {'I', kFmtDigits},
        {'I', kFmtDecimals},     {'I', kFmtZero},     {'I', kFmtSign},     {'I', kFmtListColumn},
        {'I', kFmtAddressLength}, {'I', kFmtValid},   {'I', kFmtOrderKey}, {'L', kFmtPoint},
        {'L', kFmtAddressOnly},  {'L', kFmtTrailRequired}};
    return std::any_of(std::begin(fields), std::end(fields),
                       [&](const auto &f) { return in(e, f.first, f.second + 1, f.second + kFormatCount); });
}
bool format_validity(const std::string &e) { return in(e, 'I', kFmtValid + 1, kFmtValid + kFormatCount); }
/* An output code's fields. */
constexpr int kCodes = 600;
bool code_field(const std::string &e)
{
    constexpr std::pair<char, int> fields[] = {{'C', kCodeText}, {'I', kCodeGroup}, {'I', kCodeModality},
                                               {'I', kCodeValid}, {'I', kCodeLength}, {'I', kCodeType},
                                               {'I', kCodeListColumn}};
    return std::any_of(std::begin(fields), std::end(fields),
                       [&](const auto &f) { return in(e, f.first, f.second + 1, f.second + kCodes); });
}
bool code_validity(const std::string &e) { return in(e, 'I', kCodeValid + 1, kCodeValid + kCodes); }
/* A functional group's validity (the code editor's GROUP VALIDITY). */
bool group_validity(const std::string &e) { return in(e, 'I', kGroupValid + 1, kGroupValid + 100); }
/* A vocabulary word's validity: the major words' and the minor words' that the summary and the
   commands' validity questions set (I(752..1100)). */
bool word_validity(const std::string &e) { return in(e, 'I', kWordValid + 1, 1100); }

bool format_editor(const Met &m)
{
    return m.kind == K::screen && starts(m.item(1), "CHARACTER FOR WORD ADDRESS") &&
           starts(m.item(2), "TOTAL NUMBER OF DIGITS");
}
bool code_editor(const Met &m)
{
    return m.kind == K::screen && (m.item(1) == "CODE" || m.item(1) == "BASE CODE") && m.item(2) == "VALIDITY";
}
bool valid_menu(const Met &m)
{
    return m.kind == K::menu && m.count == 2 && stripped(m.item(1)) == "VALID" && stripped(m.item(2)) == "NOT VALID";
}

/* The questions that set a derived entry directly, so that the answer given to one stands until
   one of its rule's inputs changes again: the question, the entries it sets, and why. */
struct Direct {
    const char *question;
    bool (*answered)(const AnswerSeen &);
    bool (*sets)(const std::string &);
    const char *why;
};
const Direct kDirect[] = {
    {"the POSTPROCESSOR COMMAND VALIDATION SUMMARY pages",
     [](const AnswerSeen &a) { return a.screen.find("POSTPROCESSOR COMMAND VALIDATION SUMMARY") != std::string::npos; },
     word_validity, "they set each word's validity, which a command's rules derive from its answers"},
    {"OUTPUT FILE VALIDATION, its registers and code pages",
     [](const AnswerSeen &a) {
         return std::any_of(a.met.begin(), a.met.end(), [](const Met &m) {
             return m.kind == K::screen && m.title.find("OUTPUT FILE VALIDATION") != std::string::npos;
         });
     },
     [](const std::string &e) { return format_validity(e) || code_validity(e) || group_validity(e); },
     "it sets each register's and code's validity, which the editors' rules derive"},
    {"a command's validity question (the VOCABULARY WORD menu)",
     [](const AnswerSeen &a) { return a.question.kind == K::menu && a.question.title.find("VOCABULARY WORD") != std::string::npos; },
     word_validity, "it sets the command's validity, which the validation summary also sets"},
    {"a format item's VALID/NOT VALID menu",
     [](const AnswerSeen &a) { return valid_menu(a.question); }, format_validity,
     "it sets the format's validity, which rules derive while the format is used"},
    {"the format editor", [](const AnswerSeen &a) { return a.in_format_editor; }, format_field,
     "it sets the format's fields, which rules derive for the formats they hold"},
    {"SEQNO's increment, initial and maximum sequence number",
     [](const AnswerSeen &a) {
         return a.screen.find("MAJOR WORD SEQNO") != std::string::npos &&
                (stripped(a.item) == "SEQNO INCREMENT" || stripped(a.item) == "INITIAL SEQUENCE NUMBER" ||
                 stripped(a.item) == "MAXIMUM SEQUENCE NUMBER");
     },
     [](const std::string &e) { return e == "R1210" || e == "R1211" || e == "R1204"; },
     "they store the numbers that rules keep within format 46 and in order"},
    {"LISTING AND PUNCH CONTROL's spaces between fields",
     [](const AnswerSeen &a) {
         return stripped(a.item) == "SPACES BETWEEN FIELDS IN PUNCH OUTPUT CODE" ||
                stripped(a.item) == "SPACES BETWEEN FIELDS IN LISTING";
     },
     [](const std::string &e) { return e == "I1686" || e == "I1687"; },
     "each stores its spacing, which a rule keeps in order with the other (the listing's at least the punch "
     "output's)"},
    /* The switches and menus below store an entry that a rule holds only under a condition it
       tells inside (a lathe's, a single mode's, ROTATE not valid): where the condition does not
       hold the entry is the answer's, where it holds the answer stands until an input changes. */
    {"the commentary screen's third coordinate (NOT USED FOR LATHES on a lathe)",
     [](const AnswerSeen &a) {
         return a.screen.find("COMMENTARY DATA") != std::string::npos &&
                (stripped(a.item) == "Z COORDINATE" || stripped(a.item) == "NOT USED FOR LATHES");
     },
     [](const std::string &e) { return e == "L390"; }, "choosing it flips L390, which a lathe's rule clears"},
    {"ABSOLUTE AND/OR INCREMENTAL MODE's DEFAULT MODE",
     [](const AnswerSeen &a) { return stripped(a.item) == "DEFAULT MODE"; },
     [](const std::string &e) { return e == "L438"; },
     "it switches the default mode, which a rule holds while only one mode is available"},
    {"the planes of circular interpolation",
     [](const AnswerSeen &a) { return stripped(a.question.title) == "PLANES OF CIRCULAR INTERPOLATION"; },
     [](const std::string &e) { return e == "I7"; },
     "it stores the plane choice, which a rule holds at XY on a lathe and on an EDM"},
    {"a rotary axis's plane, type, pivot distance and minimum angle increment",
     [](const AnswerSeen &a) {
         const std::string i = stripped(a.item);
         return i == "PLANE OF ROTARY AXIS" || i == "ROTARY AXIS TYPE" ||
                i == "DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE" || i == "MINIMUM ANGLE INCREMENT DEGREES";
     },
     [](const std::string &e) {
         return e == "I2" || e == "I3" || e == "I4" || e == "I5" || e == "M44" || e == "R16" || e == "R17";
     },
     "they store the axis's plane I(1+a), type I(3+a), the pivot distance and the increment R(15+a), which "
     "rules clear while the axis is gone or convert from older data"},
    {"the output code editor", [](const AnswerSeen &a) { return a.in_code_editor; },
     [](const std::string &e) { return code_field(e) || group_validity(e); },
     "it sets the code's validity and its group's, which rules derive from the codes used"},
};

const Direct *direct(const AnswerSeen &a, const std::string &entry)
{
    for (const Direct &d : kDirect)
        if (d.answered(a) && d.sets(entry))
            return &d;
    return nullptr;
}

// ---- the questions not answered, and the questions that carry out an answer --------------------

/* The screens whose items are not answered: the maintenance screen of the output validation,
   which dumps the arrays and sets any entry by its number. */
constexpr const char *kNotAnswered[] = {"DUMP/MODIFIY COMMON OPTIONS"};
bool not_answered(const Met &m)
{
    return std::any_of(std::begin(kNotAnswered), std::end(kNotAnswered),
                       [&](const char *t) { return stripped(m.title) == t; });
}

/* The questions asked after the answer step only because of the answer, whose confirming answer
   carries the answer out: what they write is the answer's. */
struct FollowUp {
    const char *question;
    const char *why;
    bool prefix = false;      /* the question's title begins with `question` (and names a word) */
    bool in_code_editor = false; /* asked only after an answer given in an output code editor */
};
constexpr FollowUp kFollowUps[] = {
    {"AUXILIARY CODE FORMAT HAS BEEN MODIFIED",
     "PREPARATORY, AUXILIARY, AND EVENT CODE FORMATS asks, when it is left with the M format changed, whether "
     "every M code is written again in the new format (yes by default)"},
    {"PREPARATORY CODE FORMAT HAS BEEN MODIFIED", "the same for the G format and every G code"},
    {"4TH OR 5TH AXIS AUTOMATIC CLAMPING CODES",
     "CLAMP's automatic clamping answered YES opens this screen, and leaving it makes the automatic clamping "
     "words valid"},
    {"TRAVEL LIMIT REPOSITIONING",
     "TRAVEL LIMIT VIOLATIONS answered REPOSITION SAFELY WITH WARNING opens this screen, and once it is left "
     "the answer is stored (L815 true)"},
    {"VOCABULARY WORD ",
     "a minor word's code editor, left with its code not valid, asks whether the word is warned about or "
     "ignored, and stores the answer in the word's selector",
     true, true},
};
/* Whether the answer was given in an output code editor's screen. */
bool answered_in_code_editor(const DeepWalk &w)
{
    const DeepWalk::Answered &an = w.answered();
    const size_t upto = std::min(static_cast<size_t>(std::max(an.at, 0)), w.log().size());
    return std::any_of(w.log().begin(), w.log().begin() + static_cast<long>(upto),
                       [&](const Met &m) { return m.title == an.screen && code_editor_screen(m); });
}
/* Whether every write of the entry after the answer step was made by such a question. */
bool carried_out(const DeepWalk &w, const std::string &entry)
{
    const auto it = w.written().find(entry);
    if (it == w.written().end())
        return false;
    const bool code_answer = answered_in_code_editor(w);
    bool any = false;
    for (const Written &x : it->second) {
        if (x.phase != Phase::rest)
            continue;
        if (std::none_of(std::begin(kFollowUps), std::end(kFollowUps), [&](const FollowUp &f) {
                const std::string t = stripped(x.screen);
                return (f.prefix ? starts(t, stripped(f.question)) : t == f.question) &&
                       (!f.in_code_editor || code_answer);
            }))
            return false;
        any = true;
    }
    return any;
}

// ---- faults --------------------------------------------------------------------------------------

/* The faults of one editor on one file: each (fault, entry) with its walks and, for the first of
   them, the change and where it was written. */
struct Faults {
    struct One {
        std::string change, where;
        std::vector<std::string> walks;
    };
    std::map<std::pair<std::string, std::string>, One> of;
    void add(const std::string &fault, const std::string &entry, const std::string &walk, const std::string &change = {},
             const std::string &where = {})
    {
        One &o = of[{fault, entry}];
        if (o.walks.empty())
            o.change = change, o.where = where;
        o.walks.push_back(walk);
    }
};

/* Where an entry was written in a walk. */
std::string where(const DeepWalk &w, const std::string &entry)
{
    const auto it = w.written().find(entry);
    if (it == w.written().end())
        return "by the save";
    std::string s;
    for (const Written &x : it->second) {
        const std::string one =
            std::string(phase_name(x.phase)) + ": " + stripped(x.screen) + " > " + stripped(x.answer);
        if (s.find(one) == std::string::npos)
            s += (s.empty() ? "" : "; ") + one;
    }
    return s;
}

// ---- the plan ------------------------------------------------------------------------------------

/* A walk to make: its route, and what it is for. */
struct Planned {
    Route route;
    bool answers = false; /* an answer walk (else a walk that finds screens) */
    int depth = 0;
};

/* The name of a walk in a report: its answers, as the screens and questions it chose in. */
std::string walk_name(const DeepWalk &w)
{
    std::string s;
    const std::vector<Met> &log = w.log();
    for (const Step &st : w.route.steps) {
        if (st.at < 1 || static_cast<size_t>(st.at) > log.size())
            continue;
        const Met &m = log[static_cast<size_t>(st.at) - 1];
        const std::string a = m.kind == K::screen || m.kind == K::menu ? stripped(m.chosen) : m.line;
        s += (s.empty() ? "" : " / ") + stripped(m.title) + " > " + a;
    }
    const DeepWalk::Answered &an = w.answered();
    if (w.route.aim == Aim::answer_choice) {
        if (an.by_choice)
            s += " (the choice)";
        else if (an.at > 0 && static_cast<size_t>(an.at) <= log.size()) {
            const Met &m = log[static_cast<size_t>(an.at) - 1];
            const std::string a = m.kind == K::menu ? stripped(m.chosen) : m.line;
            s += " / " + stripped(m.title) + " = " + a + " (was " +
                 (m.kind == K::menu ? stripped(m.item(m.dflt)) : stripped(m.shown)) + ")";
        }
    }
    return s.empty() ? "defaults" : s;
}

bool free_question(const std::vector<Met> &log, size_t i)
{
    const Met &m = log[i];
    if (m.kind != K::menu && m.kind != K::integer && m.kind != K::real && m.kind != K::text &&
        m.kind != K::text_or_blank)
        return false;
    if (i == 0)
        return true;
    const Met &b = log[i - 1];
    /* a question right after a screen's choice of an item other than its last is that item's */
    return !(b.kind == K::screen && std::atoi(b.line.c_str()) != b.count &&
             !(b.line.empty() && (b.dflt == 0 || b.dflt == b.count)));
}

/* The counts of one file. */
struct Count {
    int answers = 0, by_choice = 0, finding = 0, retried = 0, unconfirmable = 0, not_left = 0, same_editor = 0;
};

class AnswerWalk : public CorpusFileTest {};

/* The choices a chosen variant made: the records of chosen/STEM.records that STEM.records does not
   hold as they are, by entry. */
std::map<std::string, std::string> choices_of(const std::string &param)
{
    std::map<std::string, std::string> v;
    if (!starts(param, "chosen/"))
        return v;
    std::set<std::string> plain;
    for (const std::string &l : kvtest::lines_of(kvtest::read_file(kCorpus + "/" + param.substr(7) + ".records")))
        plain.insert(l.substr(0, l.find('\t')));
    for (const std::string &l : kvtest::lines_of(kvtest::read_file(kCorpus + "/" + param + ".records"))) {
        if (l.empty() || l[0] == '#')
            continue;
        const std::string record = l.substr(0, l.find('\t'));
        if (plain.count(record))
            continue;
        const std::string entry = record[0] == '-' ? record.substr(1) : record.substr(0, record.find(','));
        v[entry] = l.substr(l.find('\t') + 1);
    }
    return v;
}

bool ignored(const std::string &e) { return layout_entry(e) || mark(e); }

/* The entries the rules derived that those rules derive alike without the answer: set back to
   their values before the answer, the inputs that changed give the rule's entry the value they
   give it now, so the rule ran on an input its formula does not read and rewrote a value set
   against it (its inputs are broader than its formula). The trial starts from the entry's own
   value before the answer: a rule whose condition no longer holds with the inputs set back
   derives nothing and would leave the value it derived now (UNLOAD made 0 once its code was made
   not valid), and a rule that keeps its entry within bounds (the largest sequence number within
   format 46, the listing's spacing at least the punch output's) reads that value, whose bounded
   form has lost what the bound cut off. Run where the rules have just run, the arrays put
   back after each trial. */
std::set<std::string> moved_by_no_input(const DeepWalk &w, const Arrays &before, const RuleIndex &rules)
{
    std::set<std::string> moved;
    for (const Phase p : {Phase::answer, Phase::derived})
        moved.insert(w.changed(p).begin(), w.changed(p).end());
    std::set<std::string> v;
    const Arrays now = Arrays::now();
    for (const std::string &x : w.changed(Phase::derived)) {
        if (ignored(x))
            continue;
        bool tried = false, depends = false;
        for (const size_t r : rules.rules_of(x)) {
            std::vector<std::string> changed;
            for (const std::string &in : rules.inputs(r))
                if (in != x && moved.count(in))
                    changed.push_back(in);
            if (changed.empty())
                continue;
            tried = true;
            put_entry(before, x);
            for (const std::string &in : changed)
                put_entry(before, in);
            const ed::Rule &rule = ed::rules()[r];
            if (!rule.when || rule.when())
                rule.derive();
            depends = depends || value_in(Arrays::now(), x) != value_in(now, x);
            now.put();
        }
        if (tried && !depends)
            v.insert(x);
    }
    return v;
}

/* The entries the answer and the rules changed that a rule derives on this file: one that declares
   the entry and whose condition holds once the rules have run (a rule whose condition does not
   hold, a production centre's on a lathe, derives nothing here: the entry is the answer's). */
std::set<std::string> derived_here(const DeepWalk &w, const RuleIndex &rules)
{
    std::set<std::string> v;
    for (const Phase p : {Phase::answer, Phase::derived})
        for (const std::string &x : w.changed(p))
            for (const size_t r : rules.rules_of(x)) {
                const ed::Rule &rule = ed::rules()[r];
                if (!rule.when || rule.when()) {
                    v.insert(x);
                    break;
                }
            }
    return v;
}

TEST(AnswerWalkKit, TheGuardsOfTheRuleEngineAreCounted)
{
    const int before = guards_alive();
    {
        const ed::Unsettled one;
        EXPECT_EQ(guards_alive(), before + 1) << "the walk's program is not linked with the guard wrapped (held.h)";
    }
    EXPECT_EQ(guards_alive(), before);
}

TEST(AnswerWalkKit, TheRulesEntriesAreNamedAsTheEngineReadsThem)
{
    /* each entry a rule's input or entry covers changes what the engine reads of it, and the
       engine reads nothing else: the entries' widths add up to what it reads */
    SYS_init_basics();
    int32_t mode = 0;
    intdat_(&mode);
    for (const ed::Rule &r : ed::rules()) {
        std::vector<ed::Entries> sets(r.inputs.begin(), r.inputs.end());
        if (r.what.kind != 0)
            sets.push_back(r.what);
        for (const ed::Entries &e : sets) {
            std::string all;
            ed::append_values(e, all);
            size_t width = 0;
            for (const std::string &n : entries_of(e)) {
                const int k = number(n);
                switch (n[0]) {
                case 'I': width += 4, ++md::I(k); break;
                case 'R': width += 8, md::R(k) += 1; break;
                case 'M': width += 8, md::M(k) += 1; break;
                case 'L': width += 1, md::set_L(k, !md::Lt(k)); break;
                case 'C': {
                    width += static_cast<size_t>(md::c_width(k));
                    md::Field f = md::C(k);
                    f.p[0] = f.p[0] == 'Q' ? 'R' : 'Q';
                    break;
                }
                }
                std::string now;
                ed::append_values(e, now);
                EXPECT_NE(now, all) << r.says << ": " << n << " is not read";
                all = now;
            }
            EXPECT_EQ(all.size(), width) << r.says << ": the entries named do not cover what the engine reads";
        }
    }
}

TEST_P(AnswerWalk, AnAnswerChangesWhatItStoresAndWhatTheRulesDeriveFromIt)
{
    const auto t0 = std::chrono::steady_clock::now();
    const std::string file = GetParam() + ".mdfa";
    static const RuleIndex rules;
    const DeepOutcome base = run_deep(*scratch_, name_, [] {}, {}, Saving::batch);
    ASSERT_TRUE(base.left && base.saved_ok) << file << ": load and save failed\n" << base.printed;
    const Records before = records_of(base.saved);
    {
        Printed quiet;
        load(*scratch_, name_);
    }
    const std::string kind = machine_kind();
    const std::map<std::string, std::string> choices = choices_of(GetParam());
    const bool trace = std::getenv("KV_ANSWER_WALK_TRACE") != nullptr;

    Count count;
    int walks = 0;
    for (const Editor &e : editors()) {
        if (e.routine == commds_ || !walked(e))
            continue; /* the command menu: its commands are walked one by one */
        Faults faults;
        std::set<std::string> planned;
        std::map<std::string, int> same_editor; /* screen title -> its items that opened a known editor */
        std::deque<Planned> plans = {{{}, false, 0}};
        int made = 0;
        while (!plans.empty() && made < kMostWalks) {
            const Planned p = plans.front();
            plans.pop_front();
            if (p.route.aim == Aim::answer_choice && same_editor[p.route.steps.back().title] >= kSameEditor) {
                ++count.same_editor;
                continue;
            }
            ++made;
            const Saving saving = walks++ % 2 == 0 ? Saving::batch : Saving::asking;
            std::set<std::string> unmoved, derived;
            const DeepOutcome o = run_deep(
                *scratch_, name_, [&e] { ed::run_deriving(e.on_this_machine()); }, p.route, saving,
                [&](DeepWalk &w) {
                    w.most = e.most;
                    w.after_rules = [&w, &unmoved, &derived](const Arrays &b) {
                        unmoved = moved_by_no_input(w, b, rules);
                        derived = derived_here(w, rules);
                    };
                });
            const DeepWalk &w = o.walk;
            const std::string name = walk_name(w);
            if (!o.loaded) {
                faults.add("the file did not load for the walk", "", name);
                continue;
            }
            if (w.diverged()) {
                faults.add("the walk did not meet the question its route answers", "", name);
                continue;
            }
            if (o.unconfirmable) {
                ++count.unconfirmable;
                continue;
            }
            if (!o.left) {
                ++count.not_left;
                faults.add("does not leave (stopped after " + std::to_string(e.most) + " answers)", "", name);
            }
            const DeepWalk::Answered &an = w.answered();
            auto set_of = [&](Phase ph) {
                std::set<std::string> s;
                for (const std::string &x : w.changed(ph))
                    if (!ignored(x))
                        s.insert(x);
                return s;
            };
            std::set<std::string> pre = set_of(Phase::before), A = set_of(Phase::answer), D = set_of(Phase::derived),
                                  rest = set_of(Phase::rest);
            /* what a question that carries out the answer wrote, confirmed after it, is the answer's */
            for (auto it = rest.begin(); it != rest.end();)
                if (carried_out(w, *it))
                    A.insert(*it), it = rest.erase(it);
                else
                    ++it;
            const bool nothing = A.empty() && D.empty();
            const bool finding = !p.answers || an.opened || nothing;

            /* the plans this walk finds: the items of the screens and the questions of their own
               met after its route's last answer (or the answer, when it changed nothing) */
            const size_t planned_before = planned.size();
            if (finding && p.route.steps.size() < kMostSteps) {
                std::vector<Step> prefix = p.route.steps;
                size_t from = prefix.empty() ? 0 : static_cast<size_t>(prefix.back().at);
                if (p.answers && an.at > 0 && !an.by_choice && an.at > static_cast<int>(from)) {
                    const Met &m = w.log()[static_cast<size_t>(an.at) - 1];
                    prefix.push_back({an.at, m.title, m.line});
                    from = static_cast<size_t>(an.at);
                }
                const std::vector<Met> &log = w.log();
                for (size_t i = from; i < log.size(); ++i) {
                    const Met &m = log[i];
                    if (m.kind == K::screen) {
                        if (not_answered(m))
                            continue;
                        for (int k = 1; k < m.count; ++k)
                            if (planned.insert(item_key(m, k)).second) {
                                Route r{prefix, Aim::answer_choice, 0};
                                r.steps.push_back({static_cast<int>(i) + 1, m.title, std::to_string(k)});
                                plans.push_back({r, true, p.depth + 1});
                            }
                    } else if (free_question(log, i) &&
                               planned.insert(question_key(m, i > 0 ? &log[i - 1] : nullptr)).second) {
                        if (const auto other = other_answer(m, 0)) {
                            Route r{prefix, Aim::answer_question, 0};
                            r.steps.push_back({static_cast<int>(i) + 1, m.title, *other});
                            plans.push_back({r, true, p.depth + 1});
                        }
                    }
                }
            }
            if (p.answers && an.opened && planned.size() == planned_before)
                ++same_editor[p.route.steps.back().title];
            /* an answer that wrote nothing, given again with the next other value */
            if (p.answers && nothing && !an.opened && !an.by_choice && an.at > 0) {
                const Met &m = an.question;
                const int most = m.kind == K::menu ? std::min(kMostMenuVariants, m.count - 1) : kMostVariants;
                const int next = (p.route.aim == Aim::answer_choice ? p.route.variant : p.route.variant) + 1;
                if (next < most) {
                    Route r = p.route;
                    r.variant = next;
                    bool ok = true;
                    if (r.aim == Aim::answer_question) {
                        const auto other = other_answer(m, next);
                        ok = other.has_value();
                        if (ok)
                            r.steps.back().line = *other;
                    } else {
                        ok = other_answer(m, next).has_value();
                    }
                    if (ok) {
                        plans.push_front({r, true, p.depth});
                        ++count.retried;
                    }
                }
            }
            /* a choice whose menu was answered otherwise: the screens that confirming it opens
               are found by a walk that confirms it */
            if (p.answers && !finding && p.route.aim == Aim::answer_choice && an.question.kind == K::menu &&
                p.route.steps.size() < kMostSteps && planned.insert("confirmed|" + name).second)
                plans.push_back({{p.route.steps, Aim::confirm, 0}, false, p.depth});
            if (trace)
                std::printf("  %s: %s%s: A %zu, D %zu, rest %zu\n", e.name.c_str(), name.c_str(),
                            !p.answers ? " (finding)" : an.opened ? " (opens)" : "", A.size(), D.size(), rest.size());
            if (!p.answers || an.opened) {
                ++count.finding;
                continue;
            }
            ++count.answers;
            if (an.by_choice)
                ++count.by_choice;

            /* the checks */
            AnswerSeen seen;
            seen.screen = an.screen;
            seen.item = an.item;
            seen.question = an.question;
            const size_t upto = static_cast<size_t>(std::max(an.at, 1));
            seen.met.assign(w.log().begin(), w.log().begin() + static_cast<long>(std::min(upto, w.log().size())));
            for (const Met &m : seen.met) {
                seen.in_format_editor = seen.in_format_editor || format_editor(m);
                seen.in_code_editor = seen.in_code_editor || code_editor(m);
            }
            /* the answer given in a format or code editor: the last screen met before it is one */
            if (!seen.met.empty()) {
                const Met *last_screen = nullptr;
                for (const Met &m : seen.met)
                    if (m.kind == K::screen)
                        last_screen = &m;
                seen.in_format_editor = last_screen && format_editor(*last_screen);
                seen.in_code_editor = last_screen && code_editor(*last_screen);
            }
            const Records after = o.saved_ok ? records_of(o.saved) : Records{};
            auto change_of = [&](const std::string &x) {
                return x + " " + (value_in(before, x).empty() ? "(default)" : value_in(before, x)) + " -> " +
                       (value_in(after, x).empty() ? "(default)" : value_in(after, x));
            };
            auto fault = [&](const std::string &what, const std::string &x) {
                faults.add(what, x, name, change_of(x), where(w, x));
            };
            /* before and after the answer step, what the file holds is compared (a working table
               that the editor rebuilds and filing does not keep is no change) */
            auto filed = [&](const std::string &x) { return o.saved_ok && value_in(before, x) != value_in(after, x); };
            for (const std::string &x : pre)
                if (filed(x))
                    fault("changed before the answer", x);
            for (const std::string &x : A)
                if (derived.count(x) && !direct(seen, x))
                    fault("a derived entry written by the answer, not by its rule", x);
            std::set<std::string> moved = A;
            moved.insert(D.begin(), D.end());
            for (const std::string &x : D) {
                if (!rules.derived(x))
                    fault("written by no rule", x);
                else if (!rules.derived_from(x, moved, A.count(x) > 0))
                    fault("derived without a changed input", x);
                else if (unmoved.count(x))
                    fault("derived by a rule whose changed inputs do not change it (inputs broader than its formula)", x);
            }
            for (const std::string &x : rest)
                if (filed(x))
                    fault("changed after the answer step", x);
            if (!o.saved_ok) {
                faults.add(std::string("the save (") + saving_name(saving) + ") after the walk failed", "", name, "",
                           o.printed);
                continue;
            }
            std::set<std::string> walked = pre;
            for (const std::set<std::string> *s : {&A, &D, &rest})
                walked.insert(s->begin(), s->end());
            for (const Change &c : changes(before, after))
                if (!ignored(c.entry) && !walked.count(c.entry) && !w.written().count(c.entry))
                    fault(std::string("changed by the save (") + saving_name(saving) + ")", c.entry);
            for (const auto &[x, why] : choices) {
                if (value_in(before, x) == value_in(after, x))
                    continue;
                const bool kept = (A.count(x) && (!derived.count(x) || direct(seen, x))) ||
                                  (D.count(x) && rules.derived_from(x, moved, A.count(x) > 0) && !unmoved.count(x));
                if (!kept)
                    fault("a choice of the variant not kept (" + why + ")", x);
            }
        }
        if (made >= kMostWalks)
            faults.add("more than " + std::to_string(kMostWalks) + " walks planned", "", "all");
        for (const auto &[key, one] : faults.of)
            ADD_FAILURE() << file << " (" << kind << "), " << e.name << ": " << key.first
                          << (key.second.empty() ? "" : ": " + one.change)
                          << (one.where.empty() ? "" : "\n    written at (" + one.where + ")")
                          << "\n    in the walks:" << walk::listed(one.walks, 6);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("answers", count.answers);
    RecordProperty("walks", walks);
    std::printf("%s: %d answer walks (%d answered by the choice, %d given another value again), %d walks that "
                "find screens, %d walks without a confirming answer; %d entries that open a known editor not "
                "walked; %d walks, %.1f s\n",
                file.c_str(), count.answers, count.by_choice, count.retried, count.finding, count.unconfirmable,
                count.same_editor, walks, seconds);
}

std::string param_name(const ::testing::TestParamInfo<std::string> &i)
{
    std::string name = i.param;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

/* The suite registers the share alone (test_answer_walk.cmake); scripts/walk_faults.py runs both. */
INSTANTIATE_TEST_SUITE_P(Corpus, AnswerWalk, ::testing::ValuesIn(corpus(true)), param_name);
INSTANTIATE_TEST_SUITE_P(Rest, AnswerWalk, ::testing::ValuesIn(corpus(false)), param_name);

TEST(AnswerWalkKit, AnEntryARuleReadsCountsAsItsOwnChangedInputOnlyWhereTheAnswerWroteIt)
{
    const RuleIndex rules;
    const std::string largest = "R" + std::to_string(kMaxSequence);
    const std::string listing = "I" + std::to_string(kListingSpaces), punch = "I" + std::to_string(kPunchSpaces);
    /* the largest sequence number is kept within format 46 by a rule that reads it */
    ASSERT_TRUE(rules.derived(largest));
    EXPECT_FALSE(rules.derived_from(largest, {largest})) << "derived by the rules alone, it cannot justify itself";
    EXPECT_TRUE(rules.derived_from(largest, {largest}, true)) << "answered, its rule runs on the answer";
    /* the listing's spacing is raised to the punch output's: its rule does not declare it as an input */
    ASSERT_TRUE(rules.derived(listing));
    EXPECT_FALSE(rules.derived_from(listing, {listing}, true));
    EXPECT_TRUE(rules.derived_from(listing, {punch}));
}

TEST(AnswerWalkKit, AMinorWordsCodeEditorHoldsItsAnswerUntilItIsLeft)
{
    Met code;
    code.kind = K::screen;
    code.count = 7;
    const char *items[] = {"CODE", "VALIDITY", "CODE TYPE", "MODALITY", "FUNCTIONAL GROUP", "GROUP VALIDITY",
                           "ENTRY COMPLETE"};
    for (const char *i : items) {
        std::string t = i;
        t.resize(24, ' ');
        code.items += t;
    }
    code.title = "CODE FOR FLOOD";
    EXPECT_TRUE(code_editor_screen(code));
    Met other = code;
    other.items.replace(0, 4, "XODE");
    EXPECT_FALSE(code_editor_screen(other));
    Met menu = code;
    menu.kind = K::menu;
    EXPECT_FALSE(code_editor_screen(menu));
}

TEST(AnswerWalkKit, TheShareReachesEveryMachineKind)
{
    /* every kind of machine of the corpus is a kind of a file of the share */
    SYS_init_basics();
    int status = 0;
    fm1900_(&status);
    ASSERT_EQ(status, 0);
    Scratch scratch(kvtest::tmp_dir());
    auto kind_of = [&](const std::string &stem) {
        Printed quiet;
        return load(scratch, scratch.take(kCorpus + "/" + stem + ".mdfa")) ? machine_kind() : "not loaded: " + stem;
    };
    std::set<std::string> shared;
    for (const std::string &stem : share())
        shared.insert(kind_of(stem));
    for (const bool s : {true, false})
        for (const std::string &stem : corpus(s))
            EXPECT_TRUE(shared.count(kind_of(stem))) << stem << " is a " << kind_of(stem) << ", a kind the share lacks";
}

} // namespace
