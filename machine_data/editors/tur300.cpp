/*
 * Four-axis merging lathe control (tur300_): how the programs of two independently controlled
 * heads are merged, chosen from the machine type editor and from the two-head TURRET editor.
 *
 * The control type (I(1166)): 1 the control merges and G or M codes tell the head, with optional
 * axis synchronization codes; 2 the word-address characters tell the head, the dependent head
 * having its own set; 3 the sequence number character tells the head, the dependent head using
 * the independent head's feed rate and thread lead characters. Every type ends in the
 * miscellaneous merging parameters.
 *
 * An answer stores the entry its item edits; what the answers imply are rules (consist.h,
 * turret.h) of the control type and the entries they read, so that they follow those wherever they
 * change (FEDRAT and THREAD edit the independent head's characters, the output validation
 * register 52): register 52 of the synchronization codes not valid but for type 1, whose
 * synchronization answer it is; under type 1, the synchronization codes used (L(591)) and OP's
 * NEXT, INCR, ENABLE and CANCEL as register 52; OP/ON and OP/OFF valid while one of their codes
 * is, and no head distances, while the heads merge; under type 2 the addresses of formats 33 to
 * 40 (the independent head's and the dependent head's) those of format 32, and the address length
 * of each format whose characters a screen here holds; C(88) the first character of the
 * sequence number address under types 2 and 3; under type 3, the dependent head's feed rate and
 * thread lead characters the independent head's.
 *
 * The independent head's characters of a word are mostly the address of its format (C(8 + k));
 * the dependent head's those of the format's second address (C(187 + k)) or characters of their
 * own.
 *
 * Items that name a head carry its label: the head's six-character name (turret::head_name) and
 * " HEAD", worked out at every call. Their texts are built at run time, so these screens' item
 * tables are too. No screen here clears the screen but the synchronization question.
 */
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::C;
using md::I;
using md::Lt;
using scr::Int;


constexpr auto kType1 = scr::lines50("CONTROL DOES MERGING, G OR M CODES DEFINE", "MERGING, ONE SET OF WORD ADDRESS CHARACTERS");
constexpr auto kType2 =
    scr::lines50("WORD ADDRESS CHARACTERS DETERMINE HEAD TO BE", "REFERENCED, POSTPROCESSOR DOES MERGING");
constexpr auto kType3 =
    scr::lines50("SEQUENCE NUMBER CHARACTER DETERMINES HEAD TO", "BE REFERENCED, POSTPROCESSOR DOES MERGING");
constexpr std::string_view kTypeItems[] = {kType1, kType2, kType3};
constexpr int kTypeWidth = 99;
constexpr scr::Menu kTypeMenu{
    .title = "     FOUR AXIS MERGING LATHE CONTROL TYPE", .items = kTypeItems, .width = kTypeWidth};

/* The heads' labels: name and " HEAD" (11 characters), or the name alone (6). */
struct Labels {
    std::string independent, dependent;
    std::string name(bool dependent_head) const { return (dependent_head ? dependent : independent).substr(0, 6); }
    const std::string &whole(bool dependent_head) const { return dependent_head ? dependent : independent; }
};

/* Item texts that live while their screen runs. */
class Texts {
public:
    std::string_view add(std::string t)
    {
        texts_.push_back(std::move(t));
        return texts_.back();
    }
    explicit Texts(size_t n) { texts_.reserve(n); }

private:
    std::vector<std::string> texts_;
};

void run(std::span<const scr::Item> items, std::string_view title, int dflt, int width = 50)
{
    const scr::Screen s{.title = title, .items = items, .clear = false, .dflt = scr::always(dflt), .width = width};
    scr::run(s);
}

/* ---- type 1: control merging ----------------------------------------------------------------- */

constexpr scr::Shown kYesTexts[] = {{1, "YES"}};
constexpr scr::Map kYes{kYesTexts, "NO"};
constexpr std::string_view kSpindlItems[] = {"ONLY 1ST BLOCK OF SPINDL", "IN ALL SPINDL BLOCKS", "NONE",
                                             "ENTRY COMPLETE"};

std::string spindl_shown(scr::Ctx &)
{
    const int32_t v = I(kSyncWithSpindl);
    return v >= 0 && v <= 3 ? std::string(kSpindlItems[v]) : std::string();
}
/* One of the three choices stored (0 to 2); ENTRY COMPLETE, or no answer, leaves the menu as it
   was. */
void spindl(scr::Ctx &)
{
    const int sel = scr::choose("SYNCHRONIZATION CODE OUTPUT WITH SPINDL", kSpindlItems, I(kSyncWithSpindl) + 1, false);
    if (sel >= 1 && sel <= 3)
        I(kSyncWithSpindl) = sel - 1;
}

