#!/usr/bin/env python3
"""Speed of the parallel search: benchmark nodes per second and time to a
fixed depth for several thread counts, each run as a fresh engine process.

    smp_speed.py ENGINE [--nps-go GOTEXT] [--ttd-depth D] [--threads 1,2,4,8]
                 [--ttd-threads 1,4,8] [--runs N] [--cpus LIST] [--vs ENGINE_B]
                 [--option NAME=VALUE ...] [--vs-option NAME=VALUE ...]

The thread counts take turns round by round (1, 2, 4, 8, 1, 2, ...), so a
change in the machine's load falls on all of them alike. --cpus pins every
engine to those processors (taskset's list form). --vs runs a second engine
beside the first, turn by turn, and prints its figures as ratios to ENGINE's;
--option and --vs-option set UCI options of ENGINE and of ENGINE_B (the
same binary twice with different options compares settings).
Prints one line per run (with the machine's load average) and the ratios
against one thread (medians of the runs).
"""
import argparse
import os
import statistics
import subprocess
import sys


def bench(engine, threads, gotext, cpus, options):
    cmd = ["taskset", "-c", cpus, engine] if cpus else [engine]
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()
    def until(prefix):
        for line in p.stdout:
            if line.startswith(prefix):
                return line
        raise RuntimeError("engine ended before " + prefix)
    send("setoption name Threads value %d" % threads)
    for o in options:
        name, value = o.split("=", 1)
        send("setoption name %s value %s" % (name, value))
    send("isready")
    until("readyok")
    send("benchmark " + gotext)
    total = until("Total Nodes:").split()
    nodes, ms = int(total[2]), int(total[4].rstrip("ms"))
    send("quit")
    p.wait(timeout=30)
    return nodes, ms


def rounds(engines, counts, gotext, runs, cpus, label, figure):
    """figure(nodes, ms) for every engine and thread count, the counts and
    engines taking turns; engines are (key, binary, options) triples:
    returns {(key, threads): [figures]}."""
    out = {(key, t): [] for key, _, _ in engines for t in counts}
    for r in range(runs):
        for t in counts:
            for key, e, options in engines:
                nodes, ms = bench(e, t, gotext, cpus, options)
                out[(key, t)].append(figure(nodes, ms))
                print("%s threads %2d %s: %d nodes %d ms  run %d  %s  load %.1f"
                      % (label, t, gotext, nodes, ms, r, e, os.getloadavg()[0]), flush=True)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--nps-go", default="go movetime 1000", help="go text of the speed runs")
    ap.add_argument("--ttd-depth", type=int, default=0, help="0: skip time to depth")
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--ttd-threads", default="1,4,8")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpus", default="", help="pin the engines to these processors")
    ap.add_argument("--vs", default="", help="a second engine, run turn by turn with the first")
    ap.add_argument("--option", action="append", default=[], help="NAME=VALUE for ENGINE")
    ap.add_argument("--vs-option", action="append", default=[], help="NAME=VALUE for --vs")
    a = ap.parse_args()
    # keyed by role, so that one binary twice with other options stays apart
    engines = [("engine", a.engine, a.option)] + ([("vs", a.vs, a.vs_option)] if a.vs else [])
    print("processors %d, load average %.1f %.1f %.1f" % ((os.cpu_count(),) + os.getloadavg()))

    def report(kind, figures, counts, unit):
        for t in counts:
            v = statistics.median(figures[("engine", t)])
            base = statistics.median(figures[("engine", counts[0])]) if counts[0] == 1 else None
            line = "%s threads %2d: median %d %s" % (kind, t, v, unit)
            if base and t != 1:
                line += " = %.2fx one thread" % (v / base)
            if a.vs:
                w = statistics.median(figures[("vs", t)])
                line += "; --vs engine %d %s = %.3fx" % (w, unit, w / v)
            print(line)

    counts = [int(x) for x in a.threads.split(",")]
    nps = rounds(engines, counts, a.nps_go, a.runs, a.cpus, "nps ", lambda n, ms: n * 1000 // max(ms, 1))
    report("nps ", nps, counts, "nps")

    if a.ttd_depth:
        counts = [int(x) for x in a.ttd_threads.split(",")]
        times = rounds(engines, counts, "go depth %d" % a.ttd_depth, a.runs, a.cpus, "time", lambda n, ms: ms)
        report("time", times, counts, "ms")


if __name__ == "__main__":
    sys.exit(main())
