// Built-in defaults: every entry of every array after the defaults routine, compared with the
// documented defaults in data/defaults_reference.txt, which this test parses on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine_data/model/defaults.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/wafmt.h"
#include "tools/kv_regex.h"

namespace {

using md::C;
using md::I;
using md::L;
using md::M;
using md::R;

// Reads the whole reference file into memory, one string per line. The SetUp below calls it for
// every test, so the other parsers work on strings and never reopen the file.
std::vector<std::string> reference_lines()
{
    std::ifstream in(KV_TEST_DATA_DIR "/defaults_reference.txt");
    EXPECT_TRUE(in.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Returns the first line that begins with `start`. The result refers into `lines`, or to the
// static empty string when nothing matches, so the vector must outlive it. A miss is recorded as a
// failure but does not stop the caller.
const std::string &line_starting(const std::vector<std::string> &lines, const std::string &start)
{
    for (const std::string &l : lines)
        if (l.rfind(start, 0) == 0)
            return l;
    static const std::string none;
    ADD_FAILURE() << "no reference line " << start;
    return none;
}

// Lines between the heading line that contains `heading` and the next heading.
std::vector<std::string> section(const std::vector<std::string> &lines, const std::string &heading)
{
    std::vector<std::string> out;
    bool in = false;
    for (const std::string &l : lines) {
        // Each line that starts with # closes the previous section and opens this one only if it
        // contains the heading. Heading lines themselves are never returned.
        if (l.rfind("#", 0) == 0) {
            in = l.find(heading) != std::string::npos;
            continue;
        }
        if (in)
            out.push_back(l);
    }
    return out;
}

// Accepts a plain decimal or a fraction: "3/8" is split at the slash and gives 3.0 / 8.0 = 0.375.
// The callers compare exactly, so the quotient has to be the same double the routine stores.
double number(const std::string &text)
{
    size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::stod(text);
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// "X(a..b) v" items of a line: entry -> value text.
std::map<int, std::string> entry_values(const std::string &line, char letter)
{
    std::map<int, std::string> out;
    // Builds, for letter I, a pattern that reads "I(5..7) 2" as first entry 5, last entry 7 and
    // value "2". The range end is optional, and the value may hold a sign, decimals or a fraction
    // slash.
    const std::string item = std::string(1, letter) + R"(\((\d+)(?:\.\.(\d+))?\) ([-0-9./]+))";
    for (const kvtest::RegexMatch &hit : kvtest::regex_all(line, item)) {
        int a = std::stoi(hit[1]);
        int b = hit[2].matched ? std::stoi(hit[2]) : a;
        std::string v = hit[3];
        // The value pattern accepts dots, so the last item of a line takes the closing full stop
        // with it. Only a dot that is both first and last in the value is cut: "4." becomes "4",
        // while "0.5" stays whole.
        if (!v.empty() && v.back() == '.' && v.find('.') == v.size() - 1)
            v.pop_back(); // the full stop that ends the line
        // Every entry of a range gets the same text. If an entry occurs twice on the line, the
        // later item wins.
        for (int n = a; n <= b; ++n)
            out[n] = v;
    }
    return out;
}

// An empty field before a leading separator is kept, so a table row that starts with '|' has its
// first column in element 1, not 0. The table parsers below index their fields on that basis.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string part; std::getline(ss, part, sep);)
        out.push_back(part);
    return out;
}

// Removes blanks only, at both ends; tabs stay.
std::string trim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    return s;
}

// Entry lists such as "1..16, 18..99" or "417..420, 425, 445".
std::vector<int> entry_list(const std::string &s)
{
    std::vector<int> out;
    for (const std::string &part : split(s, ',')) {
        std::string p = trim(part);
        size_t dots = p.find("..");
        // stoi stops at the first character that is not a digit, so "18..99" gives a = 18
        // directly, and the text after the dots gives b = 99. A single number is a range of length
        // one.
        int a = std::stoi(p), b = dots == std::string::npos ? a : std::stoi(p.substr(dots + 2));
        for (int n = a; n <= b; ++n)
            out.push_back(n);
    }
    return out;
}

// One row of the word-address format table. The test for integers checks the numeric fields, the
// one for logicals checks `dp`, and the one for characters checks `address`.
struct FormatRow {
    std::string address;
    int digits, decimals, zs, ss, valid, key;
    bool dp;
};

// Expected values for one code. The initial values are what a code has when the reference says
// nothing about it: empty text, not valid, and zero for the rest.
struct CodeRow {
    std::string text;
    bool valid = false;
    int type = 0, modality = 0, group = 0;
};

// The arrays under test are global, so SetUp runs intdat_ again before each test. That is what
// lets a test change entries freely without upsetting the next one.
class Defaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        lines = reference_lines();
        int32_t mode = 0;
        intdat_(&mode);
    }

