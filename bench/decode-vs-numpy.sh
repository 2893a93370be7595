#!/usr/bin/env bash
# lcdpage-convert --decode against what a user would run otherwise to read a picture back
# from the converter's text (bench/numpy-decode.py: the numbers through int() into a numpy
# array, its bands turned into rows) and against the floor, bench/decode-floor.c: a
# single-threaded C program that only scans the numbers into bytes and writes the PBM
# file. Whole processes on the same 12 MB text of a 4096 x 4096 picture in the page
# layout, run by turns, medians of the times and of the per-run ratios. Each run writes a
# new file, and all three write the same one.
#
#   bench/decode-vs-numpy.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 9. numpy is skipped, with a
# line saying so, when /usr/bin/python3 lacks it (Debian's python3-numpy). Exits 1 when a
# target is missed: at most 2 times the floor's time, ahead of numpy.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 4096x4096 -seed 7 plasma:fractal -colorspace Gray -depth 8 "$work/grey.png"
"$converter" --dither floyd-steinberg -o "$work/picture.c" "$work/grey.png"
"${CC:-cc}" -O2 -o "$work/decode-floor" "$here/decode-floor.c"

# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"

names=(lcdpage floor)
commands=("$converter --decode $work/picture.c -o $work/out.pbm"
  "$work/decode-floor $work/picture.c $work/out.pbm")
if /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
  names+=(numpy)
  commands+=("/usr/bin/python3 $here/numpy-decode.py $work/picture.c $work/out.pbm")
else
  echo "numpy: skipped, /usr/bin/python3 has no numpy (Debian's python3-numpy)"
fi

# Each writes the picture that the converter's own decoding gives.
"$converter" --decode "$work/picture.c" -o "$work/expected.pbm"
for i in "${!names[@]}"; do
  rm -f "$work/out.pbm"
  ${commands[i]} >/dev/null
  cmp -s "$work/out.pbm" "$work/expected.pbm" || { echo "${names[i]} wrote another picture"; exit 1; }
done

run_by_turns "$runs" "$work/out.pbm"
report_row "--decode of a 4096 x 4096 picture's text (12 MB, pages layout)" 1 2 ||
  { echo "a target was missed"; exit 1; }
