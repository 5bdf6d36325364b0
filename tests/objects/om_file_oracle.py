#!/usr/bin/env python3
"""Reference model of the object file format, independent of the library.

Written from the description of the format alone (standard library only). It holds:

  * the compact encodings of int32, int16, references and IEEE doubles, both ways;
  * a writer that lays a described scene (header values, class table, objects with their
    attribute values, external file records, trailer handles) out as an object file, logging
    every field it writes;
  * a reader that decodes a whole object file back into such a scene, given the written
    attributes of its classes;
  * the golden files that the C++ tests share with it.

Usage:
    om_file_oracle.py OUTDIR             writes the golden files into OUTDIR
    om_file_oracle.py expect NAME        prints what reading the reader golden file NAME must give
                                         (see the reader's golden scenes below)
    om_file_oracle.py dump FILE LAYOUTS  prints the decoded file; LAYOUTS is a JSON object
                                         {class name: [[attribute, type, length, extra], ...]}
    om_file_oracle.py check FILE LAYOUTS EXPECTED
                                         decodes the file and compares it with EXPECTED, a JSON
                                         object {"class_names": [...] (for kind-5 class handles,
                                         optional), "scene": {...}}: every key of the expected
                                         scene must be in the decoded one with an equal value
                                         (dicts compared key by key, as far as the expected one
                                         goes; lists whole; bytes as hex; a string "@class:NAME"
                                         stands for the index of the class NAME in the file's
                                         class table). "class_names_from": FILE takes the
                                         class names of kind-5 class handles from another file
                                         of the same objects; "classes_absent": [NAME, ...]
                                         names classes the table must not hold; "class_supers":
                                         {NAME: SUPER or null, ...} the superclass entries by name
                                         (format 7); "handles": {NAME: {...}} class handles by
                                         name, compared as far as given; "first_saves": [T, ...]
                                         the save time of the first history pair of each external
                                         file. Prints each
                                         mismatch and exits 1 when there is one.

Golden files (tests/objects/data/):
    om_compact_vectors.txt   one line per vector: "int32 V HEX", "int16 V HEX",
                             "ref C KIND V HEX", "double BITS HEX", and per form the set of
                             first bytes the writer produces, "first FORM HEX64" (a 256-bit map,
                             byte 0 first, bit k of each hex digit pair the byte 8i + k);
    om_golden_<name>.om      an object file;
    om_read_golden_<name>.om an object file of the reader's golden scenes, as another machine
                             writes it (also seeds of the reader's fuzz target);
    om_golden_<name>.fields  its fields in file order. "P OFFSET OP ARGS" is one number or byte
                             run: u8 V, i16 V, i32 V (raw, the file's byte order), f32 HEX,
                             f64 HEX (raw bits), ci16 V, ci32 V, cref C KIND V, cdbl HEX, bytes
                             HEX ("-" empty). "S OFFSET END WHAT KEY=VALUE..." is a structure
                             (header, patch, handle, xfile) with its values, texts in hex.

Attribute descriptions: [name, type, length, extra] with type one of logical, char, byte
(values 0..255), short, int, float (bits), double (bits), date ([year, month, day, hour,
minute, second]), pointer and tag (references ["null"], ["tomb"], ["label", L], ["ext", X]),
subobject (null or [class index, values]), function (null or a name), filed (extra: a string
of 'h' and 'i', the int16 and int32 values of the to-file function; a value is a list of ints)
and deref (extra: the element type and its own extra; a value is null, ["array", elements],
["string", bytes] or ["utf8", bytes]). Every attribute value is a list of length elements.
"""
import json
import os
import random
import struct
import sys

# ---- compact int32 ------------------------------------------------------------------------------


class Refused(Exception):
    """A first byte that no writer produces."""


class Truncated(Exception):
    """The input ends inside a field."""


def enc_i32(v):
    assert -2**31 <= v < 2**31
    u = v & 0xFFFFFFFF
    if -1 <= v <= 126:
        return bytes([v + 1])
    if -4096 <= v <= 4095:
        return bytes([0x80 | (u >> 8) & 0x1F, u & 0xFF])
    if -1048576 <= v <= 1048575:
        return bytes([0xA0 | (u >> 16) & 0x1F]) + (u & 0xFFFF).to_bytes(2, 'big')
    if -268435456 <= v <= 268435455:
        return bytes([0xC0 | (u >> 24) & 0x1F]) + (u & 0xFFFFFF).to_bytes(3, 'big')
    return bytes([0xE0 if v >= 0 else 0xFF]) + u.to_bytes(4, 'big')


def signed(u, bits):
    return u - (1 << bits) if u & (1 << (bits - 1)) else u


def take(data, pos, n):
    if pos + n > len(data):
        raise Truncated(pos)
    return data[pos:pos + n], pos + n


def dec_i32(data, pos):
    (f,), _ = take(data, pos, 1)
    top = f >> 5
    if f < 0x80:
        return f - 1, pos + 1
    if top in (4, 5, 6):
        n = top - 3  # bytes after the first
        b, end = take(data, pos + 1, n)
        field = (f & 0x1F) << (8 * n) | int.from_bytes(b, 'big')
        return signed(field, 5 + 8 * n), end
    if f in (0xE0, 0xFF):
        b, end = take(data, pos + 1, 4)
        return signed(int.from_bytes(b, 'big'), 32), end
    raise Refused(f)


# ---- compact int16 ------------------------------------------------------------------------------


def enc_i16(v):
    assert -2**15 <= v < 2**15
    u = v & 0xFFFF
    if -1 <= v <= 126:
        return bytes([v + 1])
    if -8192 <= v <= 8191:
        return bytes([0x80 | (u >> 8) & 0x3F, u & 0xFF])
    return bytes([0xC0 if v >= 0 else 0xFF]) + u.to_bytes(2, 'big')


def dec_i16(data, pos):
    (f,), _ = take(data, pos, 1)
    if f < 0x80:
        return f - 1, pos + 1
    if f < 0xC0:
        b, end = take(data, pos + 1, 1)
        return signed((f & 0x3F) << 8 | b[0], 14), end
    if f in (0xC0, 0xFF):
        b, end = take(data, pos + 1, 2)
        return signed(int.from_bytes(b, 'big'), 16), end
    raise Refused(f)


# ---- compact references -------------------------------------------------------------------------


def enc_ref(kind, value, c):
    """kind: null, tomb, label, ext; c the current label."""
    if kind == 'null':
        return b'\xff'
    if kind == 'tomb':
        return b'\xfe'
    if kind == 'label':
        if c - 64 <= value <= c + 63:
            return bytes([value - c + 0x40])
        for n, prefix in ((1, 0x80), (2, 0x90), (3, 0xA0)):
            if value < 1 << (8 * n + 4):
                return bytes([prefix | value >> (8 * n)]) + (value & ((1 << 8 * n) - 1)).to_bytes(n, 'big')
        return b'\xb0' + value.to_bytes(4, 'big')
    assert kind == 'ext'
    for n in (1, 2, 3, 4):
        if value < 1 << (8 * n):
            return bytes([0xF0 + n - 1]) + value.to_bytes(n, 'big')
    raise ValueError(value)


def dec_ref(data, pos, c):
    (f,), _ = take(data, pos, 1)
    if f < 0x80:
        return ('label', c - 0x40 + f), pos + 1
    if f < 0xB0:
        n = ((f - 0x80) >> 4) + 1
        b, end = take(data, pos + 1, n)
        return ('label', (f & 0x0F) << (8 * n) | int.from_bytes(b, 'big')), end
    if f == 0xB0:
        b, end = take(data, pos + 1, 4)
        return ('label', int.from_bytes(b, 'big')), end
    if 0xF0 <= f <= 0xF3:
        b, end = take(data, pos + 1, f - 0xF0 + 1)
        return ('ext', int.from_bytes(b, 'big')), end
    if f == 0xFE:
        return ('tomb', 0), pos + 1
    if f == 0xFF:
        return ('null', 0), pos + 1
    raise Refused(f)


