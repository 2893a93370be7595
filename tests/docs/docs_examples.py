#!/usr/bin/env python3
"""Every example of README.md and docs/*.md, read from the pages as they are now: each
```sh command runs (a ```console block's `$ ` lines too, their output as the page shows
it), each ```make rule makes its headers, each ```cmake block configures and builds, and
each ```c block, every header those commands write and the text they print compiles: AVR
text with avr-gcc for the ATmega328P, plain C with the host's cc. Each page's examples run
in order, as a reader follows the page, in a folder of their own that holds the pictures
and fonts they name, with the freshly built lcdpage-convert first on PATH and the build
tree installed into a temporary prefix for the CMake package and <lcdpage/rle.h>.

Two comments on the line before a block, which readers do not see, change what is done:
`<!-- not run: REASON -->` (a command that installs, serves or fetches) and
`<!-- exit status N -->` (a refusal shown as an example)."""

import argparse
import glob
import hashlib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageDraw

FENCE = re.compile(r"^```(\S*)\s*$")
NOT_RUN = re.compile(r"^<!-- not run: (.+) -->$")
EXIT_STATUS = re.compile(r"^<!-- exit status (\d+) -->$")
# A guard against a hang, far beyond what any example takes.
PATIENCE = 300
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FIXED = "/usr/share/fonts/X11/misc/6x13.pcf.gz"
# What Adafruit GFX's gfxfont.h declares, from the library's documentation: its fonts'
# text has no definitions of its own.
GFX_TYPES = """typedef struct {
    uint16_t bitmapOffset;
    uint8_t width, height, xAdvance;
    int8_t xOffset, yOffset;
} GFXglyph;
typedef struct {
    uint8_t *bitmap;
    GFXglyph *glyph;
    uint16_t first, last;
    uint8_t yAdvance;
} GFXfont;
"""


class Block:
    def __init__(self, page, line, language, text, marker):
        self.page, self.line, self.language, self.text, self.marker = (
            page, line, language, text, marker)

    def where(self):
        return f"{self.page}:{self.line}"


def read_blocks(source):
    pages = ["README.md"] + sorted(
        os.path.relpath(path, source) for path in glob.glob(os.path.join(source, "docs", "*.md")))
    for page in pages:
        with open(os.path.join(source, page), encoding="utf-8") as file:
            lines = file.read().split("\n")
        blocks, number = [], 0
        while number < len(lines):
            fence = FENCE.match(lines[number])
            if not fence:
                number += 1
                continue
            end = number + 1
            while end < len(lines) and lines[end] != "```":
                end += 1
            before = [line for line in lines[:number] if line.strip()]
            marker = before[-1] if before else ""
            blocks.append(Block(page, number + 1, fence.group(1), "\n".join(lines[number + 1:end]),
                                marker))
            number = end + 1
        yield page, blocks


def commands_of(text):
    """The commands of a block, a line ending in a backslash joined to the next."""
    commands, pending = [], ""
    for line in text.split("\n"):
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        command = (pending + line).strip()
        pending = ""
        if command and not command.startswith("#"):
            commands.append(command)
    return commands


def write_one_bit(path, width, height, black):
    picture = Image.new("1", (width, height), 1)
    picture.putdata([0 if black(x, y) else 1 for y in range(height) for x in range(width)])
    picture.save(path)


def write_big_interlaced_png(path, side):
    """A grey PNG, Adam7 interlaced, all white: its pixel data compresses to almost nothing."""
    def chunk(kind, data):
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
        return len(data).to_bytes(4, "big") + kind + data + crc.to_bytes(4, "big")

    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    packer = zlib.compressobj(9)
    data = b""
    for x0, y0, dx, dy in passes:
        width, height = (side - x0 + dx - 1) // dx, (side - y0 + dy - 1) // dy
        row = b"\0" + b"\xff" * width
        for _ in range(height):
            data += packer.compress(row)
    data += packer.flush()
    header = side.to_bytes(4, "big") * 2 + bytes([8, 0, 0, 0, 1])
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
                   chunk(b"IEND", b""))


