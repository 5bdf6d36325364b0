#!/usr/bin/env python3
"""Reference values of the object manager's hash functions, computed here from their definitions.

  string hash:   h = 0; for each byte c, taken signed (-128..127): h = (h * 27 + c) mod 2^32
  case-blind:    the same over each byte lowered (only A-Z change, as in the C locale), unsigned
  first n bytes: the string hash over at most n bytes
  int hash:      (value * 0x9E3779B7) mod 2^32, the value taken as 32 bits
  double hash:   (high 32 bits XOR low 32 bits of the IEEE double) * 0x9E3779B7 mod 2^32

Prints one case a line:
  s <hex bytes or -> <string hash> <case-blind hash>
  n <hex bytes or -> <n> <hash of the first n bytes>
  i <value> <hash>
  d <hex of the 64 bits> <hash>
"""
import struct

M = 1 << 32
GOLDEN = 0x9E3779B7


def signed(b):
    return b - 256 if b > 127 else b


def hash_string(data):
    h = 0
    for b in data:
        h = (h * 27 + signed(b)) % M
    return h


def hash_string_i(data):
    h = 0
    for b in data:
        lowered = b + 32 if 0x41 <= b <= 0x5A else b
        h = (h * 27 + lowered) % M
    return h


def hex_of(data):
    return data.hex() if data else "-"


STRINGS = [b"", b"a", b"ab", b"AB", b"abc", b"Hello, World", b"OM_class", b"om_CLASS",
           b"\xe9t\xe9", b"\xff\x80\x7f", b"Z" * 40, b"The quick brown fox jumps over the lazy dog",
           bytes(range(1, 256))]
PREFIXES = [(b"abcdef", 0), (b"abcdef", 3), (b"abcdef", 6), (b"abcdef", 100), (b"\xe9\xe9\xe9", 2),
            (b"", 5)]
INTS = [0, 1, -1, 2, 12345, 2147483647, -2147483648, 0x12345678, -99]
DOUBLES = [0.0, -0.0, 1.0, -1.5, 0.1, 1e300, -2.5e-308, float("inf"), float("-inf"), 123456789.0]

lines = []
for s in STRINGS:
    lines.append(f"s {hex_of(s)} {hash_string(s)} {hash_string_i(s)}")
for s, n in PREFIXES:
    lines.append(f"n {hex_of(s)} {n} {hash_string(s[:n])}")
for v in INTS:
    lines.append(f"i {v} {(v % M) * GOLDEN % M}")
for d in DOUBLES:
    bits = struct.unpack("<Q", struct.pack("<d", d))[0]
    folded = (bits >> 32) ^ (bits & 0xFFFFFFFF)
    lines.append(f"d {bits:016x} {folded * GOLDEN % M}")
print("\n".join(lines))
