/*
 * Command formats section of the summary: a reference card of the postprocessor commands that
 * the machine data makes valid, each command word with the modifier forms this machine accepts,
 * in alphabetical order of the command words (AIR to NDLOOP, then OP to ZERO).
 *
 * Card layout: the command word at column 1, a modifier form at column 30, a second-level form
 * at 38 and a third level at 46 (a few blocks use other columns). The word stands on the first
 * line of its block only. In most blocks the word belongs to the block's first form: when that
 * form is left out, the following lines come without the word. A few blocks (CLAMP, SELECT,
 * TURRET, ZERO) put it on the first line they write. A form with second-level forms shares its
 * line with the first of them when it ends at least one column before their column; otherwise
 * each goes on a line of its own.
 *
 * A form reads the entry its command editor writes: ZERO's forms the selectors I(691..695) of
 * the ZERO editor, LOAD's TOOL,N the validity of the minor word TOOL I(714). Forms that no
 * editor sets (THREAD's ON, TURN, FACE, PITCH, LEAD and TPI, TURRET's XOFF, YOFF and ZOFF,
 * LOAD's ZOFF,Z and MANUAL) read their entries as the defaults or a file hold them.
 *
 * A command or form that its editor or the validation summary made not valid or ignored is not
 * listed: every command word with a validity entry is listed only while it is valid (END, CHECK,
 * FEDRAT, GOHOME, INSERT, LEADER, ORIGIN, PARTNO, PPRINT, RAPID, REWIND, TIME, TMARK and TRANS
 * too), and a minor word only while its selector is 1 (CUTCOM's ON and planes, COOLNT's ON,
 * SET/SWITCH with its ON and OFF, SET/ADJUST's OFF). DELAY lists REV,N only while a dwell in
 * revolutions is output. CUTCOM and COOLNT put their word on the first form they list.
 *
 * On a wire EDM LOAD is LOAD/WIRE (no tool forms, no SET/ADJUST from it: SET/ADJUST is TURRET's,
 * listed while TURRET is valid), and FLUSH and UNLOAD/WIRE are its commands; FLUSH and POWER
 * list the forms whose codes their editors made valid. The punch cycle forms are a punch's: a
 * machine made from a punch lists its own cycles. A lathe's axis forms read its formats as its
 * editors name them: format 2 its X axis, format 1 its Z axis.
 */
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/listing/dscomm.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;

constexpr int kForm = 30;
constexpr int kSecond = 38;
constexpr int kThird = 46;

/* A form at its column. The text is viewed, not kept: an item lives only while its line is
   written. */
struct Item {
    int column;
    std::string_view text;
};

bool is(int n) { return I(n) == 1; }
bool fv(int k) { return ds::format_valid(k); }
bool cv(int n) { return ds::code_valid(n); }

/* One command block of the card. */
class Card {
public:
    /* sticky: the word stands on the first line written, whatever form it holds. */
    explicit Card(std::string_view word, bool sticky = false) : word_(word), sticky_(sticky) {}

    /* One line of items (columns ascending); the word in front when it is still due. */
    void line(std::initializer_list<Item> items) { line(items.begin(), items.size()); }
    void line(const std::vector<Item> &items) { line(items.data(), items.size()); }
    void line(const Item *items, size_t n)
    {
        ds::Line l;
        const std::string_view word = due_ ? std::string_view(word_) : std::string_view();
        if (n == 0)
            l.add(word);
        else
            l.add(word, static_cast<size_t>(items[0].column - 1));
        for (size_t i = 0; i < n; ++i) {
            const int end = i + 1 < n ? items[i + 1].column : DSWR_LINE_END;
            l.add(items[i].text, static_cast<size_t>(end - items[i].column));
        }
        l.write();
        due_ = false;
    }
    /* The word alone. */
    void alone() { line(nullptr, 0); }
    /* A form, written when ok; a form left out takes the word with it unless the card is
       sticky. */
    void form(bool ok, int column, std::string_view text)
    {
        if (ok)
            line({{column, text}});
        else if (!sticky_)
            due_ = false;
    }
    void form(bool ok, std::string_view text) { form(ok, kForm, text); }
    /* A form with its second-level forms (only those given are written). */
    void tree(bool ok, int column, std::string_view text, int child_column,
              const std::vector<std::string> &children)
    {
        if (!ok) {
            form(false, column, text);
            return;
        }
        size_t next = 0;
        if (!children.empty() && column + static_cast<int>(text.size()) < child_column) {
            line({{column, text}, {child_column, children[0]}});
            next = 1;
        } else {
            line({{column, text}});
        }
        for (; next < children.size(); ++next)
            line({{child_column, children[next]}});
    }
    /* The word is due again (a new group of SET). */
    void again() { due_ = true; }
    /* The word is no longer due. */
    void drop() { due_ = false; }

private:
    static constexpr int DSWR_LINE_END = 133;
    std::string word_;
    bool sticky_;
    bool due_ = true;
};

