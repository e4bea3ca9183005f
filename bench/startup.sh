#!/usr/bin/env bash
# Start-up of the koru2 program: `koru2 --version`, `koru2 --help` and a run whose selection
# is empty (a demo database, a filter that no employee passes), side by side with
# `sqlite3 --version` as a yardstick, interleaved on one core; then the goals. hyperfine when
# it is installed, else a loop of its own (the median of --runs runs).
# Usage: bench/startup.sh KORU2 [--runs N] [--core C]
set -euo pipefail
koru2=$(realpath "$1")
shift
runs=200
core=3
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    *) echo "bench/startup.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d "${TMPDIR:-/tmp}/koru2-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tmp
export TMPDIR=$work/tmp LC_ALL=C LANGUAGE=
"$koru2" demo --db demo.db --employees 25 >/dev/null
rm -f koru2.toml  # the run takes its options from its command line alone
empty=("$koru2" run --db demo.db --payroll-type Q --payroll-class 01 --year 2024 --month 07 --period 1
       --company-table CIAS --date 2024-07-12 --filter "EMP.EMPLEADO = 'nobody'" --output cartas.pdf)
"${empty[@]}" >/dev/null 2>&1 && { echo "bench/startup.sh: the empty selection printed letters" >&2; exit 1; }
[ -e cartas.pdf ] && { echo "bench/startup.sh: the empty selection wrote a PDF" >&2; exit 1; }
yardstick=$(command -v sqlite3 || true)

names=("koru2 --version" "koru2 --help" "koru2 run, empty selection")
commands=("$koru2 --version" "$koru2 --help" "$(printf '%q ' "${empty[@]}")")
if [ -n "$yardstick" ]; then
  names+=("sqlite3 --version")
  commands+=("$yardstick --version")
fi

# Median wall milliseconds of each command, one line each, in the order given.
medians=$work/medians.txt
if command -v hyperfine >/dev/null; then
  taskset -c "$core" hyperfine -N -i -w 20 -r "$runs" --export-json "$work/h.json" "${commands[@]}" >/dev/null 2>&1
  /usr/bin/python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]: print("%.2f" % (r["median"] * 1000))' "$work/h.json" >"$medians"
  how="hyperfine, $runs runs each, median"
else
  for i in "${!commands[@]}"; do : >"$work/t$i"; done
  for _ in $(seq "$runs"); do
    for i in "${!commands[@]}"; do
      start=$(date +%s%N)
      taskset -c "$core" bash -c "${commands[$i]}" >/dev/null 2>&1 || true
      echo $(( $(date +%s%N) - start )) >>"$work/t$i"
    done
  done
  for i in "${!commands[@]}"; do
    sort -n "$work/t$i" | awk '{ a[NR] = $1 } END { printf "%.2f\n", a[int((NR + 1) / 2)] / 1e6 }'
  done >"$medians"
  how="a loop of $runs runs each (through bash), median"
fi
mapfile -t ms <"$medians"

echo "koru2 start-up, one core (taskset -c $core), $how, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "libraries the program needs: $(ldd "$koru2" | wc -l) (ldd)"
echo
echo "| command | wall ms | ÷ sqlite3 --version |"
echo "|---|---:|---:|"
for i in "${!names[@]}"; do
  ratio=""
  [ -n "$yardstick" ] && ratio=$(awk -v a="${ms[$i]}" -v b="${ms[3]}" 'BEGIN { printf "%.1f", a / b }')
  echo "| ${names[$i]} | ${ms[$i]} | $ratio |"
done
echo
echo "| figure | goal | measured | |"
echo "|---|---|---:|---|"
goal() {  # goal NAME LIMIT MEASURED
  echo "| $1 | ≤ $2 ms | $3 | $(awk -v m="$3" -v g="$2" 'BEGIN { print (m <= g) ? "met" : "NOT met" }') |"
}
goal "koru2 --version, wall" 10 "${ms[0]}"
goal "koru2 --help, wall" 10 "${ms[1]}"
goal "koru2 run on an empty selection, wall" 20 "${ms[2]}"
