// The rules table (machine_data/editors/consist.cpp) is the declaration of what derives from what:
// each rule names the one entry it derives and the fields its condition and its formula read. This
// test holds every rule to its declaration, on every file of the corpus (every machine kind, each
// file's variant with the user's choices against what the editors derive, and the variants with
// values no screen produces):
//
// - the declaration itself: the rule names its entry (one field, or a whole output code for a rule
//   that copies one), no two rules derive one entry, and no input names a whole word-address
//   format (a format's fields are read one by one: its digits, not the format);
// - it writes only its entry: run on the file, nothing else changes;
// - it reads only its inputs: every other entry of the data changed at once (in a few ways: to 1,
//   to 0, one up, negative; a text to other characters) leaves what it derives as it was; where it
//   does not, halving the changed entries finds the ones it reads;
// - each of its inputs is read: for each input there is a file and a value of that input alone
//   (on the file as it is, or with the rule's inputs set to values drawn from small pools) that
//   changes what it derives;
// - through the engine: one input changed alone, and the data settled, moves only that input and
//   the entries of the rules that read it (and of the rules that read those, in turn).
//
// The data are compared field by field: integers and reals by their bits, logicals by their truth,
// texts by their characters. A rule's run is its condition, then its formula when the condition
// holds, as the engine runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "machine_data/editors/consist.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/xconv.h"
#include "pass_fixture.h"
#include "walk/records.h"
#include "walk/run.h"

