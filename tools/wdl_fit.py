#!/usr/bin/env python3
"""The win/draw/loss model behind UCI_ShowWDL: games, fit, check and plot.

    wdl_fit.py games OUT.jsonl [--games N] [--tc 2+0.02] [--concurrency 4]
    wdl_fit.py fit OUT.jsonl... [--plot docs/wdl.png]

`games` plays the engine against itself, toga2 and ethereal-chess (Debian
packages, installed when missing) through match.py and writes one line per
position our engine scored: its score from the side to move, the position and
the game's result. `fit` fits, on half of the games, the model

    t = s (1 + |s| / S)^(-r)
    win  = (1 - e) / (1 + exp(-(t - a) / b))
    loss = (1 - e) / (1 + exp(-(-t - a) / b))      draw = 1 - win - loss
    a = a0 + a1 x (at least 0),  b = b0 + b1 x (at least 1),  x = material / 58
    e = k exp(-|t| / c),  c at least 2 b k / (1 - k)

(s the score in centipawns, material counted 1/3/3/5/9 over both sides,
clamped to 10..78; t grows like s near 0 and ever more slowly beyond S, as
a big advantage still slips now and then in our games where a plain
logistic is too sure (r below 1 keeps t rising);
e moves odds to the draw near a score of 0, where drawish endings score
small; the floor on c keeps win and loss monotone in t, hence in the
score) by maximum likelihood, then checks it on the games left
out: predicted against measured rates in each score bucket. It prints the
constants to paste into src/shell/wdl.cpp and the table of the check, and
draws the curves and the measured rates into the plot.
"""
import argparse, json, math, os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import games as G

BUCKETS = [-100000, -400, -200, -100, -50, -15, 15, 50, 100, 200, 400, 100000]
MIN_PLY = 16       # opening plies come from the book and the first moves out of it
MAX_SCORE = 2000   # beyond this the game is decided; such scores teach nothing


