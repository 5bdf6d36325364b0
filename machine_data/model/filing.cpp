/*
 * Filing (flemdf_) and renaming (nammdf_).
 *
 * Filing completes the listing layout, stamps the data version, the generator version and the
 * date, optionally appends a revision history line (when KVII_RVX_REV_HISTORY is defined), writes
 * every entry that differs from the defaults image as a binary record into an exclusively created
 * temporary file and converts that file into the ASCII file. The temporary file is deleted on
 * every path. When any record cannot be written the ASCII file is not touched (an old file stays
 * intact) and the failure is reported; filing_last_status() tells the batch caller.
 *
 * Names: a batch output name or a new name given by the operator must name an ASCII file: a name
 * with ".mdfa" (any case as typed) is taken as it is, a ".mdf" name is refused, any other name
 * gets ".mdfa".
 */
#include "machine_data/model/filing.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/env.h>

#include "machine_data/editors/colset.h"
#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfneeds.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"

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

/* ---- records ---------------------------------------------------------------------------- */

struct Writer {
    int32_t channel;
    bool failed = false;

    /* Writes one record: N, kind, entry, payload; the worst status. */
    int32_t record(int32_t kind, int32_t entry, const std::vector<int32_t> &payload)
    {
        int32_t worst = 0;
        const int32_t n = static_cast<int32_t>(payload.size()) + 3;
        const int32_t one = 1, words = static_cast<int32_t>(payload.size());
        for (const int32_t *w : {&n, static_cast<const int32_t *>(&kind), static_cast<const int32_t *>(&entry)}) {
            int32_t status = 0;
            fm1201_(&channel, &one, w, &status);
            if (status < 0 && worst == 0)
                worst = status;
        }
        int32_t status = 0;
        fm1201_(&channel, &words, payload.data(), &status);
        if (status < 0 && worst == 0)
            worst = status;
        if (worst < 0)
            failed = true;
        return worst;
    }
};

std::vector<int32_t> text_payload(std::string_view text, size_t width)
{
    std::vector<int32_t> words((width + 3) / 4, 0);
    std::memcpy(words.data(), text.data(), text.size() < width ? text.size() : width);
    return words;
}

std::vector<int32_t> real_payload(double v)
{
    std::vector<int32_t> words(2);
    std::memcpy(words.data(), &v, sizeof v);
    return words;
}

void write_records(Writer &w)
{
    /* Header. */
    std::string header = "$$ZARV REL = ";
    header += C(490).trimmed();
    header += md::Lt(756) ? ", DATA UNITS = inches" : ", DATA UNITS = millimeters";
    if (int32_t s = w.record(3, 0, text_payload(header, header.size())); s < 0) {
        std::fputs("Error writing MDF header\n", stdout);
        poster_(&s);
    }
    for (int n = 1; n <= MD_NI; ++n) {
        if (I(n) == md::DI(n))
            continue;
        if (int32_t s = w.record(1, n, {I(n)}); s < 0) {
            std::printf("Error writing MDF data: I(%d) = %d\n", n, static_cast<int>(I(n)));
            poster_(&s);
        }
    }
    for (int n = 1; n <= MD_NR; ++n) {
        if (R(n) == md::DR(n))
            continue;
        if (int32_t s = w.record(2, n, real_payload(R(n))); s < 0) {
            std::printf("Error writing MDF data: R(%d) = %f\n", n, R(n));
            poster_(&s);
        }
    }
    for (int n = 1; n <= MD_NC; ++n) {
        md::Field f = C(n);
        if (n != 111 && f.view() == md::DC(n).view())
            continue;
        if (int32_t s = w.record(3, n, text_payload(f.view(), static_cast<size_t>(f.w))); s < 0) {
            const int len = f.w > 132 ? 132 : f.w;
            std::printf("Error writing MDF data: C(%d) = %.*s\n", n, len, f.p);
            poster_(&s);
        }
    }
    for (int n = 1; n <= MD_NL; ++n) {
        const bool v = md::Lt(n);
        if (v == (md::DL(n) != 0))
            continue;
        if (int32_t s = w.record(4, n, {v ? 'T' : 'F'}); s < 0) {
            std::printf("Error writing MDF data: L(%d) = %s\n", n, v ? "T" : "F");
            poster_(&s);
        }
    }
    for (int n = 1; n <= MD_NM; ++n) {
        if (M(n) == md::DM(n))
            continue;
        if (int32_t s = w.record(5, n, real_payload(M(n))); s < 0) {
            std::printf("Error writing MDF data: M(%d) = %f\n", n, M(n));
            poster_(&s);
        }
    }
    for (int n = 1; n <= MD_NH; ++n) {
        md::Field h = H(n);
        if (static_cast<unsigned char>(h.p[0]) <= kHistoryFree)
            break;
        if (int32_t s = w.record(6, n, text_payload(h.view(), MD_H_WIDTH + 2)); s < 0) {
            std::printf("Error writing MDF history #%d\n", n);
            poster_(&s);
        }
    }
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

    std::string_view mdfa = C(6).view().substr(25, 25);
    mdfa = mdfa.substr(0, mdfa.find('.'));

    char num[8];
    std::snprintf(num, sizeof num, "%03d ", number);
    std::string line = num;
    line += padded(md::login_name(), 9);
    line += ' ';
    line += padded(ddmmmyy, 7);
    line += ' ';
    line.append(time, sizeof time);
    line += ' ';
    line += padded(C(490).view(), 6);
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
        CMSG m = md::to_cmsg(temp.name());
        int32_t access = FM_ACCESS_REPLACE, type = FM_TYPE_MDF;
        fm1000_(&m, &access, &type, &channel);
        if (channel < 0) {
            std::fputs("**TEMPORARY MDF OPEN ERROR**\n", stdout);
            poster_(&channel);
            return false;
        }
    } else {
        std::fputs("**TEMPORARY MDF CANNOT BE CREATED**\n", stdout);
        return false;
    }

    colset_();
    I(8005) = MD_PROGRAM_VERSION;
    C(490).set(C(489).view());
    char date[9], time[5];
    dtetme_(date, time, sizeof date, sizeof time);
    C(112).set(std::string_view(date, sizeof date));

    if (interactive) {
        if (exists_as_text(md::ascii_name())) {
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

    Writer w{channel};
    write_records(w);
    const int32_t disposition = w.failed ? 1 : 0;
    int32_t status = 0;
    fm1400_(&w.channel, &disposition, &status);
    if (status < 0) {
        poster_(&status);
        w.failed = true;
    }
    if (w.failed) {
        const std::string name = md::ascii_name();
        std::printf("**%.*s NOT SAVED**\n", static_cast<int>(name.size()), name.c_str());
        return false;
    }
    std::string b = md::fixed132(temp.name()), a = md::fixed132(md::ascii_name());
    mdfb2a_(b.data(), a.data(), MD_NAME_LEN, MD_NAME_LEN);
    temp.remove();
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
            const std::string typed = md::without_blanks(line);
            if (!typed.empty())
                name = ascii_file_name(typed);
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

extern "C" void flemdf_(const int32_t *mode, char *name, int32_t *cont, md_ftnlen name_width)
{
    st.last_status = -1;
    if (*mode < 0) {
        const std::string given = md::without_blanks(
            std::string_view(name, static_cast<size_t>(name_width < 0 ? 0 : name_width)));
        const std::string out = ascii_file_name(given);
        if (out.empty())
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