namespace {

using walk::Arrays;

const std::string kCorpus = kvtest::data_file("corpus");

// ---- the fields of the working data, as one index space --------------------------------------

/* Field k of the working data: I(1..NI), then R, M, L, C, each entry one field. */
constexpr int kBaseR = MD_NI, kBaseM = kBaseR + MD_NR, kBaseL = kBaseM + MD_NM, kBaseC = kBaseL + MD_NL,
              kFields = kBaseC + MD_NC;

int field(char array, int32_t n)
{
    switch (array) {
    case 'I': return md::valid_i(n) ? n - 1 : -1;
    case 'R': return md::valid_r(n) ? kBaseR + n - 1 : -1;
    case 'M': return md::valid_m(n) ? kBaseM + n - 1 : -1;
    case 'L': return md::valid_l(n) ? kBaseL + n - 1 : -1;
    case 'C': return md::valid_c(n) ? kBaseC + n - 1 : -1;
    default: return -1;
    }
}

char array_of(int k) { return k < kBaseR ? 'I' : k < kBaseM ? 'R' : k < kBaseL ? 'M' : k < kBaseC ? 'L' : 'C'; }
int32_t number_of(int k)
{
    switch (array_of(k)) {
    case 'I': return k + 1;
    case 'R': return k - kBaseR + 1;
    case 'M': return k - kBaseM + 1;
    case 'L': return k - kBaseL + 1;
    default: return k - kBaseC + 1;
    }
}
std::string name_of(int k) { return std::string(1, array_of(k)) + std::to_string(number_of(k)); }

/* The fields a set of entries names, as the engine reads them (visit.cpp's expansion: a format's
   and an output code's fields, a group's validity). */
struct FieldOf {
    char array;
    int32_t base;
};
using namespace md::names;
constexpr FieldOf kFormatFields[] = {
    {'C', kFmtAddress},       {'C', kFmtAddress2}, {'C', kFmtTrail},      {'I', kFmtDigits},
    {'I', kFmtDecimals},      {'I', kFmtZero},     {'I', kFmtSign},       {'I', kFmtListColumn},
    {'I', kFmtAddressLength}, {'I', kFmtValid},    {'I', kFmtOrderKey},   {'L', kFmtPoint},
    {'L', kFmtAddressOnly},   {'L', kFmtTrailRequired},
};
constexpr FieldOf kCodeFields[] = {
    {'C', kCodeText},   {'I', kCodeGroup}, {'I', kCodeModality},    {'I', kCodeValid},
    {'I', kCodeLength}, {'I', kCodeType},  {'I', kCodeListColumn},
};

std::vector<int> fields_of(const ed::Entries &e)
{
    std::vector<int> v;
    for (int32_t n = e.first; n <= e.last; ++n)
        switch (e.kind) {
        case 'F':
            for (const FieldOf &f : kFormatFields)
                v.push_back(field(f.array, f.base + n));
            break;
        case 'K':
            for (const FieldOf &f : kCodeFields)
                v.push_back(field(f.array, f.base + n));
            break;
        case 'G': v.push_back(field('I', kGroupValid + n)); break;
        default: v.push_back(field(e.kind, n));
        }
    v.erase(std::remove(v.begin(), v.end(), -1), v.end());
    return v;
}

std::vector<int> inputs_of(const ed::Rule &r)
{
    std::vector<int> v;
    for (const ed::Entries &e : r.inputs)
        for (int k : fields_of(e))
            v.push_back(k);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// ---- reading, changing and comparing fields ------------------------------------------------------

std::string value_of(int k)
{
    const int32_t n = number_of(k);
    switch (array_of(k)) {
    case 'I': return std::to_string(md::I(n));
    case 'R': {
        const double d = md::R(n);
        return std::string(reinterpret_cast<const char *>(&d), sizeof d);
    }
    case 'M': {
        const double d = md::M(n);
        return std::string(reinterpret_cast<const char *>(&d), sizeof d);
    }
    case 'L': return md::Lt(n) ? "T" : "F";
    default: return std::string(md::C(n).view());
    }
}

/* The ways every field is changed at once (and a field's alternative values). */
enum Change : int { kToOne, kToZero, kUpOne, kNegative, kChanges };

void change(int k, int how)
{
    const int32_t n = number_of(k);
    switch (array_of(k)) {
    case 'I': {
        int32_t &v = md::I(n);
        const uint32_t u = static_cast<uint32_t>(v); /* wrapping, whatever a file holds */
        v = how == kToOne ? (v == 1 ? 2 : 1)
                          : how == kToZero ? (v == 0 ? 3 : 0) : static_cast<int32_t>(how == kUpOne ? u + 1U : ~u);
        break;
    }
    case 'R':
    case 'M': {
        double &v = array_of(k) == 'R' ? md::R(n) : md::M(n);
        v = how == kToOne ? (v == 1.0 ? 2.0 : 1.0)
                          : how == kToZero ? (v == 0.0 ? 3.0 : 0.0) : how == kUpOne ? v + 1.5 : -v - 1.0;
        break;
    }
    case 'L': md::set_L(n, !md::Lt(n)); break;
    default: {
        const md::Field f = md::C(n);
        const char *texts[] = {"X", "", "Q1", "M99"};
        std::string t(texts[how]);
        if (std::string(f.trimmed()) == t)
            t = "Z";
        f.set(t);
    }
    }
}

void put(const Arrays &a)
{
    std::memcpy(&icomon_, &a.i, sizeof a.i);
    std::memcpy(&rcomon_, &a.r, sizeof a.r);
    std::memcpy(&mcomon_, &a.m, sizeof a.m);
    std::memcpy(&lcomon_, &a.l, sizeof a.l);
    std::memcpy(&ccomon_, &a.c, sizeof a.c);
}

/* The fields that differ between two copies of the data. */
std::vector<int> differing(const Arrays &a, const Arrays &b)
{
    std::vector<int> v;
    for (const std::string &e : walk::changed_entries(a, b))
        v.push_back(field(e[0], std::atoi(e.c_str() + 1)));
    return v;
}

std::string names(const std::vector<int> &ks, size_t most = 12)
{
    std::string s;
    for (size_t i = 0; i < ks.size() && i < most; ++i)
        s += (i ? ", " : "") + name_of(ks[i]);
    if (ks.size() > most)
        s += " and " + std::to_string(ks.size() - most) + " more";
    return s;
}

/* A rule's run, as the engine runs it: its condition, then its formula. */
void run(const ed::Rule &r)
{
    if (!r.when || r.when())
        r.derive();
}

/* What a rule derives on the data of `from` with the fields `changed` changed the way `how`: its
   entry's fields after its run. */
std::string derived(const ed::Rule &r, const std::vector<int> &what, const Arrays &from, const std::vector<int> &changed,
                    int how)
{
    put(from);
    for (int k : changed)
        change(k, how);
    run(r);
    std::string v;
    for (int k : what)
        v += value_of(k) + '\x01';
    return v;
}

/* The fields among `candidates` whose change (together) alters what the rule derives: halved
   while one half alone still alters it; a set whose halves do not (the fields act together) is
   named whole. */
std::vector<int> read_among(const ed::Rule &r, const std::vector<int> &what, const Arrays &from,
                            const std::vector<int> &candidates, int how, const std::string &unchanged)
{
    if (candidates.empty() || derived(r, what, from, candidates, how) == unchanged)
        return {};
    if (candidates.size() == 1)
        return candidates;
    const auto mid = candidates.begin() + static_cast<long>(candidates.size() / 2);
    std::vector<int> found = read_among(r, what, from, {candidates.begin(), mid}, how, unchanged);
    const std::vector<int> right = read_among(r, what, from, {mid, candidates.end()}, how, unchanged);
    found.insert(found.end(), right.begin(), right.end());
    return found.empty() ? candidates : found;
}

// ---- the corpus, loaded once ------------------------------------------------------------------------

struct State {
    std::string file;
    Arrays data;
};

class RulesTable : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SYS_init_basics();
        int status = 0;
        fm1900_(&status);
        xconv_set_clock(md_test::fixed_clock);
        for (const char *v : {"KVII_RVX_REV_HISTORY", "KVII_MDF_DIR"})
            ::unsetenv(v);
        walk::Scratch scratch(kvtest::tmp_dir());
        std::vector<std::string> files = walk::files_in(kCorpus, ".mdfa");
        for (const char *variant : {"chosen", "unusual"})
            for (const std::string &f : walk::files_in(kCorpus + "/" + variant, ".mdfa"))
                files.push_back(variant + ("/" + f));
        states_ = new std::vector<State>;
        for (const std::string &f : files) {
            const std::string name = scratch.take(kCorpus + "/" + f + ".mdfa");
            walk::Printed quiet;
            if (walk::load(scratch, name))
                states_->push_back({f, Arrays::now()});
        }
    }
    static void TearDownTestSuite()
    {
        delete states_;
        states_ = nullptr;
    }
    static const std::vector<State> &states() { return *states_; }

private:
    static std::vector<State> *states_;
};
std::vector<State> *RulesTable::states_ = nullptr;

