#!/usr/bin/env bash
# Letters a second of the demo's "MetaFile" run on SQLite and on a PostgreSQL server reached over
# loopback TCP, the same demo data on both, one clerk (koru2 on one core); then the statements
# and round trips a letter on the server. The server is a private cluster made with initdb in a
# temporary folder and removed at the end.
#
# Usage: bench/pg_letters.sh [--koru2 PATH]... [--employees N] [--runs R] [--cpu N]
#   --koru2      the program (default: build-bench/koru2, a release build made by scripts/bench);
#                given more than once, the programs run interleaved on the same databases
#                (a build before and after a change)
#   --employees  the demo's size (default 10000)
#   --runs       timed runs on each database, interleaved; the median is shown (default 5)
#   --cpu        the core koru2 runs on (default 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
programs=()
employees=10000
runs=5
cpu=1
while [ $# -gt 0 ]; do
  case "$1" in
    --koru2) programs+=("$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); shift 2 ;;
    --employees) employees=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "pg_letters.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ ${#programs[@]} -gt 0 ] || programs=("$root/build-bench/koru2")
for p in "${programs[@]}"; do
  [ -x "$p" ] || { echo "pg_letters.sh: no program $p (build it first)" >&2; exit 1; }
done
koru2=${programs[0]}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "pg_letters.sh: no PostgreSQL server programs" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/koru2-pgbench-XXXXXX")
as_server() { if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
stop_server() { as_server "$bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true; }
trap 'stop_server; rm -rf "$work"' EXIT
[ "$(id -u)" = 0 ] && chown nobody "$work"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_server "$bin/initdb" -D "$work/data" -U koru2 --auth=trust -E UTF8 --locale=C >"$work/initdb.log"

start_server() {
  as_server "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$work -c fsync=off \
        -c logging_collector=on -c log_directory=log -c log_filename=statements.log $*" start >/dev/null
}
psql_() { "$bin/psql" -X -q -t -A -h 127.0.0.1 -p "$port" -U koru2 "$@"; }

start_server
psql_ -d postgres -c "CREATE DATABASE demo"
uri="postgresql://koru2@127.0.0.1:$port/demo"
file=$work/demo.db
echo "making the demo of $employees employees on both databases ..." >&2
"$koru2" demo --db "$file" --employees "$employees" >/dev/null
"$koru2" demo --db "$uri" --employees "$employees" >/dev/null
psql_ -d demo -c "VACUUM ANALYZE"

period=(--payroll-type Q --payroll-class 01 --year 2024 --month 07 --period 1 --company-table CIAS
        --date 2024-07-12)
run_once() {  # run_once PROGRAM DB: prints "letters seconds"
  local out=$work/out
  rm -rf "$out"; mkdir -p "$out"
  local t0 t1 summary
  t0=$(date +%s.%N)
  summary=$(cd "$out" && taskset -c "$cpu" "$1" run --db "$2" "${period[@]}" --destination MetaFile \
              --output carta --preview close)
  t1=$(date +%s.%N)
  echo "$(sed -n 's/^koru2: \([0-9]*\) letters.*/\1/p' <<<"$summary") $(echo "$t1 - $t0" | bc -l)"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Statements the server ran and round trips: the server logs each statement it executes (ours,
# the wrapper's, the user's), and each round trip is one send of the client (libpq sends a
# pipeline or a statement in one call).
count_statements() {  # count_statements PROGRAM: prints "statements sends letters"
  local log=$work/data/log/statements.log
  rm -rf "$work/out"; mkdir -p "$work/out"
  : >"$log" 2>/dev/null || true
  psql_ -d demo -c "ALTER ROLE koru2 SET log_statement = 'all'"
  local summary
  summary=$(cd "$work/out" && strace -f -qq -e trace=sendto -o "$work/sends" "$1" run --db "$uri" "${period[@]}" \
              --destination MetaFile --output carta --preview close)
  psql_ -d demo -c "ALTER ROLE koru2 RESET log_statement"
  echo "$(grep -cE 'LOG:  (statement|execute [^:]*):' "$log") $(wc -l <"$work/sends") \
        $(sed -n 's/^koru2: \([0-9]*\) letters.*/\1/p' <<<"$summary")"
}

for p in "${programs[@]}"; do  # warm
  run_once "$p" "$file" >/dev/null
  run_once "$p" "$uri" >/dev/null
done
for _ in $(seq "$runs"); do
  for i in "${!programs[@]}"; do
    run_once "${programs[$i]}" "$file" >>"$work/sqlite$i.t"
    run_once "${programs[$i]}" "$uri" >>"$work/pg$i.t"
  done
done

printf '%s employees, medians of %s interleaved runs, koru2 on core %s\n\n' "$employees" "$runs" "$cpu"
printf '| program | letters | SQLite s | SQLite letters/s | PostgreSQL s | PostgreSQL letters/s | ratio | ratio by pairs [range] | statements a letter | round trips a letter |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
for i in "${!programs[@]}"; do
  letters=$(head -n 1 "$work/sqlite$i.t" | cut -d' ' -f1)
  pg_letters=$(head -n 1 "$work/pg$i.t" | cut -d' ' -f1)
  [ "$letters" = "$pg_letters" ] || echo "letters differ: SQLite $letters, PostgreSQL $pg_letters" >&2
  sqlite_s=$(cut -d' ' -f2 "$work/sqlite$i.t" | median)
  pg_s=$(cut -d' ' -f2 "$work/pg$i.t" | median)
  # The machine's speed drifts over a session; a run on SQLite and the run on the server just
  # after it see the same speed, so their ratio, pair by pair, moves less than the medians'.
  pairs=$(paste -d' ' "$work/sqlite$i.t" "$work/pg$i.t" | awk '{ printf "%.4f\n", ($3 / $4) / ($1 / $2) }' | sort -g)
  by_pairs=$(median <<<"$pairs")
  range="$(printf '%.2f' "$(head -n 1 <<<"$pairs")")–$(printf '%.2f' "$(tail -n 1 <<<"$pairs")")"
  read -r statements sends counted <<<"$(count_statements "${programs[$i]}")"
  printf '| %s | %s | %.2f | %.0f | %.2f | %.0f | %.2f | %.2f [%s] | %.2f | %.2f |\n' "$(basename "${programs[$i]}")" \
    "$letters" "$sqlite_s" "$(echo "$letters / $sqlite_s" | bc -l)" "$pg_s" "$(echo "$pg_letters / $pg_s" | bc -l)" \
    "$(echo "($pg_letters / $pg_s) / ($letters / $sqlite_s)" | bc -l)" "$by_pairs" "$range" \
    "$(echo "$statements / $counted" | bc -l)" "$(echo "$sends / $counted" | bc -l)"
done
