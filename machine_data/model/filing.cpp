/*
 * Filing (flemdf_) and renaming (nammdf_).
 *
 * Filing completes the listing layout, stamps the data version, the generator version and the
 * date, optionally appends a revision history line (when KVII_RVX_REV_HISTORY is defined), writes
 * every entry that differs from the defaults image as a binary record into an exclusively created
 * temporary file (in the temporary directory) and converts that file into the ASCII file. The
 * temporary file is deleted on every path. When a record cannot be written the failure is
 * reported once, the rest is not written, and the ASCII file is not touched (an old file stays
 * intact); filing_last_status() tells the batch caller. A real that a machine data file cannot
 * hold (beyond 1E200 in magnitude, say, after a change of units) is such a record: each one is
 * reported with its entry and value (shown readably, with an exponent), and the save fails as a
 * whole rather than drop it.
 *
 * Names: a batch output name or a new name given by the operator must name an ASCII file: a name
 * with ".mdfa" (any case as typed) is taken as it is, a ".mdf" name is refused, a name ending in
 * '/' (a directory, no file in it) is refused, any other name gets ".mdfa". A name that the file
 * layer refuses (a part longer than 30 characters, a character names cannot hold, ...), that is
 * a directory, or under which no file could be written (a link that reaches no file; the
 * directory the file would be written in, for a link the directory of the file it reaches, does
 * not exist or may not be written, which the message names) is refused where it is given, with
 * the reason, and asked again (a batch output name: nothing is written); no overwrite is offered
 * for it. The session's own name is checked the same way before a save asks anything else.
 *
 * Every save that fails, whatever the failure (the temporary file, a record, the ASCII file),
 * ends with the line "**NAME NOT SAVED**".
 *
 * Once the operator has chosen to save, the session may still end at one of the save's own
 * questions (a new name, the revision comment) through the end of input or a stop request: the
 * file is then not saved, and the screen says so before the session's end message.
 */
#include "machine_data/model/filing.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/env.h>

#include "machine_data/model/colset.h"
#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfascii.h"
#include "machine_data/model/mdfbin.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::C;
using md::H;
using md::I;
using md::M;
using md::R;

constexpr int kWidth = 50;
constexpr int kTitleName = 22;
constexpr int kHistoryFree = 32; /* a history line is in use when its first character is above */

struct FilingState {
    int32_t last_status = 1;
    filing_write_words_fn write_words = nullptr;
    filing_write_line_fn write_line = nullptr;
    console_end_fn_t session_end = nullptr; /* while a save asks its questions: the end it
                                               replaced */
};
FilingState st;

/* A menu table of width 50: the title, then the items. */
std::string menu_table(std::initializer_list<std::string_view> texts)
{
    std::string t;
    for (std::string_view s : texts) {
        std::string f(s.substr(0, kWidth));
        f.resize(kWidth, ' ');
        t += f;
    }
    return t;
}

/* Shows a menu without default until item 1 or 2 is chosen. */
int ask_one_or_two(const std::string &table, int clear)
{
    const int n = 2, def = 0, width = kWidth;
    int sel = 0;
    while (sel != 1 && sel != 2)
        es_(&n, table.c_str(), &def, &clear, &sel, &width);
    return sel;
}

std::string filing_title()
{
    std::string t = "     FILE/TERMINATE    FILE ";
    t += md::without_blanks(md::ascii_name()).substr(0, kTitleName);
    return t;
}

/* The name rule of a batch output name or a new name: the name to file, or "" when refused
   (the refusal is printed). */
std::string ascii_file_name(const std::string &name)
{
    if (md::find_extension(name, true) != std::string::npos)
        return name;
    if (md::find_extension(name, false) != std::string::npos) {
        std::printf("**%.*s**\n", static_cast<int>(name.size()), name.c_str());
        std::fputs("**.mdf CANNOT BE CREATED**\n", stdout);
        return "";
    }
    return name + ".mdfa";
}

void store_name(const std::string &name)
{
    md::set_ascii_name(name);
    md::c_area(md::c_start(6) + 25, 25).set(std::string_view(name).substr(0, 25));
}

bool exists_as_text(const std::string &name)
{
    CMSG m = md::to_cmsg(name);
    int32_t type = FM_TYPE_TEXT, status = 0;
    fm1500_(&m, &type, &status);
    return status == 0;
}

/* Whether the name is a directory (links followed): no file can be saved under it. */
bool is_directory(const std::string &name)
{
    CMSG m = md::to_cmsg(name);
    int32_t type = FM_TYPE_TEXT, found = 0, status = 0;
    fm1810_(&m, &type, &found, &status);
    return status == 0 && found == FM_TYPE_DIRECTORY;
}

