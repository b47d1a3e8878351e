#!/usr/bin/env python3
"""Fuzz of the engine over pipes, meant for the sanitizer build (not part of CI).

Two runs, each over many engine processes:
  uci     random command lines: valid commands with extreme and mutated
          numbers, every option with odd values, positions legal and illegal,
          searches stopped at once, random bytes and overlong lines.
  tables  table directories built from good tables and then spoilt: FIFOs,
          symlinks (dangling, looping, to a directory, to /dev/zero), sparse
          and truncated files, random bytes, directories named like tables;
          each is loaded through the directory options, then probed.

A process fails when it crashes (a signal, or an exit code other than 0, or
other than 1 after a fatal position/go report), hangs (no readyok within the timeout, or
no exit after quit), or leaves a sanitizer report on its standard error.
Failing processes keep their input and standard error in the work folder.
Prints the figures; exit code 1 when anything failed.

usage: uci_fuzz.py ENGINE [--mode uci|tables|both] [--lines N] [--processes N]
                   [--jobs N] [--seed N] [--library PATH] [--tables DIR]
                   [--work DIR]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "tests", "data")

REPORT_MARKS = ("runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                "WARNING: ThreadSanitizer", "ERROR: UndefinedBehaviorSanitizer")
FATAL_MARKS = ("*** ERRORE ***", "*** FEN ERR ***")

# Numbers that break arithmetic: limits of 32 and 64 bits, their neighbours,
# and text that no 64-bit integer holds.
EXTREMES = ["0", "1", "-1", "2", "-2", "1000", "2147483646", "2147483647", "2147483648",
            "-2147483648", "-2147483649", "4294967295", "4294967296", "9223372036854775807",
            "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
            "10000000000000000", "100000000000000", "-10000000000000", "99999999999999999999",
            "-99999999999999999999", "+5", "007", "1e9", "0x10", "", " ", "12abc", "-0"]

GO_NUMBERED = ["wtime", "btime", "winc", "binc", "movestogo", "depth", "movetime", "nodes", "mate"]
# Options whose large values take memory or time that says nothing about the
# parsing: their numbers stay small (the big sizes have tests of their own).
MEMORY_OPTIONS = {"Hash", "PawnsHash", "PVHash", "EvalHash", "WdlHashSize", "Threads",
                  "TessoOmniBaseCacheSize", "DynamicLoadWdlBaseCacheSize"}
# Options that load files or libraries; the uci run leaves them alone (the
# tables run gives them directories). "stall" is left out too: it stops the
# reading of input during a search by design, so a stop after it waits for a
# search that may have no limit; and "makeundo", a timing of seconds.
FILE_OPTIONS_WORDS = ("Directory", "Library", "File", "Bulk")

START_MOVES = ["e2e4", "d2d4", "g1f3", "c2c4", "b1c3", "e2e3", "g2g3", "b2b3", "a2a4", "h2h4"]
LINES_FROM_START = ["e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6",
                    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4", "g1f3 g8f6 g2g3 g7g6 f1g2 f8g7 e1g1 e8g8",
                    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6"]
# Legal by syntax, illegal as positions: reported and ignored, not fatal.
ODD_FENS = ["8/8/8/8/8/8/8/8 w - - 0 1", "4k3/8/8/8/8/8/8/4K2k w - - 0 1",
            "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999 -5",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 2147483647 2147483648",
            "8/8/8/8/1p6/6k1/P7/K7 w - - 0 1", "8/Kp6/8/P7/8/8/8/6k1 b - - 0 1",
            "8/8/3k4/8/8/2K5/8/1B1N4 w - - 99 200", "8/3K4/6N1/8/3k4/8/8/5B2 w - - 0 1",
            "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "rk6/8/8/8/8/8/8/RK6 w Aa - 0 1"]


def read_lines(name):
    with open(os.path.join(DATA, name)) as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


def load_options():
    """(name, type, min, max) of every option in the uci listing fixture."""
    options = []
    for line in read_lines("uci_options.txt"):
        words = line.split()
        if words[:2] != ["option", "name"] or "type" not in words:
            continue
        t = words.index("type")
        name = " ".join(words[2:t])
        kind = words[t + 1]
        lo = hi = None
        if "min" in words:
            lo = int(words[words.index("min") + 1])
        if "max" in words:
            hi = int(words[words.index("max") + 1])
        options.append((name, kind, lo, hi))
    return options


class Generator:
    def __init__(self, rng, options, fens):
        self.rng = rng
        self.options = options
        self.fens = fens

    def number(self):
        r = self.rng
        if r.random() < 0.6:
            return r.choice(EXTREMES)
        return str(r.choice([-1, 1]) * r.randrange(0, 10 ** r.randrange(1, 20)))

    def mutate(self, text):
        r = self.rng
        s = list(text)
        for _ in range(r.randrange(1, 4)):
            op = r.randrange(4)
            at = r.randrange(len(s) + 1)
            if op == 0 and s:
                del s[min(at, len(s) - 1)]
            elif op == 1:
                s.insert(at, chr(r.randrange(32, 127)))
            elif op == 2:
                s.insert(at, r.choice([" ", "  ", "\t", "\r"]))
            elif s:
                s[min(at, len(s) - 1)] = chr(r.randrange(1, 256))
        return "".join(s).replace("\n", " ")

    def go(self):
        r = self.rng
        words = ["go"]
        for tok in r.sample(GO_NUMBERED, r.randrange(0, len(GO_NUMBERED) + 1)):
            words += [tok, self.number()]
        if r.random() < 0.2:
            words.append("infinite")
        if r.random() < 0.15:
            words.append("ponder")
        if not any(w in words for w in ("depth", "movetime", "wtime", "btime", "infinite")):
            words += ["depth", r.choice(["1", "2", "3", "0", "-5", "2147483647"])]
        return " ".join(words)

    def position(self):
        r = self.rng
        k = r.random()
        if k < 0.3:
            line = "position startpos"
            if r.random() < 0.7:
                line += " moves " + r.choice(LINES_FROM_START + START_MOVES)
            return line
        if k < 0.8:
            return "position fen " + r.choice(self.fens)
        return "position fen " + r.choice(ODD_FENS)

    def setoption(self, with_files):
        r = self.rng
        name, kind, lo, hi = r.choice(self.options)
        if not with_files and any(w in name for w in FILE_OPTIONS_WORDS):
            return "isready"
        if kind == "button":
            return "setoption name " + name
        if kind == "check":
            value = r.choice(["true", "false", "TRUE", "1", "0", "", "maybe"])
        elif kind == "spin":
            if name in MEMORY_OPTIONS:
                value = r.choice([str(lo), str(lo + 1), "0", "-1", "3", "8", "-9223372036854775808"])
            elif r.random() < 0.5 and lo is not None:
                value = str(r.choice([lo, hi, lo - 1, hi + 1, (lo + hi) // 2]))
            else:
                value = self.number()
        else:
            value = r.choice(["", "x", "AllWays", "Refrain", "UnlessPondered", "<empty>",
                              "a" * r.randrange(1, 3000)])
        line = "setoption name " + name + " value " + value
        return self.mutate(line) if r.random() < 0.1 and name not in MEMORY_OPTIONS else line

    def noise(self):
        r = self.rng
        n = r.choice([1, 5, 40, 200, 2000, 70000]) if r.random() < 0.3 else r.randrange(1, 80)
        return "".join(chr(r.randrange(1, 256)) for _ in range(n)).replace("\n", " ")

    def line(self, with_files=False):
        """One line, and whether a search may run after it."""
        r = self.rng
        k = r.random()
        if k < 0.25:
            return self.go(), True
        if k < 0.40:
            return self.position(), False
        if k < 0.60:
            return self.setoption(with_files), False
        if k < 0.80:
            return r.choice(["isready", "ucinewgame", "uci", "vci", "vcioff", "stop",
                             "ponderhit", "d", "eval", "mainline", "wdl-lookup", "omni-lookup",
                             "perft 1", "perft 2", "perft 3",
                             "setoption name Clear Hash"]), False
        if k < 0.88:
            return self.noise(), False
        # a known command with a mutated argument that is no longer a number
        # (not perft: a mutated depth of 26 runs for ever by design)
        line = self.mutate(r.choice(["go depth 3", "setoption name MultiPV value 3",
                                     "go movetime 5", "go wtime 100 btime 100", "position startpos moves e2e4"]))
        return line, line.startswith("go")


class Outcome:
    def __init__(self):
        self.lines = 0
        self.crash = self.hang = self.report = self.fatal = 0
        self.failures = []


def run_engine(engine, lines, timeout, work, tag, env):
    """Feeds the lines, then isready and quit. Returns (verdict, detail)."""
    err_path = os.path.join(work, tag + ".stderr")
    with open(err_path, "wb") as err:
        p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                             env=env)
    out = []
    got_ready = threading.Event()
    marker = "readyok"

    def reader():
        for raw in p.stdout:
            text = raw.decode(errors="replace")
            out.append(text)
            if text.startswith(marker) and final_sent.is_set():
                got_ready.set()

    final_sent = threading.Event()
    t = threading.Thread(target=reader, daemon=True)
    t.start()
    data = "".join(l + "\n" for l in lines)
    try:
        p.stdin.write(data.encode("latin-1", errors="replace"))
        p.stdin.flush()
        final_sent.set()
        p.stdin.write(b"stop\nisready\n")
        p.stdin.flush()
    except (BrokenPipeError, OSError):
        pass
    verdict = "ok"
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and not got_ready.is_set() and p.poll() is None:
        time.sleep(0.02)
    if p.poll() is None and not got_ready.is_set():
        verdict = "hang: no readyok"
    try:
        p.stdin.write(b"quit\n")
        p.stdin.flush()
        p.stdin.close()
    except (BrokenPipeError, OSError):
        pass
    try:
        code = p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        code = p.wait()
        verdict = "hang: no exit after quit" if verdict == "ok" else verdict
    t.join(timeout=5)
    with open(err_path, "rb") as f:
        err_text = f.read().decode(errors="replace")
    text = "".join(out)
    fatal = any(m in text for m in FATAL_MARKS)
    if any(m in err_text for m in REPORT_MARKS):
        verdict = "report"
    elif verdict == "ok":
        if code < 0:
            verdict = "crash: signal %d" % -code
        elif code == 1 and fatal:
            verdict = "fatal"
        elif code != 0:
            verdict = "crash: exit code %d" % code
    if verdict in ("ok", "fatal"):
        os.remove(err_path)
    else:
        with open(os.path.join(work, tag + ".input"), "wb") as f:
            f.write(data.encode("latin-1", errors="replace"))
        with open(os.path.join(work, tag + ".stdout"), "w") as f:
            f.write(text)
    return verdict, err_text[:2000]


def tally(outcome, lock, verdict, detail, tag, n):
    with lock:
        outcome.lines += n
        if verdict == "fatal":
            outcome.fatal += 1
        elif verdict.startswith("crash"):
            outcome.crash += 1
        elif verdict.startswith("hang"):
            outcome.hang += 1
        elif verdict == "report":
            outcome.report += 1
        if verdict not in ("ok", "fatal"):
            outcome.failures.append((tag, verdict, detail))


def uci_run(args, options, fens, work, env):
    outcome, lock = Outcome(), threading.Lock()
    per = max(1, args.lines // args.processes)

    def one(i):
        rng = random.Random(args.seed * 1000003 + i)
        gen = Generator(rng, options, fens)
        lines = []
        while len(lines) < per:
            line, searching = gen.line()
            lines.append(line)
            if searching:
                lines.append("stop")  # searches end at once: the numbers are the point
        # a few processes end on a fatal go or position line, as the protocol allows
        if rng.random() < 0.05:
            lines.append(rng.choice(["go nodes 5", "position fen 9/9 w", "position startpos moves e2e5"]))
        verdict, detail = run_engine(args.engine, lines, args.timeout, work, "uci%05d" % i, env)
        tally(outcome, lock, verdict, detail, "uci%05d" % i, len(lines))

    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, range(args.processes)))
    return outcome


GAVIOTA = "/usr/share/gaviotatb/gtb4"


def spoil(rng, src, dst):
    """A copy of the tables in src (and of Gaviota's 3-man tables) with a few
    files spoilt; returns what was done."""
    os.makedirs(dst)
    sources = {n: os.path.join(src, n) for n in os.listdir(src)}
    if os.path.isdir(GAVIOTA):
        sources.update({n: os.path.join(GAVIOTA, n) for n in os.listdir(GAVIOTA)})
    names = sorted(sources)
    for n in names:
        shutil.copyfile(sources[n], os.path.join(dst, n))
    done = []
    for _ in range(rng.randrange(1, 5)):
        n = rng.choice(names)
        path = os.path.join(dst, n)
        if os.path.lexists(path):
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
        kind = rng.choice(["fifo", "fifo", "dangling", "loop", "dir-link", "zero-link",
                           "null-link", "fifo-link", "sparse", "sparse", "zeroed", "truncated",
                           "empty", "random", "directory", "flipped", "self-link"])
        if kind == "fifo":
            os.mkfifo(path)
        elif kind == "dangling":
            os.symlink("/nonexistent/" + n, path)
        elif kind == "loop":
            os.symlink(path + ".loop", path)
            os.symlink(path, path + ".loop")
        elif kind == "dir-link":
            os.symlink("/", path)
        elif kind == "zero-link":
            os.symlink("/dev/zero", path)
        elif kind == "null-link":
            os.symlink("/dev/null", path)
        elif kind == "fifo-link":
            os.mkfifo(path + ".fifo")
            os.symlink(path + ".fifo", path)
        elif kind == "zeroed":
            with open(path, "wb") as f:
                f.write(bytes(os.path.getsize(sources[n])))
        elif kind == "self-link":
            os.symlink(n, path)
        elif kind == "sparse":
            with open(path, "wb") as f:
                f.truncate(rng.choice([1 << 30, 1 << 34, (1 << 40) + 7]))
        elif kind == "truncated":
            with open(sources[n], "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data[:rng.randrange(0, max(1, len(data)))])
        elif kind == "empty":
            open(path, "wb").close()
        elif kind == "random":
            with open(path, "wb") as f:
                f.write(os.urandom(rng.choice([1, 16, 100, 4096, 70000])))
        elif kind == "directory":
            os.mkdir(path)
        elif kind == "flipped":
            with open(sources[n], "rb") as f:
                data = bytearray(f.read())
            for _ in range(rng.randrange(1, 20)):
                if data:
                    data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
            with open(path, "wb") as f:
                f.write(data)
        done.append(kind + ":" + n)
    return done


def tables_run(args, work, env):
    outcome, lock = Outcome(), threading.Lock()
    probes = ["position fen " + f for f in
              ["8/8/8/8/8/2k5/8/1K1Q4 w - - 0 1", "8/8/8/3k4/8/8/8/KR6 b - - 0 1",
               "8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", "8/8/k7/8/8/8/1KQ5/3r4 w - - 0 1",
               "8/8/8/8/1k6/8/8/1KN5 w - - 0 1", "8/8/8/8/8/2k5/8/1K1Q4 b - - 0 1"]]
    dir_options = ["TessoWdlBaseDirectory", "TessoOmniBaseDirectory", "TessoOmniBaseDirectory",
                   "TessoWdlBulkLoadThisDirectory"]

    def one(i):
        rng = random.Random(args.seed * 7919 + i)
        d = os.path.join(work, "dir%05d" % i)
        spoilt = spoil(rng, args.tables, d)
        lines = ["setoption name TessoBaseDynamicLibraryFile value " + args.library, "isready"]
        for _ in range(rng.randrange(1, 4)):
            lines.append("setoption name %s value %s" % (rng.choice(dir_options), d))
            lines.append("isready")
            for p in rng.sample(probes, 3):
                lines += [p, "wdl-lookup", "omni-lookup"]
            lines += [rng.choice(probes), "go depth 4", "isready"]
        if rng.random() < 0.3:
            lines += ["setoption name UnloadAllTessoWdlBases", "wdl-lookup"]
        if rng.random() < 0.3:
            lines += ["setoption name DeregisterAllTessoOmniBases", "omni-lookup",
                      "setoption name TessoInformatory"]
        if rng.random() < 0.2:
            # the library file itself spoilt: a FIFO, a directory, a table
            bad = os.path.join(d, "lib.so")
            kind = rng.choice(["fifo", "directory", "empty", "table"])
            if kind == "fifo":
                os.mkfifo(bad)
            elif kind == "directory":
                os.mkdir(bad)
            elif kind == "empty":
                open(bad, "wb").close()
            else:
                shutil.copyfile(os.path.join(args.tables, sorted(os.listdir(args.tables))[0]), bad)
            spoilt.append("library:" + kind)
            lines += ["setoption name TessoBaseDynamicLibraryFile value " + bad, "isready"]
        verdict, detail = run_engine(args.engine, lines, args.timeout, work, "tab%05d" % i, env)
        if verdict in ("ok", "fatal"):
            shutil.rmtree(d, ignore_errors=True)
        else:
            detail = " ".join(spoilt) + "\n" + detail
        tally(outcome, lock, verdict, detail, "tab%05d" % i, len(lines))

    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, range(args.table_processes)))
    return outcome


def report(name, o, processes):
    print("%s: %d lines over %d processes: %d crashes, %d hangs, %d sanitizer reports "
          "(%d ended on a fatal go/position line, as the protocol says)"
          % (name, o.lines, processes, o.crash, o.hang, o.report, o.fatal))
    for tag, verdict, detail in o.failures[:20]:
        print("  %s: %s\n    %s" % (tag, verdict, detail.strip().replace("\n", "\n    ")[:1500]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("engine")
    ap.add_argument("--mode", default="both", choices=["uci", "tables", "both"])
    ap.add_argument("--lines", type=int, default=100000)
    ap.add_argument("--processes", type=int, default=400)
    ap.add_argument("--table-processes", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--library", default="")
    ap.add_argument("--tables", default="")
    ap.add_argument("--work", default="")
    args = ap.parse_args()
    args.engine = os.path.abspath(args.engine)
    work = args.work or tempfile.mkdtemp(prefix="vornath-fuzz-")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ)
    # reports on standard error, where they are looked for
    for tool in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
        env[tool] = (env.get(tool, "") + ":log_path=stderr").lstrip(":")
    options = load_options()
    fens = read_lines("openings.epd")
    failed = False
    start = time.monotonic()
    if args.mode in ("uci", "both"):
        o = uci_run(args, options, fens, work, env)
        report("uci", o, args.processes)
        failed |= bool(o.failures)
    if args.mode in ("tables", "both"):
        if not args.library or not args.tables:
            sys.exit("the tables run needs --library and --tables")
        args.library = os.path.abspath(args.library)
        args.tables = os.path.abspath(args.tables)
        o = tables_run(args, work, env)
        report("tables", o, args.table_processes)
        failed |= bool(o.failures)
    print("%.0f s; work folder %s" % (time.monotonic() - start, work))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
