/*
 * Naming a head or spindle by any vocabulary word (tur310_): the user types the word, or its
 * integer code; either is looked up in the vocabulary table and stored only when found, else a
 * message says so and the code stays as it was. The screen is titled "WORD TO DESIGNATE ", the
 * head's label and " TURRET", cut to 50 characters. The chooser of a head's or spindle's name
 * (turret::choose_name) offers a few names and this editor as its last item.
 */
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/mdarrays.h"

namespace {

constexpr int kWordWidth = 6;

int32_t &code_of(scr::Ctx &c) { return c.ints[0]; }

std::string word_shown(scr::Ctx &c) { return vocab::word(code_of(c)); }
std::string code_shown(scr::Ctx &c) { return std::to_string(code_of(c)); }

void by_word(scr::Ctx &c)
{
    char buf[kWordWidth];
    const md::Field f{buf, kWordWidth};
    f.set("");
    scr::ask_text(scr::label(c.it->text), vocab::word6(code_of(c)), f, false);
    int32_t code = code_of(c), mode = 2;
    usrtbl_(&code, buf, &mode, kWordWidth);
    if (mode == 0)
        code_of(c) = code;
    else
        std::fputs("\nWORD NOT IN VOCABULARY TABLE\n\n", stdout);
}

void by_code(scr::Ctx &c)
{
    int32_t code = scr::ask_int_text(scr::label(c.it->text), code_shown(c)), mode = 1;
    char buf[kWordWidth];
    usrtbl_(&code, buf, &mode, kWordWidth);
    if (mode == 0)
        code_of(c) = code;
    else
        std::fputs("\nMINOR WORD CODE NOT IN TABLE\n\n", stdout);
}

constexpr scr::Item kItems[] = {
    scr::shown("VOCABULARY WORD", word_shown, by_word),
    scr::shown("INTEGER WORD CODE", code_shown, by_code),
    scr::exit_item(),
};
constexpr scr::Screen kScreen{.title = "", .items = kItems, .clear = false, .dflt = scr::same_choice(3)};

} // namespace

extern "C" void tur310_(int32_t *code, const char *label, md_ftnlen label_len)
{
    std::string_view l = scr::ftn_text(label, label_len);
    while (!l.empty() && l.back() == ' ')
        l.remove_suffix(1);
    scr::Ctx c;
    c.ints = std::span<int32_t>(code, 1);
    c.set_title(scr::fit("WORD TO DESIGNATE " + std::string(l) + " TURRET", 50));
    scr::run(kScreen, c);
}

void turret::choose_name(int32_t *code, std::span<const int32_t> names, std::string_view title,
                         std::string_view label)
{
    std::vector<std::string> words;
    for (const int32_t n : names)
        words.push_back(vocab::word6(n));
    std::vector<std::string_view> items(words.begin(), words.end());
    items.push_back("OTHER (USER DEFINED)");
    const int other = static_cast<int>(items.size());
    int def = other;
    for (int i = 1; i < other && def == other; ++i)
        if (*code == names[static_cast<size_t>(i - 1)])
            def = i;
    const int sel = scr::choose(title, items, def, true);
    if (sel >= 1 && sel < other)
        *code = names[static_cast<size_t>(sel - 1)];
    else if (sel == other)
        tur310_(code, label.data(), scr::ftn_len(label));
}
