// XML reader: every error code with its text and position, the same events whole, a byte at
// a time and in pieces, the same events as expat on documents of the subset, the limits of
// names, values and attributes, and the storage given back.
#include <gtest/gtest.h>

#include <expat.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/xmls.h>

#include "tools/kv_test_support.h"

namespace {

// The initialiser runs before main, so the environment is registered before any test starts. The
// test framework takes ownership and deletes the object.
const testing::Environment *const started = testing::AddGlobalTestEnvironment(new kvtest::BasicsStarted);

/* Events as text lines: "S name a=v ...", "E name", "D text" (consecutive data joined, since
   either reader may cut character data into several calls). */
struct Events {
    // Both readers feed this one recorder, so two runs can be compared by comparing the lines.
    std::vector<std::string> lines;
    void start(const char *name, const char **attributes)
    {
        std::string s = std::string("S ") + name;
        // The array alternates names and values and ends with a null in a name position, so
        // stepping by two meets the end exactly.
        for (int i = 0; attributes[i]; i += 2)
            s += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
        lines.push_back(s);
    }
    void end(const char *name) { lines.push_back(std::string("E ") + name); }
    void data(const char *text, int length)
    {
        // Only data that directly follows data is joined. "one ", "&" and " two" become "D one &
        // two", while an element event between two texts keeps them apart.
        if (!lines.empty() && lines.back().compare(0, 2, "D ") == 0)
            lines.back().append(text, size_t(length));
        else
            lines.push_back("D " + std::string(text, size_t(length)));
    }
};

// The expat run fills just ok and the events; code, line, column and bytes are filled by our
// reader alone.
struct Result {
    bool ok = false;
    int code = 0, line = 0, column = 0, bytes = 0;
    Events events;
};

/* Parses the document with our reader in pieces of the given size (0: whole). */
Result ours(const std::string &doc, size_t piece = 0)
{
    Result r;
    XMLS_parser_t p = XMLS_new_parser();
    // The parser keeps the address of r.events, so r must stay in place until the parser is
    // deleted at the end of this function.
    XMLS_parser_set_user_data(p, &r.events);
    XMLS_parser_set_element_handler(
        p,
        [](void *u, const char *n, const char **a) { static_cast<Events *>(u)->start(n, a); },
        [](void *u, const char *n) { static_cast<Events *>(u)->end(n); });
    XMLS_parser_set_data_handler(p, [](void *u, const char *t, int n) {
        static_cast<Events *>(u)->data(t, n);
    });
    // An empty document takes this branch whatever the piece size, since the loop below would not
    // make a single call for it.
    if (piece == 0 || doc.empty()) {
        r.ok = XMLS_parse(p, doc.data(), int(doc.size()), 1);
    } else {
        r.ok = true;
        // Stops at the first failure. A further call would fail with 3085031 and hide the code
        // that the test wants to see.
        for (size_t at = 0; at < doc.size() && r.ok; at += piece) {
            const size_t n = std::min(piece, doc.size() - at);
            // The last argument marks the final piece. With 8 characters in pieces of 5, the
            // second piece starts at 5, has 3 characters and is final because 5 + 3 is 8.
            r.ok = XMLS_parse(p, doc.data() + at, int(n), at + n == doc.size());
        }
    }
    // The code and position are asked from the parser, so they are read before it is deleted.
    r.code = XMLS_parser_error_code(p);
    r.line = XMLS_parser_line(p);
    r.column = XMLS_parser_column(p);
    r.bytes = XMLS_parser_bytes_read(p);
    XMLS_delete_parser(p);
    return r;
}

// Runs the reference reader over the whole document in one call and records its events in the same
// form as ours does.
Result expat(const std::string &doc)
{
    Result r;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &r.events);
    XML_SetElementHandler(
        p,
        [](void *u, const XML_Char *n, const XML_Char **a) { static_cast<Events *>(u)->start(n, a); },
        [](void *u, const XML_Char *n) { static_cast<Events *>(u)->end(n); });
    XML_SetCharacterDataHandler(p, [](void *u, const XML_Char *t, int n) {
        static_cast<Events *>(u)->data(t, n);
    });
    r.ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(p);
    return r;
}

