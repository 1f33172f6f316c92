"""The window test's screenshots: binary 8-bit PPM files (x_shot FILE.ppm)."""


def read_ppm(path):
    """(width, height, pixels): pixels as bytes of R, G, B, row by row."""
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", "expected a binary 8-bit PPM"
    return int(fields[1]), int(fields[2]), data[at + 1:]
