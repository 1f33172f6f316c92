#!/bin/bash
# The character cells in tmux at three sizes: terminal_cells_test.py.
#
#   bash tests/frontends/terminal/terminal_cells_test.sh path/to/thornwhistle
exec /usr/bin/python3 "$(dirname "$(realpath "$0")")/terminal_cells_test.py" "$@"