TEST(XmlsTexts, EveryCodeHasItsText)
{
    // The order matters: the text at index i belongs to code 3085000 + i.
    const char *texts[] = {
        "OK.",
        "Parse called with zero length.",
        "First character not \"<\".",
        "Parse called with length less than zero.",
        "Escape not found - too long.",
        "Escape not found.",
        "Escape not found - maybe missing terminator.",
        "Attempt to parse more than one document root.",
        "Attempt to close more tags than have been opened.",
        "Bad tag name.",
        "Illegal content within start tag.",
        "Illegal content within end tag.",
        "Mismatched tag - too many closes?",
        "Bad attribute name.",
        "Attribute missing \"=\".",
        "Invalid attribute value delimiter.",
        "Too many attributes.",
        "Attribute value malformed escape - missing \";\" maybe?",
        "Attribute value escape not found.",
        "Attribute value too long.",
        "Attribute value not terminated - or mismatch for open.",
        "Bad header - not terminated \"?>\".",
        "Document finished in markup - incomplete comment maybe?",
        "Document finished without closing root tag.",
        "Document has no root tag - XML with no markup?",
        "Bad header - maybe unsupported processing instruction?",
        "Bad header - only support version 1.0.",
        "Bad header - only support UTF-8 encoding.",
        "Bad header - only support standalone documents.",
        "Bad header - illegal 1.0 XML attribute.",
        "Bad header - must state version in header.",
        "Parser already in error state - see earlier error.",
    };
    for (int i = 0; i < 32; ++i)
        EXPECT_STREQ(XMLS_parser_error_text(3085000 + i), texts[i]) << 3085000 + i;
    // The 32 codes end at 3085031, so this is the first one past the range and the next check is
    // the last one before it.
    EXPECT_STREQ(XMLS_parser_error_text(3085032), "Bad error code.\n");
    EXPECT_STREQ(XMLS_parser_error_text(3084999), "Bad error code.\n");
    EXPECT_STREQ(XMLS_parser_error_text(0), "Bad error code.\n");
}

/* Each bad document, the code it gives and the line and column of the item (or entity) where
   the error lies; the same whole, a byte at a time and in pieces of 5. */
