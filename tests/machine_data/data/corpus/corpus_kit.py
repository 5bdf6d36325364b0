"""The pieces every corpus file is made of: a session of zarv that files one machine data file,
the records its answers are meant to produce, and the answers of the screens that recur (menus,
status screens, the word-address format and output code editors, the command selection).

A record is expected from the meaning of an answer, never read back from the program: a format
address answered P is the record of that format's address entry with the text P. Entries that
an answer leaves at the built-in default are not written by filing (a saved file holds only the
entries that differ from the defaults), so such an expectation is dropped when it is made.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "golden"))
import gen_golden  # noqa: E402  (the built-in defaults, the real number texts of a file)

from zdrive import Zarv, ZarvError, status_value  # noqa: E402

DEFAULTS, _METRIC = gen_golden.load_defaults()

# ---- entries of the machine data (the word-address formats, the output codes) -------------------


def fmt_address(k): return ("C", 8 + k)
def fmt_length(k): return ("I", 513 + k)
def fmt_digits(k): return ("I", 138 + k)
def fmt_decimals(k): return ("I", 213 + k)
def fmt_zero(k): return ("I", 288 + k)
def fmt_sign(k): return ("I", 363 + k)
def fmt_point(k): return ("L", 11 + k)
def fmt_trail_required(k): return ("L", 477 + k)
def fmt_trail(k): return ("C", 112 + k)
def fmt_valid(k): return ("I", 878 + k)


def code_text(n): return ("C", 493 + n)
def code_length(n): return ("I", 4073 + n)
def code_valid(n): return ("I", 3473 + n)
def code_type(n): return ("I", 4673 + n)
def code_modality(n): return ("I", 2773 + n)
def code_group(n): return ("I", 2173 + n)
def group_valid(g): return ("I", 3373 + g)


ZERO = {"NONE": 0, "TRAILING": 1, "LEADING": 2, "LEADING AND TRAILING": 3}
SIGN = {"NONE": 0, "PLUS": 1, "PLUS AND MINUS": 2}
CODE_TYPE = {"G CODE": 1, "M CODE": 2, "OTHER": 0}


def value_text(letter, n, value):
    """The value part of the record of entry n as filing writes it, trailing blanks dropped."""
    if letter == "I":
        return str(int(value))
    if letter in "RM":
        return gen_golden.real_text(float(value))
    if letter == "L":
        return "T" if value else "F"
    if letter == "C":
        return (value + " " * gen_golden.c_width(n))[:gen_golden.c_width(n)].rstrip(" ")
    raise ValueError(letter)


def is_default(letter, n, value):
    d = DEFAULTS
    if letter == "I":
        return d.I[n] == int(value)
    if letter == "R":
        return d.R[n] == float(value)
    if letter == "M":
        return d.M[n] == float(value)
    if letter == "L":
        return d.L[n] == bool(value)
    return d.C[n] == (value + " " * gen_golden.c_width(n))[:gen_golden.c_width(n)]


# ---- one session --------------------------------------------------------------------------------

MENU_ROW = re.compile(r"^ *(\d+)\.[ >](.*)$")


class Session:
    """Makes one file: creates it, answers the editors, files it; keeps what each answer is
    meant to write."""

    def __init__(self, zarv, workdir, stem, units, kind, trace=None):
        self.stem, self.units, self.kind = stem, units, kind
        self.z = Zarv(zarv, workdir)
        self.trace = trace
        self.expected = {}      # (letter, n) -> (value text, editor, meaning)
        self.editor = "-"
        self.notes = []         # what the file sets, for the README

    # -- answering ---------------------------------------------------------------------------

    def screen(self):
        seg = self.z.prompt()
        if seg is None:
            raise ZarvError("zarv ended early (%s)" % self.stem)
        return seg

    def ask(self, expect, answer):
        if self.trace:
            self.trace.write(self.screen().replace("\f", "<FF>"))
            self.trace.write("  <<< %s\n" % answer)
        self.z.answer(str(answer), expect)

    def item_number(self, text, nth=1, prefix=False):
        """The number of the item of the screen waiting whose text is `text` (its first 50
        characters, or the text starts with it when `prefix`; the nth such item)."""
        seg = self.screen()
        found = []
        for line in seg.split("\n"):
            m = MENU_ROW.match(line)
            if not m:
                continue
            item = m.group(2)[:50].strip()
            if item == text[:50].strip() or (prefix and item.startswith(text.strip())):
                found.append(int(m.group(1)))
        if len(found) < nth:
            raise ZarvError("no item %r on the screen:\n%s" % (text, seg[-3000:]))
        return found[nth - 1]

    def item_text(self, number):
        """The text of item `number` of the screen waiting (its first 50 characters; the last
        screen shown since the last answer)."""
        found = None
        for line in self.screen().split("\n"):
            m = MENU_ROW.match(line)
            if m and int(m.group(1)) == number:
                found = m.group(2)[:50].strip()
        if found is not None:
            return found
        raise ZarvError("no item %d on the screen:\n%s" % (number, self.screen()[-3000:]))

    def choose(self, text, title=None, nth=1, prefix=False):
        """Chooses the item `text` of the menu or status screen waiting (titled `title`)."""
        self.ask(title, self.item_number(text, nth, prefix))

    def value(self, item):
        """The value the status screen waiting shows beside `item`."""
        v = status_value(self.screen(), item)
        if v is None:
            raise ZarvError("no item %r with a value on the screen:\n%s" % (item,
                                                                            self.screen()[-3000:]))
        return v

    def toggle_to(self, item, shown, most=4):
        """Chooses the toggle `item` until it shows `shown`."""
        for _ in range(most):
            if self.value(item) == shown:
                return
            self.choose(item)
        if self.value(item) != shown:
            raise ZarvError("%r does not come to %r" % (item, shown))

    def text_answer(self, text):
        self.ask("ENTER CHARACTER VALUE", text)

    def number_answer(self, value):
        seg = self.screen()
        if "ENTER NUMERIC VALUE:" not in seg and "ENTER VALUE:" not in seg:
            raise ZarvError("expected a number prompt before %r:\n%s" % (value, seg[-3000:]))
        self.ask(None, value)

    def done(self, title=None):
        """Leaves the screen waiting by its last item, ENTRY COMPLETE."""
        self.choose("ENTRY COMPLETE", title)

    # -- what the answers mean ---------------------------------------------------------------

    def want(self, entry, value, meaning):
        """Entry (letter, n) is meant to hold value after this answer."""
        letter, n = entry
        key = (letter, n)
        if is_default(letter, n, value):
            # back to the built-in default: filing writes no record of the entry. Kept as such
            # only where an earlier answer had set it.
            if key in self.expected:
                self.expected[key] = (None, self.editor, meaning + " (built-in default %s)"
                                      % value_text(letter, n, value))
            return
        self.expected[key] = (value_text(letter, n, value), self.editor, meaning)

    def current(self, entry):
        """What entry (letter, n) holds by the answers so far, as its record's value text."""
        letter, n = entry
        known = self.expected.get((letter, n))
        if known is not None and known[0] is not None:
            return known[0]
        d = DEFAULTS
        return value_text(letter, n, {"I": d.I, "R": d.R, "M": d.M, "L": d.L, "C": d.C}[letter][n])

    def changes(self, entry, value):
        """Whether setting entry to value changes what it holds."""
        return self.current(entry) != value_text(entry[0], entry[1], value)

    def drop(self, entry):
        """An earlier expectation that a later answer changes as its editor describes."""
        self.expected.pop(tuple(entry), None)

    def note(self, text):
        self.notes.append(text)

    # -- the end ------------------------------------------------------------------------------

    def finish(self):
        status = self.z.finish()
        if status != 0:
            raise ZarvError("zarv ended with status %d (%s)" % (status, self.stem))
        return self.z.answers


