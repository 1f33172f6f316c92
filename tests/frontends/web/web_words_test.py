#!/usr/bin/python3
"""The page for screen readers, in headless Chromium: during a ?fast show its
live region receives the words that the native --video=text --fast run
writes, at the same show times; the accessibility tree holds the canvas as
a named image and the region as a polite live region. A page that joins a
show late says what stands when it has caught up, not what it passed.

    web_words_test.py PAGE.html NATIVE_THORNWHISTLE

Exits 77 (skipped) only when Chromium cannot start."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_frame as page  # noqa: E402  (the page scripts' browser and helpers)

QUERY = "?fast&start-time=12:00:00&mute"
PROMPT = "Press almost any key to quit"


def native_lines(native):
    """(minutes:seconds, words) of every line the native text show writes."""
    run = subprocess.run([native, "--video=text", "--fast", "--start-time=12:00:00"],
                         capture_output=True, timeout=60, check=False)
    lines = []
    for line in run.stdout.decode("utf-8").splitlines():
        when, words = line.split(" ", 1)
        lines.append((when, words))
    return lines


def clock_text(time_s):
    s = int(time_s + 1e-9)
    return f"{s // 60:02d}:{s % 60:02d}"


def ax_nodes(driver):
    return driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]


def prop(node, name):
    for p in node.get("properties", []):
        if p["name"] == name:
            return p["value"].get("value")
    return None


def test_tune(driver, page_path):
    """A hidden key's tune is told at the moment it begins, as on the desktop."""
    page.open_page(driver, "file://" + page_path + QUERY + "&keys=18+ctrl%2Bf1")
    told = page.wait_for(driver, "return window.thornwhistle.spoken.filter("
                         "s => s.text === '[a rising tune plays]')", 60, "the tune told")
    page.check("the page tells the tune at 00:18", len(told) == 1 and
               clock_text(told[0]["t"]) == "00:18", str(told))


def test_late_join(driver, page_path):
    """Joined in the hour and in the finale: a few words, what stands. In
    the hour at most one more message comes while the test looks; the
    credits' names have gone before the finale's closing lines. (A show
    joined once its prompt stands has ended, and the page offers it anew.)"""
    for what, late_s, must, never, most_messages in (
            ("in the hour", 1000, "43 minutes left", "credits:", 2),
            ("in the finale", 3650, PROMPT, "Pendrix", 0)):
        begin = int(time.time()) - late_s
        page.open_page(driver, "file://" + page_path + f"?mute&began-at={begin}")
        try:
            page.wait_for(driver, "return window.thornwhistle.spoken.some("
                          f"s => s.text === {must!r})", 10, repr(must))
        except TimeoutError:
            pass  # the check below says what was spoken instead
        spoken = [s["text"] for s in driver.execute_script("return window.thornwhistle.spoken")]
        region = driver.execute_script(
            "return Array.from(document.getElementById('spoken').children)"
            ".map(p => p.textContent)")
        page.check(f"joined {what}, the page says a few words", 1 <= len(spoken) <= 5,
                   str(spoken))
        page.check(f"... what stands ({must!r})", must in spoken, str(spoken))
        messages = [s for s in spoken if " / " in s and "password" not in s]
        page.check("... and not what the catch-up passed", len(messages) <= most_messages and
                   not any(never in s for s in spoken), str(spoken))
        page.check("... the live region the same",
                   region == [s.replace(" / ", " ") for s in spoken], str(region))


def main():
    page_path, native = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not os.path.exists(page_path):
        print(f"FAIL: {page_path} is missing: build the page first (make web)")
        return 1
    want = native_lines(native)
    page.check("the native text show writes its words", len(want) > 400, str(len(want)))
    try:
        driver = page.start_chromium()
    except Exception as e:  # the browser or its driver cannot run here
        print(f"SKIP: Chromium cannot start: {str(e).splitlines()[0]}")
        return page.SKIP
    try:
        page.open_page(driver, "file://" + page_path + QUERY)
        # The region's polite words while the hour runs.
        nodes = ax_nodes(driver)
        canvas = [n for n in nodes if n.get("role", {}).get("value") == "image"]
        page.check("the canvas is an image with a name", len(canvas) == 1 and
                   canvas[0].get("name", {}).get("value", "").startswith("Thornwhistle"),
                   str(canvas))
        page.wait_for(driver, "return window.thornwhistle.spoken.some("
                      f"s => s.text === '{PROMPT}')", 120, "the finale's prompt")
        spoken = driver.execute_script("return window.thornwhistle.spoken")
        got = [(clock_text(s["t"]), s["text"]) for s in spoken]
        messages = [w for w in want if " / " in w[1]]
        page.check("the page tells the native show's messages, at the same times",
                   [g for g in got if " / " in g[1]] == messages,
                   f"{len([g for g in got if ' / ' in g[1]])} against {len(messages)}")
        page.check("and every other text, the clock once a minute too", got == want,
                   next((f"{g} against {w}" for g, w in zip(got, want) if g != w),
                        f"{len(got)} against {len(want)}"))
        region = driver.execute_script(
            "return Array.from(document.getElementById('spoken').children)"
            ".map(p => p.textContent)")
        page.check("the live region holds the last texts, as sentences",
                   region == [w.replace(" / ", " ") for _, w in want[-len(region):]] and
                   region[-1] == PROMPT and len(region) > 3, str(region))
        live = [n for n in ax_nodes(driver) if prop(n, "live") == "polite"]
        page.check("the accessibility tree has the polite live region", len(live) >= 1)
        named = " ".join(n.get("name", {}).get("value", "") for n in ax_nodes(driver))
        page.check("... whose text a screen reader gets", PROMPT in named and
                   "It's over now." in named, named[-300:])
        # The end screen, after Enter at the prompt: its line has the focus.
        driver.execute_script("document.dispatchEvent(new KeyboardEvent('keydown', "
                              "{key: 'Enter', code: 'Enter', bubbles: true}))")
        page.wait_state(driver, "ended", 20, "the end")
        focused = driver.execute_script(
            "var e = document.activeElement; return [e.id, e.tabIndex, e.textContent]")
        page.check("the end screen's line is text the keyboard reaches", focused[0] == "line" and
                   focused[1] == 0 and "watch it again" in focused[2], str(focused))
        for entry in driver.get_log("browser"):
            if entry["level"] == "SEVERE":
                page.check("no errors in the page's console", False, entry["message"])
        test_tune(driver, page_path)
        test_late_join(driver, page_path)
    finally:
        driver.quit()
    print(f"{len(page.FAILURES)} failed" if page.FAILURES else "all passed")
    return 1 if page.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
