/*
 * Opening a machine data file (getmdf_): the start of every pass of the session.
 *
 * It asks for a file name (or takes the one given), splits it into a stem and an extension
 * (".mdfa" ASCII, ".mdf" binary, as typed; no extension: ASCII unless only "<stem>.mdf" is found),
 * refuses a name that the file layer would refuse with the rule it breaks, an empty name and a
 * name ending in '/', which name no file, and the name of a new file that could not be written
 * where the name puts it (a link that reaches no file, a directory that does not exist or may not
 * be written), asked again when it was typed, else the pass fails: the layer would neither find
 * nor write the file. A file to edit that a link names but does not reach is said to be such a
 * link. It decides
 * between creating and editing, loads an existing file on top of the defaults image, upgrades
 * older data, settles the units of the session and stores the file names that filing uses. An
 * ASCII file is converted into an exclusively created temporary binary file first (in the
 * temporary directory); that file is deleted on every path out.
 *
 * A load is whole or nothing: a file that is damaged (no machine data text, a record that cannot
 * be read) is reported and leaves the working data as they were; invalid records are skipped,
 * named, and counted for the batch status (getmdf_skipped_records). The reals of a metric file
 * are kept as the file holds them: the upgrade works in inches, and a value it did not change
 * gets its file value back rather than the result of two unit conversions, so that saving what
 * was loaded writes the same text. A real that the session's units take beyond what a file
 * holds is named after the units question, so that it can be mended before a save refuses it. A
 * new file holds from its creation what its first load gives it: the format suppressions that the
 * defaults leave unset are settled as the upgrade settles those of a file of the current version.
 *
 * Only a regular file (links followed) is loaded: a FIFO, a directory or a device is refused
 * before it is opened. The check looks at the file the file layer opens for the name (a prefix
 * standing for its library's directory, or for the current directory while that library is not
 * set). On return with status 0 the working data are complete; status -1 means
 * the file could not be used and the reason is on the screen.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "machine_data/model/confun.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/locate.h"
#include "machine_data/model/mdfascii.h"
#include "machine_data/model/mdfbin.h"
#include "machine_data/model/mdfcnv.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"
#include "machine_data/model/colset.h"

using namespace md::names;

namespace {

/* An inch value in millimetres. A value too large for its millimetre form (only a damaged file
   holds one) becomes the largest double of its sign instead of overflowing, which would trap. */
double to_millimetres(double inches)
{
    constexpr double kLimit = std::numeric_limits<double>::max() / 25.4;
    if (inches > kLimit)
        return std::numeric_limits<double>::max();
    if (inches < -kLimit)
        return -std::numeric_limits<double>::max();
    return inches * 25.4;
}

using md::C;
using md::H;
using md::I;
using md::L;
using md::M;
using md::R;

constexpr int kPromptWidth = 47;
constexpr int kUnitsWidth = 45;
constexpr int kCodes = 600;

enum Selection { kFromCommandLine = 0, kEdit = 1, kCreate = 2, kBatch = -1 };

/* What the last load skipped. */
struct LoadState {
    int32_t skipped = 0;
};
LoadState load_state;

/* The units menu: title and two items, 45 characters each. */
constexpr const char *kUnitsMenu[] = {
    "       SELECT THE INPUT DATA TYPE",
    "ALL DATA VALUES ARE ENTERED IN INCH UNITS",
    "ALL DATA VALUES ARE ENTERED ON METRIC UNITS",
};

void print_padded(const char *text)
{
    std::printf("%-*s\n", kPromptWidth, text);
}

/* The name typed by the operator: a line of at most 131 characters; a longer one is refused
   and the name asked again. */
std::string ask_name(int32_t sel)
{
    for (;;) {
        if (sel == kEdit) {
            print_padded("FILE NAME (default extension:1st=mdfa, 2nd=mdf)");
            print_padded("MDFA/MDF TO EDIT?");
        } else {
            print_padded("FILE NAME (default extension: mdfa)");
            print_padded("MDFA TO CREATE?");
        }
        char line[132];
        console_read_line_raw(line, sizeof line);
        if (!console_name_refused())
            return line;
    }
}

