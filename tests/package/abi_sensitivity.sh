#!/usr/bin/env bash
# The ABI check catches what it is there for: the baseline checked against itself passes, and
# the baseline with a deliberate change each gets the check's verdict: a function's parameters
# changed, a function removed, a member of a public type moved, the host's virtual table
# reordered fail it; the same break with the
# SONAME's major number raised, and a function added, pass it with their note.
# Usage: abi_sensitivity.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/koru2-abi-breaks.XXXXXX")
trap 'rm -rf "$work"' EXIT
dump=$source/abi/libkoru2.abi

# The dump with one change, made by a sed program; fails when the program changed nothing.
variant() {
  local name=$1 program=$2
  sed -e "$program" "$dump" >"$work/$name.abi"
  if cmp -s "$dump" "$work/$name.abi"; then
    echo "abi breaks: the change '$name' found nothing to change in the dump" >&2
    exit 1
  fi
}

# koru2_options_set(options, name, value) takes a fourth parameter.
variant parameter-added "/<function-decl name='koru2_options_set' /,/<\/function-decl>/{
/<parameter .* name='value'\/>/p
}"
# koru2_version is no longer exported.
variant function-removed "/<elf-symbol name='koru2_version' /d
/<function-decl name='koru2_version' /,/<\/function-decl>/d"
# The last member of the letters' result moved by eight bytes, the result grown by as much.
variant member-moved "/<class-decl name='LetterResult' /,/<\/class-decl>/{
s/size-in-bits='1536'/size-in-bits='1600'/
s/layout-offset-in-bits='1472'/layout-offset-in-bits='1536'/
}"
# Two virtual functions of the host's interface in each other's place in its virtual table.
variant vtable-reordered "/<class-decl name='Host' /,/^      <\/class-decl>/{
s/vtable-offset='2'/vtable-offset='swapped'/
s/vtable-offset='3'/vtable-offset='2'/
s/vtable-offset='swapped'/vtable-offset='3'/
}"
# The removal again, with the SONAME's major number raised.
sed -e "1s/soname='libkoru2\.so\.\([0-9]*\)'/soname='libkoru2.so.9\1'/" "$work/function-removed.abi" \
  >"$work/soname-raised.abi"
# A second, new function beside koru2_version.
variant function-added "/<elf-symbol name='koru2_version' /{
p
s/koru2_version/koru2_version_text/
}
/<function-decl name='koru2_version' /,/<\/function-decl>/{
H
/<\/function-decl>/{
p
x
s/^\n//
s/koru2_version/koru2_version_text/g
}
}"

# name, expected exit status of the check, a phrase its output must hold.
cases=(
  "unchanged|0|keeps the interface of the baseline"
  "parameter-added|1|koru2_options_set"
  "function-removed|1|koru2_version"
  "member-moved|1|an incompatible change"
  "vtable-reordered|1|an incompatible change"
  "soname-raised|0|with the SONAME raised"
  "function-added|0|a compatible change"
)
cp "$dump" "$work/unchanged.abi"
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name expected phrase <<<"$c"
  set +e
  KORU2_ABI_DUMP="$work/$name.abi" "$source/tests/package/abi_check.sh" "$build" "$source" >"$work/$name.out" 2>&1
  status=$?
  set -e
  if [ "$status" != "$expected" ] || ! grep -qF -- "$phrase" "$work/$name.out"; then
    echo "abi breaks: $name: the check gave status $status (expected $expected) and this output" \
         "(expected to hold \"$phrase\"):" >&2
    cat "$work/$name.out" >&2
    failed=1
  else
    echo "abi breaks: $name: status $status, as it should"
  fi
done
exit $failed
