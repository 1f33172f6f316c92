#!/usr/bin/python3
"""The page in headless Chromium: the fast show gives the native shots pixel
for pixel, real key events reach the key buffer as PC key texts, Alt+2 in the
pulse ends the show and Alt+7 in the hour gives the quit ending.

    web_page_test.py PAGE.html NATIVE_THORNWHISTLE

Exits 77 (skipped) only when Chromium cannot start."""

import base64
import os
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_frame import (  # noqa: E402  (the frame the page's test scripts share)
    ActionChains, Keys, check, drop_file, hook, open_page, press, read_png, run_page_tests,
    quit_ending_texts, typed, wait_for, wait_state)


def test_shots(driver, base_url, native):
    """The fast show in the page and on the desktop, shot by shot."""
    times = {"5 s": "5", "23.5 s": "23.5", "the credits": "3630", "the finale": "3654"}
    with tempfile.TemporaryDirectory() as tmp:
        shots = [f"--shot={t}:{os.path.join(tmp, t)}.png" for t in times.values()]
        subprocess.run([native, "--video=none", "--fast", "--start-time=12:00:00", "--mute"] +
                       shots, check=False, capture_output=True, timeout=60)
        query = "?fast&start-time=12:00:00&mute" + "".join(
            f"&shot={t}:/{t}.png" for t in times.values())
        open_page(driver, base_url + query)
        for what, t in times.items():
            page = wait_for(driver, f"return window.thornwhistle.file('/{t}.png')", 60,
                            f"the page's shot at {what}")
            want = read_png(open(os.path.join(tmp, t) + ".png", "rb").read())
            got = read_png(page)
            check(f"the page at {what}: the screen's size", got[:2] == want[:2])
            check(f"the page at {what}: the DAC", got[2] == want[2])
            differing = sum(1 for a, b in zip(got[3], want[3]) if a != b)
            check(f"the page at {what}: every pixel", differing == 0,
                  f"{differing} pixels differ")
    # The finale waits for a key on a still screen: nothing is drawn.
    frames = hook(driver, "frames")
    time.sleep(1)
    check("a still screen is not drawn again", hook(driver, "frames") == frames,
          f"{hook(driver, 'frames') - frames} frames in 1 s")
    # The canvas holds the screen at its own size, which the compositor
    # scales crisp, laid out 4:3 in the middle of the page, letterboxed.
    layout = driver.execute_script(
        "var c = document.getElementById('screen'), r = c.getBoundingClientRect();"
        "return [c.width, c.height, r.left, r.top, r.width, r.height,"
        "        window.innerWidth, window.innerHeight, getComputedStyle(c).imageRendering];")
    width, height, left, top, shown_w, shown_h, page_w, page_h, rendering = layout
    check("the canvas is the screen at its own size, scaled crisp",
          (width, height) in ((320, 200), (640, 400)) and rendering == "pixelated", str(layout))
    check("the picture is 4:3, as large as fits, in the middle",
          abs(shown_w * 3 - shown_h * 4) <= 4 and
          (abs(shown_w - page_w) <= 1 or abs(shown_h - page_h) <= 1) and
          abs(left * 2 + shown_w - page_w) <= 2 and abs(top * 2 + shown_h - page_h) <= 2,
          str(layout))


# (what, keys to send with the modifiers held, the PC key text)
KEY_TABLE = [
    ("a", [], "a", "97"),
    ("Shift+a", [Keys.SHIFT], "a", "65"),
    ("1", [], "1", "49"),
    ("space", [], " ", "32"),
    ("Enter", [], Keys.ENTER, "13"),
    ("Esc", [], Keys.ESCAPE, "27"),
    ("Backspace", [], Keys.BACKSPACE, "8"),
    ("Ctrl+A", [Keys.CONTROL], "a", "1"),
    ("Alt+Q", [Keys.ALT], "q", "0:16"),
    ("F1", [], Keys.F1, "0:59"),
    ("Home", [], Keys.HOME, "0:71"),
    ("Up", [], Keys.UP, "0:72"),
    ("Del", [], Keys.DELETE, "0:83"),
    ("e acute", [], "\u00e9", "130"),
    # The show's hidden keys (Alt+7 comes last, on its own).
    ("Alt+2", [Keys.ALT], "2", "0:121"),
    ("Ctrl+F1", [Keys.CONTROL], Keys.F1, "0:94"),
    ("Shift+F1", [Keys.SHIFT], Keys.F1, "0:84"),
    ("Alt+F1", [Keys.ALT], Keys.F1, "0:104"),
    ("Ctrl+Left", [Keys.CONTROL], Keys.LEFT, "0:115"),
    ("Ctrl+End", [Keys.CONTROL], Keys.END, "0:117"),
    ("F7", [], Keys.F7, "0:65"),
    ("Shift+F12", [Keys.SHIFT], Keys.F12, "0:136"),
]

