#!/usr/bin/python3
"""The page on a phone, in Chromium's mobile emulation with touch events: a
tap ends the finale and plays the show again, a double tap is fullscreen, the
on-screen PC keyboard types the hidden keys, the link to share keeps out of
the picture at every size, the waiting screen counts down, and errors and
help speak of the address's parameters.

    web_phone_test.py PAGE.html

Exits 77 (skipped) only when Chromium cannot start."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_frame as page  # noqa: E402  (its browser, server and checks)

check, wait_for, wait_state, hook = page.check, page.wait_for, page.wait_state, page.hook


def source_dir():
    at = os.path.dirname(os.path.abspath(__file__))
    while not os.path.exists(os.path.join(at, "src/show/quit_ending.h")):
        at = os.path.dirname(at)
    return at


def emulate(driver, width, height, phone):
    """A phone (touch, devicePixelRatio 3) or a desktop screen of this size;
    set before the page loads, as the page reads the device at its start."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "mobile": phone,
                            "deviceScaleFactor": 3 if phone else 1})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": phone, "maxTouchPoints": 5 if phone else 1})


def tap(driver, x, y):
    driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                           {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def centre(driver, selector):
    return driver.execute_script(
        "var r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];", selector)


def tap_on(driver, selector):
    tap(driver, *centre(driver, selector))


def line(driver):
    return driver.execute_script(
        "var l = document.getElementById('line'); return l.hidden ? '' : l.textContent")


state_within = page.state_within


def test_taps(driver, url):
    """The start screen speaks of taps; a tap at the finale's prompt ends the
    show and a tap at the end plays it again; a double tap is fullscreen."""
    emulate(driver, 390, 844, True)
    driver.get(url + "?fast&start-time=12:00:00&shot=3654:/prompt.png")
    wait_state(driver, "start", 10, "the start screen")
    shown = driver.execute_script(
        "return Array.from(document.querySelectorAll('#start .go'))"
        "  .filter(function(e) { return e.offsetParent !== null; })"
        "  .map(function(e) { return e.textContent; })")
    check("the start screen says tap on a touch screen", shown == ["Tap to start"], str(shown))
    tap(driver, 195, 600)
    check("a tap starts the show", state_within(driver, "running", 5))
    wait_for(driver, "return window.thornwhistle.file('/prompt.png')", 30, "the finale")
    time.sleep(0.5)
    tap(driver, 195, 420)
    check("a tap at the finale's prompt ends the show", state_within(driver, "ended", 3))
    check("as Enter", (hook(driver, "keys") or [])[-1:] == ["13"], str(hook(driver, "keys")))
    check("the end speaks of taps", line(driver) == "The show has ended. Tap to watch it again",
          repr(line(driver)))
    tap(driver, 195, 420)
    check("a tap at the end plays it again", state_within(driver, "running", 5))

    driver.get(url + "?mute&start-time=12:00:00")
    wait_state(driver, "running", 10, "the show")
    time.sleep(1)
    keys_before = len(hook(driver, "keys"))
    tap(driver, 195, 420)
    time.sleep(0.6)
    check("a tap where the show waits for no key is no key",
          len(hook(driver, "keys")) == keys_before, str(hook(driver, "keys")))
    tap(driver, 195, 420)
    time.sleep(0.1)
    tap(driver, 195, 420)
    try:
        fullscreen = wait_for(driver, "return document.fullscreenElement !== null", 3,
                              "fullscreen")
    except TimeoutError:
        fullscreen = False
    check("a double tap switches fullscreen", fullscreen)
    time.sleep(0.5)
    check("and gives no key", len(hook(driver, "keys")) == keys_before)
    driver.execute_script("if (document.fullscreenElement) document.exitFullscreen()")


# (the on-screen keys to tap, the PC key texts they give): keys the hour
# takes for nothing, so that the show goes on.
SCREEN_KEYS = [
    (["Esc"], ["27"]),
    (["Enter"], ["13"]),
    (["End"], ["0:79"]),
    (["Left", "Up", "Down", "Right"], ["0:75", "0:72", "0:80", "0:77"]),
    (["1", "0"], ["49", "48"]),
    (["Shift", "1", "1"], ["33", "49"]),  # Shift holds for one key only
    (["F12"], ["0:134"]),
    (["Alt", "Alt", "F2"], ["0:60"]),  # a second tap releases it
]


def screen_key(name):
    labels = {"Left": "ArrowLeft", "Up": "ArrowUp", "Down": "ArrowDown", "Right": "ArrowRight",
              "Esc": "Escape"}
    if name in ("Ctrl", "Alt", "Shift"):
        return "#pc-keys button[data-mod='%d']" % {"Shift": 1, "Ctrl": 2, "Alt": 4}[name]
    code = labels.get(name, "Digit" + name if name.isdigit() else name)
    return f"#pc-keys button[data-code='{code}']"


def tap_keys(driver, names):
    for name in names:
        tap_on(driver, screen_key(name))


def rect(driver, selector):
    return driver.execute_script(
        "var e = document.querySelector(arguments[0]);"
        "if (!e || e.offsetParent === null && getComputedStyle(e).position !== 'fixed')"
        "  return null;"
        "var r = e.getBoundingClientRect();"
        "return r.width > 0 && r.height > 0 ? [r.left, r.top, r.right, r.bottom] : null;",
        selector)


def meets(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def test_screen_keyboard(driver, url, ending_texts):
    """In the hour (at ten times the speed, with sound): the keyboard opens
    from Help, leaves the picture alone, types the keys by the shared key
    table, Ctrl then F1 plays the tune and Alt then 7 gives the quit ending."""
    emulate(driver, 390, 844, True)
    driver.get(url + "?speed=10&start-time=12:00:00")
    wait_state(driver, "start", 10, "the start screen")
    check("the keyboard is hidden at first", rect(driver, "#pc-keys") is None)
    tap(driver, 195, 600)
    check("a tap starts the show with sound", state_within(driver, "running", 5))
    time.sleep(2.5)  # the title passes in 1.7 s
    tap_on(driver, "#help summary")
    time.sleep(0.2)
    tap_on(driver, "#pc-keys-open")
    time.sleep(0.5)
    keys_box, picture = rect(driver, "#pc-keys"), rect(driver, "#screen")
    check("Help opens the keyboard", keys_box is not None)
    check("the open keyboard does not cover the picture",
          keys_box is not None and picture is not None and not meets(keys_box, picture),
          f"{keys_box} {picture}")
    for names, want in SCREEN_KEYS:
        before = len(hook(driver, "keys"))
        tap_keys(driver, names)
        try:
            wait_for(driver, f"return window.thornwhistle.keys.length >= {before + len(want)}",
                     3, str(names))
        except TimeoutError:
            pass
        got = hook(driver, "keys")[before:]
        check(f"on-screen {'+'.join(names)} gives {want}", got == want, f"got {got}")
    # The hour takes its hidden keys only while no message stands.
    played = False
    for _ in range(20):
        samples = hook(driver, "samples")
        tap_keys(driver, ["Ctrl", "F1"])
        try:
            wait_for(driver, f"return window.thornwhistle.samples > {samples}", 1, "the tune")
            played = True
            break
        except TimeoutError:
            pass
    check("on-screen Ctrl then F1 plays the tune", played and "0:94" in hook(driver, "keys"))
    time.sleep(2)
    ended = False
    for _ in range(30):
        tap_keys(driver, ["Alt", "7"])
        if state_within(driver, "ended", 0.4):
            ended = True
            break
    check("on-screen Alt then 7 in the hour ends the show", ended and "0:126" in hook(driver, "keys"))
    first_row = (hook(driver, "text") or "").split("\n")[0]
    check("with a quit ending's text", first_row in ending_texts, repr(first_row))
    tap_on(driver, "#pc-keys button[data-close]")
    time.sleep(0.3)
    check("the keyboard closes", rect(driver, "#pc-keys") is None)


# The last has no letterbox at all: the page gives up a strip for the button.
SIZES = [(390, 844, True), (844, 390, True), (1280, 720, False), (1920, 1080, False),
         (800, 600, False)]


def test_share_link(driver, http_url, file_url):
    """The link to share has a place of its own outside the picture."""
    for width, height, phone in SIZES:
        what = f"at {width}x{height}"
        emulate(driver, width, height, phone)
        driver.get(http_url + "?mute")
        wait_state(driver, "running", 10, "the show")
        try:
            wait_for(driver, "var c = document.getElementById('screen');"
                     "return c.getBoundingClientRect().width > 0 &&"
                     "       !document.getElementById('share-box').hidden", 5, "the layout")
        except TimeoutError:
            pass
        time.sleep(0.5)
        picture = rect(driver, "#screen")
        kind = driver.execute_script("return document.getElementById('share-box').className")
        shown = rect(driver, "#share-box")
        check(f"{what} the link to share is shown ({kind})", shown is not None)
        check(f"{what} it does not meet the picture",
              shown is not None and picture is not None and not meets(shown, picture),
              f"link {shown}, picture {picture}")
        check(f"{what} it lies on the page",
              shown is not None and shown[0] >= 0 and shown[1] >= 0 and shown[2] <= width and
              shown[3] <= height, str(shown))
        if kind.startswith("button"):
            if phone:
                tap_on(driver, "#share-button")
            else:
                driver.find_element("id", "share-button").click()
            time.sleep(0.3)
            text = driver.execute_script("return document.getElementById('share-text').innerText")
            check(f"{what} the Share button shows the link", "began-at=" in text, repr(text))
    emulate(driver, 1280, 720, False)
    driver.get(http_url + "?mute")
    wait_state(driver, "running", 10, "the show")
    page.press(driver, [page.Keys.ALT], page.Keys.ENTER)
    try:
        wait_for(driver, "return document.fullscreenElement !== null", 3, "fullscreen")
        check("no link to share in fullscreen", rect(driver, "#share-box") is None)
    except TimeoutError:
        check("fullscreen for the link test", False)
    driver.execute_script("if (document.fullscreenElement) document.exitFullscreen()")

    driver.get(file_url + "?mute")
    wait_state(driver, "running", 10, "the show")
    time.sleep(0.5)
    driver.find_element("id", "share-button").click()
    time.sleep(0.2)
    text = driver.execute_script("return document.getElementById('share-text').innerText")
    check("a page from a file says the link needs a web server",
          "works once this page is on a web server" in text and "file:" not in text, repr(text))


def test_waiting_screen(driver, url):
    """A show still to come counts down once a second, in local time."""
    emulate(driver, 390, 844, True)
    begin = int(time.time()) + 5
    driver.get(url + f"?mute&began-at={begin}")
    wait_state(driver, "running", 10, "the wait")
    first = line(driver)
    time.sleep(1.05)
    second = line(driver)
    at = time.strftime("%H:%M:%S", time.localtime(begin))
    pattern = r"The show begins at " + at + r" - in 0:0[0-9]"
    check("the waiting screen names the begin in local time and the time left",
          re.fullmatch(pattern, first) is not None, repr(first))
    check("and counts down from one second to the next",
          first != second and re.fullmatch(pattern, second) is not None,
          f"{first!r} then {second!r}")
    while time.time() < begin + 0.5:
        time.sleep(0.05)
    check("the line goes when the show begins", line(driver) == "", repr(line(driver)))


def test_page_words(driver, url):
    """Errors and help name the address's parameters."""
    emulate(driver, 1280, 720, False)
    for query, want in [("?foo", "thornwhistle: unknown parameter 'foo' (see ?help)"),
                        ("?fast&speed=4", "thornwhistle: speed: cannot be combined with fast"),
                        ("?video=window",
                         "thornwhistle: video: the page always shows the picture in the page")]:
        driver.get(url + query)
        wait_state(driver, "error", 10, "the error")
        check(f"{query} gives the page's words", line(driver) == want, repr(line(driver)))
    driver.get(url + "?help")
    wait_state(driver, "ended", 10, "the help")
    text = line(driver)
    check("?help lists the page's parameters",
          "start-time=" in text and "began-at=" in text and "words=" in text, text)
    check("and none of the desktop's",
          not any(word in text for word in ("--", "video", "terminal-graphics", "font", "wav",
                                             "scale", "record")), text)
    panel = driver.execute_script("return document.getElementById('parameters').textContent")
    check("the Help panel lists the same", panel.strip() == text.strip(), repr(panel))


def main():
    def body(driver, file_url, http_url):
        test_page_words(driver, file_url)
        test_waiting_screen(driver, file_url)
        test_taps(driver, file_url)
        test_screen_keyboard(driver, file_url, page.quit_ending_texts(source_dir()))
        test_share_link(driver, http_url, file_url)
    return page.run_page_tests(sys.argv[1], body)


if __name__ == "__main__":
    sys.exit(main())
