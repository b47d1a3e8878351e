// What every node search shares: the side constants, the calls into the board,
// picker, evaluation and table code, the entry checks, the null move, history
// and killers. Internal to the search sources.
#pragma once

#include "base/settings.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/quiet_checks.h"
#include "board/see.h"
#include "board/tables.h"
#include "board/validity.h"
#include "eval/evaluate.h"
#include "search/search.h"
#include "search/tt.h"

namespace vornath {

// Mirrored constants and per-side accessors of the side to move.
template <bool White>
struct Side {
  static constexpr int Own = White ? WhiteAll : BlackAll;
  static constexpr int Their = White ? BlackAll : WhiteAll;
  static constexpr int Pawn = White ? WP : BP;
  static constexpr int King = White ? WK : BK;
  static constexpr int TheirPawn = White ? BP : WP;
  static constexpr int TheirKnight = White ? BN : WN;
  static constexpr int TheirLightBishop = White ? BBL : WBL;
  static constexpr int TheirDarkBishop = White ? BBD : WBD;
  static constexpr int TheirRook = White ? BR : WR;
  static constexpr int TheirKing = White ? BK : WK;
  // Null-move permission bit of material_flags.
  static constexpr u8 NullBit = White ? 2 : 1;

  // Checkers of our king / of theirs in a record.
  static Bitboard our_checkers(const PlyState* s) {
    return White ? s->white_checkers : s->black_checkers;
  }
  static Bitboard their_checkers(const PlyState* s) {
    return White ? s->black_checkers : s->white_checkers;
  }
  static Bitboard our_attacks(const PlyState* s) {
    return White ? s->white_attacks : s->black_attacks;
  }
  // Squares holding the only piece between one of our sliders and their king.
  static Bitboard our_xray(const PlyState* s) { return White ? s->white_xray : s->black_xray; }
  // Rank counted from our side (0 = our first rank).
  static constexpr int rank(int sq) { return White ? rank_of(sq) : 7 - rank_of(sq); }
  // No enemy pawn in front of `sq` on its file or the adjacent files.
  static bool passed(const Position& pos, int sq) {
    return ((White ? PassedMaskWhite[sq] : PassedMaskBlack[sq]) & pos.bitboards[TheirPawn]) == 0;
  }
  // We own something besides king and pawns.
  static bool has_pieces(const Position& pos) {
    return (pos.bitboards[Own] ^ pos.bitboards[King] ^ pos.bitboards[Pawn]) != 0;
  }
};

// ---- Calls into the board and the evaluation ----

// The search's makes count the node. The child's table bucket is fetched
// while the child is evaluated.
template <bool White>
inline void make_side(Position& pos, Move m) {
  if constexpr (White)
    make_white(pos, m & 0x7fff);
  else
    make_black(pos, m & 0x7fff);
  __builtin_prefetch(hash_bucket(pos.cur->key));
}
template <bool White>
inline void unmake_side(Position& pos, Move m) {
  if constexpr (White)
    unmake_white(pos, m & 0x7fff);
  else
    unmake_black(pos, m & 0x7fff);
}

inline void evaluate_child(Position& pos, int low, int high, Move m, int depth) {
  evaluate(pos, low, high, u16(m & 0x7fff), depth);
}

// ---- Small shared rules ----

inline bool stopped(const Position& pos) { return load_relaxed(pos.stop) != 0; }

inline int stand_pat(const PlyState* s) { return s->eval + 4 + int(s->material & 0xff) / 4; }

inline int floor_log2(unsigned x) { return msb(x); }

// Capture classes of a generator score (victim worth more, equal, king capture).
inline bool capture_class(Move entry) { return (entry & 0x300000) != 0; }

inline bool check_marked(Move m) { return (m & CheckFlag) != 0; }
inline bool kind_plain_or_castle(Move m) { return move_kind(m) <= KindCastle; }

// A move is quiet when the record it produced captured nothing and it is
// neither en passant nor a promotion.
inline bool quiet_after(const PlyState* child, Move m) {
  return child->captured == 0 && move_kind(m) != KindEnPassant && !is_promotion(m);
}
// The same test before the move is made (a Chess960 castling lands on its own rook).
inline bool quiet_before(const Position& pos, Move m) {
  return (pos.board[move_to(m)] == Empty || move_kind(m) == KindCastle) &&
         move_kind(m) != KindEnPassant && !is_promotion(m);
}

inline int gain_of(const Position& pos, Move m) {
  return gain_at(pos.thread_index, pos.board[move_from(m)], int(m & 0xfff));
}

// History entries are unsigned 16-bit counters (up to 0xFF00).
inline u16& history_entry(const Position& pos, int piece, int to) {
  return reinterpret_cast<u16&>(history_at(pos.thread_index, piece, to));
}

// The bonus and killers after a quiet move failed high, the decrease after
// one failed low. The move is unmade, so its piece stands on the from-square.
inline void history_increase(Position& pos, Move m, int depth) {
  u16& h = history_entry(pos, pos.board[move_from(m)], move_to(m));
  h = u16(h + ((0xFF00 - int(h)) * depth) / 256);
}
inline void killers_update(Position& pos, Move m) {
  PlyState* s = pos.cur;
  u16 id = u16(m & 0x7fff);
  if ((s->killer1 & 0x7fff) != id) {
    s->killer2 = s->killer1;
    s->killer1 = id;
  }
}
inline void history_decrease(Position& pos, Move m, int depth) {
  u16& h = history_entry(pos, pos.board[move_from(m)], move_to(m));
  h = u16(h - (int(h) * depth) / 256);
}

// A move that walks straight back along our previous move onto an empty
// square is not searched while the bound says we need a positive result.
inline bool reverse_move(const Position& pos, Move m) {
  const PlyState* s = pos.cur;
  if (s->reversible < 2) return false;
  u16 prev = (s - 1)->move;
  return move_from(m) == move_to(prev) && move_to(m) == move_from(prev) &&
         pos.board[move_to(m)] == Empty;
}

// The current key met again at an even distance of 4 or more plies.
inline bool repeated(const Position& pos) {
  const PlyState* s = pos.cur;
  int rev = s->reversible;
  if (rev < 4) return false;
  i64 top = i64(pos.key_count);
  u64 key = s->key;
  for (int d = 4; d <= rev; d += 2) {
    if (top - d < 0) break;
    if (pos.key_history[top - d] == key) return true;
  }
  return false;
}

// Fifty-move rule for a side in check at exactly 100 reversible plies: mated or drawn.
template <bool White>
inline int fifty_mate_test(Position& pos) {
  return is_mated<White>(pos);
}

// ---- Transposition-table slots ----

inline HashEntry* bucket_of(u64 key) { return hash_bucket(key); }
inline void refresh_age(HashEntry& e, const Position& pos) { hash_refresh(e, pos.cur->tt_age); }

// ---- Table stores with the node's height and generation ----

inline void store_lower(const Position& pos, u64 key, Move m, int depth, int value, int extra) {
  HashStoreLower(key, m, depth, value, extra, pos.height, pos.cur->tt_age);
}
inline void store_upper(const Position& pos, u64 key, int depth, int value, int extra) {
  HashStoreUpper(key, depth, value, extra, pos.height, pos.cur->tt_age);
}
inline void store_lower_all(const Position& pos, u64 key, Move m, int depth, int value) {
  HashStoreLowerALL(key, m, depth, value, pos.height, pos.cur->tt_age);
}
inline void store_upper_cut(const Position& pos, u64 key, int depth, int value) {
  HashStoreUpperCUT(key, depth, value, pos.height, pos.cur->tt_age);
}
inline void store_exact(const Position& pos, u64 key, Move m, int depth, int value, int flags) {
  HashStoreExact(key, m, depth, value, flags, pos.height, pos.cur->tt_age);
}

// ---- Null move ----

// Pushes a record for the side to move passing.
template <bool White>
inline void make_null(Position& pos) {
  count_node(pos);
  PlyState* s = pos.cur;
  s->material_flags_saved = s->material_flags;
  PlyState* n = s + 1;
  // key through the x-ray sets; the checker sets too (both empty: we are not in check).
  for (int i = 0; i < 8; ++i) reinterpret_cast<u64*>(n)[i] = reinterpret_cast<const u64*>(s)[i];
  n->white_checkers = s->white_checkers;
  n->black_checkers = s->black_checkers;
  n->key ^= ZobristWhiteToMove;
  n->reversible = u8(s->reversible + 1);
  if (n->ep_square != 0) {
    n->key ^= ZobristEp[n->ep_square & 7];
    n->ep_square = 0;
  }
  n->eval = -s->eval - 4 - int(s->material & 0xff) / 4;
  n->positional = s->positional;
  n->eval_stage = s->eval_stage;
  n->eval_complete = 0;
  n->material_flags = u8(s->material_flags & ~3);
  n->move = 0;
  pos.white_to_move ^= 1;
  pos.height++;
  pos.cur = n;
  pos.key_count++;
  pos.key_history[pos.key_count] = n->key;
}

// Pops the null record and restores the null-move bits.
inline void unmake_null(Position& pos) {
  pos.cur--;
  pos.height--;
  pos.white_to_move ^= 1;
  pos.key_count--;
  pos.cur->material_flags = pos.cur->material_flags_saved;
}

// Null-move reduction: 8..11 half plies.
inline int null_reduction(int eval, int beta) {
  int over = eval - beta;
  return 8 + (over < 96 ? over : 96) / 32;
}

// ---- Probe of the ALL, CUT and exclusion nodes ----

enum class ZwKind { All, Cut, Exclude };

// The exclusion searches keep their entries apart from the real node's.
template <bool White>
inline u64 exclusion_key(u64 key, Move excluded) {
  return key ^ ZobristPiece[Side<White>::King][move_from(excluded)] ^
         ZobristPiece[Side<White>::TheirKing][move_to(excluded)];
}

// Scans the bucket of `key`: returns true with *value when a bound (or a
// no-legal-move mark) ends the node; leaves the hash move in *hash_move and in
// the hash-move slot of the next record.
template <bool White, ZwKind Kind, bool InCheck>
inline bool probe_zero_window(Position& pos, u64 key, int beta, int depth, Move* hash_move,
                              int* value) {
  PlyState* st = pos.cur;
  HashEntry* b = bucket_of(key);
  const u32 check = u32(key >> 32);
  const bool null_ok = (st->material_flags & Side<White>::NullBit) != 0;
  int hash_depth = 0;
  Move hm = 0;
  for (int i = 0; i < 4; ++i) {
    HashSlot e = hash_read(b[i]);
    if (e.check != check) continue;
    if (Kind != ZwKind::Exclude && (e.flags & NoLegalMoves)) {
      *value = InCheck ? mated_score(pos.height) : 0;
      return true;
    }
    if (e.move != 0 && e.lower_depth > hash_depth) {
      hm = e.move;
      hash_depth = e.lower_depth;
    }
    if (e.lower_depth != 0 && e.lower_depth >= depth && e.lower_value >= beta) {
      bool ok = true;
      if (Kind == ZwKind::Cut && (e.flags & LowerFromALL)) ok = false;
      if (!InCheck && !null_ok && e.move == 0) ok = false;
      if (ok) {
        refresh_age(b[i], pos);
        (st + 1)->move = hm;
        *value = e.lower_value;
        return true;
      }
    }
    if (e.upper_depth != 0 && e.upper_depth >= depth && e.upper_value < beta) {
      if (!(Kind == ZwKind::All && (e.flags & UpperFromCUT))) {
        refresh_age(b[i], pos);
        (st + 1)->move = hm;
        *value = e.upper_value;
        return true;
      }
    }
  }
  (st + 1)->move = hm;
  *hash_move = hm;
  return false;
}

}  // namespace vornath
