#!/bin/bash
# The installed program: `cmake --install` into a prefix that is then moved,
# and the Debian package unpacked, each run from another directory. Both must
# find their message file and front-end module, and show what the build tree
# shows. Then the checkers of the platform on what gets installed: lintian,
# desktop-file-validate, appstreamcli, the man-page check and the completion.
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
bin=$(realpath "$1")
build=$(dirname "$bin")
source_dir=$(realpath "$(dirname "$(realpath "$0")")/../..")
work=$(mktemp -d)
trap 'keep_or_remove "$work" $(($? != 0 || fail != 0))' EXIT

skip() { echo "SKIP: $1"; }

# A fast show with a shot at 23.5 s, when the first message stands; the quit
# key ends it at once afterwards.
shot_of() {  # PROGRAM FILE
    (cd "$work/elsewhere" && "$1" --fast --video=none --start-time=12:00:00 \
        --keys="30 alt+7" --shot=23.5:"$2" >/dev/null 2>&1)
}
mkdir -p "$work/elsewhere"
shot_of "$bin" "$work/from_build.png"
# The same moment with no message to show, to tell that the shots see one.
(cd "$work/elsewhere" && : >qelvo.dat &&
    "$bin" --fast --video=none --start-time=12:00:00 --keys="30 alt+7" \
        --shot=23.5:"$work/no_message.png" >/dev/null 2>&1 && rm qelvo.dat)
differ() { ! cmp -s "$1" "$2"; }
check "the build tree's shot shows a message" differ "$work/from_build.png" "$work/no_message.png"

# The module is found when the terminal front end is asked for: without a
# terminal, the error is about the terminal, not about a missing module.
finds_module() {  # PROGRAM
    (cd "$work/elsewhere" && "$1" --video=terminal </dev/null >/dev/null 2>"$work/err.txt")
    grep -q "must be a terminal" "$work/err.txt"
}

# --- cmake --install into a prefix, then the tree moved elsewhere.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
for f in bin/thornwhistle bin/thornwhistle-messages share/thornwhistle/qelvo.dat \
    lib/thornwhistle/thornwhistle-frontends.so share/man/man6/thornwhistle.6 \
    share/man/man6/thornwhistle-messages.6 share/applications/thornwhistle.desktop \
    share/icons/hicolor/48x48/apps/thornwhistle.png \
    share/icons/hicolor/128x128/apps/thornwhistle.png \
    share/icons/hicolor/256x256/apps/thornwhistle.png \
    share/bash-completion/completions/thornwhistle \
    share/bash-completion/completions/thornwhistle-messages \
    share/doc/thornwhistle/message-file.md share/doc/thornwhistle/examples/messages.txt; do
    check "installed: $f" test -e "$work/prefix/$f"