ENDING_TEXTS = None


def test_keys_and_quit_ending(driver, base_url, ending_texts):
    """Key events by WebDriver, in the hour (reached at ten times the speed)."""
    open_page(driver, base_url + "?mute&speed=10&start-time=12:00:00")
    time.sleep(2.5)  # the title passes in 1.7 s
    for what, mods, key, want in KEY_TABLE:
        got = typed(driver, mods, key)
        check(f"key {what} gives {want}", got == [want], f"got {got}")
    keys_before = len(hook(driver, "keys"))
    press(driver, [Keys.ALT], Keys.ENTER)
    try:
        fullscreen = wait_for(driver, "return document.fullscreenElement !== null", 3,
                              "fullscreen")
    except TimeoutError:
        fullscreen = False
    press(driver, [Keys.ALT], Keys.ENTER)
    try:
        wait_for(driver, "return document.fullscreenElement === null", 3, "fullscreen left")
        left = True
    except TimeoutError:
        left = False
    check("Alt+Enter switches fullscreen on and off", fullscreen and left)
    ActionChains(driver).double_click(driver.find_element("id", "screen")).perform()
    try:
        doubled = wait_for(driver, "return document.fullscreenElement !== null", 3, "fullscreen")
    except TimeoutError:
        doubled = False
    check("a double-click switches fullscreen", doubled)
    driver.execute_script("document.exitFullscreen()")
    check("Alt+Enter never reaches the key buffer", len(hook(driver, "keys")) == keys_before)
    # The hour takes its hidden keys only while no message stands (phases of
    # 0.5 s at this speed), so Alt+7 is pressed until one lands.
    ended = False
    for _ in range(20):
        press(driver, [Keys.ALT], "7")
        try:
            wait_state(driver, "ended", 0.3, "the end")
            ended = True
            break
        except TimeoutError:
            pass
    check("Alt+7 in the hour ends the show", ended)
    first_row = (hook(driver, "text") or "").split("\n")[0]
    check("Alt+7 leaves a quit ending's text", first_row in ending_texts, repr(first_row))
    line = driver.execute_script("return document.getElementById('line').textContent")
    check("the page says how to watch it again",
          line == "The show has ended. Press Enter or click to watch it again", repr(line))
    lit = driver.execute_script(
        "var c = document.getElementById('screen');"
        "var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        "for (var i = 0; i < d.length; i += 4) if (d[i] > 100) return true; return false;")
    check("the quit ending's text is on the canvas", lit)
    press(driver, [], Keys.ENTER)
    wait_state(driver, "running", 5, "the show again")
    check("Enter watches it again", hook(driver, "state") == "running")


def test_alt_2_in_the_pulse(driver, base_url):
    open_page(driver, base_url + "?mute&start-time=12:00:00")
    started = time.time()
    time.sleep(8)  # the pulse runs from about 3.5 s to 17 s
    press(driver, [Keys.ALT], "2")
    try:
        wait_state(driver, "ended", 3, "the end")
        ended = time.time() - started
    except TimeoutError:
        ended = None
    check("Alt+2 in the pulse ends the show", ended is not None and ended < 12, str(ended))
    check("the show leaves a black text screen",
          (hook(driver, "text") or "").strip() == "", repr(hook(driver, "text")))


def test_sound(driver, base_url):
    """Without ?mute the page waits for a click, then plays the speaker through
    WebAudio: the finale's beep for a plain key is 0.25 s of 48 kHz samples."""
    driver.get(base_url + "?fast&start-time=12:00:00&shot=3654:/prompt.png")
    wait_state(driver, "start", 10, "the start screen")
    check("the page waits for a click before sound", hook(driver, "audio()") == "none")
    # A key on a control is the control's: Enter on Help's file picker
    # leaves the start screen waiting.
    driver.execute_script("document.getElementById('help').open = true;"
                          "document.getElementById('messages-file').focus();")
    press(driver, [], Keys.ENTER)
    time.sleep(0.5)
    check("Enter on the focused file picker does not start the show",
          hook(driver, "state") == "start" and
          driver.execute_script("return document.activeElement.id") == "messages-file",
          hook(driver, "state"))
    driver.execute_script("document.getElementById('help').open = false;")
    driver.find_element("id", "start").click()
    wait_state(driver, "running", 5, "the show")
    check("the click opens the audio output", hook(driver, "audio()") == "running",
          hook(driver, "audio()"))
    wait_for(driver, "return window.thornwhistle.file('/prompt.png')", 30, "the finale")
    time.sleep(0.5)
    before = hook(driver, "samples")
    press(driver, [], "a")
    try:
        wait_for(driver, f"return window.thornwhistle.samples > {before}", 3, "the beep")
    except TimeoutError:
        pass
    check("a key at the finale's prompt beeps through WebAudio",
          hook(driver, "samples") - before == 12000, str(hook(driver, "samples") - before))


def test_device_pixel_ratio(driver, base_url):
    """At a devicePixelRatio of 2 the picture's box is laid out in whole
    device pixels of the page. (Chromium's emulation changes the ratio without
    the events a real zoom sends, so the ratio is set before the page loads.)"""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 800, "height": 600, "deviceScaleFactor": 2, "mobile": False})
    try:
        open_page(driver, base_url + "?mute&start-time=12:00:00")
        sharp = wait_for(
            driver,
            "var c = document.getElementById('screen'), r = c.getBoundingClientRect();"
            "return Math.abs(r.width - 800) < 1 && Math.abs(r.height - 600) < 1 &&"
            "       Math.abs(r.width * 2 - Math.round(r.width * 2)) < 0.01 && c.width === 320;",
            5, "the layout")
    except TimeoutError:
        sharp = False
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    check("at a devicePixelRatio of 2 the picture fills the page in whole device pixels", sharp)


