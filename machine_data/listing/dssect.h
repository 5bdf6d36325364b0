/*
 * What every section printer of the summary shares: the page start and title, blank and text
 * lines, label-and-value lines, number texts (24 characters, left-justified, or compact without
 * blanks), composed lines of fixed-width pieces, choice texts, and the output code,
 * word-address format and validity entries that sections read by index.
 *
 * A section printer only reads the machine data arrays; it writes through the line writers
 * (dswr.h). Everything here is bounds-checked: an index outside its table reads as invalid or
 * blank, never outside the arrays.
 */
#ifndef MACHINE_DATA_LISTING_DSSECT_H
#define MACHINE_DATA_LISTING_DSSECT_H

#include <initializer_list>
#include <string>
#include <string_view>

namespace ds {

/* Width of a number text. */
constexpr int kNumber = 24;

/* New page, the section title, then one blank line. */
void begin(std::string_view title);
/* A blank line. */
void blank();
/* One text as a whole line (a blank text is a blank line). */
void line(std::string_view text);
/* label from column 1, value from column c. */
void value(std::string_view label, int c, std::string_view value);
/* Three texts from column 1, column c2 and column c3. */
void three(std::string_view t1, int c2, std::string_view t2, int c3, std::string_view t3);

/* A real with d decimals as a 24-character left-justified text (xrealc_). */
std::string real(double v, int d);
/* An integer as a 24-character left-justified text (xintc_). */
std::string integer(int v);
/* The text with all blanks removed (strip_). */
std::string compact(std::string_view text);
/* The text cut or blank-padded to exactly width characters. */
std::string piece(std::string_view text, size_t width);

/* label at column 1 with a real (d decimals) or an integer at column c. */
void real_line(std::string_view label, int c, double v, int d);
void integer_line(std::string_view label, int c, int v);

/* The n-th text of a 1-based list; blank (empty) for any other n. */
std::string_view choice(int n, std::initializer_list<std::string_view> texts);

/* A composed line: pieces joined left to right into one 132-column blank-padded line (held in
   place: building a line allocates nothing). */
class Line {
public:
    /* Appends the text as it is. */
    Line &add(std::string_view text);
    /* Appends the text cut or padded to exactly width characters. */
    Line &add(std::string_view text, size_t width);
    /* The line so far, without trailing blanks. */
    std::string text() const;
    /* Writes it as a whole line. */
    void write() const;

private:
    static constexpr size_t kWidth = 132;
    char s_[kWidth];
    size_t n_ = 0;
};

/* The canned cycle types in the order of their output codes (type t, 1..37, has output code
   17 + t): OFF first, then DRILL to MANUAL,OPTION. */
constexpr std::string_view kCycleTypes[37] = {
    "OFF", "DRILL", "DRILL,OPTION", "DRILL,DWELL", "DRILL,DWELL,OPTION", "DRILL,DEEP",
    "DRILL,DEEP,OPTION", "DRILL,BRKCHP", "DRILL,BRKCHP,OPTION", "DRILL,CSINK",
    "DRILL,CSINK,OPTION", "DRILL,CSINK,DWELL", "DRILL,CSINK,DWELL,OPTION", "BORE", "BORE,OPTION",
    "BORE,DRAG", "BORE,DRAG,OPTION", "BORE,NODRAG", "BORE,NODRAG,OPTION", "BORE,MANUAL",
    "BORE,MANUAL,OPTION", "BORE,MANUAL,DWELL", "BORE,MANUAL,DWELL,OPTION", "BORE,DWELL",
    "BORE,DWELL,OPTION", "BORE,BACK", "BORE,BACK,OPTION", "TAP (,CLW)", "TAP (,CLW) ,OPTION",
    "TAP,CCLW", "TAP,CCLW,OPTION", "TAP,DWELL", "TAP,DWELL,OPTION", "MILL", "MILL,OPTION",
    "MANUAL", "MANUAL,OPTION"};

/* Output code n (1..600): valid when I(3473+n) = 1; its text is the first I(4073+n) characters
   of C(493+n) (all 24 with whole = true). */
bool code_valid(int n);
std::string_view code_text(int n, bool whole = false);
/* Word-address format n (1..75): its address, the first I(513+n) characters of C(8+n); its
   validity I(878+n) = 1. */
std::string_view address(int n);
bool format_valid(int n);

} // namespace ds

#endif
