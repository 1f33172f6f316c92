#!/bin/bash
# Runs the real program in an SDL window under Xvfb (SDL's dummy audio):
# the title is shown in 4:3 with the DAC's colours, scripted X key events
# reach the show, closing or destroying the window ends the run with exit 0,
# --scale is fitted to the screen, the quit ending's text stays in the window
# until a key, the WindowEvents tests of thornwhistle_tests see X key events
# become the right key texts, the window's icon is the desktop icon, and
# --fullscreen covers the screen, letterboxed, with no window manager, and
# under one (openbox).
# Usage: bash window_test.sh PATH/TO/thornwhistle   (needs xvfb, xdotool,
# x11-apps, x11-utils, openbox, python3)
set -u
. "$(dirname "$(realpath "$0")")/../../check.sh"
# The folder of this script, for the screenshot reader beside it.
export WINDOW_TEST_DIR PYTHONDONTWRITEBYTECODE=1
WINDOW_TEST_DIR=$(dirname "$(realpath "$0")")
BIN=$(realpath "$1")
for tool in Xvfb xdotool xwininfo xdpyinfo xprop openbox "$CONVERT" python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

WORK=$(mktemp -d)
echo "scratch folder: $WORK"
XVFB_PID=""
PID=""
failures=0
cleanup() {
    local status=$?
    [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null
    stop_xvfb
    keep_or_remove "$WORK" $((status != 0 || failures != 0))
}
trap cleanup EXIT

# Xvfb picks a free display number. It keeps its keymap when the last client
# leaves, for the key added in 8.
start_xvfb "$WORK" || { echo "FAIL: Xvfb did not start ($(cat "$WORK/xvfb.log"))"; exit 1; }
export SDL_AUDIODRIVER=dummy
cd "$WORK" || exit 1

# A failure; when the X server no longer answers, nothing after it can be
# judged, so the test stops there.
fail() {
    failures=$((failures + 1))
    if x_answers; then
        echo "FAIL: $*"
    else
        echo "FAIL: $* (the X server no longer answers; stopping here)"
        exit 1
    fi
}

# Starts the show in the window; sets PID and WID. A script's background job
# starts with SIGINT ignored, which the show keeps; 3. needs it caught.
start_show() {
    env --default-signal=INT "$BIN" --video=window "$@" >"$WORK/stdout" 2>"$WORK/stderr" &
    PID=$!
    WID=$(x xdotool search --sync --name '^Thornwhistle$' 2>/dev/null | head -1)
    [ -n "$WID" ] || { fail "no window titled Thornwhistle"; return 1; }
    x xdotool windowfocus --sync "$WID" 2>/dev/null
    return 0
}

# Waits up to $1 seconds for the show to end; sets RC (or 124 when it did not,
# and the show is killed).
wait_end() {
    end_within "$1" "$PID"
    RC=$rc
    PID=""
}

# 1. The title, seen in the window: 960x720 (3x of 320x240 fits 80% of
#    1280x1024), every colour a 6-bit DAC value spread to 0-255
#    (round(c * 255 / 63)) where rows and columns are not blended, and the
#    pulse's blue among them.
if start_show; then
    sleep 3
    x_shot "$WID" "$WORK/title.ppm" || fail "no screenshot of the window"
    python3 - "$WORK/title.ppm" <<'PY' || fail "the title's picture is wrong"
import os, sys
sys.path.insert(0, os.environ["WINDOW_TEST_DIR"])
from read_ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
line = 3 * width
ok = True
if (width, height) != (960, 720):
    print(f"window is {width}x{height}, expected 960x720"); ok = False
dac_levels = {round(c * 255 / 63) for c in range(64)}
def rgb(x, y):
    return tuple(pixels[y * line + 3 * x: y * line + 3 * x + 3])
seen = set()
# Source pixel (sx, sy) fills columns 3sx..3sx+2 and, at 3.6 rows a pixel,
# its middle row lies at round((sy + 0.5) * 3.6).
for sy in range(200):
    y = int((sy + 0.5) * 3.6)
    for sx in range(320):
        seen.add(rgb(3 * sx + 1, y))
bad = [c for c in seen if not all(v in dac_levels for v in c)]
if bad:
    print("colours that no DAC value gives:", bad[:5]); ok = False
if not any(r == 0 and g == 0 and b > 0 for r, g, b in seen):
    print("no pure blue of the pulse in the title"); ok = False
if len(seen) < 3:
    print("the title shows", len(seen), "colours"); ok = False
sys.exit(0 if ok else 1)
PY

    # 2. Keys: the show's other keys do nothing during the title's pulse,
    #    Alt+2 ends the program there with exit 0, well before the title ends.
    for key in ctrl+F1 shift+F1 alt+F1 ctrl+Left ctrl+End alt+7 F7 shift+F12 alt+1 alt+3 2 \
        ctrl+b Escape Return Tab BackSpace Home Next Insert Delete F12 eacute; do
        x xdotool key --clearmodifiers "$key"
    done
    sleep 0.5
    kill -0 "$PID" 2>/dev/null || fail "a key other than Alt+2 ended the title"
    x xdotool key alt+2
    wait_end 3
    [ "$RC" -eq 0 ] || fail "Alt+2 during the pulse: exit $RC, expected 0 within 3 s"
fi

# 3. SIGINT reaches the machine while the window sleeps: the run ends at
#    once with 128 + 2.
if start_show; then
    sleep 0.5
    kill -INT "$PID"
    wait_end 1
    [ "$RC" -eq 130 ] || fail "SIGINT: exit $RC, expected 130 within 1 s"
fi

# 4. Closing the window (the window manager's WM_DELETE_WINDOW) ends the run
#    with exit 0.
if start_show; then
    sleep 0.5
    x python3 - "$WID" <<'PY' || fail "could not send WM_DELETE_WINDOW"
import ctypes, ctypes.util, sys
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]
display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = ClientMessage()
event.type = 33  # ClientMessage
event.window = window
event.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.format = 32
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
PY
    wait_end 3
    [ "$RC" -eq 0 ] || fail "closing the window: exit $RC, expected 0"
