/*
 * Turrets: the TURRET command editor (tur100_) with its head editors for one head (tur211_) and
 * two heads (tur212_) and the turret miscellaneous editor (tur230_). ADJUST (ldt220_) and the
 * naming of a head by any vocabulary word (tur310_) are modules of their own.
 *
 * What TURRET's answers imply elsewhere are rules (consist.h) whose sources include TURRET's
 * validity, so that they follow TURRET turning valid or not valid here or in the validation
 * summary, and the answers they derive from wherever those change: the index direction group 16
 * is valid while TURRET is valid and an M code controls the direction (L(468)); the tool change
 * and adjust groups (17, 18, 20), shared with LOAD whose tool change codes are the indexing codes
 * and whose ADJUST is this one, follow both commands (md::derive_tool_groups: TURRET contributes
 * group 17 while it is valid with an M code for indexing, L(556), group 18 with a G code, L(681),
 * group 20 while its ADJUST, I(643), is valid, and never takes away what LOAD uses); the tool
 * code register 26 is valid while TURRET or LOAD is. A deviation: these used to be derived whenever
 * TURRET was left; here TURRET confirmed as it stands changes none of them, so that a register or
 * a group the user set stays as it was.
 *
 * The head distances M(13), M(14) are also LOAD's distances between its two spindles, which a
 * merging lathe's heads do not use: the two-head screen shows them "NOT USED" and leaves them
 * while the heads merge, and sets them to 0 only when the head control turns to merging. The
 * head control turned to NON-MERGING makes the synchronization register 52 not valid.
 *
 * A head is named by the vocabulary code of its word (I(1181) independent, I(1182) dependent).
 * Its label in item texts is the turret name of that code (six characters), else the code's
 * vocabulary word cut to six, else "******"; labels are worked out at every call.
 *
 * The index direction screen (7 items for one head, 9 for two) and the coordinate output screen
 * derive their dependent entries from the answers that change their sources (the tape control
 * L(403) and the M code control L(468); the tracking L(399), TLANGL L(597) and the reset
 * coordinates L(599)), and so do rules of the same sources and TURRET's validity, which make a new
 * file and one TURRET turned valid consistent. A deviation: they used to be derived before every display;
 * here a screen shown and left writes nothing.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/tmk100.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using fld::code_validity;
using fld::group_validity;
using scr::edit_code;

using md::I;
using md::Lt;
using md::M;
using md::R;
using scr::Int;

constexpr int32_t kTurretWord = 809;
constexpr int32_t kToolFormat = 26;
constexpr int32_t kTwoHeads = 648;

void tool_format()
{
    if (!cmd::word_valid("FACE", 642))
        return;
    scr::edit_format(kToolFormat, "     FORMAT FOR TOOL CODE");
}

/* ---- one head --------------------------------------------------------------------------------- */

constexpr scr::Item kOneHeadItems[] = {
    scr::real("MAXIMUM FACE NUMBER", scr::Real(kFaceMax1), Int::constant(0)),
    scr::real("MINIMUM FACE NUMBER", scr::Real(kFaceMin1), Int::constant(0)),
    scr::exit_item(),
};
constexpr scr::Screen kOneHead{.title = "     ONE HEAD", .items = kOneHeadItems, .dflt = scr::always(3)};

/* ---- two heads -------------------------------------------------------------------------------- */

/* The head control codes screen, its items carrying the heads' labels. */
struct HeadTexts {
    std::string g1, m1, g2, m2;
};

void head_codes(const HeadTexts &t)
{
    const scr::Item items[] = {
        scr::code(t.g1, Int::constant(435)), scr::code(t.m1, Int::constant(269)),
        scr::code(t.g2, Int::constant(436)), scr::code(t.m2, Int::constant(270)),
        scr::exit_item(),
    };
    const scr::Screen s{.title = "     HEAD CONTROL CODES", .items = items, .clear = false, .dflt = scr::always(5)};
    scr::Ctx c;
    scr::run(s, c);
}

constexpr std::string_view kControlItems[] = {"NON-MERGING, HEADS ARE FIXED DISTANCE APART",
                                              "MERGING, HEADS ARE INDEPENDENTLY CONTROLLED"};

