#!/usr/bin/env bash
# One run on N cores against N times one core: a generated database (the yardsticks' gen_db.py)
# printed "Disco" (PDF) and "MetaFile" with --jobs 1 pinned to one core and with --jobs N on N
# cores, interleaved, each under /usr/bin/time -v. Prints letters/s, the ratio
# (letters/s on N cores) ÷ (N × letters/s on one core), and the peak RSS of the N-core runs.
#
# Usage: bench/jobs.sh KORU2 [--peers DIR] [--employees E] [--cores N] [--first C] [--reps R] [--work DIR]
#   --employees  the generated database's employees (default 100000)
#   --cores      the cores of the run in parts (default 8), from core --first (default 0)
#   --reps       repetitions of every run (default 1)
#   --work       the folder of the database and the runs (default: a new temporary folder)
set -euo pipefail
koru2=$(realpath "$1")
shift
root=$(cd "$(dirname "$0")/.." && pwd)
peers=$root/../shared/peers
employees=100000
cores=8
first=0
reps=1
work=
while [ $# -gt 0 ]; do
  case "$1" in
    --peers) peers=$2; shift 2 ;;
    --employees) employees=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --first) first=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "bench/jobs.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
own=0
if [ -z "$work" ]; then
  work=$(mktemp -d -t koru2-jobs-XXXXXX)
  own=1
fi
mkdir -p "$work"
db=$work/gen-$employees.db
[ -f "$db" ] || /usr/bin/python3 "$peers/gen_db.py" "$employees" "$db" 1 >&2
values=(--payroll-type NO --payroll-class MEN --year 2024 --month 07 --period 01 --company-table CIAS
        --date 2024-07-12)

# One run: its wall seconds, peak RSS (MB) and letters, as "seconds rss letters".
run_once() {
  local cpus=$1 jobs=$2 destination=$3 out=$work/run
  rm -rf "$out"
  mkdir -p "$out/tmp"
  (cd "$out" && TMPDIR=$out/tmp /usr/bin/time -v -o time.txt taskset -c "$cpus" "$koru2" run --db "$db" "${values[@]}" \
    --jobs "$jobs" --destination "$destination" --output "$([ "$destination" = MetaFile ] && echo carta || echo cartas.pdf)" \
    --preview "$([ "$destination" = MetaFile ] && echo close || echo print)" \
    >stdout.txt 2>stderr.txt) || true
  local wall rss letters
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$out/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$out/time.txt")
  letters=$(sed -n 's/^koru2: \([0-9]*\) letters.*/\1/p' "$out/stdout.txt")
  echo "$wall $rss ${letters:-0}"
}

last=$((first + cores - 1))
echo "--jobs $cores on cores $first-$last against --jobs 1 on core $first, $employees employees, $reps repetition(s)," \
     "$(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| destination | letters | --jobs 1, one core: letters/s | --jobs $cores, $cores cores: letters/s | ratio to $cores × one core | peak RSS --jobs $cores MB |"
echo "|---|---:|---:|---:|---:|---:|"
for destination in Disco MetaFile; do
  one=() many=() rss=0 letters=0
  for _ in $(seq "$reps"); do
    read -r w _ letters < <(run_once "$first" 1 "$destination")
    one+=("$w")
    read -r w r _ < <(run_once "$first-$last" "$cores" "$destination")
    many+=("$w")
    rss=$(awk -v a="$rss" -v b="$r" 'BEGIN { print (b > a ? b : a) }')
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  w1=$(median "${one[@]}")
  wn=$(median "${many[@]}")
  awk -v d="$destination" -v l="$letters" -v w1="$w1" -v wn="$wn" -v n="$cores" -v rss="$rss" 'BEGIN {
    a = l / w1; b = l / wn
    printf "| %s | %d | %.0f | %.0f | %.2f | %.1f |\n", (d == "Disco" ? "Disco (PDF)" : d), l, a, b, b / (n * a), rss }'
done
rm -rf "$work/run"
[ $own -eq 1 ] && rm -rf "$work"
exit 0