struct Located {
    std::string name;
    bool found = false;
};

Located locate_name(const std::string &name)
{
    CMSG in = md::to_cmsg(name);
    CMSG out{};
    int32_t status = 0;
    pp02_(&in, &out, &status);
    Located r;
    r.found = status == 0;
    r.name = (status == 0 || status == -1) ? md::from_cmsg(out) : name;
    return r;
}

/* The form of a name (ASCII or binary), its stem and its extension. */
struct Form {
    bool ascii = true;
    std::string stem, ext;
};

/* 4. The form of a name without blanks: ".mdfa" (either case as typed) is ASCII, ".mdf" binary,
   each with up to 5 characters that follow the extension; a name without either is ASCII unless
   only "<stem>.mdf" is found. */
Form form_of(const std::string &given)
{
    Form f;
    size_t at = md::find_extension(given, true);
    size_t ext_len = 5;
    if (at == std::string::npos) {
        at = md::find_extension(given, false);
        ext_len = 4;
        f.ascii = at == std::string::npos;
    }
    if (at != std::string::npos) {
        f.stem = given.substr(0, at);
        /* The extension as typed, then up to 5 characters that follow it. */
        f.ext = given.substr(at, ext_len) + given.substr(at + ext_len, 5);
    } else {
        f.stem = given;
        f.ascii = locate_name(f.stem + ".mdfa").found || !locate_name(f.stem + ".mdf").found;
        f.ext = f.ascii ? ".mdfa" : ".mdf";
    }
    return f;
}

/* Whether the file layer refuses the name of the file the pass would read or create (said on
   the screen with the reason). */
bool refused(const Form &f)
{
    return md::name_refused(f.stem + f.ext, f.ascii ? FM_TYPE_TEXT : FM_TYPE_MDF, true);
}

/* Whether the file that the file layer opens to read the name (links followed) is a regular file:
   the name with the type's extension, else, where there is no such file, the name as it stands,
   as the open tries them. */
bool is_regular_file(const std::string &name, int32_t type)
{
    for (const int32_t t : {type, int32_t(FM_TYPE_ANY)}) {
        const std::string path = md::layer_path(name, t);
        struct stat st {};
        if (!path.empty() && ::stat(path.c_str(), &st) == 0)
            return S_ISREG(st.st_mode);
        if (!path.empty() && errno != ENOENT)
            return false;
    }
    return false;
}

/* Reports a failure of reading the file: the record buffer's text (escaped: it comes from the
   file) and the status text. */
void report_read_failure(const int32_t *payload, int32_t status)
{
    const char *bytes = reinterpret_cast<const char *>(payload);
    size_t n = 0;
    while (n < MDF_PAYLOAD_BYTES && bytes[n] != '\0')
        ++n;
    std::printf(" %s\n %s\n", "ERROR READING MDF[A] FILE",
                console_printable(std::string_view(bytes, n)).c_str());
    poster_(&status);
}

/* Reads every record of the open binary file and then, only when all could be read, applies
   them to the defaults image; false after a failure (reported), the working data untouched.
   Rejected records are counted in skipped. The channel stays open: its owner closes it. */
