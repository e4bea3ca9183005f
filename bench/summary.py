#!/usr/bin/python3
"""summary.py --peers DIR RESULTS.jsonl -- the side-by-side table with the PDF floor.

The first table is the shared summary's (DIR/side_by_side/summarize.py) with the PDF floor as a
program of its own and two more columns, the user and system CPU a letter (/usr/bin/time);
"vs floor" is each destination's own floor: MetaFile against the C floor, the PDF against the
PDF floor. Ratios are taken pair by pair within a repetition, median [min-max]. The shared
summary's other tables (koru2's stages, growth) follow, from the same runs.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
from collections import defaultdict

NAMES = {"mf": "koru2 MetaFile", "pdf": "koru2 PDF (Disco)", "rl": "ReportLab peer", "floor": "floor (C)",
         "pdffloor": "PDF floor (C)"}
ORDER = {p: i for i, p in enumerate(NAMES)}
FLOOR = {"mf": "floor", "pdf": "pdffloor"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--peers", required=True)
    ap.add_argument("results", nargs="+")
    a = ap.parse_args()
    lines = [l for f in a.results for l in open(f) if l.strip()]
    runs = [r for r in map(json.loads, lines) if r.get("rc") == 0 and "letters" in r]
    timed, disk = defaultdict(list), {}
    for r in runs:
        key = (r["kind"], r["n"], r["prog"])
        if r["disk_run"]:
            disk[key] = r
        else:
            timed[key].append(r)

    def ratio(kind, n, prog, other):
        mine = {r["rep"]: r for r in timed.get((kind, n, prog), [])}
        theirs = {r["rep"]: r for r in timed.get((kind, n, other), [])}
        q = [mine[k]["letters_s"] / theirs[k]["letters_s"] for k in mine if k in theirs]
        if not q:
            return ""
        return f"{statistics.median(q):.2f}" + (f" [{min(q):.2f}-{max(q):.2f}]" if len(q) > 1 else "")

    print("| db | employees | program | letters | pages | runs | wall s median [min-max] | letters/s | vs peer | "
          "vs floor | user µs a letter | sys µs a letter | peak RSS MB | temp disk peak MB | output MB |")
    print("|---|---:|---|---:|---:|---:|---|---:|---|---|---:|---:|---:|---:|---:|")
    for key in sorted(set(timed) | set(disk), key=lambda k: (k[0] != "gen", k[1], ORDER.get(k[2], 99))):
        kind, n, prog = key
        rs = timed.get(key) or [disk[key]]
        walls = [r["wall"] for r in rs]
        med = statistics.median(walls)
        letters = rs[0]["letters"]
        per = lambda field: statistics.median(r[field] / max(r["letters"], 1) * 1e6 for r in rs)
        peer = ratio(kind, n, prog, "rl") if prog in FLOOR else ""
        floor = ratio(kind, n, prog, FLOOR[prog]) if prog in FLOOR else ""
        tmp = disk.get(key, {}).get("tmp_peak_mb")
        print(f"| {kind} | {n} | {NAMES.get(prog, prog)} | {letters} | {rs[0].get('pages', '')} | {len(rs)} | "
              f"{med:.2f} [{min(walls):.2f}-{max(walls):.2f}] | {letters / med:,.0f} | {peer} | {floor} | "
              f"{per('user'):,.0f} | {per('sys'):,.0f} | {statistics.median(r['rss_mb'] for r in rs):.1f} | "
              f"{'' if tmp is None else f'{tmp:,.0f}'} | {statistics.median(r['out_mb'] for r in rs):,.1f} |")

    # The shared summary's other tables, from the runs of the programs it knows.
    shared = [l for l in lines if json.loads(l).get("prog") in ("mf", "pdf", "rl", "floor")]
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl", dir=os.path.dirname(os.path.abspath(a.results[0]))) as f:
        f.writelines(shared)
        f.flush()
        p = subprocess.run(["/usr/bin/python3", os.path.join(a.peers, "side_by_side", "summarize.py"), f.name],
                           capture_output=True, text=True)
    tables = p.stdout.split("\n\n", 1)
    if p.returncode != 0 or len(tables) < 2:
        print("\n(the shared summary's stage and growth tables failed)", file=sys.stderr)
        return 1
    print()
    print(tables[1].rstrip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
