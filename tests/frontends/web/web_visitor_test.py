#!/usr/bin/python3
"""The page for every visitor, in Chromium at desktop and phone sizes: an old
link offers the whole show and watching again starts it from its beginning;
the lines, Help, the link to share and the on-screen keyboard never cover the
picture or each other; every control works from the keyboard and Esc goes
back to the show; a faulty messages file shows its errors and changes nothing; a show still to come says when it begins on the start
screen; the link to share leaves out the sender's mute; the start screen
paints before the program runs.

    web_visitor_test.py PAGE.html

Exits 77 (skipped) only when Chromium cannot start."""

import os
import re
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_frame as page  # noqa: E402  (its browser, server and checks)
import web_phone_test as phone  # noqa: E402  (device emulation, taps, boxes)

check, wait_for, wait_state, hook, press, Keys = (page.check, page.wait_for, page.wait_state,
                                                  page.hook, page.press, page.Keys)
rect, meets, emulate = phone.rect, phone.meets, phone.emulate

DESKTOP, PHONE = (1280, 720, False), (390, 844, True)


state_within = page.state_within


def start(driver, is_phone):
    """Starts the show from the start screen, as a user of that device does."""
    if is_phone:
        phone.tap_on(driver, "#start-button")
    else:
        driver.find_element("id", "start-button").click()


def shared_began_at(driver):
    """The moment in the link to share, in seconds since the epoch (the page's
    local-time text read by the browser)."""
    link = wait_for(driver, "return document.getElementById('share').href", 5, "the link")
    query = urllib.parse.parse_qs(urllib.parse.urlparse(link).query)
    began = query.get("began-at", [""])[0]
    return driver.execute_script("return Date.parse(arguments[0]) / 1000", began), link


def test_old_link(driver, url):
    """A link to a show that ended says so and offers it from its start."""
    for width, height, is_phone in (DESKTOP, PHONE):
        what = f"at {width}x{height}"
        emulate(driver, width, height, is_phone)
        old = int(time.time()) - 7 * 86400
        opened = time.time()
        driver.get(url + f"?began-at={old}")
        wait_state(driver, "start", 20, "the start screen")
        print(f"     (an old link's start screen after {time.time() - opened:.1f} s)")
        note = driver.execute_script("return document.getElementById('start-note').textContent")
        check(f"{what} an old link says its show has ended",
              "has ended" in note and "from its beginning" in note, repr(note))
        clicked = time.time()
        start(driver, is_phone)
        check(f"{what} the start plays the show", state_within(driver, "running", 5))
        began, link = shared_began_at(driver)
        check(f"{what} from its beginning, begun at the start",
              began is not None and clicked - 2 <= began <= time.time() + 1, link)
        # The title is on the screen, not the finale.
        wait_for(driver, "return window.thornwhistle.spoken.length > 0", 10, "the first words")
        first = hook(driver, "spoken")[0]
        check(f"{what} which shows the title first", first["t"] < 20, str(first))

    # A joined show, ended early by its quit key: watching again starts the
    # whole show, not the joined one where it stands.
    emulate(driver, *DESKTOP)
    driver.get(url + f"?mute&began-at={int(time.time()) - 40}")
    wait_state(driver, "running", 10, "the joined show")
    ended = False
    for _ in range(30):
        press(driver, [Keys.ALT], "7")
        if state_within(driver, "ended", 0.4):
            ended = True
            break
    check("Alt+7 ends the joined show", ended)
    again = time.time()
    press(driver, [], Keys.ENTER)
    check("Enter watches it again", state_within(driver, "running", 5))
    began, link = shared_began_at(driver)
    check("watching again starts the show at its beginning",
          began is not None and again - 2 <= began <= time.time() + 1, link)


def visible_rects(driver, selectors):
    return {s: r for s in selectors if (r := rect(driver, s)) is not None}


def check_apart(what, boxes):
    names = list(boxes)
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            check(f"{what}: {a} and {b} do not meet", not meets(boxes[a], boxes[b]),
                  f"{boxes[a]} {boxes[b]}")


