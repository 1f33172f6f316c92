#!/usr/bin/python3
"""The page in outside checkers: axe-core finds no violation on the start
screen, during the show, with Help open, with the on-screen keyboard open,
on the end screen, on the start screens of a show still to come and of an
old link, and with ?help, at a desktop and a phone size; the Nu HTML checker
finds no error in the page's markup; every control is at least 24x24 CSS
pixels.

    web_checkers_test.py PAGE.html CHECKERS_DIR

CHECKERS_DIR holds node_modules/axe-core and node_modules/vnu-jar
(tools/web_checkers/install.sh). Exits 77 (skipped) only when Chromium
cannot start."""

import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_frame as page  # noqa: E402  (its browser and checks)
import web_phone_test as phone  # noqa: E402  (its device emulation)

check, wait_state = page.check, page.wait_state

SIZES = [(1280, 720, False), (390, 844, True)]


def run_axe(driver, axe_source):
    """The violations axe-core finds in the page as it stands: [(id, impact, targets)]."""
    driver.execute_script(axe_source)
    driver.set_script_timeout(60)
    result = driver.execute_async_script(
        "var done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then(function(r) {"
        "  done(r.violations.map(function(v) {"
        "    return [v.id, v.impact, v.nodes.map(function(n) { return n.target.join(' '); })];"
        "  }));"
        "}, function(e) { done([['axe-failed', String(e), []]]); });")
    return result


def small_targets(driver):
    """The visible controls less than 24x24 CSS pixels; a link in a line of
    text is as high as its text, as WCAG allows."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('button, summary, a, input, [tabindex]'))"
        "  .filter(function(e) { var r = e.getBoundingClientRect();"
        "    if (e.tagName === 'A' && getComputedStyle(e).display === 'inline') return false;"
        "    return e.offsetParent !== null && r.width > 0 &&"
        "           e.tabIndex >= 0 && e.id !== 'start' && (r.width < 24 || r.height < 24); })"
        "  .map(function(e) { var r = e.getBoundingClientRect();"
        "    return (e.id || e.textContent.trim().slice(0, 12)) + ' ' +"
        "           Math.round(r.width) + 'x' + Math.round(r.height); })")


def states(driver, url):
    """Brings the page into each state to check, one after another: yields its name."""
    driver.get(url + "?start-time=12:00:00")
    wait_state(driver, "start", 20, "the start screen")
    yield "the start screen"
    driver.get(url + "?mute&start-time=12:00:00")
    wait_state(driver, "running", 20, "the show")
    yield "the show"
    driver.execute_script("document.getElementById('help').open = true")
    yield "Help open"
    driver.execute_script("document.getElementById('help').open = false;"
                          "document.getElementById('pc-keys-open').click()")
    yield "the keyboard open"
    driver.get(url + "?fast&mute&start-time=12:00:00&keys=30+alt%2B7")
    wait_state(driver, "ended", 30, "the end screen")
    yield "the end screen"
    driver.get(url + f"?began-at={int(time.time()) + 600}")
    wait_state(driver, "start", 20, "the waiting start screen")
    yield "the waiting start screen"
    driver.get(url + f"?began-at={int(time.time()) - 86400}")
    wait_state(driver, "start", 20, "an old link's start screen")
    yield "an old link's start screen"
    driver.get(url + "?help")
    wait_state(driver, "ended", 20, "the help")
    yield "?help"


def test_axe(driver, url, axe_source):
    for width, height, is_phone in SIZES:
        phone.emulate(driver, width, height, is_phone)
        for state in states(driver, url):
            what = f"{state} at {width}x{height}"
            try:
                violations = run_axe(driver, axe_source)
            except Exception as e:  # a script error is a failure, not a pass
                violations = [["axe-error", str(e).splitlines()[0], []]]
            check(f"axe-core: no violations on {what}", violations == [],
                  json.dumps(violations))
            small = small_targets(driver)
            check(f"every control on {what} is at least 24x24", small == [], str(small))


def test_nu(page_path, vnu_jar):
    with tempfile.TemporaryDirectory() as tmp:
        run = subprocess.run(["java", "-jar", vnu_jar, "--errors-only", "--format", "json",
                              page_path], capture_output=True, timeout=120, check=False,
                             cwd=tmp)
    try:
        messages = json.loads(run.stderr.decode() or run.stdout.decode())["messages"]
    except (ValueError, KeyError):
        check("the Nu checker runs", False, (run.stdout + run.stderr).decode()[-500:])
        return
    errors = [m.get("message", "") for m in messages if m.get("type") == "error"]
    check("the Nu checker: no errors in the page's markup", errors == [], str(errors))


def main():
    page_path = os.path.abspath(sys.argv[1])
    checkers = os.path.abspath(sys.argv[2])
    axe_path = os.path.join(checkers, "node_modules/axe-core/axe.min.js")
    vnu_jar = os.path.join(checkers, "node_modules/vnu-jar/build/dist/vnu.jar")
    for path in (axe_path, vnu_jar):
        if not os.path.exists(path):
            print(f"FAIL: {path} is missing: make test installs it "
                  "(tools/web_checkers/install.sh)")
            return 1
    if os.path.exists(page_path):
        test_nu(page_path, vnu_jar)

    def body(driver, file_url, http_url):
        test_axe(driver, http_url, open(axe_path, encoding="utf-8").read())
    return page.run_page_tests(page_path, body, console_clean=False)


if __name__ == "__main__":
    sys.exit(main())
