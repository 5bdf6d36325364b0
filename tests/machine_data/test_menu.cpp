// Console menus and value prompts: exact screens, defaults, re-asking, end of input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <torvo/sys.h>

#include "foundation/error_internal.h"
#include "machine_data/model/menu.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::console_run;
using kvtest::pad;
using kvtest::repeated;

// Lays the title and the items end to end without separators, so the width given to the menu must
// be the one used here; otherwise each item would start at the wrong character.
std::string table(const std::vector<std::string> &items, size_t w)
{
    std::string t;
    for (const std::string &i : items)
        t += pad(i, w);
    return t;
}

// Four texts but three items: the first is the title and is not counted in n. The title fills the
// width of 24 exactly.
const std::string kMain = table({"     ZARV VERSION 16.0.3", "EDIT AN MDFA/MDF", "CREATE NEW MDFA",
                                 "TERMINATE"},
                                24);

TEST(Menu, MainMenuScreenAndEmptyAnswerWithoutDefault)
{
    // The selection starts at -1, so that the 0 expected below must have been stored by the menu.
    // A clear of 1 accounts for the form feed at the start of the screen.
    int n = 3, def = 0, clear = 1, sel = -1, w = 24;
    // The empty line already ends the menu. The "2" behind it is not read, as the single prompt in
    // the expected screen shows.
    std::string out = console_run("\n2\n", [&] { es_(&n, kMain.c_str(), &def, &clear, &sel, &w); });
    EXPECT_EQ(sel, 0); // an empty answer without default
    EXPECT_EQ(out, "\f\n     ZARV VERSION 16.0.3\n\n"
                   "  1. EDIT AN MDFA/MDF        \n"
                   "  2. CREATE NEW MDFA         \n"
                   "  3. TERMINATE               \n"
                   "\n"
                   "ENTER SELECTION:\n");
}

TEST(Menu, DefaultMarkerReaskingAndNumbers)
{
    std::vector<std::string> items = {"TITLE"};
    for (int i = 1; i <= 9; ++i)
        items.push_back("ITEM " + std::to_string(i));
    std::string t = table(items, 10);
    int n = 9, def = 7, clear = 0, sel = -1, w = 10;
    // Each case gives the input, the selection and how often the prompt appears. Text without a
    // number and 0 both take the default 7; -1 and 10 lie outside the nine items and are asked
    // again, as is 99999999999, which does not fit an int. "5x" counts as 5, and a leading blank
    // before 3 does no harm.
    const struct {
        const char *input;
        int selection;
        int prompts;
    } cases[] = {
        {"\n", 7, 1},          {"abc\n", 7, 1},      {"-1\n10\n 3\n", 3, 3},
        {"99999999999\n4\n", 4, 2}, {"5x\n", 5, 1}, {"0\n", 7, 1},
    };
    for (const auto &c : cases) {
        std::string out = console_run(c.input, [&] { es_(&n, t.c_str(), &def, &clear, &sel, &w); });
        EXPECT_EQ(sel, c.selection) << c.input;
        size_t prompts = 0;
        // Each search starts one character after the last hit, so every prompt is counted once.
        for (size_t p = out.find("ENTER SELECTION:\n"); p != std::string::npos;
             p = out.find("ENTER SELECTION:\n", p + 1))
            ++prompts;
        EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << c.input;
        // The marker takes the place of the blank after the number, so the marked item's text
        // stays in line with the others.
        EXPECT_NE(out.find("  7.>ITEM 7    \n"), std::string::npos);
        EXPECT_EQ(out.find('\f'), std::string::npos);
    }
}

