/*
 * Coordinate conversion page of the motion section: how programmed part coordinates become
 * machine coordinates. A lathe (and a machine with lathe and mill modes) gets the lathe
 * formulas; a mill gets one formula per machine axis, chosen from a table by the rotary axis
 * configuration (fourth and fifth axis kinds I(2), I(3) and their forms I(4), I(5)), with the
 * tool axis components of the cutter location file when the axes tilt the tool.
 *
 * The formula table is data written with the placeholders "(a)" and "(b)" for the fourth and
 * fifth axis letters (the first characters of C(25) and C(26)). Machine axis lines are written
 * without blanks. The page only reads the machine data.
 */
#include <string>
#include <string_view>

#include "machine_data/listing/dsmot.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;

/* Form of the rotary axes a formula row applies to. */
enum class Form {
    table,      /* no fifth axis: the fourth axis is a table */
    head,       /* no fifth axis: the fourth axis is a head */
    tables,     /* both axes tables */
    fifth_head, /* the fifth axis a head (the fourth axis form does not matter) */
    fourth_head /* the fourth axis a head, the fifth a table */
};

struct Components {
    int fourth, fifth;
    std::string_view i, j, k;
};

struct Formula {
    int fourth, fifth;
    Form form;
    std::string_view x, y, z;
};

constexpr Components kComponents[] = {
    {1, 0, "0", "-SIN(a)", "COS(a)"},
    {1, 2, "COS(a)*SIN(b)", "-SIN(a)", "COS(a)*COS(b)"},
    {1, 3, " SIN(a)*SIN(b)", "SIN(a)*COS(b)", "COS(a)"},
    {2, 0, "SIN(a)", "0", "COS(a)"},
    {2, 1, "SIN(a)", "-COS(a)*SIN(b)", "COS(a)*COS(b)"},
    {2, 3, "SIN(a)*COS(b)", "SIN(a)*SIN(b)", "COS(a)"},
    {3, 0, "SIN(a)", "COS(a)", "0"},
    {3, 1, "COS(a)", "COS(a)*SIN(b)", "COS(a)*COS(b)"},
    {3, 2, "COS(a)*SIN(b)", "COS(a)*COS(b)", "SIN(a)"},
};