void head_control(scr::Ctx &c)
{
    const int sel = scr::choose("     TWO TURRET LATHE HEAD CONTROL", kControlItems, I(kMergingControl) != 0 ? 2 : 1, true);
    if (sel == 1) {
        if (I(kMergingControl) != 0) {
            I(kMergingControl) = 0;
            I(kFmtValid + 52) = 2;
        }
        head_codes(*static_cast<const HeadTexts *>(c.data));
    } else if (sel == 2) {
        const bool merging_before = I(kMergingControl) != 0;
        tur300_();
        if (!merging_before && I(kMergingControl) != 0) {
            M(kHeadDistanceX) = 0.0;
            M(kHeadDistanceY) = 0.0;
        }
    }
}

bool non_merging(scr::Ctx &) { return I(kMergingControl) == 0; }

std::string distance(scr::Ctx &c)
{
    if (I(kMergingControl) != 0)
        return "NOT USED";
    return scr::real_string(M(c.showing->num), 4);
}

void not_mirrored_x(scr::Ctx &)
{
    if (Lt(kMirrorX))
        md::set_L(585, false);
}
void not_mirrored_z(scr::Ctx &)
{
    if (Lt(kMirrorZ))
        md::set_L(735, false);
}

constexpr scr::Shown kControlTexts[] = {{0, "NON-MERGING"}};
constexpr scr::Map kControl{kControlTexts, "MERGING"};

constexpr scr::Item kTwoHeadItems[] = {
    scr::real("MAX FACE NUMBER INDEPENDENT HEAD", scr::Real(kFaceMax1), Int::constant(0)),
    scr::real("MIN FACE NUMBER INDEPENDENT HEAD", scr::Real(kFaceMin1), Int::constant(0)),
    scr::real("MAX FACE NUMBER DEPENDENT HEAD", scr::Real(kFaceMax2), Int::constant(0)),
    scr::real("MIN FACE NUMBER DEPENDENT HEAD", scr::Real(kFaceMin2), Int::constant(0)),
    scr::sub(
        "NAME OF INDEPENDENT HEAD",
        [](scr::Ctx &) { turret::choose_name(&I(kHeadName1), tur1_.code, "NAME OF INDEPENDENT HEAD", "PRIMARY (INDEPENDENT)"); },
        [](scr::Ctx &) { return vocab::word(I(kHeadName1)); }),
    scr::sub(
        "NAME OF DEPENDENT HEAD",
        [](scr::Ctx &) { turret::choose_name(&I(kHeadName2), tur1_.code, "NAME OF DEPENDENT HEAD", "SECONDARY (DEPENDENT)"); },
        [](scr::Ctx &) { return vocab::word(I(kHeadName2)); }),
    scr::sub("TWO TURRET LATHE HEAD CONTROL", head_control, Int(kMergingControl), kControl),
    scr::real("X DISTANCE INDEPENDENT TO DEPENDENT HEAD", scr::Real::dim(13), Int::constant(4))
        .with(13)
        .shows(distance)
        .acts_if(non_merging),
    scr::real("Y DISTANCE INDEPENDENT TO DEPENDENT HEAD", scr::Real::dim(14), Int::constant(4))
        .with(14)
        .shows(distance)
        .acts_if(non_merging),
    scr::toggle("REVERSE CIRCULAR G CODES FOR DEPENDENT HEAD", scr::Log(kReverseArcsDependent)),
    scr::toggle("MIRROR CL DATA ABOUT Z AXIS FOR DEPENDENT HEAD", scr::Log(kMirrorZDependent)).then(not_mirrored_x),
    scr::toggle("MIRROR CL DATA ABOUT X AXIS FOR DEPENDENT HEAD", scr::Log(kMirrorXDependent)).then(not_mirrored_z),
    scr::exit_item(),
};
constexpr scr::Screen kTwoHeadsScreen{.title = "     TWO HEADS",
                                      .items = kTwoHeadItems,
                                      .dflt = scr::always(13),
                                      .before = [](scr::Ctx &) { I(648) = I(649) = 1; }};