TEST(Menu, ADefaultOutsideTheItemsMarksNoneAndAnEmptyAnswerGivesZero)
{
    // A default taken from data (zero suppression 4 on a four-item chooser, a file's value)
    // names no item: nothing is marked and an empty answer is no selection.
    std::string t = table({"TITLE", "A", "B", "C", "D"}, 10);
    std::string s = table({"TITLE", "A", "B", "C", "D"}, 50);
    // One status for each item and none for the title, so the first status belongs to "A".
    std::string status = pad("x", 4) + pad("y", 4) + pad("z", 4) + pad("w", 4);
    const int w10 = 10, w50 = 50, sw = 4, n = 4, clear = 0;
    // One value just above the four items, one negative and one far above.
    for (int def : {5, -1, 99}) {
        int sel = -1;
        std::string out = console_run("\n", [&] { es_(&n, t.c_str(), &def, &clear, &sel, &w10); });
        EXPECT_EQ(sel, 0) << def;
        EXPECT_EQ(out.find('>'), std::string::npos) << def;
        // Set back to -1, so that the 0 left by es_ cannot pass for an answer from esdc_.
        sel = -1;
        out = console_run("\n", [&] { esdc_(&n, s.c_str(), status.c_str(), &def, &clear, &sel, &w50, &sw); });
        EXPECT_EQ(sel, 0) << def;
        EXPECT_EQ(out.find('>'), std::string::npos) << def;
        sel = -1;
        // An unusable default must not spoil a real answer: 3 is still accepted.
        console_run("3\n", [&] { es_(&n, t.c_str(), &def, &clear, &sel, &w10); });
        EXPECT_EQ(sel, 3) << def;
    }
}

TEST(Menu, WideItemsAndTitles)
{
    // Titles fold after 70 characters: 70 fit on one line, while the 71st moves to a line of its
    // own.
    std::string title70(70, 'T'), title71(71, 'U');
    int w70 = 70, w71 = 71;
    EXPECT_EQ(console_run("", [&] { eshedr_(title70.c_str(), &w70); }), "\n" + title70 + "\n\n");
    EXPECT_EQ(console_run("", [&] { eshedr_(title71.c_str(), &w71); }),
              "\n" + std::string(70, 'U') + "\nU\n\n");
    // A blank title prints nothing at all, not even the empty lines around it.
    std::string blank(20, ' ');
    int w20 = 20;
    EXPECT_EQ(console_run("", [&] { eshedr_(blank.c_str(), &w20); }), "");

    // Item texts fold after 50 characters, with the rest indented five columns to stand under the
    // text. The first item has 50 and 20 characters and needs two lines; the second has only
    // blanks after its 50, so no second line is printed.
    std::string t = pad("T", 70) + std::string(50, 'a') + std::string(20, 'b') +
                    std::string(50, 'c') + std::string(20, ' ');
    int n = 2, def = 0, clear = 0, sel = 0, w = 70;
    std::string out = console_run("1\n", [&] { es_(&n, t.c_str(), &def, &clear, &sel, &w); });
    EXPECT_NE(out.find("  1. " + std::string(50, 'a') + "\n     " + std::string(20, 'b') + "\n"),
              std::string::npos);
    EXPECT_NE(out.find("  2. " + std::string(50, 'c') + "\n\nENTER"), std::string::npos);
}

