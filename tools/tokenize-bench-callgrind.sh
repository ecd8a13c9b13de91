#!/usr/bin/env bash
# Instructions per rune of bench/tokenize_bench's two loops, counted by callgrind inside each
# loop's function (the bench makes its input before any loop runs; what a loop's function still
# spends in it, with what it calls, is left out):
#   RuneLoop  NextRune + Accept per rune;
#   ForkLoop  Fork + NextRune + Accept + Merge per rune (minus RuneLoop: an empty Fork + Merge).
#
#   tools/tokenize-bench-callgrind.sh [build/dev]
set -euo pipefail
build=${1:-build/dev}
bench=$build/bench/quarnel_tokenize_bench
[ -x "$bench" ] || bench=$build/quarnel_tokenize_bench
[ -x "$bench" ] || { echo "no quarnel_tokenize_bench in $build: build the dev preset first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for loop in RuneLoop ForkLoop; do
  valgrind --tool=callgrind --callgrind-out-file="$out/$loop.out" --collect-atstart=no \
    "--toggle-collect=*$loop*" "$bench" "--benchmark_filter=^$loop\$" --benchmark_min_time=0 \
    --benchmark_out="$out/$loop.json" --benchmark_out_format=json >"$out/$loop.txt" 2>"$out/$loop.log"
  # One iteration: the runes read are its CPU time over its CPU time per rune.
  runes=$(python3 -c '
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
print(round(run["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run["time_unit"]] / (run["time/rune"] * 1e9)))
' "$out/$loop.json")
  report=$(callgrind_annotate --inclusive=yes "$out/$loop.out" 2>/dev/null)
  total=$(sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' <<<"$report" | tr -d ,)
  input=$( (grep 'Input()::{lambda' <<<"$report" || true) | sed -n 's/^ *\([0-9,]*\) .*/\1/p' | tr -d , | head -1)
  awk -v t="$total" -v i="${input:-0}" -v r="$runes" -v l="$loop" \
    'BEGIN { printf "%-9s %d runes, %.2f instructions per rune\n", l, r, (t - i) / r }'
done
