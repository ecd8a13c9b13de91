#!/usr/bin/env bash
# Builds and runs every test: the include layering, the optimised build and its installed
# package, the AddressSanitizer + UBSan build, a one-minute run of each fuzz target, and the
# byte-for-byte comparison with the peer decoders (when ../shared/bench/peers is there).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/check-includes.sh
# The release build reads with the one-pass matchers (VELKOR_ONE_PASS=ON, the default); every
# build's tests also decode the fixtures, tables and a generated corpus with them switched off at
# run time and compare (velkor/parse/one_pass_test.cpp).
cmake --workflow --preset release
tools/consumer-test.sh --packages build/release
cmake --workflow --preset asan
tools/fuzz-smoke.sh
tools/differential.sh --ci
