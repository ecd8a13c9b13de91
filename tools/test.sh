#!/usr/bin/env bash
# Builds and runs every test: the optimised build, then the AddressSanitizer + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset release
cmake --workflow --preset asan