bool load_records(int32_t channel, int32_t &skipped)
{
    /* The records wait packed: p, kind, entry and the p payload words (a record read whole has
       zeros after them). A full file holds thousands of mostly short records, and whole Records
       would fill megabytes of fresh memory. They take about as many words as the file holds. */
    std::vector<int32_t> records;
    {
        const int32_t size_attribute = 6;
        int32_t bytes = 0, status = 0;
        fm1440_(&channel, &size_attribute, &bytes, &status);
        if (status == 0 && bytes > 0) {
            records.reserve(static_cast<size_t>(bytes) / sizeof(int32_t));
            md::make_present(records.data(), records.capacity() * sizeof(int32_t));
        }
    }
    mdf::ReadAheadSource src(channel);
    /* One record read into again and again: its payload is cleared before each read as far as
       the last read may have filled it (at most its p words). */
    mdf::Record rec;
    for (;;) {
        mdf::clear_filled(rec);
        const int32_t status = mdf::read_record(src, rec);
        if (status == MDF_EOF)
            break;
        if (status == MDF_REJECTED) {
            ++skipped;
            continue;
        }
        if (status < 0) {
            const int32_t none[MDF_PAYLOAD_WORDS] = {}; /* what a failed read leaves */
            report_read_failure(none, status);
            return false;
        }
        const int32_t n = std::clamp(rec.p, 0, MDF_PAYLOAD_WORDS);
        records.push_back(rec.p);
        records.push_back(rec.kind);
        records.push_back(rec.entry);
        if (n <= 2) { /* most records: stored, not copied by a call */
            for (int32_t i = 0; i < n; ++i)
                records.push_back(rec.payload[i]);
        } else {
            records.insert(records.end(), rec.payload, rec.payload + n);
        }
    }
    rstmdf_();
    int history = 0;
    /* The record is filled again for each: only the words the last one held beyond this one's
       payload are cleared. */
    std::fill_n(rec.payload, MDF_PAYLOAD_WORDS, 0);
    size_t held = 0;
    for (size_t at = 0; at < records.size();) {
        rec.p = records[at];
        rec.kind = records[at + 1];
        rec.entry = records[at + 2];
        const auto n = static_cast<size_t>(std::clamp(rec.p, 0, MDF_PAYLOAD_WORDS));
        std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at + 3), n, rec.payload);
        if (held > n)
            std::fill(rec.payload + n, rec.payload + held, 0);
        held = n;
        at += 3 + n;
        mdf::apply_record(rec, history);
    }
    return true;
}

/* Shows the units menu and sets L(756); true when the choice differs from the units before. */
bool choose_units()
{
    std::string table;
    for (const char *t : kUnitsMenu) {
        std::string item(t);
        item.resize(kUnitsWidth, ' ');
        table += item;
    }
    const bool inches_before = inches();
    const int n = 2, clear = 1, width = kUnitsWidth;
    const int def = inches_before ? 1 : 2;
    int sel = 0;
    while (sel != 1 && sel != 2)
        es_(&n, table.c_str(), &def, &clear, &sel, &width);
    md::set_L(756, sel == 1);
    return (sel == 1) != inches_before;
}

/* Names every real of the loaded data that a file cannot hold once in the session's units (a
   change of units can take a value beyond the limits): its entry, its value (shown readably) and
   the limits (the save's own text), so that the operator can mend it before saving, which would
   fail on it. */
void name_unholdable_reals()
{
    mdf::each_record([](const std::vector<int32_t> &words) {
        if (mdf::record_fits(words))
            return;
        std::printf("MDFA FILE CANNOT HOLD %c(%d) = %s\n", words[1] == MDF_R ? 'R' : 'M', words[2],
                    mdf::real_shown(mdf::unpack_real(&words[3])).c_str());
        const int32_t status = MDF_UNHOLDABLE;
        poster_(&status);
    });
}

} // namespace

extern "C" int32_t getmdf_skipped_records(void) { return load_state.skipped; }

