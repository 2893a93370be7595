#!/usr/bin/env bash
# lcdpage-convert against ImageMagick writing the same one-bit picture as C source
# (convert in.bmp out.xbm, convert in.png out.xbm): whole processes, run by turns,
# median of the per-run time ratios on a 4096 x 4096 picture, as a BMP and as a PNG
# file; then the converter's peak memory on 8192 x 8192.
#
#   bench/convert-vs-imagemagick.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 9. Exits 1 when the
# converter is less than 200 times as fast on either file or needs more than 24 MB.
# Each run writes a new file, as a build does: replacing an existing one makes the file
# system flush the old one first, which would time the disk and not the programs.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-9}
min_ratio=200
max_rss_kb=$((24 * 1024))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 32-bit little-endian number.
le32() {
  printf '%b' "$(printf '\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}

# A side x side one-bit BMP of alternating black and white columns (side a
# multiple of 32, so rows need no padding).
write_bmp() {
  local side=$1 file=$2
  local data=$((side * side / 8))
  {
    printf 'BM'; le32 $((62 + data)); le32 0; le32 62
    le32 40; le32 "$side"; le32 "$side"; printf '\001\000\001\000'; le32 0; le32 "$data"
    le32 2835; le32 2835; le32 2; le32 0
    le32 0; le32 0x00FFFFFF
    head -c "$data" /dev/zero | tr '\0' '\125'
  } >"$file"
}

# Microseconds, without starting a process for it.
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

write_bmp 4096 "$work/in4096.bmp"
write_bmp 8192 "$work/in8192.bmp"

# Sets ours, theirs and ratios: the runs of both programs on one picture, by turns.
compare() {
  local picture=$1
  ours=()
  theirs=()
  ratios=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out.c" "$work/out.xbm"
    start=$(now_us)
    "$converter" -o "$work/out.c" "$picture"
    middle=$(now_us)
    convert "$picture" "$work/out.xbm"
    end=$(now_us)
    ours+=($((middle - start)))
    theirs+=($((end - middle)))
    ratios+=("$(awk -v a=$((end - middle)) -v b=$((middle - start)) 'BEGIN { printf "%.1f", a / b }')")
  done
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1e3 }'; }

report() {
  echo "  lcdpage-convert  median $(ms "$(median "${ours[@]}")") ms"
  echo "  ImageMagick      median $(ms "$(median "${theirs[@]}")") ms"
  echo "  median ratio     $(median "${ratios[@]}")x faster (target at least $1x)"
}

convert "$work/in4096.bmp" -define png:bit-depth=1 -define png:color-type=0 "$work/in4096.png"

compare "$work/in4096.bmp"
ratio=$(median "${ratios[@]}")
echo "4096 x 4096 BMP, $runs runs each, by turns:"
report "$min_ratio"
compare "$work/in4096.png"
png_ratio=$(median "${ratios[@]}")
echo "4096 x 4096 PNG, $runs runs each, by turns:"
report "$min_ratio"

rss_kb=$(/usr/bin/time -v "$converter" -o "$work/out.c" "$work/in8192.bmp" 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident set size/ { print $2 }')

echo "8192 x 8192: lcdpage-convert peak memory $((rss_kb / 1024)) MB (target at most $((max_rss_kb / 1024)) MB)"

awk -v r="$ratio" -v m="$min_ratio" 'BEGIN { exit !(r >= m) }' || { echo "too slow"; exit 1; }
awk -v r="$png_ratio" -v m="$min_ratio" 'BEGIN { exit !(r >= m) }' ||
  { echo "too slow on the PNG file"; exit 1; }
[ "$rss_kb" -le "$max_rss_kb" ] || { echo "too much memory"; exit 1; }