/* The forms whose condition holds. */
std::vector<std::string> pick(std::initializer_list<std::pair<bool, std::string_view>> forms)
{
    std::vector<std::string> out;
    for (const auto &[ok, text] : forms)
        if (ok)
            out.emplace_back(text);
    return out;
}

/* Fixed letter of rotary axis i (1 fourth, 2 fifth): the first address character of format
   16+i when it is A, B or C; else the letter of its designation I(1+i); else B. */
char rotary_letter(int i)
{
    const char c = md::C(kFmtAddress + 16 + i).view()[0];
    if (c == 'A' || c == 'B' || c == 'C')
        return c;
    const int32_t d = I(kRotaryPlane + i);
    if (d >= 1 && d <= 3)
        return static_cast<char>(64 + d);
    return 'B';
}

/* The letter of a designation code 64 + I(1+i) (as the designation gives it). */
std::string designation_letter(int i) { return std::string(1, static_cast<char>(64 + I(kRotaryPlane + i))); }

bool rotary_present(int i) { return fv(16 + i) && I(kRotaryPlane + i) > 0; }
bool rotary_abc(int i) { return fv(16 + i) && I(kRotaryPlane + i) >= 1 && I(kRotaryPlane + i) <= 3; }

std::string head_name(int32_t code) { return vocab::word(code); }

void check()
{
    if (!is(799))
        return;
    Card c("CHECK");
    if (is_lathe()) {
        /* a lathe's format 2 is its X axis and format 1 its Z axis, as CHECK's limits name them */
        c.form(fv(2), "XAXIS,N,N");
        c.form(fv(1), "ZAXIS,N,N");
    } else {
        c.form(fv(1), "XAXIS,N,N");
        c.form(fv(2), "YAXIS,N,N");
        c.form(fv(3), "ZAXIS,N,N");
    }
    for (int i = 1; i <= 2; ++i)
        c.form(rotary_present(i), std::string(1, rotary_letter(i)) + "AXIS,N,N");
}

void clamp()
{
    if (!is(850))
        return;
    Card c("CLAMP", true);
    static constexpr std::pair<int, std::string_view> kForms[] = {
        {1080, "ON"},        {1081, "OFF"},        {1082, "OPEN"},      {1083, "CLOSE"},
        {1084, "HIGH"},      {1085, "LOW"},        {1092, "XAXIS,ON"},  {1094, "YAXIS,ON"},
        {1096, "ZAXIS,ON"},  {1086, "AAXIS,ON"},   {1088, "BAXIS,ON"},  {1090, "CAXIS,ON"},
        {1093, "XAXIS,OFF"}, {1095, "YAXIS,OFF"},  {1097, "ZAXIS,OFF"}, {1087, "AAXIS,OFF"},
        {1089, "BAXIS,OFF"}, {1091, "CAXIS,OFF"},  {1098, "AUTO,ON"},   {1099, "AUTO,OFF"},
    };
    for (const auto &[entry, text] : kForms)
        c.form(is(entry), text);
}

void cycle()
{
    if (!is(830))
        return;
    Card c("CYCLE");
    c.form(true, "ON");
    c.form(true, "OFF");
    if (punch_cycles()) {
        for (std::string_view f : {"AVOID", "PUNCH", "SCALOP,S,DIAMTR,D", "STEP,N"})
            c.form(true, f);
    } else {
        for (int t = 0; t < 36; ++t) {
            /* DRILL,CSINK and its variants (types 9 to 12) need codes 19 to 22. */
            const bool ok = t < 8 || t > 11 || cv(19 + t - 8);
            c.form(ok, ds::piece(ds::kCycleTypes[t + 1], 18));
        }
    }
    for (const std::string &f :
         pick({{true, "RAPTO,A"}, {true, "FEDTO,B"}, {true, "RTRCTO,C"},
               {I(kRtrctoType) == 1, "RTRCTO,AUTO"}, {true, "HOLDIA,D"}, {true, "IPM,F"},
               {true, "IPR,F"}, {true, "MMPM,F"}, {true, "MMPR,F"},
               {I(kCycleStep) == 1 || I(kCycleStep) == 3, "STEP,M"}, {I(kCycleStep) == 2, "STEP,M,N"}}))
        c.form(true, kSecond, f);
}

