/*
 * The edit menu of one machine data file (genmdf_) and the pattern of its editors.
 *
 * The menu shows the session's MDFA name in its title and the machine tool type in item 1, runs
 * the editor of the chosen item and shows itself again until the filing dialogue (item 14)
 * clears the continue flag. After items 1 to 9 the next item is the default; after 10 to 13,
 * FILE/TERMINATE; after a filing that goes on editing, item 1. The menu keeps no machine data;
 * every editor stores its answers in the machine data arrays at once.
 */
#include <cstring>
#include <string>

#include "machine_data/editors/consist.h"
#include "machine_data/editors/editors.h"
#include "machine_data/model/filing.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"

using namespace md::names;

namespace {

constexpr int kWidth = 50;
constexpr int kItems = 14;
constexpr int kFile = 14;
constexpr const char kTitle[] = "     GENERATE MDFA   FILE";
constexpr int kTitleName = 24;

/* Items 2 to 13; item 1 is the machine tool type line, item 14 the filing. */
constexpr ed::Offered kMenu[kItems + 1] = {
    {"", nullptr},
    {"", mchtyp_},
    {"MACHINE TOOL COORDINATE AXES VALIDITY", axs100_},
    {"PREPARATORY, AUXILIARY, AND EVENT CODE FORMATS", fmt100_},
    {"MACHINE TOOL MOTION CONTROL", mot100_},
    {"POSTPROCESSOR COMMANDS", commds_},
    {"LISTING AND PUNCH CONTROL", ioset_},
    {"LISTING COMMENTARY DATA", cmntry_},
    {"INITIAL CODES", hed100_},
    {"RUN TIME OPTIONS", runtim_},
    {"EDIT WORD ADDRESS CHARACTER OUTPUT SEQUENCE", colord_},
    {"OUTPUT FILE VALIDATION", val100_},
    {"PRINT MDF SUMMARY", dsplay_},
    {"RENAME FILE", nammdf_},
    {"FILE/TERMINATE", nullptr},
};

const char *machine_type_line()
{
    using md::I;
    if (is_production_centre())
        return "MACHINE TOOL TYPE - PRODUCTION CENTER";
    switch (I(kMachineType)) {
    case 0: return "MACHINE TOOL TYPE - LATHE";
    case 1: return "MACHINE TOOL TYPE - MILL";
    case 2: return "MACHINE TOOL TYPE - PUNCH";
    case 3: return "MACHINE TOOL TYPE - EDM";
    default: return "";
    }
}

void put(char *field, std::string_view text)
{
    const size_t n = text.size();
    std::memset(field, ' ', kWidth);
    std::memcpy(field, text.data(), n < kWidth ? n : kWidth);
}

struct EditMenuState {
    /* The title keeps the last name shown between calls. */
    char title[kWidth];
    bool title_set = false;
};
EditMenuState st;

} // namespace

std::span<const ed::Offered> ed::edit_menu() { return std::span(kMenu).subspan(1, kFile - 1); }

extern "C" void genmdf_(void)
{
    char table[(kItems + 1) * kWidth];
    if (!st.title_set) {
        put(st.title, kTitle);
        st.title_set = true;
    }
    for (int i = 2; i <= kItems; ++i)
        put(table + i * kWidth, kMenu[i].text);

    int def = 1;
    int32_t cont = 1;
    while (cont) {
        /* 1. The name into the title, the machine tool type line. */
        const std::string name = md::ascii_name();
        if (!name.empty()) {
            std::string n = name.substr(0, kTitleName);
            n.resize(kTitleName, ' ');
            st.title[25] = ' ';
            std::memcpy(st.title + 26, n.data(), kTitleName);
        }
        std::memcpy(table, st.title, kWidth);
        put(table + kWidth, machine_type_line());

        /* 2-3. The menu and the chosen item. */
        const int n = kItems, clear = 1, width = kWidth;
        int sel = def;
        es_(&n, table, &def, &clear, &sel, &width);
        if (sel == kFile) {
            const int32_t mode = kFile;
            char work[MD_NAME_LEN];
            std::memset(work, ' ', sizeof work);
            flemdf_(&mode, work, &cont, MD_NAME_LEN);
            if (cont)
                sel = 0;
        } else if (sel >= 1 && sel < kFile) {
            ed::run_deriving(kMenu[sel].run);
        }

        /* 4. The next default. */
        def = sel + 1;
        if (def >= 11 && def <= 14)
            def = 14;
        if (def > 14)
            def = 14;
    }
}
