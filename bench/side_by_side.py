#!/usr/bin/python3
"""side_by_side.py -- the yardsticks' side-by-side runner with the PDF floor beside the others.

Usage: side_by_side.py --peers DIR [bench.py's options] [--programs mf pdf rl floor pdffloor]

Runs what the shared runner (DIR/side_by_side/bench.py) runs, in its order and with its
measures (one core, /usr/bin/time -v, TMPDIR on a fresh folder, interleaved repetitions, one
JSON line a run), and one more program the shared runner does not know:
  pdffloor  DIR/pdf_floor.c built with gcc -O2, run as pdf_floor DB x.pdf (gen databases only)
Its runs are taken in the same repetitions as the others, so that the ratios pair by pair.
"""
import argparse
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import time


def load_runner(peers):
    loader = importlib.util.spec_from_file_location("peer_bench", os.path.join(peers, "side_by_side", "bench.py"))
    module = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(module)
    return module


def run_pdf_floor(peer, a, kind, n, rep):
    """One run of the PDF floor, measured and written as the shared runner writes its runs."""
    db = os.path.join(a.work, "db", f"emp{n}.db")
    run_dir = os.path.join(a.work, "run", f"{kind}{n}-pdffloor")
    tmp = os.path.join(a.work, "tmp", f"{kind}{n}-pdffloor")
    for d in (run_dir, tmp):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    subprocess.run(["sync"])
    cmd = [os.path.join(a.work, "pdf_floor"), db, "x.pdf"]
    p = subprocess.run(["taskset", "-c", str(a.core), "/usr/bin/time", "-v"] + cmd, cwd=run_dir,
                       env=dict(os.environ, TMPDIR=tmp), capture_output=True, text=True)
    fig = dict(prog="pdffloor", kind=kind, n=n, rep=rep, disk_run=False, rc=p.returncode, core=a.core,
               date=time.strftime("%Y-%m-%d %H:%M:%S"), load=os.getloadavg()[0])
    fig.update(peer.time_v(p.stderr))
    out = p.stdout + p.stderr
    m = re.search(r"letters (\d+) pages (\d+)", out)
    if m:
        fig["letters"], fig["pages"] = int(m.group(1)), int(m.group(2))
        fig["letters_s"] = fig["letters"] / fig["wall"]
    m = re.search(r"check (\d+)", out)
    if m:
        fig["check"] = m.group(1)
    pdf = os.path.join(run_dir, "x.pdf")
    fig["out_mb"] = os.path.getsize(pdf) / 1e6 if os.path.exists(pdf) else 0
    fig["tmp_left_kb"] = peer.du_kb([tmp])
    if fig["rc"] != 0:
        fig["stderr_tail"] = p.stderr[-600:]
    shutil.rmtree(run_dir, ignore_errors=True)
    shutil.rmtree(tmp, ignore_errors=True)
    line = json.dumps(fig)
    print(line, flush=True)
    if a.out:
        with open(a.out, "a") as f:
            f.write(line + "\n")
    return fig


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--peers", required=True)
    ap.add_argument("--koru2", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--core", type=int, default=3)
    ap.add_argument("--sampler-core", type=int, default=None)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000])
    ap.add_argument("--kinds", nargs="+", default=["gen", "demo"])
    ap.add_argument("--programs", nargs="+", default=["mf", "pdf", "rl", "floor", "pdffloor"])
    ap.add_argument("--disk", action="store_true")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--out")
    a = ap.parse_args()
    peers = os.path.abspath(a.peers)
    peer = load_runner(peers)
    a.koru2 = os.path.abspath(a.koru2)
    a.work = os.path.abspath(a.work)
    os.makedirs(os.path.join(a.work, "db"), exist_ok=True)
    builds = {"floor": ("floor.c", ["-lsqlite3", "-lm"]), "pdffloor": ("pdf_floor.c", ["-lsqlite3", "-lm", "-ldeflate"])}
    for prog, (source, libs) in builds.items():
        binary = os.path.join(a.work, "floor" if prog == "floor" else "pdf_floor")
        if prog in a.programs and not os.path.exists(binary):
            subprocess.run(["gcc", "-O2", "-o", binary, os.path.join(peers, source)] + libs, check=True)
    for n in a.sizes:
        for kind in a.kinds:
            db = os.path.join(a.work, "db", f"{'emp' if kind == 'gen' else 'demo'}{n}.db")
            if not os.path.exists(db):
                if kind == "gen":
                    subprocess.run(["/usr/bin/python3", os.path.join(peers, "gen_db.py"), str(n), db], check=True)
                else:
                    subprocess.run([a.koru2, "demo", "--db", db, "--employees", str(n)], check=True,
                                   cwd=os.path.dirname(db))
            progs = [p for p in a.programs if kind == "gen" or p in ("mf", "pdf")]
            for rep in range(1, a.reps + 1):
                for prog in progs:
                    if prog == "pdffloor":
                        run_pdf_floor(peer, a, kind, n, rep)
                    else:
                        peer.run_one(a, prog, kind, n, rep, False)
            if a.disk:
                for prog in progs:
                    if prog != "pdffloor":
                        peer.run_one(a, prog, kind, n, 0, True)


if __name__ == "__main__":
    sys.exit(main())
