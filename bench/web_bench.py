#!/usr/bin/python3
"""The page in headless Chromium: its size, the time from load to the first
frame, and the renderer's CPU over 20 s of the real-time title (the renderer's
main-thread TaskDuration, from the DevTools protocol's Performance.getMetrics).
Target: at most 0.02 CPU s per s. With a GPU process (WEB_BENCH_FLAGS), also
that process's CPU in the title's pulse beside its floor, a page that draws a
320x200 canvas over the same box every 55 ms, measured in turns: target at most
1.2 times the floor. Saves screenshots of the page at the title and at a message.
WEB_BENCH_QUERY adds parameters to the page's address ("&crt": the CRT look).

    web_bench.py PAGE.html [OUT_DIR]"""

import os
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


# The floor: the least a page can do that shows a 320x200 picture changing
# at every tick, over the box the show's picture takes.
FLOOR_PAGE = """<!doctype html><html><body style="margin:0;background:#000;overflow:hidden">
<canvas id="c" width="320" height="200" style="position:absolute"></canvas><script>
var c = document.getElementById('c'), w = innerWidth, h = innerHeight;
var pw = Math.min(w, Math.round(h * 4 / 3)), ph = Math.min(h, Math.round(w * 3 / 4));
c.style.left = (w - pw) / 2 + 'px'; c.style.top = (h - ph) / 2 + 'px';
c.style.width = pw + 'px'; c.style.height = ph + 'px';
var x = c.getContext('2d', {alpha: false}), img = x.createImageData(320, 200), n = 0;
setInterval(function() {
  n++;
  for (var i = 0; i < img.data.length; i += 4) {
    img.data[i] = (i >> 2) + n; img.data[i + 1] = n * 3; img.data[i + 3] = 255;
  }
  x.putImageData(img, 0, 0);
}, 55);
</script></body></html>"""


def process_cpu_s(root_pid, kind):
    """CPU seconds so far of the processes under root_pid whose command line
    names --type=kind (Chromium's "gpu-process", "renderer")."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            parents[int(entry)] = (int(stat[1]), stat)
    total = 0.0
    for pid, (_, stat) in parents.items():
        up = pid
        while up in parents and up != root_pid:
            up = parents[up][0]
        if up != root_pid:
            continue
        try:
            # Chromium rewrites its command line: blanks, not NULs, may part it.
            args = open(f"/proc/{pid}/cmdline").read().replace("\0", " ").split()
        except OSError:
            continue
        if f"--type={kind}" in args:
            total += (int(stat[11]) + int(stat[12])) / os.sysconf("SC_CLK_TCK")
    return total


def gpu_rate(driver, browser_pid, url, from_s, to_s):
    """The GPU process's CPU s per s from from_s to to_s after url loads."""
    driver.get(url)
    loaded = time.time()
    time.sleep(from_s)
    wall, cpu = time.time(), process_cpu_s(browser_pid, "gpu-process")
    time.sleep(max(0, to_s - (time.time() - loaded)))
    return (process_cpu_s(browser_pid, "gpu-process") - cpu) / (time.time() - wall)


def gpu_against_floor(driver, browser_pid, page_url, rounds=3):
    """The pulse (4 s to 14 s of the title) and the floor, in turns, so that
    both see the same load of the machine: the pairs and the ratio of sums."""
    pairs = []
    with tempfile.NamedTemporaryFile("w", suffix=".html") as floor:
        floor.write(FLOOR_PAGE)
        floor.flush()
        for _ in range(rounds):
            floor_rate = gpu_rate(driver, browser_pid, "file://" + floor.name, 2, 12)
            pulse_rate = gpu_rate(driver, browser_pid, page_url, 4, 14)
            pairs.append((pulse_rate, floor_rate))
    return pairs


def main():
    page = os.path.abspath(sys.argv[1])
    out_dir = sys.argv[2] if len(sys.argv) > 2 else "."
    size = os.path.getsize(page)
    print(f"web page size: {size} bytes ({size / 1e6:.2f} MB; target at most 1.5 MB)")

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    # WEB_BENCH_FLAGS replaces the GPU flag: e.g. "--use-angle=swiftshader" for
    # a canvas drawn by a (software) GPU process instead of on the page's thread.
    gpu_flags = os.environ.get("WEB_BENCH_FLAGS", "--disable-gpu").split()
    for arg in ["--headless=new", "--no-sandbox", "--window-size=960,720"] + gpu_flags:
        options.add_argument(arg)
    print(f"web bench Chromium flags: {' '.join(gpu_flags)}")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.execute_cdp_cmd("Performance.enable", {})

        def task_s():
            metrics = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
            return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

        browser_pid = driver.service.process.pid
        # Real time from noon: the title takes 17 s, the first message
        # stands from 5 s to 10 s into the hour.
        query = os.environ.get("WEB_BENCH_QUERY", "")
        print(f"web bench parameters: ?mute&start-time=12:00:00{query}")
        driver.get("file://" + page + "?mute&start-time=12:00:00" + query)
        while driver.execute_script("return window.thornwhistle.firstFrameMs") is None:
            time.sleep(0.01)
        first_ms = driver.execute_script("return window.thornwhistle.firstFrameMs")
        print(f"web load to first frame: {first_ms:.0f} ms (from navigation start)")

        start_wall, start_task = time.time(), task_s()
        start_frames = driver.execute_script("return window.thornwhistle.frames")
        time.sleep(9 - (time.time() - start_wall))
        driver.save_screenshot(os.path.join(out_dir, "web_title.png"))
        time.sleep(20 - (time.time() - start_wall))
        wall, task = time.time() - start_wall, task_s() - start_task
        frames = driver.execute_script("return window.thornwhistle.frames") - start_frames
        print(f"web renderer CPU over {wall:.1f} s of the title: {task / wall:.4f} CPU s per s "
              f"(target at most 0.02), {frames} frames drawn")
        time.sleep(max(0, 24.5 - (time.time() - start_wall)))
        driver.save_screenshot(os.path.join(out_dir, "web_message.png"))

        start_wall, start_task = time.time(), task_s()
        time.sleep(20)
        wall, task = time.time() - start_wall, task_s() - start_task
        print(f"web renderer CPU over {wall:.1f} s of the hour: {task / wall:.4f} CPU s per s")
        print(f"web screenshots: {out_dir}/web_title.png, {out_dir}/web_message.png")

        # The title's pulse runs from about 3.5 s to 17 s.
        pairs = gpu_against_floor(driver, browser_pid,
                                  "file://" + page + "?mute&start-time=12:00:00" + query)
        pulse = sum(p for p, _ in pairs) / len(pairs)
        floor_rate = sum(f for _, f in pairs) / len(pairs)
        ratio = f"{pulse / floor_rate:.2f} times the floor" if floor_rate > 0 else "no floor"
        turns = ", ".join(f"{p:.3f}/{f:.3f}" for p, f in pairs)
        print(f"web GPU process CPU in the pulse: {pulse:.3f} CPU s per s; floor (a 320x200 "
              f"canvas drawn every 55 ms): {floor_rate:.3f}; {ratio} (target at most 1.2; "
              f"pulse/floor in turns: {turns})")
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
