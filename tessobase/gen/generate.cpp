#include "generate.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "core/format.h"
#include "rules.h"

namespace tesso::gen {

namespace {

constexpr std::uint8_t CannotLose = 255;  // counter of a position with a move that does not lose

FramePosition frame_of(const FrameBoard& b) {
  FramePosition p;
  p.white_king = b.square[0];
  p.black_king = b.square[1];
  for (int i = 0; i < MaxMen; ++i) p.square[i] = b.square[2 + i];  // fixed length: no library copy
  p.white_to_move = b.white_to_move;
  return p;
}

// Keeps each index once: a position with a symmetry reaches the same folded
// index by two moves, and counting it twice would break the move counters.
int unique_indices(std::uint64_t* list, int n) {
  std::sort(list, list + n);
  return int(std::unique(list, list + n) - list);
}

// Two moves of one position can reach the same folded index only through a
// symmetry of the board that keeps all but two pieces in place: a diagonal
// holding the other pieces. Only then are indices deduplicated.
bool may_repeat(const Ending& e, const FrameBoard& b) {
  if (e.pawns) return false;
  int diagonal = 0, anti = 0;
  for (int i = 0; i < b.count; ++i) {
    const int f = b.square[i] & 7, r = b.square[i] >> 3;
    diagonal += f == r;
    anti += f + r == 7;
  }
  return std::max(diagonal, anti) >= b.count - 2;
}

template <class Raw>
std::vector<Raw>& entries(RawValues& v) {
  if constexpr (sizeof(Raw) == 1)
    return v.narrow;
  else
    return v.wide;
}

template <class Raw>
struct Generation {
  const Ending& e;
  Values& values;
  std::vector<std::uint8_t> counter[2];
  std::vector<std::pair<std::string, const Values*>> successors;
  std::vector<std::vector<std::uint32_t>> bucket[2];  // positions resolved later, by plies
  // by plies: a position whose double push the opponent wins by en passant
  // then, and the position the push makes
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> passing[2];
  std::string missing;
  std::uint64_t weight[MaxPieces] = {};  // index step per square of each slot (black king, men)

  void set_weights() {
    std::uint64_t w = 1;
    for (int i = e.count - 1; i >= 0; --i) {
      weight[2 + i] = w;
      w *= e.kind[i] == Pawn ? 48 : 64;
    }
    weight[1] = w;
  }

  // The fold of a position leaves it in place unless its white king moves or,
  // without pawns, stands on the diagonal where other pieces decide the fold.
  bool fold_fixed(const FrameBoard& b, int moved) const {
    if (moved == 0) return false;
    return e.pawns || (b.square[0] >> 3) != (b.square[0] & 7);
  }

  // Raw value of the position after a capture or a promotion, for the side to move there.
  unsigned outside(const FrameBoard& after, std::string& absent) {
    Men men;
    men_of(after, men);
    if (men.count == 0) return DistanceDraw;
    Placement where;
    if (!locate(men, where)) return DistanceDraw;
    for (const auto& [name, v] : successors)
      if (name == where.ending.name) return v->side[where.side][where.index];
    absent = where.ending.name;
    return DistanceDraw;
  }

  // What the en-passant captures give the side to move in `x`, a position
  // just after the double push of slot `pushed`: its quickest win, whether
  // one draws, its longest loss, in plies from `x`.
  struct Passant {
    bool any = false, draw = false;
    int win = -1, loss = -1;
  };
  Passant passant(const FrameBoard& x, int pushed, std::string& absent) {
    Passant r;
    const int to = x.square[pushed], behind = to + (x.white[pushed] ? -8 : 8);
    for (int k = 0; k < x.count; ++k) {
      const int s = x.square[k];
      if (s < 0 || x.kind[k] != Pawn || x.white[k] == x.white[pushed] || (s >> 3) != (to >> 3) ||
          (s - to != 1 && to - s != 1))
        continue;
      FrameBoard after;
      play(x, FrameMove{k, behind, pushed, 0}, after);
      if (attacked(after, after.square[x.white_to_move ? 0 : 1], !x.white_to_move)) continue;
      r.any = true;
      const unsigned raw = outside(after, absent);
      if (raw < DistancePlies) {
        r.draw = true;
        continue;
      }
      const int plies = int(raw - DistancePlies) + 1;
      if (plies % 2 == 1)
        r.win = r.win < 0 ? plies : std::min(r.win, plies);
      else
        r.loss = std::max(r.loss, plies);
    }
    return r;
  }

