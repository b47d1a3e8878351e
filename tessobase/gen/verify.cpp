/*
 * Checks finished tables by recomputing entries from their successors, with the engine's board
 * code generating the moves. verify_ending() loads the ending's distance and win/draw/loss tables
 * plus the distances of what it can turn into, then splits the index range into parts that run
 * Checker::check(). check() rebuilds a position from its index, plays its legal moves on one
 * reused engine board and compares the outcome of the children with the stored distance. The
 * counts of checked, faulty and skipped positions end up in the parent, and a single fault fails
 * the ending.
 */
#include "verify.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/tables.h"
#include "core/format.h"
#include "core/table.h"
#include "memory/slab.h"
#include "processes.h"

namespace tesso::gen {

namespace {

using vornath::Move;
using vornath::Position;

// Tables of one ending, by side to move (0 white, 1 black). wdl stays empty for successors, whose
// distances are all the check needs.
struct Tables {
  RawValues distance[2];
  std::vector<std::uint8_t> wdl[2];
};

bool load(const std::string& dir, const Ending& e, bool with_wdl, Tables& t, std::string& error) {
  for (int side = 0; side < 2; ++side)
    for (TableKind kind : {TableKind::Distance, TableKind::Wdl}) {
      if (kind == TableKind::Wdl && !with_wdl) continue;
      Table table;
      if (!open_table(dir + "/" + table_file_name(e.name, side, kind), table, error, &kind, side,
                      e.name))
        return false;
      const bool ok = kind == TableKind::Wdl ? read_all(table, t.wdl[side], error)
                                             : read_all(table, t.distance[side], error);
      // Closed before the result is tested, so a failed read does not leave the table open.
      close_table(table);
      if (!ok) return false;
    }
  return true;
}

constexpr std::uint64_t DarkSquares = 0xaa55aa55aa55aa55ULL;

// The engine codes bishops by square colour, so a bishop needs its square as well as its kind.
// Black codes are the white ones plus 8.
int board_code(int kind, bool white, int sq) {
  int code = 0;
  switch (kind) {
    case Pawn:
      code = vornath::WP;
      break;
    case Knight:
      code = vornath::WN;
      break;
    case Bishop:
      code = (DarkSquares >> sq) & 1 ? vornath::WBD : vornath::WBL;
      break;
    case Rook:
      code = vornath::WR;
      break;
    case Queen:
      code = vornath::WQ;
      break;
  }
  return white ? code : code + 8;
}

std::string fen_of(const std::uint8_t* board, bool white_to_move) {
  static const char letters[] = ".PNKBBRQ.pnkbbrq";
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = board[8 * rank + file];
      if (!code) {
        ++empty;
        continue;
      }
      if (empty) fen += char('0' + empty), empty = 0;
      fen += letters[code];
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (white_to_move ? " w - - 0 1" : " b - - 0 1");
}

// Men of the side not to move that attack the king of the side to move.
int checker_count(const Position& pos, bool white_to_move) {
  using namespace vornath;
  const Bitboard* b = pos.bitboards;
  const int k = white_to_move ? pos.white_king : pos.black_king;
  const Bitboard occ = b[Occupied];
  const int p = white_to_move ? BP : WP, n = p + 1, bl = p + 3, bd = p + 4, r = p + 5, q = p + 6;
  // Pawn attacks are looked up from the king's square in the king's own colour: the squares a
  // white pawn there would attack are those from which a black pawn attacks it.
  const Bitboard by_pawn = white_to_move ? WhitePawnAttacks[k] : BlackPawnAttacks[k];
  const Bitboard all = (b[p] & by_pawn) | (b[n] & KnightAttacks[k]) |
                       ((b[r] | b[q]) & rook_attacks(k, occ)) |
                       ((b[bl] | b[bd] | b[q]) & bishop_attacks(k, occ));
  return __builtin_popcountll(all);
}

// State for checking one ending. check() reuses `pos` and `states`, so two checks must not run at
// once on one Checker; after a fork each process has its own copy. `dir` and `e` are references
// and must outlive it.
struct Checker {
  const std::string& dir;
  const Ending& e;
  Tables own;
  std::map<std::string, Tables> others;
  std::vector<vornath::PlyState> states;
  Position pos{};
  // unreachable: legal by the rules, but three checkers arise in no game,
  // so no search probes them and the engine's setup refuses them
  std::uint64_t checked = 0, faults = 0, unreachable = 0;

  Checker(const std::string& d, const Ending& ending)
      : dir(d), e(ending), states(vornath::StackSize) {}

  // `board` (null: none) is shown as a FEN; built only for the faults printed.
  void fault(int side, std::uint64_t index, const std::uint8_t* board, const char* what) {
    // Only the first ten faults are printed in each process, but all are counted.
    if (faults++ < 10)
      std::printf("  %s %s index %llu (%s): %s\n", e.name, side ? "b" : "w",
                  (unsigned long long)index, board ? fen_of(board, side == 0).c_str() : "", what);
  }