def test_nothing_under_the_panels(driver, url, http_url):
    """At every size: the lines, the link to share and the on-screen keyboard
    keep clear of the picture and of each other; Help ends above the
    keyboard, inside the screen, and scrolls there."""
    for width, height, is_phone in phone.SIZES:
        what = f"{width}x{height}"
        emulate(driver, width, height, is_phone)
        # The end line, with the keyboard open.
        driver.get(url + "?fast&mute&start-time=12:00:00&keys=30+alt%2B7")
        wait_state(driver, "ended", 30, "the end")
        driver.execute_script("document.getElementById('pc-keys-open').click()")
        time.sleep(0.5)
        boxes = visible_rects(driver, ["#screen", "#line", "#pc-keys"])
        check(f"{what} the end line, the keyboard and the picture are shown",
              len(boxes) == 3, str(boxes))
        check_apart(f"{what} at the end", boxes)
        # The waiting line and the link to share, with the keyboard open.
        driver.get(http_url + f"?mute&began-at={int(time.time()) + 120}")
        wait_state(driver, "running", 10, "the wait")
        driver.execute_script("document.getElementById('pc-keys-open').click()")
        time.sleep(0.5)
        boxes = visible_rects(driver, ["#screen", "#line", "#pc-keys", "#share-box"])
        check(f"{what} the waiting line, the link, the keyboard and the picture are shown",
              len(boxes) == 4, str(boxes))
        check_apart(f"{what} while waiting", boxes)
        # Help open above the keyboard: within the screen, scrolling there.
        driver.execute_script("document.getElementById('help').open = true;"
                              "document.getElementById('parameters').hidden = false")
        time.sleep(0.3)
        help_box, keys = rect(driver, "#help"), rect(driver, "#pc-keys")
        check(f"{what} Help lies on the screen, above the keyboard",
              help_box is not None and help_box[1] >= 0 and help_box[3] <= keys[1] + 0.5,
              f"{help_box} {keys}")
        scrolls = driver.execute_script(
            "var h = document.getElementById('help'); var s = getComputedStyle(h).overflowY;"
            "return h.scrollHeight <= h.clientHeight + 1 || s === 'auto' || s === 'scroll'")
        check(f"{what} Help scrolls inside the screen", scrolls)
        covered = driver.execute_script(
            "var h = document.getElementById('help').getBoundingClientRect();"
            "var e = document.elementFromPoint(h.left + 10, h.bottom - 5);"
            "return e && e.closest('#help') !== null")
        check(f"{what} nothing is painted over Help", covered)
        # ?help: its text within the screen, in columns.
        driver.get(url + "?help")
        wait_state(driver, "ended", 10, "the help")
        box = rect(driver, "#line")
        check(f"{what} ?help's text starts and ends on the screen",
              box is not None and box[1] >= 0 and box[3] <= height, str(box))
        kept = driver.execute_script(
            "var l = document.getElementById('line'); var s = getComputedStyle(l);"
            "var fits = l.scrollHeight <= l.clientHeight + 1 && l.scrollWidth <= l.clientWidth + 1;"
            "return s.whiteSpace === 'pre' && (fits || s.overflow === 'auto' && l.tabIndex === 0)")
        check(f"{what} ?help keeps its columns and scrolls", kept)


def active(driver):
    return driver.execute_script(
        "var a = document.activeElement; return a ? (a.id || a.tagName.toLowerCase() + ':' +"
        " a.textContent.trim().slice(0, 20)) : ''")


def outlined(driver):
    return driver.execute_script(
        "var s = getComputedStyle(document.activeElement);"
        "return s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2")


def tab_to(driver, want, limit=12):
    for _ in range(limit):
        press(driver, [], Keys.TAB)
        if active(driver) == want:
            return True
    return False


def test_keyboard_only(driver, url, http_url):
    """Every control from the keyboard, with visible focus; Esc goes back to
    the show, which still gets its keys. On a phone too, with a keyboard
    attached."""
    for size in (DESKTOP, PHONE):
        print(f"     (the keyboard alone at {size[0]}x{size[1]})")
        keyboard_only_at(driver, url, http_url, size)


