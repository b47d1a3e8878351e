#!/usr/bin/env python3
"""Start-up time of the engine: from process start to its first "readyok",
over several runs; prints the minimum, median and maximum in milliseconds.

usage: startup_time.py [ENGINE] [RUNS]
"""
import os
import select
import statistics
import subprocess
import sys
import time


def one_start(engine):
    start = time.monotonic()
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    p.stdin.write(b"isready\n")
    seen = b""
    while b"readyok\n" not in seen:
        r, _, _ = select.select([p.stdout], [], [], 20)
        chunk = os.read(p.stdout.fileno(), 65536) if r else b""
        if not chunk:
            p.kill()
            p.wait()
            raise SystemExit("no readyok")
        seen += chunk
    took = (time.monotonic() - start) * 1000
    p.stdin.write(b"quit\n")
    p.wait()
    return took


def main():
    engine = sys.argv[1] if len(sys.argv) > 1 else "./build/vornath"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    times = sorted(one_start(engine) for _ in range(runs))
    print(f"start-up to first readyok, {runs} runs: min {times[0]:.1f} ms, "
          f"median {statistics.median(times):.1f} ms, max {times[-1]:.1f} ms")


if __name__ == "__main__":
    main()
