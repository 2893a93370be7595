#!/usr/bin/env bash
# lcdpage-convert --font against what a user would run otherwise (bench/pillow-font.py:
# Pillow's ImageFont drawing each character one-bit, its bytes written as C) and against
# the floor, bench/font-floor.c: a single-threaded C program in which FreeType only renders
# the same glyphs at the same size, hinted and monochrome, into one glyph slot of one face,
# and writes their rows. Whole processes on the same font, run by turns, medians of the
# times and of the per-run ratios, the converter's peak memory once: a row of make bench's
# table for each font, size and format. The fonts: DejaVu
# Sans at 12 px, its 95 characters 0x20-0x7E, and WenQuanYi Micro Hei (Debian's
# fonts-wqy-microhei) with the 20,932 characters it has of 0x4E00-0x9FFF.
#
#   bench/font-bench.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 9. Pillow is skipped, with a
# line saying so, when /usr/bin/python3 lacks it (Debian's python3-pil). Exits 1 when a
# target is missed: at most 1.5 times the floor's time, ahead of Pillow.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck disable=SC2046 # the flags are words
"${CC:-cc}" -O2 -o "$work/font-floor" "$here/font-floor.c" $(pkg-config --cflags --libs freetype2)

# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"

pillow=0
if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  pillow=1
else
  echo "Pillow: skipped, /usr/bin/python3 has no PIL (Debian's python3-pil)"
fi

missed=0
# LABEL FONT SIZE FIRST LAST FORMAT: the characters FIRST to LAST that the font has, in
# the format; the converter's own messages (characters left out, glyphs cut off) are not
# shown.
compare() {
  local label=$1 font=$2 size=$3 first=$4 last=$5 format=$6
  names=(lcdpage floor)
  commands=("$converter --font $font --size $size --chars $first-$last --skip-missing
    --font-format $format -o $work/out.h 2>/dev/null"
    "$work/font-floor $font $size $first $last $work/out.h")
  if [[ $pillow -eq 1 ]]; then
    names+=(Pillow)
    commands+=("/usr/bin/python3 $here/pillow-font.py $font $size $first $last $work/out.h")
  fi
  run_by_turns "$runs" "$work/out.h"
  report_row "--font, $label, $format" 1 1.5 || missed=1
}

compare "DejaVu Sans 12 px, 95 characters" "$dejavu" 12 0x20 0x7E cells
compare "DejaVu Sans 12 px, 95 characters" "$dejavu" 12 0x20 0x7E gfx
compare "DejaVu Sans 12 px, 95 characters" "$dejavu" 12 0x20 0x7E u8g2
if [ -f "$cjk" ]; then
  compare "WenQuanYi Micro Hei 48 px, 20,932 characters" "$cjk" 48 0x4E00 0x9FFF cells
  compare "WenQuanYi Micro Hei 16 px, 20,932 characters" "$cjk" 16 0x4E00 0x9FFF u8g2
else
  echo "font-bench: $cjk is not installed (apt-get install fonts-wqy-microhei)"
fi
[[ $missed -eq 0 ]] || { echo "a target was missed"; exit 1; }
