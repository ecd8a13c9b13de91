#!/usr/bin/env bash
# Builds and runs every test: the optimised build and its installed package, then the
# AddressSanitizer + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/check-includes.sh
cmake --workflow --preset release
tools/consumer-test.sh --packages build/release
cmake --workflow --preset asan
