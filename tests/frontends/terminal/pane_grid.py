# The cells of a tmux pane as `tmux capture-pane -p -e` writes them: each
# row a list of (character, foreground, background), the colours as RGB
# triples (None for the terminal's default), so that a test can read what
# a user sees: which words stand where, in what colour, on what.
import re

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_ANSI16 = [
    (0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0),
    (0, 0, 238), (205, 0, 205), (0, 205, 205), (229, 229, 229),
    (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def colour_256(n):
    """xterm's 256-colour palette."""
    if n < 16:
        return _ANSI16[n]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    g = 8 + 10 * (n - 232)
    return (g, g, g)


def parse(text):
    rows = []
    fg = bg = None
    for line in text.split("\n"):
        row = []
        pos = 0
        for m in list(_SGR.finditer(line)) + [None]:
            end = m.start() if m else len(line)
            for ch in line[pos:end]:
                row.append((ch, fg, bg))
            if m is None:
                break
            pos = m.end()
            params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                elif p in (38, 48) and i + 1 < len(params):
                    if params[i + 1] == 5 and i + 2 < len(params):
                        colour = colour_256(params[i + 2])
                        i += 2
                    elif params[i + 1] == 2 and i + 4 < len(params):
                        colour = tuple(params[i + 2 : i + 5])
                        i += 4
                    else:
                        colour = None
                    if p == 38:
                        fg = colour
                    else:
                        bg = colour
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif 30 <= p <= 37:
                    fg = _ANSI16[p - 30]
                elif 40 <= p <= 47:
                    bg = _ANSI16[p - 40]
                elif 90 <= p <= 97:
                    fg = _ANSI16[p - 90 + 8]
                elif 100 <= p <= 107:
                    bg = _ANSI16[p - 100 + 8]
                i += 1
        rows.append(row)
    return rows


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def words(rows):
    """Each run of non-blank characters: (row, first column, text, fg, bg)."""
    found = []
    for y, row in enumerate(rows):
        x = 0
        while x < len(row):
            if row[x][0] in " \u00a0":
                x += 1
                continue
            start = x
            while x < len(row) and not (
                row[x][0] == " " and (x + 1 >= len(row) or row[x + 1][0] == " ")
            ):
                x += 1
            text = "".join(c[0] for c in row[start:x]).rstrip()
            found.append((y, start, text, row[start][1], row[start][2]))
    return found
