#!/bin/bash
# The terminal front end on a pseudo-terminal played by this script:
# - answering the start-up query as kitty, as a sixel terminal, as xterm, or
#   not at all gives kitty images, sixel bands, or character cells;
# - resized, the screen is cleared and drawn again at once, and once more a
#   moment after the last SIGWINCH (for terminals that lay out late), and no
#   more than that;
# - answers out of range (a cell of 2^31 pixels, a window of 65535) are
#   ignored, and the run still ends at once on SIGTERM.
#
#   bash tests/frontends/terminal/terminal_pty_test.sh path/to/thornwhistle
set -u
BIN=$(readlink -f "${1:?usage: terminal_pty_test.sh path/to/thornwhistle}")

exec /usr/bin/python3 - "$BIN" << 'EOF'
import fcntl, os, pty, select, signal, struct, sys, termios, time

def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

def read_until(fd, marker, seconds):
    """What the program writes until marker (None: until seconds have passed)."""
    data = b""
    end = time.monotonic() + seconds
    while (marker is None or marker not in data) and (left := end - time.monotonic()) > 0:
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                data += os.read(fd, 65536)
            except OSError:
                break
    return data

def read_for(fd, seconds):
    return read_until(fd, None, seconds)

def start(columns, rows, x_px=0, y_px=0):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        for name in ("COLORTERM", "TMUX", "STY", "KITTY_WINDOW_ID", "TERM_PROGRAM"):
            os.environ.pop(name, None)
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, x_px, y_px))
        os.execv(sys.argv[1], [sys.argv[1], "--video=terminal", "--mute", "--speed=4"])
    return pid, fd

def stop(pid, fd, seconds=5):
    """SIGTERM, reading the terminal meanwhile; the exit status, or None
    when the program was still running after `seconds` (it is killed)."""
    os.kill(pid, signal.SIGTERM)
    end = time.monotonic() + seconds
    status = None
    while status is None and time.monotonic() < end:
        read_for(fd, 0.05)
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == 0:
            status = None
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(fd)
    return status

failures = []

# ---- the start-up query ---------------------------------------------------
KITTY, SIXEL = b"\x1b_Ga=T,", b"\x1bP0;1;0q"
CASES = [
    ("kitty", b"\x1b_Gi=31;OK\x1b\\\x1b[?62;c", KITTY),
    ("sixel", b"\x1b[?63;1;2;4;6;9;15;16;22;28c", SIXEL),
    ("xterm", b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", None),
    ("silent", None, None),
]
for name, answer, expected in CASES:
    pid, fd = start(80, 24, 80 * 9, 24 * 18)
    asked = read_until(fd, b"\x1b[c", 3)
    if b"\x1b[c" not in asked:
        failures.append("%s: no DA1 query" % name)
    if answer:
        os.write(fd, answer)
    # Character cells: a frame of them, in a synchronized update.
    out = asked + read_until(fd, b"\x1b[?2026l", 3)
    if expected and expected not in out:
        failures.append("%s: %r not sent" % (name, expected))
    if b"\x1b[?2026l" not in out:
        failures.append("%s: no frame" % name)
    for image in (KITTY, SIXEL):
        if image != expected and image in out:
            failures.append("%s: sent %r" % (name, image))
    stop(pid, fd)

# ---- answers no terminal gives --------------------------------------------
# Out of range, they are ignored: a frame comes, and SIGTERM ends the run
# at once with the terminal restored.
HOSTILE = [
    ("a huge sixel cell", (80, 24, 0, 0), b"\x1b[6;99999;99999t\x1b[?63;4c"),
    ("a cell 2^31 tall", (80, 24, 0, 0), b"\x1b[6;2147483647;1t\x1b[?63;4c"),
    ("a cell 2^31 wide", (80, 24, 0, 0), b"\x1b[6;1;2147483647t\x1b[?62;c"),
    ("1x2 cells of 65535 pixels", (1, 2, 65535, 65535), b"\x1b[?63;4c"),
    ("65535x65535 cells", (65535, 65535, 0, 0), b"\x1b[?62;c"),
]
for name, (columns, rows, x_px, y_px), answer in HOSTILE:
    pid, fd = start(columns, rows, x_px, y_px)
    read_until(fd, b"\x1b[c", 3)
    os.write(fd, answer)
    out = read_until(fd, b"\x1b[?2026l", 5)
    if b"\x1b[?2026l" not in out:
        failures.append("%s: no frame" % name)
    status = stop(pid, fd, 2)
    if status is None:
        failures.append("%s: still running 2 s after SIGTERM" % name)
    elif not (os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM):
        failures.append("%s: ended with status %d, not by SIGTERM" % (name, status))

# ---- resizing -------------------------------------------------------------
pid, fd = start(80, 24)
start_out = read_for(fd, 3)
if start_out.count(b"\x1b[2J") != 1:
    failures.append("one clear at the start, got %d" % start_out.count(b"\x1b[2J"))
# Three resizes in quick succession, as a window manager sends them.
for columns in (100, 110, 120):
    set_size(fd, columns, 40)
    time.sleep(0.02)
after = read_for(fd, 0.15)
settled = read_for(fd, 2)
if after.count(b"\x1b[2J") < 1:
    failures.append("no redraw at once after the resize")
if settled.count(b"\x1b[2J") != 1:
    failures.append("%d redraws after the resizes settled, expected 1" % settled.count(b"\x1b[2J"))
if b"\x1b[40;1H" not in settled:
    failures.append("the later redraw does not fill the new size")
stop(pid, fd)

# ---- a terminal that stops reading --------------------------------------
# Sixel pictures fill the queue of a terminal that has stopped reading; on
# SIGTERM the program drops them, so the bytes that leave the alternate
# screen and show the cursor arrive first, and it ends within 2 s.
pid, fd = start(80, 24, 80 * 9, 24 * 18)
read_until(fd, b"\x1b[c", 3)
os.write(fd, b"\x1b[?63;1;2;4;6;9;15;16;22;28c")
read_until(fd, SIXEL, 3)
time.sleep(3)  # not reading: the pictures pile up
os.kill(pid, signal.SIGTERM)
end = time.monotonic() + 3
status = None
while status is None and time.monotonic() < end:
    time.sleep(0.05)
    done, status = os.waitpid(pid, os.WNOHANG)
    if done == 0:
        status = None
if status is None:
    failures.append("stuck reader: still running 3 s after SIGTERM")
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
elif time.monotonic() - (end - 3) > 2.5:
    failures.append("stuck reader: took more than 2.5 s to end")
left = read_for(fd, 1)
os.close(fd)
if not left.endswith(b"\x1b[?25h\x1b[?1049l"):
    failures.append("stuck reader: the screen was not given back, the last bytes %r" % left[-40:])

for f in failures:
    print("FAIL [pty]:", f)
if failures:
    sys.exit(1)
print("terminal front end on a pseudo-terminal: all checks passed")
EOF
