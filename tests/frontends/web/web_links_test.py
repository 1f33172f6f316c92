#!/usr/bin/python3
"""Hostile and odd #messages= links in headless Chromium: the worst 64 KB a
link can carry (markers only, which once took each stray marker through
the rest of the file) is refused without holding the page up; a fragment
with base64 padding is taken; one that inflates past 64 KB says so.

    web_links_test.py PAGE.html

Prints the time the worst link takes and the page's longest task. Exits 77
(skipped) only when Chromium cannot start."""

import base64
import os
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_frame as page  # noqa: E402  (the page scripts' browser and helpers)

FAST = "?fast&start-time=12:00:00&mute"
LONGEST_TASK = ("return new Promise(done => new PerformanceObserver((list, observer) => {"
                " observer.disconnect();"
                " done(Math.max(0, ...list.getEntries().map(e => e.duration))); })"
                ".observe({type: 'longtask', buffered: true}))")


def fragment(data, padded=False):
    text = base64.urlsafe_b64encode(zlib.compress(data, 9)).decode()
    return "#messages=" + (text if padded else text.rstrip("="))


def messages_line(driver):
    return driver.execute_script("return document.getElementById('messages-line').textContent")


def test_worst_link(driver, url):
    link = fragment(b"NKNK" * 16384)
    started = time.monotonic()
    driver.get("about:blank")
    driver.get(url + FAST + link)
    page.wait_state(driver, "error", 30, "the refusal of a source of one long line")
    taken_s = time.monotonic() - started
    longest_ms = driver.execute_script(LONGEST_TASK)
    line = driver.execute_script("return document.getElementById('line').textContent")
    print(f"the worst 64 KB link ({len(link)} characters): refused in {taken_s:.2f} s, "
          f"the page's longest task {longest_ms:.0f} ms")
    page.check("the worst 64 KB link is refused with the message tool's line",
               "65536 characters, at most 40" in line, repr(line[:200]))
    # The page's own start (the module compiled) is one long task; the
    # decode of the link, once 24 s, must not make a longer one than 0.5 s.
    page.check("... without holding the page up for more than 0.5 s", longest_ms < 500,
               f"{longest_ms:.0f} ms")


def test_many_faults(driver, url):
    """A source with a fault in each of its 60000 bytes: the first 100 in
    full, then their count, as on the desktop."""
    driver.get("about:blank")
    driver.get(url + FAST + fragment(b"\x01" * 60000))
    page.wait_state(driver, "error", 30, "the refusal of the faulty source")
    line = driver.execute_script("return document.getElementById('line').textContent")
    lines = line.rstrip("\n").split("\n")
    page.check("a source of 60000 faults shows 100 of them and two lines more", len(lines) == 102,
               f"{len(lines)} lines, {len(line)} characters")
    page.check("... the count of the rest", "the messages in this link: 59900 more problems not shown" in lines,
               repr(lines[-3:]))


def test_padding_and_size(driver, url):
    source = "Padded\n%\nand taken\n".encode()
    while not fragment(source, padded=True).endswith("="):
        source += b"!"  # a length that base64 pads
    link = fragment(source, padded=True)
    page.check("the padded fragment has padding", link.endswith("="), link)
    driver.get("about:blank")
    driver.get(url + "?start-time=12:00:00" + link)
    page.wait_state(driver, "start", 10, "the start screen")
    start_text = driver.find_element("id", "start").text
    page.check("a fragment with base64 padding is taken", "with your own messages" in start_text,
               start_text)
    page.check("... and nothing is said against it", messages_line(driver) == "",
               repr(messages_line(driver)))

    driver.get("about:blank")
    driver.get(url + FAST + fragment(b"x\n%\n" * 20000))
    page.wait_state(driver, "running", 20, "the show with its own messages")
    line = messages_line(driver)
    page.check("a fragment over 64 KB says it is too large",
               line == "The messages in this link are larger than the 64 KB (65536 bytes) a "
               "link may carry; the show has its own messages instead", repr(line))


def main():
    def body(driver, file_url, http_url):
        test_worst_link(driver, file_url)
        test_many_faults(driver, file_url)
        test_padding_and_size(driver, file_url)
    # The faulty links are meant to make the page report errors.
    return page.run_page_tests(sys.argv[1], body, console_clean=False)


if __name__ == "__main__":
    sys.exit(main())