constexpr Formula kFormulas[] = {
    {1, 0, Form::table, "XP", "YP*COS(a)-ZP*SIN(a)", "YP*SIN(a)+ZP*COS(a)+ZOFF"},
    {1, 0, Form::head, "XP", "YP-SIN(a)*(ZOFF+PIVOTZ)", "ZP+COS(a)*(ZOFF+PIVOTZ)"},
    {1, 2, Form::tables, "XP*COS(b)-ZP*SIN(b)", "YP*COS(a)-(XP*SIN(b)+ZP*COS(b))*SIN(a)",
     "YP*SIN(a)+(XP*SIN(b)+ZP*COS(b))*COS(a)+ZOFF"},
    {1, 2, Form::fifth_head, "XP+COS(a)*SIN(b)*(ZOFF+PIVOTZ)", "YP-SIN(a)*(ZOFF+PIVOTZ)",
     "ZP+COS(a)*COS(b)*(ZOFF+PIVOTZ)"},
    {1, 2, Form::fourth_head, "XP*COS(b)-ZP*SIN(b)", "YP-SIN(a)*(ZOFF+PIVOTZ)",
     "XP*SIN(b)+ZP*COS(b)+COS(a)*(ZOFF+PIVOTZ)"},
    {1, 3, Form::tables, "XP*COS(b)+YP*SIN(b)", "(YP*COS(b)-XP*SIN(b))*COS(a)-ZP*SIN(a)",
     "(YP*COS(b)-XP*SIN(b))*SIN(a)+ZP*COS(a)+ZOFF"},
    {1, 3, Form::fifth_head, "XP+SIN(a)*SIN(b)*(ZOFF+PIVOTZ)", "YP+SIN(a)*COS(b)*(ZOFF+PIVOTZ)",
     "ZP+COS(a)*(ZOFF+PIVOTZ)"},
    {1, 3, Form::fourth_head, "XP*COS(b)+YP*SIN(b)", "YP*COS(b)-XP*SIN(b)-SIN(a)*(ZOFF+PIVOTZ)",
     "ZP+COS(a)*(ZOFF+PIVOTZ)"},
    {2, 0, Form::table, "XP*COS(a)-ZP*SIN(a)", "YP", "XP*SIN(a)+ZP*COS(a)+ZOFF"},
    {2, 0, Form::head, "XP+SIN(a)*(ZOFF+PIVOTZ)", "YP", "ZP+COS(a)*(ZOFF+PIVOTZ)"},
    {2, 1, Form::tables, "XP*COS(a)-(YP*SIN(b)+ZP*COS(b))*SIN(a)", "YP*COS(b)-ZP*SIN(b)",
     "XP*SIN(a)+(YP*SIN(b)+ZP*COS(b))*COS(a)+ZOFF"},
    {2, 1, Form::fifth_head, "XP+SIN(a)*(ZOFF+PIVOTZ)", "YP-COS(a)*SIN(b)*(ZOFF+PIVOTZ)",
     "ZP+COS(a)*COS(b)*(ZOFF+PIVOTZ)"},
    {2, 1, Form::fourth_head, "XP+SIN(a)*(ZOFF+PIVOTZ)", "YP*COS(b)-ZP*SIN(b)",
     "YP*SIN(b)+ZP*COS(b)+COS(a)*(ZOFF+PIVOTZ)"},
    {2, 3, Form::tables, "(XP*COS(b)+YP*SIN(b))*COS(a)-ZP*SIN(a)", "YP*COS(b)-XP*SIN(b)",
     "(XP*COS(b)+YP*SIN(b))*SIN(a)+ZP*COS(a)+ZOFF"},
    {2, 3, Form::fifth_head, "XP+SIN(a)*COS(b)*(ZOFF+PIVOTZ)", "YP+SIN(a)*SIN(b)*(ZOFF+PIVOTZ)",
     "ZP+COS(a)*(ZOFF+PIVOTZ)"},
    {2, 3, Form::fourth_head, "XP*COS(b)+YP*SIN(b)+SIN(a)*(ZOFF+PIVOTZ)", "YP*COS(b)-XP*SIN(b)",
     "ZP+COS(a)*(ZOFF+PIVOTZ)"},
    {3, 0, Form::table, "XP*COS(a)+YP*SIN(a)", "-XP*SIN(a)+YP*COS(a)", "ZP+ZOFF"},
    {3, 0, Form::head, "XP+SIN(a)*(ZOFF+PIVOTZ)", "YP+COS(a)*(ZOFF+PIVOTZ)", "ZP+(ZOFF+PIVOTZ)"},
    {3, 1, Form::tables, "XP*COS(a)+YP*SIN(a)", "(YP*COS(a)-XP*SIN(a))*COS(b)-ZP*SIN(b)",
     "(YP*COS(a)-XP*SIN(a))*SIN(b)+ZP*COS(b)+ZOFF"},
    {3, 1, Form::fifth_head, "XP+SIN(a)*(ZOFF+PIVOTZ)", "YP+SIN(a)*SIN(b)*(ZOFF+PIVOTZ)",
     "ZP+COS(a)*COS(b)*(ZOFF+PIVOTZ)"},
    {3, 1, Form::fourth_head, "XP*COS(a)+YP*SIN(a)", "YP*COS(a)-XP*SIN(a)-SIN(b)*(ZOFF+PIVOTZ)",
     "ZP+COS(b)*(ZOFF+PIVOTZ)"},
    {3, 2, Form::tables, "(XP*COS(a)+YP*SIN(a))*COS(b)-ZP*SIN(b)", "YP*COS(a)-XP*SIN(a)",
     "(XP*COS(a)+YP*SIN(a))*SIN(b)+ZP*COS(b)+ZOFF"},
    /* The head offset of Y carries the factors and the pivot term as every other head row
       does (the fifth head about Y tilts the tool in the plane turned by the fourth axis). */
    {3, 2, Form::fifth_head, "XP+SIN(a)*COS(b)*(ZOFF+PIVOTZ)", "YP+SIN(a)*SIN(b)*(ZOFF+PIVOTZ)",
     "ZP+COS(a)*COS(b)*(ZOFF+PIVOTZ)"},
    {3, 2, Form::fourth_head, "XP*COS(a)+YP*SIN(a)+SIN(b)*(ZOFF+PIVOTZ)", "YP*COS(a)-XP*SIN(a)",
     "ZP+COS(b)*(ZOFF+PIVOTZ)"},
};

/* The text with "(a)" and "(b)" replaced by the axis letters in parentheses. */
std::string with_letters(std::string_view text, char a, char b)
{
    std::string s(text);
    for (size_t p = 0; (p = s.find('(', p)) != std::string::npos; ++p)
        if (p + 2 < s.size() && s[p + 2] == ')' && (s[p + 1] == 'a' || s[p + 1] == 'b'))
            s[p + 1] = s[p + 1] == 'a' ? a : b;
    return s;
}

std::string without_blanks(std::string_view text)
{
    std::string s;
    for (char c : text)
        if (c != ' ')
            s += c;
    return s;
}

Form form_of(int fourth_form, int fifth, int fifth_form)
{
    if (fifth == 0)
        return fourth_form < 2 ? Form::table : Form::head;
    if (fifth_form >= 2)
        return Form::fifth_head;
    return fourth_form >= 2 ? Form::fourth_head : Form::tables;
}

void lathe_block()
{
    ds::blank();
    ds::line("LATHE COORDINATE SYSTEM");
    std::string_view p = "XP", q = "YP";
    if (I(kLatheSpindleCoord) == 6)
        std::swap(p, q);
    const std::string qs(q), ps(p);
    std::string x;
    if (!Lt(kXDiameter) && !Lt(kMirrorX))
        x = "MACHINE X = " + qs + " + YOFF";
    else if (!Lt(kXDiameter))
        x = "MACHINE X = (" + qs + " + YOFF) * (-1.0)";
    else if (!Lt(kMirrorX))
        x = "MACHINE X = (" + qs + " + YOFF) * (2.0)";
    else
        x = "MACHINE X = (" + qs + " + YOFF) * (-2.0)";
    ds::line(x);
    ds::line(Lt(kMirrorZ) ? "MACHINE Z = (" + ps + " + XOFF) * (-1.0)" : "MACHINE Z = " + ps + " + XOFF");
}

