#!/usr/bin/env bash
# Start-up of the decoder command one process per document, as a conformance harness runs it,
# against toml++'s peer and /bin/true in the same run (bench/startup_bench.cpp does the timing).
#
#   bench/startup.sh [BUILD_DIR] [-- startup_bench options]
#   bench/startup.sh build/dev -- --runs 500 --rounds 5
#   STARTUP_AS_BUILT=1 bench/startup.sh build/release   (the files as they are, see below)
#
# BUILD_DIR (default build/dev) holds harnwick-tester and bench/startup_bench (a build with
# VELKOR_BUILD_BENCH, such as the dev preset). The peer is the toml++ peer that
# ../shared/bench/bench.sh builds into its cache folder ($TOML_BENCH_CACHE, else
# $XDG_CACHE_HOME/toml-bench, else ~/.cache/toml-bench); this script builds it there with the
# peers' Makefile when it is missing. The suite is 800 small documents (8 shapes x 100 seeds of
# gen_toml.py, a block or two each), made once into the cache folder's startup-corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/dev
if [[ $# -gt 0 && $1 != -- ]]; then
  build=$1
  shift
fi
[[ ${1:-} == -- ]] && shift

shared=../shared/bench
cache=${TOML_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/toml-bench}
peer=$cache/build/tomlpp_peer
if [[ ! -x $peer ]]; then
  make -C "$shared" BUILD="$cache/build" >&2
fi

corpus=$cache/startup-corpus
if [[ ! -f $corpus/.done ]]; then
  mkdir -p "$corpus"
  for shape in kv tables aot strings arrays inline datetime mixed; do
    for seed in $(seq 1 100); do
      python3 "$shared/gen_toml.py" "$shape" --size 0.0005 --seed "$seed" \
        -o "$corpus/$shape-$seed.toml"
    done
  done
  touch "$corpus/.done"
fi

# The decoder and the peer run from fresh copies, written at once by cp: a file a linker has just
# written lies in the page cache in many small pieces, which each process that maps it pays for
# again (0.1 ms and more a start, here), so that a command just built would be measured slower
# than the same file once copied or read back from disk. The copies put both in the same state.
# STARTUP_AS_BUILT=1 runs the files where they are.
velkor=$build/harnwick-tester
tomlpp=$peer
if [[ ${STARTUP_AS_BUILT:-0} != 1 ]]; then
  copies=$(mktemp -d)
  trap 'rm -rf "$copies"' EXIT
  cp "$velkor" "$copies/harnwick-tester"
  cp "$peer" "$copies/tomlpp_peer"
  velkor=$copies/harnwick-tester
  tomlpp=$copies/tomlpp_peer
fi

"$build/bench/startup_bench" --docs "$corpus" "$@" velkor="$velkor" tomlpp="$tomlpp" true=/bin/true