/* An integer that may be marked not valid (-1), shown as its decimal number. */
template <int32_t N>
void sync_number(scr::Ctx &c)
{
    const std::string l = scr::label(c.it->text), current = scr::fit(std::to_string(I(N)), 24);
    ut210_(&I(N), l.data(), current.data(), scr::ftn_len(l),
           scr::ftn_len(current));
}

constexpr scr::Item kControlItems[] = {
    scr::format("WORD ADDRESS FOR AXIS SYNCHRONIZATION", 52).titled("AXIS SYNCHRONIZATION CHARACTER"),
    scr::shown("INTIAL AXIS SYNCHRONIZATION VALUE", [](scr::Ctx &) { return std::to_string(I(kSyncInitial)); },
               sync_number<1205>),
    scr::shown("INCREMENT BETWEEN AXIS SYNCHRONIZATION CODES", [](scr::Ctx &) { return std::to_string(I(kSyncIncrement)); },
               sync_number<1206>),
    scr::toggle("SYNCHRONIZATION CODE OUTPUT WITH TURRET", Int(kSyncWithTurret), scr::Step::three_minus, kYes),
    scr::shown("SYNCHRONIZATION CODE OUTPUT WITH SPINDL", spindl_shown, spindl),
    scr::toggle("SYNCHRONIZATION CODE OUTPUT WITH COOLNT", Int(kSyncWithCoolnt), scr::Step::three_minus, kYes),
    scr::toggle("SYNCHRONIZATION CODE OUTPUT WITH RAPID", Int(kSyncWithRapid), scr::Step::three_minus, kYes),
    scr::exit_item(),
};

/* Register 52's validity answered (what it implies follows by rules). */
void control_merging()
{
    const bool was = I(kSyncValid) == 1;
    const bool valid = scr::ask_yes_no("ARE AXIS SYNCHRONIZATION CODES VALID?", was, true);
    if (valid != was)
        I(kSyncValid) = valid ? 1 : 2;
    if (valid)
        run(kControlItems, "     CONTROL MERGING", 8);
}

/* ---- types 2 and 3: word-address and sequence number characters -------------------------------- */

struct Pair {
    std::string_view text;
    bool whole; /* the whole label, else the name */
    int32_t independent, dependent;
};

void characters(std::span<const Pair> pairs, const Labels &l, std::string_view title, int width, int gap = 1)
{
    Texts texts(pairs.size() * 2);
    std::vector<scr::Item> items;
    for (const Pair &p : pairs)
        for (bool dep : {false, true}) {
            const std::string t = std::string(p.text) + std::string(static_cast<size_t>(gap), ' ') +
                                  (p.whole ? l.whole(dep) : l.name(dep));
            items.push_back(scr::text(texts.add(t), scr::Text(dep ? p.dependent : p.independent), false));
        }
    items.push_back(scr::exit_item());
    run(items, title, static_cast<int>(items.size()), width);
}

void sequence_screen(const Labels &l)
{
    const Pair p[] = {{"SEQUENCE NUMBER CHARACTER", true, 54, 233}};
    characters(p, l, "     SEQUENCE NUMBER CHARACTER MERGING CONTROL", 50, 2);
}

void word_addresses(const Labels &l)
{
    const Pair first[] = {
        {"CHARACTER FOR X DIMENSION", true, 10, 189},
        {"CHARACTER FOR Z DIMENSION", true, 9, 188},
        {"CHARACTER FOR CIRCLE CENTER I DIMENSION", false, 13, 192},
        {"CHARACTER FOR CIRCLE CENTER K DIMENSION", false, 12, 191},
        {"CHARACTER FOR THREAD LEAD FACE PARAMETER", false, 27, 206},
        {"CHARACTER FOR THREAD LEAD TURN PARAMETER", false, 28, 207},
        {"CHARACTER FOR PREPARATORY FUNCTION", true, 40, 219},
    };
    characters(first, l, "     WORD ADDRESS CHARACTERS MERGING CONTROL", 50);
    sequence_screen(l);
    const Pair second[] = {
        {"CHARACTER FOR IPM/MMPM FEED RATE", true, 105, 263},
        {"CHARACTER FOR IPR/MMPR FEED RATE", true, 106, 264},
        {"CHARACTER FOR FRN FEED RATE", true, 107, 265},
        {"CHARACTER FOR THREAD VARIABLE LEAD", true, 93, 266},
        {"CHARACTER FOR TOOL SELECTION CODE", true, 34, 213},
    };
    constexpr int kWide = 70;
    characters(second, l, "     WORD ADDRESS CHARACTERS MERGING CONTROL", kWide);
}



/* ---- miscellaneous ----------------------------------------------------------------------------- */

