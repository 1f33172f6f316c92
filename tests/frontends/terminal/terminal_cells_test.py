# Character cells as a user sees them in tmux at 80x24, 130x40 and 200x60
# (capture-pane with colours): the words in their colours and places, no
# leftover blocks around them, the big lettering a picture where it has
# room, and the start note on the show's first rows for its first seconds.
#
#   /usr/bin/python3 tests/frontends/terminal/terminal_cells_test.py path/to/thornwhistle
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pane_grid  # noqa: E402

SIZES = [(80, 24), (130, 40), (200, 60)]
BLACK = {None, (0, 0, 0)}
NOTE = ("thornwhistle: the show lasts an hour; Ctrl+C (or closing the window) ends it; "
        "--fast or --speed=N gets there sooner")
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what}" + (f"\n  {detail}" if detail else ""))
    return ok


def block(ch):
    return 0x2580 <= ord(ch) <= 0x259F


class Pane:
    def __init__(self, socket, name, columns, rows):
        self.socket, self.name, self.columns, self.rows = socket, name, columns, rows

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, timeout=10)

    def cells(self):
        out = self.tmux("capture-pane", "-p", "-e", "-N", "-t", self.name).stdout
        rows = pane_grid.parse(out)[: self.rows]
        return [row + [(" ", None, None)] * (self.columns - len(row)) for row in rows]

    def state(self, work):
        """What a failure report needs: whether the program still runs, the
        pane as text and what the program wrote on stderr."""
        status = self.tmux("display-message", "-p", "-t", self.name,
                           "#{?pane_dead,ended with status #{pane_dead_status},running}")
        lines = self.tmux("capture-pane", "-p", "-t", self.name).stdout.splitlines()
        text = "\n".join(f"  {y:2}: {line.rstrip()}" for y, line in enumerate(lines)
                         if line.strip())
        try:
            with open(f"{work}/{self.name}.err", errors="replace") as f:
                err = f.read().strip()
        except OSError:
            err = ""
        return (f"the program: {(status.stdout or status.stderr).strip()}\n"
                f"  stderr: {err or '(nothing)'}\n  the pane's rows that are not blank:\n" + text)


def words_of(rows):
    """Runs of characters that are not blocks: (row, first, end, text, fg, bg)."""
    found = []
    for y, row in enumerate(rows):
        x = 0
        while x < len(row):
            ch = row[x][0]
            if ch == " " or block(ch):
                x += 1
                continue
            start = x
            while x < len(row) and not block(row[x][0]) and not (
                row[x][0] == " " and (x + 1 >= len(row) or row[x + 1][0] == " ")
            ):
                x += 1
            text = "".join(c[0] for c in row[start:x])
            found.append((y, start, x, text, row[start][1], row[start][2]))
    return found


def drawn(cell):
    ch, fg, bg = cell
    return block(ch) or bg not in BLACK


def find(words, text):
    return [w for w in words if w[3] == text]


def wait_for(deadline_s, probe):
    end = time.monotonic() + deadline_s
    while True:
        result = probe()
        if result or time.monotonic() > end:
            return result
        time.sleep(0.2)


def wait_for_each(deadline_s, panes, probe):
    """probe(pane) for every pane in turn until each has given a result or
    the deadline has passed: {pane name: its result or None}. The panes run
    at once, so a slow one does not make the others' moments pass unseen."""
    found = {pane.name: None for pane in panes}
    end = time.monotonic() + deadline_s
    while True:
        for pane in panes:
            if not found[pane.name]:
                found[pane.name] = probe(pane)
        if all(found.values()) or time.monotonic() > end:
            return found
        time.sleep(0.2)


def readable(pane, words, texts):
    for w in words:
        if w[3] in texts:
            bg = w[5] or (0, 0, 0)
            ratio = pane_grid.contrast(w[4] or (229, 229, 229), bg)
            check(f"{pane.name}: {w[3]!r} is readable ({ratio:.2f}:1)", ratio >= 4.5)


