// Makes the entry map: for each machine kind of the corpus, which editor writes each entry and with
// what meaning (the screen item and the question that write it), and the entries that two editors,
// or two items of one editor, write with two meanings on the same machine kind.
//
// Each editor of the confirm walk is walked on each corpus file with varied answers: first its
// confirming walk (walk/answers.h), which lists the questions it meets; then, for each question met
// (each distinct screen, menu or prompt once), a walk that answers it otherwise: every other item
// of a menu or screen, a typed value at a prompt; and when that answer leads to a menu or a prompt,
// every answer of that one too. Every other question gets its confirming answer. The working
// arrays are compared after every answer, and what changed is put to the answer that changed it.
// The entries that the output validation's maintenance menu changes by number are left out (it
// reaches every entry), and so is the listing layout that filing derives.
//
// Usage: md_entry_map OUTPUT [CORPUS_DIR]: writes the map into OUTPUT and the entries written with
// two meanings into OUTPUT.conflicts. scripts/entry_map.sh builds and runs it; the map is made on
// demand and not kept in the tree.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>

#include "machine_data/editors/commands.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"
#include "pass_fixture.h"
#include "walk/records.h"
#include "walk/run.h"

namespace {

using namespace walk;

/* One question of a walk: what identifies it, and the answers that vary it. */
struct Question {
    std::string key;
    std::vector<std::string> answers;
    bool screen = false;
};

std::string shown_text(const ConsoleQuestion &q)
{
    std::string s(q.shown);
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return s;
}

/* The question as the map names it, and the answers that vary it. */
Question question_of(const ConsoleQuestion &q)
{
    using K = ConsoleQuestion::Kind;
    Question v;
    switch (q.kind) {
    case K::menu:
    case K::screen:
        v.key = "S|" + title_of(q) + "|" + items_of(q);
        v.screen = q.kind == K::screen;
        for (int k = 1; k <= q.items; ++k)
            if (k != q.dflt)
                v.answers.push_back(std::to_string(k));
        break;
    case K::integer:
        v.key = "I|" + std::string(q.question);
        v.answers = {shown_text(q) == "3" ? "4" : "3"};
        break;
    case K::real:
        v.key = "R|" + std::string(q.question);
        v.answers = {shown_text(q) == "2.5" ? "1.25" : "2.5"};
        break;
    case K::text:
    case K::text_or_blank:
        v.key = "T|" + std::string(q.question);
        v.answers = {shown_text(q) == "QZ" ? "ZQ" : "QZ"};
        break;
    default:
        v.key = "L|";
        break;
    }
    return v;
}

/* What one entry is written for: the editor, and the item and question that wrote it. */
struct Write {
    std::string editor, meaning;
    bool operator<(const Write &o) const { return std::tie(editor, meaning) < std::tie(o.editor, o.meaning); }
};

using Map = std::map<std::string, std::map<std::string, std::set<Write>>>; /* kind -> entry -> writes */

/* The order of entries: by array, then number. */
bool entry_before(const std::string &a, const std::string &b)
{
    const std::string order = "IRMLC";
    if (a[0] != b[0])
        return order.find(a[0]) < order.find(b[0]);
    return std::atoi(a.c_str() + 1) < std::atoi(b.c_str() + 1);
}

/* The meaning of a word's validity, however it is asked: valid_ titled "VOCABULARY WORD X", or
   the validation summary's chooser of word X. */
std::string word_validity(const std::string &title)
{
    const std::string prefix = "VOCABULARY WORD ";
    const size_t at = title.find(prefix);
    if (at == std::string::npos)
        return {};
    return "validity of the word " + kvtest::rtrim(title.substr(at + prefix.size()));
}

/* Whether a screen is the editor of one format or one output code (the setting is then the
   format or the code its title names, whatever field is chosen). */
bool field_editor(const ConsoleQuestion &q)
{
    const std::string first = kvtest::rtrim(item_text(q, 1)), second = kvtest::rtrim(item_text(q, 2));
    return (first.find("CHARACTER FOR WORD ADDRESS") != std::string::npos &&
            second.find("TOTAL NUMBER OF DIGITS") != std::string::npos) ||
           (first.find("CODE") != std::string::npos && second.find("VALIDITY") != std::string::npos);
}

/* Records the writes of one walk: the step that wrote each entry, named by the last screen item
   chosen before it (the setting) and the question it answered. */
struct Recorder {
    Arrays last;
    std::string context; /* the last screen item chosen: "TITLE > ITEM" */
    std::string step;    /* the meaning of the answer given last */
    std::vector<std::pair<std::string, std::string>> writes; /* entry, meaning */
    std::vector<Question> met;
    std::vector<ConsoleQuestion::Kind> kinds;

    void note()
    {
        Arrays now = Arrays::now();
        for (const std::string &e : changed_entries(last, now))
            writes.push_back({e, step});
        last = std::move(now);
    }
    void before(const ConsoleQuestion &q, const std::string &line)
    {
        note();
        met.push_back(question_of(q));
        kinds.push_back(q.kind);
        using K = ConsoleQuestion::Kind;
        const bool selection = q.kind == K::screen || q.kind == K::menu;
        std::string title = kvtest::rtrim(selection ? title_of(q) : std::string(q.question));
        while (!title.empty() && title.front() == ' ')
            title.erase(0, 1);
        std::string item = selection ? chosen_item(q, line) : "";
        while (!item.empty() && item.front() == ' ')
            item.erase(0, 1);
        if (q.kind == K::screen) {
            /* a format's or an output code's editor: the format or the code is the setting */
            context = field_editor(q) ? title : title + " > " + item;
            step = context;
        } else if (const std::string word = word_validity(title); !word.empty()) {
            step = word;
        } else if (context.rfind("POSTPROCESSOR COMMAND VALIDATION SUMMARY > ", 0) == 0 && q.kind == K::menu) {
            step = "validity of the word " + context.substr(context.find(" > ") + 3);
        } else {
            step = context.empty() ? title : context + " / " + title;
        }
    }
};

class Mapper {
public:
    Mapper(const std::string &corpus) : corpus_(corpus) {}

