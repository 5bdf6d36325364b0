/*
 * Naming a head or spindle by any vocabulary word (tur310_): the user types the word, or its
 * integer code; either is looked up in the vocabulary table and stored only when found, else a
 * message says so and the code stays as it was. The screen is titled "WORD TO DESIGNATE ", the
 * head's label and " TURRET", cut to 50 characters.
 */
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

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
    std::string_view l(label, static_cast<size_t>(label_len));
    while (!l.empty() && l.back() == ' ')
        l.remove_suffix(1);
    scr::Ctx c;
    c.ints = std::span<int32_t>(code, 1);
    c.set_title(scr::fit("WORD TO DESIGNATE " + std::string(l) + " TURRET", 50));
    scr::run(kScreen, c);
}