void gohome()
{
    if (!is(768))
        return;
    Card c("GOHOME");
    if (is_lathe()) {
        c.form(true, "X,Y");
        c.form(fv(2), "XAXIS,N");
        c.form(fv(1), "ZAXIS,N");
    } else {
        c.form(true, "X,Y,Z");
        c.form(fv(17) && I(kToolAxisMethod) != 1, "X,Y,Z,I,J,K");
        c.form(fv(1), "XAXIS,N");
        c.form(fv(2), "YAXIS,N");
        c.form(fv(3), "ZAXIS,N");
    }
    for (int i = 1; i <= 2; ++i)
        c.form(rotary_abc(i), designation_letter(i) + "AXIS,N");
}

/* A dwell in revolutions is output: a word for its time in revolutions (dwell mode 2 or 3), or
   its G code 413 when the dwell is a G code alone. */
bool revolutions_dwell()
{
    if (is(908))
        return I(kDwellMode) == 2 || I(kDwellMode) == 3;
    return cv(413);
}

/* A command whose forms are those of its valid codes; the word on the first of them. */
void coded(bool ok, std::string_view word,
           std::initializer_list<std::pair<int, std::string_view>> forms)
{
    if (!ok)
        return;
    Card c(word, true);
    for (const auto &[code, text] : forms)
        c.form(cv(code), text);
}

void flush()
{
    coded(is(760) && is_wire_edm(), "FLUSH",
          {{283, "ON"},        {284, "OFF"},       {285, "ON,UPPER"},  {286, "OFF,UPPER"},
           {287, "ON,LOWER"},  {288, "OFF,LOWER"}, {289, "ON,ALL"},    {290, "OFF,ALL"},
           {293, "ON,FLOOD"},  {294, "OFF,FLOOD"}, {297, "LOW"},       {296, "MEDIUM"},
           {295, "HIGH"},      {298, "IN"},        {299, "OUT"}});
}

void simple(bool ok, std::string_view word, std::initializer_list<std::string_view> forms)
{
    if (!ok)
        return;
    Card c(word);
    if (forms.size() == 0)
        c.alone();
    for (std::string_view f : forms)
        c.form(true, f);
}

} // namespace