  // Raw distance of the position on the engine's board, for its side to move.
  bool child_value(unsigned& raw) {
    Men men{};
    men.white_king = pos.white_king;
    men.black_king = pos.black_king;
    men.white_to_move = pos.white_to_move != 0;
    vornath::Bitboard men_set = pos.bitboards[vornath::Occupied] & ~pos.bitboards[vornath::WK] &
                                ~pos.bitboards[vornath::BK];
    for (; men_set; men_set &= men_set - 1) {
      const int sq = __builtin_ctzll(men_set);
      const int code = pos.board[sq];
      if (men.count > MaxMen) return false;
      men.code[men.count] = std::uint8_t(code);
      men.square[men.count++] = std::uint8_t(sq);
    }
    // With only the kings left the position is a draw and is answered without a table.
    if (men.count == 0) {
      raw = DistanceDraw;
      return true;
    }
    Placement where;
    if (!locate(men, where)) return false;
    const Tables* t = nullptr;
    if (std::strcmp(where.ending.name, e.name) == 0) {
      t = &own;
    } else {
      // `others` holds the loaded successors; an ending not among them counts as having no value,
      // which check() reports as a fault.
      const auto it = others.find(where.ending.name);
      if (it == others.end()) return false;
      t = &it->second;
    }
    raw = t->distance[where.side][where.index];
    return true;
  }

  // Raw distance, for its side to move, of the position on the board when
  // it has an en-passant square: the best of its stored value (taken when it
  // has a move besides the captures) and what each en-passant capture gives.
  // False when a capture leads to a position without a value.
  bool passant_value(unsigned& raw) {
    using namespace vornath;
    // make leaves the attacks, checkers and pins to whoever moves next: the
    // move generation below needs them of this position
    compute_attacks(pos);
    Move list[MoveListSize];
    const bool white = pos.white_to_move;
    const bool in_check = white ? pos.cur->white_checkers : pos.cur->black_checkers;
    const Move* end = in_check ? gen_evasions(pos, list, ~0ULL)
                               : gen_ordinary(pos, gen_captures(pos, list, ~0ULL));
    int others = 0, best = -1;  // best: the side to move's plies, draw as -2
    bool captures = false, known = true;
    auto better = [](int a, int b) {  // is a better than b for the side to move?
      // Orders outcomes for the mover: odd plies are wins, even ones losses. A win in 3 ranks 997,
      // above a win in 5 at 995; a loss in 10 ranks -990, above a loss in 4 at -996; a draw is 0.
      // The order holds while plies stay below 1000.
      auto rank = [](int p) { return p == -2 ? 0 : p % 2 ? 1000 - p : -1000 + p; };
      return b == -1 || rank(a) > rank(b);
    };
    for (const Move* m = list; m < end; ++m) {
      const bool passant = move_kind(*m) == KindEnPassant;
      make(pos, *m);
      const bool bad = white ? king_attacked<true>(pos) : king_attacked<false>(pos);
      unsigned c = 0;
      // Only a legal en-passant capture needs its child's value; other moves are just counted, as
      // the stored value already covers them.
      const bool found = bad || !passant || child_value(c);
      unmake(pos, *m);
      if (bad) continue;
      if (!passant) {
        ++others;
        continue;
      }
      captures = true;
      if (!found || c == DistanceNone) {
        known = false;
        continue;
      }
      // The child's distance is from the opponent's view. One ply more gives the mover's and flips
      // the parity: a child lost in 2 is a win in 3.
      const int plies = c == DistanceDraw ? -2 : int(c - DistancePlies) + 1;
      if (better(plies, best)) best = plies;
    }
    if (!captures) return true;
    if (!known) return false;
    // Without another legal move the stored value describes a mate or stalemate that the capture
    // avoids, so it may compete only when such a move exists.
    if (others) {
      const int stored = raw == DistanceDraw ? -2 : int(raw - DistancePlies);
      if (better(stored, best)) best = stored;
    }
    raw = best == -2 ? DistanceDraw : unsigned(best) + DistancePlies;
    return true;
  }