# ---- recurring screens --------------------------------------------------------------------------


def on_screen(s, texts):
    """The screen waiting shows each of the texts."""
    for t in [texts] if isinstance(texts, str) else texts:
        if t not in s.screen():
            raise ZarvError("expected %r on the screen:\n%s" % (t, s.screen()[-3000:]))


def create(s, name, units):
    """Main menu: CREATE NEW MDFA, the name, the units (1 inch, 2 millimetres)."""
    s.ask("CREATE NEW MDFA", 2)
    s.ask("MDFA TO CREATE?", name)
    s.ask("SELECT THE INPUT DATA TYPE", 1 if units == "inch" else 2)


def edit_menu(s, item):
    s.editor = "-"
    s.choose(item, "GENERATE MDFA   FILE", prefix=True)


def back_to_edit_menu(s, most=200):
    """Confirms every screen and prompt that follows with what it shows (an empty answer) until
    the edit menu shows again."""
    for _ in range(most):
        last = s.screen()[-2500:]
        if "GENERATE MDFA   FILE" in last and "MACHINE TOOL TYPE -" in last:
            return
        s.ask(None, "")
    raise ZarvError("the edit menu does not show again after %d answers" % most)


def save_and_end(s, name):
    """Files the new file, then loads it and files it again as it was loaded, and ends: the
    file kept is what loading and filing keep (the first load writes a new file's undefined
    suppressions, -1, as 0)."""
    edit_menu(s, "FILE/TERMINATE")
    s.choose("SAVE CURRENT MDFA", "FILE/TERMINATE")
    s.choose("TERMINATE EDITING SESSION", "FILE/TERMINATE")
    s.choose("EDIT AN MDFA/MDF", "ZARV VERSION")
    s.ask("MDFA/MDF TO EDIT?", name)
    s.ask("SELECT THE INPUT DATA TYPE", "")
    edit_menu(s, "FILE/TERMINATE")
    s.choose("SAVE CURRENT MDFA", "FILE/TERMINATE")
    s.choose("YES", "NAME ALREADY EXISTS. OVERWRITE?")
    s.choose("TERMINATE EDITING SESSION", "FILE/TERMINATE")
    s.choose("TERMINATE", "ZARV VERSION")


