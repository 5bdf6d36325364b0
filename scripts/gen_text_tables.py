#!/usr/bin/python3
"""Generates the constant code-set and case tables of the text module.

Run once from the repository root; the output is committed:

    /usr/bin/python3 scripts/gen_text_tables.py

Writes foundation/text_cs_tables.cpp (the 8-bit tables and the upper-case tables) and
foundation/text_cs_dbcs.cpp (the Shift_JIS, Big5, KSC and GB2312-family tables).

Sources, all on a Debian system:
  * the code-set mappings come from Python's standard codecs (shift_jis, cp950, cp949, gbk,
    iso8859_N, cp125N), with the exceptions of the code-set table applied below;
  * the upper-case mappings come from UnicodeData.txt and DerivedAge.txt of the
    unicode-data package (/usr/share/unicode).

The double-byte tables are written as the rows of their lead bytes plus the single-byte row;
text_cs_dbcs.cpp assembles the 65,536-entry tables from them at compile time.
"""
import codecs
import os
import sys

NONE = 0xFFFF
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UCD = '/usr/share/unicode'


def decode1(enc, data):
    try:
        s = data.decode(enc)
    except UnicodeDecodeError:
        return NONE
    if len(s) != 1 or ord(s) > 0xFFFE or s == '\ufffe':
        return NONE
    return ord(s)


# ---- 8-bit tables ------------------------------------------------------------------------------
def table8(enc, unmapped=(), changed=None):
    t = [decode1(enc, bytes([b])) for b in range(256)]
    for b in range(128):
        assert t[b] == b, (enc, b)
    for b in unmapped:
        t[b] = NONE
    for b, cp in (changed or {}).items():
        t[b] = cp
    return t


EIGHT_BIT = [
    # (name, comment, table)
    ('ascii', 'ASCII: 0x00..0x7F only', [b if b < 128 else NONE for b in range(256)]),
    ('iso8859_1', 'ISO 8859-1 (rows 1, 8, 10, 11)', table8('iso8859_1')),
    ('iso8859_4', 'ISO 8859-4 (row 4)', table8('iso8859_4')),
    ('iso8859_5', 'ISO 8859-5 (row 5)', table8('iso8859_5')),
    ('iso8859_8', 'ISO 8859-8, 0xAF -> U+203E, 0xFD and 0xFE unmapped (row 6)',
     table8('iso8859_8', unmapped=(0xFD, 0xFE), changed={0xAF: 0x203E})),
    ('iso8859_2', 'ISO 8859-2, 0x80..0x9F unmapped (row 9)',
     table8('iso8859_2', unmapped=range(0x80, 0xA0))),
    ('cp1251', 'Windows code page 1251 (row 14)', table8('cp1251')),
    ('cp1255', 'Windows code page 1255, 0xCA -> U+05BA, 0xA1 0xAA 0xB8 0xBA 0xBF 0xD7 0xD8 '
     'unmapped (row 15)',
     table8('cp1255', unmapped=(0xA1, 0xAA, 0xB8, 0xBA, 0xBF, 0xD7, 0xD8), changed={0xCA: 0x05BA})),
    ('cp1250', 'Windows code page 1250, 0xAC unmapped (row 16)', table8('cp1250', unmapped=(0xAC,))),
    ('cp1252', 'Windows code page 1252, 0x8E and 0x9E unmapped (row 17)',
     table8('cp1252', unmapped=(0x8E, 0x9E))),
    ('iso8859_15', 'ISO 8859-15 (row 18)', table8('iso8859_15')),
    ('cp1253', 'Windows code page 1253 (row 19)', table8('cp1253')),
    ('iso8859_7', 'ISO 8859-7, 0xA4 0xA5 0xAA unmapped (row 20)',
     table8('iso8859_7', unmapped=(0xA4, 0xA5, 0xAA))),
]


# ---- double-byte tables ------------------------------------------------------------------------
def table16(enc, leads, unmapped=(), single_max=0xFF):
    t = [NONE] * 65536
    for b in range(single_max + 1):
        if b not in leads:
            t[b] = decode1(enc, bytes([b]))
    for lead in leads:
        for trail in range(256):
            t[lead * 256 + trail] = decode1(enc, bytes([lead, trail]))
    for c in unmapped:
        t[c] = NONE
    return t


SJIS_LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0))
DOUBLE_BYTE = [
    # (name, comment, leads, table, expected defined entries)
    ('sjis', 'Shift_JIS: JIS X 0208, no vendor rows, single bytes 0x00..0x7E and 0xA1..0xDF',
     SJIS_LEADS, table16('shift_jis', SJIS_LEADS, unmapped=(0x7F,)), 7069),
    ('big5', 'Big5: Windows code page 950 without 0xA2CC, 0xA2CE and 0xA3E1',
     list(range(0xA1, 0xFF)), table16('cp950', list(range(0x81, 0xFF)),
                                      unmapped=(0xA2CC, 0xA2CE, 0xA3E1)), 13877),
    ('ksc', 'KSC (Unified Hangul Code): Windows code page 949 without 0xA2E6 and 0xA2E7',
     list(range(0x81, 0xFF)), table16('cp949', list(range(0x81, 0xFF)),
                                      unmapped=(0xA2E6, 0xA2E7)), 17174),
    ('gb2312', 'GB2312 family: Windows code page 936 (GBK)',
     list(range(0x81, 0xFF)), table16('gbk', list(range(0x81, 0xFF))), 21919),
]


