#!/usr/bin/python3
"""--crt in its three places at one still moment (the finale waiting for its
key, 1280x960): the window under Xvfb (through Mesa's software OpenGL when
SDL_RENDER_DRIVER names OpenGL, else the CPU's look, as where no OpenGL can
be had, which one line then says), a recording's frame and the page's canvas
in headless Chromium (WebGL by SwiftShader) agree (PSNR at least 30 dB
between any two), each shows 400 beam lines over the picture's height (the
strongest frequency of the vertical profile in lit areas), and without --crt
the window shows only the DAC's colours again.

    crt_look_test.py PAGE.html NATIVE_THORNWHISTLE

Keeps its scratch folder when a check fails. Exits 77 (skipped) only when
Chromium cannot start."""

import base64
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SIZE = (1280, 960)
STILL_S = 3700  # the finale has shown its prompt and waits for a key
SKIP = 77
FAILURES = []


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + (f": {detail}" if detail else ""))
    if not ok:
        FAILURES.append(what)


def rgb_of(path, crop=None):
    """The image's pixels as R, G, B bytes (ImageMagick reads any format)."""
    args = ["convert", path] + (["-crop", crop, "+repage"] if crop else []) + ["-depth", "8",
                                                                               "rgb:-"]
    return subprocess.run(args, capture_output=True, check=True, timeout=60).stdout


def psnr(a, b):
    if len(a) != len(b):
        return -1.0
    squared = sum((x - y) * (x - y) for x, y in zip(a, b)) / len(a)
    return math.inf if squared == 0 else 10 * math.log10(255 * 255 / squared)


def lit_runs(shot_rgb):
    """Columns of the 320x200 screen with at least 12 lit rows one under the
    other: (x, first row, last row), the lit areas the lines are looked for in."""
    runs = []
    for x in range(320):
        start = None
        for y in range(201):
            lit = y < 200 and sum(shot_rgb[3 * (y * 320 + x):3 * (y * 320 + x) + 3]) > 90
            if lit and start is None:
                start = y
            elif not lit and start is not None:
                if y - start >= 12:
                    runs.append((x, start, y - 1))
                start = None
    return runs


def strongest_frequency(picture, runs):
    """The frequency, in cycles over the picture's height, at which the
    luminance down the middle of the lit runs varies most (above 100)."""
    w, h = SIZE
    best, best_power = 0, -1.0
    profiles = []
    for x, top, bottom in runs:
        column = int((x + 0.5) * w / 320)
        first = int((top + 1) * h / 200)
        last = int(bottom * h / 200)
        profile = []
        for y in range(first, last):
            at = 3 * (y * w + column)
            r, g, b = picture[at:at + 3]
            profile.append(0.2126 * r + 0.7152 * g + 0.0722 * b)
        mean = sum(profile) / len(profile)
        profiles.append([p - mean for p in profile])
    for cycles in range(100, h // 2):
        power = 0.0
        for profile in profiles:
            re = im = 0.0
            for y, p in enumerate(profile):
                angle = 2 * math.pi * cycles * y / h
                re += p * math.cos(angle)
                im += p * math.sin(angle)
            power += re * re + im * im
        if power > best_power:
            best, best_power = cycles, power
    return best


def start_xvfb(work):
    display_file = os.path.join(work, "display")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-fbdir", work, "-screen", "0", "1280x1024x24",
         "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
        stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write_end)
    deadline = time.time() + 10
    number = b""
    while time.time() < deadline and not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        raise RuntimeError("Xvfb did not start")
    open(display_file, "w").write(number.decode())
    return server, ":" + number.decode().strip()


def window_picture(native, work, display, name, extra_env=None, crt=True):
    """The window at 4x (1280x960) once the finale waits: its pixels, and
    what the program wrote on stderr."""
    shot = os.path.join(work, name + "-reached.png")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", **(extra_env or {}))
    stderr_path = os.path.join(work, name + ".stderr")
    show = subprocess.Popen([native, "--video=window", "--scale=4", "--fast", "--mute",
                             "--start-time=12:00:00", f"--shot={STILL_S}:{shot}"] +
                            (["--crt"] if crt else []),
                            env=env, cwd=work, stdout=subprocess.DEVNULL,
                            stderr=open(stderr_path, "w"))
    try:
        deadline = time.time() + 90
        while time.time() < deadline and not os.path.exists(shot) and show.poll() is None:
            time.sleep(0.2)
        if not os.path.exists(shot):
            return None, open(stderr_path).read()
        time.sleep(1.5)  # the window's last present
        geometry = subprocess.run(
            ["timeout", "-k", "1", "5", "xdotool", "search", "--name", "^Thornwhistle$",
             "getwindowgeometry", "--shell"], env=env, capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        crop = f"{values.get('WIDTH')}x{values.get('HEIGHT')}+{values.get('X')}+{values.get('Y')}"
        frame = os.path.join(work, name + ".png")
        subprocess.run(["convert", "xwd:" + os.path.join(work, "Xvfb_screen0"), "-crop", crop,
                        "+repage", "-strip", "-depth", "8", frame], check=True, timeout=30)
        return rgb_of(frame), open(stderr_path).read()
    finally:
        show.kill()
        show.wait(timeout=10)


def note_without_opengl(native, work, display):
    """What a window asked to draw with OpenGL says on stderr when there is
    no OpenGL library to load."""
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", SDL_RENDER_DRIVER="opengl",
               SDL_OPENGL_LIBRARY="/nonexistent/libGL.so")
    show = subprocess.Popen([native, "--video=window", "--crt", "--mute"], env=env, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(3)
    show.kill()
    return show.communicate(timeout=10)[1], show.returncode


def recording_picture(native, work):
    path = os.path.join(work, "look.webm")
    subprocess.run([native, "--video=none", "--fast", "--mute", "--start-time=12:00:00", "--crt",
                    f"--record={path}", f"--record-from={STILL_S - 10}",
                    f"--record-to={STILL_S}", f"--keys={STILL_S + 5} enter"],
                   cwd=work, capture_output=True, timeout=180)
    frame = os.path.join(work, "recording.png")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", path, "-update", "1", frame],
                   check=True, timeout=120)
    return rgb_of(frame)