std::string rule_name(const ed::Rule &r, size_t i)
{
    return "rule " + std::to_string(i + 1) + " (" + std::string(r.says) + ")";
}

/* The two longest checks take a quarter of the work each (the rules, or the files, whose place in
   their list leaves that remainder by 4), so that each runs as a test of its own. */
constexpr size_t kQuarters = 4;
class RulesTableQuarter : public RulesTable, public ::testing::WithParamInterface<int> {
protected:
    static bool mine(size_t i) { return i % kQuarters == static_cast<size_t>(GetParam()); }
};

TEST_F(RulesTable, TheCorpusLoads) { EXPECT_GE(states().size(), 80u); }

TEST_F(RulesTable, EachRuleNamesOneEntryAndTheFieldsItReads)
{
    std::map<int, size_t> derived_by;
    const auto rules = ed::rules();
    for (size_t i = 0; i < rules.size(); ++i) {
        const ed::Rule &r = rules[i];
        const std::string who = rule_name(r, i);
        const std::vector<int> what = fields_of(r.what);
        if (r.what.kind == 0 || what.empty()) {
            ADD_FAILURE() << who << ": names no entry";
            continue;
        }
        const bool whole_code = r.what.kind == 'K' && r.what.first == r.what.last;
        EXPECT_TRUE(what.size() == 1 || whole_code) << who << ": derives more than one entry (" << names(what) << ")";
        for (int k : what) {
            const auto [it, fresh] = derived_by.emplace(k, i);
            EXPECT_TRUE(fresh) << who << ": " << name_of(k) << " is derived by "
                               << rule_name(rules[it->second], it->second) << " too";
        }
        for (const ed::Entries &e : r.inputs)
            EXPECT_NE(e.kind, 'F') << who << ": reads formats " << e.first << " to " << e.last
                                   << " whole (name the fields it reads)";
        EXPECT_FALSE(r.inputs.empty()) << who << ": reads nothing";
    }
}

