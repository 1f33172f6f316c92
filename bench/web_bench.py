#!/usr/bin/python3
"""The page in headless Chromium: its size, the time from load to the first
frame, and the renderer's CPU over 20 s of the real-time title (the renderer's
main-thread TaskDuration, from the DevTools protocol's Performance.getMetrics).
Target: at most 0.02 CPU s per s. Saves screenshots of the page at the title
and at a message.

    web_bench.py PAGE.html [OUT_DIR]"""

import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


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

        # Real time from noon: the title takes 17 s, the first message
        # stands from 5 s to 10 s into the hour.
        driver.get("file://" + page + "?mute&start-time=12:00:00")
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
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
