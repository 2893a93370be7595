#!/usr/bin/env bash
# lcdpage-convert against what a user would run otherwise on the work of --frames, --tile
# and --fit, each written one-bit as C source: a 100-frame 128 x 64 GIF composed frame by
# frame and a sheet of 512 x 512 cut into 1024 tiles of 16 x 16 (bench/pillow-frames.py:
# Pillow's ImageSequence and crop), a 4096 x 4096 photo scaled to fit 128 x 64
# (bench/pillow-fit.py: Pillow's thumbnail; ImageMagick's convert -resize 128x64), and a
# 2048 x 2048 palette GIF cut into tiles of 8 x 8, 64 x 64 and 512 x 512 (Pillow), whose
# time must follow the sheet's pixels, not the number of tiles. Whole processes, run by
# turns, the median of the per-run ratios, and the converter's peak memory.
#
# ImageMagick's -coalesce and -crop are not timed: they take 7.7 s for the 100 frames and
# 80 s for the 1024 tiles, since ImageMagick makes every frame or tile a picture of its
# own, each written by its own pass; a user waits for Pillow instead.
#
#   bench/frames-vs-peers.sh [CONVERTER] [MAKER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, MAKER (the program that writes the
# pictures) to build/bench/make_frame_pictures, RUNS to 5. Exits 1 when the converter
# misses a target: ahead of the fastest peer on each, the memory of each, 65536 tiles
# within 1.5 times the time of 16.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
maker=${2:-build/bench/make_frame_pictures}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
pillow="/usr/bin/python3 $here/pillow-frames.py"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work"

# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"

missed=0
# PATH MAX_MB OUR-OPTIONS PICTURE PEER COMMAND [PEER COMMAND]: the peers' commands
# write into out/theirs.c.
race() {
  local path=$1 max_mb=$2 picture=$work/$4
  names=(lcdpage)
  commands=("$converter $3 -o $work/out/ours.c $picture")
  shift 4
  while (($# > 0)); do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  run_by_turns "$runs" "$work/out/"
  report_row "$path" 1 "" "$max_mb" || missed=1
}

race "100 frames of 128 x 64 from a GIF (--frames)" 16 --frames anim.gif \
  Pillow "$pillow frames $work/anim.gif $work/out/theirs.c"
race "1024 tiles of 16 x 16 from a 512 x 512 PBM (--tile 16x16)" 16 "--tile 16x16" sheet.pbm \
  Pillow "$pillow tiles $work/sheet.pbm 16x16 $work/out/theirs.c"
race "4096 x 4096 colour PPM fitted to 128 x 64 (--fit 128x64)" 96 "--fit 128x64" photo.ppm \
  Pillow "/usr/bin/python3 $here/pillow-fit.py $work/photo.ppm 128x64 $work/out/theirs.c" \
  ImageMagick "convert $work/photo.ppm -resize 128x64 $work/out/theirs.xbm"

declare -A tile_us
for side in 8 64 512; do
  race "$(((2048 / side) * (2048 / side))) tiles of $side x $side from a 2048 x 2048 palette GIF" "" \
    "--tile ${side}x$side --threshold 128" tiles.gif \
    Pillow "$pillow tiles $work/tiles.gif ${side}x$side $work/out/theirs.c"
  # shellcheck disable=SC2086 # the times are words
  tile_us[$side]=$(median ${times[lcdpage]})
done
ratio=$(ratio "${tile_us[8]}" "${tile_us[512]}")
echo "65536 tiles take ${ratio}x the time of 16 (target at most 1.5)"
met=1
at_most "$ratio" 1.5 || { met=0 && missed=1 && echo "  missed: the tiles' time follows their number"; }
bench_row "65536 tiles of 8 x 8 against 16 of 512 x 512, lcdpage's time" "${ratio}x" "" "" "" "" "" \
  "at most 1.5x" "$met"

[[ $missed -eq 0 ]] || { echo "a target was missed"; exit 1; }
