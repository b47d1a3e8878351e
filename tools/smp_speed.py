#!/usr/bin/env python3
"""Speed of the parallel search: benchmark nodes per second and time to a
fixed depth for several thread counts, each run as a fresh engine process.

    smp_speed.py ENGINE [--nps-go GOTEXT] [--ttd-depth D] [--threads 1,2,4,8]
                 [--ttd-threads 1,4,8] [--runs N]

Prints one line per run and the ratios against one thread (medians of the runs).
"""
import argparse
import statistics
import subprocess
import sys


def bench(engine, threads, gotext):
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()
    def until(prefix):
        for line in p.stdout:
            if line.startswith(prefix):
                return line
        raise RuntimeError("engine ended before " + prefix)
    send("setoption name Threads value %d" % threads)
    send("isready")
    until("readyok")
    send("benchmark " + gotext)
    total = until("Total Nodes:").split()
    nodes, ms = int(total[2]), int(total[4].rstrip("ms"))
    send("quit")
    p.wait(timeout=30)
    return nodes, ms


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--nps-go", default="go movetime 1000", help="go text of the speed runs")
    ap.add_argument("--ttd-depth", type=int, default=0, help="0: skip time to depth")
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--ttd-threads", default="1,4,8")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()

    nps = {}
    for t in [int(x) for x in a.threads.split(",")]:
        figures = []
        for _ in range(a.runs):
            nodes, ms = bench(a.engine, t, a.nps_go)
            figures.append(nodes * 1000 // max(ms, 1))
            print("nps  threads %2d %s: %d nodes %d ms %d nps" % (t, a.nps_go, nodes, ms, figures[-1]), flush=True)
        nps[t] = statistics.median(figures)
    base = nps.get(1)
    for t, v in nps.items():
        print("nps  threads %2d: median %d" % (t, v) + (" = %.2fx one thread" % (v / base) if base else ""))

    if a.ttd_depth:
        times = {}
        for t in [int(x) for x in a.ttd_threads.split(",")]:
            figures = []
            for _ in range(a.runs):
                nodes, ms = bench(a.engine, t, "go depth %d" % a.ttd_depth)
                figures.append(ms)
                print("time threads %2d depth %d: %d nodes %d ms" % (t, a.ttd_depth, nodes, ms), flush=True)
            times[t] = statistics.median(figures)
        base = times.get(1)
        for t, v in times.items():
            print("time threads %2d: median %d ms" % (t, v) + (" = %.2fx one thread" % (v / base) if base else ""))


if __name__ == "__main__":
    sys.exit(main())
