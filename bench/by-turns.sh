# shellcheck shell=bash disable=SC2154 # names and commands are the caller's
# Sourced by the bench scripts that time whole processes by turns: names[i] names the
# command commands[i], whose words are split on spaces.

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1e3 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# RUNS turns of every command once, OUTPUT removed before each so that each run writes a
# new file; times[name] then holds the runs' microseconds in order.
declare -A times
run_by_turns() {
  local runs=$1 output=$2 run i start
  for ((run = 0; run < runs; run++)); do
    for i in "${!names[@]}"; do
      rm -f "$output"
      start=$(now_us)
      # shellcheck disable=SC2086 # the command is words
      ${commands[i]} >/dev/null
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
    printf '  %-8s %7s ms\n' "$name" "$(ms "$(median ${times[$name]})")"
  done
}