# ---- compact doubles (values as their 64 IEEE bits) ---------------------------------------------

CONSTANTS = [0x0000000000000000, 0x3FF0000000000000, 0x4000000000000000,
             0x3FE0000000000000, 0x3FD0000000000000]  # 0, 1, 2, 0.5, 0.25


def enc_dbl(bits):
    sign = bits >> 63
    magnitude = bits & ~(1 << 63)
    if magnitude in CONSTANTS:
        return bytes([sign << 7 | CONSTANTS.index(magnitude)])
    e = magnitude >> 52
    b = bits.to_bytes(8, 'little')  # b[k] is byte k, b[7] the most significant
    if e < 0x2FE or e > 0x4FD:
        return b'\x60' + bits.to_bytes(8, 'big')
    head = sign << 15 | (e - 0x2FE) << 4 | b[6] & 0x0F
    if b[1] == b[2] == b[3] == b[4] == b[5]:
        return bytes([head >> 8 | 0x40, head & 0xFF, b[5], b[0]])
    return bytes([head >> 8 | 0x20, head & 0xFF, b[5], b[4], b[3], b[2], b[1], b[0]])


def dec_dbl(data, pos):
    (f,), _ = take(data, pos, 1)
    if f == 0x60:
        b, end = take(data, pos + 1, 8)
        return int.from_bytes(b, 'big'), end
    mark = f & 0x60
    if mark == 0:
        if f & 0x7F > 4:
            raise Refused(f)
        return (f >> 7) << 63 | CONSTANTS[f & 0x7F], pos + 1
    if mark == 0x60:
        raise Refused(f)
    n = 3 if mark == 0x40 else 7
    rest, end = take(data, pos + 1, n)
    head = (f & ~0x60) << 8 | rest[0]
    e = (head >> 4 & 0x1FF) + 0x2FE
    b = [0] * 8
    b[7] = (head >> 15) << 7 | e >> 4
    b[6] = (e & 0x0F) << 4 | head & 0x0F
    if n == 3:
        b[1] = b[2] = b[3] = b[4] = b[5] = rest[1]
        b[0] = rest[2]
    else:
        b[5], b[4], b[3], b[2], b[1], b[0] = rest[1:7]
    return int.from_bytes(bytes(b), 'little'), end


# ---- reals of other machines (IEEE values as their bits) ----------------------------------------
# The float and double formats that representation bytes 4 and 5 name: 0 IEEE (in the file's
# byte order), 1 VAX F and D (sign, 8-bit exponent biased 129 for 1.f, fraction of 23 or 55 bits;
# 16-bit words most significant first, each word little-endian), 2 IBM-style hexadecimal (sign,
# 7-bit exponent of 16 biased 64, fraction of 24 or 56 bits without hidden bit and with a non-zero
# first hexadecimal digit, most significant byte first). Only exact conversions are made: a
# value the target format cannot hold exactly is refused, so that a reader converting back must
# give the IEEE value itself.


def ieee_parts(bits, n):
    """(sign, E, M) of a normal IEEE value = M * 2**(E - p), M holding p + 1 bits (p the fraction
    width); E None for +0."""
    p = 52 if n == 8 else 23
    width = 11 if n == 8 else 8
    sign = bits >> (8 * n - 1)
    e = bits >> p & ((1 << width) - 1)
    f = bits & ((1 << p) - 1)
    if e == 0 and f == 0:
        assert not sign, 'minus zero has no VAX or IBM form'
        return 0, None, 0
    assert 0 < e < (1 << width) - 1, 'only normal numbers convert'
    return sign, e - ((1 << (width - 1)) - 1), 1 << p | f


