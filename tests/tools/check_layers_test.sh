#!/bin/bash
# The includes of src/ and tests/ follow the layers' arrows
# (tools/check_layers.py), and the check finds each kind of include that
# breaks them, in small trees made here: a table of one include per case and
# the line the check must print.
#
#   bash tests/tools/check_layers_test.sh [ANY]   (the program's path is not used)
set -u
. "$(dirname "$(realpath "$0")")/../check.sh"
source_dir=$(realpath "$(dirname "$(realpath "$0")")/../..")
check_layers() { /usr/bin/python3 "$source_dir/tools/check_layers.py" "$@"; }
start_script_test "$source_dir/tools/check_layers.py"

check "the tree's includes follow the arrows" check_layers "$source_dir/src" "$source_dir/tests"

# FILE (src/... or tests/...) | INCLUDE LINE | what the check says ('' for an include it allows)
while IFS='|' read -r file include expected; do
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree/src" "$tree/tests" "$tree/$(dirname "$file")"
    printf '%s\n' "$include" > "$tree/$file"
    check_layers "$tree/src" "$tree/tests" > out.txt
    status=$?
    if [ -z "$expected" ]; then
        check "$file with $include is allowed" test "$status" = 0
    else
        check "$file with $include is refused (exit $status)" test "$status" = 1
        check "$file with $include: says '$expected' ($(head -1 out.txt))" grep -qF -- "$expected" out.txt
    fi
done <<'CASES'
src/platform/machine.cpp|#include "record/recorder.h"|platform may not use record
src/platform/display.cpp|#include "frontends/frontends.h"|platform may not use frontends
src/system/utf8.cpp|#include "platform/keys.h"|system may not use platform
src/data/message_file.cpp|#include "show/show.h"|data may not use show
src/show/title.cpp|#include "program/settings.h"|show may not use program
src/show/title.cpp|#include <SDL.h>|the show layer knows no host library
src/platform/clock.cpp|#include <emscripten.h>|the platform layer knows no host library
src/frontends/terminal/terminal_frontend.cpp|#include "frontends/window/window_keys.h"|a front end includes no other front end
src/frontends/window/window_frontend.cpp|#include "record/recorder.h"|frontends may not use record
src/frontends/window/window_frontend.cpp|#include "show/show.h"|frontends may not use show
src/record/av_recorder.cpp|#include "frontends/terminal/terminal_picture.h"|only what the front ends share is for record
src/stray.cpp|#include "platform/keys.h"|not in a layer's folder
src/frontends/window/window_frontend.cpp|#include <SDL.h>|
src/frontends/terminal/terminal_keys.cpp|#include "frontends/key_table.h"|
src/record/av_recorder.cpp|#include "frontends/sharp_scaler.h"|
src/program/web_main.cpp|#include "frontends/web/web_frontend.h"|
src/show/countdown.cpp|#include "data/message_file.h"|
tests/platform/machine_tests.cpp|#include "record/shots.h"|platform may not use record
tests/show/title_tests.cpp|#include "program/settings.h"|show may not use program
tests/frontends/window/window_tests.cpp|#include "frontends/terminal/terminal_keys.h"|a front end includes no other front end
tests/machine_fixture.h|#include "frontends/window/window_frontend.h"|the bench uses no front end's own folder
tests/machine_fixture.h|#include "program/settings.h"|bench may not use program
tests/stray_tests.cpp|#include "program/main.h"|bench may not use program
tests/extra/stray_tests.cpp|#include "platform/keys.h"|not in a layer's folder
tests/frontends/terminal/terminal_picture_tests.cpp|#include "show/title.h"|
tests/record/wav_recording_tests.cpp|#include "show/key_effects.h"|
tests/tools/messages_tool_tests.cpp|#include "data/message_file.h"|
tests/program/settings_tests.cpp|#include "show/title.h"|
tests/machine_fixture.h|#include "frontends/frontends.h"|
CASES
exit $fail
