#!/bin/bash
# The program from the outside: options, exit codes, the headless shots and
# their determinism, and that a run leaves nothing behind.
set -u
. "$(dirname "$(realpath "$0")")/check.sh"
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bin" --help >help.txt
check "--help exits 0 and shows the usage" grep -q "^Usage: thornwhistle" help.txt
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
mkdir alone && cp "$bin" alone/
env -u DISPLAY alone/thornwhistle --video=terminal 2>err.txt </dev/null
check "a missing front-end module exits 2" test $? -eq 2
check "... and names the module" grep -q "cannot load thornwhistle-frontends.so" err.txt
rm -rf alone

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