/* Refuses a name that is a directory, with the name (escaped: it may hold any byte). */
void refuse_directory(const std::string &name)
{
    std::printf("**%s**\n", console_printable(name).c_str());
    std::fputs("**NAME IS A DIRECTORY, CANNOT SAVE**\n", stdout);
}

/* ---- records ---------------------------------------------------------------------------- */

/* Writes the words of one record: count, kind, entry, then the payload; the first failure. */
int32_t write_record(int32_t channel, const std::vector<int32_t> &words)
{
    int32_t worst = 0;
    const int32_t one = 1;
    for (size_t i = 0; i < 3; ++i) {
        int32_t status = 0;
        st.write_words(&channel, &one, &words[i], &status);
        if (status < 0 && worst == 0)
            worst = status;
    }
    const int32_t rest = static_cast<int32_t>(words.size()) - 3;
    if (rest > 0) {
        int32_t status = 0;
        st.write_words(&channel, &rest, &words[3], &status);
        if (status < 0 && worst == 0)
            worst = status;
    }
    return worst;
}

/* Reports a real record that could not be written: its value with six decimals, or, for a
   value the file cannot hold (MDF_UNHOLDABLE), readably (mdf::real_shown): six decimals would
   show a tiny value as 0 and a huge one in hundreds of digits. */
void report_real_failure(char letter, int32_t entry, double value, int32_t status)
{
    if (status == MDF_UNHOLDABLE)
        std::printf("Error writing MDF data: %c(%d) = %s\n", letter, entry, mdf::real_shown(value).c_str());
    else
        std::printf("Error writing MDF data: %c(%d) = %f\n", letter, entry, value);
}

/* Reports a record that could not be written, with its entry and value. */
void report_write_failure(int32_t kind, int32_t entry, int32_t status)
{
    switch (kind) {
    case MDF_I:
        std::printf("Error writing MDF data: I(%d) = %d\n", entry, static_cast<int>(I(entry)));
        break;
    case MDF_R:
        report_real_failure('R', entry, R(entry), status);
        break;
    case MDF_C:
        if (entry == 0) {
            std::fputs("Error writing MDF header\n", stdout);
        } else {
            md::Field f = C(entry);
            std::printf("Error writing MDF data: C(%d) = %.*s\n", entry, f.w > 132 ? 132 : f.w,
                        f.p);
        }
        break;
    case MDF_L:
        std::printf("Error writing MDF data: L(%d) = %s\n", entry, md::Lt(entry) ? "T" : "F");
        break;
    case MDF_M:
        report_real_failure('M', entry, M(entry), status);
        break;
    default:
        std::printf("Error writing MDF history #%d\n", entry);
        break;
    }
    poster_(&status);
}

/* Writes every record that differs from the defaults; false when one could not be written.
   A real the file cannot hold is reported with its entry, its value and MDF_UNHOLDABLE's
   text, and so is every further one (the operator can mend them all at once), but nothing
   more is written: the save has failed. A write that fails is reported once, and the records
   after it are neither written nor looked at. */
bool write_records(int32_t channel)
{
    bool ok = true, device_ok = true;
    mdf::each_record([&](const std::vector<int32_t> &words) {
        if (!device_ok || words.size() < 3)
            return;
        if (!mdf::record_fits(words)) {
            ok = false;
            report_write_failure(words[1], words[2], MDF_UNHOLDABLE);
            return;
        }
        if (!ok)
            return;
        if (int32_t s = write_record(channel, words); s < 0) {
            ok = device_ok = false;
            report_write_failure(words[1], words[2], s);
        }
    });
    return ok;
}

/* Lines of the ASCII file through a text channel. */
class ChannelLines : public mdf::LineSink {
public:
    explicit ChannelLines(int32_t channel) : channel_(channel) {}
    int put(const std::string &line) override
    {
        int status = 0;
        const int n = static_cast<int>(line.size());
        st.write_line(&channel_, &n, line.data(), &status);
        return status;
    }

private:
    int32_t channel_;
};

/* Converts the records of the temporary binary file, read back on its channel (rewound), into
   the MDFA file. The MDFA file replaces an old one only when every line was written; false
   after a failure (reported). The temporary file's channel is left to its owner. */