  // The en-passant captures after slot `pushed` of the position `index` of
  // `side` went two squares: the position the push made, with its index.
  Passant passant_after(int side, std::uint64_t index, int pushed, std::string& absent,
                        std::uint64_t* made = nullptr) {
    FramePosition p;
    position_of(e, index, p);
    p.white_to_move = side == 0;
    FrameBoard b;
    set_board(e, p, b);
    FrameBoard x;
    const int from = b.square[pushed];
    play(b, FrameMove{pushed, from + (b.white[pushed] ? 16 : -16), -1, 0}, x);
    if (made) *made = index + std::uint64_t(x.square[pushed] - from) * weight[pushed];
    return passant(x, pushed, absent);
  }

  void schedule(int side, unsigned plies, std::uint64_t index) {
    auto& b = bucket[side];
    if (b.size() <= plies) b.resize(plies + 1);
    b[plies].push_back(std::uint32_t(index));
  }

  // Longest loss among the moves that leave the ending; -1 when none.
  int outside_loss(const FrameBoard& b, std::string& absent) {
    FrameMove moves[MaxFrameMoves];
    const int n = legal_moves(b, moves);
    int longest = -1;
    for (int k = 0; k < n; ++k) {
      if (moves[k].captured < 0 && !moves[k].promotion) continue;
      FrameBoard after;
      play(b, moves[k], after);
      const unsigned raw = outside(after, absent);
      if (raw >= DistancePlies) longest = std::max(longest, int(raw - DistancePlies) + 1);
    }
    return longest;
  }

  // First pass over one side's index range: legality, mates, move counters
  // and the wins and losses that come from outside the ending.
  // A double push that gives the opponent an en-passant capture leads to a
  // position worth the best of its own value and the captures'. Captures
  // that win make it a win for the opponent by then at the latest: the
  // push's move is taken off the counter at that level, unless the position
  // was won sooner (`passing`). When every capture loses and the position
  // has no other move, it is lost.
  template <class Later, class Skip>
  void double_push(const FrameBoard& b, const FrameMove& m, std::uint64_t i, std::string& absent,
                   Later& later, Skip& passing) {
    FrameBoard x;
    play(b, m, x);
    const Passant r = passant(x, m.piece, absent);
    if (!r.any) return;
    if (r.win >= 0) {
      passing(unsigned(r.win), i, i + std::uint64_t(m.to - b.square[m.piece]) * weight[m.piece]);
    } else if (!r.draw) {
      FrameMove replies[MaxFrameMoves];
      if (legal_moves(x, replies) == 0) later(unsigned(r.loss) + 1, i);
    }
  }

