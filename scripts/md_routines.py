#!/usr/bin/env python3
"""Prints, for one folder of machine_data/, the Markdown table of the routines whose names come
from the original program (the extern "C" functions named like name_) and the file that defines
each, read from the folder's .cpp files. Used to write the folders' README.md:

    python3 scripts/md_routines.py machine_data/editors
"""
import pathlib
import re
import sys

# A definition starts at the beginning of a line: an optional extern "C", the return type, the
# name ending in '_', its parameters, and the opening brace.
DEFINITION = re.compile(
    r'^(?:extern "C"\s+)?(?:KV_API\s+)?[A-Za-z_][\w:<>*\s]*?\b([a-z][a-z0-9]*_)\s*\(([^;{}]*?)\)\s*(?:noexcept\s*)?\{',
    re.MULTILINE | re.DOTALL)


def routines(folder):
    found = []
    for path in sorted(pathlib.Path(folder).glob('*.cpp')):
        text = path.read_text(encoding='utf-8')
        for m in DEFINITION.finditer(text):
            found.append((m.group(1), path.name))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: md_routines.py FOLDER')
    found = sorted(routines(sys.argv[1]))
    elsewhere = sum(1 for name, file in found if file != name[:-1] + '.cpp')
    print(f'{len(found)} routines, {elsewhere} of them in a file named after another routine or '
          'a concern.\n')
    print('| routine | file |')
    print('| --- | --- |')
    for name, file in found:
        print(f'| `{name}` | {file} |')


if __name__ == '__main__':
    main()