    // Parses the format table into rows keyed by format number. Each line under the heading must
    // be a table row, since column 1 goes straight to stoi. Numeric columns need no trim because
    // stoi skips leading blanks; text columns do.
    std::map<int, FormatRow> formats() const
    {
        std::map<int, FormatRow> out;
        for (const std::string &l : section(lines, "Word-address formats")) {
            std::vector<std::string> f = split(l, '|');
            FormatRow r;
            int k = std::stoi(f[1]);
            std::string a = trim(f[2]);
            // The address is written between two delimiter characters, and one is dropped from
            // each end. The word blank stands for an empty address.
            r.address = a == "blank" ? "" : a.substr(1, a.size() - 2);
            r.digits = std::stoi(f[3]);
            r.decimals = std::stoi(f[4]);
            r.zs = std::stoi(f[5]);
            r.ss = std::stoi(f[6]);
            r.dp = trim(f[7]) == "yes";
            r.valid = std::stoi(f[8]);
            r.key = std::stoi(f[9]);
            out[k] = r;
        }
        return out;
    }

    // Combines two places in the reference: a table that gives type, modality and group for lists
    // of codes, and a single line that gives the texts and says which codes are valid.
    std::map<int, CodeRow> codes() const
    {
        std::map<int, CodeRow> out;
        // Seeds all 600 codes, so codes that the reference does not mention are still returned and
        // compared with the initial values.
        for (int n = 1; n <= 600; ++n)
            out[n] = CodeRow{};
        for (const std::string &l : section(lines, "type, modality and group")) {
            std::vector<std::string> f = split(l, '|');
            for (int n : entry_list(f[1])) {
                out[n].type = trim(f[2]) == "G" ? 1 : 2;
                out[n].modality = trim(f[3]) == "modal" ? 0 : 1;
                out[n].group = std::stoi(f[4]);
            }
        }
        const std::string &texts = line_starting(lines, "Default code texts");
        std::string body = texts.substr(texts.find("): ") + 3);
        body.pop_back(); // final full stop
        // Four kinds of token: a range "a to b" in groups 1 and 2, a single number in group 3, a
        // quoted text in group 4, and the words not valid, which match with no group set. The
        // range comes first so that its first number is not taken as a single one.
        const std::string token = R"re((\d+) to (\d+)|(\d+)|"([^"]*)"|not valid)re";
        for (const std::string &item : split(body, ';')) {
            // `pending` holds the codes still waiting for a text, while `numbers` keeps all codes
            // of the item, because validity is applied to them after `pending` has been emptied.
            std::vector<int> pending, numbers;
            std::vector<std::string> run;
            bool not_valid = false;
            // Hands the collected texts to the waiting codes in turn and starts again from the
            // first text when they run out. For 5 to 8 followed by "A", "B", codes 5 and 7 get
            // "A", and 6 and 8 get "B". With no text collected yet, the codes keep waiting, so
            // several numbers in a row can share the texts that follow.
            auto flush = [&] {
                for (size_t i = 0; i < pending.size() && !run.empty(); ++i)
                    out[pending[i]].text = run[i % run.size()];
                if (!run.empty())
                    pending.clear();
                run.clear();
            };
            for (const kvtest::RegexMatch &m : kvtest::regex_all(item, token)) {
                if (m[4].matched) {
                    run.push_back(m[4]);
                    continue;
                }
                // A token other than a text ends the current run of texts, so the run must be
                // handed out before new codes join `pending`; otherwise they would receive texts
                // meant for the earlier ones.
                flush();
                if (m[1].matched) {
                    for (int n = std::stoi(m[1]); n <= std::stoi(m[2]); ++n) {
                        pending.push_back(n);
                        numbers.push_back(n);
                    }
                } else if (m[3].matched) {
                    pending.push_back(std::stoi(m[3]));
                    numbers.push_back(std::stoi(m[3]));
                } else {
                    not_valid = true;
                }
            }
            // The last run of an item has no token after it to trigger the hand-out.
            flush();
            for (int n : numbers)
                out[n].valid = !not_valid;
        }
        // These three are expected to be valid whatever the text line yields for them.
        for (int n : {5, 6, 20})
            out[n].valid = true;
        return out;
    }

    std::vector<std::string> lines;
};

// Splits the integer array in two. Entries that belong to a family are checked against the tables
// and collected in `family`; the rest are checked against the two entry lines, where an unlisted
// entry must be zero.
TEST_F(Defaults, IntegerEntries)
{
    std::map<int, std::string> expected = entry_values(line_starting(lines, "Major word"), 'I');
    // Merged second, so this line overrides the major word line where both name an entry.
    for (const auto &[n, v] : entry_values(line_starting(lines, "Integer entries"), 'I'))
        expected[n] = v;
    ASSERT_GT(expected.size(), 700u);

    // Family entries: formats, codes, groups and the output sequence.
    std::set<int> family;
    for (const auto &[k, f] : formats()) {
        // Each property has its own run of entries, and the format number is the offset into it.
        // Format 2, for example, has its digits in I(140) and its decimals in I(215).
        std::map<int, int> fields = {{138 + k, f.digits}, {213 + k, f.decimals},
                                     {288 + k, f.zs},     {363 + k, f.ss},
                                     {438 + k, 0},        {513 + k, 1},
                                     {878 + k, f.valid},  {1213 + k, f.key}};
        for (const auto &[e, v] : fields) {
            EXPECT_EQ(I(e), v) << "format " << k << " entry I(" << e << ")";
            family.insert(e);
        }
    }
    for (const auto &[n, c] : codes()) {
        // The same layout with a stride of 600: the group of code 1 is in I(2174) and its modality
        // in I(2774). The stored text length must equal the length of the expected text.
        std::map<int, int> fields = {{2173 + n, c.group},      {2773 + n, c.modality},
                                     {3473 + n, c.valid},      {4073 + n, int(c.text.size())},
                                     {4673 + n, c.type},       {5273 + n, 0}};
        for (const auto &[e, v] : fields) {
            EXPECT_EQ(I(e), v) << "code " << n << " entry I(" << e << ")";
            family.insert(e);
        }
    }
    const std::set<int> valid_groups = {1, 2, 3, 8, 10, 11};
    for (int g = 1; g <= 100; ++g) {
        EXPECT_EQ(I(3373 + g), valid_groups.count(g) ? 1 : 0) << "group " << g;
        EXPECT_EQ(I(7904 + g), 0) << "group " << g;
        family.insert(3373 + g);
        family.insert(7904 + g);
    }
    // 5874 to 6548 is 675 entries, the same number that I(7901) must hold.
    for (int e = 5874; e <= 6548; ++e) {
        EXPECT_EQ(I(e), 1) << "I(" << e << ")";
        family.insert(e);
    }
    EXPECT_EQ(I(7901), 675);
    family.insert(7901);
    for (int e = 6549; e <= 7898; ++e)
        family.insert(e); // positions and list, checked in test_outseq

    int checked = 0;
    for (int n = 1; n <= MD_NI; ++n) {
        if (family.count(n)) {
            // A family entry must not appear on the entry lines as well, so that the reference
            // states each value in one place only.
            EXPECT_EQ(expected.count(n), 0u) << "I(" << n << ") listed twice";
            continue;
        }
        auto it = expected.find(n);
        const int32_t want = it == expected.end() ? 0 : std::stoi(it->second);
        EXPECT_EQ(I(n), want) << "I(" << n << ")";
        ++checked;
    }
    // Guards against a family set that has grown so large that the loop above compares very
    // little.
    EXPECT_GT(checked, 1500);
}

// Both arrays are compared over their full length and exactly, with zero expected for each entry
// the reference leaves out. The size checks stop the test if the parser found too few items, which
// would otherwise show up as a flood of mismatches.
TEST_F(Defaults, RealAndDimensionalEntries)
{
    std::map<int, std::string> reals = entry_values(line_starting(lines, "Real entries"), 'R');
    ASSERT_GT(reals.size(), 300u);
    for (int n = 1; n <= MD_NR; ++n) {
        auto it = reals.find(n);
        const double want = it == reals.end() ? 0.0 : number(it->second);
        EXPECT_EQ(R(n), want) << "R(" << n << ")";
    }
    std::map<int, std::string> dims = entry_values(line_starting(lines, "Dimensional"), 'M');
    ASSERT_GT(dims.size(), 25u);
    for (int n = 1; n <= MD_NM; ++n) {
        auto it = dims.find(n);
        const double want = it == dims.end() ? 0.0 : number(it->second);
        EXPECT_EQ(M(n), want) << "M(" << n << ")";
    }
    // Checked against a literal as well, independently of the reference file. The literal is
    // rounded, hence the tolerance.
    EXPECT_NEAR(M(55), 0.000748031496, 1e-12);
}

TEST_F(Defaults, LogicalEntries)
{
    const std::string &line = line_starting(lines, "Logical entries that start true");
    std::set<int> truths;
    const std::string item = R"(L\((\d+)(?:\.\.(\d+))?\))";
    for (const kvtest::RegexMatch &hit : kvtest::regex_all(line, item)) {
        int a = std::stoi(hit[1]);
        int b = hit[2].matched ? std::stoi(hit[2]) : a;
        for (int n = a; n <= b; ++n)
            truths.insert(n);
    }
    ASSERT_GT(truths.size(), 100u);
    // The reference gives the decimal point flags twice, in the format table and in the list of
    // true entries. This checks that the two agree before the array itself is compared.
    for (const auto &[k, f] : formats())
        EXPECT_EQ(truths.count(11 + k) == 1, f.dp) << "decimal point of format " << k;
    for (int n = 1; n <= MD_NL; ++n)
        EXPECT_EQ(L(n), truths.count(n) ? 1 : 0) << "L(" << n << ")";
}

TEST_F(Defaults, CharacterEntries)
{
    const std::string &line = line_starting(lines, "Character entries");
    std::map<int, std::string> texts;
    const std::string item = R"re(C\((\d+)(?:\.\.(\d+))?\) "([^"]*)")re";
    for (const kvtest::RegexMatch &hit : kvtest::regex_all(line, item)) {
        int a = std::stoi(hit[1]);
        int b = hit[2].matched ? std::stoi(hit[2]) : a;
        for (int n = a; n <= b; ++n)
            texts[n] = hit[3];
    }
    ASSERT_GT(texts.size(), 100u);
    // Addresses and code texts come from the tables, so they are added to the expected texts here
    // and replace anything the character line gave for the same entries.
    for (const auto &[k, f] : formats()) {
        texts[8 + k] = f.address;
        texts[112 + k] = "";
    }
    for (const auto &[n, c] : codes())
        texts[493 + n] = c.text;
    // Starts at 2 because C(1) holds the postprocessor file name, which is checked by its first
    // four characters below.
    for (int n = 2; n <= MD_NC; ++n) {
        auto it = texts.find(n);
        const std::string want = it == texts.end() ? "" : it->second;
        EXPECT_TRUE(C(n).equals(want)) << "C(" << n << ") = '" << C(n).trimmed() << "'";
    }
    // The postprocessor file name starts with POST.
    EXPECT_EQ(C(1).view().substr(0, 4), "POST");
    EXPECT_EQ(md::eob_text().view(), "<EOB>");
    EXPECT_EQ(md::lf_text().view(), "<LF>");
    EXPECT_EQ(md::cr_text().view(), "<CR>");
    // One span covers both spare areas, so the check relies on the second following directly after
    // the first.
    EXPECT_TRUE(md::c_area(MD_SPARE1_POS, MD_SPARE1_LEN + MD_SPARE2_LEN).blank());
    for (int h = 1; h <= MD_NH; ++h)
        ASSERT_TRUE(md::H(h).blank()) << h;
}

TEST_F(Defaults, RunTimeBlocks)
{
    for (int w = 1; w <= MD_ICLRDT_WORDS; ++w)
        EXPECT_EQ(iclrdt_.w[w - 1], (w >= 275 && w <= 278) ? -1 : 0) << "word " << w;
    EXPECT_EQ(std::string(filenm_.listing_name.text, filenm_.listing_name.count),
              "LINEPRINTER.FIL");
    EXPECT_EQ(std::string(filenm_.punch_name.text, filenm_.punch_name.count), "PUNCH.FIL");
    EXPECT_EQ(std::string(filenm_.post_name.text, filenm_.post_name.count), C(1).trimmed());
    // Reads 50 characters on from the first label. The text is ten labels of five characters, each
    // padded with blanks, so the spacing in the literal matters.
    EXPECT_EQ(std::string(headr1_.labels[0], 50),
              "RECNOABS-XABS-YABS-ZABS-AABS-B     FEED RPM  MIN  ");
    EXPECT_EQ(std::string(headr1_.heading, 66), std::string(66, ' '));
    const int32_t widths[16] = {0, 0, 1, 5, 5, 5, 5, 5, 5, 5, 4, 3, 3, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(headr2_.w[i], widths[i]) << "word " << i + 1;
    EXPECT_EQ(std::string(timdt_.time, 17), std::string(17, ' '));
    const int32_t codes[6] = {148, 149, 94, 150, 24, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tur1_.code[i], codes[i]);
    // Six names padded to six characters each, read as one run of 36.
    EXPECT_EQ(std::string(tur2_.name[0], 36), "FRONT REAR  SIDE  SADDLERIGHT LEFT  ");
    EXPECT_EQ(I(1181), tur1_.code[0]);
    EXPECT_EQ(I(1182), tur1_.code[1]);
    EXPECT_EQ(rppmsc_.r[0], 0.0);
    EXPECT_EQ(isorel_.zero_tolerance, 1.0e-10);
}

// Checks the values before and after the switch to millimetres. The expected pairs come from a
// table for dimensions and from a sentence for integers.
TEST_F(Defaults, MillimetreValues)
{
    std::map<int, std::pair<double, double>> dims;
    const std::string m_item = R"(M\((\d+)(?:\.\.(\d+))?\))";
    for (const std::string &l : section(lines, "Millimetre values")) {
        if (l.rfind("|", 0) != 0)
            continue;
        std::vector<std::string> f = split(l, '|');
        // Only the first word of the inch column is the number; whatever follows it in the cell is
        // ignored.
        const std::string inch = split(trim(f[2]), ' ')[0], mm = trim(f[3]);
        for (const kvtest::RegexMatch &hit : kvtest::regex_all(f[1], m_item)) {
            int a = std::stoi(hit[1]);
            int b = hit[2].matched ? std::stoi(hit[2]) : a;
            for (int n = a; n <= b; ++n)
                dims[n] = {number(inch), number(mm)};
        }
    }
    ASSERT_GT(dims.size(), 40u);
    struct IntChange {
        int entry, from, to;
    };
    std::vector<IntChange> ints;
    // Items "I(a..b)" collect until the change "from to to" that follows them.
    const std::string &il = line_starting(lines, "and these integers");
    // A change can follow an item directly, as in "I(30) 2 to 3" (groups 3 and 4), or follow the
    // closing bracket of a group, as in "(I(10..12), I(20)) 4 to 5" (groups 5 and 6). In the
    // second case entries 10, 11, 12 and 20 all wait and then get 4 to 5.
    const std::string token = R"(I\((\d+)(?:\.\.(\d+))?\)(?: (-?\d+) to (-?\d+))?|\) (-?\d+) to (-?\d+))";
    std::vector<int> pending;
    for (const kvtest::RegexMatch &m : kvtest::regex_all(il, token)) {
        if (m[1].matched) {
            int a = std::stoi(m[1]);
            int b = m[2].matched ? std::stoi(m[2]) : a;
            for (int n = a; n <= b; ++n)
                pending.push_back(n);
        }
        const int from_group = m[3].matched ? 3 : (m[5].matched ? 5 : 0);
        if (from_group) {
            for (int n : pending)
                ints.push_back({n, std::stoi(m[from_group]), std::stoi(m[from_group + 1])});
            pending.clear();
        }
    }
    // An entry left over here never met its change and would otherwise go unchecked.
    EXPECT_TRUE(pending.empty());
    ASSERT_GT(ints.size(), 30u);

    for (const auto &[n, v] : dims)
        EXPECT_EQ(M(n), v.first) << "inch M(" << n << ")";
    for (const IntChange &c : ints)
        EXPECT_EQ(I(c.entry), c.from) << "inch I(" << c.entry << ")";
    EXPECT_FALSE(md::Lt(415));
    EXPECT_FALSE(md::Lt(416));
    // Has to come before intmet_: the checks at the end expect the image to hold 10 in DM(1) while
    // the working M(1) has become 100.
    intmdf_();

    intmet_();
    for (const auto &[n, v] : dims)
        EXPECT_EQ(M(n), v.second) << "millimetre M(" << n << ")";
    for (const IntChange &c : ints)
        EXPECT_EQ(I(c.entry), c.to) << "millimetre I(" << c.entry << ")";
    EXPECT_TRUE(md::Lt(415));
    EXPECT_TRUE(md::Lt(416));
    // The image keeps the inch values, so a metric file stores them as differences.
    EXPECT_EQ(md::DM(1), 10.0);
    EXPECT_EQ(M(1), 100.0);
}

// Takes a byte copy of the working and run-time blocks, disturbs many of them, runs intdat_ again
// and expects the same bytes. A block that intdat_ failed to reset would show up as a difference.
TEST_F(Defaults, EveryPassStartsFromTheSameValues)
{
    // The first copy is taken after these two calls but the second straight after intdat_, so the
    // test also requires that they leave the copied blocks as intdat_ sets them.
    intchr_();
    intmdf_();
    std::vector<char> first;
    // Appends the raw bytes of each block in a fixed order. A new block that a pass must reset has
    // to be added here to be covered.
    auto snapshot = [] {
        std::vector<char> s;
        auto add = [&s](const void *p, size_t n) {
            const char *c = static_cast<const char *>(p);
            s.insert(s.end(), c, c + n);
        };
        add(&icomon_, sizeof icomon_);
        add(&rcomon_, sizeof rcomon_);
        add(&mcomon_, sizeof mcomon_);
        add(&lcomon_, sizeof lcomon_);
        add(&ccomon_, sizeof ccomon_);
        add(&hcomon_, sizeof hcomon_);
        add(&iclrdt_, sizeof iclrdt_);
        add(&headr1_, sizeof headr1_);
        add(&headr2_, sizeof headr2_);
        add(&timdt_, sizeof timdt_);
        add(&tur1_, sizeof tur1_);
        add(&tur2_, sizeof tur2_);
        add(&rppmsc_, sizeof rppmsc_);
        add(&ppmsc2_, sizeof ppmsc2_);
        add(&lppmsc_, sizeof lppmsc_);
        return s;
    };
    first = snapshot();
    // Right after the start of a pass the image equals the working arrays.
    EXPECT_EQ(std::memcmp(imdfcm_.i, icomon_.i, sizeof icomon_.i), 0);
    EXPECT_EQ(std::memcmp(cmdfcm_.c, ccomon_.c, sizeof ccomon_.c), 0);
    EXPECT_EQ(std::memcmp(rmdfcm_.m, mcomon_.m, sizeof mcomon_.m), 0);

    // A session changes everything it can reach ...
    I(1) = 0;
    R(1) = 5.0;
    // Changes dimensions, integers and logical entries in one step, on top of the single
    // assignments around it.
    intmet_();
    C(2).set("OTHER.FIL");
    md::H(1).set("REVISED");
    I(8005) = 1603;
    iclrdt_.w[275] = 9;
    headr2_.w[0] = 30;
    rppmsc_.r[0] = 3.0;
    timdt_.date[0] = '1';
    lppmsc_.l[3] = 1;
    const int32_t from = 1, to = 600;
    ut520_(&from, &to);
    // ... and the next pass starts over.
    int32_t mode = 0;
    intdat_(&mode);
    EXPECT_EQ(snapshot(), first);
}

TEST_F(Defaults, PrinterVariable)
{
    char a[24], b[24];
    // Filling with x first shows that the routine writes the full width: the 12 characters of the
    // name must be followed by 12 blanks, not by leftover x.
    std::memset(a, 'x', sizeof a);
    std::memset(b, 'x', sizeof b);
    intdev_(a, b, 24, 24);
    EXPECT_EQ(std::string(a, 24), "KVII_PRINTER            ");
    EXPECT_EQ(std::string(b, 24), std::string(24, ' '));
    EXPECT_TRUE(C(421).equals("KVII_PRINTER"));
    EXPECT_TRUE(C(422).blank());
}

// Hook that supplies a file name in a fixed-width field: blanks over the whole width, then the 18
// characters without the terminating null. The field must be at least that wide.
void post_name(char *name, md_ftnlen width)
{
    const char text[] = "/opt/post/POST.CLF";
    std::memset(name, ' ', static_cast<size_t>(width));
    std::memcpy(name, text, sizeof text - 1);
}

TEST_F(Defaults, PostprocessorFileNameHook)
{
    EXPECT_TRUE(C(1).equals("POST"));
    // The setter returns the hook that was in place before, here none. SetUp has already run
    // intdat_ without a hook, so the new name only appears after the second call below.
    EXPECT_EQ(intdat_set_post_name(post_name), nullptr);
    int32_t mode = 0;
    intdat_(&mode);
    EXPECT_TRUE(C(1).equals("/opt/post/POST.CLF"));
    EXPECT_EQ(std::string(filenm_.post_name.text, filenm_.post_name.count),
              "/opt/post/POST.CLF");
    // Removes the hook again, because it outlives the fixture. Left in place, it would make C(1)
    // start with "/opt" in later tests, and CharacterEntries expects "POST".
    EXPECT_EQ(intdat_set_post_name(nullptr), post_name);
}

} // namespace
