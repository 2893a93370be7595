#!/usr/bin/env bash
# lcdpage-convert against what a user would run otherwise to make a grey picture
# one-bit and write it as C source: a Python script on Pillow (bench/pillow-one-bit.py:
# Image.open, convert('1'), saved as XBM) and netpbm (pngtopam, pamditherbw, pbmtoxbm),
# and against the floor where it has the rule, bench/onebit-floor.c (a single-threaded C
# program that only inflates the rows, makes them one-bit and writes the numbers). Whole
# processes, run by turns, the median of the per-run time ratios, on a 4096 x 4096 8-bit
# grey PNG:
#   Floyd-Steinberg   --dither floyd-steinberg  Pillow's convert('1'), netpbm's -fs
#   Atkinson          --dither atkinson         netpbm's -atkinson (Pillow has none)
#   threshold         --threshold 128           Pillow, dither NONE; netpbm's -threshold
#   ordered           --dither ordered          netpbm's -dither8 (Pillow has none)
# and the converter on a 128 x 64 picture against `true`, the cost of starting a process.
#
# ImageMagick is not timed: it takes about 3 s on the 4096 x 4096 picture, whatever the
# rule, since it holds every pixel as four 16-bit channels.
#
#   bench/convert-vs-peers.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 9. Exits 1 when a target is
# missed: the diffusions at least 2 times the fastest peer's speed, the threshold and the
# ordered dither 1.5 times, at most 1.5 times the floor, the small picture within 2 ms of
# `true`.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A photograph-like grey picture: ImageMagick's plasma fractal, the same every time.
convert -size 4096x4096 -seed 7 plasma:fractal -colorspace Gray -depth 8 "$work/grey.png"
convert -size 128x64 -seed 7 plasma:fractal -colorspace Gray -depth 8 "$work/small.png"

# The floor inflates with ISA-L where the converter can (libisal-dev installed).
isal=()
! pkg-config --exists libisal || isal=(-DFLOOR_ISAL -lisal)
"${CC:-cc}" -O2 -o "$work/onebit-floor" "$here/onebit-floor.c" "${isal[@]}" -lz

# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"

missed=0
# PATH OPTION TARGET PILLOW-RULE NETPBM-OPTION: Pillow and the floor, which share the
# rules' names, are left out without a rule.
race() {
  names=(lcdpage netpbm)
  commands=("$converter $2 -o $work/out/ours.c $work/grey.png"
    "pngtopam $work/grey.png | pamditherbw $5 | pamtopnm | pbmtoxbm >$work/out/theirs.xbm")
  if [[ -n $4 ]]; then
    names+=(Pillow floor)
    commands+=("/usr/bin/python3 $here/pillow-one-bit.py $work/grey.png $4 $work/out/theirs.xbm"
      "$work/onebit-floor $work/grey.png $4 $work/out/floor.c")
  fi
  run_by_turns "$runs" "$work/out/"
  report_row "$1" "$3" "${4:+1.5}" || missed=1
}

race "4096 x 4096 grey PNG, Floyd-Steinberg" "--dither floyd-steinberg" 2 floyd-steinberg -fs
race "4096 x 4096 grey PNG, Atkinson" "--dither atkinson" 2 "" -atkinson
race "4096 x 4096 grey PNG, threshold" "--threshold 128" 1.5 threshold -threshold
race "4096 x 4096 grey PNG, ordered dither" "--dither ordered" 1.5 "" -dither8

# The program, not the shell's builtin: starting a process is what it stands for. A few
# milliseconds each: more runs, so that the machine's other work evens out.
names=(lcdpage floor)
commands=("$converter --dither floyd-steinberg -o $work/out/ours.c $work/small.png" /bin/true)
run_by_turns $((runs * 5)) "$work/out/"
report_row "128 x 64 grey PNG, Floyd-Steinberg (floor: /bin/true)" "" "" "" 2 || missed=1

[[ $missed -eq 0 ]] || { echo "a target was missed"; exit 1; }
