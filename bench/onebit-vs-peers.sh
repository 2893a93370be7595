#!/usr/bin/env bash
# lcdpage-convert writing a one-bit picture as C source, against what a user would run
# otherwise to do the same: netpbm (bmptopnm or pngtopam, then pbmtoxbm) and Pillow
# (bench/pillow-one-bit.py: Image.open, save as XBM, Pillow's C source of the bits), and
# against the floor, bench/onebit-floor.c, which only reads the rows and writes the same
# numbers. Whole processes, run by turns, the median of the per-run time ratios, on
# 4096 x 4096 and 8192 x 8192 one-bit BMP files and a 4096 x 4096 one-bit PNG file.
#
# ImageMagick (convert in.bmp out.xbm) is not timed: it takes 2.5 s on the 4096 x 4096
# file, whatever it writes, since it holds every pixel as four 16-bit channels; a user
# who makes one-bit pictures often picks netpbm, 40 times faster.
#
#   bench/onebit-vs-peers.sh [CONVERTER] [RUNS]
#
# CONVERTER defaults to build/cli/lcdpage-convert, RUNS to 9. Exits 1 when a target is
# missed: ahead of the fastest peer, at most 1.5 times the floor's time, at most 24 MB.
set -euo pipefail

converter=${1:-build/cli/lcdpage-convert}
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)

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

write_bmp 4096 "$work/in4096.bmp"
write_bmp 8192 "$work/in8192.bmp"
convert "$work/in4096.bmp" -define png:bit-depth=1 -define png:color-type=0 "$work/in4096.png"

# The floor inflates with ISA-L where the converter can (libisal-dev installed).
isal=()
! pkg-config --exists libisal || isal=(-DFLOOR_ISAL -lisal)
"${CC:-cc}" -O2 -o "$work/onebit-floor" "$here/onebit-floor.c" "${isal[@]}" -lz

# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"

missed=0
# PATH PICTURE NETPBM-READER
race() {
  local picture=$work/$2
  names=(lcdpage floor netpbm Pillow)
  commands=("$converter -o $work/out/ours.c $picture"
    "$work/onebit-floor $picture as-stored $work/out/floor.c"
    "$3 $picture 2>/dev/null | pbmtoxbm >$work/out/theirs.xbm"
    "/usr/bin/python3 $here/pillow-one-bit.py $picture as-stored $work/out/theirs.xbm")
  run_by_turns "$runs" "$work/out/"
  report_row "$1" 1 1.5 24 || missed=1
}

race "one-bit 4096 x 4096 BMP to C source" in4096.bmp bmptopnm
race "one-bit 4096 x 4096 PNG to C source" in4096.png pngtopam
race "one-bit 8192 x 8192 BMP to C source" in8192.bmp bmptopnm
[[ $missed -eq 0 ]] || { echo "a target was missed"; exit 1; }
