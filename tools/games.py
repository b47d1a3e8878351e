"""Shared helpers of the calibration and WDL scripts: finding the match runner
and the engines, and playing a match while recording our engine's scores.

The match runner is the project's match.py (a referee engine judges legality
and game ends); no tournament manager is packaged by Debian 12.
"""
import importlib.util, os, re, shutil, subprocess, sys, threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MATCH_PATHS = [os.path.join(HERE, 'match.py'), '/work/shared/tools/match.py']
OPENINGS = os.path.join(ROOT, 'tests', 'data', 'openings.epd')

# Debian package of each opponent we play.
PACKAGES = {'stockfish': 'stockfish', 'toga2': 'toga2', 'ethereal-chess': 'ethereal-chess'}


def need_engine(name):
    """Path of a Debian-packaged engine, installing it when we may."""
    for d in ('/usr/games', '/usr/bin'):
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    if os.geteuid() == 0 and name in PACKAGES:
        subprocess.run(['apt-get', 'install', '-y', PACKAGES[name]], check=True,
                       stdout=subprocess.DEVNULL)
        return need_engine(name)
    sys.exit('%s is missing: apt-get install %s' % (name, PACKAGES.get(name, name)))


def need_python(module, package):
    try:
        return importlib.import_module(module)
    except ImportError:
        # Debian's packages serve Debian's interpreter: run again under it
        if os.path.exists('/usr/bin/python3') and os.path.realpath(sys.executable) != os.path.realpath('/usr/bin/python3'):
            os.execv('/usr/bin/python3', ['/usr/bin/python3'] + sys.argv)
        if os.geteuid() == 0:
            subprocess.run(['apt-get', 'install', '-y', package], check=True, stdout=subprocess.DEVNULL)
            return importlib.import_module(module)
        sys.exit('%s is missing: apt-get install %s' % (module, package))


def load_match(path=None):
    for p in ([path] if path else MATCH_PATHS):
        if p and os.path.exists(p):
            spec = importlib.util.spec_from_file_location('match', p)
            m = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(m)
            return m
    sys.exit('match.py not found (give --match PATH)')


SCORE = re.compile(r' score (cp|mate) (-?\d+)')


def material(fen):
    worth = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9}
    return sum(worth.get(c.lower(), 0) for c in fen.split()[0])


def run_match(match, argv, record=None, tag=''):
    """Runs match.main() with argv. With `record` (a callable), every move of
    an engine whose name starts with 'vornath' gives one position:
    record(dict(tag, game, ply, fen, kind, value, result)) once the game ends,
    value from the side to move, result 1/0.5/0 for White."""
    if record:
        _record_into(match, record, tag)
    saved = sys.argv
    sys.argv = ['match.py'] + argv
    try:
        match.main()
    finally:
        sys.argv = saved


def _record_into(match, record, tag):
    # The runner's methods are wrapped once; later matches only change the sink.
    match._sink = (record, tag)
    if getattr(match, '_wrapped', False):
        return
    match._wrapped = True
    local = threading.local()
    lock = threading.Lock()
    legal, wait_for, play = match.Referee.legal, match.Engine.wait_for, match.play
    def legal_rec(self, fen, moves):
        out = legal(self, fen, moves)
        local.fen = out[1]
        return out

    def wait_rec(self, prefix, timeout):
        lines = wait_for(self, prefix, timeout)
        if prefix == 'bestmove' and self.name.startswith('vornath') and getattr(local, 'rec', None) is not None:
            last = None
            for l in lines:
                m = SCORE.search(l)
                if m and ' lowerbound' not in l and ' upperbound' not in l:
                    last = m
            if last:
                local.rec.append((local.fen, last.group(1), int(last.group(2))))
        return lines

    def play_rec(game_no, white, black, opening, args, referee, faults):
        local.rec = []
        res, why, moves = play(game_no, white, black, opening, args, referee, faults)
        # only games decided on the board: a loss on time says nothing of the scores
        natural = ('checkmate', 'stalemate', 'repetition', 'fifty', 'insufficient')
        if res is not None and any(w in why for w in natural):
            record, tag = match._sink
            with lock:
                for fen, kind, value in local.rec:
                    f = fen.split()
                    ply = 2 * (int(f[5]) - 1) + (f[1] == 'b')
                    record(dict(tag=tag, game=game_no, ply=ply, fen=fen, kind=kind, value=value,
                                result=res))
        local.rec = None
        return res, why, moves

    match.Referee.legal, match.Engine.wait_for, match.play = legal_rec, wait_rec, play_rec