  // The stages build on each other: distance against wdl, whether the index stands for a position,
  // legality, engine setup, then the moves. A wdl mismatch is reported without stopping, while any
  // later fault ends the check, so one entry adds at most two faults.
  void check(int side, std::uint64_t i) {
    const unsigned d = own.distance[side][i], w = own.wdl[side][i];
    const unsigned expected_wdl = d == DistanceNone         ? WdlNone
                                  : d == DistanceDraw       ? WdlDraw
                                  : (d - DistancePlies) % 2 ? WdlWin
                                                            : WdlLoss;
    if (w != expected_wdl) fault(side, i, nullptr, "wdl disagrees with distance");
    FramePosition p;
    position_of(e, i, p);
    p.white_to_move = side == 0;
    std::uint8_t board[64] = {};
    bool overlap = false;
    auto put = [&](int sq, int code) {
      if (board[sq]) overlap = true;
      board[sq] = std::uint8_t(code);
    };
    put(p.white_king, vornath::WK);
    put(p.black_king, vornath::BK);
    for (int m = 0; m < e.count; ++m)
      put(p.square[m], board_code(e.kind[m], e.white[m], p.square[m]));
    // Some indexes decode to overlapping men, or to a position whose own index is another one;
    // such entries must hold DistanceNone.
    if (overlap || index_of(e, p) != i) {
      if (d != DistanceNone)
        fault(side, i, nullptr, "an entry that stands for no position holds a value");
      return;
    }
    // Legality with the engine's attack test, before the FEN setup that would report it.
    std::memcpy(pos.board, board, 64);
    for (auto& b : pos.bitboards) b = 0;
    for (int sq = 0; sq < 64; ++sq)
      if (board[sq]) {
        pos.bitboards[board[sq]] |= 1ULL << sq;
        pos.bitboards[board[sq] < 8 ? vornath::WhiteAll : vornath::BlackAll] |= 1ULL << sq;
        pos.bitboards[vornath::Occupied] |= 1ULL << sq;
      }
    pos.white_king = std::uint8_t(p.white_king);
    pos.black_king = std::uint8_t(p.black_king);
    const bool illegal =
        side == 0 ? vornath::king_attacked<false>(pos) : vornath::king_attacked<true>(pos);
    if (illegal) {
      if (d != DistanceNone) fault(side, i, board, "an illegal position holds a value");
      return;
    }
    if (d == DistanceNone) return fault(side, i, board, "a legal position has no value");
    if (checker_count(pos, side == 0) > 2) {
      ++unreachable;
      return;
    }
    ++checked;
    // The engine's own setup of the derived fields and its legality test, on
    // a fresh state record: what a FEN setup does, without the text.
    pos.stack = states.data();
    std::memset(static_cast<void*>(pos.stack), 0, 2 * sizeof(vornath::PlyState));
    pos.cur = pos.stack;
    pos.white_to_move = side == 0;
    vornath::validate(pos);
    if (!vornath::PositionValid)
      return fault(side, i, board, "the engine does not take the position");

    Move list[vornath::MoveListSize];
    const bool in_check = side == 0 ? pos.cur->white_checkers : pos.cur->black_checkers;
    const Move* end = in_check
                          ? vornath::gen_evasions(pos, list, ~0ULL)
                          : vornath::gen_ordinary(pos, vornath::gen_captures(pos, list, ~0ULL));
    // Gathered from the children in the opponent's plies: shortest_loss is the mover's quickest
    // win, longest_win the longest defence. -1 means no such child.
    int moves = 0, shortest_loss = -1, longest_win = -1, shortest_win = -1;
    bool draw = false, unknown = false;
    for (const Move* m = list; m < end; ++m) {
      const bool white = pos.white_to_move;
      const int from = vornath::move_from(*m), to = vornath::move_to(*m);
      // no capture, no promotion: the child is in this table, its men where
      // they stand in the frame but the one moved
      const bool same_men = board[to] == 0 && vornath::move_kind(*m) == vornath::KindNormal;
      vornath::make(pos, *m);
      const bool bad =
          white ? vornath::king_attacked<true>(pos) : vornath::king_attacked<false>(pos);
      unsigned c = 0;
      bool found = bad;
      if (!bad && same_men) {
        // At most one man matches, as `from` held a single piece and `to` was empty. The child is
        // then read from the other side's distances, since the move has passed.
        FramePosition q = p;
        if (from == q.white_king)
          q.white_king = to;
        else if (from == q.black_king)
          q.black_king = to;
        else
          for (int k = 0; k < e.count; ++k)
            if (q.square[k] == from) q.square[k] = to;
        c = own.distance[1 - side][index_of(e, q)];
        // a double push may leave the opponent an en-passant capture
        found = !pos.cur->ep_square || c == DistanceNone || passant_value(c);
      } else if (!bad) {
        found = child_value(c);
      }
      vornath::unmake(pos, *m);
      if (bad) continue;
      ++moves;
      if (!found || c == DistanceNone) {
        unknown = true;
        continue;
      }
      if (c == DistanceDraw) {
        draw = true;
        continue;
      }
      const int plies = int(c - DistancePlies);
      // An even child distance is a loss for the opponent, 0 being mate on the board, so the mover
      // wins.
      if (plies % 2 == 0) {
        if (shortest_loss < 0 || plies < shortest_loss) shortest_loss = plies;
      } else {
        longest_win = std::max(longest_win, plies);
        if (shortest_win < 0 || plies < shortest_win) shortest_win = plies;
      }
    }
    if (unknown) return fault(side, i, board, "a move leads to a position without a value");
    if (moves == 0) {
      // DistancePlies is the raw value of 0 plies, mated on the spot.
      if (in_check ? d != DistancePlies : d != DistanceDraw)
        fault(side, i, board, in_check ? "mate not scored as mated now" : "stalemate not a draw");
      return;
    }
    if (d == DistanceDraw) {
      if (shortest_loss >= 0)
        fault(side, i, board, "a draw with a winning move");
      else if (!draw)
        fault(side, i, board, "a draw without a drawing move");
      return;
    }
    const int plies = int(d - DistancePlies);
    if (plies % 2 == 1) {
      // A win in 3 needs the quickest lost child at exactly 2. With no lost child shortest_loss is
      // -1 and cannot match, as plies - 1 is at least 0.
      if (shortest_loss != plies - 1)
        fault(side, i, board, "win: the quickest move to a loss is not one ply shorter");
      return;
    }
    if (plies == 0) return fault(side, i, board, "mated now, yet a legal move");
    if (shortest_loss >= 0 || draw)
      return fault(side, i, board, "loss with a move that does not lose");
    // Every child is a win for the opponent here; a loss in 4 needs the longest of them to be 3.
    if (longest_win != plies - 1)
      fault(side, i, board, "loss: the longest resistance is not one ply shorter");
  }
};

}  // namespace

// `sides` is a bit mask, 1 for white to move and 2 for black. Tables are loaded before the work is
// split, so forked parts share them.
bool verify_ending(const std::string& dir, const Ending& e, int sides, int processes) {
  // Built once per process, on the first call and ahead of the fork below, so the children inherit
  // the engine's tables.
  static const bool tables_built = [] {
    vornath::init_slab(vornath::SlabMegabytes);
    vornath::init_capture_order();
    return true;
  }();
  (void)tables_built;
  auto c = std::make_unique<Checker>(dir, e);
  std::string error;
  bool ok = load(dir, e, true, c->own, error);
  for (const Ending& s : successors(e)) {
    if (!ok) break;
    ok = load(dir, s, false, c->others[s.name], error);
  }
  if (!ok) {
    std::printf("%s verify: cannot read the tables: %s\n", e.name, error.c_str());
    return false;
  }
  // The engine's position setup keeps global state, so the work is split
  // over processes, not threads, where the system can fork them.
  const std::uint64_t total = 2 * e.size;
  // The range covers both sides in turn: with e.size 1000, k = 1234 is side 1, index 234.
  auto run = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t k = from; k < to; ++k) {
      const int side = int(k / e.size);
      if (sides & (1 << side)) c->check(side, k % e.size);
    }
  };
  // Caps the number of parts by the work there is: a total of 200000 allows at most 200000 / 65536
  // + 1 = 4.
  processes =
      int(std::min<std::uint64_t>(std::uint64_t(std::max(1, processes)), total / 65536 + 1));
  run_in_processes(
      processes, total, run,
      [&] {
        // The order must match run_in_processes(), which reports a lost part as one fault in the
        // middle count.
        return PartCounts{c->checked, c->faults, c->unreachable};
      },
      [&](const PartCounts& n) {
        c->checked += n[0];
        c->faults += n[1];
        c->unreachable += n[2];
      });
  const std::string skipped =
      c->unreachable ? " (" + std::to_string(c->unreachable) + " with three checkers skipped)" : "";
  std::printf("%s verify: %llu positions%s, %s\n", e.name, (unsigned long long)c->checked,
              skipped.c_str(),
              c->faults ? (std::to_string(c->faults) + " faults").c_str() : "all entries hold");
  std::fflush(stdout);
  return c->faults == 0;
}

// Without named endings, an ending is listed if its white-to-move distance file exists; should
// another file it needs be absent, load() fails and the ending counts as not verified.
bool verify_directory(const std::string& dir, const std::vector<Ending>& endings, int threads) {
  std::vector<Ending> list = endings;
  if (list.empty()) {
    for (const Ending& e : all_endings(3, 5))
      if (std::filesystem::exists(dir + "/" + table_file_name(e.name, 0, TableKind::Distance)))
        list.push_back(e);
  }
  if (list.empty()) {
    std::printf("verify: no tables in %s\n", dir.c_str());
    return false;
  }
  bool ok = true;
  // verify_ending() stands before `&& ok` so that later endings are still checked after a failure.
  for (const Ending& e : list) ok = verify_ending(dir, e, 3, threads) && ok;
  std::printf("verify: %s\n", ok ? "every table holds" : "FAULTS FOUND");
  return ok;
}

}  // namespace tesso::gen
