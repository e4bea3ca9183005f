#!/usr/bin/env bash
# The ABI of a build's libkoru2.so as abidw writes it: the exported functions and the types of
# the public headers they reach, without source paths, so that two builds of one interface
# write the same file.
# Usage: abi_dump.sh BUILD_DIR SOURCE_DIR OUT
set -euo pipefail
build=$1
source=$2
library=$(readlink -f "$build/libkoru2.so")
[ -f "$library" ] || { echo "abi: no libkoru2.so in $build" >&2; exit 1; }
readelf -S "$library" | grep -q '\.debug_info' || { echo "abi: $library has no debug information" >&2; exit 1; }
abidw --no-corpus-path --no-show-locs --no-comp-dir-path --exported-interfaces-only \
  --headers-dir "$source/include/koru2" --headers-dir "$build/include/koru2" --out-file "$3" "$library"
# abidw keeps each translation unit's path; the checkout's own folder is no part of the interface.
sed -i -e "s|path='$(cd "$source" && pwd)/|path='|g" -e "s|path='$(cd "$build" && pwd)/|path='|g" "$3"