def held_out(row):
    # an opening's two games (colours swapped) stay together
    return (row['game'] // 2) % 2 == 1


def cmd_games(a):
    engine = os.path.abspath(a.engine)
    match = G.load_match(a.match)
    opponents = [('vornath', engine), ('toga2', G.need_engine('toga2')),
                 ('ethereal', G.need_engine('ethereal-chess'))]
    out = open(a.out, 'a')

    def record(row):
        out.write(json.dumps(row) + '\n')
        out.flush()

    for i, (name, cmd) in enumerate(opponents):
        argv = ['--engine1', engine, '--engine2', cmd, '--games', str(a.games), '--tc', a.tc,
                '--concurrency', str(a.concurrency), '--seed', str(a.seed + i), '--openings', G.OPENINGS,
                '--option1', 'Threads=1', '--option1', 'Hash=16']
        argv += ['--option2', 'Threads=1', '--option2', 'Hash=16']
        print('== %s vs %s, %d games at %s' % (os.path.basename(engine), name, a.games, a.tc), flush=True)
        G.run_match(match, argv, record, tag='%s-%d' % (name, a.seed))


def load(paths):
    rows = []
    for p in paths:
        for line in open(p):
            r = json.loads(line)
            if r['kind'] != 'cp' or r['ply'] < MIN_PLY or abs(r['value']) > MAX_SCORE:
                continue
            white = r['fen'].split()[1] == 'w'
            res = r['result'] if white else 1 - r['result']
            r['outcome'] = 0 if res == 1 else 1 if res == 0.5 else 2
            r['mat'] = min(max(G.material(r['fen']), 10), 78)
            rows.append(r)
            # Against a weaker or stronger peer the outcome leans to the
            # stronger side at any score; seen from both sides the lean cancels.
            rows.append(dict(r, value=-r['value'], outcome=2 - r['outcome'], mirror=True))
    return rows


def model(np, s, mat, p):
    a0, a1, b0, b1, k, c, S, r = p
    S, r = max(S, 5.0), min(max(r, 0.0), 0.9)
    s = s * (1 + np.abs(s) / S) ** -r
    x = mat / 58.0
    a = np.maximum(a0 + a1 * x, 0.0)
    b = np.maximum(b0 + b1 * x, 1.0)
    k = min(max(k, 0.0), 0.9)
    c = np.maximum(max(c, 1.0), 2 * b * k / (1 - k))
    e = k * np.exp(-np.abs(s) / c)
    w = (1 - e) / (1 + np.exp(-(s - a) / b))
    l = (1 - e) / (1 + np.exp(-(-s - a) / b))
    return w, np.clip(1 - w - l, 0, 1), l


def cmd_fit(a):
    np = G.need_python('numpy', 'python3-numpy')
    opt = G.need_python('scipy.optimize', 'python3-scipy')
    rows = load(a.data)
    train = [r for r in rows if not held_out(r)]
    test = [r for r in rows if held_out(r)]

    def arrays(rs):
        return (np.array([r['value'] for r in rs], float), np.array([r['mat'] for r in rs], float),
                np.array([r['outcome'] for r in rs]))

    s, m, o = arrays(train)

    def nll(p):
        w, d, l = model(np, s, m, p)
        probs = np.stack([w, d, l])[o, np.arange(len(o))]
        # Every position counts once, as in the check: the games drawn or lost
        # from a won score are what the odds there must show, so no floor.
        return -np.sum(np.log(np.maximum(probs, 1e-12)))

    fit = opt.minimize(nll, [145.0, -190.0, 34.0, 28.0, 0.4, 95.0, 200.0, 0.4], method='Powell',
                       options={'maxiter': 20000, 'xtol': 1e-4, 'ftol': 1e-10})
    p = fit.x
    games = lambda rs: len({(r['tag'], r['game']) for r in rs})
    print('positions: %d for the fit (%d games), %d held out (%d games)'
          % (len(train), games(train), len(test), games(test)))
    print('constants: A0 = %.3f, A1 = %.3f, B0 = %.3f, B1 = %.3f, K = %.4f, C = %.3f, S = %.3f, R = %.4f' % tuple(p))

    st, mt, ot = arrays(test)
    pw, pd, pl = model(np, st, mt, p)
    worst = 0.0
    table = []
    print('\nheld-out check (per cent):  bucket  n  W meas/pred  D meas/pred  L meas/pred')
    for lo, hi in zip(BUCKETS, BUCKETS[1:]):
        sel = (st >= lo) & (st < hi)
        n = int(sel.sum())
        if n == 0:
            continue
        meas = [100 * np.mean(ot[sel] == k) for k in range(3)]
        pred = [100 * np.mean(x[sel]) for x in (pw, pd, pl)]
        worst = max(worst, max(abs(x - y) for x, y in zip(meas, pred)))
        label = '%s..%s' % ('' if lo < -10000 else lo, '' if hi > 10000 else hi)
        table.append((label, n, meas, pred, np.median(st[sel])))
        print('  %-10s %6d  %5.1f/%5.1f  %5.1f/%5.1f  %5.1f/%5.1f'
              % (label, n, meas[0], pred[0], meas[1], pred[1], meas[2], pred[2]))
    print('largest difference: %.1f points' % worst)

    if a.plot:
        mpl = G.need_python('matplotlib', 'python3-matplotlib')
        mpl.use('Agg')
        import matplotlib.pyplot as plt
        xs = np.linspace(-600, 600, 241)
        fig, ax = plt.subplots(figsize=(9, 6.5))
        colours = ('tab:green', 'tab:gray', 'tab:red')
        for mat, style in ((int(np.median(mt)), '-'), (20, ':')):
            curves = model(np, xs, np.full_like(xs, mat), p)
            for c, y, name in zip(colours, curves, ('win', 'draw', 'loss')):
                ax.plot(xs, 100 * y, style, color=c, label='%s, model, material %d' % (name, mat))
        for k, (c, name) in enumerate(zip(colours, ('win', 'draw', 'loss'))):
            ax.plot([t[4] for t in table], [t[2][k] for t in table], 'o', color=c,
                    label='%s, held-out games' % name)
            ax.plot([t[4] for t in table], [t[3][k] for t in table], 'x', color=c, markersize=9,
                    label='%s, model on those positions' % name)
        ax.set_xlabel('score (centipawns, side to move)')
        ax.set_ylabel('per cent')
        ax.set_xlim(-600, 600)
        ax.set_title('Win/draw/loss model (largest held-out difference %.1f points)' % worst)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7, ncol=4, loc='upper center', bbox_to_anchor=(0.5, -0.12))
        fig.tight_layout()
        os.makedirs(os.path.dirname(os.path.abspath(a.plot)), exist_ok=True)
        fig.savefig(a.plot, dpi=110)
        print('plot: %s' % a.plot)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest='cmd', required=True)
    g = sub.add_parser('games')
    g.add_argument('out')
    g.add_argument('--engine', default=os.path.join(G.ROOT, 'build', 'vornath'))
    g.add_argument('--games', type=int, default=200, help='games against each opponent')
    g.add_argument('--tc', default='2+0.02')
    g.add_argument('--concurrency', type=int, default=4)
    g.add_argument('--seed', type=int, default=1)
    g.add_argument('--match', help='path of match.py')
    f = sub.add_parser('fit')
    f.add_argument('data', nargs='+')
    f.add_argument('--plot')
    a = ap.parse_args()
    cmd_games(a) if a.cmd == 'games' else cmd_fit(a)


if __name__ == '__main__':
    main()
