#!/usr/bin/env bash
# What make bench runs: the programs that time the converter's parts in the process, then
# every script that times whole processes beside a peer and a floor, each adding its rows
# to one table, BUILD/bench.md (Markdown, headed by the machine it ran on). Prints the
# table; exits 1 when a row misses its target or a script fails, naming each.
#
#   bench/all.sh [BUILD]
#
# BUILD is the build folder, build unless given; its web page is timed when it was built
# (make web).
set -uo pipefail

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
converter=$build/cli/lcdpage-convert
table=$build/bench.md
export LCDPAGE_BENCH_ROWS=$build/bench-rows.tsv
: >"$LCDPAGE_BENCH_ROWS"

for program in encoding_bench onebit_bench graphics_bench window_bench font_bench; do
  [[ ! -x $build/bench/$program ]] || "$build/bench/$program"
done

# A script that adds no row of its own gets one saying how it ended; one that fails
# with every row met is named below the table.
failed=()
run() {
  local script=${1##*/} rows_before status
  [[ $script != python3 ]] || script=${2##*/}
  rows_before=$(wc -l <"$LCDPAGE_BENCH_ROWS")
  echo "== $script"
  "$@"
  status=$?
  if (($(wc -l <"$LCDPAGE_BENCH_ROWS") == rows_before)); then
    printf '%s\t%s\t\t\t\t\t\t%s\t%d\n' "bench/$script (no row of its own)" "exit $status" \
      "exit 0" $((status == 0)) >>"$LCDPAGE_BENCH_ROWS"
  elif ((status != 0)) && ! tail -n +$((rows_before + 1)) "$LCDPAGE_BENCH_ROWS" | grep -q $'\t0$'; then
    failed+=("bench/$script exited $status")
  fi
}

run "$here/onebit-vs-peers.sh" "$converter"
run "$here/convert-vs-peers.sh" "$converter"
run "$here/decode-vs-numpy.sh" "$converter"
run "$here/fit-vs-pillow.sh" "$converter"
run "$here/colour-vs-pillow.sh" "$converter"
run "$here/font-bench.sh" "$converter"
run "$here/frames-vs-peers.sh" "$converter" "$build/bench/make_frame_pictures"
run "$here/large-pictures.sh" "$build"
if [[ -f $build/web/index.html ]]; then
  run /usr/bin/python3 "$here/web-slider.py" --page "$build/web" --converter "$converter" \
    --data "$here/../tests/data"
  run /usr/bin/python3 "$here/web-large.py" --page "$build/web" --converter "$converter" \
    --data "$here/../tests/data"
else
  failed+=("the web page is not built (make web): bench/web-*.py not run")
fi

{
  cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
  echo "$cpu, $(nproc --all) cores, $(free -g | awk '/^Mem:/ { print $2 }') GB," \
    "Debian $(cat /etc/debian_version), $(date -u +%Y-%m-%d)"
  echo
  echo "| path | lcdpage | best peer | ratio | floor | ratio to floor | memory | target | |"
  echo "|---|---|---|---|---|---|---|---|---|"
  awk -F'\t' '{
    for (i = 2; i <= 8; ++i) if ($i == "") $i = "-"
    printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
      $1, $2, $3, $4, $5, $6, $7, $8, $9 == 1 ? "met" : "**missed**"
  }' "$LCDPAGE_BENCH_ROWS"
} >"$table"

echo
echo "== $table"
cat "$table"
missed=$(awk -F'\t' '$9 != 1 { print "missed: " $1 " (" $8 ")" }' "$LCDPAGE_BENCH_ROWS")
[[ -z $missed ]] || echo "$missed"
for failure in "${failed[@]}"; do
  echo "failed: $failure"
done
[[ -z $missed && ${#failed[@]} -eq 0 ]]
