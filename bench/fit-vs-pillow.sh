#!/usr/bin/env bash
# lcdpage-convert --fit 64x64 of a 4096 x 4096 colour JPEG against what a user would run
# otherwise (bench/pillow-fit.py: Pillow's thumbnail, which decodes a JPEG at a reduced
# scale, then convert('1')) and against the floor, bench/fit-floor.c: a single-threaded C
# program that only decodes every scanline at full scale with libjpeg, averages the luma
# into the 64 x 64 pixels, thresholds them and writes the bytes. Whole processes on the
# same file, run by turns, medians of the times and of the per-run ratios; the
# converter's peak memory once.
#
#   bench/fit-vs-pillow.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 9. Pillow is skipped, with a
# line saying so, when /usr/bin/python3 lacks it (Debian's python3-pil). Exits 1 when a
# target is missed: at most 1.5 times the floor's time, at most 16 MB.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 4096x4096 -seed 7 plasma:fractal -quality 90 "$work/colour.jpg"
"${CC:-cc}" -O2 -o "$work/fit-floor" "$here/fit-floor.c" -ljpeg

# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"

names=(lcdpage floor)
commands=("$converter --fit 64x64 -o $work/out.c $work/colour.jpg"
  "$work/fit-floor $work/colour.jpg 64 $work/out.c")
if /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  names+=(Pillow)
  commands+=("/usr/bin/python3 $here/pillow-fit.py $work/colour.jpg 64 $work/out.c")
else
  echo "Pillow: skipped, /usr/bin/python3 has no PIL (Debian's python3-pil)"
fi

run_by_turns "$runs" "$work/out.c"
# No target beside Pillow: it decodes the JPEG at an eighth of its scale, a result of its own.
report_row "--fit 64x64 of a 4096 x 4096 colour JPEG" "" 1.5 16 || { echo "a target was missed"; exit 1; }
