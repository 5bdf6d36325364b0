#!/usr/bin/env python3
"""Lists the faults of the confirm walk by editor: each entry a confirm changed, with the corpus
files on which it did, and every other fault (a walk that does not leave, a save that failed, a
floor not reached).

Usage: scripts/walk_faults.py [BUILD_DIR | OUTPUT_FILE]
  BUILD_DIR    runs BUILD_DIR/tests/test_confirm_walk (every file, every editor; about a minute and
               a half) in a scratch folder and lists its faults (default: build)
  OUTPUT_FILE  lists the faults of a saved output of that program
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

HEAD = re.compile(r"^(\S+\.mdfa) \(([^)]*)\), (.*?): (.*)$")


def faults(text):
    """(editor, fault line) -> files, from the program's failure messages."""
    found = collections.defaultdict(set)
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = HEAD.match(lines[i])
        i += 1
        if not m:
            continue
        path, _kind, editor, fault = m.groups()
        if fault.startswith("changes entries a confirm may not change:"):
            while i < len(lines) and lines[i].startswith("      ") and not lines[i].startswith("       "):
                found[(editor, "changes " + lines[i].strip())].add(path)
                i += 1
        else:
            found[(editor, fault)].add(path)
    return found


def main():
    arg = sys.argv[1] if len(sys.argv) > 1 else "build"
    if os.path.isdir(arg):
        program = os.path.abspath(os.path.join(arg, "tests", "test_confirm_walk"))
        with tempfile.TemporaryDirectory() as scratch:
            env = dict(os.environ, KVII_TMP_DIR=scratch, LC_ALL="C", KVII_CHECKING_LEVEL="1")
            run = subprocess.run([program, "--gtest_filter=*EveryEditor*"], cwd=scratch, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        text = run.stdout.decode("latin-1")
    else:
        with open(arg, encoding="latin-1") as f:
            text = f.read()
    by_editor = collections.defaultdict(list)
    for (editor, fault), files in faults(text).items():
        by_editor[editor].append((fault, files))
    for editor in sorted(by_editor):
        print("==", editor)
        for fault, files in sorted(by_editor[editor]):
            shown = " ".join(sorted(files)) if len(files) < 6 else "%d files" % len(files)
            print("    %s   [ %s ]" % (fault, shown))
    walked = re.findall(r"^(\S+\.mdfa): (\d+) walks compared", text, re.M)
    print("\n%d files, %d walks compared, %d editors with faults" % (
        len(walked), sum(int(n) for _, n in walked), len(by_editor)))
    return 1 if by_editor else 0


if __name__ == "__main__":
    sys.exit(main())