extern "C" void dscom1_(void)
{
    simple(is(787), "AIR", {"ON", "OFF"});
    simple(is(909), "AUXFUN", {"N"});
    simple(is(868), "BARFED", {});
    simple(is(767), "BREAK", {});
    simple(is(867), "CATCHR", {});
    check();
    clamp();
    if (is(806)) {
        Card c("COOLNT", true);
        c.form(is(kCoolntOn), "ON");
        static constexpr std::pair<int, std::string_view> kForms[] = {
            {669, "OFF"},  {670, "FLOOD"},      {671, "MIST"},       {672, "THRU"},
            {673, "FLOOD,THRU"}, {674, "MIST,THRU"}, {675, "THRU,OPTION"}};
        for (const auto &[entry, text] : kForms)
            c.form(is(entry), text);
    }
    if (is(783)) {
        Card c("CUTCOM", true);
        c.form(is(kCutcomOnWord), "ON");
        c.form(fv(29), "N");
        c.form(is(1106), "OFF");
        c.form(is(1107), "LEFT");
        c.form(is(1108), "RIGHT");
        c.form(is(1112), "LINEAR");
        c.form(is(1113), "DIAMTR");
        c.form(is(1114), "RADIUS");
        if (I(kGroupValid + 4) == 1)
            for (const auto &[entry, text] : {std::pair<int, std::string_view>{1109, "XYPLAN"},
                                              {1110, "ZXPLAN"}, {1111, "YZPLAN"}})
                c.form(is(entry), kSecond, text);
    }
    cycle();
    if (is(786)) {
        Card c("DELAY");
        c.form(true, "N");
        c.form(revolutions_dwell(), "REV,N");
    }
    simple(is(752), "END", {});
    simple(is(785), "FEDRAT", {"N", "IPM,N", "MMPM,N", "IPR,N", "MMPR,N"});
    flush();
    gohome();
    simple(is(822), "INSERT", {});
    simple(is(789), "LEADER", {"N"});
    simple(is(843), "LINTOL", {"N", "ON", "OFF"});
    if (is(851) && is_wire_edm()) {
        simple(true, "LOAD", {"WIRE"});
    } else if (is(851)) {
        Card c("LOAD");
        c.form(is(714), "TOOL,N"); /* the minor word TOOL of LOAD */
        c.form(is(715), "ZOFF,Z");
        c.form(is(716), "MANUAL");
        c.tree(is(717), kForm, "ADJUST,N", kSecond, pick({{is(1122), "PLUS"}, {is(1123), "MINUS"}}));
        c.form(is(729), "HOLDER,N");
    }
    if (is(871)) {
        Card c("MACALL");
        c.form(true, I(kFmtValid + 50) == 1 ? "N,R" : "N");
        if (Lt(kMacallGCodes)) {
            c.form(cv(426), "AUTO");
            c.form(cv(427), "OFF");
        }
    }
    simple(is(873), "MACND", {});
    simple(is(872), "MACST", {"N"});
    simple(is(875), "NDLOOP", {"N"});
}