def page_picture(page, work):
    # The page scripts' frame, only here, so that the window's and the
    # recording's checks run without Selenium. Without it the import prints
    # a FAIL line and ends this thread, and the page counts as failed.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "web"))
    import page_frame  # noqa: E402
    try:
        driver = page_frame.start_chromium(webgl=True)
    except Exception as e:  # noqa: BLE001 - any reason Chromium cannot start
        print(f"SKIP: Chromium cannot start: {str(e).splitlines()[0]}")
        return None
    try:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": SIZE[0], "height": SIZE[1], "deviceScaleFactor": 1,
                                "mobile": False})
        driver.get("file://" + os.path.abspath(page) +
                   f"?fast&mute&crt&start-time=12:00:00&shot={STILL_S}:/reached.png")
        deadline = time.time() + 120
        while time.time() < deadline and not driver.execute_script(
                "return window.thornwhistle && window.thornwhistle.file('/reached.png')"):
            time.sleep(0.2)
        check("the page reaches the finale", time.time() < deadline)
        check("the page's look is on", driver.execute_script(
            "return window.thornwhistle.crt") == "on")
        shown = driver.execute_script("return window.thornwhistle.crtPixels()")
        if not shown or (shown["width"], shown["height"]) != SIZE:
            check("the page's look is 1280x960", False, str(shown and (shown["width"],
                                                                        shown["height"])))
            return "fail"
        rgba = base64.b64decode(shown["rgba"])
        picture = bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
        # The switch in Help turns it off: the crisp canvas shows again.
        driver.execute_script("document.getElementById('crt-switch').click()")
        check("the switch in Help turns the look off",
              driver.execute_script("return window.thornwhistle.crt") == "off" and
              driver.execute_script("return document.getElementById('screen-crt').hidden"))
        return picture
    finally:
        driver.quit()


def main():
    page, native = sys.argv[1], os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "xdotool", "convert", "ffmpeg"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed")
            return 1
    work = tempfile.mkdtemp(prefix="crt-look-")
    print("scratch folder:", work)
    server, display = start_xvfb(work)
    try:
        subprocess.run([native, "--video=none", "--fast", "--mute", "--start-time=12:00:00",
                        f"--shot={STILL_S}:{work}/still.png", f"--keys={STILL_S + 5} enter"],
                       capture_output=True, timeout=60)
        runs = lit_runs(rgb_of(os.path.join(work, "still.png")))
        check("the finale has lit areas to look in", len(runs) >= 10, f"{len(runs)} columns")
        pictures = {}
        # The recording and the page run beside the windows, which take
        # their turns on the one screen.
        found = {}
        beside = [threading.Thread(target=lambda: found.update(recording=recording_picture(
                      native, work))),
                  threading.Thread(target=lambda: found.update(page=page_picture(page, work)))]
        for thread in beside:
            thread.start()
        gl, gl_err = window_picture(native, work, display, "window",
                                    {"SDL_RENDER_DRIVER": "opengl"})
        check("the window with OpenGL says nothing", gl is not None and gl_err == "", gl_err)
        cpu, cpu_err = window_picture(native, work, display, "window-cpu")
        check("the window with the CPU's look says nothing", cpu is not None and cpu_err == "",
              cpu_err)
        # No OpenGL library at all: the CPU's look, and one line that says so.
        note, status = note_without_opengl(native, work, display)
        check("without OpenGL the window opens and one line says the look is drawn on the CPU",
              status == -9 and note.count("\n") == 1 and "--crt" in note and
              "on the CPU" in note, f"{note!r}, status {status}")
        crisp, _ = window_picture(native, work, display, "window-crisp", crt=False)
        pictures["the window (OpenGL)"] = gl
        pictures["the window (CPU)"] = cpu
        for thread in beside:
            thread.join(timeout=240)
        pictures["the recording"] = found.get("recording")
        page_pixels = found.get("page", "fail")
        if page_pixels is None:
            return SKIP
        pictures["the page"] = page_pixels if page_pixels != "fail" else None
        for name, picture in pictures.items():
            check(f"{name}: a picture of 1280x960", picture is not None and
                  len(picture) == SIZE[0] * SIZE[1] * 3)
        names = [n for n in pictures if pictures[n] is not None]
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                value = psnr(pictures[a], pictures[b])
                check(f"{a} and {b} agree", value >= 30, f"PSNR {value:.1f} dB")
        for name in names:
            cycles = strongest_frequency(pictures[name], runs)
            check(f"{name} shows 400 lines", abs(cycles - 400) <= 2, f"{cycles} cycles")
        if crisp is not None:
            levels = {round(c * 255 / 63) for c in range(64)}
            # Pixel centres of whole source pixels (4 columns, 4.8 rows each).
            seen = {crisp[3 * (int((sy + 0.5) * 4.8) * 1280 + 4 * sx + 2):][:3]
                    for sy in range(200) for sx in range(320)}
            check("without --crt the window shows only the DAC's colours",
                  all(all(v in levels for v in c) for c in seen), f"{len(seen)} colours")
    finally:
        server.kill()
        server.wait(timeout=10)
    if FAILURES:
        print(f"{len(FAILURES)} checks failed; scratch folder kept: {work}")
        return 1
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
