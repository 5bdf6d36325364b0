// One walk of the confirm walk: a machine data file loaded and saved through the program's own
// load and filing routines, in process, with an editor run between them on the answers of a walk
// (answers.h), and the editors that are walked.
//
// What the program prints goes into a buffer while a walk runs (stdout is a memory stream), so
// that a failure can show the last screens.
#ifndef TESTS_MACHINE_DATA_WALK_RUN_H
#define TESTS_MACHINE_DATA_WALK_RUN_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "machine_data/editors/editors.h"
#include "walk/answers.h"
#include "walk/deep.h"
#include "walk/scratch.h"

namespace walk {

/* While alive, stdout writes into text (and nothing reaches the terminal). */
class Printed {
public:
    Printed();
    ~Printed();
    Printed(const Printed &) = delete;
    Printed &operator=(const Printed &) = delete;
    std::string text;

private:
    FILE *saved_ = nullptr;
    FILE *stream_ = nullptr;
};

/* The files of a folder with the extension, without it, sorted by name. */
std::vector<std::string> files_in(const std::string &dir, const std::string &ext);

/* The machine kind of the working data, in words. */
std::string machine_kind();

/* The suite's share of the walks: one corpus file of each machine kind, each the variant with the
   user's choices (chosen/STEM), which the confirm walk walks at every depth and the answer walk
   answers whole in the suite; the other files the confirm walk walks to the items of the screens
   that its editors' defaults meet, and scripts/walk_faults.py walks every file whole. */
bool in_share(const std::string &stem);
std::vector<std::string> share();

/* Loads the file of the scratch folder's "in" (its bare name) as zarv does for a file named on
   its command line (edit, the units as loaded); false when the load failed. */
bool load(const Scratch &scratch, const std::string &name);

/* Saves the working data as a batch save does, into "out" under the name; its text ("" when the
   save failed). */
std::string save(const Scratch &scratch, const std::string &name);

/* Saves the working data as the edit menu's FILE/TERMINATE does (flemdf_ asking, as item 14 of
   the edit menu runs it), into "out" under the name the load stored: SAVE CURRENT MDFA, a file of
   that name replaced, TERMINATE EDITING SESSION; its text ("" when the save failed). */
std::string save_asking(const Scratch &scratch, const std::string &name);

/* How a walk saves. */
enum class Saving { batch, asking };
const char *saving_name(Saving s);

/* How one walk ended. */
struct Outcome {
    bool loaded = true;         /* the file was loaded */
    bool left = true;           /* the routine returned within the answers it may take */
    bool unconfirmable = false; /* stopped at a question that has no confirming answer */
    bool saved_ok = false;      /* the save after the walk wrote the file */
    std::string saved;          /* the saved text */
    Walk walk;                  /* the walk's record */
    std::string printed;        /* what the program printed (the tail, when asked or on failure) */
};

/* Loads the file, runs the routine on the walk's answers (setup prepares the walk), saves. */
Outcome run_walk(const Scratch &scratch, const std::string &name, const std::function<void()> &routine,
                 bool keep_log = false, const std::function<void(Walk &)> &setup = {});

/* How one walk at any depth ended. */
struct DeepOutcome {
    bool loaded = true;
    bool left = true;
    bool unconfirmable = false;
    bool saved_ok = false;
    std::string saved;
    DeepWalk walk;
    std::string printed; /* the tail, on failure */
};

/* Loads the file, runs the routine on the route's answers (setup prepares the walk), saves as
   asked. */
DeepOutcome run_deep(const Scratch &scratch, const std::string &name, const std::function<void()> &routine,
                     const Route &route, Saving saving, const std::function<void(DeepWalk &)> &setup = {});

/* An editor the walk enters, as its menu runs it: its name, its routine (and a wire EDM's own
   routine, when the menu runs another there) and the most answers a walk of it may take. */
struct Editor {
    std::string name;
    ed::Routine routine;
    ed::Routine wire_edm = nullptr;
    int most = kMostAnswers;
    bool deep = true; /* the screens that its first screen's items open are walked too */
    /* The routine the menu runs on the machine of the working data. */
    ed::Routine on_this_machine() const;
};

/* Every editor of the edit menu (the summary and the renaming aside: they are no editors of the
   data); the postprocessor command menu as a whole, its validation summary and each of its
   commands. The command menu left with its defaults runs every command in turn. */
std::vector<Editor> editors();

/* Whether the walks take the editor: KV_WALK_EDITORS, when set, names the editors walked (their
   names as the walks report them, separated by commas), so that one editor can be walked alone. */
bool walked(const Editor &e);

/* The first `most` of the walks that showed a fault, one an indented line, and how many more. */
std::string listed(const std::vector<std::string> &walks, size_t most);

} // namespace walk

#endif