TEST_P(RulesTableQuarter, EachRuleWritesOnlyItsEntryAndReadsOnlyItsInputs)
{
    const auto rules = ed::rules();
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!mine(i))
            continue;
        const ed::Rule &r = rules[i];
        const std::vector<int> what = fields_of(r.what);
        if (what.empty())
            continue;
        const std::vector<int> inputs = inputs_of(r);
        std::vector<int> others;
        for (int k = 0; k < kFields; ++k)
            if (!std::binary_search(inputs.begin(), inputs.end(), k) &&
                std::find(what.begin(), what.end(), k) == what.end())
                others.push_back(k);
        std::set<int> extra_writes, undeclared;
        std::string where_written, where_read;
        for (const State &s : states()) {
            put(s.data);
            run(r);
            for (int k : differing(s.data, Arrays::now()))
                if (std::find(what.begin(), what.end(), k) == what.end() && extra_writes.insert(k).second &&
                    where_written.empty())
                    where_written = s.file;
            const std::string unchanged = derived(r, what, s.data, {}, kToOne);
            for (int how = 0; how < kChanges; ++how)
                for (int k : read_among(r, what, s.data, others, how, unchanged))
                    if (undeclared.insert(k).second && where_read.empty())
                        where_read = s.file;
        }
        EXPECT_TRUE(extra_writes.empty()) << rule_name(r, i) << " writes besides its entry "
                                          << names(std::vector<int>(what.begin(), what.end())) << ": "
                                          << names({extra_writes.begin(), extra_writes.end()}) << " (first on "
                                          << where_written << ")";
        EXPECT_TRUE(undeclared.empty()) << rule_name(r, i) << " reads fields it does not name: "
                                        << names({undeclared.begin(), undeclared.end()}) << " (first on " << where_read
                                        << ")";
    }
}

/* Values an input is given to find whether it is read: the same small pools for every entry, but
   for the integers that name a format or a group (a user word's buffer, one of 66 to 75; the
   constant surface speed's start-up format, which the formats that other settings share, 10 to 16
   and 19 to 22, are compared with; an output code's group, which the tool groups 17, 18 and 20
   are), and
   a real may also be beyond a turn (an angle). */
constexpr int kPicks = 11;
void give(int k, int pick)
{
    const int32_t n = number_of(k);
    static const int32_t ints[] = {0, 1, 2, 3, 4, 5, 6, -1, 10, 11};
    static const int32_t groups[] = {0, 1, 2, 3, 4, 10, 11, 16, 17, 18, 20};
    static const int32_t shared_formats[] = {10, 11, 12, 13, 14, 15, 16, 19, 20, 21, 22};
    static const double reals[] = {0.0, 1.0, -1.0, 2.0, 3.0, 4.0, 5.0, 0.5, 10.0, 41.0, 400.0};
    static const char *texts[] = {"", "X", "M03", "M04", "G17", "A", "B", "1", "+", "N"};
    const int p = pick % 10;
    switch (array_of(k)) {
    case 'I':
        if (n > kUserWordFormat && n <= kUserWordFormat + 25)
            md::I(n) = 66 + p; /* 66 to 75 */
        else if (n == kCssStartupFormat)
            md::I(n) = shared_formats[pick % kPicks];
        else if (n > kCodeGroup && n <= kCodeGroup + MD_NCODES)
            md::I(n) = groups[pick % kPicks];
        else
            md::I(n) = ints[p];
        break;
    case 'R': md::R(n) = reals[pick % kPicks]; break;
    case 'M': md::M(n) = reals[pick % kPicks]; break;
    case 'L': md::set_L(n, p % 2 == 1); break;
    default: md::C(n).set(texts[p]);
    }
}