TEST(XmlsErrors, EveryCodeAtItsPlace)
{
    // One character over the limit, while the 128 of the next name are just allowed. Where the two
    // meet in one document, only the closing name is at fault.
    const std::string long_name(129, 'n');
    const std::string name128(128, 'n');
    struct Case {
        std::string doc;
        int code, line, column;
    };
    // Lines and columns count from 1. A fault inside a tag is reported at the '<' of that tag, so
    // the attribute cases give column 1. In the case with the 128-character name the start tag
    // takes 130 characters, which puts the end tag at column 131. A document that ends too early
    // gives the start of the last item read, as column 4 for the "<b/>" in "<a><b/>".
    const Case cases[] = {
        {"x<a/>", 3085002, 1, 1},
        {"<a>&abcdefg;</a>", 3085004, 1, 4},    // seven-character entity name in text
        {"<a>\n  &bogus;</a>", 3085005, 2, 3},  // unknown entity: at the '&'
        {"<a>&amp</a>", 3085006, 1, 4},         // '<' before the ';'
        {"<a/><b/>", 3085007, 1, 5},
        {"<a/></a>", 3085008, 1, 5},
        {"<1a/>", 3085009, 1, 1},
        {"<" + long_name + "/>", 3085009, 1, 1},
        {"<a x='1' / >", 3085010, 1, 1},
        {"<a x='1'y='2'/>", 3085010, 1, 1},
        {"<a></a x>", 3085011, 1, 4},
        {"<" + name128 + "></" + long_name + ">", 3085011, 1, 131},
        {"<abc></ab>", 3085012, 1, 6},          // a prefix of the open name
        {"<a>\n<b></a>", 3085012, 2, 4},
        {"<a 1x='1'/>", 3085013, 1, 1},
        {"<a x/>", 3085014, 1, 1},
        {"<a x=1/>", 3085015, 1, 1},
        {"<a a='' b='' c='' d='' e='' f='' g='' h='' i='' j='' k=''/>", 3085016, 1, 1},
        {"<a x='&abcdefg;'/>", 3085017, 1, 1},  // the same entity in a value
        {"<a x='&amp'/>", 3085017, 1, 1},
        {"<a x='&bog;'/>", 3085018, 1, 1},
        {"<a x='" + std::string(128, 'v') + "'/>", 3085019, 1, 1},
        {"<a x='1>", 3085020, 1, 1},
        {"<?xml version='1.0'>", 3085021, 1, 1},
        {"<?x?>", 3085021, 1, 1},
        {"<a><!-- open", 3085022, 1, 4},
        {"<a><b/>", 3085023, 1, 4},     // the last item read
        {"<!-- only a comment -->", 3085024, 1, 1},
        {"<?xml-stylesheet href='x'?><a/>", 3085025, 1, 1},
        {"<?xml version='1.1'?><a/>", 3085026, 1, 1},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a/>", 3085027, 1, 1},
        {"<?xml version='1.0' standalone='no'?><a/>", 3085028, 1, 1},
        {"<?xml version='1.0' lang='en'?><a/>", 3085029, 1, 1},
        {"<?xml encoding='UTF-8'?><a/>", 3085030, 1, 1},
    };
    for (const Case &c : cases) {
        // The place must not depend on how the text is cut, so the same line and column are
        // expected even when an item arrives over many calls.
        for (size_t piece : {size_t(0), size_t(1), size_t(5)}) {
            SCOPED_TRACE(c.doc + " piece " + std::to_string(piece));
            Result r = ours(c.doc, piece);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.line, c.line);
            EXPECT_EQ(r.column, c.column);
        }
    }
}

TEST(XmlsErrors, CallsAfterAnErrorAndBadLengths)
{
    XMLS_parser_t p = XMLS_new_parser();
    // A zero length is an error when more pieces are still to come. As the final piece it is
    // allowed, which the last case of this test uses.
    EXPECT_FALSE(XMLS_parse(p, "<a>", 0, 0));
    EXPECT_EQ(XMLS_parser_error_code(p), 3085001);
    EXPECT_FALSE(XMLS_parse(p, "<a/>", 4, 1));
    // The later call replaces the code, so a caller that wants the original error has to ask
    // before parsing again. The document itself is well formed and is refused all the same.
    EXPECT_EQ(XMLS_parser_error_code(p), 3085031);
    XMLS_delete_parser(p);

    // An error is final for a parser, so the negative length needs a new one.
    p = XMLS_new_parser();
    EXPECT_FALSE(XMLS_parse(p, "<a/>", -1, 1));
    EXPECT_EQ(XMLS_parser_error_code(p), 3085003);
    XMLS_delete_parser(p);

    // No handler runs after the error, also not for items later in the same piece.
    Result r = ours("<a><b></c><d/></a>");
    EXPECT_EQ(r.code, 3085012);
    // The wrong close "</c>" gives no end event, and neither <d/> nor the closing </a> after it is
    // reported.
    EXPECT_EQ(r.events.lines, (std::vector<std::string>{"S a", "S b"}));

    // An empty final piece on a fresh parser: still awaiting the first item.
    r = ours("");
    EXPECT_EQ(r.code, 3085022);
}

