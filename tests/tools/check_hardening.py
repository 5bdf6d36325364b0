#!/usr/bin/env python3
"""Checks that the program and the shared libraries of a build carry the build's hardening.

Each file named must be
- position-independent: of ELF type DYN (a program linked at a fixed address is EXEC), with no
  relocations of its code (TEXTREL: code compiled for a fixed address);
- bound at start: BIND_NOW, or NOW among the FLAGS_1 (or BIND_NOW among the FLAGS), in its
  dynamic section (linked -z now);
- given a relocation table that is made read-only once loaded: a GNU_RELRO program header
  (linked -z relro);
- stack-protected: __stack_chk_fail among its undefined dynamic symbols (compiled
  -fstack-protector-strong; every one of these files has functions with local arrays).

Usage: check_hardening.py READELF FILE...
Exits 0 when every file has all four, 1 naming each file and what it lacks.
"""
import os
import subprocess
import sys


def readelf(tool, option, path):
    """The output of `readelf -W OPTION PATH`, in the C locale."""
    result = subprocess.run([tool, "-W", option, path], capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C"), check=False)
    if result.returncode != 0:
        raise RuntimeError(f"{tool} {option} {path} failed: {result.stderr.strip()}")
    return result.stdout


def elf_type(header):
    for line in header.splitlines():
        fields = line.split(":", 1)
        if len(fields) == 2 and fields[0].strip() == "Type":
            return fields[1].split()[0]
    return None


def dynamic_entries(dynamic):
    """(tag, value) of each dynamic section entry: '0x... (FLAGS_1) Flags: NOW PIE'."""
    entries = []
    for line in dynamic.splitlines():
        line = line.strip()
        if not line.startswith("0x") or "(" not in line:
            continue
        tag = line[line.index("(") + 1:line.index(")")]
        entries.append((tag, line[line.index(")") + 1:].split()))
    return entries


def undefined_dynamic_symbols(symbols):
    """Names (without version) of the undefined symbols of the dynamic symbol table."""
    names = set()
    for line in symbols.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[0].endswith(":") and fields[6] == "UND":
            names.add(fields[7].split("@")[0])
    return names


def faults(tool, path):
    found = []
    kind = elf_type(readelf(tool, "-h", path))
    if kind != "DYN":
        found.append(f"not position-independent: ELF type {kind}, not DYN")
    entries = dynamic_entries(readelf(tool, "-d", path))
    tags = {tag for tag, _ in entries}
    if "TEXTREL" in tags or any(tag == "FLAGS" and "TEXTREL" in value for tag, value in entries):
        found.append("code with relocations (TEXTREL): not position-independent")
    bound_now = ("BIND_NOW" in tags
                 or any(tag == "FLAGS" and "BIND_NOW" in value for tag, value in entries)
                 or any(tag == "FLAGS_1" and "NOW" in value for tag, value in entries))
    if not bound_now:
        found.append("not bound at start: no BIND_NOW, no FLAGS_1 NOW (linked without -z now)")
    segments = readelf(tool, "-l", path).split()
    if "GNU_RELRO" not in segments:
        found.append("no read-only relocation table: no GNU_RELRO segment "
                     "(linked without -z relro)")
    if "__stack_chk_fail" not in undefined_dynamic_symbols(readelf(tool, "--dyn-syms", path)):
        found.append("no stack protection: __stack_chk_fail is not called "
                     "(compiled without -fstack-protector-strong)")
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    tool, paths = argv[1], argv[2:]
    failed = False
    for path in paths:
        found = faults(tool, path)
        if found:
            failed = True
            for fault in found:
                print(f"{path}: {fault}")
        else:
            print(f"{path}: position-independent, bound at start, RELRO, stack-protected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
