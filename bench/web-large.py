#!/usr/bin/env python3
"""The web page beside the native converter on a 4096 x 4096 grey picture, by threshold and
by Floyd-Steinberg: the converter's time to write the text into a file, and the page's, in
headless Chromium, from the picture chosen to the frame that paints its text; and how
long the page takes to show the text once the worker's result has come. The median of a
few runs each, the converter and the page by turns, so that both meet the machine's load
alike. Prints the ratio; exits 1 when the page takes more than 3 times the converter, or
shows the text later than 0.5 s after the result."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402
import bench_rows  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

RUNS = 7
RATIO = 3
SHOWN_AFTER_RESULT = 0.5
SETTLE = 0.5

# Run before the page's own scripts: when the worker's result comes, and when the text first
# shows (the frame that paints it), from the picture's choice.
MARKS = """
window.marks = {};
const PageWorker = Worker;
window.Worker = class extends PageWorker {
  constructor(...options) {
    super(...options);
    this.addEventListener('message', event => {
      if (event.data.result) marks.result = performance.now();
    });
  }
};
document.addEventListener('change', event => {
  if (event.target.id === 'picture') marks.start = performance.now();
}, true);
document.addEventListener('DOMContentLoaded', () => {
  const source = document.getElementById('source');
  new MutationObserver(() => {
    if (marks.text === undefined && source.textContent) {
      marks.text = performance.now();
      // The frame that paints it.
      requestAnimationFrame(() => marks.shown = performance.now());
    }
  }).observe(source, {childList: true, characterData: true, subtree: true});
});
"""


def native_seconds(converter, folder, options, run):
    output = os.path.join(folder, "native-%d.h" % run)
    started = time.monotonic()
    subprocess.run([converter, *options, "-o", output, "large.pgm"], cwd=folder, check=True)
    return time.monotonic() - started


def page_seconds(page, options):
    """The time to the text shown, and the time from the result to the text."""
    page.open_page()
    page.apply(["large.pgm"], options)
    marks = WebDriverWait(page.driver, page_test.PATIENCE, poll_frequency=0.02).until(
        lambda driver: driver.execute_script("return marks.shown && marks"))
    # The page left and given time to go, so that its drawing of the preview and its
    # worker's end do not run beside the converter.
    page.driver.get("about:blank")
    time.sleep(SETTLE)
    return (marks["shown"] - marks["start"]) / 1000, (marks["shown"] - marks["result"]) / 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", required=True, help="the folder of index.html")
    parser.add_argument("--converter", required=True, help="lcdpage-convert")
    parser.add_argument("--data", required=True, help="the test data folder")
    arguments = parser.parse_args()
    arguments.converter = os.path.abspath(arguments.converter)
    page_test.ARGUMENTS = arguments
    page_test.WebPageTest.setUpClass()
    missed = False
    try:
        page = page_test.WebPageTest("test_text_follows_the_slider")
        page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                    {"source": MARKS})
        with tempfile.TemporaryDirectory(prefix="lcdpage-web-large-") as folder:
            os.symlink(os.path.join(page.folder, "large.pgm"),
                       os.path.join(folder, "large.pgm"))
            for options in (["--threshold", "128"], ["--dither", "floyd-steinberg"]):
                natives, totals, afters = [], [], []
                for run in range(RUNS):
                    natives.append(native_seconds(arguments.converter, folder, options, run))
                    total, after = page_seconds(page, options)
                    totals.append(total)
                    afters.append(after)
                native, total, after = (statistics.median(times)
                                        for times in (natives, totals, afters))
                ratio = total / native
                print("web page, 4096 x 4096 picture, %s: converter %.0f ms, page %.0f ms "
                      "(%.1f x), text shown %.0f ms after the result" %
                      (" ".join(options), native * 1000, total * 1000, ratio, after * 1000))
                met = ratio <= RATIO and after <= SHOWN_AFTER_RESULT
                bench_rows.add("web page, 4096 x 4096 picture, %s (floor: the converter)" %
                               " ".join(options),
                               "%.0f ms, text %.0f ms after the result" %
                               (total * 1000, after * 1000),
                               floor="%.0f ms" % (native * 1000), floor_ratio="%.2fx" % ratio,
                               targets="floor ratio <= %d, text within %.1f s of the result" %
                               (RATIO, SHOWN_AFTER_RESULT), met=met)
                missed = missed or not met
    finally:
        page_test.WebPageTest.tearDownClass()
    if missed:
        print("missed: the page within %d x the converter, the text within %.1f s of the "
              "result" % (RATIO, SHOWN_AFTER_RESULT))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