# ---- upper case --------------------------------------------------------------------------------
def read_ages():
    ages = {}
    with open(os.path.join(UCD, 'DerivedAge.txt')) as f:
        for line in f:
            line = line.split('#')[0].strip()
            if not line:
                continue
            r, a = [x.strip() for x in line.split(';')]
            lo, hi = (r.split('..') + [r])[:2] if '..' in r else (r, r)
            for c in range(int(lo, 16), int(hi, 16) + 1):
                ages[c] = tuple(int(x) for x in a.split('.'))
    return ages


# Mappings given to compatibility characters by version 3.0, when case folding came in; the
# database before 3.0 leaves these characters unchanged.
ADDED_IN_3_0 = {0x00B5, 0x017F, 0x0345, 0x03D0, 0x03D1, 0x1E9B, 0x1FBE}


def upper_tables():
    ages = read_ages()
    upper = {}
    with open(os.path.join(UCD, 'UnicodeData.txt')) as f:
        for line in f:
            fields = line.split(';')
            if fields[12]:
                upper[int(fields[0], 16)] = int(fields[12], 16)

    def old(c):
        return ages.get(c, (99,)) < (3, 0)

    def make(lo, hi):
        t = [NONE] * (hi - lo + 1)
        for c in range(lo, hi + 1):
            u = upper.get(c)
            if u is None or u > 0xFFFF or not old(c) or not old(u) or c in ADDED_IN_3_0:
                continue
            t[c - lo] = u
        return t

    pua = [NONE] * 256
    for c in range(0x61, 0x7B):
        pua[c] = 0xE800 + c - 0x20
    full = [NONE] * 255
    for c in range(0xFF41, 0xFF5B):
        full[c - 0xFF00] = c - 0x20
    return [('latin', 0x0000, make(0x0000, 0x05FF), 389),
            ('extended', 0x1E00, make(0x1E00, 0x24FF), 258),
            ('private_ascii', 0xE800, pua, 26),
            ('fullwidth', 0xFF00, full, 26)]


# ---- output ------------------------------------------------------------------------------------
def values(t, per_line=16, indent='    '):
    out = []
    for i in range(0, len(t), per_line):
        out.append(indent + ','.join('X' if v == NONE else '0x%04X' % v for v in t[i:i + per_line]) + ',')
    return '\n'.join(out)


HEADER = """/*
 * GENERATED by scripts/gen_text_tables.py; do not edit. The 8-bit code-set tables and the
 * upper-case tables; 0xFFFF (X) marks a code without a character.
 */
#include "foundation/text_cs_tables.h"

namespace {
constexpr uint16_t X = 0xFFFF;
} // namespace
"""


def write_single(path):
    parts = [HEADER]
    for name, comment, t in EIGHT_BIT:
        assert len(t) == 256
        parts.append('\n/* %s */\nconst uint16_t TEXT__cs_table_%s[256] = {\n%s\n};\n'
                     % (comment, name, values(t)))
    for name, first, t, expected in upper_tables():
        n = sum(1 for v in t if v != NONE)
        if n != expected:
            sys.exit('upper-case table %s: %d mapped entries, expected %d' % (name, n, expected))
        parts.append('\n/* Upper case of U+%04X..U+%04X: %d mapped entries. */\n'
                     'const uint16_t TEXT__upper_%s[%d] = {\n%s\n};\n'
                     % (first, first + len(t) - 1, n, name, len(t), values(t)))
    with open(path, 'w') as f:
        f.write(''.join(parts))


def write_double(path):
    parts = [HEADER_DOUBLE]
    flats = []
    for name, comment, leads, t, expected in DOUBLE_BYTE:
        n = sum(1 for v in t if v != NONE)
        if n != expected:
            sys.exit('table %s: %d defined entries, expected %d' % (name, n, expected))
        # Codes outside the lead rows and the single-byte row must be empty.
        lead_set = set(leads)
        for code in range(256, 65536):
            if t[code] != NONE and (code >> 8) not in lead_set:
                sys.exit('table %s: code %04X outside the lead rows' % (name, code))
        rows = [t[0:256]] + [t[lead * 256:lead * 256 + 256] for lead in leads]
        body = '\n'.join('  {\n%s\n  },' % values(r) for r in rows)
        parts.append('\n/* %s: %d defined entries. Row 0 holds the single bytes, then one row per '
                     'lead byte. */\nconstexpr uint16_t kRows_%s[%d][256] = {\n%s\n};\n'
                     'constexpr uint8_t kLeads_%s[%d] = {%s};\n'
                     % (comment, n, name, len(rows), body,
                        name, len(leads), ','.join('0x%02X' % l for l in leads)))
        flats.append('constinit const TEXT__dbcs_table_t TEXT__cs_dbcs_%s =\n'
                     '    TEXT__cs_flatten(kRows_%s, kLeads_%s);\n' % (name, name, name))
    parts.append('\n} // namespace\n\n' + ''.join(flats))
    with open(path, 'w') as f:
        f.write(''.join(parts))


HEADER_DOUBLE = """/*
 * GENERATED by scripts/gen_text_tables.py; do not edit. The double-byte code-set tables.
 * Each is written as the rows of its lead bytes and assembled into the 65,536-entry table,
 * indexed by the code value, at compile time. 0xFFFF (X) marks a code without a character.
 */
#include "foundation/text_cs_tables.h"

namespace {
constexpr uint16_t X = 0xFFFF;
"""


def main():
    write_single(os.path.join(ROOT, 'foundation', 'text_cs_tables.cpp'))
    write_double(os.path.join(ROOT, 'foundation', 'text_cs_dbcs.cpp'))


if __name__ == '__main__':
    main()
