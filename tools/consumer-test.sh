#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds and runs the consumer project in
# tests/consumer/ against it, as a user's project would: once through CMake's
# find_package(velkor) and once on a plain g++ command line with pkg-config. With --packages it
# also makes the .deb and the .tar.gz with CPack and checks what they hold. With --shared it
# first makes a build of its own with shared libraries, installed under /usr as the Debian
# package is (libraries in lib/<multiarch triplet>), and also checks the libraries' SONAMEs and
# that they export the namespaces quarnel and velkor alone.
#
#   tools/consumer-test.sh [--packages] [BUILD_DIR]      BUILD_DIR defaults to build/release
#   tools/consumer-test.sh [--packages] --shared
#
# Needs cmake, ninja, g++ (or $CXX), pkg-config, and for --shared readelf and nm (binutils). Use
# an unsanitised build: the static libraries of a sanitizer build need the sanitizer flags in the
# consumer too.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=false
shared=false
while [ $# -gt 0 ]; do
  case "$1" in
    --packages) packages=true; shift ;;
    --shared) shared=true; shift ;;
    *) break ;;
  esac
done
for tool in cmake pkg-config "${CXX:-g++}"; do
  command -v "$tool" >/dev/null || { echo "consumer-test: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if $shared; then
  build=$work/shared-build
  echo "consumer-test: configuring a shared build (prefix /usr) in $build"
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
        -DCMAKE_INSTALL_PREFIX=/usr >"$work/shared-configure.log" ||
    { cat "$work/shared-configure.log" >&2; exit 1; }
else
  build=${1:-build/release}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "consumer-test: $build is not a configured build folder (try: cmake --preset release)" >&2
    exit 1
  fi
  build=$(cd "$build" && pwd)
fi
prefix=$work/prefix
failures=0

# check NAME EXPECTED_FILE COMMAND...: runs the command and compares its output with the file.
check() {
  local name=$1 expected=$2
  shift 2
  if "$@" >"$work/out.txt" 2>"$work/err.txt" && diff -u "$expected" "$work/out.txt"; then
    echo "consumer-test: $name: ok"
  else
    echo "consumer-test: $name: FAILED" >&2
    cat "$work/err.txt" >&2
    failures=$((failures + 1))
  fi
}

echo "consumer-test: installing $build into a temporary prefix"
# Everything that is installed: the libraries and the commands.
cmake --build "$build" --parallel 6
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

for file in bin/harnwick-tester share/man/man1/harnwick-tester.1 include/velkor/velkor.hpp \
            include/quarnel/tokenize/handlers_builtin.hpp; do
  [ -f "$prefix/$file" ] || { echo "consumer-test: $file was not installed" >&2; failures=$((failures + 1)); }
done
# Every installed header compiles, with nothing but the installed folder to include from.
(cd "$prefix/include" && find quarnel velkor -name '*.hpp' | sort | sed 's/.*/#include "&"/') \
  >"$work/all_headers.cpp"
if "${CXX:-g++}" -std=c++20 -fsyntax-only -I"$prefix/include" "$work/all_headers.cpp"; then
  echo "consumer-test: $(wc -l <"$work/all_headers.cpp") installed headers compile: ok"
else
  echo "consumer-test: the installed headers do not compile" >&2
  failures=$((failures + 1))
fi

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
if grep -q '^BUILD_SHARED_LIBS:BOOL=ON' "$build/CMakeCache.txt"; then
  library_files=(libvelkor.so.0.1.0 libquarnel.so.0.1.0)
else
  library_files=(libvelkor.a libquarnel.a)
fi
if $shared; then
  # Installed for /usr, run from the temporary prefix: no RUNPATH, the loader is told where.
  export LD_LIBRARY_PATH=$prefix/$libdir
  triplet=$("${CXX:-g++}" -print-multiarch 2>/dev/null || true)
  if [ -f /etc/debian_version ] && [ -n "$triplet" ] && [ "$libdir" != "lib/$triplet" ]; then
    echo "consumer-test: the libraries go to $libdir, not lib/$triplet" >&2
    failures=$((failures + 1))
  fi
  for library in quarnel velkor; do
    file=$prefix/$libdir/lib$library.so.0.1.0
    if [ ! -f "$file" ] || [ "$(readlink "$prefix/$libdir/lib$library.so.0.1")" != "lib$library.so.0.1.0" ] ||
       [ "$(readlink "$prefix/$libdir/lib$library.so")" != "lib$library.so.0.1" ]; then
      echo "consumer-test: lib$library.so.0.1.0 and its links lib$library.so.0.1, lib$library.so are not installed" >&2
      failures=$((failures + 1))
      continue
    fi
    soname=$(readelf -d "$file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    if [ "$soname" != "lib$library.so.0.1" ]; then
      echo "consumer-test: lib$library has the SONAME '$soname', not lib$library.so.0.1" >&2
      failures=$((failures + 1))
    fi
    # Every exported symbol is of the namespaces quarnel or velkor (or their type information).
    nm -D --defined-only -C "$file" | sed 's/^[0-9a-f]* [A-Za-z] //' >"$work/exports.txt"
    grep -Ev '^(VELKOR_0\.1$|(quarnel|velkor)::|(typeinfo|typeinfo name|vtable|VTT|guard variable) for (quarnel|velkor)::|non-virtual thunk to (quarnel|velkor)::)' \
      "$work/exports.txt" >"$work/stray.txt" || true
    if [ -s "$work/stray.txt" ]; then
      echo "consumer-test: lib$library exports $(wc -l <"$work/stray.txt") symbols outside its namespaces:" >&2
      head -5 "$work/stray.txt" >&2
      failures=$((failures + 1))
    else
      echo "consumer-test: lib$library.so.0.1: SONAME ok, $(wc -l <"$work/exports.txt") symbols exported, all in quarnel:: and velkor::"
    fi
  done
fi

printf '{}\n' >"$work/empty.json"
check "installed harnwick-tester" "$work/empty.json" "$prefix/bin/harnwick-tester" </dev/null

# 1. CMake: find_package(velkor CONFIG REQUIRED), the imported targets bring C++20 and includes.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S tests/consumer -B "$work/cmake-build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
check "find_package, velkor::velkor" tests/consumer/expected.out "$work/cmake-build/consumer"
check "find_package, quarnel::quarnel" tests/consumer/expected_toolkit.out \
      "$work/cmake-build/toolkit_consumer"

# 2. pkg-config on a plain compiler command line, with only the installed .pc files in view.
pcdir=$(dirname "$(find "$prefix" -name velkor.pc -print -quit)")
export PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_PATH=
read -r -a velkor_flags <<<"$(pkg-config --cflags --libs velkor)"
read -r -a quarnel_flags <<<"$(pkg-config --cflags --libs quarnel)"
"${CXX:-g++}" -std=c++20 tests/consumer/main.cpp "${velkor_flags[@]}" -o "$work/consumer-pc"
"${CXX:-g++}" -std=c++20 tests/consumer/toolkit_main.cpp "${quarnel_flags[@]}" \
  -o "$work/toolkit-pc"
check "pkg-config velkor" tests/consumer/expected.out "$work/consumer-pc"
check "pkg-config quarnel" tests/consumer/expected_toolkit.out "$work/toolkit-pc"
unset PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
if $shared; then
  for program in "$work/cmake-build/consumer" "$work/consumer-pc"; do
    if ! readelf -d "$program" | grep -q 'NEEDED.*\[libvelkor\.so\.0\.1\]'; then
      echo "consumer-test: $(basename "$program") does not load libvelkor.so.0.1" >&2
      failures=$((failures + 1))
    fi
  done
fi

# 3. Optionally the packages: a .deb and a .tar.gz that hold the same installation.
if $packages; then
  (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log") ||
    { cat "$work/cpack.log" >&2; exit 1; }
  deb=$(find "$work/packages" -maxdepth 1 -name '*.deb' -print -quit)
  tgz=$(find "$work/packages" -maxdepth 1 -name '*.tar.gz' -print -quit)
  for listing in "deb:$(dpkg-deb -c "$deb" 2>/dev/null || true)" "tgz:$(tar -tzf "$tgz")"; do
    for file in bin/harnwick-tester "$libdir/${library_files[0]}" "$libdir/${library_files[1]}" \
                "$libdir/cmake/velkor/velkorConfig.cmake" "$libdir/cmake/velkor/velkorConfigVersion.cmake" \
                "$libdir/pkgconfig/velkor.pc" include/velkor/velkor.hpp man/man1/harnwick-tester.1; do
      if ! grep -q "$file" <<<"$listing"; then
        echo "consumer-test: ${listing%%:*} package lacks $file" >&2
        failures=$((failures + 1))
      fi
    done
  done
  echo "consumer-test: packages: $(basename "$deb") $(basename "$tgz")"
fi

if [ "$failures" -ne 0 ]; then
  echo "consumer-test: $failures check(s) failed" >&2
  exit 1
fi
echo "consumer-test: all checks passed"