def test_bad_option(driver, base_url):
    driver.get(base_url + "?fast&speed=4")
    wait_state(driver, "error", 10, "the error")
    line = driver.execute_script("return document.getElementById('line').textContent")
    check("a bad option shows its one-line error, in the page's words",
          line == "thornwhistle: speed: cannot be combined with fast", repr(line))


OWN_MESSAGES = """Happy New Year,
caf\u00e9 and cr\u00e8me!
%
The party starts
when the hour ends.
%
Ten
%
Three lines
at the most,
forty characters each.
"""
DAMAGED_LINE = "The messages in this link are damaged; the show has its own messages instead"
FAST = "?fast&start-time=12:00:00&mute"


def page_shots(driver, names, timeout_s=60):
    return [read_png(wait_for(driver, f"return window.thornwhistle.file('/{n}.png')", timeout_s,
                              f"the page's shot {n}")) for n in names]


def fresh_page(driver, url):
    """A page loaded anew: a change of the fragment alone is no new load."""
    driver.get("about:blank")
    open_page(driver, url)


def reloaded_with_messages(driver):
    """After a drop or a choice: the page started again, with the file."""
    wait_for(driver, "return window.location.hash.startsWith('#messages=') &&"
             " window.thornwhistle && window.thornwhistle.state === 'running' &&"
             " document.getElementById('start-messages').textContent !== ''", 20,
             "the page to start again with the messages")