def yes_no(s, title, yes):
    s.choose("YES" if yes else "NO", title)


def yes_no_items(s, rows, what=str.lower):
    """YES/NO toggle items of the current screen: rows of (value, item text, L entry); a value
    None leaves its item. what names the record from the item text."""
    for v, item, l in rows:
        if v is not None:
            s.toggle_to(item, "YES" if v else "NO")
            s.want(("L", l), v, what(item))


def fmt(s, k, title, address=None, digits=None, decimals=None, zero=None, sign=None,
        point=None, trailing=None, what=None):
    """The word-address format editor on format k, titled `title`: sets the fields given and
    leaves. zero and sign are the texts the screen shows ("LEADING", "PLUS AND MINUS", ...);
    trailing is the text of the trailing characters, "" for none."""
    what = what or "format %d" % k
    on_screen(s, [title, "CHARACTER FOR WORD ADDRESS"] if title else "CHARACTER FOR WORD ADDRESS")
    if address is not None:
        s.choose("CHARACTER FOR WORD ADDRESS")
        s.text_answer(address)
        s.want(fmt_address(k), address, what + ": address")
        s.want(fmt_length(k), len(address), what + ": address length")
    if digits is not None:
        s.choose("TOTAL NUMBER OF DIGITS")
        s.number_answer(digits)
        s.want(fmt_digits(k), digits, what + ": digits")
    if decimals is not None:
        s.choose("NUMBER OF DECIMAL PLACES")
        s.number_answer(decimals)
        s.want(fmt_decimals(k), decimals, what + ": decimal places")
    if zero is not None:
        s.choose("ZERO SUPPRESSION")
        s.choose({0: "NO SUPPRESSION", 1: "SUPPRESS TRAILING", 2: "SUPPRESS LEADING",
                  3: "SUPPRESS LEADING AND TRAILING"}[ZERO[zero]], "ZERO SUPPRESSION")
        s.want(fmt_zero(k), ZERO[zero], what + ": zero suppression " + zero)
    if sign is not None:
        s.toggle_to("SIGN SUPPRESSION", sign)
        s.want(fmt_sign(k), SIGN[sign], what + ": sign suppression " + sign)
    if point is not None:
        s.toggle_to("DECIMAL POINT OUTPUT?", "YES" if point else "NO")
        s.want(fmt_point(k), point, what + ": decimal point output")
    if trailing is not None:
        s.choose("TRAILING CHARACTER(S) REQUIRED? (5 MAXIMUM)")
        yes_no(s, "TRAILING CHARACTER(S) REQUIRED?", trailing != "")
        if trailing:
            s.text_answer(trailing)
            s.want(fmt_trail(k), trailing, what + ": trailing characters")
        s.want(fmt_trail_required(k), trailing != "", what + ": trailing characters required")
    s.done(title)