TEST(XmlsEvents, ElementsAttributesDataAndEntities)
{
    // Holds the accepted variants together: both kinds of quotes, blanks around '=' and before the
    // end of a tag, a '>' inside a comment, an empty comment, and a name with a colon, dot, dash
    // and underscore.
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<!-- a > in a comment -->\n"
                            "<root a = 'x &lt;&gt; y' b=\"&quot;&apos;&amp;&#x25;\">"
                            "one &amp; two<e/><f  g='h'  /><!----><n:a.b-c_d>t</n:a.b-c_d  >"
                            "</root>\n<!-- after -->\n";
    // The header, the comments and the newlines outside the root leave no event. <e/> gives a
    // start and an end like a written pair, and &#x25; arrives as a percent sign.
    const std::vector<std::string> want = {
        "S root a=x <> y b=\"'&%", "D one & two", "S e", "E e", "S f g=h", "E f",
        "S n:a.b-c_d",          "D t",           "E n:a.b-c_d", "E root"};
    // The small pieces cut through tags, entities and comments, and 64 leaves most items whole;
    // the events must be equal in each case.
    for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(7), size_t(64)}) {
        SCOPED_TRACE(piece);
        Result r = ours(doc, piece);
        EXPECT_TRUE(r.ok) << r.code;
        EXPECT_EQ(r.events.lines, want);
        // The count adds up over the calls and includes what gives no event, such as the header
        // and the last newline.
        EXPECT_EQ(r.bytes, int(doc.size()));
    }
}

TEST(XmlsEvents, LimitsOfNamesValuesAndAttributes)
{
    // Each length is the largest accepted; 129 characters in a name and 128 in a value are the
    // failing cases of the error table.
    const std::string name(128, 'n'), value(127, 'v');
    std::string doc = "<" + name + " " + name + "='" + value + "'";
    std::string want = "S " + name + " " + name + "=" + value;
    // Adds the nine attributes a to i, which makes ten with the long one. An eleventh would give
    // the error for too many attributes.
    for (char c = 'a'; c < 'a' + 9; ++c) {
        doc += std::string(" ") + c + "='" + c + "'";
        want += std::string(" ") + c + "=" + c;
    }
    doc += "></" + name + ">";
    Result r = ours(doc);
    ASSERT_TRUE(r.ok) << r.code;
    EXPECT_EQ(r.events.lines, (std::vector<std::string>{want, "E " + name}));

    // The attribute array ends with NULL after the tenth pair and lives until the close.
    struct Seen {
        int pairs = -1;
        const char **attributes = nullptr;
        std::string at_end;
    } seen;
    XMLS_parser_t p = XMLS_new_parser();
    XMLS_parser_set_user_data(p, &seen);
    XMLS_parser_set_element_handler(
        p,
        [](void *u, const char *, const char **a) {
            auto *s = static_cast<Seen *>(u);
            int n = 0;
            // Looks at the name of each pair in turn. With ten pairs the null is at index 20.
            while (a[2 * n])
                ++n;
            s->pairs = n;
            // Keeps the pointer beyond the handler on purpose, so that the end handler can read
            // the strings through it later.
            s->attributes = a;
        },
        [](void *u, const char *) {
            auto *s = static_cast<Seen *>(u);
            // Reads the first pair again at the close, which proves that the array and its strings
            // were not released or reused in between.
            s->at_end = std::string(s->attributes[0]) + "=" + s->attributes[1];
        });
    ASSERT_TRUE(XMLS_parse(p, doc.data(), int(doc.size()), 1));
    EXPECT_EQ(seen.pairs, 10);
    EXPECT_EQ(seen.at_end, name + "=" + value);
    XMLS_delete_parser(p);
}