def test_own_messages(driver, base_url, native, served_url):
    """A message source dropped on the page, a message file chosen in Help and
    the share link's fragment give the desktop's --messages shots; a damaged
    fragment falls back to the built-in messages with one line. (The link to
    share is read from the page on a web server: a page from a file offers
    none.)"""
    shots = "&shot=23.5:/m23.png&shot=33.5:/m33.png"
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "mine.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(OWN_MESSAGES)
        data_file = os.path.join(tmp, "mine.dat")
        subprocess.run([os.path.join(os.path.dirname(native), "thornwhistle-messages"), "build",
                        source, data_file], check=True, capture_output=True, timeout=20)
        desktop = {}
        for what, extra in (("own", [f"--messages={source}"]), ("built-in", [])):
            subprocess.run([native, "--video=none", "--fast", "--start-time=12:00:00", "--mute",
                            f"--shot=23.5:{tmp}/{what}23.png", f"--shot=33.5:{tmp}/{what}33.png"] +
                           extra, check=False, capture_output=True, timeout=60)
            desktop[what] = [read_png(open(f"{tmp}/{what}{t}.png", "rb").read())
                             for t in ("23", "33")]
        check("own messages give other shots than the built-in ones",
              desktop["own"][0] != desktop["built-in"][0])

        fresh_page(driver, base_url + FAST + shots)
        drop_file(driver, "mine.txt", OWN_MESSAGES.encode())
        reloaded_with_messages(driver)
        check("a dropped source gives the desktop's --messages shots at 23.5 s and 33.5 s",
              page_shots(driver, ["m23", "m33"]) == desktop["own"])
        fragment = driver.execute_script("return window.location.hash")

        fresh_page(driver, base_url + FAST + shots)
        driver.find_element("id", "messages-file").send_keys(data_file)
        reloaded_with_messages(driver)
        check("a message file chosen in Help gives the same shots",
              page_shots(driver, ["m23", "m33"]) == desktop["own"])

        # The link to share carries the fragment; opened, it shows the same.
        fresh_page(driver, served_url + "?mute" + fragment)
        link = driver.execute_script("return document.getElementById('share').href")
        check("the link to share carries the messages", link.endswith(fragment), link)
        driver.get("about:blank")
        driver.get(base_url + "?start-time=12:00:00" + fragment)
        wait_state(driver, "start", 10, "the start screen")
        start_text = driver.find_element("id", "start").text
        check("the start screen says so", "with your own messages" in start_text, start_text)
        fresh_page(driver, base_url + FAST + shots + fragment)
        check("the page opened from the link's fragment gives the same shots",
              page_shots(driver, ["m23", "m33"]) == desktop["own"])

        for what, damaged in (("not base64url", "#messages=AB*CD"),
                              ("not deflate", "#messages=SGVsbG8gd29ybGQ"),
                              ("cut short", fragment[:len(fragment) // 2])):
            fresh_page(driver, base_url + FAST + shots + damaged)
            line = driver.execute_script(
                "return document.getElementById('messages-line').textContent")
            check(f"a damaged fragment ({what}) says so in one line", line == DAMAGED_LINE,
                  repr(line))
            check(f"... and the built-in messages show ({what})",
                  page_shots(driver, ["m23", "m33"]) == desktop["built-in"])
            check(f"... and the link loses it ({what})",
                  driver.execute_script("return window.location.hash") == "")

        # A faulty source is checked before it is carried: its errors name the
        # user's file, and the page goes on as it was.
        faulty = "fine\n%\na euro sign \u20ac here\n".encode()
        fresh_page(driver, base_url + FAST)
        drop_file(driver, "bad.txt", faulty)
        try:
            line = wait_for(driver, "return document.getElementById('messages-line').textContent",
                            10, "the errors")
        except TimeoutError:
            line = ""
        check("a faulty source shows the message tool's lines with the user's file name",
              line.startswith("bad.txt:3: message 2, line 1: character '\u20ac' (U+20AC) has no"
                              " code page 437 form; write EUR instead\n"), repr(line))
        check("... ending in what the page does: it goes on",
              line.rstrip().endswith("bad.txt: 1 problem; the show goes on as it was"), repr(line))
        check("... and nothing is carried or reloaded",
              driver.execute_script("return window.location.hash") == "" and
              hook(driver, "state") == "running" and "messages.txt" not in line and
              "--" not in line, repr(line))
        # A faulty file in a link (made by hand): its lines, and Enter takes
        # the page back to the show's own messages.
        packed = base64.urlsafe_b64encode(zlib.compress(faulty)).decode().rstrip("=")
        driver.get("about:blank")
        driver.get(base_url + FAST + shots + "#messages=" + packed)
        wait_state(driver, "error", 10, "the link's error")
        line = driver.execute_script("return document.getElementById('line').textContent")
        check("a faulty file in a link names the link's messages",
              line.startswith("the messages in this link:3: message 2, line 1:") and
              line.rstrip().endswith(
                  "the messages in this link: 1 problem; the show has its own messages instead"),
              repr(line))
        back = driver.execute_script(
            "return document.getElementById('messages-line').textContent")
        check("... and offers the show's own messages",
              back == "Press Enter or click to watch the show with its own messages", repr(back))
        press(driver, [], Keys.ENTER)
        wait_state(driver, "running", 5, "the show with its own messages")
        check("... which one key gives, out of the address",
              driver.execute_script("return window.location.hash") == "" and
              page_shots(driver, ["m23", "m33"]) == desktop["built-in"])

        driver.get(base_url + FAST + "&messages=mine.txt")
        wait_state(driver, "error", 10, "the error")
        line = driver.execute_script("return document.getElementById('line').textContent")
        check("?messages= in the query says where the page takes them",
              line.startswith("thornwhistle: messages: a page cannot read files; choose the file"
                              " in Help"), repr(line))

        fresh_page(driver, base_url + FAST)
        drop_file(driver, "huge.txt", b"x\n%\n" * 20000)
        try:
            too_large = wait_for(driver, "return document.getElementById('messages-line')"
                                 ".textContent", 5, "the line")
        except TimeoutError:
            too_large = ""
        check("a source past 64 KB is refused with a clear line",
              "huge.txt" in too_large and "64 KB" in too_large, repr(too_large))
        check("... and nothing else happens", driver.execute_script(
            "return window.location.hash") == "" and hook(driver, "state") == "running")


def test_joined_show(driver, base_url, native):
    """Pages and the desktop given the same --began-at show the same frame at
    the same wall-clock moment; a page of its own offers the link to it."""
    # The shot falls in the title's pulse, 9 to 10 s in, where the DAC
    # changes at every tick.
    begin = int(time.time()) - 2
    shot_at = time.time() + 7
    options = f"mute&began-at={begin}"
    with tempfile.TemporaryDirectory() as tmp:
        desktop_png = os.path.join(tmp, "desktop.png")
        desktop = subprocess.Popen(
            [native, "--video=none", "--mute", f"--began-at={begin}",
             f"--shot=@{shot_at:.3f}:{desktop_png}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            first = driver.current_window_handle
            open_page(driver, base_url + f"?{options}&shot=@{shot_at:.3f}:/a.png")
            time.sleep(2)
            # A window of its own, not a tab: a hidden tab runs its timers late.
            driver.switch_to.new_window("window")
            second = driver.current_window_handle
            open_page(driver, base_url + f"?{options}&shot=@{shot_at:.3f}:/b.png")
            link = driver.execute_script("return document.getElementById('share').href")
            check("a joined page offers its link", f"began-at={begin}" in link, link)
            b = wait_for(driver, "return window.thornwhistle.file('/b.png')", 15, "page b's shot")
            driver.switch_to.window(first)
            a = wait_for(driver, "return window.thornwhistle.file('/a.png')", 5, "page a's shot")
            deadline = time.time() + 10
            while not os.path.exists(desktop_png) and time.time() < deadline:
                time.sleep(0.1)
            want = read_png(open(desktop_png, "rb").read()) if os.path.exists(desktop_png) else None
        finally:
            desktop.terminate()
            desktop.wait()
        driver.switch_to.window(second)
        driver.close()
        driver.switch_to.window(first)
    check("two pages started 2 s apart show the same frame at the same moment",
          read_png(a) == read_png(b))
    check("and the desktop shows it too", want is not None and read_png(a) == want)

    # A show of the time of day begins at the page's start, named in its
    # link, which leaves the sender's mute to the sender.
    open_page(driver, base_url + "?mute")
    link = driver.execute_script("return document.getElementById('share').href")
    check("a page of its own offers a link that begins its show",
          "?began-at=" in link and "T" in link.split("began-at=")[1] and "mute" not in link, link)


def main():
    native = sys.argv[2]
    source_dir = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

    def body(driver, file_url, http_url):
        test_shots(driver, http_url, native)
        test_bad_option(driver, file_url)
        test_own_messages(driver, file_url, native, http_url)
        test_device_pixel_ratio(driver, file_url)
        test_sound(driver, file_url)
        test_keys_and_quit_ending(driver, file_url, quit_ending_texts(source_dir))
        test_alt_2_in_the_pulse(driver, file_url)
        test_joined_show(driver, http_url, native)
    return run_page_tests(sys.argv[1], body)


if __name__ == "__main__":
    sys.exit(main())