extern "C" void getmdf_(int32_t *sel, int32_t *status, char *name, md_ftnlen name_width)
{
    *status = 0;
    load_state.skipped = 0;
    /* The dimensions as the file holds them, and whether it holds millimetres. */
    std::array<double, MD_NM> file_m{};
    bool file_metric = false;
    bool upgraded = false; /* a file of an older version, brought to the current layout */
    /* The listing layout recomputed by the upgrade is the output sequence editor's. */
    confun_set_layout(colset_);

    /* 2-6. The name without blanks, its form, stem and extension, and the names it gives. A
       name the file layer refuses, or one under which a new file could not be written (a link
       that reaches no file, a directory that does not exist or may not be written), is refused
       here, with the reason: asked again when it was typed, else the pass fails. */
    const bool typed = *sel == kEdit || *sel == kCreate;
    Form form;
    Located ascii_file, binary_file;
    for (;;) {
        if (!typed) {
            const std::string given = md::without_blanks(
                std::string_view(name, static_cast<size_t>(name_width < 0 ? 0 : name_width)));
            if (md::no_file_name_refused(given) || refused(form = form_of(given))) {
                *status = -1;
                return;
            }
        } else {
            for (;;) {
                const std::string given = md::without_blanks(ask_name(*sel));
                if (!md::no_file_name_refused(given) && !refused(form = form_of(given)))
                    break;
            }
        }

        /* 5. A name from the command line: edit when the file is found, else create. */
        if (*sel == kFromCommandLine)
            *sel = locate_name(form.stem + form.ext).found ? kEdit : kCreate;

        /* 6. The two names of the session. The temporary file is never located. */
        if (form.ascii) {
            ascii_file = locate_name(form.stem + form.ext);
        } else {
            binary_file = locate_name(form.stem + form.ext);
            ascii_file = locate_name(form.stem + ".mdfa");
        }
        if (*sel != kCreate || !form.ascii || ascii_file.found ||
            !md::write_refused(ascii_file.name, FM_TYPE_TEXT, "CREATE"))
            break;
        if (!typed) {
            *status = -1;
            return;
        }
    }
    const bool ascii = form.ascii;
    md::TempMdf temp;
    md::set_ascii_name(ascii_file.name);
    md::set_binary_name(binary_file.name);
    md::set_loaded_file({}, 0);
    const std::string shown = ascii ? ascii_file.name : binary_file.name;
    const int shown_len = static_cast<int>(shown.size());

    if (*sel == kCreate) {
        /* 7. Creating. */
        if (!ascii) {
            std::printf("**%.*s**\n", shown_len, shown.c_str());
            std::printf("**%s**\n", ".mdf CANNOT BE CREATED");
            *status = -1;
            return;
        }
        if (ascii_file.found) {
            std::printf("**%.*s**\n", shown_len, shown.c_str());
            std::printf("**%s**\n", "FILE EXISTS, CANNOT CREATE");
            *status = -1;
            return;
        }
        std::printf("**%s %.*s**\n", "creating", shown_len, shown.c_str());
        rstmdf_();
    } else {
        /* 8. Editing (or batch). A link that reaches no file is said to be one. */
        if (!(ascii ? ascii_file.found : binary_file.found)) {
            const bool dangling = md::reaches_no_file(shown, ascii ? FM_TYPE_TEXT : FM_TYPE_MDF);
            std::printf("**%.*s**\n**%s**\n", shown_len, shown.c_str(),
                        dangling ? "NAME IS A LINK THAT REACHES NO FILE, CANNOT EDIT"
                                 : "FILE DOES NOT EXIST, CANNOT EDIT");
            *status = -1;
            return;
        }
        /* Only a regular file is read: a FIFO would block the load, a device never end it. */
        if (!is_regular_file(ascii ? ascii_file.name : binary_file.name,
                             ascii ? FM_TYPE_TEXT : FM_TYPE_MDF)) {
            std::printf("**%.*s**\n**%s**\n", shown_len, shown.c_str(),
                        "NOT A REGULAR FILE, CANNOT EDIT");
            *status = -1;
            return;
        }
        if (*sel == kEdit)
            std::printf("**%s %.*s**\n", "editing", shown_len, shown.c_str());
        int32_t skipped = 0, channel = -1;
        if (ascii) {
            if (!temp.create()) {
                std::printf("**%.*s**\n**%s**\n %s\n", shown_len, shown.c_str(),
                            "TEMPORARY MDF CANNOT BE CREATED", temp.failure().c_str());
                *status = -1;
                return;
            }
            md::set_binary_name(temp.name());
            /* A conversion that failed has reported why; the data stay as they were. The
               records are read back on the scratch file's own channel. */
            mdf::AsciiCheck check;
            check.name = ascii_file.name;
            if (mdf::convert_ascii_scratch(ascii_file.name, temp, check) < 0) {
                *status = -1;
                return;
            }
            skipped = check.invalid;
            channel = temp.channel();
        } else {
            CMSG m = md::to_cmsg(binary_file.name);
            int32_t access = FM_READ, type = FM_TYPE_MDF;
            fm1000_(&m, &access, &type, &channel);
            if (channel < 0) {
                int32_t payload[MDF_PAYLOAD_WORDS] = {};
                report_read_failure(payload, channel);
                *status = -1;
                return;
            }
        }
        /* 9-10. Defaults image, then the records. */
        int32_t rejected = 0;
        const bool loaded = load_records(channel, rejected);
        if (ascii) {
            temp.remove();
        } else {
            int32_t keep = 0, ignored = 0;
            fm1400_(&channel, &keep, &ignored);
        }
        if (!loaded) {
            *status = -1;
            return;
        }
        md::set_loaded_file(ascii ? ascii_file.name : binary_file.name,
                            ascii ? FM_TYPE_TEXT : FM_TYPE_MDF);
        if (rejected > 0)
            std::printf(" %s: %d INVALID RECORDS SKIPPED\n", console_printable(shown).c_str(),
                        rejected);
        load_state.skipped = skipped + rejected;
        for (int n = 1; n <= MD_NM; ++n)
            file_m[static_cast<size_t>(n - 1)] = M(n);
        file_metric = !inches();
        upgraded = I(kDataVersion) < MD_PROGRAM_VERSION;
        cnvmdf_();
    }

    /* 11-12. Units. After loading and upgrading, M values are in inches. */
    if (*sel != kBatch) {
        const bool switched = choose_units();
        if (*sel == kEdit && switched) {
            std::puts("WARNING: VERIFY ALL DIMENSIONAL DATA IN MDFA");
            std::puts("(SWITCHING INCH/METRIC MAY CAUSE DATA TRUNCATION)");
        }
    }
    if (!inches()) {
        if (*sel == kCreate)
            intmet_();
        else
            for (int n = 1; n <= MD_NM; ++n) {
                const double mm = to_millimetres(M(n));
                const double file = file_m[static_cast<size_t>(n - 1)];
                /* A value the upgrade left alone comes back as the file holds it. */
                const double round_trip = to_millimetres(file * (1.0 / 25.4));
                const bool untouched = std::memcmp(&mm, &round_trip, sizeof mm) == 0;
                M(n) = file_metric && untouched ? file : mm;
            }
    }
    if (*sel == kEdit)
        name_unholdable_reals();

    /* 13. The MDFA name for the revision history: C(6) characters 26..50. */
    md::c_area(md::c_start(6) + 25, 25).set(std::string_view(ascii_file.name).substr(0, 25));

    /* 14. An output code without text is not valid. */
    for (int n = 1; n <= kCodes; ++n)
        if (I(kCodeLength + n) == 0)
            I(kCodeValid + n) = 0;
    /* A new file holds what its first load gives it: its formats' unset suppressions settled as
       the upgrade settles those of the current version. */
    if (*sel == kCreate)
        mdfcnv_settle_suppressions(MD_PROGRAM_VERSION);

    /* The data of the pass are these from here on: what the editors' rules remember of the data
       before is taken afresh. A new file, and a file of an older version once upgraded: what the
       editors derive made consistent, in the units of the session and with its codes' validities
       as they stand. */
    md::renew_data();
    if (*sel == kCreate || upgraded)
        mdfcnv_make_consistent();
}