TEST(Menu, StatusColumns)
{
    // The third row is printed without its status in both menus below, so neither "IGNORED" nor
    // the number 99 appears on the screen.
    std::string t = table({"EDIT", "FIRST", "SECOND", "ENTRY COMPLETE"}, 50);
    std::string status = pad("ONE", 8) + pad("TWO", 8) + pad("IGNORED", 8);
    int n = 3, def = 3, clear = 1, sel = 0, w = 50, sw = 8;
    std::string out =
        console_run("\n", [&] { esdc_(&n, t.c_str(), status.c_str(), &def, &clear, &sel, &w, &sw); });
    EXPECT_EQ(sel, 3);
    // The layouts differ in details that must be kept: esdc_ writes the number in four columns and
    // leaves an empty line under the heading, while esdi_ uses three columns and no empty line.
    EXPECT_EQ(out, "\f\nEDIT\n\n" + std::string(55, ' ') + "CURRENT STATUS\n\n" +
                       "   1. " + pad("FIRST", 50) + " ONE     \n" +
                       "   2. " + pad("SECOND", 50) + " TWO     \n" +
                       "   3.>" + pad("ENTRY COMPLETE", 50) + "\n" + "\nENTER SELECTION:\n");

    int values[3] = {12, -4, 99};
    out = console_run("2\n", [&] { esdi_(&n, t.c_str(), values, &def, &clear, &sel, &w); });
    EXPECT_EQ(sel, 2);
    EXPECT_NE(out.find(std::string(55, ' ') + "CURRENT STATUS\n  1. " + pad("FIRST", 50) +
                       " 12\n  2. " + pad("SECOND", 50) + " -4\n  3.>" +
                       pad("ENTRY COMPLETE", 50) + "\n\n"),
              std::string::npos)
        << out;
}

TEST(Menu, MultiColumnScreens)
{
    std::string t = table({"LIST", "A", "B", "DONE"}, 10);
    // Two characters for each item: "x1" belongs to A, "x2" to B and "x3" to DONE. The same string
    // serves as all four columns, hence the four equal entries in A's row.
    std::string c = "x1x2x3";
    // In mode 0 the screen offers no selection and waits for a carriage return. The "5" is not
    // taken, the request appears a second time, and the empty line then ends it with 0.
    int n = 3, mode = 0, clear = 0, sel = -1, w = 10, cw = 2;
    std::string out = console_run("5\n\n", [&] {
        esmdc_(&n, t.c_str(), c.c_str(), c.c_str(), c.c_str(), c.c_str(), &mode, &clear, &sel,
               &w, &cw, &cw, &cw, &cw);
    });
    EXPECT_EQ(sel, 0);
    EXPECT_NE(out.find("1. " + pad("A", 50) + " x1 x1 x1 x1\n"), std::string::npos) << out;
    size_t waits = 0;
    for (size_t p = out.find("(press carriage return to continue)"); p != std::string::npos;
         p = out.find("(press carriage return to continue)", p + 1))
        ++waits;
    EXPECT_EQ(waits, 2u);

    // In mode 1 a selection is required: neither the 0 nor the empty answer ends the menu, only
    // the 3 does. The DONE row has no column entries.
    mode = 1;
    out = console_run("0\n\n3\n", [&] {
        esmdc_(&n, t.c_str(), c.c_str(), c.c_str(), c.c_str(), c.c_str(), &mode, &clear, &sel,
               &w, &cw, &cw, &cw, &cw);
    });
    EXPECT_EQ(sel, 3);
    EXPECT_NE(out.find("3. " + pad("DONE", 50) + "\n"), std::string::npos);

    std::vector<std::string> items = {"CODES"};
    for (int i = 1; i <= 12; ++i)
        items.push_back("CODE " + std::to_string(i));
    std::string t12 = table(items, 62);
    std::string cols(12 * 2, '-');
    n = 12;
    // In mode 2 the rows 10 and 11 show the paging choices instead of the table's own "CODE 10"
    // and "CODE 11", and an empty answer selects 10, the marked next menu. Row 12 shows its own
    // text again.
    mode = 2;
    w = 62;
    out = console_run("\n", [&] {
        esmdc1_(&n, t12.c_str(), cols.c_str(), cols.c_str(), cols.c_str(), cols.c_str(), &mode,
                &clear, &sel, &w, &cw, &cw, &cw, &cw);
    });
    EXPECT_EQ(sel, 10);
    EXPECT_NE(out.find("10.>NEXT MENU\n11. PREVIOUS MENU\n12. CODE 12"), std::string::npos) << out;
    // The item text has 24 columns here, not the 50 of esmdc_, although the table's width is 62.
    EXPECT_NE(out.find(" 1. " + pad("CODE 1", 24) + " -- -- -- --\n"), std::string::npos);
}