TEST(XmlsEvents, SplitEntitiesAndLinesInPieces)
{
    // Every cut point of a small document gives the same events and the same error place.
    const std::string good = "<a>x&amp;y\n<b c='&lt;'>&#x25;</b>\n</a>";
    const std::string bad = "<a>\nx\n  &nope;</a>";
    const Result whole_good = ours(good), whole_bad = ours(bad);
    ASSERT_TRUE(whole_good.ok);
    ASSERT_EQ(whole_bad.code, 3085005);
    EXPECT_EQ(whole_bad.line, 3);
    EXPECT_EQ(whole_bad.column, 3);
    // Both parts are kept non-empty, since a first part of length zero would itself be an error.
    // The parser is fed by hand here because ours() cuts only into pieces of equal size.
    for (size_t cut = 1; cut < good.size(); ++cut) {
        Result r;
        XMLS_parser_t p = XMLS_new_parser();
        XMLS_parser_set_user_data(p, &r.events);
        XMLS_parser_set_element_handler(
            p, [](void *u, const char *n, const char **a) { static_cast<Events *>(u)->start(n, a); },
            [](void *u, const char *n) { static_cast<Events *>(u)->end(n); });
        XMLS_parser_set_data_handler(
            p, [](void *u, const char *t, int n) { static_cast<Events *>(u)->data(t, n); });
        EXPECT_TRUE(XMLS_parse(p, good.data(), int(cut), 0));
        // Continues where the first call stopped, with the parser holding whatever was unfinished,
        // such as "&am" of an entity.
        EXPECT_TRUE(XMLS_parse(p, good.data() + cut, int(good.size() - cut), 1));
        EXPECT_EQ(r.events.lines, whole_good.events.lines) << cut;
        XMLS_delete_parser(p);
    }
    for (size_t piece = 1; piece < bad.size(); ++piece) {
        Result r = ours(bad, piece);
        EXPECT_EQ(r.code, 3085005);
        EXPECT_EQ(r.line, 3) << piece;
        EXPECT_EQ(r.column, 3) << piece;
    }
}

/* ---- against expat ------------------------------------------------------------------------ */

/* A random document inside the subset that both readers accept: ASCII names, at most ten
   distinct attributes with values of at most 127 characters (blanks as the only white space,
   since expat normalises the others), text with UTF-8, tabs and newlines but no carriage
   return and no ']', comments, and an optional header. */
class DocumentMaker {
public:
    // The seed fixes the sequence, so a failing document can be made again from its number within
    // the same build.
    explicit DocumentMaker(unsigned seed) : rng_(seed) {}

    std::string document()
    {
        // The header has to come first, because XML allows the declaration only at the very start.
        // The comments before and after the root are optional.
        std::string d;
        if (pick(2))
            d += pick(2) ? "<?xml version=\"1.0\"?>\n"
                         : "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n";
        if (pick(3) == 0)
            d += comment() + "\n";
        element(d, 0);
        if (pick(2)) {
            d += '\n';
            d += comment();
            d += '\n';
        }
        return d;
    }

private:
    // Gives a number from 0 to n - 1, both included; n must be at least 1. A test such as pick(3)
    // == 0 is true about one time in three.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string name()
    {
        static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const char rest[] = "abcdefghijklmnopqrstuvwxyz0123456789.-_";
        // The size of the array counts its null, so one is taken off to keep the null out of the
        // name. The first character comes from letters and the underscore, since XML allows no
        // digit, dot or dash there. With up to 11 more the name stays far below the 128 limit.
        std::string n(1, first[pick(int(sizeof first) - 1)]);
        for (int i = pick(12); i > 0; --i)
            n += rest[pick(int(sizeof rest) - 1)];
        return n;
    }

    std::string space()
    {
        // No entry is empty, so the result can separate two attributes.
        static const char *const spaces[] = {" ", "  ", "\n", "\t", " \n "};
        return spaces[pick(5)];
    }

    std::string comment()
    {
        std::string c = "<!--";
        for (int i = pick(20); i > 0; --i)
            c += "ab >c"[pick(5)];
        return c + " -->";
    }

    std::string value(char quote)
    {
        static const char *const pieces[] = {"a", "Z", "0", " ", "/", "=", "%", "&amp;",
                                             "&lt;", "&gt;", "&quot;", "&apos;", "&#x25;",
                                             "\xc3\xa9", "?"};
        std::string v;
        int chars = 0;
        // At most 39 pieces, each of which decodes to one or two bytes, make 78 bytes; with the
        // extra quote below that is 79, inside the limit of 127.
        for (int i = pick(40); i > 0 && chars < 120; --i, ++chars) {
            std::string p = pieces[pick(15)];
            if (p.size() == 1 && p[0] == quote)
                continue;
            v += p;
        }
        if (pick(4) == 0)
            v += quote == '"' ? "'" : "\"";
        return v;
    }