void machine_line(std::string_view axis, const std::string &formula, bool inverted)
{
    const std::string text = without_blanks(formula);
    ds::line("MACHINE " + std::string(axis) + " = " + (inverted ? "(" + text + ")*(-1.0)" : text));
}

void mill_block()
{
    ds::blank();
    ds::line("CARTESIAN MILL COORDINATE SYSTEM");

    if (I(kPartRotation) > 1) {
        ds::blank();
        ds::line("ROTATED INPUT PART COORDINATES");
        std::string_view v[3] = {"XP", "YP", "ZP"};
        switch (I(kPartRotation)) {
        case 2: v[0] = "-ZP", v[1] = "YP", v[2] = "XP"; break;
        case 3: v[0] = "ZP", v[1] = "YP", v[2] = "-XP"; break;
        case 4: v[0] = "XP", v[1] = "-ZP", v[2] = "YP"; break;
        case 5: v[0] = "XP", v[1] = "ZP", v[2] = "-YP"; break;
        default: break;
        }
        ds::value("XP = ", 12, ds::piece(v[0], 7));
        ds::value("YP = ", 12, ds::piece(v[1], 7));
        ds::value("ZP = ", 12, ds::piece(v[2], 7));
    }

    const int32_t fourth = I(kRotaryPlane + 1), fifth = I(kRotaryPlane + 2);
    const bool head = (fourth != 0 && I(kRotaryType + 1) >= 2) || (fifth != 0 && I(kRotaryType + 2) >= 2);
    const std::string offset = head ? "(ZOFF+PIVOTZ)" : "ZOFF";
    const char a = md::C(kFmtAddress + 17).p[0], b = md::C(kFmtAddress + 18).p[0];

    const bool rotation = !(I(kToolAxisMethod) == 1 || fourth == 0 || fifth == fourth);
    std::string x = rotation ? "0" : "XP", y = rotation ? "0" : "YP", z = "0";
    std::string ci = "0", cj = "0", ck = "0";
    if (!rotation) {
        z = "ZP+" + offset;
    } else {
        for (const Components &c : kComponents)
            if (c.fourth == fourth && c.fifth == fifth) {
                ci = with_letters(c.i, a, b);
                cj = with_letters(c.j, a, b);
                ck = with_letters(c.k, a, b);
            }
        const Form form = form_of(I(kRotaryType + 1), fifth, I(kRotaryType + 2));
        for (const Formula &f : kFormulas)
            if (f.fourth == fourth && f.fifth == fifth && f.form == form) {
                x = with_letters(f.x, a, b);
                y = with_letters(f.y, a, b);
                z = with_letters(f.z, a, b);
            }
    }
    if (fourth == 3 && I(kToolAxisMethod) != 1) {
        x += "+SETOFF(X)";
        y += "+SETOFF(Y)";
        z += "+SETOFF(Z)";
    }

    if (ci != "0" || cj != "0" || ck != "0") {
        ds::line("CL FILE TOOL AXIS DESCIPTOR");
        ds::value("I = ", 9, ds::piece(ci, 14));
        ds::value("J = ", 9, ds::piece(cj, 14));
        ds::value("K = ", 9, ds::piece(ck, 14));
        ds::blank();
        ds::line("COORDINATE ROTATION TO ALIGN TOOL AXIS WITH TOOL");
        ds::blank();
    }

    if (I(kFmtValid + 1) == 1)
        machine_line("X", x, Lt(kMirrorMillX));
    if (I(kFmtValid + 2) == 1)
        machine_line("Y", y, Lt(kMirrorMillY));
    if (I(kZOutputAs) != 0)
        machine_line("Z", z, Lt(kMirrorMillZ));
}

} // namespace

namespace dsmot {

void conversion_page()
{
    ds::begin(ds::piece(
        "***** COORDINATE CONVERSION PROGRAMMED PART COORDINATES TO MACHINE COORDINATES", 132));
    if (I(kCentreFlag) != 0)
        ds::line("PRODUCTION CENTER COORDINATE SYSTEM (LATHE & MILL)");
    ds::blank();
    ds::line("COORDINATE DEFINITIONS");
    ds::line("XP = PROGRAMMED(X) + TRANS(X) - ORIGIN(X)");
    ds::line("YP = PROGRAMMED(Y) + TRANS(Y) - ORIGIN(Y)");

    if (is_lathe() && I(kZOutputAs) != 0) {
        lathe_block();
        return;
    }
    if (I(kZOutputAs) != 0)
        ds::line("ZP = PROGRAMMED(Z) + TRANS(Z) - ORIGIN(Z)");
    if (is_lathe() || I(kCentreFlag) != 0)
        lathe_block();
    else if (is_mill())
        mill_block();
}

} // namespace dsmot
