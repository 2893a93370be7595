#!/usr/bin/env bash
# Peak memory and time of lcdpage-convert on each kind of large picture (16384 x 16384),
# the files written by make_large_pictures: those that once cost gigabytes for a few
# bytes, and the one-bit ones that must convert in a few MB, well below their one-bit
# picture. Prints a Markdown table; exits 1 when a target is missed: a file of at most
# 2 MB above 300 MB, a refusal above 1 s, a one-bit file above 16 MB (written into a file a
# band at a time, docs/memory.md). Each converted PNG file stands beside its floor, the
# converter's inflater alone inflating its image data (ISA-L's where the build has it,
# zlib's beside it), and each one-bit file beside netpbm writing it as C source
# (pngtopam, bmptopnm, then pbmtoxbm), run once each.
#
#   bench/large-pictures.sh [BUILD]
#
# BUILD is the build folder, build unless given.
set -euo pipefail

build=${1:-build}
converter=$build/cli/lcdpage-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_large_pictures" "$work"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/by-turns.sh"
declare -A inflate_s zlib_s netpbm
for png in interlaced-rgba16.png interlaced-rgb8.png; do
  read -r "zlib_s[$png]" "inflate_s[$png]" < <("$build/bench/make_large_pictures" --inflate "$work/$png")
done
netpbm=([onebit.png]=pngtopam [onebit.pbm]=cat [onebit.bmp]=bmptopnm)

failed=0
echo "| file | size | option | result | time | peak memory |"
echo "|---|---|---|---|---|---|"
row() {
  local name=$1 option=$2 file=$work/$1
  local size status seconds kilobytes result targets="" met=1 floor="" floor_ratio="" peer="" peer_ratio=""
  size=$(stat -c %s "$file")
  set +e
  # shellcheck disable=SC2086 # the option is one or two words
  /usr/bin/time -f '%e %M' -o "$work/time" "$converter" $option -o "$work/out.c" "$file" \
    >/dev/null 2>"$work/error"
  status=$?
  set -e
  read -r seconds kilobytes < <(tail -1 "$work/time")
  if [ "$status" -eq 0 ]; then
    result=converted
  else
    result="refused: $(head -1 "$work/error" | sed 's/^[^:]*: [^:]*: //; s/ (--max-memory.*//')"
  fi
  local shown_size
  shown_size=$(awk -v b="$size" 'BEGIN { if (b < 10240) printf "%d B", b;
    else if (b < 10485760) printf "%.1f MB", b / 1048576; else printf "%d MB", b / 1048576 }')
  printf '| %s | %s | %s | %s | %s s | %d MB |\n' "$name" "$shown_size" "${option:-none}" \
    "$result" "$seconds" $((kilobytes / 1024))
  if [ "$size" -le $((2 << 20)) ] && [[ $name != onebit.* ]]; then
    targets="memory <= 300 MB"
    if [ "$kilobytes" -gt $((300 * 1024)) ]; then
      echo "$name: more than 300 MB" >&2
      met=0
    fi
  fi
  if [ "$status" -ne 0 ]; then
    targets="${targets:+$targets, }refused within 1 s"
    if awk -v s="$seconds" 'BEGIN { exit !(s > 1) }'; then
      echo "$name: refused in more than 1 s" >&2
      met=0
    fi
  fi
  if [[ $name == onebit.* ]]; then
    targets="memory <= 16 MB"
    if [ "$kilobytes" -gt $((16 * 1024)) ]; then
      echo "$name: more than 16 MB" >&2
      met=0
    fi
    local start peer_us
    start=$(now_us)
    "${netpbm[$name]}" "$file" 2>/dev/null | pbmtoxbm >"$work/theirs.xbm"
    peer_us=$(($(now_us) - start))
    peer="netpbm $(ms "$peer_us") ms"
    peer_ratio="$(ratio "$peer_us" "$(awk -v s="$seconds" 'BEGIN { print s * 1e6 }')")x"
  fi
  if [[ -n ${inflate_s[$name]:-} && $status -eq 0 ]]; then
    floor="inflate ${inflate_s[$name]} s (zlib ${zlib_s[$name]} s)"
    floor_ratio="$(ratio "$seconds" "${inflate_s[$name]}")x"
  fi
  ((met)) || failed=1
  bench_row "16384 x 16384 $name ($shown_size), ${option:-no option}" \
    "$([ "$status" -eq 0 ] || echo "refused, ")$seconds s" "$peer" \
    "$peer_ratio" "$floor" "$floor_ratio" "$((kilobytes / 1024)) MB" "$targets" "$met"
}

row progressive-arithmetic.jpg ""
row progressive-arithmetic.jpg "--threshold 128"
row progressive-97-scans.jpg ""
row progressive-97-scans.jpg "--threshold 128"
row interlaced-rgba16.png "--threshold 128"
row interlaced-rgba16.png "--dither floyd-steinberg"
row interlaced-rgb8.png "--threshold 128"
row colour.ppm ""
row colour.ppm "--threshold 128"
row rgb32.bmp "--threshold 128"
row onebit.png "--threshold 128"
row onebit.pbm "--threshold 128"
row onebit.bmp "--threshold 128"
for png in interlaced-rgba16.png interlaced-rgb8.png; do
  echo
  echo "$png: the converter's inflater alone inflates its image data in ${inflate_s[$png]} s," \
    "zlib in ${zlib_s[$png]} s."
done
exit $failed
