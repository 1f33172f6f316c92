#!/bin/bash
# The terminal front end on a pseudo-terminal that is resized: the screen is
# cleared and drawn again at once, and once more a moment after the last
# SIGWINCH (for terminals that lay out late), and no more than that.
#
#   bash tests/terminal_resize_test.sh path/to/thornwhistle
set -u
BIN=$(readlink -f "${1:?usage: terminal_resize_test.sh path/to/thornwhistle}")

exec /usr/bin/python3 - "$BIN" << 'EOF'
import fcntl, os, pty, select, signal, struct, sys, termios, time

def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

def read_for(fd, seconds):
    data = b""
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                data += os.read(fd, 65536)
            except OSError:
                break
    return data

pid, fd = pty.fork()
if pid == 0:
    os.environ["TERM"] = "xterm-256color"
    set_size(0, 80, 24)
    os.execv(sys.argv[1], [sys.argv[1], "--video=terminal", "--mute", "--speed=4"])
failures = []
start = read_for(fd, 3)
if start.count(b"\x1b[2J") != 1:
    failures.append("one clear at the start, got %d" % start.count(b"\x1b[2J"))
# Three resizes in quick succession, as a window manager sends them.
for columns in (100, 110, 120):
    set_size(fd, columns, 40)
    time.sleep(0.02)
after = read_for(fd, 0.15)
settled = read_for(fd, 2)
clears_now, clears_later = after.count(b"\x1b[2J"), settled.count(b"\x1b[2J")
if clears_now < 1:
    failures.append("no redraw at once after the resize")
if clears_later != 1:
    failures.append("%d redraws after the resizes settled, expected 1" % clears_later)
if b"\x1b[40;1H" not in settled:
    failures.append("the later redraw does not fill the new size")
os.kill(pid, signal.SIGTERM)
read_for(fd, 0.5)
os.waitpid(pid, 0)
for f in failures:
    print("FAIL [resize]:", f)
if failures:
    sys.exit(1)
print("terminal resize: all checks passed")
EOF