def no_leftovers(pane, rows, words, skip_rows=()):
    """No drawn cell beside a word or in the rows just above and below it."""
    for y, first, end, text, fg, bg in words:
        if y in skip_rows:
            continue
        stray = [
            (yy, xx)
            for yy in (y - 1, y, y + 1)
            if 0 <= yy < len(rows) and yy not in skip_rows
            for xx in range(max(first - 2, 0), min(end + 2, pane.columns))
            if drawn(rows[yy][xx]) and not (yy == y and first <= xx < end)
        ]
        check(f"{pane.name}: nothing is left over around {text!r}", not stray,
              f"cells {stray[:6]}")


# Where the show centres its lines, in screen pixels: its pictured words
# on the screen's middle, but for the finale's first line (drawn from x 40,
# 224 wide); the text it prints from the column it centres them at, the
# half rounded to even (a line of 29 characters from text column 6).
PICTURED = {"It's over now.": 152, "Thornwhistle": 160, "We hope you enjoyed.": 160,
            "MossKite Thornwhistle credits:": 160}


def centre_px(text):
    if text in PICTURED:
        return PICTURED[text]
    return (round(21 - len(text) / 2) - 1 + len(text) / 2) * 8


def centred(pane, words, texts):
    width = min(pane.columns, round(pane.rows * 8 / 3))
    for w in words:
        if w[3] in texts:
            where = (pane.columns - width) // 2 + centre_px(w[3]) * width / 320
            off = (w[1] + w[2]) / 2 - where
            check(f"{pane.name}: {w[3]!r} is centred where the show centres it "
                  f"(off by {off:+.1f} columns)", abs(off) <= 1)


def note_rows(pane, rows):
    """The rows at the top that hold the start note, as text."""
    lines = ["".join(c[0] for c in row).rstrip() for row in rows]
    if not lines or not lines[0].startswith("thornwhistle:"):
        return None
    n = 1
    while n < len(lines) and lines[n].startswith("  ") and lines[n].strip():
        n += 1
    return lines[:n]