/* ---- index direction ---------------------------------------------------------------------------- */

/* What the index direction's tape control and M code control imply. */
void index_derivations()
{
    if (!Lt(kIndexDirOffTape)) {
        I(646) = I(647) = 1;
    } else {
        for (int32_t l : {455, 468, 732})
            md::set_L(l, false);
        I(646) = I(647) = 2;
    }
    if (!Lt(kIndexByMCode)) {
        md::set_L(732, false);
        R(928) = R(929) = -1.0;
    }
}
void index_derived(scr::Ctx &c)
{
    if (scr::chosen_changed(c, {ed::logs(kIndexDirOffTape), ed::logs(kIndexByMCode)}))
        index_derivations();
}

/* A direction code item: num 1 for clockwise, 0 for counterclockwise. */
std::string direction(scr::Ctx &c)
{
    if (Lt(kIndexByMCode)) {
        std::string t(24, ' ');
        const int32_t n = scr::int_value(c, c.showing->ref);
        ut490_(&n, t.data(), 24);
        return t;
    }
    if (!Lt(kIndexDirOffTape) && Lt(kIndexDirBySign))
        return (c.showing->num == 1) == Lt(kPlusIsClw) ? "+" : "-";
    return "NOT VALID";
}

void sign_control(scr::Ctx &)
{
    if (!Lt(kIndexDirBySign))
        return;
    md::set_L(469, scr::ask_yes_no("DOES \"+\" MEAN CLW?", Lt(kPlusIsClw), true));
    md::set_L(468, false);
    md::set_L(403, false);
}
void m_code_control(scr::Ctx &)
{
    if (!Lt(kIndexByMCode))
        return;
    for (int32_t l : {455, 403, 732})
        md::set_L(l, false);
}
bool m_controls(scr::Ctx &) { return Lt(kIndexByMCode); }

constexpr scr::Shown kTapeTexts[] = {{0, "YES"}, {1, "NO"}};
constexpr scr::Map kTape{kTapeTexts, ""};

constexpr scr::Item direction_code(std::string_view text, int32_t n, bool clockwise)
{
    return scr::code(text, Int::constant(n)).with(clockwise ? 1 : 0).shows(direction);
}

constexpr scr::Item kIndexTape =
    scr::toggle("IS INDEX DIRECTION TAPE CONTROLLED?", scr::Log(kIndexDirOffTape), kTape);
constexpr scr::Item kIndexSign = scr::toggle("DOES SIGN CONTROL INDEX DIRECTION?", scr::Log(kIndexDirBySign)).then(sign_control);
constexpr scr::Item kIndexM = scr::toggle("DOES M CODE CONTROL INDEX DIRECTION?", scr::Log(kIndexByMCode)).then(m_code_control);
constexpr scr::Item kIndexBefore =
    scr::toggle("OUTPUT INDEX DIR M CODE BEFORE THE FACE CODE?", scr::Log(732)).only_if(m_controls);

constexpr scr::Item kIndexOneHead[] = {
    kIndexTape, kIndexSign, kIndexM, kIndexBefore,
    direction_code("CODE FOR CLW INDEX", 200, true),
    direction_code("CODE FOR CCLW INDEX", 201, false),
    scr::exit_item(),
};
constexpr scr::Item kIndexTwoHeads[] = {
    kIndexTape, kIndexSign, kIndexM, kIndexBefore,
    direction_code("CODE FOR CLW INDEX INDEPENDENT HEAD", 200, true),
    direction_code("CODE FOR CCLW INDEX INDEPENDENT HEAD", 201, false),
    direction_code("CODE FOR CLW INDEX DEPENDENT HEAD", 202, true),
    direction_code("CODE FOR CCLW INDEX DEPENDENT HEAD", 203, false),
    scr::exit_item(),
};

std::span<const scr::Item> index_items(scr::Ctx &)
{
    if (I(kTwoHeads) == 1)
        return kIndexTwoHeads;
    return kIndexOneHead;
}

constexpr scr::Screen kIndex{.title = "     TURRET INDEX DIRECTION PARAMETERS",
                             .items = kIndexOneHead,
                             .dflt = scr::kept_after(2),
                             .after = index_derived,
                             .pick = index_items};