/* States no file holds, where a formula reads inputs only while many others hold at once: a
   canned cycle stepping by SWINC on each spindle axis while the constant surface speed takes its
   start-up format 13 or 14 (by SFM, or by a production centre's other side); the overshoot table
   full, every amount within the default but one, from pair 10 on. Each is made over a few files
   of the corpus. */
std::vector<Arrays> seeded_states(const std::vector<State> &files)
{
    using namespace md::names;
    std::vector<std::function<void()>> seeds;
    for (int32_t axis = 1; axis <= 3; ++axis)
        for (int32_t format : {13, 14})
            for (bool by_side : {false, true})
                seeds.push_back([=] {
                    md::I(kCycleValid) = 1;
                    md::I(kCycleStep) = 3; /* SWINC */
                    md::I(kCycleSpindleAxis) = axis;
                    md::I(kSpindlValid) = 1;
                    md::I(kSfmValid) = by_side ? 2 : 1;
                    md::I(kSmmValid) = 2;
                    md::I(kCentreFlag) = by_side ? 1 : 0;
                    md::set_L(kPairedMdf, false);
                    for (int32_t i = 0; i < 4; ++i)
                        md::I(kCentreCssSlots + i) = by_side && i == 0 ? 1 : 2;
                    md::I(kCssStartupFormat) = format;
                    md::set_L(kCssRadius, true);
                    md::set_L(kCssDiameter, false);
                });
    for (int32_t over = 10; over <= kMostOvershootPairs; ++over)
        seeds.push_back([=] {
            md::I(kMchtolValid) = 1;
            md::I(kOvershootPairs) = kMostOvershootPairs;
            md::R(kDefaultOvershoot) = 10.0;
            for (int32_t j = 1; j <= kMostOvershootPairs; ++j) {
                md::R(kOvershootAmount + j) = j == over ? 41.0 : 1.0;
                md::R(kOvershootFeed + j) = 100.0 + j;
            }
        });
    std::vector<Arrays> made;
    for (size_t f = 0; f < files.size(); f += 24)
        for (const auto &seed : seeds) {
            put(files[f].data);
            seed();
            made.push_back(Arrays::now());
        }
    return made;
}

