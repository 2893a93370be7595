# shellcheck shell=bash disable=SC2154 # names and commands are the caller's
# Sourced by the bench scripts that time whole processes by turns: names[i] names the
# command commands[i], a line of shell (a pipe and a redirection are allowed; a command
# may run over several lines, which are joined). The name lcdpage is the converter,
# floor the floor program, every other name a peer.

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1e3 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# RUNS turns of every command once, OUTPUT (a file, or a folder when it ends in /, made
# anew empty) removed before each so that each run writes a new file; times[name] then
# holds the runs' microseconds in order.
declare -A times
run_by_turns() {
  local runs=$1 output=$2 run i start
  times=()
  turns=$runs
  for ((run = 0; run < runs; run++)); do
    for i in "${!names[@]}"; do
      rm -rf "$output"
      [[ $output != */ ]] || mkdir "$output"
      start=$(now_us)
      eval "${commands[i]//$'\n'/ }" >/dev/null
      times[${names[i]}]+="$(($(now_us) - start)) "
    done
  done
}

# The median of the ratios of A's time to B's, turn by turn.
median_ratio() {
  local -a a b ratios=()
  local k
  read -ra a <<<"${times[$1]}"
  read -ra b <<<"${times[$2]}"
  for k in "${!a[@]}"; do
    ratios+=("$(ratio "${a[k]}" "${b[k]}")")
  done
  median "${ratios[@]}"
}

# The median time of each command, a line each.
print_medians() {
  local name
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086 # the times are words
    printf '  %-12s %7s ms\n' "$name" "$(ms "$(median ${times[$name]})")"
  done
}

# A row of the table that make bench writes (bench/all.sh): PATH LCDPAGE PEER RATIO FLOOR
# FLOOR_RATIO MEMORY TARGETS MET, "" where there is none, MET 1 or 0. Added to the file
# that LCDPAGE_BENCH_ROWS names, when it names one, as a line of tab-separated fields.
bench_row() {
  [[ -z ${LCDPAGE_BENCH_ROWS:-} ]] || (
    IFS=$'\t'
    echo "$*"
  ) >>"$LCDPAGE_BENCH_ROWS"
}

# Whether A <= B, as numbers.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# After run_by_turns: prints the medians, the ratio of the fastest peer's time to
# lcdpage's and of lcdpage's to the floor's (medians of the per-turn ratios), measures
# lcdpage's peak memory in one more run, and adds the row PATH to the table. The targets,
# "" for none: the peer's ratio at least MIN_PEER, the floor's at most MAX_FLOOR, the peak
# memory at most MAX_MB, the time at most ABOVE_FLOOR ms above the floor's. Returns 1 when
# one is missed, with a line saying which.
report_row() {
  local path=$1 min_peer=${2:-} max_floor=${3:-} max_mb=${4:-} above_floor=${5:-}
  local i name us peer="" peer_us="" peer_ratio="" floor="" floor_ratio="" lcdpage=""
  local targets="" met=1 ours="" peak_kb mb floor_us="" lcdpage_us="" above
  for i in "${!names[@]}"; do
    name=${names[i]}
    # shellcheck disable=SC2086 # the times are words
    us=$(median ${times[$name]})
    case $name in
      lcdpage) lcdpage=$(ms "$us") lcdpage_us=$us ours=${commands[i]} ;;
      floor) floor="$(ms "$us") ms" floor_us=$us floor_ratio=$(median_ratio lcdpage floor) ;;
      *) if [[ -z $peer_us ]] || ((us < peer_us)); then peer=$name peer_us=$us; fi ;;
    esac
  done
  echo "$path, $turns runs each, by turns:"
  print_medians
  if [[ -n $peer ]]; then
    peer_ratio=$(median_ratio "$peer" lcdpage)
    echo "  $peer / lcdpage: median ratio ${peer_ratio}x${min_peer:+ (target at least $min_peer)}"
    if [[ -n $min_peer ]]; then
      targets+="ratio >= $min_peer, "
      at_most "$min_peer" "$peer_ratio" || { met=0 && echo "  missed: $path, behind $peer"; }
    fi
  fi
  if [[ -n $floor ]]; then
    echo "  lcdpage / floor: median ratio ${floor_ratio}x${max_floor:+ (target at most $max_floor)}"
    if [[ -n $max_floor ]]; then
      targets+="floor ratio <= $max_floor, "
      at_most "$floor_ratio" "$max_floor" || { met=0 && echo "  missed: $path, too far from the floor"; }
    fi
    if [[ -n $above_floor ]]; then
      above=$(ms $((lcdpage_us - floor_us)))
      echo "  lcdpage - floor: $above ms (target at most $above_floor ms)"
      targets+="at most $above_floor ms above the floor, "
      at_most "$above" "$above_floor" || { met=0 && echo "  missed: $path, too far above the floor"; }
    fi
  fi
  peak_kb=$(mktemp)
  eval "/usr/bin/time -f %M -o $peak_kb ${ours//$'\n'/ }" >/dev/null 2>&1
  mb=$((($(tail -1 "$peak_kb") + 1023) / 1024))
  rm -f "$peak_kb"
  echo "  lcdpage peak memory: $mb MB${max_mb:+ (target at most $max_mb MB)}"
  if [[ -n $max_mb ]]; then
    targets+="memory <= $max_mb MB, "
    ((mb <= max_mb)) || { met=0 && echo "  missed: $path, too much memory"; }
  fi
  bench_row "$path" "$lcdpage ms" "${peer:+$peer $(ms "$peer_us") ms}" "${peer_ratio:+${peer_ratio}x}" \
    "$floor" "${floor_ratio:+${floor_ratio}x}" "$mb MB" "${targets%, }" "$met"
  ((met))
}