/* ---- time factors and coordinate output ------------------------------------------------------------ */

constexpr scr::Item kTimeItems[] = {
    scr::real("TIME TO CHANGE HEADS", scr::Real(kHeadChangeTime), Int::constant(2)),
    scr::real("TIME TO INDEX FIRST FACE", scr::Real(kFirstIndexTime), Int::constant(2)),
    scr::real("TIME TO INDEX EACH ADDITIONAL FACE", scr::Real(kFaceIndexTime), Int::constant(2)),
    scr::exit_item(),
};
constexpr scr::Screen kTime{.title = "INDEXING TIME FACTORS", .items = kTimeItems, .dflt = scr::always(4)};

/* What the tracking, TLANGL and the reset coordinates imply. */
void coordinate_derivations()
{
    if (!Lt(kTrackToolTip))
        md::set_L(599, true);
    if (Lt(kApplyTlangl))
        I(655) = I(656) = 1;
    if (!Lt(kApplyTlangl) || Lt(kNoResetCoords))
        md::set_L(731, false);
}
void coordinates_derived(scr::Ctx &c)
{
    if (scr::chosen_changed(c, {ed::logs(kTrackToolTip), ed::logs(kApplyTlangl), ed::logs(kNoResetCoords)}))
        coordinate_derivations();
}

constexpr scr::Shown kTrackTexts[] = {{1, "TOOL TIP"}, {0, "TURRET REFERENCE"}};
constexpr scr::Map kTrack{kTrackTexts, ""};
constexpr scr::Shown kNotTexts[] = {{0, "YES"}, {1, "NO"}};
constexpr scr::Map kNot{kNotTexts, ""};

void reset_code(scr::Ctx &)
{
    if (Lt(kNoResetCoords))
        return;
    const int32_t n = 432;
    std::string description(50, ' ');
    funstr_(&n, description.data(), 50);
    edit_code(n, description);
}

constexpr scr::Item kCoordinateItems[] = {
    scr::toggle("THE OUTPUT COORDINATES TRACK", scr::Log(kTrackToolTip), kTrack),
    scr::toggle("THE INITIAL FROM POINT REPRESENTS", scr::Log(kFromToolTip), kTrack),
    scr::toggle("APPLY TLANGL,A,RADIUS,R TO THE OUTPUT COORDINATES", scr::Log(kApplyTlangl)),
    scr::toggle("OUTPUT RESET COORDINATES WITH THE TURRET DATA", scr::Log(kNoResetCoords), kNot)
        .only_if([](scr::Ctx &) { return Lt(kTrackToolTip); })
        .then(reset_code),
    scr::toggle("APPLY TLANGL,A,RADIUS,R TO THE RESET COORDINATES", scr::Log(731))
        .only_if([](scr::Ctx &) { return Lt(kApplyTlangl) && !Lt(kNoResetCoords); }),
    scr::exit_item(),
};
constexpr scr::Screen kCoordinates{.title = "COORDINATE OUTPUT CONSIDERATIONS",
                                   .items = kCoordinateItems,
                                   .dflt = scr::always(6),
                                   .after = coordinates_derived};

/* ---- miscellaneous ------------------------------------------------------------------------------- */

void dwell(scr::Ctx &)
{
    if (Lt(kToolDwellRequired))
        R(kToolDwell) = scr::ask_real(scr::label("HOW MANY SECONDS OF DWELL ?"), R(kToolDwell), 2);
}
void m_code(scr::Ctx &c)
{
    if (Lt(kIndexMCode))
        edit_code(204, c.it->text);
}
void g_code(scr::Ctx &c)
{
    if (Lt(kIndexGCode))
        edit_code(205, c.it->text);
    /* a G code required but left not valid is not required, when the answer or the edit made it so */
    if (code_validity(205) != 1 && scr::chosen_changed(c, {ed::logs(kIndexGCode), ed::codes(205)}))
        md::set_L(681, false);
}
void alignment(scr::Ctx &)
{
    if (!Lt(777))
        return;
    const int32_t kind = 2;
    aln200_(&kind);
}

