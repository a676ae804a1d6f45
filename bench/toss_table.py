#!/usr/bin/env python3
"""The toss benchmark's table: QUIL beside the floor, with system calls per received TIC.

usage: bench/toss_table.py [--tmpfs] [--disk] [-r RUNS] [--quil PATH] [--kit DIR]
                           [--work DIR] [--out DIR] [--no-fido] [--growth] [--no-strace]
                           [--settle S] [--rows a,b,...]

For a QUIL build (default: build-rel/quil of this checkout; make it with
  cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel -j4 --target quil quildb)
it
  1. generates the workloads with the shared kit's gen_workload.py under --work
     (default /var/tmp/qwl, outside the repository; kept and reused: the
     generator is deterministic): N received TICs over 20 areas, K downlinks;
  2. per row runs the kit's compare.sh (floor-io and quil interleaved run by
     run, RUNS each, default 5) with its run copies under the run directory;
  3. per row runs QUIL once more under `strace -f -c` (and the floor-io
     program once, for comparison) on a fresh copy prepared the same way, and
     divides the calls by N; the top three calls are listed;
  4. prints one Markdown table per file system (also written to --out).
Rows (--rows picks some by name): k10, pass, p100k, n5000, k50, k1 (the
performance issue's table); then the BINKLEY / FIDO pair at N=1000, K=10
(interleaved, --no-fido leaves it out; see toss_mode_setup.py), and with
--growth the per-TIC cost at N=100 and N=10000, K=2 (about 5 GB of copies on
tmpfs at -r 5, a few minutes more).
  --tmpfs  run copies under /dev/shm/qb (tmpfs)        both may be given;
  --disk   run copies under /var/tmp/qd (the disk)     neither means --tmpfs
The run directory stays short (11 characters): QUIL.CFG lines hold 79 characters
and compare.sh's copies add 29 to it.  On the disk (ext4) a file created within
30 s of deleting many in the same block group is slow to allocate, so before each
timed series on the disk the script waits --settle seconds (default 31 there,
0 on tmpfs) after the previous series' copies were removed.
strace: Debian package strace (`sudo apt-get install -y strace` if missing).
No htick column: Debian has no htick package (`apt-cache policy htick` is empty);
compare.sh can add one when a peer build is at the kit's peer-build/ (HTICK=...).
Times are work times (harness.py): medians of the runs, min..max beside them.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# name, label, N, K, passthrough, preloaded records
ROWS = [
    ("k10", "N=1000, K=10", 1000, 10, False, 0),
    ("pass", "N=1000, K=10, passthrough", 1000, 10, True, 0),
    ("p100k", "N=1000, K=10, 100,000 records in ALLFILES", 1000, 10, False, 100000),
    ("n5000", "N=5000, K=10", 5000, 10, False, 0),
    ("k50", "N=1000, K=50", 1000, 50, False, 0),
    ("k1", "N=1000, K=1", 1000, 1, False, 0),
]
GROWTH = [
    ("g100", "N=100, K=2", 100, 2, False, 0),
    ("g10000", "N=10000, K=2", 10000, 2, False, 0),
]
RUN_DIRS = {"tmpfs": "/dev/shm/qb", "disk": "/var/tmp/qd"}
PY = sys.executable


def log(msg):
    sys.stderr.write("[toss_table %s] %s\n" % (time.strftime("%H:%M:%S"), msg))
    sys.stderr.flush()


def workload_dir(work, n, k, passthrough):
    return os.path.join(work, "n%d-k%d%s" % (n, k, "-pass" if passthrough else ""))


def ensure_workload(kit, work, n, k, passthrough):
    wl = workload_dir(work, n, k, passthrough)
    try:
        with open(os.path.join(wl, "workload.json")) as f:
            p = json.load(f)["params"]
        if (p["tics"], p["downlinks"], p["passthrough"], p["areas"]) == (n, k, passthrough, 20):
            return wl
    except (OSError, ValueError, KeyError):
        pass
    log("generating %s" % wl)
    cmd = [PY, os.path.join(kit, "gen_workload.py"), wl, "-n", str(n), "-m", "20", "-k", str(k),
           "--force"] + (["--passthrough"] if passthrough else [])
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return wl


def load_jsonl(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(l) for l in f if l.strip()]


def med(runs, key="work"):
    vals = [r[key] for r in runs if r.get(key) is not None]
    return (statistics.median(vals), min(vals), max(vals)) if vals else None


def fmt_med(m):
    return "%.3f (%.3f..%.3f)" % m if m else "-"


def parse_strace(path):
    """(total calls, [(name, calls)...] by calls) from an `strace -c` summary."""
    calls = {}
    with open(path) as f:
        for line in f:
            t = line.split()
            if len(t) < 5 or t[-1] == "total" or not t[0][0].isdigit():
                continue
            try:
                calls[t[-1]] = calls.get(t[-1], 0) + int(t[3])
            except ValueError:
                continue
    return sum(calls.values()), sorted(calls.items(), key=lambda x: -x[1])


class Bench:
    def __init__(self, a, fs, out):
        self.a, self.fs, self.out = a, fs, out
        self.base = RUN_DIRS[fs]
        self.settle = a.settle if a.settle is not None else (31.0 if fs == "disk" else 0.0)
        self.last_delete = 0.0
        self.kit = a.kit
        os.makedirs(self.base, exist_ok=True)

    def before_timed(self):
        wait = self.settle - (time.time() - self.last_delete)
        if self.settle and wait > 0:
            log("settling %.0f s (ext4 after deletions)" % wait)
            time.sleep(wait)

    def compare(self, name, wl, preload):
        self.before_timed()
        jsonl = os.path.join(self.out, "%s.jsonl" % name)
        if os.path.exists(jsonl):
            os.remove(jsonl)
        cmd = [os.path.join(self.kit, "compare.sh"), "-r", str(self.a.runs), "-o", jsonl]
        if preload:
            cmd += ["-p", str(preload)]
        cmd += [wl, "floor-io", "quil"]
        env = dict(os.environ, QUIL_BIN=self.a.quil, BENCH_RUN_DIR=self.base)
        with open(os.path.join(self.out, "%s.log" % name), "w") as lf:
            subprocess.run(cmd, env=env, stdout=lf, stderr=subprocess.STDOUT)
        self.last_delete = time.time()
        return load_jsonl(jsonl)

    def harness(self, wl, label, jsonl, command, setup=None, verify=None, scratch=None):
        cmd = [PY, os.path.join(self.kit, "harness.py"), "-r", "1", "--keep", "--label", label,
               "--json", jsonl]
        if setup:
            cmd += ["--setup", setup]
        if verify:
            cmd += ["--verify", verify]
        cmd += [wl, "--"] + command
        env = dict(os.environ, BENCH_RUN_DIR=scratch or self.base)
        with open(jsonl + ".log", "a") as lf:
            subprocess.run(cmd, env=env, stdout=lf, stderr=subprocess.STDOUT)

    def quil_setup_cmds(self, preload):
        qs = os.path.join(self.kit, "quil_setup.py")
        setup = "%s %s {root}%s" % (PY, qs, " --preload %d" % preload if preload else "")
        return setup, "%s %s --verify {root}" % (PY, qs)

    def strace(self, name, wl, preload):
        """System calls per received TIC of QUIL and of the floor, each from one traced run."""
        if self.a.no_strace:
            return None, None
        res = {}
        scratch = tempfile.mkdtemp(prefix="s", dir=self.base)
        try:
            setup, verify = self.quil_setup_cmds(preload)
            for who in ("quil", "floor"):
                trace = os.path.join(self.out, "%s.strace-%s.txt" % (name, who))
                if who == "quil":
                    prog = [self.a.quil, "-N"]
                else:
                    prog = [PY, "-S", os.path.join(self.kit, "floor.py"), "--reopen-flow",
                            "--with-tic-io", "{root}"]
                self.harness(wl, who[0], os.path.join(self.out, "%s.strace.jsonl" % name),
                             ["strace", "-f", "-c", "-o", trace, "--"] + prog,
                             setup if who == "quil" else None, verify if who == "quil" else None,
                             scratch)
                res[who] = parse_strace(trace) if os.path.exists(trace) else None
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
            self.last_delete = time.time()
        return res["quil"], res["floor"]

    def fido_pair(self):
        self.before_timed()
        wl = ensure_workload(self.kit, self.a.work, 1000, 10, False)
        jsonl = os.path.join(self.out, "fido.jsonl")
        if os.path.exists(jsonl):
            os.remove(jsonl)
        ms = os.path.join(HERE, "toss_mode_setup.py")
        scratch = tempfile.mkdtemp(prefix="f", dir=self.base)
        cmds = {}
        for mode in ("BINKLEY", "FIDO"):
            cmds[mode] = ("%s %s %s {root} --mode %s" % (PY, ms, self.kit, mode),
                          "%s %s %s {root} --verify --mode %s" % (PY, ms, self.kit, mode))
        try:
            for i in range(self.a.runs):
                for mode in ("BINKLEY", "FIDO"):
                    log("  %s run %d" % (mode, i + 1))
                    self.harness(wl, mode[0], jsonl, [self.a.quil, "-N"], *cmds[mode],
                                 scratch=scratch)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
            self.last_delete = time.time()
        runs = load_jsonl(jsonl)
        traces = {}
        if not self.a.no_strace:
            scratch = tempfile.mkdtemp(prefix="s", dir=self.base)
            try:
                for mode in ("BINKLEY", "FIDO"):
                    trace = os.path.join(self.out, "fido.strace-%s.txt" % mode)
                    self.harness(wl, mode[0], os.path.join(self.out, "fido.strace.jsonl"),
                                 ["strace", "-f", "-c", "-o", trace, "--", self.a.quil, "-N"],
                                 *cmds[mode], scratch=scratch)
                    traces[mode] = parse_strace(trace) if os.path.exists(trace) else None
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
                self.last_delete = time.time()
        return runs, traces


def check_text(runs):
    return "OK" if runs and all(r["check"] == "OK" for r in runs) else "MISMATCH"


def fido_ok(r):
    """A FIDO run writes attach messages instead of flow lines: the harness's flow
    count is then 0 against N*K*2 expected; everything else must hold."""
    v = r.get("verify") or {}
    return (r["rc"] == 0 and r["tics_left"] == 0 and r["files_left"] == 0
            and r["flow_lines"] == 0 and r["files_tossed"] == r["params"]["tics"]
            and v.get("ok") is True)


def syscall_text(tr, n):
    if not tr:
        return "-"
    total, top = tr
    return "%.0f (%s)" % (total / n, ", ".join("%s %.0f" % (c, k / n) for c, k in top[:3]))


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_fs(a, fs):
    stamp = time.strftime("%Y%m%d-%H%M%S")
    out = os.path.join(a.out or os.path.join(a.work, "results"), "%s-%s" % (fs, stamp))
    os.makedirs(out, exist_ok=True)
    b = Bench(a, fs, out)
    rev = subprocess.run(["git", "-C", REPO, "log", "-1", "--format=%h %cs"],
                         capture_output=True, text=True).stdout.strip()
    lines = ["## Toss benchmark on %s (%s), %s" % (fs, b.base, time.strftime("%Y-%m-%d %H:%M")),
             "",
             "QUIL %s (%s), work time in seconds, median (min..max) of %d runs interleaved "
             "with floor-io; load average at start %s on %d CPUs."
             % (a.quil, rev or "?", a.runs, loadavg(), os.cpu_count()),
             ""]
    rows = [r for r in ROWS if not a.rows or r[0] in a.rows]
    table = ["| workload | floor-io | QUIL | QUIL / floor | QUIL syscalls per TIC (top 3) "
             "| floor syscalls per TIC | check |", "|---|---|---|---|---|---|---|"]
    growth = []
    for name, label, n, k, passthrough, preload in rows + (GROWTH if a.growth else []):
        wl = ensure_workload(a.kit, a.work, n, k, passthrough)
        log("%s: %s, compare -r %d" % (fs, label, a.runs))
        runs = b.compare(name, wl, preload)
        ql = "quil-p%d" % preload if preload else "quil"
        fl = [r for r in runs if r["label"] == "floor-io"]
        qu = [r for r in runs if r["label"] == ql]
        mf, mq = med(fl), med(qu)
        log("%s: %s, strace" % (fs, label))
        tq, tf = b.strace(name, wl, preload)
        ratio = "%.2f" % (mq[0] / mf[0]) if mf and mq else "-"
        row = "| %s | %s | %s | %s | %s | %s | %s |" % (
            label, fmt_med(mf), fmt_med(mq), ratio, syscall_text(tq, n),
            "%.0f" % (tf[0] / n) if tf else "-", check_text(fl + qu))
        (growth if name.startswith("g") else table).append(row)
        if name.startswith("g") and mq:
            growth.append((n, mq[0] / n, mf[0] / n if mf else None))
        log(row)
    lines += table
    if growth:
        rows_g = [g for g in growth if isinstance(g, str)]
        costs = [g for g in growth if isinstance(g, tuple)]
        lines += ["", "Per-TIC cost, N=100 against N=10000 (K=2):", "",
                  table[0], table[1]] + rows_g
        if len(costs) == 2:
            (n1, q1, f1), (n2, q2, f2) = costs
            lines += ["", "QUIL us per TIC: %.0f at N=%d, %.0f at N=%d: %.2fx; floor-io %.2fx"
                      % (q1 * 1e6, n1, q2 * 1e6, n2, q2 / q1, (f2 / f1) if f1 and f2 else 0)]
    if not a.no_fido:
        log("%s: BINKLEY / FIDO pair" % fs)
        runs, traces = b.fido_pair()
        bk = [r for r in runs if r["label"] == "B"]
        fi = [r for r in runs if r["label"] == "F"]
        mb, mfi = med(bk), med(fi)
        per = [r["verify"].get("msgs_per_target") for r in fi if r.get("verify")]
        lines += ["", "BINKLEY against FIDO, N=1000, K=10 (same set-up but the mode; FIDO gets "
                  "MAIL):", "",
                  "| mode | QUIL | syscalls per TIC (top 3) | check |", "|---|---|---|---|",
                  "| BINKLEY | %s | %s | %s |" % (fmt_med(mb), syscall_text(traces.get("BINKLEY"), 1000),
                                                 check_text(bk)),
                  "| FIDO | %s | %s | %s |" % (fmt_med(mfi), syscall_text(traces.get("FIDO"), 1000),
                                              "OK" if fi and all(map(fido_ok, fi)) else "MISMATCH"),
                  "",
                  "FIDO / BINKLEY: %s; attach messages per target: %s (the subject holds 71 "
                  "characters; the copy's host paths do not fit two to a message)"
                  % ("%.2f" % (mfi[0] / mb[0]) if mb and mfi else "-",
                     "/".join(sorted({"%g" % p for p in per if p is not None})) or "-")]
    lines += ["", "Load average at the end: %s. Raw results, logs and strace summaries: %s"
              % (loadavg(), out)]
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "table.md"), "w") as f:
        f.write(text)
    print(text, flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--tmpfs", action="store_true", help="run copies on tmpfs (/dev/shm/qb)")
    p.add_argument("--disk", action="store_true", help="run copies on the disk (/var/tmp/qd)")
    p.add_argument("-r", "--runs", type=int, default=5)
    p.add_argument("--quil", default=os.path.join(REPO, "build-rel", "quil"))
    p.add_argument("--kit", default=os.path.join(REPO, "..", "shared", "bench"))
    p.add_argument("--work", default="/var/tmp/qwl", help="workloads and results (outside the repo)")
    p.add_argument("--out", help="results folder (default WORK/results)")
    p.add_argument("--no-fido", action="store_true", help="leave out the BINKLEY / FIDO pair")
    p.add_argument("--growth", action="store_true", help="add N=100 and N=10000 at K=2")
    p.add_argument("--no-strace", action="store_true", help="no system call counts")
    p.add_argument("--settle", type=float, help="seconds between series (default: 31 on disk)")
    p.add_argument("--rows", type=lambda s: s.split(","), default=[],
                   help="only these rows: " + ",".join(r[0] for r in ROWS))
    a = p.parse_args()
    a.quil = os.path.abspath(a.quil)
    a.kit = os.path.abspath(a.kit)
    if not os.access(a.quil, os.X_OK):
        sys.exit("toss_table.py: no QUIL executable at %s (build it, or give --quil)" % a.quil)
    if not os.path.isfile(os.path.join(a.kit, "compare.sh")):
        sys.exit("toss_table.py: no benchmark kit at %s (give --kit)" % a.kit)
    if not a.no_strace and not shutil.which("strace"):
        sys.exit("toss_table.py: strace is missing: sudo apt-get install -y strace "
                 "(or run with --no-strace)")
    os.makedirs(a.work, exist_ok=True)
    for fs in [f for f in ("tmpfs", "disk") if getattr(a, f)] or ["tmpfs"]:
        run_fs(a, fs)


if __name__ == "__main__":
    main()