  void first_pass(int side, std::uint64_t from, std::uint64_t to,
                  std::vector<std::vector<std::uint32_t>>& found,
                  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>& passing,
                  std::string& absent) {
    std::vector<Raw>& state = entries<Raw>(values.side[side]);
    FrameMove moves[MaxFrameMoves];
    std::uint64_t children[MaxFrameMoves];
    auto later = [&](unsigned plies, std::uint64_t index) {
      if (found.size() <= plies) found.resize(plies + 1);
      found[plies].push_back(std::uint32_t(index));
    };
    auto skip_later = [&](unsigned plies, std::uint64_t index, std::uint64_t made) {
      if (passing.size() <= plies) passing.resize(plies + 1);
      passing[plies].emplace_back(std::uint32_t(index), std::uint32_t(made));
    };
    for (std::uint64_t i = from; i < to; ++i) {
      FramePosition p;
      position_of(e, i, p);
      p.white_to_move = side == 0;
      FrameBoard b;
      state[i] = DistanceNone;
      counter[side][i] = CannotLose;
      if (!set_board(e, p, b) || !legal(b)) continue;
      // only a king on the diagonal leaves a second index for the same position
      if (!e.pawns && (p.white_king >> 3) == (p.white_king & 7) && index_of(e, p) != i) continue;
      state[i] = DistanceDraw;
      const int n = legal_moves(b, moves);
      if (n == 0) {
        if (attacked(b, b.square[side == 0 ? 0 : 1], side != 0)) later(0, i);  // mated
        continue;
      }
      int inside = 0;
      bool safe = false;
      int win = -1, loss = -1;
      const bool repeats = may_repeat(e, b);
      for (int k = 0; k < n; ++k) {
        const FrameMove& m = moves[k];
        if (m.captured < 0 && !m.promotion) {
          // with pawns no two moves reach one index: the counter is the move count
          if (e.pawns) {
            ++inside;
            if (b.kind[m.piece] == Pawn &&
                (m.to - b.square[m.piece] == 16 || b.square[m.piece] - m.to == 16))
              double_push(b, m, i, absent, later, skip_later);
          } else if (fold_fixed(b, m.piece)) {
            children[inside++] = i + std::uint64_t(m.to - b.square[m.piece]) * weight[m.piece];
          } else {
            FrameBoard after;
            play(b, m, after);
            children[inside++] = index_of(e, frame_of(after));
          }
          continue;
        }
        FrameBoard after;
        play(b, m, after);
        const unsigned raw = outside(after, absent);
        if (raw < DistancePlies) {
          safe = true;
          continue;
        }
        const int plies = int(raw - DistancePlies) + 1;
        if (plies % 2 == 1) {
          safe = true;
          if (win < 0 || plies < win) win = plies;
        } else {
          loss = std::max(loss, plies);
        }
      }
      if (repeats) inside = unique_indices(children, inside);
      if (win >= 0) later(unsigned(win), i);
      if (!safe) {
        counter[side][i] = std::uint8_t(inside);
        if (inside == 0) later(unsigned(loss), i);
      }
    }
  }