TEST(Prompt, TextPrompts)
{
    std::string q = pad("TRAILING CHARACTER", 50);
    std::string cur = pad("ABC", 10);
    // Wider than the current value's 10 characters, to show that the answer is padded to its own
    // width.
    char answer[12];
    int pw = 50, cw = 10, aw = 12;
    // This prompt wants text that starts in the first column: the empty line and the one with
    // leading blanks are both asked again, which makes three prompts for one answer.
    std::string out = console_run("\n  lead\nX\n", [&] { evdc_(q.c_str(), cur.c_str(), answer, &pw, &cw, &aw); });
    EXPECT_EQ(std::string(answer, 12), pad("X", 12));
    EXPECT_EQ(out, std::string(55, ' ') + "CURRENT STATUS\n      " + pad("TRAILING CHARACTER", 51) +
                       "ABC\n\nENTER CHARACTER VALUE:\nENTER CHARACTER VALUE:\n"
                       "ENTER CHARACTER VALUE:\n");

    // The other text prompt accepts an empty answer and stores blanks. It also shows the current
    // value with its padding, where evdc_ drops it.
    out = console_run("\n", [&] { evdcb_(q.c_str(), cur.c_str(), answer, &pw, &cw, &aw); });
    EXPECT_EQ(std::string(answer, 12), std::string(12, ' '));
    EXPECT_EQ(out, "\n" + std::string(55, ' ') + "CURRENT STATUS\n     " + q + " " + cur +
                       "\n\nENTER CHARACTER VALUE: \n");
    // Leading blanks are kept here and count towards the 12 characters stored.
    console_run(" a very long answer indeed\n", [&] { evdcb_(q.c_str(), cur.c_str(), answer, &pw, &cw, &aw); });
    EXPECT_EQ(std::string(answer, 12), " a very long");
}

TEST(Prompt, TextAnswersAreCutToTheirFieldWithoutSplittingAUtf8Sequence)
{
    // A field of 5: the answer byte for byte, blank-padded; a sequence that would be split at
    // the field's end is left out whole. Both text prompts store alike.
    std::string q = pad("TEXT", 50), cur = pad("", 5);
    int pw = 50, cw = 5, aw = 5;
    // In "abcd" followed by a two-byte letter, the fifth byte would be only the first half of the
    // letter, so a blank is stored there. With "a" and two three-byte signs, the first ends at
    // byte 4 and the second would need 7. A control byte is stored like any other.
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {
        {"ab\xc3\x89\n", "ab\xc3\x89 "},
        {"abcd\xc3\x89\n", "abcd "},
        {"a\xe2\x82\xac\xe2\x82\xac\n", "a\xe2\x82\xac "},
        {"abcde\xc3\x89\n", "abcde"},
        {"x\x01y\n", "x\x01y  "},
    };
    for (const auto &c : cases) {
        char answer[5];
        console_run(c.typed, [&] { evdc_(q.c_str(), cur.c_str(), answer, &pw, &cw, &aw); });
        // The field has no terminator, so the string is built with its fixed length of 5.
        EXPECT_EQ(std::string(answer, 5), c.stored) << c.typed;
        console_run(c.typed, [&] { evdcb_(q.c_str(), cur.c_str(), answer, &pw, &cw, &aw); });
        EXPECT_EQ(std::string(answer, 5), c.stored) << c.typed;
    }
}