def keyboard_only_at(driver, url, http_url, size):
    emulate(driver, *size)
    driver.get(url + "?start-time=12:00:00")
    wait_state(driver, "start", 20, "the start screen")
    check("the start screen's button has the keyboard", active(driver) == "start-button",
          active(driver))
    check("Tab on the start screen reaches Help", tab_to(driver, "summary:Help", 2),
          active(driver))
    check("with a visible focus", outlined(driver))
    check("and does not start the show", hook(driver, "state") == "start")
    press(driver, [], Keys.ENTER)
    check("Enter opens Help", driver.execute_script("return document.getElementById('help').open"))
    check("Tab reaches the on-screen keyboard's button", tab_to(driver, "pc-keys-open", 4),
          active(driver))
    # Where the browser gives no WebGL the switch is disabled, and Tab
    # passes it by.
    switch_on = "return document.getElementById('crt-switch').checked"
    crt_switch = driver.execute_script("return !document.getElementById('crt-switch').disabled")
    if crt_switch:
        check("and then the CRT look's switch", tab_to(driver, "crt-switch", 1), active(driver))
        press(driver, [], " ")
        check("which Space turns on", driver.execute_script(switch_on))
        press(driver, [], " ")
        check("and off again", not driver.execute_script(switch_on))
    check("and then the file picker", tab_to(driver, "messages-file", 1), active(driver))
    for _ in range(2 if crt_switch else 1):
        press(driver, [Keys.SHIFT], Keys.TAB)
    press(driver, [], Keys.ENTER)
    time.sleep(0.2)
    check("Enter opens the keyboard, on its first key",
          rect(driver, "#pc-keys") is not None and active(driver) == "button:Ctrl",
          active(driver))
    press(driver, [], Keys.ESCAPE)
    check("Esc goes back to the start screen's button",
          active(driver) == "start-button" and hook(driver, "state") == "start", active(driver))
    press(driver, [], "a")
    check("a key there starts the show", state_within(driver, "running", 5))
    time.sleep(2.5)  # the title passes
    before = list(hook(driver, "keys"))
    check("Tab in the show reaches Help", tab_to(driver, "summary:Help", 3), active(driver))
    check("Tab is not the show's", hook(driver, "keys") == before, str(hook(driver, "keys")))
    # The on-screen keyboard is still open: its keys by Tab and Enter.
    check("Tab reaches the on-screen Esc", tab_to(driver, "button:Esc", 12), active(driver))
    got = page.typed(driver, [], Keys.ENTER)
    check("Enter on it types Esc for the show", got == ["27"], str(got))
    press(driver, [], Keys.ESCAPE)
    check("Esc on a control goes back to the show", active(driver) == "page", active(driver))
    got = page.typed(driver, [], Keys.F7)
    check("where the show gets its keys again", got == ["0:65"], str(got))
    # A clicked control leaves the keys to the show.
    driver.find_element("css selector", "#help summary").click()
    got = page.typed(driver, [], Keys.F7)
    check("after a click on Help, keys still go to the show", got == ["0:65"], str(got))
    # A show that has a link to share: the Share button, or the link under
    # the picture, by Tab.
    driver.get(http_url + "?mute")
    wait_state(driver, "running", 10, "the show")
    time.sleep(0.3)
    kind = driver.execute_script("return document.getElementById('share-box').className")
    want = "share-button" if kind == "button" else "share"
    check(f"Tab reaches Share ({kind})", tab_to(driver, want, 6), active(driver))
    if kind == "button":
        press(driver, [], Keys.ENTER)
        check("Enter opens it", driver.execute_script(
            "return document.getElementById('share-box').classList.contains('open')"))
    texts = driver.execute_script(
        "return [document.getElementById('start').textContent,"
        "        document.getElementById('help').textContent]")
    check("the start screen and Help say how", all("Esc" in t and "Tab" in t for t in texts))


def test_waiting_start_screen(driver, url):
    """A show still to come: the start screen says when it begins, as a status."""
    for width, height, is_phone in (DESKTOP, PHONE):
        emulate(driver, width, height, is_phone)
        begin = int(time.time()) + 30
        driver.get(url + f"?began-at={begin}")
        wait_state(driver, "start", 20, "the start screen")
        at = time.strftime("%H:%M:%S", time.localtime(begin))
        note = driver.execute_script(
            "var n = document.getElementById('start-note');"
            "return [n.getAttribute('role'), n.textContent, n.getBoundingClientRect().height,"
            "        Array.from(n.querySelectorAll('[aria-hidden=true]')).map("
            "            function(e) { return e.textContent; }).join('')]")
        role, text, shown_h, unspoken = note
        check(f"at {width}x{height} the start screen says when the show begins",
              re.fullmatch(r"The show begins at " + at + r" - in 0:[0-3][0-9]", text) is not None
              and shown_h > 0, repr(text))
        check(f"at {width}x{height} as a status, with the seconds left unspoken",
              role == "status" and unspoken.startswith(" - in "), str(note))
        nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        spoken = [n for n in nodes if n.get("role", {}).get("value") == "status"]
        names = " ".join(str(n.get("name", {}).get("value", "")) for n in spoken)
        check(f"at {width}x{height} which the accessibility tree holds",
              spoken != [] and ("The show begins at " + at) in driver.execute_script(
                  "return document.getElementById('start-note').innerText") and
              "- in" not in names, names)


