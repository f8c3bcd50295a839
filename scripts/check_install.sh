#!/usr/bin/env bash
# Installs a build tree into a temp folder, builds the host of tests/install against it
# through find_package(zelvan5) and through pkg-config, and runs both.
# Usage: check_install.sh BUILD_DIR HOST_SOURCE_DIR CXX
set -euo pipefail
build=$1 host=$2 cxx=$3
expected='host|8916123|2,5|1|7'
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zvinstall.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

step() {  # step NAME COMMAND...: runs the command, shows its output only when it fails
    local name=$1; shift
    if ! "$@" >"$tmp/$name.log" 2>&1; then
        echo "check_install: $name failed:"; cat "$tmp/$name.log"; exit 1
    fi
}

step install cmake --install "$build" --prefix "$prefix"
for h in platform/rtl/Format.h platform/variant/Variant.h core/zvSysConv.h package/Package.h; do
    [ -f "$prefix/include/zelvan5/$h" ] || { echo "check_install: $h is not installed"; exit 1; }
done

step cmake-configure cmake -S "$host" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug
step cmake-build cmake --build "$tmp/cmake"

pc=$(find "$prefix" -name zelvan5.pc)
[ -n "$pc" ] || { echo "check_install: zelvan5.pc is not installed"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir zelvan5)
# shellcheck disable=SC2046
step pkg-config-build "$cxx" -o "$tmp/host-pc" "$host/host.cpp" \
    $(pkg-config --cflags --libs zelvan5) -Wl,-rpath,"$libdir"

status=0
for exe in "$tmp/cmake/zv_install_host" "$tmp/host-pc"; do
    got=$("$exe") || { echo "check_install: $exe exited with $?"; status=1; continue; }
    if [ "$got" != "$expected" ]; then
        echo "check_install: $exe printed '$got', expected '$expected'"; status=1
    fi
done
[ $status -eq 0 ] && echo "check_install: both hosts built against $prefix and ran"
exit $status
