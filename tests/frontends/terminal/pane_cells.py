# Reads `tmux capture-pane -p -e -N` from stdin and prints, for each row, the
# background of every cell as "d" (the default) or "k" (black) or "c"
# (another colour), so that a test can see which cells were drawn how.
import re
import sys

BLACK = {"40", "48;5;0", "48;5;16", "48;2;0;0;0"}
bg = None
for line in sys.stdin.read().split("\n"):
    row = []
    for part in re.split(r"(\x1b\[[0-9;:]*m)", line):
        if part.startswith("\x1b["):
            params = part[2:-1].split(";") if part[2:-1] else ["0"]
            i = 0
            while i < len(params):
                p = params[i]
                if p in ("0", ""):
                    bg = None
                elif p == "49":
                    bg = None
                elif p in ("38", "48") and i + 1 < len(params):
                    n = 3 if params[i + 1] == "5" else 5
                    if p == "48":
                        bg = ";".join(params[i : i + n])
                    i += n - 1
                elif re.fullmatch(r"4[0-7]|10[0-7]", p):
                    bg = p
                i += 1
        else:
            for _ in part:
                row.append("d" if bg is None else "k" if bg in BLACK else "c")
    print("".join(row))
