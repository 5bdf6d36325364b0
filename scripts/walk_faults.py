#!/usr/bin/env python3
"""Lists the faults of the confirm walk and of the answer walk by editor: each entry a confirm
changed, each entry an answer changed that neither it stores nor a rule derives from it, with the
corpus files on which it did and the first walk that showed it, and every other fault (a walk that
does not leave, a save that failed, a floor not reached). Fails (exit status 1) when a walk failed:
a FAILED test, a program that ended with another status than 0, or fewer files walked than the
corpus holds.

Usage: scripts/walk_faults.py [-j JOBS] [--confirm-only | --answer-only] [BUILD_DIR | OUTPUT_FILE...]
  BUILD_DIR    runs BUILD_DIR/tests/test_confirm_walk and BUILD_DIR/tests/test_answer_walk whole
               (KV_WALK=whole: every route and every answer of every corpus file, where the suite
               runs a share of the confirm walk and the answer walk kit's own cases), one process
               a corpus file, JOBS at a time (default: the processors),
               each in a scratch folder, and lists their faults (default: build)
  OUTPUT_FILE  lists the faults of saved outputs of those programs (the files walked are counted
               against the corpus of this tree)
"""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "tests", "machine_data", "data", "corpus")
HEAD = re.compile(r"^(\S+\.mdfa) \(([^)]*)\), (.*?): (.*)$")
WALKED = re.compile(r"^(\S+\.mdfa): (\d+) (walks compared|answer walks)", re.M)
FAILED = re.compile(r"^\[  FAILED  \] (\S+)", re.M)
PROGRAMS = {
    "confirm": ("test_confirm_walk", {"KV_WALK": "whole"}),
    "answer": ("test_answer_walk", {"KV_WALK": "whole"}),
}


def corpus_files():
    """The corpus files as the walks name them: STEM.mdfa and chosen/STEM.mdfa."""
    files = [f for f in os.listdir(CORPUS) if f.endswith(".mdfa")]
    chosen = os.path.join(CORPUS, "chosen")
    files += ["chosen/" + f for f in os.listdir(chosen) if f.endswith(".mdfa")]
    return sorted(files)


def faults(text):
    """(editor, fault) -> {file: first walk}, from the programs' failure messages."""
    found = collections.defaultdict(dict)
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = HEAD.match(lines[i])
        i += 1
        if not m:
            continue
        path, _kind, editor, fault = m.groups()
        listed = []
        if fault.startswith("changes entries a confirm may not change:") or fault.startswith(
                "a toggle brought back leaves entries changed:"):
            head = fault.split(":")[0]
            while i < len(lines) and lines[i].startswith("      ") and not lines[i].startswith("       "):
                listed.append(head + ": " + lines[i].strip())
                i += 1
        else:
            listed.append(fault)
        walk = ""
        while i < len(lines) and lines[i].startswith("    "):
            if lines[i].strip() == "in the walks:" and i + 1 < len(lines):
                walk = lines[i + 1].strip()
            i += 1
        for f in listed:
            found[(editor, f)].setdefault(path, walk)
    return found


def run_one(build, which, param, env_extra):
    program = PROGRAMS[which][0]
    path = os.path.join(os.path.abspath(build), "tests", program)
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, KVII_TMP_DIR=scratch, LC_ALL="C", KVII_CHECKING_LEVEL="1", **env_extra)
        name = param.replace("/", "_").replace(".mdfa", "") if param else ""
        pattern = "*Kit*" if param is None else "*/" + name
        run = subprocess.run([path, "--gtest_filter=" + pattern], cwd=scratch, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    return run.returncode, run.stdout.decode("latin-1")


def run_walks(build, which, jobs):
    """The output of each program, one process a corpus file; the statuses that were not 0."""
    texts, bad = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        todo = {}
        for w in which:
            todo[pool.submit(run_one, build, w, None, PROGRAMS[w][1])] = (w, "its kit")
            for f in corpus_files():
                todo[pool.submit(run_one, build, w, f, PROGRAMS[w][1])] = (w, f)
        for fut in concurrent.futures.as_completed(todo):
            status, text = fut.result()
            texts.append(text)
            if status != 0:
                bad.append("%s on %s ended with status %d" % (PROGRAMS[todo[fut][0]][0], todo[fut][1], status))
    return "\n".join(texts), bad


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--confirm-only", action="store_true")
    ap.add_argument("--answer-only", action="store_true")
    ap.add_argument("inputs", nargs="*", default=["build"])
    args = ap.parse_args()
    which = ["confirm", "answer"]
    if args.confirm_only:
        which = ["confirm"]
    if args.answer_only:
        which = ["answer"]
    bad = []
    if len(args.inputs) == 1 and os.path.isdir(args.inputs[0]):
        text, bad = run_walks(args.inputs[0], which, args.jobs)
    else:
        text = ""
        for name in args.inputs:
            with open(name, encoding="latin-1") as f:
                text += f.read() + "\n"
    by_editor = collections.defaultdict(list)
    for (editor, fault), files in faults(text).items():
        by_editor[editor].append((fault, files))
    for editor in sorted(by_editor):
        print("==", editor)
        for fault, files in sorted(by_editor[editor]):
            shown = " ".join(sorted(files)) if len(files) < 6 else "%d files" % len(files)
            first = sorted(files)[0]
            print("    %s   [ %s ]" % (fault, shown))
            if files[first]:
                print("        e.g. %s: %s" % (first, files[first]))
    corpus = len(corpus_files())
    failed = sorted(set(FAILED.findall(text)))
    status = 0
    for w, label in (("confirm", "walks compared"), ("answer", "answer walks")):
        if w not in which:
            continue
        walked = [(f, int(n)) for f, n, what in WALKED.findall(text) if what == label]
        print("%s walk: %d files of %d, %d %s" % (w, len(set(f for f, _ in walked)), corpus,
                                                 sum(n for _, n in walked), label))
        if len(set(f for f, _ in walked)) < corpus:
            print("  FAILED: fewer files walked than the corpus holds")
            status = 1
    print("%d editors with faults, %d tests FAILED" % (len(by_editor), len(failed)))
    for b in bad:
        print("  " + b)
    if failed or bad or by_editor:
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