    std::string text()
    {
        static const char *const pieces[] = {"word", " ", "\n", "\t", "&amp;", "&lt;", "&gt;",
                                             "&quot;", "&apos;", "&#x25;", "\xe2\x82\xac", ">",
                                             "'", "\"", "="};
        std::string t;
        // Up to 11 pieces, possibly none. The characters '<' and '&' occur only as parts of
        // entities, so the text cannot open a tag by chance.
        for (int i = pick(12); i > 0; --i)
            t += pieces[pick(15)];
        return t;
    }

    void element(std::string &d, int depth)
    {
        const std::string n = name();
        d += "<" + n;
        std::vector<std::string> used;
        // At most ten rounds, the largest number of attributes our reader takes.
        for (int i = pick(11); i > 0; --i) {
            std::string a = name();
            bool dup = false;
            for (const std::string &u : used)
                dup = dup || u == a;
            // A repeated attribute name is not well formed and expat would reject the document, so
            // the round is dropped and the element gets one attribute fewer.
            if (dup)
                continue;
            used.push_back(a);
            // The same quote is passed to value(), which must know it to choose the other kind for
            // its extra character.
            const char q = pick(2) ? '"' : '\'';
            d += space() + a + (pick(4) ? "=" : " = ") + q + value(q) + q;
        }
        if (pick(3) == 0)
            d += space();
        // Ends the recursion: the root has depth 0, and an element at depth 6 is closed at once,
        // so documents nest at most seven deep. Shallower elements are empty about one time in
        // four.
        if (depth > 5 || pick(4) == 0) {
            d += "/>";
            return;
        }
        d += ">";
        for (int i = pick(6); i > 0; --i) {
            switch (pick(4)) {
            case 0:
                element(d, depth + 1);
                break;
            case 1:
                d += comment();
                break;
            // Takes two of the four numbers, so about half of the children are text. Neighbouring
            // texts are joined by the recorder.
            default:
                d += text();
                break;
            }
        }
        d += "</" + n + (pick(4) == 0 ? space() : "") + ">";
    }

    std::mt19937 rng_;
};

TEST(XmlsAgainstExpat, SameEventsOnDocumentsOfTheSubset)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const std::string doc = DocumentMaker(seed).document();
        SCOPED_TRACE(doc);
        const Result e = expat(doc);
        // Guards the comparison itself: if expat rejects the document, the fault lies in the maker
        // and not in our reader.
        ASSERT_TRUE(e.ok) << "the maker left the subset, seed " << seed;
        // A piece of 1 cuts at each possible place, 13 cuts at shifting places within items, and
        // 4096 takes a short document in one piece.
        for (size_t piece : {size_t(0), size_t(1), size_t(4096), size_t(13)}) {
            const Result r = ours(doc, piece);
            ASSERT_TRUE(r.ok) << r.code << " piece " << piece;
            EXPECT_EQ(r.events.lines, e.events.lines) << "piece " << piece;
            EXPECT_EQ(r.bytes, int(doc.size()));
        }
    }
}

TEST(XmlsStorage, DeletingAParserGivesEveryBlockBack)
{
    SM_statistics_t before{}, after{};
    SM_ask_statistics(&before);
    // The parsers are deleted in different states: with three elements open and their attributes
    // kept, with text pending, after a complete root, and in the middle of an attribute value.
    for (const char *doc : {"<a x='1'><b y='2' z='3'><c>", "<a><b>text", "<a/>", "<a x='1"}) {
        XMLS_parser_t p = XMLS_new_parser();
        // Not marked as final, so the unfinished documents are still waiting for more when the
        // parser is deleted. The result is of no interest here.
        XMLS_parse(p, doc, int(std::strlen(doc)), 0);
        XMLS_delete_parser(p);
    }
    SM_ask_statistics(&after);
    // Compares the amount in use before and after all four parsers, so a single block kept by any
    // of them would show.
    EXPECT_EQ(after.transient_bytes_in_use, before.transient_bytes_in_use);
}

} // namespace
