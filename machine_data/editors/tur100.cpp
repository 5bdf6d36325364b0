/*
 * Turrets: the TURRET command editor (tur100_) with its head editors for one head (tur211_) and
 * two heads (tur212_) and the turret miscellaneous editor (tur230_). ADJUST (ldt220_) and the
 * naming of a head by any vocabulary word (tur310_) are modules of their own.
 *
 * An answer stores the entry its item edits; what TURRET's answers imply elsewhere are rules
 * (consist.h, turret.h) under TURRET's validity, so that they follow TURRET turning valid or not
 * valid here or in the validation summary, and the answers they derive from wherever those
 * change: the index direction group 16, valid while TURRET is valid and an M code controls the
 * direction (L(468)); the tool change and adjust groups 17, 18 and 20, shared with LOAD, whose
 * tool change codes are the indexing codes and whose ADJUST is this one, and with the wire EDM's
 * LOAD/WIRE and UNLOAD/WIRE (md::tool_group_validity); the dependent head's name a minor word as the independent head's is (I(649) from
 * I(648), which the head count answered stores: 1 for TWO, 3 for ONE).
 *
 * The head distances M(13), M(14) are also LOAD's distances between its two spindles, which a
 * merging lathe's heads do not use: the two-head screen shows them "NOT USED" while the heads
 * merge, and a rule sets them to 0 while they do. The head control answered NON-MERGING stores
 * I(1166) = 0, whose rule makes the synchronization register 52 not valid.
 *
 * A head is named by the vocabulary code of its word (I(1181) independent, I(1182) dependent).
 * Its label in item texts is the turret name of that code (six characters), else the code's
 * vocabulary word cut to six, else "******"; labels are worked out at every call.
 *
 * The index direction screen (7 items for one head, 9 for two) and the coordinate output screen
 * store their answers; the entries they imply follow by rules of TURRET's validity and the
 * answers they read: one index direction control at a time (tape L(403), sign L(455), M code
 * L(468)), CLW and CCLW valid under tape control, the M code before the face code (L(732)) and
 * R(928), R(929) off without M code control; no reset coordinates while the coordinates track the
 * turret reference, TLANGL's minor words valid while it is applied, and it applied to the reset
 * coordinates only while both are; indexing by a G code only while code 205 is valid.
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

void tool_format()
{
    if (!cmd::word_valid("FACE", kFaceWord))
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
        I(kMergingControl) = 0;
        head_codes(*static_cast<const HeadTexts *>(c.data));
    } else if (sel == 2) {
        tur300_();
    }
}

bool non_merging(scr::Ctx &) { return I(kMergingControl) == 0; }

std::string distance(scr::Ctx &c)
{
    if (I(kMergingControl) != 0)
        return "NOT USED";
    return scr::real_string(M(c.showing->num), 4);
}

/* A dependent head's mirror answered while the machine axis is mirrored stays off. */
void not_mirrored_x(scr::Ctx &)
{
    if (Lt(kMirrorX))
        md::set_L(kMirrorZDependent, false);
}
void not_mirrored_z(scr::Ctx &)
{
    if (Lt(kMirrorZ))
        md::set_L(kMirrorXDependent, false);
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
constexpr scr::Screen kTwoHeadsScreen{.title = "     TWO HEADS", .items = kTwoHeadItems, .dflt = scr::always(13)};

/* ---- index direction ---------------------------------------------------------------------------- */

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

/* Sign control switched on asks what "+" means (the other controls go off by their rules). */
void sign_control(scr::Ctx &)
{
    if (Lt(kIndexDirBySign))
        md::set_L(kPlusIsClw, scr::ask_yes_no("DOES \"+\" MEAN CLW?", Lt(kPlusIsClw), true));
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
constexpr scr::Item kIndexM = scr::toggle("DOES M CODE CONTROL INDEX DIRECTION?", scr::Log(kIndexByMCode));
constexpr scr::Item kIndexBefore =
    scr::toggle("OUTPUT INDEX DIR M CODE BEFORE THE FACE CODE?", scr::Log(kIndexMCodeFirst)).only_if(m_controls);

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
    if (I(kTurretHeadWords) == 1)
        return kIndexTwoHeads;
    return kIndexOneHead;
}

constexpr scr::Screen kIndex{.title = "     TURRET INDEX DIRECTION PARAMETERS",
                             .items = kIndexOneHead,
                             .dflt = scr::kept_after(2),
                             .pick = index_items};

/* ---- time factors and coordinate output ------------------------------------------------------------ */

constexpr scr::Item kTimeItems[] = {
    scr::real("TIME TO CHANGE HEADS", scr::Real(kHeadChangeTime), Int::constant(2)),
    scr::real("TIME TO INDEX FIRST FACE", scr::Real(kFirstIndexTime), Int::constant(2)),
    scr::real("TIME TO INDEX EACH ADDITIONAL FACE", scr::Real(kFaceIndexTime), Int::constant(2)),
    scr::exit_item(),
};
constexpr scr::Screen kTime{.title = "INDEXING TIME FACTORS", .items = kTimeItems, .dflt = scr::always(4)};

constexpr scr::Shown kTrackTexts[] = {{1, "TOOL TIP"}, {0, "TURRET REFERENCE"}};
constexpr scr::Map kTrack{kTrackTexts, ""};
constexpr scr::Shown kNotTexts[] = {{0, "YES"}, {1, "NO"}};
constexpr scr::Map kNot{kNotTexts, ""};

void reset_code(scr::Ctx &)
{
    if (Lt(kNoResetCoords))
        return;
    const int32_t n = 432; /* the reset coordinate output code */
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
    scr::toggle("APPLY TLANGL,A,RADIUS,R TO THE RESET COORDINATES", scr::Log(kResetTlangl))
        .only_if([](scr::Ctx &) { return Lt(kApplyTlangl) && !Lt(kNoResetCoords); }),
    scr::exit_item(),
};
constexpr scr::Screen kCoordinates{.title = "COORDINATE OUTPUT CONSIDERATIONS",
                                   .items = kCoordinateItems,
                                   .dflt = scr::always(6)};

/* ---- miscellaneous ------------------------------------------------------------------------------- */

void dwell(scr::Ctx &)
{
    if (Lt(kToolDwellRequired))
        R(kToolDwell) = scr::ask_real(scr::label("HOW MANY SECONDS OF DWELL ?"), R(kToolDwell), 2);
}
void m_code(scr::Ctx &c)
{
    if (Lt(kIndexMCode))
        edit_code(kToolChangeMCode, c.it->text);
}
/* (a G code left not valid is not required: a rule) */
void g_code(scr::Ctx &c)
{
    if (Lt(kIndexGCode))
        edit_code(kToolChangeGCode, c.it->text);
}
void alignment(scr::Ctx &)
{
    if (!Lt(kTurretForcesBlock))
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
    scr::yes_no("SHOULD TURRET FORCE ALIGNMENT BLOCK(S)?", scr::Log(kTurretForcesBlock)).cleared().then(alignment),
    scr::exit_item(),
};
constexpr scr::Screen kMisc{
    .title = "     TURRET MISCELLANEOUS", .items = kMiscItems, .dflt = scr::after_choice(1)};

/* ---- TURRET ------------------------------------------------------------------------------------- */

constexpr std::string_view kHeadCount[] = {"ONE", "TWO"};

/* The head count is the independent head's name as a minor word of TURRET: 1 valid for TWO, 3
   ignored for ONE (the dependent head's follows by a rule). */
void heads(scr::Ctx &)
{
    const int sel = scr::choose("HOW MANY HEADS?", kHeadCount, I(kTurretHeadWords) == 1 ? 2 : 1, true);
    if (sel == 0)
        return;
    I(kTurretHeadWords) = sel == 2 ? 1 : 3;
    if (sel == 1)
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
    if (!cmd::word_valid("TURRET", kTurretValid))
        return;
    scr::run(kTurret);
}

void tur211_(void)
{
    tool_format();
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

/* ---- the rules ------------------------------------------------------------------------------- */

bool turret::turret_valid() { return I(kTurretValid) == 1; }
bool turret::load_valid() { return I(kLoadValid) == 1 && !is_wire_edm(); }
bool turret::adjust_reachable() { return turret_valid() || load_valid(); }

void turret::index_group() { I(kGroupValid + kIndexDirGroup) = turret_valid() && Lt(kIndexByMCode) ? 1 : 0; }


bool turret::sign_or_m_controls() { return turret_valid() && (Lt(kIndexDirBySign) || Lt(kIndexByMCode)); }
bool turret::off_tape_or_m_controls() { return turret_valid() && (Lt(kIndexDirOffTape) || Lt(kIndexByMCode)); }
bool turret::off_tape_or_sign_controls() { return turret_valid() && (Lt(kIndexDirOffTape) || Lt(kIndexDirBySign)); }
bool turret::index_m_code_first_off() { return turret_valid() && (Lt(kIndexDirOffTape) || !Lt(kIndexByMCode)); }
bool turret::no_index_m_code() { return turret_valid() && !Lt(kIndexByMCode); }

bool turret::tracks_reference() { return turret_valid() && !Lt(kTrackToolTip); }
bool turret::reset_tlangl_off() { return turret_valid() && (!Lt(kApplyTlangl) || Lt(kNoResetCoords)); }

bool turret::index_g_code_not_valid()
{
    return Lt(kIndexGCode) && code_validity(kToolChangeGCode) != 1;
}