namespace {

void op()
{
    if (!is(853))
        return;
    Card c("OP");
    c.form(true, "N");
    if (I(kMergingControl) == 1) {
        c.form(is(1192), "NEXT,N");
        c.form(is(1193), "ON");
        c.form(is(1194), "OFF");
        c.form(is(1195), "INCR,I");
        c.form(is(1196), "ENABLE");
        c.form(is(1197), "CANCEL");
        c.form(is(1186), head_name(I(kHeadName1)));
        c.form(is(1187), head_name(I(kHeadName2)));
    }
    if (I(kMergingControl) == 2 || I(kMergingControl) == 3) {
        c.form(is(1188), kSecond, "SFM,N,N");
        c.form(is(1189), kSecond, "SMM,N,N");
        c.form(is(1190), kSecond, "RPM,N,N");
        c.form(is(1191), kSecond, "MAIN");
    }
}

void reset()
{
    if (!is(766))
        return;
    Card c("RESET");
    if (is_lathe()) {
        c.form(fv(2), "X,Y");
        c.form(fv(2), "XAXIS,N");
        c.form(fv(1), "ZAXIS,N");
    } else {
        c.form(fv(1), "X,Y,Z");
        c.form(fv(1), "XAXIS,N");
        c.form(fv(2), "YAXIS,N");
        c.form(fv(3), "ZAXIS,N");
    }
    c.form(cv(421), "OFF");
    for (int i = 1; i <= 2; ++i)
        c.form(rotary_present(i), designation_letter(i) + "AXIS,N");
}

void rotate()
{
    if (!is(842))
        return;
    Card c("ROTATE");
    c.form(true, "TABLE");
    for (int i = 1; i <= 2; ++i)
        c.form(rotary_abc(i), std::string(1, rotary_letter(i)) + "AXIS");
    for (std::string_view f : {"A", "ATANGL,A", "INCR,I", "ABSOL,I"})
        c.form(true, kSecond, f);
    for (const std::string &f : pick({{true, "CLW"}, {true, "CCLW"}, {true, "COMBIN"},
                                      {fv(18), "LARGE"}, {true, "ROTREF"}}))
        c.form(true, kThird, f);
}

void select()
{
    Card c("SELECT", true);
    if (!is_lathe()) {
        c.form(is(994), "TOOL,N");
        c.form(is(995), "TOOL,N,COLLET");
        c.form(is(996), "TOOL,N,COLLET,SMALL");
        c.form(is(997), "TOOL,N,COLLET,LARGE");
        c.form(fv(3), "ZAXIS,N");
        c.form(fv(9), "WAXIS,N");
        c.form(fv(8), "VAXIS,N");
    }
    c.form(is(992), "PALLET");
    c.form(is(993), "TABLE,N");
    if (I(kMergingControl) != 0) {
        c.line({{kForm, "HEAD"}, {kSecond, head_name(I(kHeadName1))}});
        c.line({{kForm, "HEAD"}, {kSecond, head_name(I(kHeadName2))}});
    }
}

void set()
{
    Card c("SET");
    /* ADJUST group: LOAD's ADJUST (not on a wire EDM, whose LOAD loads the wire) or TURRET's; a
       wire EDM has TURRET's alone, while TURRET is valid. */
    if (is_wire_edm() ? is(809) && is(643) : is(717) || is(643)) {
        c.again();
        /* The group's own word ADJUST stands on its first line; SET before it. */
        bool adjust_due = true;
        const auto group_line = [&](const std::vector<Item> &items) {
            std::vector<Item> all;
            all.push_back({kForm, adjust_due ? "ADJUST" : ""});
            all.insert(all.end(), items.begin(), items.end());
            c.line(all);
            adjust_due = false;
        };
        if (I(kAdjustOnType) != 3)
            group_line({{kSecond, ",N"}});
        group_line({{kSecond, "ON"}});
        if (is(kAdjustOffWord))
            c.line({{kSecond, "OFF"}});
        if (is(1122))
            c.line({{kThird, "PLUS"}});
        if (is(1123))
            c.line({{kThird, "MINUS"}});
    }
    /* Rotary group. */
    if (fv(17) && I(kRotaryType + 1) != 0) {
        c.again();
        for (int i = 1; i <= 2; ++i) {
            if (!fv(16 + i))
                continue;
            const std::string l(1, rotary_letter(i));
            for (std::string_view end : {",XAXIS,X", ",YAXIS,Y", ",ZAXIS,Z"})
                c.line({{kForm, l + "AXIS," + l + std::string(end)}});
            c.line({{kForm, l + "AXIS,ON"}});
            c.line({{kForm, l + "AXIS,OFF"}});
        }
        c.line({{kThird, "SCALE,S"}});
    }
    /* LOCK group. */
    c.again();
    c.line({{kForm, "LOCK"}, {kSecond, "XAXIS"}, {kThird, "XYPLAN"}});
    c.line({{kThird, "ZXPLAN"}});
    c.line({{kSecond, "YAXIS"}, {kThird, "XYPLAN"}});
    c.line({{kThird, "YZPLAN"}});
    c.line({{kSecond, "ZAXIS"}, {kThird, "YZPLAN"}});
    c.line({{kThird, "ZXPLAN"}});
    for (std::string_view f : {"AAXIS", "BAXIS", "CAXIS"})
        c.line({{kSecond, f}});
    c.line({{kThird, "N"}});
    c.line({{kSecond, "OFF"}});
    /* MAXFED. */
    if (Lt(kSmallRapidCodes))
        c.tree(true, kForm, "MAXFED,ON", 37, {"OFF", "F", "INCR,D"});
    if (Lt(kCycleRapid))
        c.tree(true, kForm, "MAXFED,CYCLE,F", 43, {"ON", "OFF"});
    /* MODE group: MODE at 30 on its first line, the forms at 38. */
    c.again();
    bool mode_due = true;
    const auto mode = [&](std::string_view f, int child = 0,
                          const std::vector<std::string> &children = {}) {
        std::vector<Item> items{{kForm, mode_due ? "MODE" : ""}, {kSecond, f}};
        size_t next = 0;
        if (!children.empty() && kSecond + static_cast<int>(f.size()) < child) {
            items.push_back({child, children[0]});
            next = 1;
        }
        c.line(items);
        mode_due = false;
        for (; next < children.size(); ++next)
            c.line({{child, children[next]}});
    };
    if (is(1131))
        mode("ABSOL");
    if (is(1132))
        mode("INCR");
    if (Lt(kArcsLinear)) {
        mode("LINEAR");
        mode("LINCIR");
    }
    /* The feed mode flags multiplied in 64 bits. */
    const long long product = static_cast<long long>(I(kFeedIpmValid)) * I(kCodeValid + 104) * I(kFeedFrnValid);
    if (product < 4) {
        if (cv(105))
            mode("INVERS");
        if (cv(103)) {
            mode("IPM");
            mode("MMPM");
        }
        if (cv(104)) {
            mode("IPR");
            mode("MMPR");
        }
        mode("OFF");
    }
    if (I(kCentreFlag) != 0) {
        mode("MILL");
        mode("TURN");
    }
    const std::pair<int, int> pairs[3] = {{9, 8}, {9, 3}, {3, 8}};
    static constexpr std::string_view kAxis[10] = {"", "", "", "ZAXIS", "", "", "", "", "VAXIS",
                                                   "WAXIS"};
    for (const auto &[a, b] : pairs)
        if (fv(a) && fv(b)) {
            mode(kAxis[a]);
            mode(kAxis[b]);
        }
    if (I(kFineCoarseValid) == 1) {
        mode("FINE");
        mode("COARSE");
    }
    mode("COMBIN", kThird, {"ON", "ON,N", "OFF"});
    mode("RETRCT,N,M", 50, {"IPM,F", "IPR,F", "MMPM,F", "MMPR,F"});
    mode("INDEX", kThird, {"ON", "OFF"});
    /* ROTREF group. */
    if (fv(17)) {
        c.again();
        bool rotref_due = true;
        for (int i = 1; i <= 2; ++i) {
            if (!rotary_abc(i))
                continue;
            c.line({{kForm, rotref_due ? "ROTREF" : ""},
                    {kSecond, std::string(1, rotary_letter(i)) + "AXIS"}});
            rotref_due = false;
        }
        c.line({{kThird, "ON"}});
        c.line({{kThird, "OFF"}});
    }
    /* SWITCH: the minor word SET/SWITCH with its code word (format 28), ON and OFF each while
       its selector is 1. */
    if (is(kSetSwitchWord) && fv(28)) {
        c.line({{kForm, "SWITCH"}, {kSecond, ",N"}});
        if (is(kSwitchOnWord))
            c.line({{kSecond, "ON"}});
        if (is(kSwitchOffWord))
            c.line({{kSecond, "OFF"}});
    }
    /* TOOL: the word TOOL on its first line. */
    if (is(1133) && I(kZOutputAs) != 0 && is(830) && !punch_cycles()) {
        const std::vector<std::string> axes =
            pick({{is(1136), "ZAXIS"}, {is(1135), "YAXIS"}, {is(1134), "XAXIS"}});
        c.tree(true, kForm, "TOOL", kSecond, axes);
    }
    if (I(kRotaryType + 1) != 0)
        c.line({{kForm, "XAXIS,X,YAXIS,Y,ZAXIS,Z"}});
}

void spindl()
{
    if (!is(807))
        return;
    Card c("SPINDL");
    c.form(is(1051), "N");
    c.form(is(1055), "ON");
    c.form(is(1056), "OFF");
    c.form(is(1057), "RPM,N");
    c.form(is(1060), "SFM,N");
    c.form(is(1063), "SMM,N");
    c.form(is(1062), "ORIENT,N");
    c.form(is(1059), "LOCK");
    c.form(is(1054), kSecond, "CLW");
    c.form(is(1053), kSecond, "CCLW");
    c.tree(is(1061), kSecond, "RANGE,N", 44, {"LOW", "MEDIUM", "HIGH"});
    c.form(is(1058), kSecond, "MAXRPM");
    c.form(is(1052), kSecond, "RADIUS");
    c.form(is(1064), kSecond, "AUTO");
    c.form(is(1065), kSecond, "NOMORE");
    c.form(cv(437), kSecond, head_name(I(kHeadName1)));
    c.form(cv(438), kSecond, head_name(I(kHeadName2)));
}

void turret()
{
    if (!is(809))
        return;
    Card c("TURRET", true);
    c.form(is(642), "FACE,N");
    c.tree(is(643), kForm, "ADJUST,N", kThird, pick({{is(1122), "PLUS"}, {is(1123), "MINUS"}}));
    c.form(is(644), "XOFF");
    /* The word stands on the first of FACE,N, ADJUST,N and XOFF only. */
    c.drop();
    c.form(is(645), "YOFF");
    c.form(is(650), "ZOFF");
    c.form(is(646), kSecond, "CLW");
    c.form(is(647), kSecond, "CCLW");
    for (int h = 0; h < 2; ++h) {
        const std::string name = head_name(I(1181 + h));
        c.form(is(648 + h) && !name.empty(), kSecond, name);
    }
}

void zero()
{
    if (!is(764))
        return;
    Card c("ZERO", true);
    c.form(is(kZeroNWord), "N");
    c.form(is(kZeroCheck), "CHECK");
    c.form(is(kZeroOn), "ON");
    c.form(is(kZeroOff), "OFF");
    c.form(is(kZeroThru), "THRU");
    Card axes("");
    const auto both = [&](bool ok, const std::string &axis) {
        if (!ok)
            return;
        axes.line({{kSecond, axis + ",N"}});
        axes.line({{kSecond, axis + ",SAME"}});
    };
    if (is_lathe()) {
        both(fv(2), "XAXIS");
        both(fv(1), "ZAXIS");
    } else {
        both(fv(1), "XAXIS");
        both(fv(2), "YAXIS");
        both(fv(3), "ZAXIS");
    }
    for (int i = 1; i <= 2; ++i)
        both(rotary_present(i), std::string(1, rotary_letter(i)) + "AXIS");
}

} // namespace

