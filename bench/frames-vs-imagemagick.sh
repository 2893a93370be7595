#!/usr/bin/env bash
# lcdpage-convert against ImageMagick on the work of --frames, --tile and --fit: a
# 100-frame 128 x 64 GIF composed frame by frame (convert anim.gif -coalesce), a sheet
# cut into 1024 tiles of 16 x 16 (convert sheet.pbm -crop 16x16) and a 4096 x 4096 photo
# scaled to fit 128 x 64 (convert photo.ppm -resize 128x64), each written one-bit.
# Whole processes, run by turns; the median of each, and the converter's peak memory.
# Then a 2048 x 2048 palette GIF cut into tiles of 8 x 8, 64 x 64 and 512 x 512: the
# converter alone, whose time must follow the sheet's pixels, not the number of tiles.
#
#   bench/frames-vs-imagemagick.sh [CONVERTER] [MAKER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, MAKER (the program that writes the
# pictures) to build/bench/make_frame_pictures, RUNS to 3. Exits 1 when the converter
# misses a target: 100 times as fast as ImageMagick on the frames and the tiles, 1.5 times
# on the photo (whose reading takes most of the time), and the memory of each; 65536
# tiles within 1.5 times the time of 16.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
maker=${2:-build/bench/make_frame_pictures}
runs=${3:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work"

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1e3 }'; }

failed=0

# case NAME MIN_RATIO MAX_RSS_MB "OUR OPTIONS" PICTURE "THEIR OPTIONS"
case_() {
  local name=$1 min_ratio=$2 max_rss_mb=$3 ours_options=$4 picture=$5 theirs_options=$6
  local ours=() theirs=() ratios=()
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(now_us)
    # shellcheck disable=SC2086
    "$converter" $ours_options -o "$work/out/ours.c" "$work/$picture"
    middle=$(now_us)
    # shellcheck disable=SC2086
    convert "$work/$picture" $theirs_options "$work/out/theirs.pbm"
    end=$(now_us)
    ours+=($((middle - start)))
    theirs+=($((end - middle)))
    ratios+=("$(awk -v a=$((end - middle)) -v b=$((middle - start)) 'BEGIN { printf "%.1f", a / b }')")
  done
  # shellcheck disable=SC2086
  rss_kb=$(/usr/bin/time -f %M "$converter" $ours_options -o "$work/out/ours.c" "$work/$picture" 2>&1 >/dev/null | tail -1)
  ratio=$(median "${ratios[@]}")
  echo "$name"
  echo "  lcdpage-convert $ours_options   median $(ms "$(median "${ours[@]}")") ms, peak $((rss_kb / 1024)) MB (target at most $max_rss_mb MB)"
  echo "  convert $theirs_options   median $(ms "$(median "${theirs[@]}")") ms"
  echo "  median ratio $ratio x faster (target at least $min_ratio x)"
  if awk -v r="$ratio" -v m="$min_ratio" 'BEGIN { exit !(r < m) }' || ((rss_kb > max_rss_mb * 1024)); then
    echo "  below target"
    failed=1
  fi
}

case_ "100 frames of 128 x 64" 100 16 "--frames" anim.gif "-coalesce"
case_ "1024 tiles of 16 x 16" 100 16 "--tile 16x16" sheet.pbm "-crop 16x16"
case_ "a 4096 x 4096 photo fitted to 128 x 64" 1.5 96 "--fit 128x64" photo.ppm "-resize 128x64"

echo "a 2048 x 2048 palette GIF cut into tiles (--tile WxH --threshold 128)"
declare -A tile_us
for ((i = 0; i < runs; i++)); do
  for side in 8 64 512; do
    start=$(now_us)
    "$converter" --tile "${side}x$side" --threshold 128 -o "$work/out/tiles.c" "$work/tiles.gif"
    tile_us[$side]+="$(($(now_us) - start)) "
  done
done
for side in 8 64 512; do
  # shellcheck disable=SC2086
  us=$(median ${tile_us[$side]})
  tile_us[$side]=$us
  rss_kb=$(/usr/bin/time -f %M "$converter" --tile "${side}x$side" --threshold 128 \
    -o "$work/out/tiles.c" "$work/tiles.gif" 2>&1 >/dev/null | tail -1)
  echo "  $(((2048 / side) * (2048 / side))) tiles of $side x $side   median $(ms "$us") ms," \
    "$(awk -v us="$us" 'BEGIN { printf "%.1f", us * 1e3 / (2048 * 2048) }') ns a sheet pixel," \
    "peak $((rss_kb / 1024)) MB"
done
ratio=$(awk -v a="${tile_us[8]}" -v b="${tile_us[512]}" 'BEGIN { printf "%.2f", a / b }')
echo "  65536 tiles take $ratio x the time of 16 (target at most 1.5 x)"
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }'; then
  echo "  below target"
  failed=1
fi
exit $failed
