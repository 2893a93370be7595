#!/usr/bin/env bash
# lcdpage-convert against what a user would run otherwise to make a grey picture
# one-bit: a Python script on Pillow (bench/pillow-one-bit.py: Image.open, convert('1'),
# tobytes) and ImageMagick. Whole processes, run by turns, the median of the per-run
# time ratios, on a 4096 x 4096 8-bit grey PNG:
#   Floyd-Steinberg   lcdpage --dither floyd-steinberg  against Pillow's convert('1')
#   Atkinson          lcdpage --dither atkinson         against Pillow's convert('1')
#                     (Pillow has no Atkinson; its Floyd-Steinberg is what it offers)
#   threshold         lcdpage --threshold 128           against Pillow, dither NONE
#   ordered           lcdpage --dither ordered          against ImageMagick -ordered-dither o8x8
# and the converter on a 128 x 64 picture against `true`, the cost of starting a process.
#
#   bench/convert-vs-peers.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 9. Exits 1 when a target is
# missed: the diffusions at least 2 times Pillow's speed, the threshold 1.5 times, the
# small picture within 2 ms of `true`.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)
pillow=("/usr/bin/python3" "$here/pillow-one-bit.py")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A photograph-like grey picture: ImageMagick's plasma fractal, the same every time.
convert -size 4096x4096 -seed 7 plasma:fractal -colorspace Gray -depth 8 "$work/grey.png"
convert -size 128x64 -seed 7 plasma:fractal -colorspace Gray -depth 8 "$work/small.png"

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1e3 }'; }

# Sets ours, theirs and ratios: the two commands run by turns, runs times. Each run
# writes a new file, as a build does.
compare() {
  local -n our_command=$1 their_command=$2
  ours=()
  theirs=()
  ratios=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$work"/out.*
    start=$(now_us)
    "${our_command[@]}" >/dev/null
    middle=$(now_us)
    "${their_command[@]}" >/dev/null
    end=$(now_us)
    ours+=($((middle - start)))
    theirs+=($((end - middle)))
    ratios+=("$(awk -v a=$((end - middle)) -v b=$((middle - start)) 'BEGIN { printf "%.2f", a / b }')")
  done
}

missed=0

# case name, our option, their command (array name), their name, target ratio
race() {
  local name=$1 option=$2 theirs_name=$3 peer=$4 target=$5
  # shellcheck disable=SC2206,SC2034 # split on purpose; compare reads it by name
  local ours_command=("$converter" $option -o "$work/out.c" "$work/grey.png")
  compare ours_command "$theirs_name"
  local ratio
  ratio=$(median "${ratios[@]}")
  printf '%-16s lcdpage-convert %6s ms  %-12s %6s ms  median ratio %5sx (target %s)\n' \
    "$name" "$(ms "$(median "${ours[@]}")")" "$peer" "$(ms "$(median "${theirs[@]}")")" \
    "$ratio" "${target:-none}"
  if [[ -n "$target" ]] && ! awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r >= t) }'; then
    missed=1
  fi
}

# Read by name in compare.
# shellcheck disable=SC2034
pillow_dither=("${pillow[@]}" "$work/grey.png" floyd-steinberg)
# shellcheck disable=SC2034
pillow_threshold=("${pillow[@]}" "$work/grey.png" threshold)
# shellcheck disable=SC2034
magick_ordered=(convert "$work/grey.png" -ordered-dither o8x8 "$work/out.xbm")

echo "4096 x 4096 grey PNG, $runs runs each, by turns:"
race "Floyd-Steinberg" "--dither floyd-steinberg" pillow_dither Pillow 2
race "Atkinson" "--dither atkinson" pillow_dither Pillow 2
race "threshold" "--threshold 128" pillow_threshold Pillow 1.5
race "ordered" "--dither ordered" magick_ordered ImageMagick ""

# shellcheck disable=SC2034
small=("$converter" --dither floyd-steinberg -o "$work/out.c" "$work/small.png")
# The program, not the shell's builtin: starting a process is what it stands for.
# shellcheck disable=SC2034
nothing=(/bin/true)
# A few milliseconds each: more runs, so that the machine's other work evens out.
runs=$((runs * 5)) compare small nothing
ours_ms=$(ms "$(median "${ours[@]}")")
true_ms=$(ms "$(median "${theirs[@]}")")
above=$(awk -v a="$ours_ms" -v b="$true_ms" 'BEGIN { printf "%.1f", a - b }')
echo "128 x 64 grey PNG, Floyd-Steinberg: lcdpage-convert $ours_ms ms, true $true_ms ms:" \
  "$above ms above (target at most 2 ms)"
awk -v d="$above" 'BEGIN { exit !(d <= 2) }' || missed=1

[[ $missed -eq 0 ]] || { echo "a target was missed"; exit 1; }
