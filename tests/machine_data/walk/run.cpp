// One walk of the confirm walk (run.h).
#include "walk/run.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "machine_data/editors/commands.h"
#include "machine_data/model/filing.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/session.h"
#include "pass_fixture.h"
#include "tools/kv_test_support.h"

namespace walk {

Printed::Printed()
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

Printed::~Printed()
{
    std::fflush(stdout);
    stdout = saved_;
    std::fclose(stream_);
}

std::vector<std::string> files_in(const std::string &dir, const std::string &ext)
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

std::string machine_kind()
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

namespace {

/* The share: a mill, a lathe (THREAD's registers set against what it derives), a merging lathe,
   a production centre, a punch, a two-axis and a four-axis wire EDM (LOAD/WIRE and UNLOAD/WIRE),
   each among the richest of its kind in walks. */
constexpr const char *kShare[] = {"chosen/mill3_mm",        "chosen/lathe1_mm",
                                  "chosen/merge1_inch",     "chosen/centre_polar_inch",
                                  "chosen/punch_radius_angle_inch", "chosen/edm2_inch",
                                  "chosen/edm4_incr_rpc_inch"};

/* What the session loop does before it opens a file. */
void fresh_pass()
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

std::string tail(const std::string &text) { return text.size() > 6000 ? text.substr(text.size() - 6000) : text; }

} // namespace

bool in_share(const std::string &stem)
{
    return std::any_of(std::begin(kShare), std::end(kShare), [&](const char *s) { return stem == s; });
}

std::vector<std::string> share() { return {std::begin(kShare), std::end(kShare)}; }

bool load(const Scratch &scratch, const std::string &name)
{
    fresh_pass();
    scratch.to_in();
    Answering a(confirm_all);
    int32_t sel = 0, status = 0;
    std::string fixed = kvtest::pad(name, 132);
    getmdf_(&sel, &status, fixed.data(), 132);
    return status == 0 && sel == 1;
}

std::string save(const Scratch &scratch, const std::string &name)
{
    scratch.to_out();
    int32_t mode = -1, cont = 1;
    std::string fixed = kvtest::pad(name, 132);
    flemdf_(&mode, fixed.data(), &cont, 132);
    if (filing_last_status() != 0)
        return {};
    std::string text = kvtest::read_file(name);
    ::unlink(name.c_str());
    return text;
}

std::string save_asking(const Scratch &scratch, const std::string &name)
{
    scratch.to_out();
    /* the first menu: SAVE CURRENT MDFA; a file of the name: OVERWRITE? YES; the second menu:
       TERMINATE EDITING SESSION */
    Answering a([](const ConsoleQuestion &q, std::string &line) {
        line = confirming(q);
        const std::string items = items_of(q);
        if (q.kind == ConsoleQuestion::Kind::menu && items.find("SAVE CURRENT MDFA") != std::string::npos)
            line = "1";
        else if (q.kind == ConsoleQuestion::Kind::menu && items.find("TERMINATE EDITING SESSION") != std::string::npos)
            line = "2";
        else if (q.kind == ConsoleQuestion::Kind::menu && title_of(q).find("OVERWRITE?") != std::string::npos)
            line = "1";
        return true;
    });
    const int32_t mode = 14;
    int32_t cont = 1;
    std::string work(MD_NAME_LEN, ' ');
    flemdf_(&mode, work.data(), &cont, MD_NAME_LEN);
    if (filing_last_status() != 0 || cont != 0)
        return {};
    std::string text = kvtest::read_file(name);
    ::unlink(name.c_str());
    return text;
}

const char *saving_name(Saving s) { return s == Saving::batch ? "the batch save" : "FILE/TERMINATE"; }

namespace {

/* The routine run on the answers in force: whether it stopped short, at the most answers it may
   take or (noted in unconfirmable) at a question no answer confirms. */
bool stopped_short(const std::function<void()> &routine, bool &unconfirmable)
{
    try {
        routine();
    } catch (const DoesNotLeave &) {
        return true;
    } catch (const NoConfirmingAnswer &) {
        return unconfirmable = true;
    }
    return false;
}

/* One walk of the file, whichever walk it is: the file loaded, the walk prepared (prepare), the
   routine run (run: whether it stopped short), the file saved (save_it) after a walk that did
   not; what was printed is kept (its tail) when asked or on failure. */
template <class O, class Prepare, class Run, class Save>
O walk_file(const Scratch &scratch, const std::string &name, bool keep_log, Prepare prepare, Run run, Save save_it)
{
    O o;
    Printed printed;
    if (!load(scratch, name)) {
        o.loaded = o.left = false;
        o.printed = tail(printed.text);
        return o;
    }
    prepare(o.walk);
    const bool stopped = run(o);
    o.left = !stopped && !o.walk.leaving();
    if (!stopped) {
        o.saved = save_it();
        o.saved_ok = !o.saved.empty();
    }
    if (keep_log || !o.left || !o.saved_ok)
        o.printed = tail(printed.text);
    return o;
}

} // namespace

DeepOutcome run_deep(const Scratch &scratch, const std::string &name, const std::function<void()> &routine,
                     const Route &route, Saving saving, const std::function<void(DeepWalk &)> &setup)
{
    return walk_file<DeepOutcome>(
        scratch, name, false,
        [&](DeepWalk &w) {
            w.route = route;
            if (setup)
                setup(w);
        },
        [&](DeepOutcome &o) {
            Answering a([&o](const ConsoleQuestion &q, std::string &line) { return o.walk.answer(q, line); });
            o.walk.start();
            const bool stopped = stopped_short(routine, o.unconfirmable);
            o.walk.finish();
            return stopped;
        },
        [&] { return saving == Saving::batch ? save(scratch, name) : save_asking(scratch, name); });
}

Outcome run_walk(const Scratch &scratch, const std::string &name, const std::function<void()> &routine,
                 bool keep_log, const std::function<void(Walk &)> &setup)
{
    return walk_file<Outcome>(
        scratch, name, keep_log,
        [&](Walk &w) {
            w.keep_log = keep_log;
            if (setup)
                setup(w);
        },
        [&](Outcome &o) {
            Answering a(o.walk);
            return stopped_short(routine, o.unconfirmable);
        },
        [&] { return save(scratch, name); });
}

ed::Routine Editor::on_this_machine() const { return wire_edm && md::names::is_wire_edm() ? wire_edm : routine; }

std::vector<Editor> editors()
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

bool walked(const Editor &e)
{
    const char *only = std::getenv("KV_WALK_EDITORS");
    if (!only || !*only)
        return true;
    const std::string list = std::string(",") + only + ",";
    return list.find("," + e.name + ",") != std::string::npos;
}

std::string listed(const std::vector<std::string> &walks, size_t most)
{
    std::string s;
    for (size_t i = 0; i < walks.size() && i < most; ++i)
        s += "\n      " + walks[i];
    if (walks.size() > most)
        s += "\n      and " + std::to_string(walks.size() - most) + " more";
    return s;
}

} // namespace walk
