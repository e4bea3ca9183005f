#!/usr/bin/env bash
# The examples of examples/ as an embedder meets them: built against an installation (CMake's
# find_package) and run on a demo database made by the installed program, each printing the
# demo's letters into a PDF; the Python one through ctypes when python3 is there.
# Usage: examples.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/koru2-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "examples: $*" >&2; exit 1; }

P=$work/P
cmake --install "$build" --prefix "$P" >/dev/null
{ cmake -S "$source/examples" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$P" &&
  cmake --build "$work/build"; } >"$work/build.log" 2>&1 || fail "the examples do not build: $(tail -5 "$work/build.log")"
library=$(find "$P" -name 'libkoru2.so.[0-9]*' -type f | head -1)

check() {  # check NAME COMMAND...: the demo's letters into cartas.pdf of a folder of its own
  local name=$1
  shift
  mkdir "$work/$name"
  (cd "$work/$name" && "$P/bin/koru2" demo --db demo.db --employees 8 >/dev/null && "$@" >out.txt 2>err.txt) ||
    fail "$name failed: $(cat "$work/$name/out.txt" "$work/$name/err.txt")"
  grep -Eq '[1-9][0-9]* letters?, [1-9][0-9]* pages?; printed to cartas.pdf' "$work/$name/out.txt" ||
    fail "$name printed no letters: $(cat "$work/$name/out.txt")"
  pdftotext "$work/$name/cartas.pdf" "$work/$name/cartas.txt"
  grep -q "Industrias del Norte" "$work/$name/cartas.txt" || fail "$name's letters lack the company"
  echo "$name: $(cat "$work/$name/out.txt")"
}
check cpp "$work/build/letters" demo.db
check c "$work/build/letters-c" demo.db
python=$(command -v /usr/bin/python3 python3 | head -1 || true)
if [ -n "$python" ]; then
  check python "$python" "$source/examples/letters.py" "$library" demo.db
fi
