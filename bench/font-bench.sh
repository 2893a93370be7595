#!/usr/bin/env bash
# The converter's time and peak memory for a font: 95 characters of DejaVu Sans at 12 and
# 48 px, and the CJK set 0x4E00-0x9FFF of WenQuanYi Micro Hei (Debian's fonts-wqy-microhei)
# when it is installed.
#   bench/font-bench.sh build/cli/lcdpage-convert
set -euo pipefail
convert=${1:?usage: font-bench.sh LCDPAGE-CONVERT}
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

# The texts go to a file of a folder of the benchmark's own, removed at the end.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The converter's own messages (glyphs cut off, characters left out) are not shown.
run() {
  local label=$1
  shift
  /usr/bin/time -o "$work/figures" -f "$label: %e s, peak memory %M KiB" \
    "$convert" "$@" -o "$work/font.h" 2>/dev/null
  cat "$work/figures"
}

for format in cells gfx u8g2; do
  run "DejaVu Sans 12 px, 95 characters, $format" --font "$dejavu" --size 12 --font-format "$format"
  run "DejaVu Sans 48 px, 95 characters, $format" --font "$dejavu" --size 48 --font-format "$format"
done
if [ -f "$cjk" ]; then
  run "WenQuanYi Micro Hei 16 px, 0x4E00-0x9FFF, cells" --font "$cjk" --size 16 \
    --chars 0x4E00-0x9FFF --skip-missing
  run "WenQuanYi Micro Hei 48 px, 0x4E00-0x9FFF, cells" --font "$cjk" --size 48 \
    --chars 0x4E00-0x9FFF --skip-missing
  run "WenQuanYi Micro Hei 16 px, 0x4E00-0x9FFF, u8g2" --font "$cjk" --size 16 \
    --chars 0x4E00-0x9FFF --skip-missing --font-format u8g2
else
  echo "font-bench: $cjk is not installed (apt-get install fonts-wqy-microhei)"
fi