def test_link_without_mute(driver, http_url):
    for width, height, is_phone in (DESKTOP, PHONE):
        emulate(driver, width, height, is_phone)
        driver.get(http_url + "?mute&volume=30")
        wait_state(driver, "running", 10, "the show")
        _, link = shared_began_at(driver)
        query = urllib.parse.parse_qs(urllib.parse.urlparse(link).query, keep_blank_values=True)
        check(f"at {width}x{height} the link to share carries the moment and the choices, "
              "not mute",
              "began-at" in query and query.get("volume") == ["30"] and "mute" not in query, link)


def test_faulty_file(driver, url):
    """A faulty file chosen on a phone: its errors on the screen, clear of the
    picture, and the show goes on."""
    for width, height, is_phone in (PHONE, (844, 390, True)):
        emulate(driver, width, height, is_phone)
        driver.get(url + "?mute&start-time=12:00:00")
        wait_state(driver, "running", 10, "the show")
        page.drop_file(driver, "party.txt", ("ok\n%\n" + "x" * 41 + "\n%\n").encode())
        try:
            text = wait_for(driver, "return document.getElementById('messages-line').textContent",
                            5, "the errors")
        except TimeoutError:
            text = ""
        time.sleep(0.3)
        box, picture = rect(driver, "#messages-line"), rect(driver, "#screen")
        check(f"at {width}x{height} a faulty file's errors name it",
              text.startswith("party.txt:3: message 2, line 1:"), repr(text))
        check(f"at {width}x{height} they stand on the screen, clear of the picture",
              box is not None and picture is not None and not meets(box, picture) and
              box[1] >= 0 and box[3] <= height, f"{box} {picture}")
        check(f"at {width}x{height} and the show goes on without a reload",
              hook(driver, "state") == "running" and
              driver.execute_script("return window.location.hash") == "")


def test_first_paint(driver, url, http_url):
    """The start screen stands in the markup: it is there with the program not
    run at all, and a tap on it while the program still loads is kept."""
    emulate(driver, *PHONE)
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    try:
        driver.get(url + "?start-time=12:00:00")
        shown = driver.execute_script(
            "var s = document.getElementById('start'); var r = s.getBoundingClientRect();"
            "return [!s.hidden && r.width > 300 && r.height > 300,"
            "        s.querySelector('h2').textContent, s.innerText]")
    finally:
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
    check("the start screen is painted without the program",
          shown[0] and shown[1] == "Thornwhistle" and "to start" in shown[2], str(shown))
    # At 200 KB/s the markup comes seconds before the program has loaded; a
    # browser of its own, whose commands do not wait for the page to load.
    loader = page.start_chromium("none")
    try:
        emulate(loader, *PHONE)
        loader.execute_cdp_cmd("Network.enable", {})
        loader.execute_cdp_cmd("Network.emulateNetworkConditions",
                               {"offline": False, "latency": 20, "downloadThroughput": 200000,
                                "uploadThroughput": 200000})
        loader.get(http_url + "?start-time=12:00:00")
        wait_for(loader, "return document.getElementById('start-button') !== null", 10,
                 "the markup")
        loading = loader.execute_script("return window.thornwhistle === undefined")
        shown_text = loader.execute_script("return document.getElementById('start').innerText")
        check("while the program loads, the start screen says tap to start",
              "Tap to start" in shown_text, repr(shown_text))
        phone.tap_on(loader, "#start-button")
        check("the tap came before the program ran", loading)
        check("a tap on it before the program runs starts the show once it does",
              state_within(loader, "running", 30), str(hook(loader, "state")))
    finally:
        loader.quit()


def main():
    def body(driver, file_url, http_url):
        test_first_paint(driver, file_url, http_url)
        test_link_without_mute(driver, http_url)
        test_waiting_start_screen(driver, file_url)
        test_keyboard_only(driver, file_url, http_url)
        test_faulty_file(driver, file_url)
        test_old_link(driver, http_url)
        test_nothing_under_the_panels(driver, file_url, http_url)
    return page.run_page_tests(sys.argv[1], body)


if __name__ == "__main__":
    sys.exit(main())
