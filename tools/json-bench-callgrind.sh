#!/usr/bin/env bash
# Instructions per byte of each JSON reader of bench/json_bench on a 1 MB document of each shape,
# counted by callgrind inside the reading function alone (the document's generation is left
# out), and the quarnel reader's top functions by their own instructions.
#
#   tools/json-bench-callgrind.sh [build/release] [size in MB, default 1]
set -euo pipefail
build=${1:-build/release}
size=${2:-1}
bench=$build/bench/json_bench
[ -x "$bench" ] || { echo "no $bench: build the json_bench target first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-8s %-8s %14s %12s\n' document reader instructions 'per byte'
for document in records numbers; do
  for reader in quarnel pegtl plain; do
    log=$out/$reader-$document.log
    if ! valgrind --tool=callgrind --callgrind-out-file="$out/$reader-$document.out" \
        --collect-atstart=no "--toggle-collect=json_bench::measured*" \
        "$bench" --once "$reader" "$document" --size-mb "$size" >"$log.stdout" 2>"$log"; then
      echo "$reader on $document: $(cat "$log.stdout" "$log" | tail -1)" >&2
      continue
    fi
    bytes=$(sed -n 's/.* bytes \([0-9]*\):.*/\1/p' "$log.stdout")
    instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log")
    printf '%-8s %-8s %14s %12.1f\n' "$document" "$reader" "$instructions" \
      "$(awk -v i="$instructions" -v b="$bytes" 'BEGIN { print i / b }')"
  done
done
for document in records numbers; do
  echo
  echo "quarnel on $document, top functions by own instructions:"
  callgrind_annotate --inclusive=no "$out/quarnel-$document.out" 2>/dev/null |
    grep -E '^ *[0-9,]+ \(' | head -15
done