fi

# 5. A window the X server destroys (xdotool windowclose, as a window
#    manager may) ends the run like a close: exit 0, and no X error on
#    stderr (which, being a file here, gets nothing at all). Drawn on the CPU
#    and through an SDL renderer (which replaces SDL's first X window).
for renderer in "" software; do
    export SDL_RENDER_DRIVER="$renderer"
    [ -z "$renderer" ] && unset SDL_RENDER_DRIVER
    start_show || continue
    sleep 1
    if ! kill -0 "$PID" 2>/dev/null; then
        fail "the show ended by itself (renderer '$renderer')"
        continue
    fi
    x xdotool windowclose "$WID"
    wait_end 3
    [ "$RC" -eq 0 ] || fail "a window destroyed from outside: exit $RC, expected 0 ('$renderer')"
    [ -s "$WORK/stderr" ] && fail "a window destroyed from outside: stderr has $(head -c 300 "$WORK/stderr")"
done
unset SDL_RENDER_DRIVER

# 6. --scale=5 would be 1600x1200 on a 1280x1024 screen: the window opens at
#    4x, 1280x960, with one line saying so.
if start_show --scale=5; then
    size=$(x xdotool getwindowgeometry --shell "$WID" |
        awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print w "x" h }')
    [ "$size" = "1280x960" ] || fail "--scale=5 on 1280x1024: window $size, expected 1280x960"
    grep -q -- "--scale=5 does not fit the display's usable 1280x1024; the window opens at --scale=4" \
        "$WORK/stderr" || fail "--scale=5 on 1280x1024: no note on stderr ($(cat "$WORK/stderr"))"
    kill -INT "$PID"
    wait_end 1
fi

