#!/usr/bin/env bash
# The public door of an installation: `cmake --install` of a build folder into a temporary
# prefix P; then, with -I P/include alone, every public header compiles on its own, leaves no
# macro of ours behind but the documented ones, and a program that includes them all and takes
# the address of every public function links against P's libkoru2.so. Everything the library
# exports is something the probe names.
# Usage: installed_probe.sh BUILD_DIR SOURCE_DIR [C_COMPILER]
# KORU2_PROBE_FLAGS: flags for compiling and linking the probe (a sanitized build's runtime).
set -euo pipefail
build=$1
source=$2
cc=${3:-cc}
read -r -a flags <<<"${KORU2_PROBE_FLAGS:-}"
work=$(mktemp -d "${TMPDIR:-/tmp}/koru2-probe.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "installed_probe: $*" >&2; exit 1; }

P=$work/P
cmake --install "$build" --prefix "$P" >/dev/null
libdir=$(dirname "$(find "$P" -name 'libkoru2.so' | head -1)")
[ -n "$libdir" ] || fail "the installation has no libkoru2.so"
headers=$(cd "$P/include" && find koru2 -name '*.h' | sort)
[ -n "$headers" ] || fail "no public headers under include/koru2/"
if find "$P/include" -mindepth 1 -maxdepth 1 ! -name koru2 | grep -q .; then
  fail "the installation puts headers outside include/koru2/: $(ls "$P/include")"
fi

all=$work/all.h
: >"$all"
for h in $headers; do
  echo "#include <$h>" >>"$all"
  case $h in
    *_c.h) echo "#include <$h>" | "$cc" -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -I "$P/include" -x c - ||
             fail "$h does not compile as C on its own" ;;
    *) echo "#include <$h>" | c++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I "$P/include" -x c++ - ||
         fail "$h does not compile on its own" ;;
  esac
done

# No helper macro of ours is left defined.
allowed='^(KORU2_API|KORU2_KORU2_C_H|KORU2_VERSION_MAJOR|KORU2_VERSION_MINOR|KORU2_VERSION_PATCH|KORU2_VERSION_STRING|KORU2_HOST_INTERFACE_VERSION)$'
left=$(c++ -std=c++20 -dM -E -I "$P/include" -x c++ "$all" | awk '{print $2}' | sed 's/(.*//' |
       grep -Ei '^_?koru2' | grep -Ev "$allowed" || true)
[ -z "$left" ] || fail "the public headers leave macros defined: $left"

c++ -std=c++20 -Wall -Wextra -Werror -fkeep-inline-functions "${flags[@]}" -I "$P/include" -include "$all" \
  -c "$source/tests/package/probe/probe.cpp" -o "$work/probe.o" || fail "the probe does not compile"
c++ "${flags[@]}" "$work/probe.o" -o "$work/probe" -L "$libdir" -lkoru2 -Wl,-rpath,"$libdir" ||
  fail "the probe does not link against libkoru2.so: a public function the library does not export"
"$work/probe" || fail "the probe did not run"

# Everything exported is named by the probe: the headers and the library agree both ways.
nm -D --defined-only "$libdir/libkoru2.so" | awk '$2 != "A" {print $3}' | sed 's/@.*//' |
  grep -Ev '^(_init|_fini)$' | sort -u >"$work/exported"
nm -u "$work/probe.o" | awk '{print $2}' | sort -u >"$work/named"
missing=$(comm -23 "$work/exported" "$work/named" | c++filt)
[ -z "$missing" ] || fail "libkoru2.so exports what the probe does not name: $missing"
echo "every public function of $(echo "$headers" | wc -l) headers links against the installed libkoru2.so"