TEST(Prompt, NumberPrompts)
{
    std::string q = pad("SPINDLE RANGES", 50);
    int cur = 3, ans = -1, pw = 50;
    // Reading stops at the first character that is not part of the number: "12ab" gives 12.
    std::string out = console_run("12ab\n", [&] { evdi_(q.c_str(), &cur, &ans, &pw); });
    EXPECT_EQ(ans, 12);
    EXPECT_EQ(out, std::string(55, ' ') + "CURRENT STATUS\n    " + q +
                       "     3\n\nENTER NUMERIC VALUE:\n");
    // An empty answer gives 0, not the current value 3. A caller that wants to keep the old value
    // has to handle that itself.
    console_run("\n", [&] { evdi_(q.c_str(), &cur, &ans, &pw); });
    EXPECT_EQ(ans, 0);
    // 12345678901 is beyond the range of an int and is asked again instead of being wrapped.
    out = console_run("12345678901\n7\n", [&] { evdi_(q.c_str(), &cur, &ans, &pw); });
    EXPECT_EQ(ans, 7);

    double dcur = 2.5, dans = -1;
    int decimals = 3;
    // The answers in this test have exact binary values, such as 12.5 and 0.25, so they can be
    // compared with EXPECT_EQ.
    out = console_run("1.25e1\n", [&] { evdr_(q.c_str(), &dcur, &decimals, &dans, &pw); });
    EXPECT_EQ(dans, 12.5);
    EXPECT_NE(out.find(q + " 2.500\n"), std::string::npos);
    // Text that is no number gives 0 without asking again, and "inf" is treated as such text.
    // 1e400 is a number but too large for a double, so the prompt repeats and takes the 3.
    const struct {
        const char *in;
        double value;
    } reals[] = {{"-0.5\n", -0.5}, {"abc\n", 0.0}, {".25\n", 0.25}, {"1e400\n3\n", 3.0},
                 {"  +7\n", 7.0},  {"inf\n", 0.0}};
    for (const auto &r : reals) {
        console_run(r.in, [&] { evdr_(q.c_str(), &dcur, &decimals, &dans, &pw); });
        EXPECT_EQ(dans, r.value) << r.in;
    }

    // Both real prompts refuse a value a machine data file cannot hold, saying its limits.
    const std::string limits = "OUT OF RANGE: ENTER 0 OR A MAGNITUDE FROM 1E-200 TO BELOW 1E200\n";
    // The message has to stand directly between two prompts, so a second message or other text in
    // between would fail the search.
    const std::string refused = "ENTER NUMERIC VALUE:\n" + limits + "ENTER NUMERIC VALUE:\n";
    const std::string shown = pad("2.5", 8);
    const int sw = 8;
    // The upper limit itself is refused, since values must lie below it. -1e-201 is not 0 but too
    // small in magnitude, so the sign plays no part, and 1e400 must be treated like 1e200.
    for (const char *in : {"1e200\n3\n", "-1e-201\n3\n", "1e400\n3\n"}) {
        out = console_run(in, [&] { evdr_(q.c_str(), &dcur, &decimals, &dans, &pw); });
        EXPECT_EQ(dans, 3.0) << in;
        EXPECT_NE(out.find(refused), std::string::npos) << in << out;
        out = console_run(in, [&] { evrdc_(q.c_str(), shown.c_str(), &dans, &pw, &sw); });
        EXPECT_EQ(dans, 3.0) << in;
        EXPECT_NE(out.find(refused), std::string::npos) << in << out;
    }

    // An answer longer than the line is refused and asked again by every number prompt, never
    // cut to the number its first 131 characters make (130 zeros and 12 would be 1); a rest of
    // blanks loses nothing and is taken.
    const std::string too_long = std::string(130, '0') + "12\n7\n";
    const std::string again = "ANSWER TOO LONG: ENTER AT MOST 131 CHARACTERS\n";
    const std::string numeric = "ENTER NUMERIC VALUE:\n";
    // The wrappers return a double for integer and real prompts alike, so one loop can check all
    // four; only the text of the request differs.
    const struct {
        const char *name;
        std::string asks;
        std::function<double()> prompt;
    } prompts[] = {
        {"evdi_", numeric, [&] { evdi_(q.c_str(), &cur, &ans, &pw); return double(ans); }},
        {"evidc_", "ENTER VALUE:\n", [&] { evidc_(q.c_str(), shown.c_str(), &ans, &pw, &sw); return double(ans); }},
        {"evdr_", numeric, [&] { evdr_(q.c_str(), &dcur, &decimals, &dans, &pw); return dans; }},
        {"evrdc_", numeric, [&] { evrdc_(q.c_str(), shown.c_str(), &dans, &pw, &sw); return dans; }},
    };
    for (const auto &[name, asks, prompt] : prompts) {
        double got = -1;
        out = console_run(too_long, [&] { got = prompt(); });
        EXPECT_EQ(got, 7.0) << name;
        const std::string tail = asks + again + asks;
        // Without this stop, a shorter output would wrap the unsigned subtraction below and make
        // substr throw.
        ASSERT_GE(out.size(), tail.size()) << name;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << name;
        // 141 characters, longer than the line, but only blanks are lost, so the 5 is taken
        // without a message.
        out = console_run("5" + std::string(140, ' ') + "\n", [&] { got = prompt(); });
        EXPECT_EQ(got, 5.0) << name;
        EXPECT_EQ(out.find("ANSWER TOO LONG"), std::string::npos) << name;
    }
}