# 7. The quit ending's text stays in the window, light grey on black, until a
#    key; then it goes to stdout too and the run ends with exit 0. A close
#    lets it go as well. Drawn on the CPU, and through an SDL renderer.
for leave in key close key/software; do
    export SDL_RENDER_DRIVER="${leave#*/}"
    [ "$leave" = "${leave#*/}" ] && unset SDL_RENDER_DRIVER
    start_show --fast --start-time=12:00:00 --keys="60 alt+7" || continue
    sleep 2
    if ! kill -0 "$PID" 2>/dev/null; then
        fail "the quit ending's text did not stay in the window ($leave)"
        continue
    fi
    if [ "$leave" != close ]; then
        x_shot "$WID" "$WORK/quit.ppm" || fail "no screenshot of the window"
        python3 - "$WORK/quit.ppm" <<'PY' || fail "the window does not show the quit ending's text"
import os, sys
sys.path.insert(0, os.environ["WINDOW_TEST_DIR"])
from read_ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
line = 3 * width
counts = {}
for y in range(0, height, 2):
    for x in range(0, width, 2):
        r, g, b = pixels[y * line + 3 * x: y * line + 3 * x + 3]
        counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
total = sum(counts.values())
black = counts.get((0, 0, 0), 0)
grey = counts.get((170, 170, 170), 0)  # DAC entry 7, (42, 42, 42)
# Text on black: mostly black, some glyph pixels in full light grey.
if not (black > total * 0.8 and grey > 50):
    print("colours:", sorted(counts.items(), key=lambda kv: -kv[1])[:5]); sys.exit(1)
PY
        [ -s "$WORK/stdout" ] && fail "the quit ending's text reached stdout before the window let it go"
        x xdotool key --clearmodifiers space
    else
        x xdotool windowclose "$WID"
    fi
    wait_end 3
    [ "$RC" -eq 0 ] || fail "leaving the quit ending's text by $leave: exit $RC, expected 0"
    grep -q . "$WORK/stdout" || fail "the quit ending's text did not go to stdout ($leave)"
done
unset SDL_RENDER_DRIVER

# 8. X key events through the window front end, key by key, in the test
#    binary next to the program. Its table has é, which the US keymap lacks:
#    a keycode without symbols gets eacute/Eacute, as on a keyboard with an
#    é key.
TESTS="$(dirname "$BIN")/thornwhistle_tests"
if [ ! -x "$TESTS" ]; then
    fail "no $TESTS next to the program"
elif ! x python3 - <<'PY'; then
import ctypes, ctypes.util, sys
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                               ctypes.POINTER(ctypes.c_int)]
x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                  ctypes.POINTER(ctypes.c_int)]
x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
x.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
syms = x.XGetKeyboardMapping(display, low.value, high.value - low.value + 1,
                             ctypes.byref(per))
free = [k for k in range(high.value, low.value - 1, -1)
        if not any(syms[(k - low.value) * per.value + i] for i in range(per.value))]
if not free:
    sys.exit("no keycode without symbols")
EACUTE, CAPITAL_EACUTE = 0xE9, 0xC9  # X keysyms, the Latin-1 codes
x.XChangeKeyboardMapping(display, free[0], 2,
                         (ctypes.c_ulong * 2)(EACUTE, CAPITAL_EACUTE), 1)
x.XSync(display, 0)
PY
    fail "could not give the X keymap a key for é"
elif ! THORNWHISTLE_XVFB_DISPLAY="$DISPLAY" timeout -k 1 60 "$TESTS" --gtest_filter='WindowEvents.*' \
    >"$WORK/events" 2>&1; then
    cat "$WORK/events"
    fail "X key events gave the wrong key texts"
elif grep -q SKIPPED "$WORK/events"; then
    cat "$WORK/events"
    fail "the WindowEvents tests were skipped"
fi

# 9. The window's icon (_NET_WM_ICON) is the desktop icon made at build
#    time, pixel for pixel: its 64x64 PNG.
ICON_PNG="$(dirname "$BIN")/dist/icons/64x64/thornwhistle.png"
if start_show; then
    x xprop -id "$WID" -f _NET_WM_ICON 32c ' = $0+\n' _NET_WM_ICON >"$WORK/icon.txt" 2>&1
    "$CONVERT" "$ICON_PNG" -depth 8 "rgb:$WORK/icon.rgb" || fail "cannot read $ICON_PNG"
    python3 - "$WORK/icon.txt" "$WORK/icon.rgb" <<'PY' || fail "the window's icon is not the desktop icon ($(head -c 200 "$WORK/icon.txt"))"
