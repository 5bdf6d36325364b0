/*
 * Line writers of the summary listing.
 *
 * The layout writers fill a 132-column line with blanks, copy each text into its columns (cut at
 * the next column, blank-filled when shorter) and hand the whole line, trailing blanks
 * included, to the device writer dswr0_, which sends a text at its own width to the summary
 * device I(1027): 1 the print queue channel I(751), 2 standard output, 3 the listing channel of
 * iclrdt_, anything else nowhere. A new page is a form feed record on the print queue and a
 * form feed on the terminal otherwise; a listing file gets no page breaks.
 *
 * Columns and widths that reach these writers are clamped to the line, so no text is ever
 * copied outside the 132-column buffer. There is no line counter and no running heading.
 */
#include "machine_data/listing/dswr.h"

#include <cstdio>
#include <cstring>

#include "machine_data/listing/lpc.h"
#include "machine_data/listing/ppio.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

constexpr int kLine = DSWR_LINE;

struct Line {
    char c[kLine];
    Line() { std::memset(c, ' ', sizeof c); }
    /* The text from column `from` up to column `to` - 1 (1-based), cut or left blank. */
    void put(int from, int to, const char *text, int width)
    {
        if (from < 1)
            from = 1;
        if (to > kLine + 1)
            to = kLine + 1;
        int room = to - from;
        if (room <= 0 || width <= 0)
            return;
        int n = width < room ? width : room;
        std::memcpy(c + from - 1, text, static_cast<size_t>(n));
    }
    void send() const { dswr0_(c, kLine); }
};

int clamp_column(int32_t c)
{
    if (c < 1)
        return 1;
    return c > kLine + 1 ? kLine + 1 : c;
}

} // namespace

extern "C" {

void dswr0_(const char *text, md_ftnlen width)
{
    int n = width < 0 ? 0 : (width > kLine ? kLine : width);
    switch (md::I(kSummaryDevice)) {
    case 1: {
        int32_t unit = md::I(kPrintQueueChannel);
        const int32_t count = kLine;
        lpcout_(&unit, text, &count, n);
        break;
    }
    case 2:
        std::fwrite(text, 1, static_cast<size_t>(n), stdout);
        std::fputc('\n', stdout);
        break;
    case 3: {
        const int32_t unit = iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1];
        const int32_t max = kLine, selector = 0;
        gpwrit_(&unit, text, &max, &selector, n);
        break;
    }
    default: break;
    }
}

void dswr1_(const char *text, md_ftnlen width)
{
    Line l;
    l.put(1, kLine + 1, text, width);
    l.send();
}

void dswr_(const char *text1, const int32_t *c, const char *text2, md_ftnlen w1, md_ftnlen w2)
{
    const int col = clamp_column(*c);
    Line l;
    l.put(1, col, text1, w1);
    l.put(col, kLine + 1, text2, w2);
    l.send();
}

void dswr2_(const char *text1, const int32_t *c2, const char *text2, const int32_t *c3,
            const char *text3, md_ftnlen w1, md_ftnlen w2, md_ftnlen w3)
{
    const int a = clamp_column(*c2), b = clamp_column(*c3);
    Line l;
    l.put(1, a, text1, w1);
    l.put(a, b, text2, w2);
    l.put(b, kLine + 1, text3, w3);
    l.send();
}

void dswr6_(const int32_t *n, const int32_t *c2, const char *text2, const int32_t *c3,
            const char *text3, md_ftnlen w2, md_ftnlen w3)
{
    const int a = clamp_column(*c2), b = clamp_column(*c3);
    Line l;
    if (*n >= 1 && *n <= 600) {
        const md::Field code = md::C(kCodeText, *n);
        int len = md::I(kCodeLength, *n);
        if (len > code.w)
            len = code.w;
        l.put(1, a, code.p, len);
    }
    l.put(a, b, text2, w2);
    l.put(b, kLine + 1, text3, w3);
    l.send();
}

void dswr3_(const char *name, const int32_t *a, const int32_t *b, const char *t1, const char *t2,
            const char *t3, const char *t4, const char *t5, const char *t6, const char *t7,
            md_ftnlen wn, md_ftnlen w1, md_ftnlen w2, md_ftnlen w3, md_ftnlen w4, md_ftnlen w5,
            md_ftnlen w6, md_ftnlen w7)
{
    Line l;
    int col = 1;
    auto add = [&](const char *text, int width) {
        if (width < 0)
            width = 0;
        l.put(col, kLine + 1, text, width);
        col += width;
        if (col > kLine + 1)
            col = kLine + 1;
    };
    char num_a[5], num_b[2];
    xintc_(a, num_a, sizeof num_a);
    xintc_(b, num_b, sizeof num_b);
    add(" ", 1);
    add(name, wn);
    add("    ", 4);
    add(num_a, 5);
    add("  ", 2);
    add(num_b, 2);
    add("  ", 2);
    add(t1, w1);
    add(" ", 1);
    add(t2, w2);
    add(" ", 1);
    add(t3, w3);
    add(" ", 1);
    add(t4, w4);
    add(" ", 1);
    add(t5, w5);
    add("   ", 3);
    add(t6, w6);
    add(t7, w7);
    l.send();
}

void dswr4_(const char *title, md_ftnlen width)
{
    Line l;
    l.put(1, kLine + 1, title, width);
    const md::Field name = md::c_area(md::c_start(6) + 25, 25);
    l.put(90, 115, name.p, name.w);
    l.send();
}

void mdfclr_(void)
{
    if (md::I(kSummaryDevice) == 1) {
        const int32_t code = 12, count = 1;
        char ff[1];
        xlchr_(&code, ff, 1);
        int32_t unit = md::I(kPrintQueueChannel);
        lpcout_(&unit, ff, &count, 1);
    } else {
        const int clear = 1;
        esclr_(&clear);
    }
}

} // extern "C"
