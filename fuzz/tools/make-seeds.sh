#!/usr/bin/env bash
# Rewrites the seed corpora in fuzz/corpus/ with MakeSeeds, built against the libraries of a
# configured build folder (default build/test; the sanitizer options follow that build's).
# Usage: fuzz/tools/make-seeds.sh [build folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build/test}" && pwd)
cmake --build "$build" --target zelvan5 -j 6 >/dev/null
flags=()
grep -q 'ZV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && flags=(-fsanitize=address,undefined)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
c++ -std=c++20 "${flags[@]}" -I "$top/source" -include "$top/source/platform/rtl/CodePage.h" \
  "$top/fuzz/tools/MakeSeeds.cpp" "$top/tests/data/SqlCases.cpp" \
  -L "$build" -Wl,-rpath,"$build" -lzelvan5 -lzv_data -lzv_core -lzv_platform -o "$out/make-seeds"
for t in json numbertexts sqlparser streamrecords textforms; do rm -rf "$top/fuzz/corpus/$t"; done
ASAN_OPTIONS=detect_leaks=0 "$out/make-seeds" "$top/fuzz/corpus"
# The statements of the other SQL tests.
python3 "$top/fuzz/tools/sql-literals.py" "$top/fuzz/corpus/sqlparser" \
  "$top"/tests/data/cSqlParser*Test.cpp "$top"/tests/data/cParserExTest.cpp
for d in "$top"/fuzz/corpus/*/; do echo "$(basename "$d"): $(ls "$d" | wc -l) seeds"; done