/* The text with each "******" replaced by the name. */
std::string named(std::string_view text, const std::string &name)
{
    std::string t(text);
    for (size_t p = t.find("******"); p != std::string::npos; p = t.find("******", p + 6))
        t.replace(p, 6, name);
    return t;
}

void miscellaneous(const Labels &l)
{
    Texts texts(16);
    const std::string ind = l.name(false), dep = l.name(true);
    const scr::Item items[] = {
        scr::code("G CODE TO TURN ON MERGING MODE (OP/ON)", Int::constant(433)),
        scr::code("M CODE TO TURN ON MERGING MODE (OP/ON)", Int::constant(267)),
        scr::code("G CODE TO TURN OFF MERGING MODE (OP/OFF)", Int::constant(434)),
        scr::code("M CODE TO TURN OFF MERGING MODE (OP/OFF)", Int::constant(268)),
        scr::code(texts.add(named("G CODE TO DESIGNATE ****** (SELECT/HEAD,******)", ind)), Int::constant(435)),
        scr::code(texts.add(named("M CODE TO DESIGNATE ****** (SELECT/HEAD,******)", ind)), Int::constant(269)),
        scr::code(texts.add(named("G CODE TO DESIGNATE ****** (SELECT/HEAD,******)", dep)), Int::constant(436)),
        scr::code(texts.add(named("M CODE TO DESIGNATE ****** (SELECT/HEAD,******)", dep)), Int::constant(270)),
        scr::selector(texts.add(named("G CODE TO DESIGNATE ****** SFM CONTROLLING HEAD", ind)), Int(1066),
                      Int::constant(437), "SFM CONTROLLING HEAD 1 G CODE"),
        scr::selector(texts.add(named("G CODE TO DESIGNATE ****** SFM CONTROLLING HEAD", dep)), Int(1067),
                      Int::constant(438), "SFM CONTROLLING HEAD 2 G CODE"),
        scr::toggle("OUTPUT OP NUMBER AS SYNCHRONIZATION M CODE (OP/N)", scr::Log(kOpAsSyncCode)),
        scr::toggle(texts.add(named("REVERSE CIRCULAR G CODES FOR ****** HEAD", dep)), scr::Log(kReverseArcsDependent)),
        scr::toggle(texts.add(named("MIRROR CL DATA ABOUT Z AXIS FOR ****** HEAD", dep)), scr::Log(kMirrorZDependent)),
        scr::toggle(texts.add(named("MIRROR CL DATA ABOUT X AXIS FOR ****** HEAD", dep)), scr::Log(kMirrorXDependent)),
        scr::exit_item(),
    };
    run(items, "     MISCELLANEOUS MERGING PARAMETERS", 15);
}

bool code_valid(int32_t n) { return I(kCodeValid + n) == 1; }

} // namespace

extern "C" void tur300_(void)
{
    const Labels labels{turret::head_name(I(kHeadName1)) + " HEAD", turret::head_name(I(kHeadName2)) + " HEAD"};
    const int sel = scr::set_by_menu(kTypeMenu, &I(kMergingControl));
    if (sel != 0) {
        switch (I(kMergingControl)) {
        case 1: control_merging(); break;
        case 2: word_addresses(labels); break;
        case 3: sequence_screen(labels); break;
        default: break;
        }
    }
    miscellaneous(labels);
}

/* ---- the rules ------------------------------------------------------------------------------- */

bool turret::not_merging_type_1() { return I(kMergingControl) != 1; }
bool turret::merging_type_1() { return I(kMergingControl) == 1; }
bool turret::merging() { return I(kMergingControl) != 0; }
bool turret::merging_type_2() { return I(kMergingControl) == 2; }
bool turret::merging_type_3() { return I(kMergingControl) == 3; }
bool turret::merging_by_characters() { return I(kMergingControl) == 2 || I(kMergingControl) == 3; }

void turret::synchronization_not_valid() { I(kSyncValid) = 2; }
void turret::synchronization_used() { md::set_L(kSyncUsed, I(kSyncValid) == 1); }
void turret::op_on_word() { I(kOpOnWord) = code_valid(kOpOnGCode) || code_valid(kOpOnMCode) ? 1 : 2; }
void turret::op_off_word() { I(kOpOffWord) = code_valid(kOpOffGCode) || code_valid(kOpOffMCode) ? 1 : 2; }

/* A format's address length as the format editor derives it from its address characters: their
   number without trailing blanks, at least 1. */
void turret::format_address_length(int32_t k, int32_t from)
{
    const auto n = static_cast<int32_t>(C(kFmtAddress + from).trimmed().size());
    I(kFmtAddressLength + k) = n > 0 ? n : 1;
}

void turret::sequence_character() { C(kSequenceCharacter).set(C(kFmtAddress + kSequenceNumberFormat).view().substr(0, 1)); }