bool convert(int32_t in, const std::string &ascii)
{
    CMSG aname = md::to_cmsg(ascii);
    int32_t out = -1;
    const int32_t write = FM_WRITE, text_type = FM_TYPE_TEXT;
    fm1010_(&aname, &write, &text_type, &out);
    if (out < 0) {
        std::printf("********* %.*s *********\n", static_cast<int>(aname.count), aname.text);
        std::fputs("**ASCII MDFA OPEN ERROR**\n", stdout);
        poster_(&out);
        return false;
    }
    int32_t ignored = 0;
    const int32_t attribute = FM_ATTR_LINE_LENGTH, length = MDFA_LINE_LENGTH;
    fm1441_(&out, &attribute, &length, &ignored);
    mdf::ReadAheadSource src(in);
    ChannelLines sink(out);
    int32_t failure = mdf::binary_to_ascii(src, sink);
    if (failure == MDF_DAMAGED) {
        std::fputs("INVALID RECORD FORMAT IN MDF FILE\n", stdout);
        failure = 0;
    }
    const int32_t keep = 0, discard = 1;
    int32_t status = 0;
    fm1400_(&out, failure < 0 ? &discard : &keep, &status);
    if (failure == 0 && status < 0)
        failure = status;
    if (failure < 0) {
        poster_(&failure);
        return false;
    }
    return true;
}

/* ---- revision history ----------------------------------------------------------------- */

bool history_enabled()
{
    CMSG name = md::to_cmsg("KVII_RVX_REV_HISTORY");
    CMSG value{};
    int cap = CMSG_L_SPEC, status = 0;
    env_ftn_translate_variable_(&name, &cap, &value, &status);
    return status != 1035000;
}

/* The line that ends every save that failed, whatever the failure. */
void report_not_saved()
{
    const std::string name = md::ascii_name();
    std::printf("**%.*s NOT SAVED**\n", static_cast<int>(name.size()), name.c_str());
}

/* The end of the session while a save asks its questions (a new name, the comment): the file
   is not saved, and the screen says so before the session's own end. */
void end_unsaved(int signal)
{
    report_not_saved();
    const console_end_fn_t end = st.session_end;
    console_set_end_of_input(end);
    end(signal);
}

/* For its lifetime, an end of the session at a prompt says first that the file was not
   saved. */
class UnsavedAtEnd {
public:
    UnsavedAtEnd() { st.session_end = console_set_end_of_input(end_unsaved); }
    ~UnsavedAtEnd() { console_set_end_of_input(st.session_end); }
    UnsavedAtEnd(const UnsavedAtEnd &) = delete;
    UnsavedAtEnd &operator=(const UnsavedAtEnd &) = delete;
};

std::string ask_comment()
{
    char line[70];
    for (;;) {
        std::fputs("REVISION COMMENT[24 characters <CR>]?\n", stdout);
        if (console_read_line(line, sizeof line) > 0)
            return line;
    }
}

/* The first three characters of a line as a number (digits only). */
int revision_of(std::string_view line)
{
    int v = 0;
    for (char c : line.substr(0, 3))
        if (c >= '0' && c <= '9')
            v = v * 10 + (c - '0');
    return v;
}

std::string padded(std::string_view s, size_t w)
{
    std::string r(s.substr(0, w));
    r.resize(w, ' ');
    return r;
}

void add_history_line(const std::string &comment)
{
    int free_line = 0;
    for (int n = 1; n <= MD_NH; ++n) {
        if (static_cast<unsigned char>(H(n).p[0]) <= kHistoryFree) {
            free_line = n;
            break;
        }
    }
    if (free_line == 0) {
        for (int n = 2; n <= MD_NH; ++n)
            H(n - 1).set(H(n).view());
        free_line = MD_NH;
    }
    int number = free_line > 1 ? revision_of(H(free_line - 1).view()) + 1 : 1;
    if (number > 999)
        number = 1;

    char date[9], time[5];
    dtetme_(date, time, sizeof date, sizeof time);
    std::string ddmmmyy = md::without_blanks(std::string_view(date, sizeof date));

    std::string_view mdfa = C(kControlName).view().substr(25, 25);
    mdfa = mdfa.substr(0, mdfa.find('.'));

    char num[16];
    std::snprintf(num, sizeof num, "%03d ", number);
    std::string line = num;
    line += padded(md::login_name(), 9);
    line += ' ';
    line += padded(ddmmmyy, 7);
    line += ' ';
    line.append(time, sizeof time);
    line += ' ';
    line += padded(C(kDataVersionText).view(), 6);
    line += padded(mdfa.substr(0, 10), 11);
    line += padded(comment, 24);
    line += ' ';
    H(free_line).set(line);
}

/* ---- the save -------------------------------------------------------------------------- */