def main():
    binary = os.path.realpath(sys.argv[1])
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return 77
    work = tempfile.mkdtemp()
    socket = f"thornwhistle-cells-test-{os.getpid()}"
    panes = []

    def start(name, columns, rows, began_ago_s):
        pane = Pane(socket, name, columns, rows)
        began = int(time.time()) - began_ago_s
        command = (f"cd '{os.path.dirname(binary)}' && exec '{binary}' --video=terminal "
                   f"--terminal-graphics=symbols --mute --began-at={began} "
                   f"2>'{work}/{name}.err'")
        made = pane.tmux("new-session", "-d", "-s", name, "-x", str(columns), "-y", str(rows),
                         command)
        check(f"{name}: tmux starts the show", made.returncode == 0, made.stderr.strip())
        panes.append(pane)
        return pane

    def seen(pane, what, rows):
        return check(f"{pane.name}: {what}", rows, "" if rows else pane.state(work))

    # One server for the whole test: by default tmux ends with its last
    # session, and a session asked for while it ends is lost. A pane whose
    # program ends stays, so that a report can say how it ended.
    Pane(socket, "", 0, 0).tmux("start-server", ";", "set-option", "-g", "exit-empty", "off",
                                ";", "set-option", "-g", "remain-on-exit", "on")
    try:
        # The title, a few seconds in, with the start note at the foot.
        titles = [start(f"title{c}x{r}", c, r, 1) for c, r in SIZES]
        for pane in titles:
            rows = wait_for(20, lambda: (lambda r: r if find(words_of(r), "Thornwhistle")
                                         and note_rows(pane, r) else None)(pane.cells()))
            if not seen(pane, "the title and the start note show", rows):
                continue
            with open(f"{work}/{pane.name}.pane", "w") as f:
                f.write(pane.tmux("capture-pane", "-p", "-e", "-t", pane.name).stdout)
            note = note_rows(pane, rows)
            check(f"{pane.name}: the start note fits the width",
                  all(len(line) <= pane.columns for line in note), note)
            check(f"{pane.name}: the start note reads whole",
                  " ".join(line.strip() for line in note) == NOTE, note)
            foot = range(0, len(note))
            words = [w for w in words_of(rows) if w[0] not in foot]
            readable(pane, words, {"MossKite", "presents", "Thornwhistle",
                                   "The sequel to Fernlightfolly"})
            centred(pane, words, {"The sequel to Fernlightfolly", "Thornwhistle"})
            name = find(words, "MossKite")
            picture_rows = {y for y, row in enumerate(rows) for cell in row if drawn(cell)}
            if pane.columns == 80:
                # A font pixel gets 0.8 cells across: the name is words, grey.
                if check(f"{pane.name}: \"MossKite\" is written", name):
                    fg = name[0][4] or (229, 229, 229)
                    check(f"{pane.name}: \"MossKite\" is grey, as its blocks ({fg})",
                          max(fg) - min(fg) <= 24)
                check(f"{pane.name}: no block is drawn", not (picture_rows - set(foot)),
                      sorted(picture_rows))
            else:
                # 1.3 and 2 cells across, 1.6 and 2.4 half-blocks down.
                check(f"{pane.name}: \"MossKite\" stays a picture", not name)
                presents = find(words, "presents")
                above = {y for y in picture_rows if presents and y < presents[0][0] - 1}
                check(f"{pane.name}: the picture fills rows above \"presents\"",
                      len(above) >= 4, sorted(picture_rows))
            no_leftovers(pane, rows, words, set(foot))
        for pane in titles:
            check(f"{pane.name}: the start note is gone after its seconds",
                  wait_for(20, lambda: note_rows(pane, pane.cells()) is None))
            pane.tmux("kill-session", "-t", pane.name)

        # The credits' first page, the countdown's messages (centred) and
        # the finale.
        ends = [start(f"end{c}x{r}", c, r, 3614) for c, r in SIZES]
        credits = wait_for_each(30, ends, lambda pane: (
            lambda r: r if find(words_of(r), "Code:") else None)(pane.cells()))
        for pane in ends:
            rows = credits[pane.name]
            if seen(pane, "the credits' \"Code:\" shows", rows):
                note = note_rows(pane, rows) or []
                foot = set(range(0, len(note)))
                words = [w for w in words_of(rows) if w[0] not in foot]
                readable(pane, words, {"Code:", "MossKite Thornwhistle credits:"})
                centred(pane, words, {"MossKite Thornwhistle credits:"})
                no_leftovers(pane, rows, words, foot)
        messages = [start(f"messages{c}x{r}", c, r, 60) for c, r in SIZES[:2]]
        for pane in messages:

            def message_lines():
                rows = pane.cells()
                words = words_of(rows)
                clock = [w for w in words if re.fullmatch(r"\d+ : \d\d", w[3])]
                below = [w for w in words if clock and w[0] > clock[0][0]]
                return (rows, below) if len(below) >= 2 and note_rows(pane, rows) is None \
                    else None

            found = wait_for(25, message_lines)
            if seen(pane, "a message shows", found):
                rows, words = found
                centred(pane, words, {w[3] for w in words})
                no_leftovers(pane, rows, words)
            pane.tmux("kill-session", "-t", pane.name)
        prompt = "Press almost any key to quit"
        finales = wait_for_each(50, ends, lambda pane: (
            lambda r: r if find(words_of(r), prompt) else None)(pane.cells()))
        for pane in ends:
            rows = finales[pane.name]
            if seen(pane, "the finale's prompt shows", rows):
                with open(f"{work}/{pane.name}.pane", "w") as f:
                    f.write(pane.tmux("capture-pane", "-p", "-e", "-t", pane.name).stdout)
                words = words_of(rows)
                starts = {w[1] for w in words
                          if w[3] in (prompt, "The secret password is:", "PoNdLiLyHeRoNwAtErFoX")}
                check(f"{pane.name}: the finale's three lines start together",
                      len(starts) == 1, starts)
                readable(pane, words, {prompt, "The secret password is:",
                                       "It's over now.", "We hope you enjoyed."})
                centred(pane, words, {"It's over now.", "We hope you enjoyed."})
                no_leftovers(pane, rows, words)
            pane.tmux("kill-session", "-t", pane.name)
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True, timeout=10)
        if failures:
            print(f"kept the scratch folder: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