def code_fields(n, fields):
    """The (entry, value) pairs the output code editor writes for the fields of `code`."""
    pairs = []
    if fields.get("text") is not None:
        pairs += [(code_text(n), fields["text"]), (code_length(n), len(fields["text"]))]
    if fields.get("valid") is not None:
        pairs.append((code_valid(n), 1 if fields["valid"] else 0))
    if fields.get("ctype") is not None:
        pairs.append((code_type(n), CODE_TYPE[fields["ctype"]]))
    if fields.get("modal") is not None:
        pairs.append((code_modality(n), 0 if fields["modal"] else 1))
    if fields.get("group") is not None:
        pairs.append((code_group(n), fields["group"]))
    return pairs


def code(s, n, label, text=None, valid=None, ctype=None, modal=None, group=None, what=None,
         ignore=None):
    """The output code editor on code n under `label`: sets the fields given and leaves. ctype
    is "G CODE", "M CODE" or "OTHER". For a code with a minor word selector (`ignore` given),
    a code left not valid is answered with the warning (False) or the ignore (True) item."""
    what = what or "code %d" % n
    on_screen(s, [label, "FUNCTIONAL GROUP"])
    if text is not None:
        s.choose("CODE")
        s.text_answer(text)
        s.want(code_text(n), text, what + ": code text")
        s.want(code_length(n), len(text), what + ": code text length")
    if valid is not None:
        s.toggle_to("VALIDITY", "VALID" if valid else "NOT VALID")
        s.want(code_valid(n), 1 if valid else 0, what + (": valid" if valid else ": not valid"))
    if ctype is not None:
        s.choose("CODE TYPE")
        s.choose(ctype, "CODE TYPE")
        s.want(code_type(n), CODE_TYPE[ctype], what + ": type " + ctype)
    if modal is not None:
        s.toggle_to("MODALITY", "MODAL" if modal else "NOT MODAL")
        s.want(code_modality(n), 0 if modal else 1, what + (": modal" if modal else ": not modal"))
    if group is not None:
        s.choose("FUNCTIONAL GROUP")
        s.number_answer(group)
        s.want(code_group(n), group, what + ": functional group")
    s.done()
    if ignore is not None and "INVALID VOCBAULARY WORD, IGNORE" in s.screen():
        s.choose("INVALID VOCBAULARY WORD, IGNORE" if ignore else
                 "INVALID VOCABULARY WORD, GIVE WARNING")


def word_validity(s, word, state):
    """The validity menu of a vocabulary word: 1 valid, 2 not valid with a warning, 3 not valid
    without one."""
    s.choose({1: "VALID VOCABULARY WORD", 2: "INVALID VOCABULARY WORD, GIVE WARNING",
              3: "INVALID VOCABULARY WORD, NO WARNING"}[state], "VOCABULARY WORD " + word)


COMMANDS = ["AIR", "CHECK", "CLAMP", "COOLNT", "CUTCOM", "CYCLE", "DELAY", "END", "FEDRAT",
            "FINI", "FLUSH", "FROM", "INSERT", "LEADER", "LINTOL", "LOAD", "MACALL", "OPSTOP",
            "PARTNO", "POWER", "RESET", "RETRCT", "REWIND", "ROTATE", "SAFETY", "SELECT", "SEQNO",
            "SET", "SLOWDN", "SPINDL", "STAN", "STOP", "THREAD", "TLSTCK", "TMARK", "TURRET",
            "UNLOAD", "USERCM", "ZERO"]


def commands(s):
    """From the edit menu to the command selection table."""
    edit_menu(s, "POSTPROCESSOR COMMANDS")
    s.choose("POSTPROCESSOR COMMAND SELECTION", "POSTPROCESSOR COMMANDS")


def command(s, word):
    """Runs the editor of a command from the selection table."""
    s.editor = word
    s.ask("POSTPROCESSOR COMMAND SELECTION", COMMANDS.index(word) + 1)


def leave_selection(s):
    """From the command selection table back to the POSTPROCESSOR COMMANDS menu."""
    s.editor = "-"
    s.ask("POSTPROCESSOR COMMAND SELECTION", 40)


def selection_again(s):
    """From the POSTPROCESSOR COMMANDS menu to the command selection table."""
    s.choose("POSTPROCESSOR COMMAND SELECTION", "POSTPROCESSOR COMMANDS")


def end_commands(s):
    leave_selection(s)
    s.choose("ENTRY COMPLETE", "POSTPROCESSOR COMMANDS")
