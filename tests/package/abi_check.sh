#!/usr/bin/env bash
# The build's libkoru2.so against the ABI baseline abi/libkoru2.abi: an incompatible change (a
# function removed or changed, a type it reaches or a virtual table changed) fails unless the
# SONAME's major number rose; a compatible one (a function added) passes with a note to make
# the baseline again (scripts/abi-baseline). tests/package/abi_sensitivity.sh shows that it does.
# Usage: abi_check.sh BUILD_DIR SOURCE_DIR
# KORU2_ABI_DUMP names a dump to check instead of the build's (abi_sensitivity.sh's changed ones).
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/koru2-abi.XXXXXX")
trap 'rm -rf "$work"' EXIT
baseline=$source/abi/libkoru2.abi
[ -f "$baseline" ] || { echo "abi: no baseline abi/libkoru2.abi (scripts/abi-baseline makes it)" >&2; exit 1; }
if [ -n "${KORU2_ABI_DUMP:-}" ]; then
  cp "$KORU2_ABI_DUMP" "$work/build.abi"
else
  "$source/tests/package/abi_dump.sh" "$build" "$source" "$work/build.abi"
fi
soname_of() { sed -n "1s/.* soname='\([^']*\)'.*/\1/p" "$1"; }
was=$(soname_of "$baseline")
now=$(soname_of "$work/build.abi")
set +e
abidiff "$baseline" "$work/build.abi" >"$work/diff.txt" 2>&1
status=$?
set -e
if (( status & 3 )); then
  echo "abi: abidiff failed:" >&2
  cat "$work/diff.txt" >&2
  exit 1
fi
# abidiff marks as incompatible only what breaks every caller (a function removed); a changed
# function (its parameters, a type it reaches grown or moved) is only "a change". Taken here as
# incompatible too: only additions pass as compatible.
if (( status & 4 )) && grep -Eq 'summary: [1-9][0-9]* Removed|Removed[^,]*, [1-9][0-9]* Changed' "$work/diff.txt"; then
  status=$(( status | 8 ))
fi
if (( status & 8 )); then
  if [ "${now##*.so.}" -gt "${was##*.so.}" ] 2>/dev/null; then
    echo "abi: an incompatible change, with the SONAME raised from $was to $now: make the baseline again (scripts/abi-baseline)"
    exit 0
  fi
  echo "abi: an incompatible change of the library's interface, and the SONAME is still $now (raise it; or," \
       "when old callers still work with the change, make the baseline again with scripts/abi-baseline):" >&2
  cat "$work/diff.txt" >&2
  exit 1
fi
if (( status & 4 )); then
  echo "abi: a compatible change (make the baseline again with scripts/abi-baseline when it is meant):"
  cat "$work/diff.txt"
  exit 0
fi
echo "abi: $now keeps the interface of the baseline"
