#!/usr/bin/env python3
"""Stress runs of the engine over pipes: quit during a benchmark and during an
infinite search, and two go commands sent close together. Each check prints
one line; the exit code is 1 when any run failed.

usage: protocol_stress.py [ENGINE] [--quick]
"""
import os
import random
import select
import subprocess
import sys
import time

ENGINE = "./build/vornath"
QUICK = False


class Engine:
    def __init__(self):
        self.p = subprocess.Popen([ENGINE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, bufsize=0)
        self.pending = b""
        self.lines = []

    def send(self, line):
        self.p.stdin.write((line + "\n").encode())

    def read_until(self, prefix, timeout):
        """Lines up to the first that starts with prefix; None on timeout."""
        deadline = time.monotonic() + timeout
        got = []
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                text = line.decode(errors="replace")
                got.append(text)
                self.lines.append(text)
                if text.startswith(prefix):
                    return got
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            r, _, _ = select.select([self.p.stdout], [], [], left)
            if not r:
                return None
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.pending += chunk

    def drain(self):
        """Reads what is left until the pipe closes; returns every line of the run."""
        out = self.pending
        while True:
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                break
            out += chunk
        self.pending = b""
        self.lines += out.decode(errors="replace").splitlines()
        return self.lines

    def count(self, prefix):
        return sum(1 for l in self.lines if l.startswith(prefix))

    def wait_exit(self, timeout):
        try:
            return self.p.wait(timeout)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            return None


def quit_during(first, delays, label):
    failures = 0
    worst = 0.0
    for t in delays:
        e = Engine()
        e.send("isready")
        e.read_until("readyok", 10)
        e.send(first)
        time.sleep(t)
        sent = time.monotonic()
        e.send("quit")
        code = e.wait_exit(10)
        took = time.monotonic() - sent
        e.drain()
        bestmoves = e.count("bestmove")
        # one bestmove per search: the infinite one, or each benchmark position begun
        searches = e.count("Position ") if first == "benchmark" else 1
        worst = max(worst, took)
        if code != 0 or took > 0.3 or bestmoves != searches:
            failures += 1
            print(f"  {label} T={t:.2f}s: exit {code}, {took*1000:.0f} ms, "
                  f"{bestmoves} bestmove for {searches} searches")
    print(f"{label}: {len(delays)} runs, {failures} failed, slowest exit {worst*1000:.0f} ms after quit")
    return failures


def two_go(runs, rounds):
    failures = 0
    for run in range(runs):
        e = Engine()
        e.send("isready")
        e.read_until("readyok", 10)
        gos = 0
        hung = False
        for i in range(rounds):
            e.send("go depth 2")
            time.sleep(random.uniform(0, 0.004))
            e.send("go depth 2")
            gos += 2
            if (i + 1) % 30 == 0:
                e.send("isready")
                if e.read_until("readyok", 10) is None:
                    hung = True
                    break
        # every go answered before the quit, which would drop queued ones
        deadline = time.monotonic() + 30
        while not hung and e.count("bestmove") < gos and time.monotonic() < deadline:
            e.read_until("bestmove", 1)
        e.send("isready")
        if not hung and e.read_until("readyok", 30) is None:
            hung = True
        e.send("quit")
        code = e.wait_exit(10)
        e.drain()
        bestmoves = e.count("bestmove")
        ok = not hung and code == 0 and bestmoves == gos
        if not ok:
            failures += 1
        dropped = e.count("info string command queue full")
        print(f"  two-go run {run + 1}: {rounds} rounds, {gos} go, {bestmoves} bestmove, "
              f"{dropped} dropped, {'hung' if hung else 'answered'}, exit {code}")
    print(f"two-go: {runs} runs of {rounds} rounds, {failures} failed")
    return failures


def main():
    global ENGINE, QUICK
    args = [a for a in sys.argv[1:] if a != "--quick"]
    QUICK = "--quick" in sys.argv
    if args:
        ENGINE = args[0]
    n_bench, n_inf, runs, rounds = (6, 4, 2, 100) if QUICK else (30, 20, 10, 1000)
    delays = [0.2 + 1.8 * i / (n_bench - 1) for i in range(n_bench)]
    failed = quit_during("benchmark", delays, "benchmark/quit")
    failed += quit_during("go infinite", [0.3] * n_inf, "go infinite/quit")
    failed += two_go(runs, rounds)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
