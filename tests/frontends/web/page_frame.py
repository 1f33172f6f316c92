"""The frame the page's test scripts share: the checks and their tally,
Chromium through its driver, waits for the page's state, a local server
of the page's folder, the page's keys and file drops, and a PNG reader
for the page's shots."""

import base64
import functools
import http.server
import os
import struct
import sys
import threading
import time
import zlib

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys  # noqa: F401  (for the scripts' keys)
except ImportError as e:
    print(f"FAIL: python3-selenium is missing ({e}); make test installs it")
    sys.exit(1)

SKIP = 77
FAILURES = []


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + (f": {detail}" if detail and not ok else ""))
    if not ok:
        FAILURES.append(what)


def read_png(data):
    """(width, height, palette bytes, index bytes) of an 8-bit indexed PNG."""
    data = bytes(data)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette = 8, b"", b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 3), "not 8-bit indexed"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(width)
    for y in range(height):
        row = png_unfiltered(raw[y * (width + 1):(y + 1) * (width + 1)], prev, 1)
        rows.append(bytes(row))
        prev = row
    return width, height, palette, b"".join(rows)


def png_unfiltered(line, prev, bpp):
    """A PNG row's bytes (its filter byte first) with the filter undone,
    given the row above's, for bpp bytes a pixel."""
    kind, row = line[0], bytearray(line[1:])
    for x in range(len(row)):
        a = row[x - bpp] if x >= bpp else 0
        b, c = prev[x], (prev[x - bpp] if x >= bpp else 0)
        if kind == 1:
            row[x] = (row[x] + a) & 255
        elif kind == 2:
            row[x] = (row[x] + b) & 255
        elif kind == 3:
            row[x] = (row[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    return row


def start_chromium(page_load_strategy="normal", webgl=False):
    """Chromium through its driver; with the strategy "none" a command does
    not wait for a page to have loaded. With webgl, WebGL runs on the CPU
    (SwiftShader), as on a machine without a GPU."""
    options = webdriver.ChromeOptions()
    options.page_load_strategy = page_load_strategy
    options.binary_location = "/usr/bin/chromium"
    gpu = ("--enable-unsafe-swiftshader", "--use-angle=swiftshader") if webgl else ("--disable-gpu",)
    for arg in ("--headless=new", "--no-sandbox", *gpu, "--window-size=960,720",
                "--disable-background-timer-throttling"):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait_for(driver, script, timeout_s, what):
    deadline = time.time() + timeout_s
    while time.time() < deadline:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError(what)


def wait_state(driver, state, timeout_s, what):
    """Waits until the page's program is in this state: loading, start,
    running, ended or error (web_frontend.h)."""
    return wait_for(driver, "return window.thornwhistle && window.thornwhistle.state === "
                    f"'{state}'", timeout_s, what)


def state_within(driver, state, timeout_s):
    """Whether the page reaches this state within timeout_s."""
    try:
        wait_state(driver, state, timeout_s, state)
        return True
    except TimeoutError:
        return False


def hook(driver, expression):
    return driver.execute_script("return window.thornwhistle && window.thornwhistle." + expression)


def open_page(driver, url):
    driver.get(url)
    wait_state(driver, "running", 20, "the show to start")


def press(driver, mods, key):
    chain = ActionChains(driver)
    for m in mods:
        chain.key_down(m)
    chain.send_keys(key)
    for m in reversed(mods):
        chain.key_up(m)
    chain.perform()


def typed(driver, mods, key, within_s=3):
    """The PC key texts the show takes for one key pressed with the
    modifiers held: none when nothing came within the seconds given."""
    before = len(hook(driver, "keys"))
    press(driver, mods, key)
    try:
        wait_for(driver, f"return window.thornwhistle.keys.length > {before}", within_s,
                 "a key")
    except TimeoutError:
        pass
    return hook(driver, "keys")[before:]


def drop_file(driver, name, data):
    """A file dropped on the page, as a browser delivers one."""
    driver.execute_script(
        "var bytes = Uint8Array.from(atob(arguments[1]), function(c) { return c.charCodeAt(0); });"
        "var dt = new DataTransfer();"
        "dt.items.add(new File([bytes], arguments[0], {type: 'text/plain'}));"
        "document.getElementById('page').dispatchEvent("
        "    new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));",
        name, base64.b64encode(data).decode())


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run_page_tests(page_path, body, console_clean=True):
    """The frame of a page test script: the built page, Chromium (a SKIP
    where it cannot start) and a local server of the page's folder; calls
    body(driver, file_url, http_url), then, with console_clean, fails on
    any error in the page's console. Returns the script's exit status."""
    page_path = os.path.abspath(page_path)
    if not os.path.exists(page_path):
        print(f"FAIL: {page_path} is missing: build the page first (make web)")
        return 1
    try:
        driver = start_chromium()
    except Exception as e:  # the browser or its driver cannot run here
        print(f"SKIP: Chromium cannot start: {str(e).splitlines()[0]}")
        return SKIP
    server = serve(os.path.dirname(page_path))
    http_url = f"http://127.0.0.1:{server.server_address[1]}/{os.path.basename(page_path)}"
    try:
        body(driver, "file://" + page_path, http_url)
        if console_clean:
            for entry in driver.get_log("browser"):
                if entry["level"] == "SEVERE":
                    check("no errors in the page's console", False, entry["message"])
    finally:
        driver.quit()
        server.shutdown()
    print(f"{len(FAILURES)} failed" if FAILURES else "all passed")
    return 1 if FAILURES else 0


def quit_ending_texts(source_dir):
    header = open(os.path.join(source_dir, "src/show/quit_ending.h"), encoding="utf-8").read()
    body = header[header.index("kEndingTexts = {"):header.index("};")]
    return [line.strip().rstrip(",")[1:-1].replace('\\"', '"')
            for line in body.splitlines()[1:] if line.strip().startswith('"')]
