#!/usr/bin/env bash
# Installs the Debian packages that a build needs and that the machine lacks.
# Usage: scripts/deps.sh test|bench|fuzz   (uses sudo when not root)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
want=()
for set in base "$@"; do
  list="$here/packages-$set.txt"
  [ -f "$list" ] || { echo "deps.sh: no package list $list" >&2; exit 2; }
  while read -r pkg _; do
    [ -n "$pkg" ] && [ "${pkg:0:1}" != "#" ] && want+=("$pkg")
  done < "$list"
done
missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps.sh: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
