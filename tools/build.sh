#!/usr/bin/env bash
# Builds the libraries, the decoder command build/release/harnwick-tester and the examples with the
# release preset: nothing but a C++20 compiler, CMake and Ninja, which it installs with apt-get
# when they are missing (tools/install-packages.sh). No test or benchmark library is needed.
#
#   tools/build.sh && build/release/harnwick-tester < examples/config.toml
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh g++ cmake ninja-build
cmake --preset release
cmake --build --preset release