def run(arguments, folder, environment):
    process = subprocess.Popen(arguments, cwd=folder, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        err += f"\n(stopped: still running after {PATIENCE} s)\n"
    return subprocess.CompletedProcess(arguments, process.returncode, out, err)


def make_fixtures(folder, source, environment):
    """The pictures, fonts and headers that the examples name."""
    os.makedirs(os.path.join(folder, "pictures"))
    os.makedirs(os.path.join(folder, "fonts"))
    os.makedirs(os.path.join(folder, "old-firmware"))
    edge = lambda w, h: lambda x, y: x in (0, w - 1) or y in (0, h - 1)
    one_bit = [
        ("logo.png", 32, 16, lambda x, y: (x - 16) ** 2 + (y - 8) ** 2 < 40),
        ("splash.png", 128, 64, edge(128, 64)),
        ("icons.png", 64, 32, lambda x, y: (x + y) % 16 == 0),
        ("pictures/battery.png", 16, 8, edge(16, 8)),
        ("pictures/bell.png", 8, 8, lambda x, y: y > 2 and abs(x - 3.5) < y / 2),
        ("pictures/heart.bmp", 8, 8, lambda x, y: (x + y) % 3 == 0),
    ]
    for name, width, height, black in one_bit:
        write_one_bit(os.path.join(folder, name), width, height, black)
    photo = Image.new("RGB", (320, 240))
    photo.putdata([(x * 255 // 319, y, (x + y) % 256) for y in range(240) for x in range(320)])
    ImageDraw.Draw(photo).ellipse((40, 30, 280, 210), fill=(200, 120, 60))
    photo.save(os.path.join(folder, "photo.jpg"), quality=90)
    with open(os.path.join(folder, "logo.svg"), "w") as file:
        file.write('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32">'
                   '<rect width="64" height="32" fill="white"/>'
                   '<circle cx="32" cy="16" r="12"/></svg>\n')
    # GIFs of ImageMagick: a black and white one has a colour table of two entries.
    draw = lambda figure: ["(", "xc:white", "-fill", "black", "-draw", figure, ")"]
    magick = [
        ["-size", "32x16", *draw("circle 16,8 16,2"), "logo.gif"],
        ["-delay", "10", "-size", "32x16", "xc:white", *draw("rectangle 2,2 12,12"), "icons.gif"],
        ["-size", "128x64", "-delay", "10", "xc:white", *draw("rectangle 10,10 40,40"), "-delay",
         "25", *draw("circle 64,32 64,8"), "walk.gif"],
    ]
    for arguments in magick:
        subprocess.run(["convert", "+antialias", *arguments], cwd=folder, check=True,
                       timeout=PATIENCE)
    write_big_interlaced_png(os.path.join(folder, "big-interlaced.png"), 16384)
    shutil.copy(DEJAVU, folder)
    shutil.copy(DEJAVU, os.path.join(folder, "fonts"))
    shutil.copy(FIXED, folder)
    with open(os.path.join(folder, "strings.txt"), "w") as file:
        file.write("Hello, AVR!\n")
    with open(os.path.join(folder, "main.c"), "w") as file:
        file.write("int main(void) { return 0; }\n")
    shutil.copytree(os.path.join(source, "examples"), os.path.join(folder, "examples"))
    # Headers of an old firmware and of a vendor, and a compressed font.
    converter = [
        ["lcdpage-convert", "--name", "splash", "-o", "splash.h", "splash.png"],
        ["lcdpage-convert", "--name", "splash", "-o", "old-firmware/splash.h", "splash.png"],
        ["lcdpage-convert", "--name-from-file", "-o", "icons.h", "pictures/battery.png",
         "pictures/bell.png"],
        ["lcdpage-convert", "--font", DEJAVU, "--size", "12", "--compress", "rle", "--style",
         "progmem", "--name", "font", "-o", "font.h"],
    ]
    for arguments in converter:
        made = run(arguments, folder, environment)
        if made.returncode != 0:
            sys.exit(f"making the fixture {arguments[-1]}: {made.stderr}")
    with open(os.path.join(folder, "vendor.h"), "w") as file:
        file.write("const uint8_t logo[] PROGMEM = {\n")
        bands = [", ".join(f"0x{(band * 37 + column) % 256:02x}" for column in range(128))
                 for band in range(8)]
        file.write(",\n".join(bands))
        file.write("\n};\n")


class Pages:
    def __init__(self, arguments, work):
        self.source = arguments.source
        self.work = work
        self.prefix = os.path.join(work, "prefix")
        self.environment = dict(os.environ)
        self.environment["PATH"] = (os.path.dirname(arguments.converter) + os.pathsep +
                                    self.environment["PATH"])
        self.failures = []
        self.skipped = {}
        self.classic = None

    def fail(self, block, what):
        self.failures.append(f"{block.where()}: {what}")

    def install(self, build):
        installed = run(["cmake", "--install", build, "--prefix", self.prefix], self.work,
                        self.environment)
        if installed.returncode != 0:
            sys.exit("installing the build tree: " + installed.stdout + installed.stderr)

    def compiler_for(self, text, folder):
        """avr-gcc for AVR text, or text including an AVR header of the folder, with the flag
        the docs give for the classic style; cc else."""
        for name in re.findall(r'^#include "([^"]+)"', text, re.M):
            if os.path.isfile(os.path.join(folder, name)):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as file:
                    text += file.read()
        if re.search(r"PROGMEM|pgm_read|prog_u|<avr/", text):
            if re.search(r"\bprog_u", text) and self.classic:
                return self.classic
            return ["avr-gcc", "-mmcu=atmega328p", "-Os", "-Wall"]
        return ["cc", "-Wall"]

    def compile(self, block, text, folder, what):
        prelude = ""
        if "#include" not in text:
            # A library's text: the sketch includes the library's header before it.
            prelude = ("#include <avr/pgmspace.h>\n" if re.search(r"PROGMEM|pgm_read", text)
                       else "#include <stdint.h>\n")
            if "U8X8_PROGMEM" in text:
                prelude += "#define U8X8_PROGMEM PROGMEM\n"
            if "GFXfont" in text:
                prelude += GFX_TYPES
            if "U8G2_FONT_SECTION" in text:
                # u8g2.h's, where constant data stays in flash without an attribute.
                prelude += "#define U8G2_FONT_SECTION(name)\n"
        with tempfile.TemporaryDirectory(dir=self.work) as scratch:
            unit = os.path.join(scratch, "unit.c")
            with open(unit, "w") as file:
                file.write(prelude + text + "\n")
            arguments = self.compiler_for(text, folder) + [
                "-I", folder, "-I", os.path.join(self.prefix, "include"), "-c", unit, "-o",
                os.path.join(scratch, "unit.o")]
            compiled = run(arguments, folder, self.environment)
        if compiled.returncode != 0:
            self.fail(block, f"{what} does not compile with {shlex.join(arguments[:4])}:\n"
                             f"{compiled.stderr}")

    def headers(self, folder):
        found = {}
        for root, folders, files in os.walk(folder):
            folders[:] = [name for name in folders if name not in ("CMakeFiles", "prefix")]
            for name in files:
                if name.endswith(".h"):
                    path = os.path.join(root, name)
                    with open(path, "rb") as file:
                        found[path] = hashlib.sha256(file.read()).hexdigest()
        return found

    def compile_new_headers(self, block, folder, before):
        for path, digest in sorted(self.headers(folder).items()):
            if before.get(path) != digest:
                with open(path, encoding="utf-8", errors="replace") as file:
                    text = file.read()
                self.compile(block, text, os.path.dirname(path),
                             f"the header {os.path.relpath(path, folder)}")

    def command(self, block, folder, command, status):
        # The docs' install prefix is the test's.
        command = command.replace("PREFIX_PATH=/usr/local", "PREFIX_PATH=" + self.prefix)
        ran = run(["bash", "-o", "pipefail", "-c", command], folder, self.environment)
        if ran.returncode != status:
            self.fail(block, f"`{command}` exits {ran.returncode}, not {status}:\n"
                             f"{ran.stdout[-2000:]}{ran.stderr[-2000:]}")
        return ran

    def sh(self, block, folder, status):
        for command in commands_of(block.text):
            if command.startswith("avr-gcc") and command.endswith("..."):
                continue  # the compiler's command for classic text: every such text is built so
            ran = self.command(block, folder, command, status)
            if ran.returncode == 0 and ran.stdout.startswith("// LCD "):
                self.compile(block, ran.stdout, folder, f"the text of `{command}`")

    def console(self, block, folder, status):
        lines = block.text.split("\n")
        for number, line in enumerate(lines):
            if not line.startswith("$ "):
                continue
            shown = []
            for after in lines[number + 1:]:
                if after.startswith("$ "):
                    break
                shown.append(after)
            ran = self.command(block, folder, line[2:], status)
            output = (ran.stdout + ran.stderr).rstrip("\n").split("\n")
            if output != shown:
                self.fail(block, f"`{line[2:]}` writes\n" + "\n".join(output) +
                          "\nnot what the page shows:\n" + "\n".join(shown))

    def make(self, block, folder, status):
        targets = []
        for rule in re.finditer(r"^(\S*%\S*):\s*(\S*%\S*)", block.text, re.M):
            target, prerequisite = rule.groups()
            for path in sorted(glob.glob(os.path.join(folder, prerequisite.replace("%", "*")))):
                stem = re.fullmatch(re.escape(prerequisite).replace("%", "(.*)"),
                                    os.path.relpath(path, folder)).group(1)
                targets.append(target.replace("%", stem))
        if not targets:
            self.fail(block, "no file of the folder matches the rule")
            return
        with open(os.path.join(folder, "docs.mk"), "w") as file:
            file.write(block.text + "\n")
        self.command(block, folder, shlex.join(["make", "-f", "docs.mk"] + targets), status)

    def cmake(self, block, folder, status):
        with open(os.path.join(folder, "CMakeLists.txt"), "w") as file:
            file.write(f"cmake_minimum_required(VERSION 3.20)\nproject(docs_{block.line} C)\n"
                       f"{block.text}\n")
        build = f"build-{block.line}"
        self.command(block, folder, shlex.join(
            ["cmake", "-S", ".", "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix]), status)
        self.command(block, folder, shlex.join(["cmake", "--build", build]), status)

    def c(self, block, folder, status):
        self.compile(block, block.text, folder, "the example")

    def page(self, page, blocks, fixtures):
        folder = os.path.join(self.work, page.replace("/", "_"))
        shutil.copytree(fixtures, folder)
        for block in blocks:
            not_run = NOT_RUN.match(block.marker)
            if not_run:
                self.skipped.setdefault(not_run.group(1), []).append(block.where())
                continue
            if block.language in ("", "text"):
                continue  # what a program shows, or the shape of a text
            runner = getattr(self, block.language, None) if block.language in (
                "sh", "console", "make", "cmake", "c") else None
            if runner is None:
                self.fail(block, f"a ```{block.language} block cannot be run here: mark it "
                                 "<!-- not run: REASON -->")
                continue
            status = EXIT_STATUS.match(block.marker)
            before = self.headers(folder)
            print(f"{block.where()}: {block.language}", flush=True)
            runner(block, folder, int(status.group(1)) if status else 0)
            self.compile_new_headers(block, folder, before)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--converter", required=True)
    arguments = parser.parse_args()
    for name in ("source", "build", "converter"):
        setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    pages = list(read_blocks(arguments.source))
    with tempfile.TemporaryDirectory(prefix="lcdpage-docs-") as work:
        runner = Pages(arguments, work)
        for page, blocks in pages:
            for block in blocks:
                for command in commands_of(block.text) if block.language == "sh" else []:
                    if command.startswith("avr-gcc") and "-Dprog_uchar" in command:
                        runner.classic = shlex.split(command.removesuffix("..."))
        runner.install(arguments.build)
        fixtures = os.path.join(work, "fixtures")
        os.makedirs(fixtures)
        make_fixtures(fixtures, arguments.source, runner.environment)
        for page, blocks in pages:
            runner.page(page, blocks, fixtures)
    for reason, places in sorted(runner.skipped.items()):
        print(f"not run ({reason}): {', '.join(places)}")
    for failure in runner.failures:
        print("FAILED " + failure, file=sys.stderr)
    sys.exit(1 if runner.failures else 0)


if __name__ == "__main__":
    main()
