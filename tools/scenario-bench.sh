#!/usr/bin/env bash
# Runs the scenarios whose verdict is a time (kept out of the scenario suite:
# a loaded test machine cannot judge them) several times each and reports the
# median of each figure against its target.
#
#   tools/scenario-bench.sh [-n RUNS] [-p PROGRAM]
#
# RUNS defaults to 5, PROGRAM to build/bin/orvanta. Each run gets an output
# folder of its own in a temporary folder that is removed at the end.
# Exit 0 when every median meets its target, 1 when one misses it, 2 for a
# usage error or a run that failed or printed no figure.
set -euo pipefail

runs=5
program="$(cd "$(dirname "$0")/.." && pwd)/build/bin/orvanta"
while getopts "n:p:" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    p) program="$OPTARG" ;;
    *) echo "usage: $0 [-n RUNS] [-p PROGRAM]" >&2; exit 2 ;;
  esac
done
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "scenario-bench: RUNS must be a positive whole number: $runs" >&2
  exit 2
fi
if [[ ! -x "$program" ]]; then
  echo "scenario-bench: no program at $program (build the orvanta target first)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The figures: scenario, name, the sed expression that pulls the number (in
# seconds or milliseconds, as the unit says) out of the output, unit, target.
figures=(
  "click_select_perf|cold click|s/^UITEST PERF click_select_perf: .* = \([0-9.]*\)s\$/\1/p|s|0.15"
  "click_select_perf|warm click|s/^UITEST PERF click_select_perf(warm): .* = \([0-9.]*\)s (cold=.*/\1/p|s|0.02"
  "group_select_perf|click in a 4000-object group|s/^UITEST PERF group_select_perf\[N4000\]: .* = \([0-9.]*\)s 選択数=.*/\1/p|s|0.5"
  "group_select_perf|N=4000 over N=2000|s/^UITEST PERF group_select_perf: .* 比=\([0-9.]*\)倍.*/\1/p|x|3"
  "hover_cursor_perf|hover update, 4000-object group selected|s/^UITEST PERF hover_cursor_perf: .*(1移動あたり \([0-9.]*\)ms)\$/\1/p|ms|16"
)

scenarios=()
for f in "${figures[@]}"; do
  s="${f%%|*}"
  [[ " ${scenarios[*]} " == *" $s "* ]] || scenarios+=("$s")
done

for s in "${scenarios[@]}"; do
  for ((i = 1; i <= runs; i++)); do
    out="$work/$s-$i"
    mkdir -p "$out"
    if ! "$program" --uitest "$s" "$out" >"$work/$s-$i.txt" 2>"$work/$s-$i.err"; then
      echo "scenario-bench: $s run $i failed (exit $?); its output:" >&2
      grep '^UITEST' "$work/$s-$i.txt" >&2 || true
      exit 2
    fi
  done
done

status=0
printf '%-20s %-42s %10s %10s  %s\n' scenario figure median target verdict
for f in "${figures[@]}"; do
  IFS='|' read -r s name expr unit target <<<"$f"
  values=()
  for ((i = 1; i <= runs; i++)); do
    v="$(sed -n "$expr" "$work/$s-$i.txt" | head -n 1)"
    if [[ -z "$v" ]]; then
      echo "scenario-bench: $s run $i printed no figure for \"$name\"" >&2
      exit 2
    fi
    values+=("$v")
  done
  median="$(printf '%s\n' "${values[@]}" | sort -g | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else printf "%.4f\n", (a[NR/2]+a[NR/2+1])/2}')"
  if awk -v m="$median" -v t="$target" 'BEGIN {exit !(m < t)}'; then
    verdict=met
  else
    verdict=MISSED
    status=1
  fi
  printf '%-20s %-42s %9s%-2s %8s%-2s  %s\n' "$s" "$name" "$median" "$unit" "< $target" "$unit" "$verdict"
done
exit "$status"
