#!/usr/bin/env bash
# Differential test: generates documents of every shape of the benchmark generator and checks
# that the decoder command prints, byte for byte, the same JSON line as each peer decoder.
#
#   tools/differential.sh [--decoder PATH] [--size MB] [--seeds N] PEER_COMMAND...
#       each PEER_COMMAND is one shell command reading TOML on stdin, e.g.
#       tools/differential.sh /tmp/peers/tomlpp_peer "python3 ../shared/bench/peers/tomllib_peer.py"
#   tools/differential.sh --ci
#       when ../shared/bench/peers exists (beside the repository), builds the C++ peers into a
#       temporary folder (needs Debian libtomlplusplus-dev, libtoml11-dev) and runs against them
#       and Python's tomllib (python3 3.11 or newer); otherwise prints a skip message and exits 0.
#
# The decoder defaults to the release build's command (built with the release preset when it is
# missing). Exits 1 on any difference or failure, printing where the outputs part.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${root}/../shared/bench"

decoder=""
size="0.2"
seeds=3
ci=0
peers=()
while [ $# -gt 0 ]; do
  case "$1" in
    --decoder) decoder="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --seeds) seeds="$2"; shift 2 ;;
    --ci) ci=1; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) peers+=("$1"); shift ;;
  esac
done

work="$(mktemp -d "${TMPDIR:-/tmp}/differential.XXXXXX")"
trap 'rm -rf "${work}"' EXIT

if [ "${ci}" -eq 1 ]; then
  if [ ! -d "${bench}/peers" ]; then
    echo "differential: skipped (no peers at ${bench}/peers)"
    exit 0
  fi
  if ! make -s -C "${bench}" BUILD="${work}/peers" >"${work}/make.log" 2>&1; then
    cat "${work}/make.log"
    echo "differential: building the peers failed (Debian packages libtomlplusplus-dev, libtoml11-dev)"
    exit 1
  fi
  peers+=("${work}/peers/tomlpp_peer" "${work}/peers/toml11_peer")
  if python3 -c 'import tomllib' 2>/dev/null; then
    peers+=("python3 ${bench}/peers/tomllib_peer.py")
  fi
fi
if [ "${#peers[@]}" -eq 0 ]; then
  echo "differential: no peer decoder given (see --help)" >&2
  exit 2
fi

generator="${bench}/gen_toml.py"
if [ ! -f "${generator}" ]; then
  echo "differential: the generator ${generator} is missing" >&2
  exit 2
fi

if [ -z "${decoder}" ]; then
  find_decoder() { find "${root}/build/release" -name harnwick-tester -type f -perm -u+x 2>/dev/null | head -n 1; }
  decoder="$(find_decoder)"
  if [ -z "${decoder}" ]; then
    (cd "${root}" && cmake --preset release >/dev/null &&
      cmake --build --preset release --target harnwick-tester >/dev/null)
    decoder="$(find_decoder)"
  fi
fi
if [ ! -x "${decoder}" ]; then
  echo "differential: no decoder command at '${decoder}'" >&2
  exit 2
fi

# Runs the shell command $1 on the document $2, output to $3; prints the exit status.
run() {
  local status=0
  bash -c "$1" <"$2" >"$3" 2>"$3.err" || status=$?
  echo "${status}"
}

failures=0
checks=0
for shape in $(python3 "${generator}" --list | awk '{print $1}'); do
  for seed in $(seq 1 "${seeds}"); do
    doc="${work}/${shape}-${seed}.toml"
    python3 "${generator}" "${shape}" --size "${size}" --seed "${seed}" -o "${doc}"
    status="$(run "${decoder}" "${doc}" "${work}/ours.json")"
    if [ "${status}" != 0 ]; then
      echo "FAIL ${shape} seed ${seed}: the decoder exited ${status}: $(head -c 300 "${work}/ours.json.err")"
      failures=$((failures + 1))
      continue
    fi
    for peer in "${peers[@]}"; do
      checks=$((checks + 1))
      status="$(run "${peer}" "${doc}" "${work}/peer.json")"
      if [ "${status}" != 0 ]; then
        echo "FAIL ${shape} seed ${seed}: peer '${peer}' exited ${status}: $(head -c 300 "${work}/peer.json.err")"
        failures=$((failures + 1))
      elif ! cmp -s "${work}/ours.json" "${work}/peer.json"; then
        at="$(cmp "${work}/ours.json" "${work}/peer.json" | awk '{print $5}' | tr -d ,)"
        from=$((at > 60 ? at - 60 : 1))
        echo "DIFF ${shape} seed ${seed} against '${peer}' at byte ${at}:"
        echo "  ours: $(tail -c +"${from}" "${work}/ours.json" | head -c 160)"
        echo "  peer: $(tail -c +"${from}" "${work}/peer.json" | head -c 160)"
        mkdir -p "${root}/build/differential" && cp "${doc}" "${root}/build/differential/" &&
          echo "  document kept as build/differential/$(basename "${doc}")"
        failures=$((failures + 1))
      fi
    done
  done
done

if [ "${failures}" -ne 0 ]; then
  echo "differential: ${failures} failure(s) in ${checks} comparisons"
  exit 1
fi
echo "differential: ${checks} comparisons, all identical (${#peers[@]} peers, ${size} MB, ${seeds} seeds per shape)"
