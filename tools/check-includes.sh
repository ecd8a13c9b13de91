#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. Data flows input ->
# runes -> tokens -> parse functions -> document -> JSON, and includes point the same way.
set -euo pipefail
cd "$(dirname "$0")/.."

# The project folders each folder may include from (besides its own).
allowed_for() {
  case "$1" in
    quarnel) echo "" ;;  # the shared Error and filepos
    quarnel/unicode) echo "" ;;
    quarnel/format) echo "quarnel quarnel/unicode" ;;
    quarnel/read) echo "quarnel quarnel/format quarnel/unicode" ;;
    quarnel/tokenize) echo "quarnel quarnel/read quarnel/format quarnel/unicode" ;;
    quarnel/parse) echo "quarnel quarnel/tokenize quarnel/read quarnel/format quarnel/unicode" ;;
    velkor/ast) echo "quarnel quarnel/format quarnel/unicode" ;;
    velkor/parse) echo "velkor/ast quarnel/parse quarnel/tokenize quarnel/read quarnel/format quarnel/unicode quarnel" ;;
    *) echo "*" ;;
  esac
}

status=0
while IFS= read -r file; do
  dir=$(dirname "$file")
  folder=${dir%/detail}
  allowed=$(allowed_for "$folder")
  [ "$allowed" = "*" ] && continue
  # Tests may also use the shared test helpers.
  case "$file" in *_test.cpp | */testing.hpp) allowed="$allowed tests" ;; esac
  while IFS= read -r included; do
    target=$(dirname "$included")
    target=${target%/detail}
    [ "$target" = "$folder" ] && continue
    ok=0
    for layer in $allowed; do
      [ "$target" = "$layer" ] && ok=1
    done
    if [ "$ok" = 0 ]; then
      echo "$file includes \"$included\", a layer above $folder"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'quarnel/*.hpp' 'quarnel/*.cpp' 'velkor/*.hpp' 'velkor/*.cpp')

[ "$status" = 0 ] && echo "includes point downward only"
exit "$status"
