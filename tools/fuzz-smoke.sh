#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and UBSan) and runs every fuzz target
# for a while (60 s each by default, all at once) from its corpus: the committed folder
# fuzz/corpus/<target> and the seeds that configuring made (for the decoder, every testdata
# fixture). Exits non-zero when the build fails or any target finds a crash, a leak, a timeout or
# undefined behaviour; the finding's input is kept in the work folder that is printed.
#
#   tools/fuzz-smoke.sh [SECONDS]
#
# Needs clang++ with its sanitizer and libFuzzer runtimes (Debian: clang, libclang-rt-14-dev).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
targets=(fuzz_decoder fuzz_one_pass fuzz_buffer fuzz_network fuzz_writer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work="$(mktemp -d "${TMPDIR:-/tmp}/fuzz-smoke.XXXXXX")"
echo "fuzz-smoke: ${seconds} s per target; work folder ${work}"

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "${work}/${target}/new" "${work}/${target}/artifacts"
  options=(-max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="${work}/${target}/artifacts/")
  corpora=("fuzz/corpus/${target}")
  case "${target}" in
    fuzz_decoder) options+=(-dict=fuzz/toml.dict) ;;
    # They start from the decoder's corpus too.
    fuzz_one_pass | fuzz_writer) options+=(-dict=fuzz/toml.dict); corpora+=(fuzz/corpus/fuzz_decoder build/fuzz/fuzz/seeds/fuzz_decoder) ;;
  esac
  if [ -d "build/fuzz/fuzz/seeds/${target}" ]; then corpora+=("build/fuzz/fuzz/seeds/${target}"); fi
  # New inputs go to the work folder; the corpora are only read.
  "build/fuzz/fuzz/${target}" "${options[@]}" "${work}/${target}/new" "${corpora[@]}" \
    >"${work}/${target}/log" 2>&1 &
  pids[${target}]=$!
done

status=0
for target in "${targets[@]}"; do
  if wait "${pids[${target}]}"; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "${work}/${target}/log" | grep -o '[0-9]*$' || true)"
    echo "fuzz-smoke: ${target}: ok, ${runs:-?} runs"
  else
    status=1
    echo "fuzz-smoke: ${target}: FINDING (log: ${work}/${target}/log)"
    grep -E '^(==[0-9]+==|SUMMARY|fuzz_[a-z]+:|.*runtime error)' "${work}/${target}/log" | head -20 || true
    ls "${work}/${target}/artifacts"
  fi
done

if [ "${status}" -eq 0 ]; then rm -rf "${work}"; fi
exit "${status}"