TEST_F(RulesTable, EachInputOfARuleIsRead)
{
    const auto rules = ed::rules();
    const std::vector<Arrays> seeded = seeded_states(states());
    std::mt19937 draw(20261218);
    for (size_t i = 0; i < rules.size(); ++i) {
        const ed::Rule &r = rules[i];
        const std::vector<int> what = fields_of(r.what);
        if (what.empty())
            continue;
        const std::vector<int> inputs = inputs_of(r);
        std::set<int> unread(inputs.begin(), inputs.end());
        /* the files as they are, then with the rule's inputs and its entry drawn from the pools (an
           entry that already holds what the rule would write hides what the rule reads): every
           input in one round; in the next, a quarter of them over a file's values, or, over a state
           where an input was found read (as it was, or with that input at the value that showed
           it), an eighth of them drawn and a quarter taken from one other file, for a formula that
           reads an input only while many others hold what few draws give (one user word among 25
           in use, the constant surface speed in use on a production centre's other side) */
        std::vector<Arrays> live; /* states where an input was found read */
        std::set<std::string> outcomes; /* what the rule derived, on every state tried */
        for (int round = 0; round < 80 && !unread.empty(); ++round)
            for (size_t at = 0; at < states().size() + (round == 0 ? seeded.size() : 0); ++at) {
                if (unread.empty())
                    break;
                const Arrays &start = at < states().size() ? states()[at].data : seeded[at - states().size()];
                const bool dense = round % 2 == 1, near_live = !dense && !live.empty() && draw() % 2 == 0;
                put(near_live ? live[draw() % live.size()] : start);
                if (round > 0) {
                    const Arrays &donor = states()[draw() % states().size()].data;
                    for (int k : inputs) {
                        const unsigned d = draw() % (near_live ? 8 : 4);
                        if (dense || d == 0)
                            give(k, static_cast<int>(draw() % kPicks));
                        else if (near_live && d <= 2)
                            walk::put_entry(donor, name_of(k));
                    }
                    for (int k : what)
                        give(k, static_cast<int>(draw() % kPicks));
                }
                const Arrays base = Arrays::now();
                const std::string before = derived(r, what, base, {}, kToOne);
                outcomes.insert(before);
                for (auto it = unread.begin(); it != unread.end();) {
                    bool read = false;
                    for (int pick = 0; pick < kPicks && !read; ++pick) {
                        put(base);
                        give(*it, pick);
                        const Arrays changed = Arrays::now();
                        read = derived(r, what, changed, {}, kToOne) != before;
                        if (read && live.size() < 64) {
                            live.push_back(base);
                            live.push_back(changed);
                        }
                    }
                    it = read ? unread.erase(it) : std::next(it);
                }
            }
        /* a rule that derived one value on every state tried (a reset: a plane to be looked at
           again) reads its inputs only as the moments it runs at */
        if (outcomes.size() == 1 && !r.when)
            continue;
        EXPECT_TRUE(unread.empty()) << rule_name(r, i) << " names inputs it never reads: "
                                    << names({unread.begin(), unread.end()});
    }
}

TEST_P(RulesTableQuarter, AnInputChangedAloneMovesOnlyTheEntriesOfTheRulesThatReadIt)
{
    const auto rules = ed::rules();
    /* which rules read each field */
    std::map<int, std::vector<size_t>> readers;
    for (size_t i = 0; i < rules.size(); ++i)
        for (int k : inputs_of(rules[i]))
            readers[k].push_back(i);
    /* the entries that may move when field k changes: those of the rules that read it, and in
       turn of the rules that read theirs */
    const auto may_move = [&](int k) {
        std::set<int> moved = {k};
        std::vector<int> todo = {k};
        while (!todo.empty()) {
            const int f = todo.back();
            todo.pop_back();
            for (size_t i : readers[f])
                for (int w : fields_of(rules[i].what))
                    if (moved.insert(w).second)
                        todo.push_back(w);
        }
        return moved;
    };
    std::map<std::string, std::string> faults; /* rule and input -> what else moved, where */
    for (size_t at = 0; at < states().size(); ++at) {
        if (!mine(at))
            continue;
        const State &s = states()[at];
        for (size_t i = 0; i < rules.size(); ++i)
            for (int k : inputs_of(rules[i]))
                for (int how : {kToOne, kToZero}) {
                    put(s.data);
                    md::renew_data();
                    ed::begin();
                    change(k, how);
                    ed::settle();
                    const std::set<int> allowed = may_move(k);
                    std::vector<int> wrong;
                    for (int f : differing(s.data, Arrays::now()))
                        if (!allowed.count(f))
                            wrong.push_back(f);
                    if (!wrong.empty()) {
                        const std::string key = name_of(k);
                        if (!faults.count(key))
                            faults[key] = names(wrong) + " (on " + s.file + ")";
                    }
                }
    }
    for (const auto &[input, moved] : faults)
        ADD_FAILURE() << input << " changed alone moved entries no rule that reads it derives: " << moved;
}

INSTANTIATE_TEST_SUITE_P(Quarters, RulesTableQuarter, ::testing::Range(0, static_cast<int>(kQuarters)));

} // namespace
