#!/usr/bin/env python3
"""Calibration of UCI_Elo against Debian's stockfish, whose own UCI_Elo its
authors calibrated against a public rating list.

    calibrate_strength.py [--elo 1500,2000,2500] [--games 100] [--tc 10+0.1]
                          [--concurrency 4] [--engine build/vornath]
    calibrate_strength.py --pairs 1500:2000,2000:2500    # our settings against each other
    calibrate_strength.py --toga 1000                    # a setting against toga2 at full strength

Each match is played by match.py (stockfish also referees) with one thread
per engine, every opening twice with colours swapped. A setting is calibrated
when it scores near 50% against stockfish at the same UCI_Elo; the table at
the end is the one in the README.
"""
import argparse, os, re, subprocess, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import games as G


def play(args, engine2, opts1, opts2, label):
    match = next((p for p in ([args.match] if args.match else G.MATCH_PATHS) if p and os.path.exists(p)), None)
    if not match:
        sys.exit('match.py not found (give --match PATH)')
    cmd = [sys.executable, match, '--engine1', os.path.abspath(args.engine), '--engine2', engine2,
           '--games', str(args.games), '--tc', args.tc, '--concurrency', str(args.concurrency),
           '--openings', G.OPENINGS, '--seed', str(args.seed)]
    for o in ['Threads=1', 'Hash=16'] + opts1:
        cmd += ['--option1', o]
    for o in ['Threads=1', 'Hash=16'] + opts2:
        cmd += ['--option2', o]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, text=True).stdout
    if args.log:
        with open(args.log, 'a') as f:
            f.write('== %s\n%s\n' % (label, out))
    wdl = re.search(r'games, \+(\d+) =(\d+) -(\d+)', out)
    score = re.search(r'score ([\d.]+)%, Elo ([+-]\d+) \(95%: ([+-]\d+) \.\. ([+-]\d+)\)', out)
    faults = re.findall(r'^(\S+): (\d+) illegal moves, (\d+) time losses, (\d+) crashes', out, re.M)
    row = dict(label=label, w=int(wdl[1]), d=int(wdl[2]), l=int(wdl[3]), score=float(score[1]),
               elo=score[2], lo=score[3], hi=score[4], faults=faults)
    print('%-34s +%d =%d -%d  %5.1f%%  Elo %s (%s .. %s)  %s' % (
        label, row['w'], row['d'], row['l'], row['score'], row['elo'], row['lo'], row['hi'],
        '; '.join('%s %s illegal %s time %s crash' % f for f in faults)), flush=True)
    return row


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--engine', default=os.path.join(G.ROOT, 'build', 'vornath'))
    ap.add_argument('--elo', default='1500,2000,2500')
    ap.add_argument('--pairs', help='LOW:HIGH,... our settings against each other')
    ap.add_argument('--toga', help='our setting against toga2 at full strength')
    ap.add_argument('--games', type=int, default=100)
    ap.add_argument('--tc', default='10+0.1')
    ap.add_argument('--concurrency', type=int, default=4)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--match', help='path of match.py')
    ap.add_argument('--log', help='append every game to this file')
    args = ap.parse_args()
    limit = lambda e: ['UCI_LimitStrength=true', 'UCI_Elo=%s' % e]
    if args.pairs:
        for pair in args.pairs.split(','):
            lo, hi = pair.split(':')
            play(args, os.path.abspath(args.engine), limit(hi), limit(lo),
                 'UCI_Elo %s vs UCI_Elo %s' % (hi, lo))
        return
    if args.toga:
        play(args, G.need_engine('toga2'), limit(args.toga), [], 'UCI_Elo %s vs toga2' % args.toga)
        return
    stockfish = G.need_engine('stockfish')
    for e in args.elo.split(','):
        play(args, stockfish, limit(e), limit(e), 'UCI_Elo %s vs stockfish %s' % (e, e))


if __name__ == '__main__':
    main()
