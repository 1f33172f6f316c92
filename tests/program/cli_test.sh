#!/bin/bash
# The program from the outside: options, exit codes, the headless shots and
# their determinism, and that a run leaves nothing behind.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
start_script_test "$1"

"$bin" --help >help.txt
check "--help exits 0 and shows the usage" grep -q "^Usage: thornwhistle" help.txt
check "--help says how to leave" grep -q "Ctrl+C, or closing the window, ends it" help.txt
check "--version" sh -c "'$bin' --version | grep -q '^thornwhistle [0-9]'"

"$bin" --bogus 2>err.txt >/dev/null
rc=$?
check "a bad option exits 2" test "$rc" -eq 2
check "a bad option is one line naming it" sh -c "test \$(wc -l <err.txt) -eq 1 && grep -q -- --bogus err.txt"

"$bin" --video=none --fast --start-time=25:00:00 2>err.txt
check "a bad value exits 2" test $? -eq 2
check "a bad value names its option" grep -q -- --start-time err.txt

# The window front end comes from its module; without a display it is a clear
# error, and so is a missing module.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin" --video=window 2>err.txt
check "--video=window without a display exits 2" test $? -eq 2
check "... and says why" grep -q "no display" err.txt
# A display that is not there: our one line, none of what SDL's drivers and
# the libraries under them print while they try it.
if [ ! -e /tmp/.X11-unix/X9999 ]; then
    env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=:9999 \
        "$bin" --video=window 2>err.txt
    check "--video=window with a display that is not there exits 2" test $? -eq 2
    check "... with one line on stderr, naming the display" \
        sh -c "test \$(wc -l <err.txt) -eq 1 && grep -q 'cannot open the display (DISPLAY=:9999)' err.txt"
fi
mkdir alone && cp "$bin" alone/
env -u DISPLAY alone/thornwhistle --video=terminal 2>err.txt </dev/null
check "a missing front-end module exits 2" test $? -eq 2
check "... and names the module" grep -q "cannot load thornwhistle-frontends.so" err.txt
rm -rf alone

# A show on the real clock with stderr on a terminal starts with one line
# there on how long it lasts and how to leave; with stderr in a file, or on
# the virtual clock, there is none. The run is ended by SIGINT.
start_lines() {
    python3 - "$bin" "$@" <<'PY'
import os, pty, signal, subprocess, sys, time
master, slave = pty.openpty()
show = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=slave)
os.close(slave)
time.sleep(0.5)
show.send_signal(signal.SIGINT)
show.wait()
out = b""
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
sys.stdout.write(out.decode())
PY
}
start_lines --video=none | tr -d '\r' >start.txt
check "a terminal gets the start line, wrapped at a blank into two" test "$(grep -c . start.txt)" -eq 2
check "... each within 80 columns" sh -c "! awk 'length > 80' start.txt | grep -q ."
check "... saying the show lasts an hour" grep -q "the show lasts an hour" start.txt
check "... that Ctrl+C or closing the window ends it" grep -q "Ctrl+C (or closing the window) ends it" start.txt
check "... and that --fast or --speed=N gets there sooner" grep -q -- "--fast or --speed=N gets there sooner" start.txt
start_lines --video=none --speed=4 | tr -d '\r' >start.txt
check "at --speed=4 too, each line within 80 columns" sh -c "! awk 'length > 80' start.txt | grep -q ."
check "at --speed=4 the line gives the time it takes" grep -q "15 minutes at --speed=4" start.txt
start_lines --video=none --fast --start-time=12:00:00 --keys="20 alt+2" >start.txt
check "on the virtual clock there is no start line" sh -c "! grep -q 'the show lasts' start.txt"
timeout -s INT 0.5 "$bin" --video=none 2>start.txt
check "stderr in a file gets no start line" sh -c "! grep -q 'the show lasts' start.txt"
rm -f start.txt

# The title in mid-pulse and as it ends, twice, bit for bit the same.
for run in 1 2; do
    "$bin" --video=none --fast --start-time=12:00:00 --keys="20 alt+2" \
        --shot=5:a$run.png --shot=end:b$run.png >/dev/null 2>&1
done
check "shots are written" test -s a1.png -a -s b1.png
check "the same run gives the same mid-pulse file" cmp -s a1.png a2.png
check "the same run gives the same end file" cmp -s b1.png b2.png
check "the two moments differ" sh -c "! cmp -s a1.png b1.png"
check "the shot is an indexed PNG" sh -c "head -c 26 a1.png | od -An -tx1 | tr -d ' \n' | grep -q '0000000d4948445200000140000000c80803'"

# --font: a file that is no font is a usage error naming the option and file.
"$bin" --video=none --fast --font=help.txt 2>err.txt >/dev/null
check "--font with no font exits 2" test $? -eq 2
check "... in one line naming the option and the file" \
    sh -c "test \$(wc -l <err.txt) -eq 1 && grep -q -- '--font: help.txt: not a usable font' err.txt"
font=/usr/share/consolefonts/Lat2-VGA8.psf.gz
if [ -f "$font" ]; then
    "$bin" --video=none --fast --start-time=12:00:00 --keys="20 alt+2" --font="$font" \
        --shot=5:font.png >/dev/null 2>&1
    check "a console font draws the title differently" sh -c "test -s font.png && ! cmp -s font.png a1.png"
    rm -f font.png
else
    echo "SKIP: $font is not installed (console-setup-linux); the real font is not tried"
fi

check "nothing but the shots is left behind" test "$(ls | sort | tr '\n' ' ')" = "a1.png a2.png b1.png b2.png err.txt help.txt "
exit $fail
