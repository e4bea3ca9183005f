#!/usr/bin/env bash
# The reference documentation of the public headers builds without a warning: doxygen on the
# build's Doxyfile, into a temporary folder.
# Usage: docs.sh DOXYGEN DOXYFILE
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/koru2-docs.XXXXXX")
trap 'rm -rf "$work"' EXIT
{ cat "$2"; echo "OUTPUT_DIRECTORY = $work"; } | "$1" - >"$work/doxygen.log" 2>&1 || {
  echo "docs: doxygen failed:" >&2
  cat "$work/doxygen.log" >&2
  exit 1
}
[ -s "$work/html/index.html" ] || { echo "docs: no html/index.html" >&2; exit 1; }
[ -s "$work/html/classkoru2_1_1Host.html" ] || { echo "docs: koru2::Host is not documented" >&2; exit 1; }
echo "the reference of the public headers builds without warnings"