extern "C" void dscom2_(void)
{
    op();
    simple(is(788), "OPSKIP", {"ON", "OFF"});
    simple(is(754), "OPSTOP", {});
    simple(is(803), "ORIGIN", {"X,Y,Z"});
    simple(is(821), "PARTNO", {});
    simple((I(kRotaryPlane + 1) != 0 && I(kRotaryType + 1) == 2) || (I(kRotaryPlane + 2) != 0 && I(kRotaryType + 2) == 2), "PIVOTZ", {"N"});
    coded(is(759), "POWER",
          {{452, "N"}, {453, "0"}, {454, "INTENS,ON"}, {455, "INTENS,OFF"}});
    simple(is(820), "PPRINT", {});
    simple(is(910), "PREFUN", {"N"});
    simple(is(756), "RAPID", {});
    reset();
    if (is(758) && !is_lathe() && I(kZOutputAs) != 0) {
        Card c("RETRCT");
        for (std::string_view f : {"Z", "X,Y,Z,D", "ZAXIS,Z"})
            c.form(true, f);
        if (md::R(kRetractMCode) >= 0.0 && cv(272)) {
            c.form(true, "FULL");
            c.form(true, "QUILL");
        }
    }
    simple(is(782), "REWIND", {});
    rotate();
    simple(is(845), "SAFETY", {"ON", "OFF"});
    select();
    simple(is(924), "SEQNO", {"N", "INCR,N", "OFF", "ON", "NEXT", "AUTO"});
    set();
    simple(is(839), "SLOWDN", {"ON", "OFF", "AUTO,N"});
    spindl();
    simple(is(874), "STLOOP", {"N"});
    simple(is(753), "STOP", {});
    if (is(812)) {
        Card c("THREAD");
        c.form(is(737), "ON");
        c.form(is(738), "TURN");
        c.form(is(739), "FACE");
        for (const auto &[entry, text] :
             {std::pair<int, std::string_view>{736, "PITCH"}, {742, "LEAD"}, {733, "TPI"},
              {735, "INCR"}, {734, "DECR"}, {740, "FINE"}, {741, "FINISH"}})
            c.form(is(entry), kSecond, text);
    }
    simple(is(864), "TIME", {"N", "SCALE,S", "NOW"});
    if (is(866)) {
        Card c("TLSTCK");
        c.form(cv(247), "IN");
        c.form(cv(249), "OUT");
        c.form(cv(246), "IN,AUTO");
        c.form(cv(248), "OUT,AUTO");
    }
    simple(is(781), "TMARK", {"N", "AUTO"});
    simple(is(813), "TRANS", {"X,Y,Z"});
    turret();
    simple(is(761), "UNLOAD", {"WIRE"});
    if (is(765)) {
        Card c("USERCM");
        c.line({{kForm, "userwd"}, {kSecond, ",N1,...,N10 [,NEXT]"}});
        for (std::string_view f : {"ON [,NEXT]", "OFF [,NEXT]", "LEFT [,NEXT]", "RIGHT [,NEXT]"})
            c.form(true, kSecond, f);
    }
    zero();
}

extern "C" void dscomm_(void)
{
    ds::begin("***** POSTPROCESSOR COMMAND FORMATS ****");
    ds::value("VALID MAJOR WORDS", kForm, "VALID MINOR WORDS");
    dscom1_();
    dscom2_();
}
