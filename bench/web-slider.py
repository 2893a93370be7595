#!/usr/bin/env python3
"""How long the web page takes, in headless Chromium, from a step of the threshold slider
to the new text of a 128 x 64 picture: the median and the slowest of 25 steps. And how
free the page stays while its worker converts a 4096 x 4096 picture: the time to the text,
and the longest time between two of the page's frames meanwhile."""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402
import bench_rows  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

STEPS = 25


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", required=True, help="the folder of index.html")
    parser.add_argument("--converter", required=True, help="lcdpage-convert")
    parser.add_argument("--data", required=True, help="the test data folder")
    arguments = parser.parse_args()
    arguments.converter = os.path.abspath(arguments.converter)
    page_test.ARGUMENTS = arguments
    page_test.WebPageTest.setUpClass()
    try:
        page = page_test.WebPageTest("test_text_follows_the_slider")
        page.open_page()
        page.apply(["gradient.pgm"], ["--threshold", "128"])
        page.wait_for("source", page_test.run_converter(
            page.folder, ["gradient.pgm"], ["--threshold", "128"]).stdout)
        slider = page.driver.find_element(By.NAME, "threshold")
        times = []
        # The gradient's levels are even: 128 and 129 differ in a column, 129 and 130 in none.
        for step in range(STEPS):
            before = page.content("source")
            started = time.monotonic()
            slider.send_keys(Keys.ARROW_RIGHT if step % 2 == 0 else Keys.ARROW_LEFT)
            WebDriverWait(page.driver, page_test.PATIENCE, poll_frequency=0.002).until(
                lambda driver: page.content("source") != before)
            times.append(time.monotonic() - started)
        print("web page, 128 x 64 picture, slider step to new text: median %.1f ms, "
              "slowest %.1f ms (%d steps)" % (statistics.median(times) * 1000,
                                               max(times) * 1000, STEPS))
        bench_rows.add("web page, 128 x 64 picture, a step of the threshold slider to the new "
                       "text", "%.1f ms, slowest %.1f ms" % (statistics.median(times) * 1000,
                                                             max(times) * 1000))

        options = ["--threshold", "128", "--resize", "64x32"]
        expected = page_test.run_converter(page.folder, ["large.pgm"], options).stdout
        page.open_page()
        page.driver.execute_script(
            "window.frameGaps = [];"
            "let last = performance.now();"
            "const tick = now => {"
            "  frameGaps.push(now - last);"
            "  last = now;"
            "  if (!document.getElementById('source').textContent) requestAnimationFrame(tick);"
            "};"
            "requestAnimationFrame(tick);")
        started = time.monotonic()
        page.apply(["large.pgm"], options)
        page.wait_for("source", expected)
        converted = time.monotonic() - started
        gaps = page.driver.execute_script("return frameGaps")
        print("web page, 4096 x 4096 picture: text after %.0f ms, the page's longest frame "
              "meanwhile %.1f ms" % (converted * 1000, max(gaps)))
        bench_rows.add("web page, 4096 x 4096 picture, --resize 64x32, to the text",
                       "%.0f ms, longest frame meanwhile %.1f ms" % (converted * 1000,
                                                                      max(gaps)))
    finally:
        page_test.WebPageTest.tearDownClass()


if __name__ == "__main__":
    main()