    void map_file(const std::string &stem, Map &map)
    {
        const std::string name = scratch_.take(corpus_ + "/" + stem + ".mdfa");
        {
            Printed quiet;
            load(scratch_, name);
        }
        const std::string kind = machine_kind();
        kind_ = kind;
        for (const Editor &e : editors()) {
            if (e.routine == commds_)
                continue; /* its commands are walked one by one */
            map_editor(name, e, map[kind]);
        }
    }
    long walks = 0;

private:
    /* One walk with answers in place of the confirming ones; its recorder. */
    Recorder walk(const std::string &name, const Editor &e, const std::map<int, std::string> &at)
    {
        Recorder rec;
        ++walks;
        run_walk(
            scratch_, name, [&] { rec.last = Arrays::now(), e.on_this_machine()(), rec.note(); }, false,
            [&](Walk &w) {
                w.most = e.most;
                w.at = at;
                w.before_answer = [&](const ConsoleQuestion &q, const std::string &line) { rec.before(q, line); };
            });
        return rec;
    }

    void keep(const Editor &e, const Recorder &rec, std::map<std::string, std::set<Write>> &entries)
    {
        /* a walk that made another machine kind is not this kind's */
        if (machine_kind() != kind_)
            return;
        for (const auto &[entry, meaning] : rec.writes) {
            if (layout_entry(entry) || meaning.find("DUMP/MODIFIY COMMON OPTIONS") != std::string::npos)
                continue;
            entries[entry].insert({e.name, meaning});
        }
    }

    void map_editor(const std::string &name, const Editor &e, std::map<std::string, std::set<Write>> &entries)
    {
        const Recorder first = walk(name, e, {});
        keep(e, first, entries);
        std::set<std::string> tried;
        for (size_t i = 0; i < first.met.size(); ++i) {
            const Question &q = first.met[i];
            if (q.key == "L|" || !tried.insert(q.key).second)
                continue;
            const int n = static_cast<int>(i) + 1;
            for (const std::string &a : q.answers) {
                const Recorder r = walk(name, e, {{n, a}});
                keep(e, r, entries);
                /* the menu or prompt that the answer opens, answered every way too */
                if (r.met.size() <= i + 1 || r.kinds[i + 1] == ConsoleQuestion::Kind::screen)
                    continue;
                const Question &next = r.met[i + 1];
                if (next.key == "L|" || !tried.insert(q.key + "|" + a + "|" + next.key).second)
                    continue;
                for (const std::string &b : next.answers)
                    keep(e, walk(name, e, {{n, a}, {n + 1, b}}), entries);
            }
        }
    }

    std::string corpus_;
    std::string kind_;
    Scratch scratch_{kvtest::tmp_dir()};
};

/* The map as text, and the list of entries written with two meanings. */
void write_map(const Map &map, std::ostream &out, std::ostream &conflicts)
{
    out << "# Entry map: which editor writes each entry, and with what meaning (the screen item\n"
           "# chosen > the question answered), on each machine kind of the corpus. Made by\n"
           "# scripts/entry_map.sh.\n";
    conflicts << "# Entries written by two editors, or two items of one editor, with two meanings on one\n"
                 "# machine kind. Made by scripts/entry_map.sh.\n";
    for (const auto &[kind, entries] : map) {
        out << "\n## " << kind << "\n";
        conflicts << "\n## " << kind << "\n";
        std::vector<std::string> order;
        for (const auto &[e, _] : entries)
            order.push_back(e);
        std::sort(order.begin(), order.end(), entry_before);
        for (const std::string &e : order) {
            const std::set<Write> &writes = entries.at(e);
            out << e << "\n";
            std::set<std::pair<std::string, std::string>> own;
            for (const Write &w : writes) {
                out << "    " << w.editor << ": " << w.meaning << "\n";
                own.insert({w.editor, w.meaning});
            }
            /* two editors with two meanings, leaving out the views of every register and code by
               number (the output validation's register screens and code pages, the output
               sequence) and the validation summary, whose words the commands' own editors offer */
            std::set<std::string> meanings, editors;
            for (const auto &[ed, meaning] : own)
                if (ed != "OUTPUT FILE VALIDATION" && ed != "EDIT WORD ADDRESS CHARACTER OUTPUT SEQUENCE" &&
                    ed != "POSTPROCESSOR COMMAND VALIDATION SUMMARY")
                    meanings.insert(meaning), editors.insert(ed);
            if (meanings.size() > 1 && editors.size() > 1) {
                conflicts << e << "\n";
                for (const auto &[ed, meaning] : own)
                    conflicts << "    " << ed << ": " << meaning << "\n";
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: md_entry_map OUTPUT [CORPUS_DIR]\n");
        return 2;
    }
    const std::string out_path = argv[1];
    const std::string corpus = argc > 2 ? argv[2] : std::string(KV_TEST_DATA_DIR) + "/corpus";
    SYS_init_basics();
    int status = 0;
    fm1900_(&status);
    if (status != 0)
        return 2;
    xconv_set_clock(md_test::fixed_clock);
    Mapper m(corpus);
    Map map;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string &stem : files_in(corpus, ".mdfa")) {
        m.map_file(stem, map);
        std::fprintf(stderr, "%s: %ld walks, %.0f s\n", stem.c_str(), m.walks,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::ofstream out(out_path), conflicts(out_path + ".conflicts");
    write_map(map, out, conflicts);
    return 0;
}