def real_to_file(bits, n, fmt, big):
    """The n bytes of an IEEE value (its bits) in float or double format fmt."""
    if fmt == 0:
        return bits.to_bytes(n, 'big' if big else 'little')
    p = 52 if n == 8 else 23
    sign, e, m = ieee_parts(bits, n)
    if fmt == 1:
        fb = 55 if n == 8 else 23
        v = 0
        if e is not None:
            assert 1 <= e + 129 <= 255, 'outside the VAX range'
            v = sign << (8 * n - 1) | (e + 129) << fb | (m - (1 << p)) << (fb - p)
        words = [v >> (8 * n - 16 * (w + 1)) & 0xFFFF for w in range(n // 2)]
        return b''.join(w.to_bytes(2, 'little') for w in words)
    assert fmt == 2, fmt
    fb = 56 if n == 8 else 24
    v = 0
    if e is not None:
        x = e // 4 + 1  # value / 16**x lies in [1/16, 1)
        shift = e - p + fb - 4 * x
        f = m << shift if shift >= 0 else m >> -shift
        assert shift >= 0 or m & ((1 << -shift) - 1) == 0, 'too many digits for the IBM form'
        assert 1 <= x + 64 <= 127 and f >> (fb - 4), 'outside the IBM range'
        v = sign << (8 * n - 1) | (x + 64) << fb | f
    return v.to_bytes(n, 'big')


def real_from_file(b, n, fmt, big):
    """The IEEE bits of n bytes in float or double format fmt (exact, else refused)."""
    if fmt == 0:
        return int.from_bytes(b, 'big' if big else 'little')
    p = 52 if n == 8 else 23
    bias = 1023 if n == 8 else 127
    if fmt == 1:
        fb = 55 if n == 8 else 23
        v = 0
        for w in range(n // 2):
            v = v << 16 | int.from_bytes(b[2 * w:2 * w + 2], 'little')
        sign, biased, f = v >> (8 * n - 1), v >> fb & 0xFF, v & ((1 << fb) - 1)
        if biased == 0:
            assert not sign, 'reserved operand'
            return 0
        assert f & ((1 << (fb - p)) - 1) == 0
        return sign << (8 * n - 1) | (biased - 129 + bias) << p | f >> (fb - p)
    fb = 56 if n == 8 else 24
    v = int.from_bytes(b, 'big')
    sign, x, f = v >> (8 * n - 1), (v >> fb & 0x7F) - 64, v & ((1 << fb) - 1)
    if f == 0:
        return 0
    top = f.bit_length() - 1
    e = top + 4 * x - fb
    m = f >> (top - p) if top >= p else f << (p - top)
    assert top < p or f & ((1 << (top - p)) - 1) == 0
    return sign << (8 * n - 1) | (e + bias) << p | (m - (1 << p))


# ---- the representation's character set ---------------------------------------------------------

# A file whose representation names EBCDIC (representation byte 6 is 1) holds its text in EBCDIC.
# The model uses only the characters that every EBCDIC code page places alike (letters, digits,
# space, NUL and the punctuation below), mapped through Python's cp500 codec; cp037 must agree.
EBCDIC_INVARIANT = frozenset(b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'
                             b' +<=>%&*"\'(),_-./:;?\x00')
assert all(bytes([c]).decode('latin-1').encode('cp500') == bytes([c]).decode('latin-1').encode('cp037')
           for c in EBCDIC_INVARIANT)


def to_ebcdic(b):
    assert set(b) <= EBCDIC_INVARIANT, b
    return bytes(b).decode('latin-1').encode('cp500')


def from_ebcdic(b):
    text = bytes(b).decode('cp500').encode('latin-1')
    assert set(text) <= EBCDIC_INVARIANT, b
    return text


# ---- the writer ---------------------------------------------------------------------------------

class Out:
    """An object file being written: its bytes and the log of its fields."""

    def __init__(self, big_endian, compact, compact_doubles):
        self.data = bytearray()
        self.fields = []
        self.big = big_endian
        self.compact = compact
        self.compact_doubles = compact_doubles
        self.current = 0
        self.n_objects = 0
        self.real_formats = None  # (float format, double format): reals written in those formats
        self.to_file_codeset = None  # bytes -> bytes: 8-bit text as the file holds it
        self.to_file_chars = None  # bytes -> bytes: text in the representation's character set
        self.subobject_indexes = []  # (current label, position) of every subobject class index
        self.variable_flags = []  # (current label, position) of every variable object's flag byte
        self.offsets = []  # where each object's data starts

    def pos(self):
        return len(self.data)

    def _put(self, b, line):
        self.fields.append(f'P {self.pos()} {line}')
        self.data += b

    def u8(self, v):
        self._put(bytes([v]), f'u8 {v}')

    def raw16(self, v):
        self._put(struct.pack('>h' if self.big else '<h', v), f'i16 {v}')

    def raw32(self, v):
        self._put(struct.pack('>i' if self.big else '<i', v), f'i32 {v}')

    def f32(self, bits):
        self._real(bits, 4, 'f32')

    def f64(self, bits):
        self._real(bits, 8, 'f64')

    def _real(self, bits, n, op):
        order = 'big' if self.big else 'little'
        if self.real_formats is None:
            b = bits.to_bytes(n, order)
        else:
            b = real_to_file(bits, n, self.real_formats[n == 8], self.big)
        # Logged as the number the file's bytes are in its byte order.
        self._put(b, f'{op} {int.from_bytes(b, order):0{2 * n}X}')

    def chars(self, b):
        """Text as the file's character set holds it: the class table's names, chars, 8-bit and
        UTF-8 string bytes and function names (never the header, external file records or the
        trailer's handles)."""
        return self.to_file_chars(b) if self.to_file_chars else b

    def text8(self, b):
        self.raw(self.chars(self.to_file_codeset(b) if self.to_file_codeset else b))

    def raw(self, b):
        self._put(bytes(b), f'bytes {bytes(b).hex().upper() or "-"}')

    def short(self, v):
        if self.compact:
            self._put(enc_i16(v), f'ci16 {v}')
        else:
            self.raw16(v)

    def int(self, v):
        if self.compact:
            self._put(enc_i32(v), f'ci32 {v}')
        else:
            self.raw32(v)

    def double(self, bits):
        if self.compact_doubles:
            self._put(enc_dbl(bits), f'cdbl {bits:016X}')
        else:
            self.f64(bits)

    def ref(self, r):
        kind, value = r[0], (r[1] if len(r) > 1 else 0)
        if self.compact:
            self._put(enc_ref(kind, value, self.current), f'cref {self.current} {kind} {value}')
        else:
            self.raw32({'null': -1, 'tomb': -2, 'label': value, 'ext': self.n_objects + value}[kind])

    def structure(self, start, what, **values):
        items = ' '.join(f'{k}={text(v)}' for k, v in values.items())
        self.fields.append(f'S {start} {self.pos()} {what} {items}')


def text(v):
    if isinstance(v, (bytes, bytearray)):
        return bytes(v).hex().upper() or '-'
    if isinstance(v, list):
        return ','.join(f'{a}:{b}' for a, b in v) or '-'
    return str(v)


def name16(out, name):
    out.raw16(len(name))
    out.raw(name)


def write_handle(out, h, names=bytes):
    """A handle; names maps its names to the file's form (the class table's are text of the
    file's character set, the trailer's are not)."""
    start = out.pos()
    kind = h['kind']
    out.u8(kind)
    if kind == 5:
        out.int(h['file'])
        out.int(h['sub'])
        out.int(h['version'])
        out.structure(start, 'handle', kind=5, file=h['file'], sub=h['sub'], version=h['version'])
        return
    name16(out, names(h['schema']))
    out.raw32(h['schema_version'])
    name16(out, names(h['class']))
    values = dict(kind=kind, schema=h['schema'], schema_version=h['schema_version'], cls=h['class'])
    if kind in (3, 7):
        name16(out, h['attribute'])
        values['attribute'] = h['attribute']
    if kind in (6, 7):
        out.raw32(h['sub'])
        values['sub'] = h['sub']
    out.structure(start, 'handle', **values)


def write_value(out, scene, atype, extra, v):
    """One element of an attribute of the given type."""
    if atype == 'char':
        out.u8(out.chars(bytes([v]))[0])
    elif atype in ('logical', 'byte'):
        out.u8(v)
    elif atype == 'short':
        out.short(v)
    elif atype == 'int':
        out.int(v)
    elif atype == 'float':
        out.f32(v)
    elif atype == 'double':
        out.double(v)
    elif atype == 'date':
        out.raw16(v[0])
        out.raw(bytes(v[1:]))
    elif atype in ('pointer', 'tag'):
        out.ref(v)
    elif atype == 'subobject':
        out.subobject_indexes.append((out.current, out.pos()))
        if v is None:
            out.short(-1)
        else:
            out.short(v[0])
            write_data(out, scene, v[0], v[1])
    elif atype == 'function':
        if v is None:
            out.short(0)
        else:
            out.short(len(v))
            out.raw(out.chars(v))
    elif atype == 'filed':
        for kind, x in zip(extra, v):
            (out.short if kind == 'h' else out.int)(x)
    elif atype == 'deref':
        out.variable_flags.append((out.current, out.pos()))
        if v is None:
            out.u8(0)
        elif v[0] == 'array':
            out.u8(1)
            out.int(len(v[1]))
            for element in v[1]:
                write_value(out, scene, extra[0], extra[1] if len(extra) > 1 else None, element)
        elif v[0] == 'string':
            out.u8(3)
            out.int(len(v[1]))
            out.text8(v[1])
        else:
            assert v[0] == 'utf8'
            out.u8(4)
            out.int(len(v[1]))
            out.raw(out.chars(v[1]))
    else:
        raise ValueError(atype)


def write_data(out, scene, class_index, values):
    attributes = scene['classes'][class_index]['attributes']
    assert len(attributes) == len(values), scene['classes'][class_index]['handle']
    for (name, atype, length, extra), value in zip(attributes, values):
        assert len(value) == length, name
        for element in value:
            write_value(out, scene, atype, extra, element)


def write_file(scene, patched=None, prepare=None):
    """The bytes and field log of a scene; patched gives the four late words (found by a first
    pass: R, E, external file table offset, trailer offset) and the object offsets."""
    rep = scene['representation']
    flags = scene['flags']
    if flags & 0x40:
        flags |= 0x10
    compact = bool(flags & 0x4)
    out = Out(rep[0] != 1, compact, compact and rep[2] == 0)
    if prepare:
        prepare(out)
    classes, objects = scene['classes'], scene['objects']
    n, c = len(objects), len(classes)
    out.n_objects = n
    late = patched or {'R': -1, 'E': -1, 'xoff': -1, 'toff': -1, 'offsets': [0] * n}

    # Header through the class count, then the four late words.
    out.raw(b'OM\x01' + bytes(rep))
    version = 6 if flags & 0x10 else 7
    out.raw32(version)
    out.raw32(flags)
    out.raw32(scene['save_time'])
    out.raw32(len(scene['machine']))
    out.raw(scene['machine'])
    out.raw32(len(scene['file_name']))
    out.raw(scene['file_name'])
    out.raw32(n)
    out.raw32(scene['saved_label'])
    out.raw32(0)
    out.raw32(c)
    out.structure(0, 'header', version=version, flags=flags, time=scene['save_time'],
                  machine=scene['machine'], file=scene['file_name'], N=n,
                  saved=scene['saved_label'], root=0, C=c, rep=bytes(rep))
    start = out.pos()
    for key in ('R', 'E', 'xoff', 'toff'):
        out.raw32(late[key])
    out.structure(start, 'patch', R=late['R'], E=late['E'], xoff=late['xoff'], toff=late['toff'])

    if version == 7:
        for k in classes:
            out.raw16(k['super'])
    for k in classes:
        write_handle(out, k['handle'], out.chars)
    counts = [sum(1 for o in objects if o['class'] == i) for i in range(c)]
    for count in counts:
        out.raw32(count)
    for offset in late['offsets']:
        out.raw32(offset)
    tagged = [o for o in objects if classes[o['class']]['tagged']]
    out.raw32(len(tagged))
    for o in tagged:
        out.raw32(o['sub'])

    # Objects, class by class in table order.
    assert [o['class'] for o in objects] == sorted(o['class'] for o in objects)
    offsets = []
    for label, o in enumerate(objects):
        offsets.append(out.pos())
        out.current = label
        write_data(out, scene, o['class'], o['values'])
    out.offsets = offsets
    xoff = out.pos()
    for f in scene['external_files']:
        start = out.pos()
        out.raw32(len(f['name']) + 3)
        out.u8(ord('2'))
        out.raw(f['dm'])
        out.raw(f['name'])
        out.raw32(len(f['user']))
        out.raw(f['user'])
        out.raw32(len(f['history']))
        for t, cookie in f['history']:
            out.raw32(t)
            out.raw32(cookie)
        out.structure(start, 'xfile', dm=f['dm'], name=f['name'], user=f['user'],
                      history=f['history'])
    toff = out.pos()
    for h in scene['trailer']:
        write_handle(out, h)
    found = {'R': len(scene['trailer']), 'E': len(scene['external_files']), 'xoff': xoff,
             'toff': toff, 'offsets': offsets}
    if patched is None:
        return write_file(scene, found, prepare)
    assert found == patched
    return bytes(out.data), out.fields


# ---- the reader ---------------------------------------------------------------------------------

class In:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.big = False
        self.compact = False
        self.compact_doubles = False
        self.current = 0
        self.n_objects = 0
        self.real_formats = None  # (float format, double format) of reals to convert back
        self.from_file_chars = None  # bytes -> bytes: text of the file's character set

    def chars(self, b):
        return self.from_file_chars(b) if self.from_file_chars else b

    def raw(self, n):
        b, self.pos = take(self.data, self.pos, n)
        return b

    def u8(self):
        return self.raw(1)[0]

    def raw16(self):
        return struct.unpack('>h' if self.big else '<h', self.raw(2))[0]

    def raw32(self):
        return struct.unpack('>i' if self.big else '<i', self.raw(4))[0]

    def short(self):
        if not self.compact:
            return self.raw16()
        v, self.pos = dec_i16(self.data, self.pos)
        return v

    def int(self):
        if not self.compact:
            return self.raw32()
        v, self.pos = dec_i32(self.data, self.pos)
        return v

    def real(self, n):
        b = self.raw(n)
        if self.real_formats is None:
            return int.from_bytes(b, 'big' if self.big else 'little')
        return real_from_file(b, n, self.real_formats[n == 8], self.big)

    def double(self):
        if not self.compact_doubles:
            return self.real(8)
        v, self.pos = dec_dbl(self.data, self.pos)
        return v

    def ref(self):
        if self.compact:
            (kind, value), self.pos = dec_ref(self.data, self.pos, self.current)
        else:
            v = self.raw32()
            kind, value = ({-1: ('null', 0), -2: ('tomb', 0)}.get(v) or
                           (('ext', v - self.n_objects) if v >= self.n_objects else ('label', v)))
        return [kind, value] if kind in ('label', 'ext') else [kind]


def read_handle(inp, names=bytes):
    kind = inp.u8()
    if kind == 5:
        return {'kind': 5, 'file': inp.int(), 'sub': inp.int(), 'version': inp.int()}
    if kind not in (2, 3, 6, 7):
        raise ValueError(f'handle kind {kind}')
    h = {'kind': kind, 'schema': names(inp.raw(inp.raw16())), 'schema_version': inp.raw32(),
         'class': names(inp.raw(inp.raw16()))}
    if kind in (3, 7):
        h['attribute'] = inp.raw(inp.raw16())
    if kind in (6, 7):
        h['sub'] = inp.raw32()
    return h


def read_value(inp, classes, atype, extra):
    if atype == 'char':
        return inp.chars(inp.raw(1))[0]
    if atype in ('logical', 'byte'):
        return inp.u8()
    if atype == 'short':
        return inp.short()
    if atype == 'int':
        return inp.int()
    if atype == 'float':
        return inp.real(4)
    if atype == 'double':
        return inp.double()
    if atype == 'date':
        return [inp.raw16()] + list(inp.raw(5))
    if atype in ('pointer', 'tag'):
        return inp.ref()
    if atype == 'subobject':
        index = inp.short()
        if index == -1:
            return None
        return [index, read_data(inp, classes, index)]
    if atype == 'function':
        n = inp.short()
        return inp.chars(inp.raw(n)) if n else None
    if atype == 'filed':
        return [inp.short() if kind == 'h' else inp.int() for kind in extra]
    if atype == 'deref':
        flag = inp.u8()
        if flag == 0:
            return None
        if flag == 1:
            count = inp.int()
            return ['array', [read_value(inp, classes, extra[0], extra[1] if len(extra) > 1 else None)
                              for _ in range(count)]]
        if flag in (3, 4):
            return ['string' if flag == 3 else 'utf8', inp.chars(inp.raw(inp.int()))]
        raise ValueError(f'variable object flag {flag}')
    raise ValueError(atype)


def read_data(inp, classes, class_index):
    return [[read_value(inp, classes, atype, extra) for _ in range(length)]
            for _name, atype, length, extra in classes[class_index]['attributes']]


def read_file(data, layouts, class_names=None, real_formats=False):
    """Decodes a whole object file into a scene. layouts: {class name: attributes}; with class
    handles of kind 5 (no names in the file) class_names gives the name of each class index. With
    real_formats, reals are converted from the formats the representation bytes name (the
    writer's golden files hold IEEE bits whatever those bytes say)."""
    inp = In(data)
    if inp.raw(3) != b'OM\x01':
        raise ValueError('not an object file of format 2 or later')
    rep = list(inp.raw(4))
    inp.big = rep[0] != 1
    if rep[3] == 1:
        inp.from_file_chars = from_ebcdic
    if real_formats:
        inp.real_formats = (rep[1], rep[2])
    version, flags, save_time = inp.raw32(), inp.raw32(), inp.raw32()
    if not 4 <= version <= 7:
        raise ValueError(f'format {version} is not modelled')
    machine = inp.raw(inp.raw32())
    file_name = inp.raw(inp.raw32())
    n, saved_label, root_label, c = inp.raw32(), inp.raw32(), inp.raw32(), inp.raw32()
    assert root_label == 0
    r, e, xoff, toff = inp.raw32(), inp.raw32(), inp.raw32(), inp.raw32()
    inp.compact = bool(flags & 0x4)
    inp.compact_doubles = inp.compact and rep[2] == 0
    inp.n_objects = n
    supers = [inp.raw16() for _ in range(c)] if version == 7 else [None] * c
    handles = [read_handle(inp, inp.chars) for _ in range(c)]
    counts = [inp.raw32() for _ in range(c)]
    offsets = [inp.raw32() for _ in range(n)]
    t = inp.raw32()
    subs = [inp.raw32() for _ in range(t)]
    classes = []
    for i, h in enumerate(handles):
        name = h['class'].decode('latin-1') if 'class' in h else class_names[i]
        classes.append({'handle': h, 'super': supers[i], 'attributes': layouts[name]})
    objects = []
    for i, count in enumerate(counts):
        for _ in range(count):
            label = len(objects)
            assert inp.pos == offsets[label], (label, inp.pos, offsets[label])
            inp.current = label
            objects.append({'class': i, 'values': read_data(inp, classes, i)})
    assert inp.pos == xoff
    files = []
    for _ in range(e):
        length = inp.raw32()
        assert inp.u8() == ord('2')
        f = {'dm': inp.raw(2), 'name': inp.raw(length - 3)}
        f['user'] = inp.raw(inp.raw32())
        f['history'] = [(inp.raw32(), inp.raw32()) for _ in range(inp.raw32())]
        files.append(f)
    assert inp.pos == toff
    trailer = [read_handle(inp) for _ in range(r)]
    assert inp.pos == len(data), 'bytes after the trailer'
    return {'representation': rep, 'flags': flags, 'version': version, 'save_time': save_time,
            'machine': machine, 'file_name': file_name, 'saved_label': saved_label,
            'classes': classes, 'counts': counts, 'sub_file_ids': subs, 'objects': objects,
            'external_files': files, 'trailer': trailer}


# ---- the golden scenes --------------------------------------------------------------------------

def bits_of(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


LAYOUTS = {
    'test_root': [
        ['flag', 'logical', 1, None], ['code', 'char', 4, None], ['raw', 'byte', 3, None],
        ['small', 'short', 3, None], ['numbers', 'int', 6, None], ['ratio', 'float', 1, None],
        ['values', 'double', 10, None], ['when', 'date', 1, None], ['first', 'pointer', 1, None],
        ['others', 'pointer', 4, None], ['buddy', 'tag', 2, None], ['part', 'subobject', 2, None],
        ['name', 'deref', 1, ['char']], ['title', 'deref', 1, ['char']],
        ['list', 'deref', 1, ['int']], ['parts', 'deref', 1, ['subobject']],
        ['names', 'deref', 1, ['deref', ['char']]], ['empty', 'deref', 1, ['double']],
        ['fn', 'function', 2, None], ['qn', 'filed', 1, 'ih'],
    ],
    'test_node': [['value', 'int', 1, None], ['next', 'pointer', 1, None],
                  ['weight', 'double', 1, None], ['mark', 'tag', 1, None]],
    'test_plain': [['code', 'short', 1, None], ['owner', 'pointer', 1, None],
                   ['label', 'deref', 1, ['char']]],
    'test_part': [['x', 'double', 1, None], ['n', 'int', 1, None], ['link', 'pointer', 1, None]],
    'test_base': [], 'OM_tagged_object': [], 'OM_storable_object': [],
}

N_NODES = 70


def external_files():
    """The external file table of the golden scenes: a file with a user string and a save
    history, and one with neither."""
    return [{'dm': b'OM', 'name': b'/parts/other.om', 'user': b'user-7',
             'history': [(1690000000, 0x12345678), (1690000100, -5)]},
            {'dm': b'OM', 'name': b'x', 'user': b'', 'history': []}]


def golden_scene(flags, representation):
    """A root with one attribute of every kind, a chain of nodes whose references reach near and
    far, two untagged objects, subobjects, arrays, strings, external references to objects, a
    class and an attribute of other files, and two external files."""
    format6 = bool(flags & 0x50)

    def cls(name, sub, sup, tagged, schema=b'TEST', version=3):
        return {'handle': {'kind': 6, 'schema': schema, 'schema_version': version,
                           'class': name.encode(), 'sub': sub},
                'super': None if format6 else sup, 'tagged': tagged, 'attributes': LAYOUTS[name]}

    classes = [cls('test_root', 101, 4, True), cls('test_node', 102, 4, True),
               cls('test_plain', 103, 6, False), cls('test_part', 104, -1, False)]
    if not format6:  # the table completed with the ancestors below the root class
        classes += [cls('test_base', 105, 5, False), cls('OM_tagged_object', 21, 6, False, b'OM', 1),
                    cls('OM_storable_object', 20, -1, False, b'OM', 1)]
    first_node, first_plain = 1, 1 + N_NODES
    part = [3, [[bits_of(-2.5)], [-77], [['label', first_plain]]]]
    root = [
        [1], list(b'abcd'), [0, 255, 128], [8191, -8193, -1],
        [-1, 126, 127, -4097, 2**31 - 1, -2**31], [0x3FC00000],
        [0, 1 << 63, bits_of(1.0), bits_of(-0.25), bits_of(3.0), bits_of(0.1), bits_of(1e300),
         0x7FF0000000000123, 1, bits_of(-3.5)],
        [[2024, 0, 31, 23, 59, 58]], [['label', first_node]],
        [['ext', 0], ['null'], ['tomb'], ['ext', 1]],
        [['label', first_node + 5], ['ext', 3]],
        [None, part],
        [['string', b'Hello\x00']], [['utf8', 'Καλημέρα'.encode()]],
        [['array', [1, -2, 300000]]],
        [['array', [part, None]]],
        [['array', [['string', b'ab\x00'], ['utf8', 'é'.encode()], None]]],
        [None],
        [b'OM_hash_identity', None], [[7, -3]],
    ]
    objects = [{'class': 0, 'sub': 5000, 'values': root}]
    for i in range(N_NODES):
        label = first_node + i
        targets = [label + 1, 0, label + 63, label - 64, label + 64, label - 65]
        target = targets[i % len(targets)]
        nxt = ['label', target] if 0 <= target < first_plain + 2 else ['ext', 2]
        mark = ['label', label] if i % 3 else ['null']
        objects.append({'class': 1, 'sub': 6000 + 37 * i,
                        'values': [[i * 1000 - 35000], [nxt], [bits_of(i / 8.0 - 2.0)], [mark]]})
    for i in range(2):
        objects.append({'class': 2, 'values': [[i - 1], [['label', 0]],
                                               [None if i else ['string', b'plain\x00']]]})
    attribute_kind = 3 if flags & 0x40 else 7
    attribute_handle = {'kind': attribute_kind, 'schema': b'TEST', 'schema_version': 3,
                        'class': b'test_node', 'attribute': b'value'}
    if attribute_kind == 7:
        attribute_handle['sub'] = 11
    return {
        'representation': representation, 'flags': flags, 'save_time': 1700000000,
        'machine': b'Intel x86/Windows NT', 'file_name': b'/work/golden.om', 'saved_label': 3,
        'classes': classes, 'objects': objects,
        'external_files': external_files(),
        'trailer': [
            {'kind': 5, 'file': 0, 'sub': 77, 'version': 3},
            {'kind': 6, 'schema': b'OTHER', 'schema_version': 2, 'class': b'other_class', 'sub': 9},
            attribute_handle,
            {'kind': 5, 'file': 1, 'sub': 5000, 'version': 0}],
    }


GOLDEN = {
    'plain': (0x1, [1, 0, 0, 0]),                # raw numbers, little-endian, format 7
    'compact': (0x1 | 0x4 | 0x20, [1, 0, 0, 0]),  # compact numbers and doubles, format 7
    'be6': (0x1 | 0x4 | 0x40, [0, 0, 1, 0]),     # big-endian, non-IEEE doubles (raw), format 6
}


# ---- the reader's golden scenes -----------------------------------------------------------------
# Files for the reader's golden test (test_om_read_golden.cpp): a root object of the library's
# own class OM_root_object, nodes, subobjects and untagged objects of schema "gold" version 4
# (tests/tools/om_golden_model.h), each written as another machine writes it, into
# om_read_golden_<name>.om. "expect NAME" prints what a reading session must find in that file,
# derived from the scene:
#   object LABEL CLASS SUBFILEID|-       one per label
#   offset LABEL POSITION                where each object's data starts
#   subobject-index LABEL POSITION       where each subobject's class index lies
#   variable-flag LABEL POSITION         where each variable object's flag byte lies
#   LABEL/ATTRIBUTE/ELEMENT[/...] VALUE  one per element, nested through subobjects and arrays
# with VALUE one of "i N", "f HEX" and "d HEX" (IEEE bits), "date Y MO D H MI S", "null",
# "tomb", "label L", "stub FILE SUBFILEID" (a pointer to an object of another file), "tag FILE
# SUBFILEID", "class NAME", "attribute CLASS.NAME", "fn NAME", "sub CLASS", "array N",
# "string HEX" and "utf8 HEX" (the text without its terminating zero). The root's save audit is
# not listed (the read adds an entry) and its version is one more than the file's, as a read
# raises it.

GOLD_LAYOUTS = {
    'OM_root_object': [['file_head', 'pointer', 1, None], ['name', 'deref', 1, ['char']],
                       ['save_audit', 'subobject', 1, None], ['next_object_id', 'int', 1, None],
                       ['version', 'short', 1, None], ['read_only', 'logical', 1, None],
                       ['modified', 'logical', 1, None]],
    # The written attributes in the library's flat order (doubles, then pointer-sized slots and
    # function values, then ints, floats and tags, then dates, shorts and bytes).
    'gold_node': [['values', 'double', 10, None], ['fn', 'function', 2, None],
                  ['others', 'pointer', 4, None], ['part', 'subobject', 2, None],
                  ['name', 'deref', 1, ['char']], ['title', 'deref', 1, ['char']],
                  ['list', 'deref', 1, ['int']], ['parts', 'deref', 1, ['subobject']],
                  ['names', 'deref', 1, ['deref', ['char']]], ['empty', 'deref', 1, ['double']],
                  ['first', 'pointer', 1, None], ['ratio', 'float', 2, None],
                  ['numbers', 'int', 6, None], ['buddy', 'tag', 2, None], ['when', 'date', 1, None],
                  ['small', 'short', 3, None], ['code', 'char', 4, None], ['raw', 'byte', 3, None],
                  ['flag', 'logical', 1, None]],
    'gold_part': [['x', 'double', 1, None], ['link', 'pointer', 1, None], ['n', 'int', 1, None]],
    'gold_plain': [['owner', 'pointer', 1, None], ['label', 'deref', 1, ['char']],
                   ['serial', 'int', 1, None]],
    'OM_tagged_object': [], 'OM_storable_object': [], 'OM_methodic_object': [], 'OM_object': [],
    'OM_subobject': [],
}
GOLD_NODES = 70
GOLD_PLAINS = 2


def float_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


# Doubles every representation holds exactly, and IEEE's own extremes for IEEE files (minus zero,
# exponents beyond the compact forms' range, a denormal; no infinities or NaNs, which the object
# checks refuse).
PORTABLE_DOUBLES = [bits_of(x) for x in (0.0, 1.0, -0.25, 3.0, 0.1, 1e30, -1e-30, -3.5, 123456.789,
                                         2.0 ** -100)]
IEEE_DOUBLES = [0, 1 << 63, bits_of(1.0), bits_of(-0.25), bits_of(0.1), bits_of(1e300),
                bits_of(-1e-300), 1, bits_of(-3.5), bits_of(2.5)]
PORTABLE_FLOATS = [float_bits(1.5), float_bits(-1234.5)]
IEEE_FLOATS = [float_bits(1.5), 0xC0490FDB]


def gold_scene(flags, representation, greek=False):
    """The scene of one reader golden file; greek gives the nodes' names Greek text of code page
    1253 (as the reading session holds it)."""
    ieee = representation[1] == 0 and representation[2] == 0
    ebcdic = representation[3] == 1  # its text only of characters every EBCDIC code page holds
    doubles = IEEE_DOUBLES if ieee else PORTABLE_DOUBLES
    floats = IEEE_FLOATS if ieee else PORTABLE_FLOATS

    def cls(name, sup, tagged, sub=0, schema=b'gold', version=4):
        return {'handle': {'kind': 6, 'schema': schema, 'schema_version': version,
                           'class': name.encode(), 'sub': sub},
                'super': sup, 'tagged': tagged, 'attributes': GOLD_LAYOUTS[name]}

    classes = [cls('OM_root_object', 4, True, 55, b'OM', 1), cls('gold_node', 4, True),
               cls('gold_plain', 5, False), cls('gold_part', 8, False),
               cls('OM_tagged_object', 5, False, 5, b'OM', 1),
               cls('OM_storable_object', 6, False, 3, b'OM', 1),
               cls('OM_methodic_object', 7, False, 255, b'OM', 1),
               cls('OM_object', -1, False, 2, b'OM', 1), cls('OM_subobject', 6, False, 253, b'OM', 1)]
    first_node, first_plain = 1, 1 + GOLD_NODES
    last = first_plain + GOLD_PLAINS - 1
    names = ['Καλημέρα κόσμε', '«Ωμέγα» ‘ά’', 'ΆΈΉ ϊΰ'] if greek else ['Hello', 'node', '']

    def part(x, link, n):
        return [3, [[x], [link], [n]]]

    objects = [{'class': 0, 'sub': 1, 'values': [
        [['label', first_node]], [['string', b'golden root\x00']], [None], [9000], [2], [0], [0]]}]
    for i in range(GOLD_NODES):
        label = first_node + i
        targets = [label + 1, 0, label + 63, label - 64, label + 64, label - 65]
        target = targets[i % len(targets)]
        near = ['label', target] if 0 <= target <= last else ['ext', 0]
        text = names[i % len(names)]
        name = ['string', text.encode('cp1253') + b'\x00'] if greek else ['string', text.encode() + b'\x00']
        if i == 0:
            values = [
                doubles, [b'gold_identity', None], [['ext', 0], ['null'], ['tomb'], ['ext', 1]],
                [None, part(doubles[3], ['label', 5], -77)], [name],
                [['utf8', b'Kalimera (UTF-8)' if ebcdic else 'Καλημέρα'.encode()]], [['array', [1, -2, 300000]]],
                [['array', [part(doubles[4], ['label', first_plain], 8), None]]],
                [['array', [['string', b'ab\x00'], None, ['string', b'\x00']]]], [['array', []]],
                [['label', first_plain]], floats, [-1, 126, 127, -4097, 2**31 - 1, -2**31],
                [['label', label], ['ext', 3]], [[2024, 1, 29, 23, 59, 58]], [8191, -8193, -1],
                list(b'abcd'), [0, 255, 128], [1]]
        else:
            others = [['ext', 3] if i % 5 == 0 else ['null'], ['ext', 2] if i == 3 else ['null'],
                      ['null'], ['null']]
            values = [
                doubles[i % 10:] + doubles[:i % 10], [None, b'gold_other'] if i % 2 else [None, None],
                others, [part(bits_of(i / 8.0), near, i) if i % 4 == 1 else None, None], [name],
                [None], [['array', [i, -i]]], [None], [None], [None],
                [['label', first_plain + 1] if i == 1 else near], [floats[1], floats[0]],
                [i * 1000 - 35000, i, -i, 0, 1, 2],
                [['label', target] if 0 <= target <= last and target < first_plain else ['null'],
                 ['null']],
                [[2000 + i, i % 12, 1 + i % 28, i % 24, i % 60, 0]], [i, -i, 0],
                list(b'node'), [i, 0, 255 - i], [i % 2]]
        objects.append({'class': 1, 'sub': 6000 + 37 * i, 'values': values})
    objects.append({'class': 2, 'values': [[['label', 0]], [['string', b'plain\x00']], [first_plain]]})
    objects.append({'class': 2, 'values': [[['label', 5]], [None], [first_plain + 1]]})
    return {
        'representation': representation, 'flags': flags, 'save_time': 1700000000,
        'machine': b'Intel x86/Windows NT', 'file_name': b'/work/gold.om', 'saved_label': 1,
        'classes': classes, 'objects': objects,
        'external_files': external_files(),
        'trailer': [
            {'kind': 5, 'file': 0, 'sub': 77, 'version': 3},
            {'kind': 6, 'schema': b'gold', 'schema_version': 4, 'class': b'gold_plain', 'sub': 0},
            {'kind': 7, 'schema': b'gold', 'schema_version': 4, 'class': b'gold_node',
             'attribute': b'numbers', 'sub': 11},
            {'kind': 5, 'file': 1, 'sub': 5000, 'version': 0},
            # a class of a schema the reading process lacks, referred to by nothing: its value is
            # NULL (a referred one would be looked for in a schema transmit file)
            {'kind': 6, 'schema': b'OTHER', 'schema_version': 2, 'class': b'other_class', 'sub': 9}],
    }


def greek_to_file(b):
    """Code page 1253 text as ISO 8859-7 (1987) holds it: characters it lacks become spaces."""
    out = bytearray()
    for c in b:
        try:
            ch = bytes([c]).decode('cp1253')
            e = ch.encode('iso8859_7')
            out += b' ' if e[0] in (0xA4, 0xA5, 0xAA) else e  # added to the set after 1987
        except UnicodeError:
            out += b' '
    return bytes(out)


# name: (write flags, representation bytes, Greek code-set pair)
READER_GOLDEN = {
    'le': (0x1, [1, 0, 0, 0], False),               # as this machine writes it
    'be': (0x1, [0, 0, 0, 0], False),               # big-endian IEEE: byte order converted
    'compact': (0x1 | 0x4, [1, 0, 0, 0], False),     # compact numbers and doubles
    'vax': (0x1 | 0x4, [1, 1, 1, 0], False),         # compact, VAX F and D reals written raw
    'ibm': (0x1 | 0x4, [0, 2, 2, 0], False),         # compact, big-endian, IBM-style reals raw
    'greek': (0x1 | 0x20, [1, 0, 0, 0], True),       # 8-bit text converted to ISO 8859-7
    'ebcdic': (0x1, [1, 0, 0, 1], False),            # text of the class table, chars, strings and
                                                     # function names in EBCDIC
}


def write_reader_golden(name):
    flags, representation, greek = READER_GOLDEN[name]
    scene = gold_scene(flags, representation, greek)
    real_formats = (representation[1], representation[2])

    outs = []

    def prepare(out):
        out.real_formats = real_formats
        if greek:
            out.to_file_codeset = greek_to_file
        if representation[3] == 1:
            out.to_file_chars = to_ebcdic
        outs.append(out)

    data, fields = write_file(scene, prepare=prepare)
    where = [f'offset {label} {p}' for label, p in enumerate(outs[-1].offsets)]
    where += [f'subobject-index {label} {p}' for label, p in outs[-1].subobject_indexes]
    where += [f'variable-flag {label} {p}' for label, p in outs[-1].variable_flags]
    got = read_file(data, GOLD_LAYOUTS, real_formats=True)
    on_file = {'string': greek_to_file} if greek else {}
    assert got['objects'] == [{'class': o['class'], 'values': norm(file_form(o['values'], on_file))}
                              for o in scene['objects']]
    assert got['trailer'] == scene['trailer'] and got['external_files'] == scene['external_files']
    return data, fields, expected_lines(scene) + '\n'.join(where) + '\n'


def file_form(v, on_file):
    """Scene values with 8-bit text as the file holds it."""
    if isinstance(v, list):
        if len(v) == 2 and v[0] == 'string' and isinstance(v[1], bytes) and 'string' in on_file:
            return ['string', on_file['string'](v[1])]
        return [file_form(x, on_file) for x in v]
    return v


def expected_lines(scene):
    classes, trailer, files = scene['classes'], scene['trailer'], scene['external_files']

    def name_of(index):
        return classes[index]['handle']['class'].decode()

    def ref(r, tag):
        kind = r[0]
        if kind in ('null', 'tomb'):
            return kind
        if kind == 'label':
            return f'label {r[1]}'
        h = trailer[r[1]]
        if h['kind'] == 5:
            return f"{'tag' if tag else 'stub'} {files[h['file']]['name'].decode()} {h['sub']}"
        if h['kind'] == 6:
            return f"class {h['class'].decode()}" if h['schema'] == b'gold' else 'null'
        return f"attribute {h['class'].decode()}.{h['attribute'].decode()}"

    def element(path, atype, extra, v, lines):
        if atype in ('logical', 'char', 'byte', 'short', 'int'):
            lines.append(f'{path} i {v}')
        elif atype == 'float':
            lines.append(f'{path} f {v:08X}')
        elif atype == 'double':
            lines.append(f'{path} d {v:016X}')
        elif atype == 'date':
            lines.append(f'{path} date ' + ' '.join(str(x) for x in v))
        elif atype in ('pointer', 'tag'):
            lines.append(f'{path} {ref(v, atype == "tag")}')
        elif atype == 'function':
            lines.append(f'{path} ' + ('null' if v is None else f'fn {v.decode()}'))
        elif atype == 'subobject':
            if v is None:
                lines.append(f'{path} null')
            else:
                lines.append(f'{path} sub {name_of(v[0])}')
                attributes(path, classes[v[0]]['attributes'], v[1], lines)
        elif atype == 'deref':
            if v is None:
                lines.append(f'{path} null')
            elif v[0] == 'array':
                lines.append(f'{path} array {len(v[1])}')
                for j, x in enumerate(v[1]):
                    element(f'{path}/{j}', extra[0], extra[1] if len(extra) > 1 else None, x, lines)
            elif v[0] == 'string':
                lines.append(f'{path} string {v[1][:-1].hex().upper()}')
            else:
                lines.append(f'{path} utf8 {v[1].hex().upper()}')
        else:
            raise ValueError(atype)

    def attributes(prefix, layout, values, lines):
        for (attribute, atype, _length, extra), value in zip(layout, values):
            if attribute == 'save_audit':
                continue
            if attribute == 'version':
                value = [value[0] + 1]
            for k, v in enumerate(value):
                element(f'{prefix}/{attribute}/{k}', atype, extra, v, lines)

    lines = []
    for label, o in enumerate(scene['objects']):
        c = classes[o['class']]
        lines.append(f"object {label} {name_of(o['class'])} {o['sub'] if c['tagged'] else '-'}")
    for label, o in enumerate(scene['objects']):
        attributes(str(label), classes[o['class']]['attributes'], o['values'], lines)
    return '\n'.join(lines) + '\n'


def check_round_trip(scene, data):
    got = read_file(data, LAYOUTS)
    flags = scene['flags'] | (0x10 if scene['flags'] & 0x40 else 0)
    assert got['flags'] == flags and got['representation'] == scene['representation']
    assert got['objects'] == [{'class': o['class'], 'values': norm(o['values'])} for o in scene['objects']]
    assert got['sub_file_ids'] == [o['sub'] for o in scene['objects'] if scene['classes'][o['class']]['tagged']]
    assert got['trailer'] == scene['trailer']
    assert [h['handle'] for h in got['classes']] == [k['handle'] for k in scene['classes']]
    assert got['external_files'] == scene['external_files']


def norm(v):
    """A scene value as the reader gives it back (tuples and bytes as lists where it builds
    lists)."""
    if isinstance(v, tuple):
        return [norm(x) for x in v]
    if isinstance(v, list):
        return [norm(x) for x in v]
    return v


# ---- the vectors --------------------------------------------------------------------------------

def vectors():
    rng = random.Random(20240531)
    lines = []
    ints = {0, 1, -1, 126, 127, -2, 4095, 4096, -4096, -4097, 1048575, 1048576, -1048576,
            -1048577, 268435455, 268435456, -268435456, -268435457, 2**31 - 1, -2**31}
    ints |= {rng.getrandbits(32) - 2**31 for _ in range(600)}
    ints |= {rng.getrandbits(rng.randint(1, 31)) * rng.choice((1, -1)) for _ in range(600)}
    for v in sorted(ints):
        lines.append(f'int32 {v} {enc_i32(v).hex().upper()}')
    shorts = {0, 1, -1, 126, 127, -2, 8191, 8192, -8192, -8193, 32767, -32768}
    shorts |= {rng.getrandbits(16) - 2**15 for _ in range(300)}
    for v in sorted(shorts):
        lines.append(f'int16 {v} {enc_i16(v).hex().upper()}')
    currents = [0, 1, 63, 64, 100, 0xFFF, 0x1000 + 63, 0xFFFFF + 64, 0xFFFFFFF, 2**31 - 1]
    for c in currents:
        labels = {0, 1, c, c - 64, c - 65, c + 63, c + 64, 0xFFF, 0x1000, 0xFFFFF, 0x100000,
                  0xFFFFFFF, 0x10000000, 2**31 - 1, rng.getrandbits(31)}
        for label in sorted(x for x in labels if 0 <= x < 2**31):
            lines.append(f'ref {c} label {label} {enc_ref("label", label, c).hex().upper()}')
    for x in (0, 0xFF, 0x100, 0xFFFF, 0x10000, 0xFFFFFF, 0x1000000, 2**31 - 1, 2**32 - 1):
        lines.append(f'ref 0 ext {x} {enc_ref("ext", x, 0).hex().upper()}')
    lines.append(f'ref 5 null 0 {enc_ref("null", 0, 5).hex().upper()}')
    lines.append(f'ref 5 tomb 0 {enc_ref("tomb", 0, 5).hex().upper()}')
    doubles = {bits_of(x) for x in (0.0, 1.0, 2.0, 0.5, 0.25, 3.0, -3.5, 0.1, 1e300, -1e-300,
                                    float('inf'), float('-inf'), 5e-324, 2.2250738585072014e-308,
                                    1.7976931348623157e308, 0.75, 4.0, 0.125, 1.0 / 3)}
    doubles |= {b | 1 << 63 for b in set(doubles)}
    doubles |= {0x7FF8000000000000, 0x7FF0000000000001, 0xFFF4000000000ABC}  # NaN payloads
    for e in (0x2FD, 0x2FE, 0x4FD, 0x4FE):  # around the exponent limits, repeated and not
        doubles |= {e << 52 | 0x0005555555555555, e << 52 | 0x000F123456789ABC}
    doubles |= {rng.getrandbits(64) for _ in range(600)}
    doubles |= {rng.randint(0x2FE, 0x4FD) << 52 | rng.getrandbits(4) << 48 |
                int.from_bytes(bytes([rng.getrandbits(8)]) * 5, 'little') << 8 | rng.getrandbits(8)
                for _ in range(200)}
    for b in sorted(doubles):
        lines.append(f'double {b:016X} {enc_dbl(b).hex().upper()}')
    for form, produced in first_bytes().items():
        bitmap = bytearray(32)
        for b in produced:
            bitmap[b // 8] |= 1 << (b % 8)
        lines.append(f'first {form} {bitmap.hex().upper()}')
    return '\n'.join(lines) + '\n'


def first_bytes():
    """The first bytes each encoder produces, found by encoding a sweep that reaches every field
    pattern of every form; checked against what the decoders accept."""
    i32 = set()
    for lo, hi, step in ((-5000, 5000, 1), (-1048576, 1048576, 4096), (-2**28, 2**28, 2**20)):
        for v in range(lo, hi, step):
            i32.add(enc_i32(v)[0])
    i32 |= {enc_i32(2**31 - 1)[0], enc_i32(-2**31)[0]}
    i16 = {enc_i16(v)[0] for v in range(-2**15, 2**15)}
    ref = {enc_ref('label', v, 100)[0] for v in range(36, 164)}
    for top in (0x1000, 0x100000, 0x10000000):  # every value of the prefix's low four bits
        ref |= {enc_ref('label', v, -1000)[0] for v in range(top >> 8, top, top >> 4)}
    ref |= {enc_ref('label', 2**31 - 1, 0)[0]}
    ref |= {enc_ref('ext', x, 0)[0] for x in (0, 0x100, 0x10000, 0x1000000)}
    ref |= {enc_ref('null', 0, 0)[0], enc_ref('tomb', 0, 0)[0]}
    dbl = set()
    for sign in (0, 1):
        for e in range(0x7FF + 1):
            for low in (0x0001111111111100, 0x0001234567891234):
                dbl.add(enc_dbl(sign << 63 | e << 52 | low)[0])
        for k in CONSTANTS:
            dbl.add(enc_dbl(sign << 63 | k)[0])
    produced = {'int32': i32, 'int16': i16, 'ref': ref, 'double': dbl}
    decoders = {'int32': dec_i32, 'int16': dec_i16, 'ref': lambda d, p: dec_ref(d, p, 0),
                'double': dec_dbl}
    for form, decode in decoders.items():
        accepted = set()
        for b in range(256):
            try:
                decode(bytes([b]) + bytes(8), 0)
                accepted.add(b)
            except Refused:
                pass
        assert accepted == produced[form], form
    return produced


def mismatches(expected, got, path='scene'):
    """The places where got differs from the expected (dicts only as far as expected goes)."""
    if isinstance(expected, dict):
        if not isinstance(got, dict):
            return [f'{path}: expected an object, got {got!r}']
        found = []
        for k, v in expected.items():
            if k not in got:
                found.append(f'{path}.{k}: missing')
            else:
                found += mismatches(v, got[k], f'{path}.{k}')
        return found
    if isinstance(expected, list):
        if not isinstance(got, list) or len(got) != len(expected):
            return [f'{path}: expected {expected!r}, got {got!r}']
        found = []
        for i, (e, g) in enumerate(zip(expected, got)):
            found += mismatches(e, g, f'{path}[{i}]')
        return found
    return [] if expected == got else [f'{path}: expected {expected!r}, got {got!r}']


def main(argv):
    if len(argv) == 5 and argv[1] == 'check':
        with open(argv[2], 'rb') as f:
            data = f.read()
        with open(argv[3]) as f:
            layouts = json.load(f)
        with open(argv[4]) as f:
            expected = json.load(f)
        class_names = expected.get('class_names')
        if 'class_names_from' in expected:
            with open(expected['class_names_from'], 'rb') as f:
                other = read_file(f.read(), layouts)
            class_names = [c['handle']['class'].decode('latin-1') for c in other['classes']]
            expected['class_names'] = class_names
        scene = read_file(data, layouts, class_names)
        names = [c['handle']['class'].decode('latin-1') if 'class' in c['handle'] else expected['class_names'][i]
                 for i, c in enumerate(scene['classes'])]

        def resolve(v):
            if isinstance(v, dict):
                return {k: resolve(x) for k, x in v.items()}
            if isinstance(v, list):
                return [resolve(x) for x in v]
            if isinstance(v, str) and v.startswith('@class:'):
                return names.index(v[7:]) if v[7:] in names else v
            return v
        expected = resolve(expected)
        scene = json.loads(json.dumps(scene, default=lambda b: b.hex()))
        found = mismatches(expected['scene'], scene)
        found += [f'class {n} is in the table' for n in expected.get('classes_absent', []) if n in names]
        for n, sup in expected.get('class_supers', {}).items():
            if n not in names:
                found.append(f'class {n} is not in the table')
                continue
            got = scene['classes'][names.index(n)]['super']
            got = names[got] if got is not None and got >= 0 else None
            if got != sup:
                found.append(f'superclass of {n}: expected {sup}, got {got}')
        for i, t in enumerate(expected.get('first_saves', [])):
            history = scene['external_files'][i]['history'] if i < len(scene['external_files']) else []
            if not history or history[0][0] != t:
                found.append(f'external file {i}: history {history}, expected a first save at {t}')
        for n, h in expected.get('handles', {}).items():
            if n not in names:
                found.append(f'class {n} is not in the table')
            else:
                found += mismatches(h, scene['classes'][names.index(n)]['handle'], f'handle of {n}')
        for line in found:
            print(line)
        print('ok' if not found else f'{len(found)} mismatches')
        return 1 if found else 0
    if len(argv) == 3 and argv[1] == 'expect':
        sys.stdout.write(write_reader_golden(argv[2])[2])
        return 0
    if len(argv) == 4 and argv[1] == 'dump':
        with open(argv[2], 'rb') as f:
            data = f.read()
        with open(argv[3]) as f:
            layouts = json.load(f)
        scene = read_file(data, layouts)
        json.dump(scene, sys.stdout, indent=1, default=lambda b: b.hex())
        print()
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    outdir = argv[1]
    with open(os.path.join(outdir, 'om_compact_vectors.txt'), 'w', newline='\n') as f:
        f.write(vectors())
    for name, (flags, representation) in GOLDEN.items():
        scene = golden_scene(flags, representation)
        data, fields = write_file(scene)
        check_round_trip(scene, data)
        with open(os.path.join(outdir, f'om_golden_{name}.om'), 'wb') as f:
            f.write(data)
        with open(os.path.join(outdir, f'om_golden_{name}.fields'), 'w', newline='\n') as f:
            f.write('\n'.join(fields) + '\n')
    for name in READER_GOLDEN:
        data, _fields, _expect = write_reader_golden(name)
        with open(os.path.join(outdir, f'om_read_golden_{name}.om'), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