  // Predecessor indices of the position `index` of `side`; `pushed` gets the
  // slot of a pawn that came two squares, -1 for any other move.
  int predecessors(int side, std::uint64_t index, std::uint64_t* list, int* pushed) {
    FramePosition p;
    position_of(e, index, p);
    p.white_to_move = side == 0;
    FrameBoard b;
    set_board(e, p, b);
    const bool mover = side != 0;  // the side that moved into this position
    b.white_to_move = mover;
    int n = 0;
    for (int i = 0; i < b.count; ++i) {
      if (b.white[i] != mover) continue;
      std::uint64_t from = unmove_sources(b, i);
      const int at = b.square[i];
      const bool fixed = fold_fixed(b, i);
      while (from) {
        const int sq = __builtin_ctzll(from);
        pushed[n] = b.kind[i] == Pawn && (sq - at == 16 || at - sq == 16) ? i : -1;
        if (fixed) {
          list[n++] = index + std::uint64_t(sq - at) * weight[i];
        } else {
          b.square[i] = sq;
          list[n++] = index_of(e, frame_of(b));
          b.square[i] = at;
        }
        from &= from - 1;
      }
    }
    return may_repeat(e, b) ? unique_indices(list, n) : n;
  }
};

enum class Outcome { Made, Failed, TooLong };

template <class Raw>
Outcome generate_as(const Ending& e, const Known& known, int threads, Values& out,
                    GenerationStats& stats, std::string& error, unsigned max_plies) {
  Generation<Raw> g{e, out, {}, {}, {}, {}, {}};
  g.set_weights();
  for (const Ending& s : successors(e)) {
    const auto it = known.find(s.name);
    if (it == known.end()) {
      error = std::string(e.name) + ": needs " + s.name + " first";
      return Outcome::Failed;
    }
    g.successors.emplace_back(s.name, it->second.get());
  }
  for (int side = 0; side < 2; ++side) {
    out.side[side] = RawValues{};
    entries<Raw>(out.side[side]).assign(std::size_t(e.size), DistanceNone);
    g.counter[side].assign(std::size_t(e.size), CannotLose);
  }
  stats = GenerationStats{};
  stats.bytes = 2 * (sizeof(Raw) + 1) * e.size;

  // 1. First pass, split over the threads; each collects its own outside results.
  threads = std::max(1, threads);
  for (int side = 0; side < 2; ++side) {
    std::vector<std::vector<std::vector<std::uint32_t>>> found(static_cast<std::size_t>(threads));
    std::vector<std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>> passing(
        static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    std::vector<std::string> missing(static_cast<std::size_t>(threads));
    const std::uint64_t step = (e.size + std::uint64_t(threads) - 1) / std::uint64_t(threads);
    for (int t = 0; t < threads; ++t) {
      const std::uint64_t from = std::min(e.size, step * std::uint64_t(t));
      const std::uint64_t to = std::min(e.size, from + step);
      // Threads share the arrays; each writes only its own range.
      pool.emplace_back([&, t, from, to] {
        g.first_pass(side, from, to, found[std::size_t(t)], passing[std::size_t(t)],
                     missing[std::size_t(t)]);
      });
    }
    for (auto& th : pool) th.join();
    for (const std::string& m : missing)
      if (!m.empty()) g.missing = m;
    for (auto& f : found) {
      for (std::size_t plies = 0; plies < f.size(); ++plies)
        for (std::uint32_t i : f[plies]) g.schedule(side, unsigned(plies), i);
      std::vector<std::vector<std::uint32_t>>().swap(f);  // not twice in memory
    }
    auto& mine = g.passing[side];
    for (auto& f : passing) {
      if (mine.size() < f.size()) mine.resize(f.size());
      for (std::size_t plies = 0; plies < f.size(); ++plies)
        mine[plies].insert(mine[plies].end(), f[plies].begin(), f[plies].end());
    }
  }
  if (!g.missing.empty()) {
    error = std::string(e.name) + ": no table for " + g.missing;
    return Outcome::Failed;
  }

  // 2. Level by level in plies: a position lost in L makes its predecessors
  // won in L + 1; a position won in L takes one move from its predecessors'
  // counters, and one whose counter runs out is lost.
  std::vector<std::uint32_t> current[2], next[2];
  for (unsigned level = 0;; ++level) {
    bool pending = false;
    for (int side = 0; side < 2; ++side) {
      auto& b = g.bucket[side];
      if (level < b.size()) {
        std::vector<Raw>& state = entries<Raw>(out.side[side]);
        for (std::uint32_t i : b[level])
          if (state[i] == DistanceDraw) {
            state[i] = Raw(DistancePlies + level);
            current[side].push_back(i);
          }
        std::vector<std::uint32_t>().swap(b[level]);
      }
      if (level + 1 < b.size() || level + 1 < g.passing[side].size()) pending = true;
    }
    if (current[0].empty() && current[1].empty() && !pending) break;
    if (level + 1 > max_plies) return Outcome::TooLong;
    for (int side = 0; side < 2; ++side) {
      const int other = 1 - side;
      std::vector<Raw>& state = entries<Raw>(out.side[other]);
      std::vector<std::uint8_t>& counter = g.counter[other];
      // The level's positions are shared out to the threads; an entry is
      // claimed by exchanging its state or by taking its counter to zero, so
      // each is resolved by one thread.
      struct Share {
        std::vector<std::uint32_t> next;
        std::vector<std::pair<unsigned, std::uint32_t>> later;
        std::string absent;
      };
      const std::vector<std::uint32_t>& work = current[side];
      const int parts = work.size() < 65536 ? 1 : threads;
      std::vector<Share> shares(static_cast<std::size_t>(parts));
      // One more of the position j's moves leads to a win for the side to
      // move there; the last one makes j lost.
      auto take_move = [&](std::uint64_t j, Share& mine) {
        std::atomic_ref<Raw> entry(state[j]);
        std::atomic_ref<std::uint8_t> moves(counter[j]);
        if (moves.load(std::memory_order_relaxed) == CannotLose ||
            moves.fetch_sub(1, std::memory_order_relaxed) != 1)
          return;
        FramePosition p;
        position_of(e, j, p);
        p.white_to_move = other == 0;
        FrameBoard b;
        set_board(e, p, b);
        const unsigned plies =
            unsigned(std::max(int(level), g.outside_loss(b, mine.absent) - 1)) + 1;
        if (plies == level + 1) {
          entry.store(Raw(DistancePlies + plies), std::memory_order_relaxed);
          mine.next.push_back(std::uint32_t(j));
        } else {
          mine.later.emplace_back(plies, std::uint32_t(j));
        }
      };
      auto run = [&](int part) {
        Share& mine = shares[std::size_t(part)];
        std::uint64_t list[MaxFrameMoves * 2];
        int pushed[MaxFrameMoves * 2];
        const std::size_t from = work.size() * std::size_t(part) / std::size_t(parts);
        const std::size_t to = work.size() * std::size_t(part + 1) / std::size_t(parts);
        for (std::size_t w = from; w < to; ++w) {
          const int n = g.predecessors(side, work[w], list, pushed);
          for (int k = 0; k < n; ++k) {
            const std::uint64_t j = list[k];
            std::atomic_ref<Raw> entry(state[j]);
            if (entry.load(std::memory_order_relaxed) != DistanceDraw) continue;
            if (pushed[k] >= 0) {
              // the push may have given an en-passant capture
              const auto r = g.passant_after(other, j, pushed[k], mine.absent);
              if (r.any && level % 2 == 0) {
                if (r.win >= 0 || r.draw) continue;  // a capture saves the position
                if (unsigned(r.loss) > level) {
                  mine.later.emplace_back(unsigned(r.loss) + 1, std::uint32_t(j));
                  continue;
                }
              } else if (r.any && r.win >= 0 && unsigned(r.win) <= level) {
                continue;  // taken off when the capture's win came
              }
            }
            if (level % 2 == 0) {
              Raw unresolved = DistanceDraw;
              if (entry.compare_exchange_strong(unresolved, Raw(DistancePlies + level + 1),
                                                std::memory_order_relaxed))
                mine.next.push_back(std::uint32_t(j));
              continue;
            }
            take_move(j, mine);
          }
        }
      };
      if (parts == 1) {
        run(0);
      } else {
        std::vector<std::thread> pool;
        for (int part = 0; part < parts; ++part) pool.emplace_back(run, part);
        for (auto& t : pool) t.join();
      }
      // Double pushes whose en-passant captures win now, unless the
      // position the push makes was won sooner.
      if (level < g.passing[other].size()) {
        const std::vector<Raw>& made = entries<Raw>(out.side[side]);
        for (const auto& [j, x] : g.passing[other][level]) {
          const unsigned raw = made[x];
          const bool sooner =
              raw >= DistancePlies && (raw - DistancePlies) % 2 == 1 && raw - DistancePlies < level;
          if (!sooner && state[j] == DistanceDraw) take_move(j, shares[0]);
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(g.passing[other][level]);
      }
      for (Share& share : shares) {
        next[other].insert(next[other].end(), share.next.begin(), share.next.end());
        for (const auto& [plies, j] : share.later) g.schedule(other, plies, j);
        if (!share.absent.empty()) g.missing = share.absent;
      }
    }
    for (int side = 0; side < 2; ++side) {
      current[side].swap(next[side]);
      next[side].clear();
    }
  }

  if (!g.missing.empty()) {
    error = std::string(e.name) + ": no table for " + g.missing;
    return Outcome::Failed;
  }
  for (int side = 0; side < 2; ++side) {
    for (const Raw raw : entries<Raw>(out.side[side])) {
      if (raw == DistanceNone) continue;
      ++stats.legal[side];
      if (raw == DistanceDraw) {
        ++stats.drawn[side];
        continue;
      }
      const unsigned plies = raw - DistancePlies;
      (plies % 2 ? stats.won : stats.lost)[side]++;
      stats.longest[side] = std::max(stats.longest[side], (plies + 1) / 2);
    }
  }
  return Outcome::Made;
}

}  // namespace

bool generate(const Ending& e, const Known& known, int threads, Values& out, GenerationStats& stats,
              std::string& error, unsigned narrow_plies) {
  init_rules();
  narrow_plies = std::min(narrow_plies, MaxNarrowPlies);
  Outcome made = generate_as<std::uint8_t>(e, known, threads, out, stats, error, narrow_plies);
  if (made == Outcome::TooLong) {
    out = Values{};  // the byte values go before the wider ones are made
    made = generate_as<std::uint16_t>(e, known, threads, out, stats, error, MaxWidePlies);
  }
  if (made == Outcome::TooLong)
    error = std::string(e.name) + ": a mate longer than the format holds";
  return made == Outcome::Made;
}

}  // namespace tesso::gen