TEST(Prompt, VocabularyWordValidity)
{
    std::string word = pad("COOLNT", 6);
    // The code goes in as the default and comes back as the answer. An empty line therefore leaves
    // 2 in place, and the second item carries the marker.
    int code = 2, ww = 6;
    std::string out = console_run("\n", [&] { valid_(word.c_str(), &code, &ww); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "\f\n     VOCABULARY WORD COOLNT\n\n"
                   "  1. " + pad("VALID VOCABULARY WORD", 50) + "\n"
                   "  2.>" + pad("INVALID VOCABULARY WORD, GIVE WARNING", 50) + "\n"
                   "  3. " + pad("INVALID VOCABULARY WORD, NO WARNING", 50) + "\n"
                   "\nENTER SELECTION:\n");
    console_run("3\n", [&] { valid_(word.c_str(), &code, &ww); });
    EXPECT_EQ(code, 3);
}

/* Reads n lines with the reader of the given size (trailing blanks kept); the lines, and what
   the reads printed. The input holds more lines than are read, so that no read meets its end. */
struct Reads {
    std::vector<std::string> lines;
    std::string shown;
};
Reads read_lines(const std::string &input, int n, int size)
{
    Reads r;
    std::vector<char> line(static_cast<size_t>(size));
    r.shown = console_run(input + "spare\n", [&] {
        for (int i = 0; i < n; ++i) {
            // The size includes the terminator: a reader of 8 returns at most 7, and the returned
            // length has to match the terminated text.
            const int got = console_read_line_raw(line.data(), size);
            EXPECT_EQ(got, static_cast<int>(std::strlen(line.data())));
            r.lines.emplace_back(line.data());
        }
    });
    return r;
}

TEST(Console, EveryReadTakesOneWholeLineAndSaysWhenItWasCut)
{
    // The reader of 8 keeps 7 characters. A longer line is cut there, the rest of that line is
    // dropped (never the next answer) and one line says so; a rest of blanks or a CR loses
    // nothing and is dropped without a word. A cut never splits a UTF-8 sequence.
    const std::string cut = "ANSWER TOO LONG: CUT TO 7 CHARACTERS\n";
    // The number in the message is the count of bytes kept, not the limit. In "abcdef" followed by
    // a two-byte letter, the letter would take bytes 7 and 8, so the cut falls to 6; "abcde" and a
    // three-byte sign would need 8 and is cut to 5.
    const struct {
        const char *input;
        const char *kept;
        std::string shown;
    } cases[] = {
        {"abcdefghij\r\n", "abcdefg", cut},
        {"1234567\n", "1234567", ""},
        {"123456\r\n", "123456", ""},
        {"1234567\r\n", "1234567", ""},
        {"xyzuvw\r\n", "xyzuvw", ""},
        {"  9 \n", "  9 ", ""},
        {"abcdefg      \n", "abcdefg", ""},
        {"abcdefg   x  \n", "abcdefg", cut},
        {"abcde\xc3\xa9\n", "abcde\xc3\xa9", ""},               // the sequence fits whole
        {"abcdef\xc3\xa9z\n", "abcdef", "ANSWER TOO LONG: CUT TO 6 CHARACTERS\n"},
        {"abcd\xe2\x82\xac\xe2\x82\xac\n", "abcd\xe2\x82\xac", "ANSWER TOO LONG: CUT TO 7 CHARACTERS\n"},
        {"abcde\xe2\x82\xac\n", "abcde", "ANSWER TOO LONG: CUT TO 5 CHARACTERS\n"},
        {"abcdef\x89\x89\n", "abcdef\x89", cut},                // not UTF-8: bytes one by one
    };
    for (const auto &c : cases) {
        // The second read must deliver "next". If the rest of a long line were left in the input,
        // it would turn up here as the next answer.
        const Reads r = read_lines(std::string(c.input) + "next\n", 2, 8);
        EXPECT_EQ(r.lines, (std::vector<std::string>{c.kept, "next"})) << c.input;
        EXPECT_EQ(r.shown, c.shown) << c.input;
    }
    // The last line of the input without its newline is cut the same way.
    std::vector<std::string> got;
    // Nine characters without a newline: seven are kept, and the end of the input that follows
    // does not end the session, because there was still a line to deliver.
    std::string shown = console_run("last-line", [&] {
        char line[8];
        console_read_line_raw(line, sizeof line);
        got.emplace_back(line);
        EXPECT_TRUE(console_answer_cut());
    });
    EXPECT_EQ(got, std::vector<std::string>{"last-li"});
    EXPECT_EQ(shown, cut);
    // The usual size keeps 131 characters; trailing blanks go after the cut.
    const Reads wide = read_lines("7" + std::string(130, ' ') + "9\n3\n", 2, 132);
    EXPECT_EQ(wide.lines, (std::vector<std::string>{"7" + std::string(130, ' '), "3"}));
    EXPECT_EQ(wide.shown, "ANSWER TOO LONG: CUT TO 131 CHARACTERS\n");
}

TEST(Console, ACutNeverSplitsAUtf8SequenceAndShownTextsKeepTheirEscapesWhole)
{
    // The limit counts bytes. "a" and a four-byte sequence need 5, so a limit of 4 keeps only the
    // "a". Continuation bytes without a lead form no sequence and can be cut anywhere.
    const struct {
        std::string text;
        int most;
        int kept;
    } cuts[] = {
        {"abc", 5, 3},
        {"abcdef", 3, 3},
        {"\xc3\x89\xc3\x89", 3, 2},         // É É: the second one left out whole
        {"\xc3\x89\xc3\x89", 2, 2},
        {"a\xe2\x82\xac", 3, 1},            // a €
        {"a\xf0\x9f\x98\x80z", 4, 1},       // a and a four-byte sequence
        {"a\xf0\x9f\x98\x80z", 5, 5},
        {"ab\x89\x89\x89\x89", 4, 4},       // continuation bytes without a lead: bytes
        {"\xc3\x89", 0, 0},
    };
    for (const auto &c : cuts)
        EXPECT_EQ(console_cut_length(c.text, c.most), c.kept) << c.text << " at " << c.most;

    // The first bytes of a field, cut as above, and shown whole however wide their escapes are.
    const std::string e = "\xc3\x89", e_shown = "\\xc3\\x89";
    // The limit applies to the field's bytes before they are turned into escapes, not to the
    // columns shown. Twelve two-byte letters are 24 bytes and fit a limit of 24, although they
    // take 96 columns; with 23 only eleven whole letters remain. Leading blanks stay, trailing
    // ones go.
    const struct {
        std::string bytes;
        int most;
        std::string shown;
    } shown[] = {
        {e + "cole", 24, e_shown + "cole"},
        {e + "cole", 2, e_shown},                // two bytes, eight columns
        {e + "cole", 1, ""},                     // the sequence is left out whole
        {"ab" + e, 3, "ab"},
        {std::string(22, 'A') + e + e, 24, std::string(22, 'A') + e_shown},
        {repeated(e, 12), 24, repeated(e_shown, 12)},  // 96 columns
        {repeated(e, 12), 23, repeated(e_shown, 11)},
        {"ab" + e + "   ", 7, "ab" + e_shown},     // trailing blanks pad a field: dropped
        {" a b ", 5, " a b"},
        {"ab\x07z", 3, "ab\\x07"},
        {"ab\x07z", 2, "ab"},
        {"\xc3", 4, "\\xc3"},                  // a lone lead byte is one byte
    };
    for (const auto &s : shown)
        EXPECT_EQ(console_printable_field(s.bytes, s.most), s.shown) << s.bytes << " in " << s.most;
}

TEST(Console, EndOfInputEndsTheSession)
{
    int n = 3, def = 0, clear = 0, sel = 0, w = 24;
    // The exit happens in a child process, so the test itself goes on. Without a handler set, the
    // end of input exits with code 0.
    EXPECT_EXIT(console_run("", [&] { es_(&n, kMain.c_str(), &def, &clear, &sel, &w); }),
                ::testing::ExitedWithCode(0), "");
    // A lambda without captures can reach only variables of static storage, hence the static flag.
    static bool called = false;
    console_set_end_of_input([](int signal) {
        // Signal 0 stands for the end of the input; a stop request passes its signal number
        // instead, as the next test shows.
        called = signal == 0;
    });
    char line[16];
    // Once a handler is set that returns, the read returns as well, with an empty line, so callers
    // must be able to cope with that.
    console_run("", [&] { console_read_line(line, sizeof line); });
    EXPECT_TRUE(called);
    EXPECT_STREQ(line, "");
    // The handler outlives the test, so it is removed here; otherwise later reads in this process
    // would still call it.
    console_set_end_of_input(nullptr);
}

TEST(Console, ARequestBetweenPromptsEndsTheSessionAtTheNextPrompt)
{
    SYS_init_basics();
    console_catch_stop_signals();
    // -1 means that the handler has not run, since 0 and the signal numbers are values it can
    // receive.
    static int ended = -1;
    console_set_end_of_input([](int signal) { ended = signal; });
    // Other signals still reach the error system as its errors.
    EXPECT_EQ(kv::catch_errors([] { raise(SIGILL); }), 4);
    ERROR_acknowledge_handled();
    EXPECT_EQ(console_stop_signal(), 0);
    // raise returns only after the signal's handler has run, so the checks below need no waiting.
    raise(SIGTERM); // while no prompt waits: only noted
    raise(SIGINT);  // the first request counts
    EXPECT_EQ(console_stop_signal(), SIGTERM);
    EXPECT_EQ(ended, -1);
    char line[16] = "x";
    // The "3" is ready in the input, but the request noted earlier goes first: the handler
    // receives SIGTERM and the line, "x" before, comes back empty.
    console_run("3\n", [&] { console_read_line(line, sizeof line); });
    EXPECT_EQ(ended, SIGTERM) << "the answer waiting is not taken";
    EXPECT_STREQ(line, "");
    console_set_end_of_input(nullptr);
    // The request stays noted after the handler has served it. With the handler removed, the check
    // exits with 128 plus the signal number, which is 143 for SIGTERM, as shells report a process
    // ended by a signal.
    EXPECT_EXIT(console_end_if_stopped(), ::testing::ExitedWithCode(128 + SIGTERM),
                "");
}

} // namespace