import sys
text = open(sys.argv[1]).read()
if "=" not in text:
    sys.exit(1)
values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
rgb = open(sys.argv[2], "rb").read()
expected = [64, 64] + [0xFF000000 | rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]
                       for i in range(0, len(rgb), 3)]
sys.exit(0 if values == expected else 1)
PY
    kill -INT "$PID"
    wait_end 1
fi

# 10. --fullscreen with no window manager (as from xinit on a kiosk): the
#     window covers the 1280x1024 screen without a border, the 4:3 picture
#     letterboxed in it at 1280x960 (black bars of 32 rows); Alt+Enter gives
#     the 960x720 window back, and takes the screen again.
geometry() { x_geometry "$WID"; }
has_geometry() { [ "$(geometry)" = "$1" ]; }
if start_show --fullscreen; then
    wait_until 3 has_geometry 1280x1024+0+0 || fail "--fullscreen without a window manager: window $(geometry), expected 1280x1024+0+0"
    sleep 2
    x_shot "$WID" "$WORK/fullscreen.ppm" || fail "no screenshot of the fullscreen window"
    python3 - "$WORK/fullscreen.ppm" <<'PY' || fail "the fullscreen picture is not letterboxed 4:3"
import os, sys
sys.path.insert(0, os.environ["WINDOW_TEST_DIR"])
from read_ppm import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
line = 3 * width
rows = [y for y in range(height) if any(pixels[y * line:(y + 1) * line])]
columns = [x for x in range(width)
           if any(pixels[y * line + 3 * x] | pixels[y * line + 3 * x + 1] | pixels[y * line + 3 * x + 2]
                  for y in range(0, height, 2))]
# 320x200 at 4 x 4.8 below a bar of 32 rows: the group name's top at y 20,
# the sequel line's bottom at y 167, the title lit from x 16 to 297.
expected = {"top": 32 + 20 * 4.8, "bottom": 32 + 168 * 4.8 - 1, "left": 16 * 4, "right": 298 * 4 - 1}
got = {"top": rows[0], "bottom": rows[-1], "left": columns[0], "right": columns[-1]} if rows else {}
ok = (width, height) == (1280, 1024) and got and all(abs(got[k] - v) <= 3 for k, v in expected.items())
if not ok:
    print(f"{width}x{height}, lit from", got, "expected", expected)
sys.exit(0 if ok else 1)
PY
    x xdotool windowfocus --sync "$WID" 2>/dev/null
    x xdotool key alt+Return
    wait_until 3 has_geometry 960x720+160+152 || fail "Alt+Enter left fullscreen at $(geometry), expected 960x720+160+152"
    x xdotool key alt+Return
    wait_until 3 has_geometry 1280x1024+0+0 || fail "Alt+Enter again: $(geometry), expected 1280x1024+0+0"
    kill -INT "$PID"
    wait_end 1
fi

# 11. With a window manager (openbox, last, as it stays): --fullscreen is
#     its fullscreen, the whole screen; Alt+Enter gives the 960x720 window back.
has_size() { [ "${1%%+*}" = "$(geometry | cut -d+ -f1)" ]; }
wm_running() { x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
if ! wait_until 10 wm_running; then
    fail "openbox did not start ($(head -c 300 "$WORK/openbox.log"))"
elif start_show --fullscreen; then
    wait_until 3 has_geometry 1280x1024+0+0 || fail "--fullscreen under a window manager: window $(geometry), expected 1280x1024+0+0"
    x xdotool windowfocus --sync "$WID" 2>/dev/null
    x xdotool key alt+Return
    wait_until 3 has_size 960x720 || fail "Alt+Enter under a window manager: window $(geometry), expected 960x720"
    kill -INT "$PID"
    wait_end 1
fi
kill "$WM_PID" 2>/dev/null
wait "$WM_PID" 2>/dev/null

[ "$failures" -eq 0 ] && echo "window test passed"
exit $((failures > 0))
