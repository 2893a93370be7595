#!/usr/bin/env python3
"""The web page in headless Chromium, served from a local port: for each row of a table of
pictures or fonts and options, the page's text or refusal is the converter's, a refusal's
next step named by the page's controls; the text follows a moved slider
(bench/web-slider.py times it), and only the latest one's while a large picture converts; a failure of the page's worker shows; the saved header is the text;
the page asks for nothing but its own files; and a screenshot of the page for the README."""

import argparse
import functools
import re
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

ARGUMENTS = None
# Long enough for a busy machine to load the page and convert; a result shows far sooner.
PATIENCE = 20


def write_pgm(path, width, height, level):
    """A grey picture whose level(x, y) is 0 to 255."""
    with open(path, "wb") as file:
        file.write(b"P5\n%d %d\n255\n" % (width, height))
        file.write(bytes(level(x, y) for y in range(height) for x in range(width)))


FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/X11/misc/6x13.pcf.gz"]


def make_pictures(folder, data):
    """The pictures the rows use: some of the test data, and some made here."""
    for name in ["cli/ramp.bmp", "cli/alpha.png", "cli/icon.ico", "cli/rgb24.bmp",
                 "png/onebit-palette.png", "jpeg/colour.jpg", "pnm/frame-raw.pbm"]:
        shutil.copy(os.path.join(data, name), folder)
    # Every level across 128 columns: any step of the threshold changes a column.
    write_pgm(os.path.join(folder, "gradient.pgm"), 128, 64, lambda x, y: x * 2)

    # A disc over a gradient, dithered for the screenshot.
    def scene(x, y):
        inside = (x - 88) ** 2 + ((y - 32) * 1.1) ** 2 < 26 ** 2
        return 30 + (x * 3 + y) % 60 if inside else min(255, 40 + x * 2 + y)

    write_pgm(os.path.join(folder, "scene.pgm"), 128, 64, scene)
    write_pgm(os.path.join(folder, "short.pgm"), 12, 5, lambda x, y: 60 * y)
    subprocess.run(["convert", "-delay", "20", "-size", "16x8", "xc:white", "xc:black",
                    "gradient:white-black", os.path.join(folder, "blink.gif")], check=True)
    # A short white frame, then a long black one.
    subprocess.run(["convert", "-size", "8x8", "-delay", "10", "xc:white", "-delay", "100",
                    "xc:black", os.path.join(folder, "slow.gif")], check=True)
    with open(os.path.join(folder, "chars.txt"), "w") as chars:
        chars.write("Hello\n")
    # Ten frames, which resized to the largest size hold more than the memory limit.
    subprocess.run(["convert", "-delay", "20", "-size", "2x2", *["xc:white", "xc:black"] * 5,
                    os.path.join(folder, "ten.gif")], check=True)
    # Large enough that a conversion is still running when the next control moves.
    with open(os.path.join(folder, "large.pgm"), "wb") as file:
        file.write(b"P5\n4096 4096\n255\n" +
                   b"".join(bytes([y // 16]) * 4096 for y in range(4096)))
    os.symlink("large.pgm", os.path.join(folder, "größe.pgm"))
    for font in FONTS:
        shutil.copy(font, folder)
    # A BDF font whose glyph has no bitmap: FreeType would draw it from nowhere.
    with open(os.path.join(folder, "nobitmap.bdf"), "w") as bdf:
        bdf.write("STARTFONT 2.1\nFONT -t-t-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                  "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\n"
                  "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
                  "CHARS 1\nSTARTCHAR A\nENCODING 65\nDWIDTH 5 0\nBBX 4 6 0 0\nENDCHAR\n"
                  "ENDFONT\n")
    with open(os.path.join(data, "png/onebit-palette.png"), "rb") as whole:
        head = whole.read(60)
    with open(os.path.join(folder, "cut.png"), "wb") as cut:
        cut.write(head)


# Each row: the pictures and the converter's options, set on the page's controls of the
# same names. Without --threshold the page's threshold is switched off.
TEXT_ROWS = [
    (["onebit-palette.png"], []),
    (["frame-raw.pbm"], ["--display", "ssd1306", "--style", "classic", "--name", "frame"]),
    (["ramp.bmp"], ["--threshold", "100", "--layout", "columns"]),
    (["ramp.bmp"], ["--threshold", "0"]),
    (["colour.jpg"], ["--dither", "floyd-steinberg", "--display", "sh1106"]),
    (["rgb24.bmp"], ["--dither", "atkinson", "--threshold", "90", "--for", "adafruit-gfx"]),
    (["alpha.png"], ["--threshold", "128", "--background", "black", "--invert",
                     "--for", "u8g2"]),
    (["icon.ico"], ["--threshold", "200", "--layout", "xbm", "--art"]),
    (["gradient.pgm"], ["--dither", "ordered", "--layout", "rows", "--style", "const",
                        "--name", "ramp2"]),
    (["short.pgm"], ["--threshold", "128", "--pad", "--display", "ks0108"]),
    (["ramp.bmp", "onebit-palette.png", "colour.jpg"], ["--threshold", "140"]),
    (["rgb24.bmp"], ["--fit", "display", "--display", "pcd8544", "--dither", "atkinson",
                     "--pad"]),
    (["ramp.bmp"], ["--rotate", "90", "--flip", "horizontal", "--canvas", "24x24",
                    "--threshold", "120"]),
    (["rgb24.bmp"], ["--crop", "8,0,64,32", "--resize", "32x16"]),
    (["blink.gif"], ["--frames", "--threshold", "128", "--compress", "rle"]),
    (["ramp.bmp", "onebit-palette.png"], ["--threshold", "140", "--table", "all"]),
    (["blink.gif"], ["--frames", "--tile", "8x8", "--threshold", "128", "--table", "clips"]),
    (["frame-raw.pbm"], ["--ram-width", "132", "--offset", "2", "--name-from-file"]),
    (["ramp.bmp"], ["--threshold", "128", "--chip-width", "16", "--max-memory", "64",
                     "--crlf"]),
    (["colour.jpg"], ["--pixels", "rgb565", "--byte-order", "little", "--dither",
                      "floyd-steinberg", "--resize", "32x24"]),
    (["alpha.png"], ["--pixels", "gray4", "--pixel-order", "lsb", "--mask", "--invert"]),
    (["rgb24.bmp"], ["--pixels", "rgb332", "--channel-order", "bgr", "--crop", "8,0,16,8"]),
    # A target's grey and colour text, and a colour controller's own format.
    (["alpha.png"], ["--pixels", "rgb888", "--mask", "--for", "lvgl"]),
    (["colour.jpg"], ["--for", "tft-espi", "--dither", "floyd-steinberg"]),
    (["rgb24.bmp"], ["--display", "st7789"]),
]

# Each refusal row: the pictures, the converter's options, and the next step, if any, as
# the converter says it and as the page does, by its controls.
REFUSAL_ROWS = [
    # Larger than the display's panel.
    (["gradient.pgm"], ["--threshold", "128", "--display", "pcd8544"],
     "--fit display or --crop X,Y,W,H makes the picture fit the panel",
     '"Fit" set to display or "Crop" makes the picture fit the panel.'),
    # Not one-bit, and not asked to be made so.
    (["ramp.bmp", "colour.jpg"], [],
     "--threshold N or --dither METHOD makes any picture one-bit",
     '"Threshold" or "Dither" makes any picture one-bit.'),
    (["short.pgm"], ["--threshold", "128"],
     "--pad adds white rows at the bottom up to a multiple of 8",
     '"pad" adds white rows at the bottom up to a multiple of 8.'),
    # Beyond the memory limit.
    (["ten.gif"], ["--frames", "--threshold", "128", "--resize", "16384x16384"],
     "--max-memory MB raises the limit", '"Memory limit" raises the limit.'),
    (["cut.png"], [], None, None),
    (["ramp.bmp"], ["--threshold", "128", "--name", "int"], None, None),
]


# Each row: the font file and the converter's options.
FONT_TEXT_ROWS = [
    ("DejaVuSans.ttf", ["--size", "12", "--chars", "65-70"]),
    ("DejaVuSans.ttf", ["--size", "16", "--chars", "0x30-0x39", "--threshold", "100",
                        "--font-format", "gfx", "--name", "digits"]),
    ("DejaVuSans.ttf", ["--size", "10", "--chars", "32-126", "--compress", "rle", "--art"]),
    ("6x13.pcf.gz", ["--layout", "rows", "--style", "classic", "--invert"]),
    ("6x13.pcf.gz", ["--chars", "65-70,0x4E00", "--skip-missing", "--font-format", "gfx"]),
    ("DejaVuSans.ttf", ["--size", "12", "--chars", "32-126,0xE9,0x20AC", "--font-format", "u8g2",
                        "--invert"]),
    ("6x13.pcf.gz", ["--chars-from", "chars.txt"]),
]

FONT_REFUSAL_ROWS = [
    # A character the font lacks.
    ("6x13.pcf.gz", ["--chars", "65,0x4E00"], "--skip-missing leaves them out",
     '"skip missing" leaves them out.'),
    # A scalable font without a size.
    ("DejaVuSans.ttf", [], "--size PX gives it in pixels per em",
     '"Size" gives it in pixels per em.'),
    # A glyph without a bitmap.
    ("nobitmap.bdf", ["--chars", "65"], None, None),
]


def run_converter(folder, pictures, options):
    """The converter's run, its output as it wrote it: --crlf's CR LF kept."""
    run = subprocess.run([ARGUMENTS.converter, *options, *pictures], cwd=folder,
                         capture_output=True, check=False)
    return subprocess.CompletedProcess(run.args, run.returncode, run.stdout.decode(),
                                       run.stderr.decode())


def refusal_message(stderr, converter_step, page_step):
    """What the page shows of a refusal: the converter's standard error without its
    name before each line, without the pointer to --help, which the page lacks, and with
    the next step, which the converter says in brackets after its message or on a line of
    its own, as a line of the page's words."""
    lines = [line.removeprefix("lcdpage-convert: ") for line in stderr.splitlines()
             if not line.startswith("Try 'lcdpage-convert --help'")]
    text = "".join(line + "\n" for line in lines)
    if converter_step is None:
        return text
    inline = f" ({converter_step})\n"
    own_line = converter_step[0].upper() + converter_step[1:] + ".\n"
    assert inline in text or own_line in text, f"no step {converter_step!r} in {stderr!r}"
    return text.replace(inline, "\n").replace(own_line, "") + page_step + "\n"


# The contrast ratio of WCAG 2 that each visible text (4.5, or 3 for large text) and each
# text field, list and button (3, by its border or its background) has against what is
# behind it; disabled controls, which WCAG leaves out, are left out. Returns the failures.
CONTRAST = """
const channel = c => { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
const rgba = text => text.match(/[\\d.]+/g).map(Number);
const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
const ratio = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};
const over = (top, bottom) => {
  const alpha = top.length > 3 ? top[3] : 1;
  return [0, 1, 2].map(i => top[i] * alpha + bottom[i] * (1 - alpha));
};
const behind = element => {
  const layers = [];
  for (let at = element; at; at = at.parentElement) {
    const colour = rgba(getComputedStyle(at).backgroundColor);
    if ((colour[3] ?? 1) > 0) layers.push(colour);
    if ((colour[3] ?? 1) === 1) break;
  }
  return layers.reverse().reduce((bottom, top) => over(top, bottom), [255, 255, 255]);
};
const visible = element => element.checkVisibility() && element.getClientRects().length > 0;
const disabled = element => element.closest('label:has(:disabled)') ||
    (element.matches(':disabled') || element.closest(':disabled'));
const failures = [];
const name = element => element.id || element.name || element.tagName.toLowerCase() + ': ' +
    element.textContent.trim().slice(0, 30);
for (const element of document.body.querySelectorAll('*')) {
  if (!visible(element) || disabled(element)) continue;
  const style = getComputedStyle(element);
  const ownText = [...element.childNodes].some(node => node.nodeType === 3 && node.textContent.trim());
  if (ownText || element.matches('input[type=text], select')) {
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    const colour = over(rgba(style.color), behind(element));
    const found = ratio(colour, behind(element));
    if (found < (large ? 3 : 4.5)) failures.push([name(element), 'text', found]);
  }
  if (element.matches('input[type=text], select, button')) {
    const around = behind(element.parentElement);
    const found = Math.max(ratio(over(rgba(style.borderTopColor), around), around),
                           ratio(behind(element), around));
    if (found < 3) failures.push([name(element), 'boundary', found]);
  }
}
return failures;
"""

# Every element the Tab key reaches, in the order of the document: as each names itself.
FOCUSABLE = """
return [...document.querySelectorAll(
    'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])')]
  .filter(element => !element.disabled && element.checkVisibility() &&
          !element.closest('details:not([open]) > :not(summary)'))
  .map(element => element.id || element.name || element.tagName.toLowerCase());
"""


# Under this folder the page is served without its converter's module.
WITHOUT_MODULE = "/without-module"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the page's folder, and keeps each request's method and path."""
    requests = []

    def translate_path(self, path):
        return super().translate_path(path.removeprefix(WITHOUT_MODULE))

    def send_head(self):
        if self.path == WITHOUT_MODULE + "/lcdpage.wasm":
            self.send_error(404)
            return None
        return super().send_head()

    def log_message(self, format, *args):
        pass

    def log_request(self, code="-", size="-"):
        QuietHandler.requests.append((self.command, self.path))


class WebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="lcdpage-web-")
        make_pictures(cls.folder, ARGUMENTS.data)
        handler = functools.partial(QuietHandler, directory=ARGUMENTS.page)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = "http://127.0.0.1:%d/index.html" % cls.server.server_address[1]

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--disable-gpu", "--window-size=1280,1100",
                     "--force-device-scale-factor=1",
                     "--user-data-dir=" + os.path.join(cls.folder, "profile")]:
            options.add_argument(flag)
        cls.downloads = os.path.join(cls.folder, "downloads")
        options.add_experimental_option("prefs", {"download.default_directory": cls.downloads,
                                                  "download.prompt_for_download": False})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                                      options=options)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open_page(self):
        self.driver.get(self.url)
        WebDriverWait(self.driver, PATIENCE).until(
            lambda driver: driver.execute_script("return document.body.dataset.ready"))

    def content(self, element_id):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0]).textContent", element_id)

    def set_slider(self, name, value):
        self.driver.execute_script(
            "const slider = document.forms.options.elements[arguments[0]];"
            "slider.value = arguments[1];"
            "slider.dispatchEvent(new Event('input', {bubbles: true}));", name, value)

    def apply(self, files, options, file_input="picture"):
        """Sets the page's controls as the options say, then opens the files."""
        form = self.driver.find_element(By.ID, "options")
        threshold_on = self.driver.find_element(By.ID, "threshold-on")
        if threshold_on.is_selected() != ("--threshold" in options):
            threshold_on.click()
        i = 0
        while i < len(options):
            name = options[i].removeprefix("--")
            control = form.find_element(By.NAME, name)
            # A control turns on once those it depends on are set, at the next frame.
            WebDriverWait(self.driver, PATIENCE).until(lambda driver: control.is_enabled())
            if control.get_attribute("type") == "file":
                control.send_keys(os.path.join(self.folder, options[i + 1]))
                i += 2
                continue
            if control.get_attribute("type") == "checkbox":
                control.click()
                i += 1
                continue
            value = options[i + 1]
            if control.tag_name == "select":
                Select(control).select_by_value(value)
            elif control.get_attribute("type") == "range":
                self.set_slider(name, value)
            else:
                control.clear()
                control.send_keys(value)
            i += 2
        if files:
            self.driver.find_element(By.ID, file_input).send_keys(
                "\n".join(os.path.join(self.folder, file) for file in files))

    def wait_for(self, element_id, expected):
        try:
            WebDriverWait(self.driver, PATIENCE, poll_frequency=0.02).until(
                lambda driver: self.content(element_id) == expected)
        except TimeoutException:
            pass
        self.assertEqual(self.content(element_id), expected,
                         "error shown: " + self.content("error"))

    def test_text_is_the_converters(self):
        for pictures, options in TEXT_ROWS:
            with self.subTest(pictures=pictures, options=options):
                converted = run_converter(self.folder, pictures, options)
                self.assertEqual(converted.returncode, 0, converted.stderr)
                self.open_page()
                self.apply(pictures, options)
                self.wait_for("source", converted.stdout)
                self.assertEqual(self.content("error"), "")

    def test_refusal_shows_the_converters_message(self):
        for pictures, options, converter_step, page_step in REFUSAL_ROWS:
            with self.subTest(pictures=pictures, options=options):
                refused = run_converter(self.folder, pictures, options)
                self.assertNotEqual(refused.returncode, 0)
                self.open_page()
                self.apply(pictures, options)
                self.wait_for("error",
                              refusal_message(refused.stderr, converter_step, page_step))
                self.assertEqual(self.content("source"), "")

    def test_font_text_is_the_converters(self):
        for font, options in FONT_TEXT_ROWS:
            with self.subTest(font=font, options=options):
                converted = run_converter(self.folder, ["--font", font], options)
                self.assertEqual(converted.returncode, 0, converted.stderr)
                self.open_page()
                self.apply([font], options, "font")
                self.wait_for("source", converted.stdout)
                self.assertEqual(self.content("error"), "")

    def test_font_refusal_shows_the_converters_message(self):
        for font, options, converter_step, page_step in FONT_REFUSAL_ROWS:
            with self.subTest(font=font, options=options):
                refused = run_converter(self.folder, ["--font", font], options)
                self.assertNotEqual(refused.returncode, 0)
                self.open_page()
                self.apply([font], options, "font")
                self.wait_for("error",
                              refusal_message(refused.stderr, converter_step, page_step))
                self.assertEqual(self.content("source"), "")

    def test_only_the_latest_request_is_answered(self):
        options = ["--threshold", "100", "--resize", "64x32"]
        self.open_page()
        self.apply(["large.pgm"], options)
        self.wait_for("source", run_converter(self.folder, ["large.pgm"], options).stdout)
        # Every text the page shows from now on; the second move comes at the next frame,
        # while the worker converts the picture for the first.
        self.driver.execute_script(
            "window.shownTexts = [];"
            "const source = document.getElementById('source');"
            "new MutationObserver(() => shownTexts.push(source.textContent))"
            "    .observe(source, {childList: true, characterData: true, subtree: true});"
            "const slider = document.forms.options.elements.threshold;"
            "slider.value = 110;"
            "slider.dispatchEvent(new Event('input', {bubbles: true}));"
            "requestAnimationFrame(() => {"
            "  slider.value = 150;"
            "  slider.dispatchEvent(new Event('input', {bubbles: true}));"
            "});")
        latest = run_converter(self.folder, ["large.pgm"],
                               ["--threshold", "150", "--resize", "64x32"]).stdout
        self.wait_for("source", latest)
        self.assertEqual(self.driver.execute_script("return shownTexts"), [latest])

    def shown(self, name):
        return self.driver.execute_script(
            "return document.forms.options.elements[arguments[0]].checkVisibility()", name)

    def saved_text(self):
        """What "Save as .h" writes, read from the downloads folder."""
        return self.download(self.driver.find_element(By.ID, "save"))[1]

    def download(self, button):
        """Clicks the button; the name and the text of the file it saves."""
        before = set(os.listdir(self.downloads)) if os.path.isdir(self.downloads) else set()
        button.click()

        # Chromium may name the file before it has written all of it: the download is done
        # when no partial file is left and the file's size holds from one look to the next.
        sizes = []

        def saved(driver):
            if not os.path.isdir(self.downloads):
                return None
            names = set(os.listdir(self.downloads))
            new = [name for name in names - before if not name.endswith(".crdownload")]
            if not new or any(name.endswith(".crdownload") for name in names):
                return None
            sizes.append(os.path.getsize(os.path.join(self.downloads, new[0])))
            return new[0] if len(sizes) > 1 and sizes[-1] == sizes[-2] else None

        name = WebDriverWait(self.driver, PATIENCE, poll_frequency=0.2).until(saved)
        with open(os.path.join(self.downloads, name), newline="") as header:
            return name, header.read()

    def test_large_text_is_drawn_as_it_shows_and_taken_whole(self):
        # Dithered on a thread natively, and on the page's one thread: the same text. The
        # page draws the lines in sight from the text's bytes: a name of two-byte characters
        # in the first line.
        options = ["--dither", "floyd-steinberg", "--threshold", "128"]
        for picture in ["large.pgm", "größe.pgm"]:
            with self.subTest(picture=picture):
                self.check_large_text(picture, options)

    def check_large_text(self, picture, options):
        text = run_converter(self.folder, [picture], options).stdout
        lines = text.splitlines()
        self.open_page()
        self.apply([picture], options)
        WebDriverWait(self.driver, PATIENCE, poll_frequency=0.02).until(
            lambda driver: self.content("source"))
        self.assertEqual(self.content("error"), "")
        drawn = self.content("source").split("\n")
        self.assertLess(len(self.content("source")), len(text) // 20)
        self.assertEqual(drawn[0], lines[0])
        for number, line in enumerate(drawn):
            self.assertTrue(lines[number].startswith(line), number)

        self.driver.execute_script(
            "const source = document.getElementById('source');"
            "source.scrollTo(0, source.scrollHeight);")
        WebDriverWait(self.driver, PATIENCE, poll_frequency=0.02).until(
            lambda driver: self.content("source").split("\n")[-1] == lines[-1])

        self.assertEqual(self.saved_text(), text)

        self.driver.execute_script(
            "window.copied = null;"
            "document.addEventListener('copy', event =>"
            "    copied = event.clipboardData.getData('text/plain'));")
        source = self.driver.find_element(By.ID, "source")
        source.click()
        source.send_keys(Keys.CONTROL, "a")
        source.send_keys(Keys.CONTROL, "c")
        self.assertEqual(self.driver.execute_script("return copied"), text)

    def test_previews_are_bounded_by_their_pixels(self):
        # Each row: the picture, the options, the canvases' sizes (the panel's, then the
        # zoomed one's at 4 x, left out beyond 4096 x 4096 pixels), and a caption's start.
        rows = [
            ("gradient.pgm", ["--threshold", "128"], [[128, 64], [512, 256]],
             "image: 128 x 64"),
            ("large.pgm", ["--threshold", "128"], [[4096, 4096]], "image: 4096 x 4096"),
            ("gradient.pgm", ["--threshold", "128", "--resize", "8192x2056"], [],
             "image: 8192 x 2056, too large to preview"),
        ]
        for picture, options, canvases, caption in rows:
            with self.subTest(picture=picture, options=options):
                self.open_page()
                self.apply([picture], options)
                WebDriverWait(self.driver, PATIENCE, poll_frequency=0.02).until(
                    lambda driver: driver.find_elements(By.CSS_SELECTOR, "#preview figure"))
                self.assertEqual(self.driver.execute_script(
                    "return [...document.querySelectorAll('#preview canvas')]"
                    "    .map(canvas => [canvas.width, canvas.height])"), canvases)
                self.assertTrue(self.content("preview").startswith(caption),
                                self.content("preview"))

    def test_cancel_stops_the_conversion_and_the_next_picture_converts(self):
        self.open_page()
        self.driver.execute_script(
            "window.shownTexts = [];"
            "const source = document.getElementById('source');"
            "new MutationObserver(() => shownTexts.push(source.textContent))"
            "    .observe(source, {childList: true, characterData: true, subtree: true});")
        # Far longer to convert than the test waits.
        self.apply(["gradient.pgm"], ["--resize", "16384x16384", "--dither", "atkinson"])
        cancel = self.driver.find_element(By.ID, "cancel")
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: cancel.is_enabled())
        cancel.click()
        self.assertFalse(cancel.is_enabled())
        self.assertTrue(self.content("state").startswith("Stopped"), self.content("state"))

        self.driver.find_element(By.NAME, "resize").clear()
        # As a person chooses another picture: the input holds only that one.
        self.driver.find_element(By.ID, "picture").clear()
        self.apply(["short.pgm"], ["--threshold", "128", "--dither", "", "--pad"])
        expected = run_converter(self.folder, ["short.pgm"], ["--threshold", "128", "--pad"])
        self.wait_for("source", expected.stdout)
        # The stopped conversion's text never came.
        for shown in self.driver.execute_script("return shownTexts"):
            self.assertNotIn("16384", shown)

    def test_a_picture_removed_after_it_was_chosen_is_refused(self):
        self.open_page()
        self.apply(["gradient.pgm"], ["--resize", "16384x16384", "--dither", "atkinson"])
        cancel = self.driver.find_element(By.ID, "cancel")
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: cancel.is_enabled())
        # Chosen while the worker is busy, so that it is read only after it is gone.
        gone = os.path.join(self.folder, "gone.pgm")
        shutil.copy(os.path.join(self.folder, "short.pgm"), gone)
        self.driver.find_element(By.ID, "picture").clear()
        self.apply(["gone.pgm"], [])
        os.remove(gone)
        cancel.click()
        self.driver.find_element(By.NAME, "resize").clear()
        self.apply([], ["--threshold", "128"])
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.content("error"))
        self.assertEqual(self.content("error"),
                         "gone.pgm: cannot read the file: it is gone or changed since it was "
                         "chosen\nOpen the file again.\n")
        self.assertEqual(self.content("source"), "")

    def test_keyboard_and_screen_reader(self):
        options = ["--threshold", "128", "--name", "scene"]
        self.open_page()
        self.apply(["scene.pgm"], options)
        self.wait_for("source", run_converter(self.folder, ["scene.pgm"], options).stdout)
        self.assertEqual(self.content("state"), "Converted: 14 lines of C source.")

        # Tab from the top reaches every control once, in the document's order.
        expected = self.driver.execute_script(FOCUSABLE)
        # From the top, as after a click on the page's title.
        self.driver.execute_script("window.scrollTo(0, 0);")
        self.driver.find_element(By.TAG_NAME, "h1").click()
        reached = []
        for _ in expected:
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            active = self.driver.switch_to.active_element
            reached.append(active.get_attribute("id") or active.get_attribute("name") or
                           active.tag_name)
        self.assertEqual(reached, expected)

        # Names and roles as a screen reader is told them.
        roles = {"drop": ("button", "Drop pictures or a font here, or choose pictures"),
                 "state": ("status", None), "error": ("alert", None),
                 "source": (None, "C source"), "cancel": ("button", "Cancel")}
        for element_id, (role, name) in roles.items():
            with self.subTest(element=element_id):
                element = self.driver.find_element(By.ID, element_id)
                if role:
                    self.assertEqual(element.aria_role, role)
                if name:
                    self.assertEqual(element.accessible_name, name)
        for element_id in expected:
            element = self.driver.execute_script(
                "return document.getElementById(arguments[0]) ??"
                "    document.getElementsByName(arguments[0])[0] ??"
                "    document.querySelector(arguments[0])", element_id)
            self.assertTrue(element.accessible_name.strip(), element_id)
        for canvas in self.driver.find_elements(By.CSS_SELECTOR, "#preview canvas"):
            self.assertEqual(canvas.aria_role, "image")
            self.assertTrue(canvas.accessible_name.startswith("scene "), canvas.accessible_name)

        # The drop area opens the chooser of pictures from the keyboard.
        self.driver.execute_script(
            "window.chooserOpened = false;"
            "document.getElementById('picture').addEventListener('click', event => {"
            "  chooserOpened = true; event.preventDefault(); });")
        self.driver.find_element(By.ID, "drop").send_keys(Keys.ENTER)
        self.assertTrue(self.driver.execute_script("return chooserOpened"))

        self.assertEqual(self.driver.execute_script(CONTRAST), [])
        # A refusal's message too.
        self.driver.find_element(By.ID, "picture").clear()
        self.apply(["short.pgm"], ["--threshold", "128"])
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.content("error"))
        self.assertEqual(self.driver.execute_script(CONTRAST), [])

    def test_phone_shows_the_result_near_the_top_and_nothing_wider(self):
        width, height = 390, 844
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
        try:
            options = ["--dither", "atkinson", "--threshold", "150", "--display", "ssd1306",
                       "--name", "scene"]
            self.open_page()
            # The options start folded; the person unfolds them to set some.
            fold = self.driver.find_element(By.CSS_SELECTOR, "#options-fold > summary")
            self.assertFalse(self.shown("layout"))
            fold.click()
            self.apply(["scene.pgm"], options)
            self.wait_for("source", run_converter(self.folder, ["scene.pgm"], options).stdout)
            WebDriverWait(self.driver, PATIENCE).until(
                lambda driver: driver.find_elements(By.CSS_SELECTOR, "#preview canvas"))
            top = self.driver.execute_script(
                "return Math.min(...['preview', 'source'].map(id =>"
                "    document.getElementById(id).getBoundingClientRect().top + scrollY))")
            self.assertLessEqual(top, 1.5 * height)

            # Nothing wider than the screen, with the options folded and unfolded; what
            # scrolls within its own box (the text, a large preview) is inside it.
            wider = ("return [...document.body.querySelectorAll('*')].filter(element => {"
                     "  const box = element.getBoundingClientRect();"
                     "  const inside = element.parentElement.closest('pre, figure');"
                     "  return !inside && box.width > 0 && (box.left < 0 || box.right > %d);"
                     "}).map(element => element.id || element.tagName)" % width)
            self.assertEqual(self.driver.execute_script(wider), [])
            fold.click()
            self.assertFalse(self.shown("layout"))
            self.assertEqual(self.driver.execute_script(wider), [])
            self.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
            self.driver.save_screenshot(ARGUMENTS.screenshot.replace(".png", "-phone.png"))
            self.assertLessEqual(
                self.driver.execute_script("return document.documentElement.scrollWidth"),
                width)
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_failure_of_the_worker_shows(self):
        self.driver.get(self.url.replace("/index.html", WITHOUT_MODULE + "/index.html"))
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.content("error"))
        self.assertTrue(self.content("error").startswith("The converter stopped ("),
                        self.content("error"))
        self.assertEqual(self.content("source"), "")

    def test_text_follows_the_slider(self):
        self.open_page()
        self.apply(["gradient.pgm"], ["--threshold", "128"])
        self.wait_for("source", run_converter(self.folder, ["gradient.pgm"],
                                              ["--threshold", "128"]).stdout)
        before = self.content("source")
        self.driver.find_element(By.NAME, "threshold").send_keys(Keys.ARROW_RIGHT)
        WebDriverWait(self.driver, PATIENCE, poll_frequency=0.005).until(
            lambda driver: self.content("source") != before)
        self.assertEqual(self.content("source"),
                         run_converter(self.folder, ["gradient.pgm"],
                                       ["--threshold", "129"]).stdout)

    def test_saved_header_own_files_only_and_screenshot(self):
        options = ["--dither", "atkinson", "--threshold", "150", "--display", "ssd1306",
                   "--name", "scene"]
        text = run_converter(self.folder, ["scene.pgm"], options).stdout
        self.open_page()
        self.apply(["scene.pgm"], options)
        self.wait_for("source", text)

        self.assertEqual(self.download(self.driver.find_element(By.ID, "save")),
                         ("scene.h", text))

        # Nothing but the page's own files was asked for, from anywhere: no picture left.
        origin = self.url.removesuffix("index.html")
        resources = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(entry => entry.name)")
        self.assertTrue(resources)
        for resource in resources:
            self.assertTrue(resource.startswith(origin), resource)
        page_files = {"/index.html", "/page.js", "/page.css", "/worker.js", "/lcdpage.js",
                      "/lcdpage.wasm", "/favicon.ico"}
        for method, path in QuietHandler.requests:
            self.assertEqual(method, "GET", path)
            self.assertIn(path.removeprefix(WITHOUT_MODULE), page_files)

        self.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
        self.driver.save_screenshot(ARGUMENTS.screenshot)
        with open(ARGUMENTS.screenshot, "rb") as picture:
            self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n")


    # Options that are about files or the terminal, which the page has in its own way: the
    # text is shown and saved (-o), the preview drawn (--preview), and the page is its help.
    WITHOUT_CONTROL = {"output", "preview", "help", "version"}

    def test_every_option_has_a_control_named_after_it(self):
        usage = subprocess.run([ARGUMENTS.converter, "--help"], capture_output=True, text=True,
                               check=True).stdout
        options = set(re.findall(r"^  (?:-\w, )?--([a-z][a-z-]*)", usage, re.MULTILINE))
        self.assertIn("tile", options)
        self.open_page()
        for option in sorted(options - self.WITHOUT_CONTROL):
            with self.subTest(option=option):
                self.assertTrue(self.driver.execute_script(
                    "return document.querySelector(`[name=\"${arguments[0]}\"]`) !== null",
                    option))
        named = self.driver.execute_script(
            "return [...document.querySelectorAll('input, select, textarea, button')]"
            "    .map(control => control.name).filter(name => name)")
        self.assertEqual(set(named) - options, set())

    def shown_value(self, name):
        """What a control shows: its value (a select's chosen option), '' for none."""
        return self.driver.execute_script(
            "const control = document.querySelector(`[name=\"${arguments[0]}\"]`);"
            "if (control.type === 'checkbox') return control.checked ? 'checked' : '';"
            "if (control.tagName === 'SELECT')"
            "  return control.selectedIndex < 0 ? '' : control.options[control.selectedIndex].text;"
            "return control.value || control.placeholder;", name)

    def enabled(self, name):
        return self.driver.find_element(By.NAME, name).is_enabled()

    def test_a_control_that_does_not_apply_is_off_and_shows_nothing(self):
        self.open_page()
        self.apply([], ["--layout", "columns", "--crop", "0,0,8,8", "--chars", "65-70"])
        columns = self.shown_value("layout")
        Select(self.driver.find_element(By.NAME, "for")).select_by_value("adafruit-gfx")
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: not self.enabled("layout"))
        for name in ["layout", "style"]:
            self.assertEqual(self.shown_value(name), "", name)
        Select(self.driver.find_element(By.NAME, "for")).select_by_value("")
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.enabled("layout"))
        self.assertEqual(self.shown_value("layout"), columns)

        self.driver.find_element(By.ID, "font").send_keys(os.path.join(self.folder, "6x13.pcf.gz"))
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: not self.enabled("crop"))
        for name in ["crop", "display", "tile", "table", "frames", "chip-width"]:
            with self.subTest(off=name):
                self.assertFalse(self.enabled(name))
                self.assertEqual(self.shown_value(name), "")
        self.assertEqual(self.shown_value("chars"), "65-70")
        self.driver.find_element(By.ID, "picture").send_keys(os.path.join(self.folder, "ramp.bmp"))
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.enabled("crop"))
        self.assertEqual(self.shown_value("crop"), "0,0,8,8")
        self.assertFalse(self.enabled("chars"))
        self.assertEqual(self.shown_value("chars"), "")
        # Several pictures are named after their files, or in the list.
        self.assertTrue(self.enabled("name"))
        self.driver.find_element(By.ID, "picture").send_keys(
            "\n".join(os.path.join(self.folder, name) for name in ["ramp.bmp", "icon.ico"]))
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: not self.enabled("name"))
        self.assertFalse(self.enabled("name-from-file"))

    def test_a_font_with_no_control_set_is_the_converters_default_text(self):
        self.open_page()
        self.driver.find_element(By.ID, "font").send_keys(os.path.join(self.folder, "6x13.pcf.gz"))
        self.wait_for("source", run_converter(self.folder, ["--font", "6x13.pcf.gz"], []).stdout)
        # --sample: the preview draws that text, as the converter's --preview does.
        run_converter(self.folder, ["--font", "6x13.pcf.gz"],
                      ["--sample", "Hi!", "--preview", "sample.pbm"])
        with open(os.path.join(self.folder, "sample.pbm"), "rb") as pbm:
            width, height = pbm.read().split(maxsplit=3)[1:3]
        self.driver.find_element(By.NAME, "sample").send_keys("Hi!")
        size = " %d x %d " % (int(width), int(height))
        try:
            WebDriverWait(self.driver, PATIENCE).until(
                lambda driver: size in self.content("preview"))
        except TimeoutException:
            self.fail("preview: " + self.content("preview"))

    def picture_names(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#picture-list .picture-name')]"
            "    .map(input => input.value)")

    def test_the_picture_list_names_removes_and_orders_the_arrays(self):
        pictures = ["ramp.bmp", "onebit-palette.png", "frame-raw.pbm"]
        options = ["--threshold", "140"]
        self.open_page()
        self.apply(pictures, options)

        def renamed(*chosen):
            text = run_converter(self.folder, list(chosen), options).stdout
            return text.replace("onebit_palette", "logo").replace("ONEBIT_PALETTE", "LOGO")

        self.wait_for("source", run_converter(self.folder, pictures, options).stdout)
        self.assertEqual(self.picture_names(), ["ramp", "onebit_palette", "frame_raw"])
        names = self.driver.find_elements(By.CSS_SELECTOR, "#picture-list .picture-name")
        names[1].send_keys(Keys.CONTROL, "a")
        names[1].send_keys("logo")
        self.wait_for("source", renamed(*pictures))

        self.driver.find_elements(By.CSS_SELECTOR, "#picture-list .picture-remove")[0].click()
        self.wait_for("source", renamed("onebit-palette.png", "frame-raw.pbm"))
        self.assertEqual(self.picture_names(), ["logo", "frame_raw"])

        # By keyboard: the last one's "up" button, focused and pressed.
        up = self.driver.find_elements(By.CSS_SELECTOR, "#picture-list .picture-up")[1]
        up.send_keys(Keys.ENTER)
        self.wait_for("source", renamed("frame-raw.pbm", "onebit-palette.png"))
        self.assertEqual(self.picture_names(), ["frame_raw", "logo"])

        # A name the converter refuses, in its words.
        names = self.driver.find_elements(By.CSS_SELECTOR, "#picture-list .picture-name")
        names[0].send_keys(Keys.CONTROL, "a")
        names[0].send_keys("logo")
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.content("error"))
        self.assertTrue(self.content("error").startswith(
            "frame-raw.pbm and onebit-palette.png would both be named logo\n"),
            self.content("error"))

        # One picture left keeps its name, as --name gives it.
        self.driver.find_elements(By.CSS_SELECTOR, "#picture-list .picture-remove")[0].click()
        self.wait_for("source", run_converter(self.folder, ["onebit-palette.png"],
                                              [*options, "--name", "logo"]).stdout)
        self.assertEqual(self.picture_names(), ["logo"])

    def preview_data(self):
        return self.driver.execute_script(
            "const preview = document.getElementById('preview');"
            "return [preview.dataset.frames, preview.dataset.frame]")

    def wait_for_panel(self, rows):
        """Each key typed converts again, and the preview is drawn anew for the last: wait
        until it shows the rows, failing with what it shows instead."""
        try:
            WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.panel_pixels() == rows)
        except TimeoutException:
            self.assertEqual(self.panel_pixels(), rows)

    def panel_pixels(self):
        """The first panel of the preview, a row a string: '#' where it shows a 1 bit."""
        return self.driver.execute_script(
            "const panel = document.querySelector('#preview canvas');"
            "if (!panel) return null;"
            "const data = panel.getContext('2d').getImageData(0, 0, panel.width, panel.height).data;"
            "const rows = [];"
            "for (let y = 0; y < panel.height; ++y) {"
            "  let row = '';"
            "  for (let x = 0; x < panel.width; ++x)"
            "    row += data[(y * panel.width + x) * 4] < 100 ? '#' : '.';"
            "  rows.push(row);"
            "}"
            "return rows")

    def panel_colours(self):
        """The first panel of the preview as RGB triples, a row a list."""
        return self.driver.execute_script(
            "const panel = document.querySelector('#preview canvas');"
            "if (!panel) return null;"
            "const data = panel.getContext('2d').getImageData(0, 0, panel.width, panel.height).data;"
            "const rows = [];"
            "for (let y = 0; y < panel.height; ++y) {"
            "  const row = [];"
            "  for (let x = 0; x < panel.width; ++x)"
            "    row.push([...data.slice((y * panel.width + x) * 4, (y * panel.width + x) * 4 + 3)]);"
            "  rows.push(row);"
            "}"
            "return rows")

    def test_a_grey_or_colour_format_shows_the_previews_colours(self):
        for options in (["--pixels", "rgb332", "--crop", "8,0,16,8"],
                        ["--pixels", "gray2", "--dither", "atkinson"]):
            with self.subTest(options=options):
                preview = os.path.join(self.folder, "levels.png")
                converted = run_converter(self.folder, ["rgb24.bmp"],
                                          [*options, "--preview", preview])
                self.assertEqual(converted.returncode, 0, converted.stderr)
                with Image.open(preview) as picture:
                    rgb = picture.convert("RGB")
                    expected = [[list(rgb.getpixel((x, y))) for x in range(rgb.width)]
                                for y in range(rgb.height)]
                self.open_page()
                self.apply(["rgb24.bmp"], options)
                try:
                    WebDriverWait(self.driver, PATIENCE).until(
                        lambda driver: self.panel_colours() == expected)
                except TimeoutException:
                    self.assertEqual(self.panel_colours(), expected)

    def test_frames_play_at_their_delays_and_pause_and_step(self):
        self.open_page()
        self.apply(["ramp.bmp"], ["--threshold", "128"])
        WebDriverWait(self.driver, PATIENCE).until(
            lambda driver: self.preview_data() == ["1", "0"])
        self.assertFalse(self.driver.find_element(By.ID, "play").is_displayed())

        self.open_page()
        self.apply(["slow.gif"], ["--frames", "--threshold", "128"])
        WebDriverWait(self.driver, PATIENCE).until(lambda driver: self.preview_data()[0] == "2")
        self.assertTrue(self.driver.find_element(By.ID, "play").is_displayed())
        # Each frame as it comes, and when.
        self.driver.execute_script(
            "window.shownAt = [];"
            "const preview = document.getElementById('preview');"
            "new MutationObserver(() => {"
            "  if (shownAt.length === 0 || shownAt.at(-1)[0] !== preview.dataset.frame)"
            "    shownAt.push([preview.dataset.frame, performance.now()]);"
            "}).observe(preview, {attributes: true, attributeFilter: ['data-frame']});")
        WebDriverWait(self.driver, PATIENCE).until(
            lambda driver: len(self.driver.execute_script("return shownAt")) >= 5)
        # From each frame shown to the next: 100 ms, then 1 s.
        changes = self.driver.execute_script("return shownAt")
        shown = {}
        for (frame, at), (_, until) in zip(changes, changes[1:]):
            shown.setdefault(frame, []).append(until - at)
        self.assertGreaterEqual(min(shown["1"]), 900)
        self.assertLess(max(shown["0"]), min(shown["1"]))

        play = self.driver.find_element(By.ID, "play")
        play.click()
        self.assertEqual(play.get_attribute("aria-pressed"), "true")
        paused = self.preview_data()[1]
        step = self.driver.find_element(By.ID, "step")
        step.click()
        self.assertEqual(self.preview_data()[1], str(1 - int(paused)))
        # The black frame, then the white one.
        if self.preview_data()[1] == "0":
            step.click()
        self.assertEqual(self.panel_pixels(), ["#" * 8] * 8)
        step.click()
        self.assertEqual(self.panel_pixels(), ["." * 8] * 8)

    def paste(self, text):
        self.driver.execute_script(
            "const paste = document.getElementById('paste');"
            "paste.value = arguments[0];"
            "paste.dispatchEvent(new Event('input', {bubbles: true}));", text)

    def decoded_rows(self, source, options):
        """The converter's --decode of source, a row a string as panel_pixels gives it."""
        with open(os.path.join(self.folder, "pasted.h"), "w") as file:
            file.write(source)
        decoded = run_converter(self.folder, [],
                                ["--decode", "pasted.h", "-o", "pasted.pbm", *options])
        self.assertEqual(decoded.returncode, 0, decoded.stderr)
        with open(os.path.join(self.folder, "pasted.pbm"), "rb") as pbm:
            magic, width, height, bits = pbm.read().split(maxsplit=3)
        self.assertEqual(magic, b"P4")
        width, height, stride = int(width), int(height), (int(width) + 7) // 8
        return ["".join("#" if bits[y * stride + x // 8] >> (7 - x % 8) & 1 else "."
                        for x in range(width)) for y in range(height)]

    def test_a_pasted_array_shows_as_decode_reads_it(self):
        own = run_converter(self.folder, ["short.pgm"], ["--threshold", "128", "--pad",
                                                         "--layout", "columns"]).stdout
        self.open_page()
        self.paste(own)
        self.wait_for_panel(self.decoded_rows(own, []))
        self.assertEqual(self.content("error"), "")

        # Another tool's array, of no stated size: asked for, then read with the size given.
        foreign = "const unsigned char logo[] = {\n0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81 };\n"
        with open(os.path.join(self.folder, "pasted.h"), "w") as file:
            file.write(foreign)
        refused = run_converter(self.folder, [], ["--decode", "pasted.h", "-o", "x.pbm"])
        self.assertNotEqual(refused.returncode, 0)
        self.paste(foreign)
        self.wait_for("error", refusal_message(refused.stderr, None, None))
        for name in ["width", "height"]:
            self.driver.find_element(By.NAME, name).send_keys("8")
        self.wait_for_panel(self.decoded_rows(foreign, ["--width", "8", "--height", "8"]))
        self.assertEqual(self.content("error"), "")

    def test_compressed_text_saves_the_decoder_header(self):
        self.open_page()
        self.apply(["ramp.bmp"], ["--threshold", "128", "--compress", "rle"])
        self.wait_for("source", run_converter(self.folder, ["ramp.bmp"],
                                              ["--threshold", "128", "--compress", "rle"]).stdout)
        saved = self.download(self.driver.find_element(By.NAME, "emit-decoder"))
        run_converter(self.folder, [], ["--emit-decoder", "rle.h"])
        with open(os.path.join(self.folder, "rle.h"), newline="") as expected:
            self.assertEqual(saved, ("rle.h", expected.read()))

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", required=True, help="the folder of index.html")
    parser.add_argument("--converter", required=True, help="lcdpage-convert")
    parser.add_argument("--data", required=True, help="the test data folder")
    parser.add_argument("--screenshot", required=True, help="where the screenshot goes")
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
