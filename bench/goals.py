#!/usr/bin/python3
"""goals.py RESULTS.jsonl [--page-kb KB] [--gen N] [--demo-small N] [--demo-large N]

The speed and size goals of koru2 from the JSON lines of the side-by-side runs (one line a run:
program, database kind, size, repetition, letters, wall seconds, peak RSS, temporary disk):
each goal with its figure and whether it is met. Ratios between programs are taken pair by
pair within a repetition (the programs of one repetition ran one after another on one core)
and given as the median; absolute figures on a shared machine mean little.
"""
import argparse
import json
import statistics
from collections import defaultdict


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results", nargs="+")
    ap.add_argument("--page-kb", type=float, help="the largest exported page file of a demo run, KB")
    ap.add_argument("--gen", type=int, default=10000, help="size of the generated databases compared")
    ap.add_argument("--demo-small", type=int, default=10000)
    ap.add_argument("--demo-large", type=int, default=100000)
    a = ap.parse_args()
    runs = [json.loads(l) for f in a.results for l in open(f) if l.strip()]
    runs = [r for r in runs if r.get("rc") == 0 and "letters" in r]
    timed, disk = defaultdict(list), defaultdict(list)
    for r in runs:
        (disk if r["disk_run"] else timed)[(r["kind"], r["n"], r["prog"])].append(r)

    def ratio(kind, n, prog, other):
        mine = {r["rep"]: r for r in timed.get((kind, n, prog), [])}
        theirs = {r["rep"]: r for r in timed.get((kind, n, other), [])}
        q = [mine[k]["letters_s"] / theirs[k]["letters_s"] for k in mine if k in theirs]
        return statistics.median(q) if q else None

    def wall(kind, n, prog):
        rs = timed.get((kind, n, prog)) or disk.get((kind, n, prog))
        return statistics.median(r["wall"] for r in rs) if rs else None

    rows = []

    def goal(figure, target, value, met, shown):
        rows.append((figure, target, "not measured" if value is None else shown,
                     "" if value is None else ("met" if met else "NOT met")))

    r = ratio("gen", a.gen, "pdf", "rl")
    goal(f'"Disco" letters/s ÷ the ReportLab peer\'s, gen {a.gen:,}', "≥ 3.0", r, r is not None and r >= 3.0,
         f"{r:.2f}" if r is not None else "")
    r = ratio("gen", a.gen, "mf", "floor")
    goal(f'"MetaFile" letters/s ÷ the floor\'s, gen {a.gen:,}', "≥ 0.9", r, r is not None and r >= 0.9,
         f"{r:.2f}" if r is not None else "")
    r = ratio("gen", a.gen, "pdf", "pdffloor")
    goal(f'"Disco" letters/s ÷ the PDF floor\'s, gen {a.gen:,}', "≥ 0.8", r, r is not None and r >= 0.8,
         f"{r:.2f}" if r is not None else "")
    rs = timed.get(("gen", a.gen, "pdf"))
    us = statistics.median(r["sys"] / r["letters"] * 1e6 for r in rs) if rs else None
    goal(f'system time a letter, "Disco", gen {a.gen:,}', "≤ 20 µs", us, us is not None and us <= 20,
         f"{us:.1f} µs" if us is not None else "")
    goal("page file with the demo's logo", "≤ 24 KB", a.page_kb, a.page_kb is not None and a.page_kb <= 24,
         f"{a.page_kb:.1f} KB" if a.page_kb is not None else "")
    for prog, name in (("mf", "MetaFile"), ("pdf", "Disco")):
        d = disk.get(("demo", a.demo_large, prog))
        peak = max(r.get("tmp_peak_mb", 0) for r in d) / 1024 if d else None
        goal(f"temporary disk, demo {a.demo_large:,}, {name}", "≤ 2.5 GB", peak, peak is not None and peak <= 2.5,
             f"{peak:.2f} GB" if peak is not None else "")
    for prog, name in (("mf", "MetaFile"), ("pdf", "Disco")):
        small, large = wall("demo", a.demo_small, prog), wall("demo", a.demo_large, prog)
        g = large / small if small and large else None
        goal(f"demo {a.demo_large:,} time ÷ demo {a.demo_small:,} time, {name}", "≤ 11", g,
             g is not None and g <= 11, f"{g:.2f}" if g is not None else "")
    for prog, name in (("mf", "MetaFile"), ("pdf", "Disco")):
        rs = timed.get(("demo", a.demo_large, prog)) or disk.get(("demo", a.demo_large, prog))
        rss = max(r["rss_mb"] for r in rs) if rs else None
        goal(f"peak RSS, demo {a.demo_large:,}, {name}", "< 150 MB", rss, rss is not None and rss < 150,
             f"{rss:.1f} MB" if rss is not None else "")

    print("| figure | goal | measured | |")
    print("|---|---|---:|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
