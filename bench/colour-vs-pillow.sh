#!/usr/bin/env bash
# lcdpage-convert --pixels rgb565 of a 4096 x 4096 colour JPEG, with and without
# --dither floyd-steinberg, against what a user would run otherwise: Pillow and NumPy
# (bench/pillow-rgb565.py, each channel shifted, or dithered by Pillow's own
# Floyd-Steinberg, then the uint16_t text). Whole processes on the same file, run by
# turns, medians of the times and of the per-run ratios; the converter's peak memory once.
#
#   bench/colour-vs-pillow.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 5. Pillow is skipped, with a
# line saying so, when /usr/bin/python3 lacks it or NumPy (Debian's python3-pil and
# python3-numpy). Exits 1 when lcdpage is not ahead of Pillow.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 4096x4096 -seed 7 plasma:fractal -quality 90 "$work/photo.jpg"

# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"

pillow=0
if /usr/bin/python3 -c 'import PIL, numpy' 2>/dev/null; then
  pillow=1
else
  echo "Pillow: skipped, /usr/bin/python3 has no PIL or NumPy (Debian's python3-pil, python3-numpy)"
fi

missed=0
for dither in none floyd-steinberg; do
  option=""
  [[ $dither == none ]] || option="--dither $dither"
  names=(lcdpage)
  commands=("$converter --pixels rgb565 $option -o $work/out.h $work/photo.jpg")
  if ((pillow)); then
    names+=(Pillow)
    commands+=("/usr/bin/python3 $here/pillow-rgb565.py $work/photo.jpg $dither $work/out.h")
  fi
  run_by_turns "$runs" "$work/out.h"
  report_row "--pixels rgb565${option:+ $option} of a 4096 x 4096 colour JPEG" 1.0 || missed=1
done
((missed == 0)) || { echo "a target was missed"; exit 1; }