constexpr scr::Item kMiscItems[] = {
    scr::sub("INDEXING DIRECTION", kIndex),
    scr::sub("INDEXING TIME FACTORS", kTime),
    scr::sub("COORDINATE OUTPUT CONSIDERATIONS", kCoordinates),
    scr::yes_no("DOES T CODE REQUIRE A DWELL?", scr::Log(kToolDwellRequired)).cleared().then(dwell),
    scr::yes_no("DOES TURRET INDEXING REQUIRE AN M CODE?", scr::Log(kIndexMCode)).cleared().then(m_code),
    scr::yes_no("DOES TURRET INDEXING REQUIRE A G CODE?", scr::Log(kIndexGCode)).cleared().then(g_code),
    scr::yes_no("SHOULD TURRET FORCE ALIGNMENT BLOCK(S)?", scr::Log(777)).cleared().then(alignment),
    scr::exit_item(),
};
constexpr scr::Screen kMisc{
    .title = "     TURRET MISCELLANEOUS", .items = kMiscItems, .dflt = scr::after_choice(1)};

/* ---- TURRET ------------------------------------------------------------------------------------- */

constexpr std::string_view kHeadCount[] = {"ONE", "TWO"};

void heads(scr::Ctx &c)
{
    int32_t &count = *static_cast<int32_t *>(c.data);
    if (I(kTwoHeads) == 1)
        count = 2;
    const int sel = scr::choose("HOW MANY HEADS?", kHeadCount, count, true);
    if (sel == 0)
        return;
    count = sel;
    if (count == 1)
        tur211_();
    else
        tur212_();
}

constexpr scr::Item kTurretItems[] = {
    scr::sub("HEADS", heads),
    scr::sub("ADJUST", ldt220_),
    scr::sub("TURRET MISCELLANEOUS", tur230_),
    scr::exit_item(),
};
constexpr scr::Screen kTurret{
    .title = "     MAJOR WORD TURRET", .items = kTurretItems, .dflt = scr::after_choice(1), .plain = true};

} // namespace

namespace turret {
std::string head_name(int32_t code)
{
    for (int i = 0; i < 6; ++i)
        if (tur1_.code[i] == code)
            return std::string(tur2_.name[i], sizeof tur2_.name[i]);
    const std::string w = vocab::word(code);
    return w.empty() ? std::string("******") : scr::fit(w, 6);
}
} // namespace turret

extern "C" {

void tur100_(void)
{
    /* the groups and register 26 follow TURRET's validity and answers by their rules */
    if (!cmd::word_valid("TURRET", kTurretWord))
        return;
    int32_t count = 1;
    scr::Ctx c;
    c.data = &count;
    scr::run(kTurret, c);
}

void tur211_(void)
{
    tool_format();
    I(648) = I(649) = 3;
    scr::run(kOneHead);
}

void tur212_(void)
{
    const std::string independent = turret::head_name(I(kHeadName1)), dependent = turret::head_name(I(kHeadName2));
    HeadTexts texts{"G CODE TO DESIGNATE " + independent, "M CODE TO DESIGNATE " + independent,
                    "G CODE TO DESIGNATE " + dependent, "M CODE TO DESIGNATE " + dependent};
    tool_format();
    scr::Ctx c;
    c.data = &texts;
    scr::run(kTwoHeadsScreen, c);
}

void tur230_(void) { scr::run(kMisc); }

} // extern "C"

/* ---- the rules -------------------------------------------------------------------------------- */

void turret::derive_index_group() { group_validity(16) = I(kTurretWord) == 1 && Lt(kIndexByMCode) ? 1 : 0; }

void turret::derive_tool_register()
{
    if (I(kTurretWord) == 1 || (I(kLoadValid) == 1 && !is_wire_edm()))
        I(kFmtValid + kToolFormat) = 1;
}

void turret::derive_index_direction()
{
    if (I(kTurretWord) == 1)
        index_derivations();
}

void turret::derive_coordinate_output()
{
    if (I(kTurretWord) == 1)
        coordinate_derivations();
}
