#!/bin/sh
# Fails when a C++ source or header is not laid out as .clang-format says.
#
# Usage: check_format.sh [ROOT] [CLANG_FORMAT]
#   ROOT          the project folder (default: the folder above this script)
#   CLANG_FORMAT  the formatter (default: clang-format)
# In a git checkout the tracked files are checked; elsewhere (an unpacked copy) every
# .cpp and .h under source, tests, fuzz, bench, examples and resources. Nothing is changed:
# `clang-format -i` on the files named in the report lays them out.
set -eu
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
fmt=${2:-clang-format}
cd "$root"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- '*.cpp' '*.h' >"$list"
else
    find source tests fuzz bench examples resources -type f \( -name '*.cpp' -o -name '*.h' \) \
        2>/dev/null | sort >"$list"
fi
count=$(wc -l <"$list")
if xargs -r "$fmt" --dry-run -Werror --style=file <"$list"; then
    echo "$count files laid out as .clang-format says"
else
    echo "files above differ from .clang-format (clang-format -i <file> lays one out)"
    exit 1
fi