done
check "installed: the AppStream file" test -n "$(ls "$work"/prefix/share/metainfo/*.metainfo.xml)"
# Every file that thornwhistle(6) lists under FILES is installed where the
# page says: the page of the build tree under its prefix, the package's under /.
# files_listed PAGE: the FILES section's paths, one a line.
files_listed() { sed -n '/^\.SH FILES/,/^\.SH /s/^\.IR* \([^ ,]*\).*/\1/p' "$1" | sed 's/\\-/-/g'; }
lists_recorder() { files_listed "$1" | grep -q '/thornwhistle-recorder\.so$'; }
check_files_listed() {  # WHOSE PAGE PREFIX ROOT
    local f
    check "$1 page lists the recorder module" lists_recorder "$2"
    for f in $(files_listed "$2"); do
        case "$f" in
        "$3"/*) check "$1 page lists $f, which is installed" test -e "$4/${f#"$3"/}" ;;
        esac
    done
}
check "FILES lists each path once" test -z "$(files_listed "$build/dist/thornwhistle.6" | sort | uniq -d)"
# The menu entry's command: the installed program by its full path, so that
# no PATH (root's lacks /usr/games) can keep it from starting.
exec_of() { sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$1"; }
check "the menu entry starts the installed program by its path" \
    test "$(exec_of "$work/prefix/share/applications/thornwhistle.desktop")" = "$work/prefix/bin/thornwhistle"
check_files_listed "the build's" "$build/dist/thornwhistle.6" "$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")" \
    "$work/prefix"
# The icon at every size, and as squares in an SVG: each PNG is exactly the
# SVG's squares at its size, the title's T in warm colours on black.
for size in 16 32 48 64 128 256; do
    check "installed: the ${size}x${size} icon" \
        test -e "$work/prefix/share/icons/hicolor/${size}x${size}/apps/thornwhistle.png"
done
svg=$work/prefix/share/icons/hicolor/scalable/apps/thornwhistle.svg
check "installed: the SVG icon" test -e "$svg"
icons_match_svg() {
    for size in 16 32 48 64 128 256; do
        png=$work/prefix/share/icons/hicolor/${size}x${size}/apps/thornwhistle.png
        "$CONVERT" "$png" -depth 8 "rgb:$work/icon$size.rgb" || return 1
        python3 - "$svg" "$png" "$work/icon$size.rgb" "$size" <<'PY' || return 1
import struct, sys, xml.etree.ElementTree as ET
svg, png, raw, size = sys.argv[1], sys.argv[2], open(sys.argv[3], "rb").read(), int(sys.argv[4])
with open(png, "rb") as f:
    header = f.read(24)
width, height = struct.unpack(">II", header[16:24])
if (width, height) != (size, size):
    sys.exit(f"{png} is {width}x{height}")
root = ET.parse(svg).getroot()
units = int(root.get("viewBox").split()[2])
cells = {}
for rect in root.iter("{http://www.w3.org/2000/svg}rect"):
    x, y = int(rect.get("x", 0)), int(rect.get("y", 0))
    w, h = int(rect.get("width")), int(rect.get("height"))
    colour = bytes.fromhex(rect.get("fill")[1:])
    for cy in range(y, y + h):
        for cx in range(x, x + w):
            cells[(cx, cy)] = colour
px = size // units
warm = lit = 0
for y in range(size):
    for x in range(size):
        got = raw[3 * (y * size + x): 3 * (y * size + x) + 3]
        if got != cells.get((x // px, y // px)):
            sys.exit(f"{size}px: pixel {x},{y} is {got.hex()}, the SVG has {cells.get((x // px, y // px))}")
        lit += got != b"\0\0\0"
        warm += got[0] == 255 and got[2] == 0
if not (warm == lit and lit > size * size // 5):
    sys.exit(f"{size}px: {lit} lit pixels, {warm} of them warm")
PY
    done
}
check "every icon is the SVG's squares, the T in warm colours" icons_match_svg
mv "$work/prefix" "$work/moved"
shot_of "$work/moved/bin/thornwhistle" "$work/installed.png"
check "the moved install shows the build tree's message at 23.5 s" \
    cmp -s "$work/from_build.png" "$work/installed.png"
check "the moved install finds its front-end module" finds_module "$work/moved/bin/thornwhistle"
check "the moved install's version" sh -c "'$work/moved/bin/thornwhistle' --version | grep -q '^thornwhistle [0-9]'"

# --- The Debian package, built and unpacked.
if command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null; then
    version=$("$bin" --version | awk '{print $2}')
    deb=$(sh "$source_dir/tools/make_deb.sh" "$source_dir" "$work/deb" "$version")
    check "the package builds" test -f "$deb"
    check "the package is named thornwhistle_VERSION_ARCH.deb" \
        test "$(basename "$deb")" = "thornwhistle_${version}_$(dpkg --print-architecture).deb"
    recorder_deb=$(dirname "$deb")/thornwhistle-recorder_${version}_$(dpkg --print-architecture).deb
    check "the recorder is a package of its own" test -f "$recorder_deb"
    if [ -f "$deb" ]; then
        dpkg-deb -x "$deb" "$work/unpacked"
        check "the package puts the programs in /usr/games" test -x "$work/unpacked/usr/games/thornwhistle"
        check "the package's menu entry starts /usr/games/thornwhistle" \
            test "$(exec_of "$work/unpacked/usr/share/applications/thornwhistle.desktop")" = /usr/games/thornwhistle
        check "the package's dependencies come from the libraries" \
            sh -c "dpkg-deb -f '$deb' Depends | grep -q 'libsdl2-2.0-0'"
        check "... and pull in no FFmpeg" sh -c "! dpkg-deb -f '$deb' Depends | grep -q 'libav'"
        check "... and it recommends the recorder" \
            sh -c "dpkg-deb -f '$deb' Recommends | grep -q 'thornwhistle-recorder'"
        check "the show alone has no recorder" \
            test -z "$(find "$work/unpacked" -name thornwhistle-recorder.so)"
        (cd "$work/elsewhere" && "$work/unpacked/usr/games/thornwhistle" --fast --video=none \
            --start-time=12:00:00 --record=alone.webm --record-to=1 >/dev/null 2>"$work/err.txt")
        check "--record without it exits 1" test $? -eq 1
        check "... naming the package to install" grep -q "install the package thornwhistle-recorder" \
            "$work/err.txt"
        check "the recorder's package depends on FFmpeg's libraries and the show" \
            sh -c "dpkg-deb -f '$recorder_deb' Depends | grep -q 'libavcodec' &&
                   dpkg-deb -f '$recorder_deb' Depends | grep -q 'thornwhistle (= $version)'"
        dpkg-deb -x "$recorder_deb" "$work/unpacked"
        (cd "$work/elsewhere" && "$work/unpacked/usr/games/thornwhistle" --fast --video=none \
            --start-time=12:00:00 --record=both.opus --record-to=1 >/dev/null 2>&1)
        check "with the recorder installed, --record records" test -s "$work/elsewhere/both.opus"
        zcat "$work/unpacked/usr/share/man/man6/thornwhistle.6.gz" >"$work/package.6"
        check_files_listed "the packages'" "$work/package.6" /usr "$work/unpacked/usr"
        shot_of "$work/unpacked/usr/games/thornwhistle" "$work/unpacked.png"
        check "the unpacked package shows the build tree's message at 23.5 s" \
            cmp -s "$work/from_build.png" "$work/unpacked.png"
        check "the unpacked package finds its front-end module" \
            finds_module "$work/unpacked/usr/games/thornwhistle"
        doc=$work/unpacked/usr/share/doc/thornwhistle
        check "the package has the message file's description" \
            cmp -s "$source_dir/docs/message-file.md" "$doc/message-file.md"
        check "the package has the example source" \
            cmp -s "$source_dir/data/messages.txt" "$doc/examples/messages.txt"
        # The example is a source the program takes as it is.
        (cd "$work/elsewhere" && "$work/unpacked/usr/games/thornwhistle" --fast --video=none \
            --start-time=12:00:00 --keys="30 alt+7" --shot=23.5:"$work/example.png" \
            --messages="$doc/examples/messages.txt" >/dev/null 2>&1)
        check "the example source shows the build tree's message at 23.5 s" \
            cmp -s "$work/from_build.png" "$work/example.png"
        for page in thornwhistle.6 thornwhistle-messages.6; do
            man_text=$(zcat "$work/unpacked/usr/share/man/man6/$page.gz")
            check "$page names the installed description and example" \
                sh -c 'printf "%s" "$1" | grep -q "/usr/share/doc/thornwhistle/message\\\\-file.md" &&
                       printf "%s" "$1" | grep -q "/usr/share/doc/thornwhistle/examples/messages.txt"' \
                _ "$man_text"
        done
        if command -v lintian >/dev/null; then
            lintian --fail-on error,warning "$deb" "$recorder_deb" >"$work/lintian.txt" 2>&1
            check "lintian finds no error or warning" test $? -eq 0
            grep -v "^running with root" "$work/lintian.txt"
        else
            skip "lintian is not installed"
        fi
    fi
else
    skip "debhelper is not installed: no package built"
fi

# --- The platform's own checkers on the installed files.
dist=$build/dist
if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate" desktop-file-validate "$work/moved/share/applications/thornwhistle.desktop"
else
    skip "desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
    # Without a homepage the file names no address, and the check that
    # fetches every address it names has nothing to fetch.
    if [ -z "$(sed -n 's/^THORNWHISTLE_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")" ]; then
        check "the AppStream file names no address without a homepage" \
            sh -c "! grep -q -E 'https?://' '$dist'/*.metainfo.xml"
        check "appstreamcli validate" timeout 120 appstreamcli validate --pedantic "$dist"/*.metainfo.xml
    else
        check "appstreamcli validate" appstreamcli validate --no-net --pedantic "$dist"/*.metainfo.xml
    fi
else
    skip "appstreamcli is not installed"
fi
if command -v man >/dev/null && command -v groff >/dev/null; then
    for page in "$dist"/thornwhistle.6 "$dist"/thornwhistle-messages.6; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        check "man --warnings is silent on $(basename "$page")" test -z "$warnings"
        [ -n "$warnings" ] && echo "$warnings"
    done
else
    skip "man or groff is not installed"
fi
# Every option and setting of --help is in the man page.
for option in $("$bin" --help | grep -o -E '^ +--[a-z-]+' | tr -d ' '); do
    check "the man page lists $option" grep -q -F -- "$(echo "$option" | sed 's/-/\\-/g')" "$dist/thornwhistle.6"
done
for name in $("$bin" --help | grep -o -E 'THORNWHISTLE_[A-Z_]+' | sort -u); do
    check "the man page lists $name" grep -q "$name" "$dist/thornwhistle.6"
done

# The completion, as bash runs it on Tab.
completion=/usr/share/bash-completion/bash_completion
if [ -f "$completion" ]; then
    complete_words() {  # LINE: the words bash splits it into, the last completed
        PATH="$build:$PATH" bash -c '
            . '"$completion"'
            . '"$source_dir"'/dist/bash-completion/thornwhistle
            COMP_LINE=$1; COMP_POINT=${#COMP_LINE}
            read -r -a COMP_WORDS <<<"${COMP_LINE//=/ = }"
            [ "${COMP_LINE: -1}" = " " ] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            if [ "${COMP_WORDS[0]}" = thornwhistle ]; then
                _thornwhistle thornwhistle
            else
                _thornwhistle_messages thornwhistle-messages
            fi 2>/dev/null
            printf "%s\n" "${COMPREPLY[@]}"' completion "$1"
    }
    has_line() { printf '%s\n' "$1" | grep -qx -- "$2"; }
    check "Tab completes options from --help" has_line "$(complete_words "thornwhistle --vi")" --video=
    check "Tab completes --video's values" has_line "$(complete_words "thornwhistle --video=t")" terminal
    check "Tab completes no option after the first word" \
        test -z "$(complete_words "thornwhistle SEVEN --f")"
    check "Tab completes options after an option's value given apart" \
        has_line "$(complete_words "thornwhistle --speed 30 --vi")" --video=
    check "Tab completes a value given apart" \
        has_line "$(complete_words "thornwhistle --video t")" terminal
    check "Tab completes no option after a word that follows a flag" \
        test -z "$(complete_words "thornwhistle --fast 30 --f")"
    check "Tab completes the message tool's commands" \
        has_line "$(complete_words "thornwhistle-messages c")" check
else
    skip "bash-completion is not installed"
fi

exit $fail
