#!/usr/bin/env bash
# Builds and runs every test: the include layering, the optimised build with the tests and the
# benchmarks (the dev preset), the release build profiled as it ships, with the tests (the
# profiled preset), the API reference and its links and its installed package, static and
# shared, the AddressSanitizer + UBSan build, a one-minute run of each fuzz target, and the
# byte-for-byte comparison with the peer decoders (when ../shared/bench/peers is there). Installs
# the Debian packages it needs when they are missing (tools/install-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-packages.sh g++ cmake ninja-build git libgtest-dev libbenchmark-dev tao-pegtl-dev \
  pkg-config dpkg-dev file binutils clang libclang-rt-14-dev python3 libtomlplusplus-dev libtoml11-dev doxygen

tools/check-includes.sh
# The API reference: Doxygen fails on any warning (an undocumented public entity among them),
# then every local link of the pages must lead somewhere.
cmake --preset docs
cmake --build build/docs --target docs
tools/check-links.py build/docs/doc/html
# The dev build reads with the one-pass matchers (VELKOR_ONE_PASS=ON, the default); every
# build's tests also decode the fixtures, tables and a generated corpus with them switched off at
# run time and compare (velkor/parse/one_pass_test.cpp).
cmake --workflow --preset dev
# The command as it ships: the release build, optimised with its profile (cmake/Profile.cmake),
# with the same tests.
cmake --workflow --preset profiled
tools/consumer-test.sh --packages build/dev
tools/consumer-test.sh --packages --shared
cmake --workflow --preset asan
tools/fuzz-smoke.sh
tools/differential.sh --ci --decoder "$PWD/build/dev/harnwick-tester"
