#!/usr/bin/python3
"""The captions as their viewers' players show them, at the title, a message,
the credits and the finale: libass (FFmpeg's subtitles= filter) draws the
.srt's cue alone over a black frame, and headless Chromium the .vtt as the
track of a black video. In both the cue is one block whose lines read as the
screen does, top to bottom, and none of its lit rows lies on a row that the
show's own words light in the shot of that moment.

    captions_render_test.py THORNWHISTLE

Exits 77 (skipped) only when ffmpeg is missing; the Chromium half is
skipped alone when Chromium cannot start."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "frontends", "web"))
import page_frame as page  # noqa: E402  (the browser, the checks, the server)

SHOW = ["--video=none", "--fast", "--start-time=12:00:00", "--keys=3700 a; 3702 enter"]
WIDTH, HEIGHT = 640, 480  # 4:3, as the picture is shown
PASSWORD = "PoNdLiLyHeRoNwAtErFoX"
# The moments, and the words standing then in the screen's order (the
# message's are the text show's, which tells its rows top to bottom).
MOMENTS = [
    ("the title", 5.0, ["MossKite presents Thornwhistle", "The sequel to Fernlightfolly"]),
    ("a message", 24.0, None),
    ("the credits", 3624.5, ["MossKite Thornwhistle credits:", "Code: Vux"]),
    ("the finale", 3657.0,
     ["Press almost any key to quit", "The secret password is:", PASSWORD]),
]


def png_rows(data):
    """(width, height, channels, rows of bytes) of an 8-bit PNG, any colour type."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette = 8, b"", b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8, "not 8 bits deep"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = width * bpp
    raw, rows, prev = zlib.decompress(idat), [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        prev = page.png_unfiltered(line, prev, bpp)
        if colour == 3:  # indexed: the palette's colours
            rows.append(b"".join(palette[3 * i:3 * i + 3] for i in prev))
        else:
            rows.append(bytes(prev))
    return width, height, rows


def lit_rows(rows, threshold=60):
    """The rows with a pixel brighter than threshold in any channel."""
    return [y for y, row in enumerate(rows) if max(row) > threshold]


def bands(rows_lit, scale):
    """Runs of lit rows as (top, bottom) in the 480-row picture, edges included."""
    out = []
    for y in rows_lit:
        top, bottom = int(y * scale), int((y + 1) * scale) - 1
        if out and top <= out[-1][1] + 1:
            out[-1] = (out[-1][0], bottom)
        else:
            out.append((top, bottom))
    return out


def overlaps(a, b):
    return a[0] <= b[1] and b[0] <= a[1]


def srt_cue_at(path, t):
    text = open(path, encoding="utf-8").read()
    stamp = r"(\d\d):(\d\d):(\d\d),(\d\d\d)"
    found = []
    for block in text.strip("\n").split("\n\n"):
        lines = block.split("\n")
        m = re.fullmatch(stamp + " --> " + stamp, lines[1])
        v = [int(g) for g in m.groups()]
        start = v[0] * 3600 + v[1] * 60 + v[2] + v[3] / 1000
        end = v[4] * 3600 + v[5] * 60 + v[6] + v[7] / 1000
        if start <= t < end:
            found.append([re.sub(r"^\{\\an\d\}", "", line) for line in lines[2:]])
    return found


def message_at(native, t):
    run = subprocess.run([native] + ["--video=text"] + SHOW[1:], capture_output=True,
                         timeout=60, check=True)
    last = None
    for line in run.stdout.decode("utf-8").splitlines():
        when, words = line.split(" ", 1)
        m, s = when.split(":")
        if int(m) * 60 + int(s) <= t and " / " in words:
            last = words.split(" / ")
    return last


def word_bands(shot):
    width, height, rows = png_rows(open(shot, "rb").read())
    return bands(lit_rows(rows, 0), HEIGHT / height)


def check_cue(what, cue_bands, words):
    page.check(f"{what}: the cue is drawn", len(cue_bands) > 0, str(cue_bands))
    if not cue_bands:
        return
    box = (cue_bands[0][0], cue_bands[-1][1])
    hit = [w for w in words if overlaps(box, w)]
    page.check(f"{what}: the cue's box (rows {box[0]}-{box[1]}) lies off the show's words",
               not hit, f"words at rows {hit}")


def test_libass(scratch, native):
    srt = os.path.join(scratch, "show.srt")
    shots = []
    for i, (_, t, _) in enumerate(MOMENTS):
        shots.append(os.path.join(scratch, f"shot{i}.png"))
    subprocess.run([native] + SHOW + [f"--captions={srt}"] +
                   [f"--shot={t}:{shots[i]}" for i, (_, t, _) in enumerate(MOMENTS)],
                   capture_output=True, timeout=60, check=False)
    for i, (what, t, want) in enumerate(MOMENTS):
        want = want or message_at(native, t)
        cues = srt_cue_at(srt, t)
        page.check(f"{what}: one cue at {t} s, in the screen's order", cues == [want],
                   f"{cues} against {want}")
        rendered = os.path.join(scratch, f"libass{i}.png")
        subprocess.run(["timeout", "60", "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        f"color=black:s={WIDTH}x{HEIGHT}:r=100:d=0.01", "-vf",
                        f"setpts=PTS+{t}/TB,subtitles={srt}", "-frames:v", "1", "-y", rendered],
                       check=True)
        _, _, rows = png_rows(open(rendered, "rb").read())
        check_cue(f"{what} (libass)", bands(lit_rows(rows), 1), word_bands(shots[i]))
    return shots


def test_markup_in_a_message(scratch, native):
    """A message that looks like markup reads as written: "{\\an8}" sends
    nothing to the top, "\\N" breaks no line, "<b>" makes nothing bold."""
    source = os.path.join(scratch, "markup.txt")
    with open(source, "w") as f:
        f.write("Fish & <b>chips</b>\n{\\an8}C:\\NEW\n%\n")
    srt = os.path.join(scratch, "markup.srt")
    subprocess.run([native] + SHOW[:3] + ["--keys=30 alt+2", f"--messages={source}",
                                         f"--captions={srt}"],
                   capture_output=True, timeout=60, check=False)
    rendered = os.path.join(scratch, "markup.png")
    subprocess.run(["timeout", "60", "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    f"color=black:s={WIDTH}x{HEIGHT}:r=100:d=0.01", "-vf",
                    f"setpts=PTS+24/TB,subtitles={srt}", "-frames:v", "1", "-y", rendered],
                   check=True)
    _, _, rows = png_rows(open(rendered, "rb").read())
    lit = lit_rows(rows)
    # Lines of text: runs of lit rows more than a few rows apart.
    lines = [y for i, y in enumerate(lit) if i == 0 or y - lit[i - 1] > 3]
    page.check("a message like markup is drawn at the bottom, in its two lines",
               len(lines) == 2 and lit[0] > HEIGHT // 2, f"lines from rows {lines}")


def test_recordings(scratch, native):
    """The recordings' own subtitles say the finale's cue as the files do:
    WebVTT in WebM with the same placement, mov_text in MP4 in the same order."""
    _, t, want = MOMENTS[-1]
    start = 3640
    for ext in ("webm", "mp4"):
        rec = os.path.join(scratch, f"finale.{ext}")
        subprocess.run([native] + SHOW + [f"--record={rec}", f"--record-from={start}",
                                         "--record-size=160x120"],
                       capture_output=True, timeout=120, check=False)
        out = os.path.join(scratch, f"finale_{ext}.vtt")
        subprocess.run(["timeout", "60", "ffmpeg", "-v", "error", "-i", rec, "-map", "0:s:0"] +
                       (["-c", "copy"] if ext == "webm" else ["-c:s", "webvtt"]) +
                       ["-y", out], check=True)
        stamp = r"(?:(\d\d):)?(\d\d):(\d\d)\.(\d\d\d)"
        found = []
        for block in open(out, encoding="utf-8").read().split("\n\n"):
            lines = block.strip("\n").split("\n")
            m = re.match(stamp + " --> " + stamp + "(.*)$", lines[0])
            if not m:
                continue
            v = [int(g or 0) for g in m.groups()[:8]]
            begin = v[0] * 3600 + v[1] * 60 + v[2] + v[3] / 1000
            end = v[4] * 3600 + v[5] * 60 + v[6] + v[7] / 1000
            if begin <= t - start < end:
                found.append((m.group(9).strip(), [re.sub(r"</?[^>]+>", "", x) for x in lines[1:]]))
        placed = "line:2%" if ext == "webm" else ""
        page.check(f"the .{ext} recording says the finale's cue in the screen's order",
                   [f[1] for f in found] == [want], str(found))
        if ext == "webm":
            page.check("... placed as the .vtt places it", [f[0] for f in found] == [placed],
                       str(found))


def test_chromium(scratch, native, shots):
    vtt = os.path.join(scratch, "show.vtt")
    subprocess.run([native] + SHOW + [f"--captions={vtt}"], capture_output=True, timeout=60,
                   check=False)
    subprocess.run(["timeout", "60", "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "color=black:s=64x48:r=1:d=3700", "-c:v", "libvpx", "-deadline", "realtime",
                    "-cpu-used", "8", "-b:v", "5k", "-g", "10", "-y",
                    os.path.join(scratch, "black.webm")], check=True)
    with open(os.path.join(scratch, "player.html"), "w") as f:
        f.write("<!DOCTYPE html><html lang=en><title>captions</title>"
                "<style>body{margin:0;background:#000}video{display:block}</style>"
                f"<video width={WIDTH} height={HEIGHT} muted>"
                "<track kind=captions srclang=en label=Captions default src=show.vtt></video>"
                # From a blob, which seeks without the server's ranges.
                "<script>fetch('black.webm').then(r => r.blob()).then(b => {"
                "document.querySelector('video').src = URL.createObjectURL(b); });</script>")
    try:
        driver = page.start_chromium()
    except Exception as e:  # the browser or its driver cannot run here
        print(f"SKIP: Chromium cannot start: {str(e).splitlines()[0]}")
        return
    server = page.serve(scratch)
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/player.html")
        page.wait_for(driver, "const v = document.querySelector('video');"
                      "return v.readyState >= 1 && v.textTracks[0].cues &&"
                      " v.textTracks[0].cues.length > 0", 20, "the video and its track")
        driver.execute_script("document.querySelector('video').textTracks[0].mode = 'showing'")
        for i, (what, t, want) in enumerate(MOMENTS):
            want = want or message_at(native, t)
            driver.execute_script(f"document.querySelector('video').currentTime = {t}")
            active = page.wait_for(
                driver, "const v = document.querySelector('video');"
                f"if (v.seeking || Math.abs(v.currentTime - {t}) > 0.01) return null;"
                "const a = v.textTracks[0].activeCues;"
                "return a ? [Array.from(a).map(c => c.text)] : null", 20, f"{what}: the seek")[0]
            page.check(f"{what}: Chromium's activeCues are the same cue",
                       active == ["\n".join(want)], f"{active} against {want}")
            time.sleep(0.3)  # the cue's box is laid out on the next frame
            shot = driver.find_element("css selector", "video").screenshot_as_png
            width, height, rows = png_rows(shot)
            check_cue(f"{what} (Chromium)", bands(lit_rows(rows), HEIGHT / height),
                      word_bands(shots[i]))
    finally:
        driver.quit()
        server.shutdown()


def main():
    native = os.path.abspath(sys.argv[1])
    if shutil.which("ffmpeg") is None:
        print("SKIP: ffmpeg is missing")
        return page.SKIP
    scratch = tempfile.mkdtemp(prefix="captions_render.")
    try:
        shots = test_libass(scratch, native)
        test_recordings(scratch, native)
        test_markup_in_a_message(scratch, native)
        test_chromium(scratch, native, shots)
    except Exception as e:
        page.check("the test ran to its end", False, repr(e))
    if page.FAILURES:
        print(f"kept the scratch folder: {scratch}")
        return 1
    shutil.rmtree(scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
