"""Runs zarv as a user at a terminal would: one answer at a time, each after the program has
asked for it, and each checked against the screen it answers.

The program is started as the end-to-end tests start it (tests/tools/zarv_kit.h, spawn_zarv): in
the C locale, with an empty KVII_ROOT_DIR of its own, its scratch files in the folder it runs in,
and without the settings that change what it reads or shows. An answer is written only when the
program waits for standard input again (it is blocked reading it, or polling it, and nothing
written before is left unread): so every answer belongs to exactly one prompt, and the screens
written since the last answer are that prompt's screen.
"""
import fcntl
import os
import re
import select
import struct
import subprocess
import termios
import time

DROPPED = ("KVII_RVX_REV_HISTORY", "KVII_MDF_DIR", "LANG", "LANGUAGE")
READ, POLL, PPOLL = "0", "7", "271"


class ZarvError(RuntimeError):
    pass


class Zarv:
    """One run of zarv in `workdir`, its standard streams on pipes."""

    def __init__(self, zarv, workdir, timeout=20.0):
        root = os.path.join(workdir, "zarv_root")
        os.makedirs(root, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in DROPPED}
        env.update(LC_ALL="C", KVII_ROOT_DIR=root, KVII_TMP_DIR=workdir)
        self.timeout = timeout
        self.proc = subprocess.Popen([zarv], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=workdir, env=env, bufsize=0)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.screens = b""
        self.answers = []
        self._from = 0          # start of the screens of the prompt not yet answered
        self._segment = None    # those screens, once the program waits

    def _drain(self):
        while True:
            try:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
            except BlockingIOError:
                return
            if not chunk:
                return
            self.screens += chunk

    def _reading(self):
        """True while the program is blocked on its standard input."""
        try:
            with open("/proc/%d/syscall" % self.proc.pid, encoding="ascii") as f:
                call = f.read().split()
        except OSError:
            return False
        if len(call) < 2:
            return False
        return (call[0] == READ and int(call[1], 16) == 0) or call[0] in (POLL, PPOLL)

    def _unread(self):
        got = fcntl.ioctl(self.proc.stdin.fileno(), termios.FIONREAD, b"\0\0\0\0")
        return struct.unpack("i", got)[0]

    def prompt(self):
        """The screens of the prompt the program waits at (None once it has ended)."""
        if self._segment is not None:
            return self._segment
        start = time.time()
        while True:
            self._drain()
            if self.proc.poll() is not None:
                self._drain()
                return None
            if self._unread() == 0 and self._reading():
                time.sleep(0.002)
                if self._unread() == 0 and self._reading():
                    self._drain()
                    self._segment = self.screens[self._from:].decode("latin-1")
                    return self._segment
            if time.time() - start > self.timeout:
                raise ZarvError("zarv neither asks nor ends; last screens:\n" +
                                self.screens[self._from:].decode("latin-1")[-3000:])
            select.select([self.proc.stdout], [], [], 0.005)

    def answer(self, text, expect=None):
        """Answers the prompt waiting with `text`; `expect` (a text or a list of texts) must
        show in that prompt's screens."""
        seg = self.prompt()
        if seg is None:
            raise ZarvError("zarv ended before the answer %r; last screens:\n%s" %
                            (text, self.screens[-3000:].decode("latin-1")))
        for e in ([] if expect is None else [expect] if isinstance(expect, str) else expect):
            if e not in seg:
                raise ZarvError("expected %r before the answer %r; the screens were:\n%s" %
                                (e, text, seg[-3000:]))
        self.proc.stdin.write((text + "\n").encode("latin-1"))
        self.answers.append(text)
        self._from = len(self.screens)
        self._segment = None

    def finish(self):
        """Waits for the end of the run; returns its exit status."""
        seg = self.prompt()
        if seg is not None:
            raise ZarvError("zarv still asks after the last answer:\n" + seg[-3000:])
        self.proc.stdin.close()
        status = self.proc.wait(self.timeout)
        self._drain()
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


ROW = re.compile(r"^ *(\d+)\.[ >](.{50}) (.*)$")


def status_value(screen, item_text):
    """The value shown beside an item of the last status screen in `screen` ('' when the item
    shows none); None when no item has that text."""
    last = screen.rfind("CURRENT STATUS")
    for line in screen[last if last >= 0 else 0:].split("\n"):
        m = ROW.match(line)
        if m and m.group(2).rstrip() == item_text:
            return m.group(3).rstrip()
    return None