/* Writes the MDFA file; false when nothing was written (the failure is reported). */
bool save(bool interactive, std::string &title)
{
    md::TempMdf temp;
    int32_t channel = -1;
    if (temp.create()) {
        channel = temp.open_channel();
        if (channel < 0) {
            std::fputs("**TEMPORARY MDF OPEN ERROR**\n", stdout);
            poster_(&channel);
            report_not_saved();
            return false;
        }
    } else {
        std::printf("**TEMPORARY MDF CANNOT BE CREATED**\n %s\n", temp.failure().c_str());
        report_not_saved();
        return false;
    }

    colset_();
    I(kDataVersion) = MD_PROGRAM_VERSION;
    C(kDataVersionText).set(C(kProgramVersionText).view());
    char date[9], time[5];
    dtetme_(date, time, sizeof date, sizeof time);
    C(kDataDate).set(std::string_view(date, sizeof date));

    if (interactive) {
        /* The questions of a save chosen: the session may end at any of them, unsaved. */
        const UnsavedAtEnd unsaved;
        if (md::name_refused(md::ascii_name(), FM_TYPE_TEXT)) {
            /* the name of a binary file edited gives a name for its ASCII form that the file
               layer may refuse */
            nammdf_();
            title = filing_title();
        } else if (is_directory(md::ascii_name())) {
            refuse_directory(md::ascii_name());
            nammdf_();
            title = filing_title();
        } else if (md::write_refused(md::ascii_name(), FM_TYPE_TEXT, "SAVE")) {
            nammdf_();
            title = filing_title();
        } else if (exists_as_text(md::ascii_name())) {
            std::string t = menu_table({"NAME ALREADY EXISTS. OVERWRITE?", "YES", "NO"});
            if (ask_one_or_two(t, 1) == 2) {
                nammdf_();
                title = filing_title();
            }
        }
        std::printf("SAVING %.22s\n", md::ascii_name().c_str());
        if (history_enabled())
            add_history_line(ask_comment());
    }

    const bool written = write_records(channel);
    const int32_t status = written ? temp.rewind_channel() : 0;
    bool saved = written && status >= 0;
    if (written && status < 0)
        poster_(&status);
    if (saved)
        saved = convert(channel, md::ascii_name());
    temp.remove();
    if (!saved) {
        report_not_saved();
        return false;
    }
    return true;
}

} // namespace

extern "C" void nammdf_(void)
{
    for (;;) {
        std::string name;
        while (name.empty()) {
            std::fputs("ENTER NEW NAME FOR CURRENT MDFA: \n", stdout);
            char line[80];
            console_read_line_raw(line, sizeof line);
            if (console_name_refused())
                continue;
            const std::string typed = md::without_blanks(line);
            if (!typed.empty() && !md::no_file_name_refused(typed))
                name = ascii_file_name(typed);
            if (!name.empty() && md::name_refused(name, FM_TYPE_TEXT)) {
                name.clear();
            } else if (!name.empty() && is_directory(name)) {
                refuse_directory(name);
                name.clear();
            } else if (!name.empty() && md::write_refused(name, FM_TYPE_TEXT, "SAVE")) {
                name.clear();
            }
        }
        store_name(name);
        if (!exists_as_text(name))
            return;
        std::string t = menu_table({"NAME ALREADY EXISTS. DELETE EXISTING MDFA?", "YES", "NO"});
        const int n = 2, def = 0, clear = 1, width = kWidth;
        int sel = 0;
        es_(&n, t.c_str(), &def, &clear, &sel, &width);
        if (sel == 1)
            return;
    }
}

extern "C" int32_t filing_last_status(void) { return st.last_status; }

extern "C" void filing_set_writers(filing_write_words_fn words, filing_write_line_fn line)
{
    st.write_words = words;
    st.write_line = line;
}

extern "C" void flemdf_(const int32_t *mode, char *name, int32_t *cont, md_ftnlen name_width)
{
    st.last_status = -1;
    if (!st.write_words)
        st.write_words = fm1201_;
    if (!st.write_line)
        st.write_line = fm1210_;
    if (*mode < 0) {
        const std::string given = md::without_blanks(
            std::string_view(name, static_cast<size_t>(name_width < 0 ? 0 : name_width)));
        if (md::no_file_name_refused(given))
            return;
        const std::string out = ascii_file_name(given);
        if (out.empty() || md::name_refused(out, FM_TYPE_TEXT) ||
            md::write_refused(out, FM_TYPE_TEXT, "SAVE"))
            return;
        store_name(out);
        std::string title;
        if (save(false, title))
            st.last_status = 0;
        return;
    }

    std::string title = filing_title();
    std::string first = menu_table({title, "SAVE CURRENT MDFA", "DO NOT SAVE MDFA"});
    if (ask_one_or_two(first, 1) == 1 && save(true, title))
        st.last_status = 0;
    std::string second =
        menu_table({title, "CONTINUE EDITING CURRENT MDFA", "TERMINATE EDITING SESSION"});
    if (ask_one_or_two(second, 0) == 2)
        *cont = 0;
}
