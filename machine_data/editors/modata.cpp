/*
 * Machine data maintenance (modata_), item 9 of the output validation menu.
 *
 * The menu changes one entry of the integer, real, dimensional real or logical arrays by its
 * number (I(1..8107), R(1..1309), M(1..98), L(1..967)), or dumps a range of one kind: the header
 * section of the summary, then one line per entry (label from column 1, entry number from column
 * 30, value from column 38). Numbers outside a kind's range are refused ("INDEX OUT OF ALLOWABLE
 * RANGE") for a change and asked again for a dump. A change acts on the array alone: setting I(1)
 * makes another machine type without the resets of the machine type editor.
 *
 * The dump goes to the summary device, chosen and opened as the summary does (dslpt_ and
 * summary::open_device) before the menu is shown and closed when it is left; a print queue that
 * cannot be opened ends the maintenance at once, a listing file that cannot be opened is reported
 * and its name asked again, as in the summary.
 *
 * The menu is a plain screen of the table engine; each row names its action, kind, bound and
 * label.
 */
#include "machine_data/editors/modata.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "machine_data/editors/edscreen.h"
#include "machine_data/listing/dsplay.h"
#include "machine_data/listing/dswr.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/xconv.h"

namespace {

enum class Array { integer, real, dimensional, logical };

struct Kind {
    Array array;
    int32_t bound;
    std::string_view label; /* of a dump line */
};
constexpr Kind kKinds[] = {
    {Array::integer, MD_NI, "INTEGER (ICOMON)"},
    {Array::real, MD_NR, "REAL (RCOMON)"},
    {Array::dimensional, MD_NM, "METRIC REAL (MCOMON)"},
    {Array::logical, MD_NL, "LOGICAL (LCOMON)"},
};

constexpr std::string_view kIndexPrompt = "ENTER INDEX TO COMMON VARIABLE";
constexpr std::string_view kValuePrompt = "CURRENT VARIABLE VALUE IN COMMON";
constexpr std::string_view kOutOfRange = "INDEX OUT OF ALLOWABLE RANGE";
constexpr std::string_view kLogicalTitle = "LOGICAL VARIABLE";
constexpr std::string_view kTrueFalse[] = {"TRUE", "FALSE"};
constexpr std::string_view kStartPrompt = "ENTER START VALUE FOR COMMON DUMP";
constexpr std::string_view kEndPrompt = "ENTER END VALUE FOR COMMON DUMP";
constexpr int32_t kNumberColumn = 30, kValueColumn = 38;
constexpr int kNumberWidth = 5, kValueWidth = 30;
constexpr int32_t kDecimals = 6;

int ask_int(std::string_view prompt, int32_t current)
{
    const int pw = static_cast<int>(prompt.size());
    int answer = 0;
    evdi_(prompt.data(), &current, &answer, &pw);
    return answer;
}

double ask_real(std::string_view prompt, double current)
{
    const int pw = static_cast<int>(prompt.size());
    double answer = 0.0;
    evdr_(prompt.data(), &current, &kDecimals, &answer, &pw);
    return answer;
}

void modify(scr::Ctx &c)
{
    const Kind &k = kKinds[c.it->num];
    const int e = ask_int(kIndexPrompt, k.bound);
    if (e < 1 || e > k.bound) {
        std::printf("%.*s\n", static_cast<int>(kOutOfRange.size()), kOutOfRange.data());
        return;
    }
    switch (k.array) {
    case Array::integer: md::I(e) = ask_int(kValuePrompt, md::I(e)); break;
    case Array::real: md::R(e) = ask_real(kValuePrompt, md::R(e)); break;
    case Array::dimensional: md::M(e) = ask_real(kValuePrompt, md::M(e)); break;
    case Array::logical: {
        const int sel = scr::choose(kLogicalTitle, kTrueFalse, md::Lt(e) ? 1 : 2, false);
        if (sel != 0)
            md::set_L(e, sel == 1);
        break;
    }
    }
}

std::string value_text(Array a, int e)
{
    switch (a) {
    case Array::integer: return scr::int_string(md::I(e), kValueWidth);
    case Array::real: return scr::real_string(md::R(e), kDecimals, kValueWidth);
    case Array::dimensional: return scr::real_string(md::M(e), kDecimals, kValueWidth);
    case Array::logical: return scr::fit(kTrueFalse[md::Lt(e) ? 0 : 1], kValueWidth);
    }
    return std::string(kValueWidth, ' ');
}

void dump(scr::Ctx &c)
{
    const Kind &k = kKinds[c.it->num];
    int first = 0;
    do
        first = ask_int(kStartPrompt, 1);
    while (first < 1 || first > k.bound);
    int last = 0;
    do
        last = ask_int(kEndPrompt, k.bound);
    while (last < first || last > k.bound);

    dshead_();
    const std::string label = scr::fit(k.label, kNumberColumn - 1);
    for (int e = first; e <= last; ++e) {
        const std::string number = scr::int_string(e, kNumberWidth);
        const std::string value = value_text(k.array, e);
        dswr2_(label.data(), &kNumberColumn, number.data(), &kValueColumn, value.data(),
               scr::ftn_len(label), kNumberWidth, kValueWidth);
    }
}

constexpr scr::Item kItems[] = {
    scr::sub("MODIFY ENTITY INTEGER (ICOMON)", modify).with(0),
    scr::sub("MODIFY ENTITY REAL, NON-DIMENSIONAL (RCOMON)", modify).with(1),
    scr::sub("MODIFY ENTITY REAL, DIMENSIONAL (MCOMON)", modify).with(2),
    scr::sub("MODIFY ENTITY LOGICAL (LCOMON)", modify).with(3),
    scr::sub("DUMP CONTENTS INTEGER (ICOMON)", dump).with(0),
    scr::sub("DUMP CONTENTS REAL, NON-DIMENSIONAL (RCOMON)", dump).with(1),
    scr::sub("DUMP CONTENTS REAL, DIMENSIONAL (MCOMON)", dump).with(2),
    scr::sub("DUMP CONTENTS LOGICAL (LCOMON)", dump).with(3),
    scr::exit_item(),
};
constexpr scr::Screen kScreen{.title = "     DUMP/MODIFIY COMMON OPTIONS",
                              .items = kItems,
                              .clear = false,
                              .dflt = scr::same_choice(9),
                              .plain = true};

} // namespace

extern "C" void modata_(void)
{
    dslpt_();
    const int32_t device = summary::open_device();
    if (device < 0)
        return;
    scr::run(kScreen);
    summary::close_device(device);
}
