// Make and unmake: every field of the position updated incrementally.
#include "board/make.h"

#include <cstring>

#include "board/fen.h"
#include "board/tables.h"

namespace vornath {

namespace {

// The mirrored constants of one side.
template <bool White>
struct Side {
  static constexpr int Us = White ? WhiteAll : BlackAll;
  static constexpr int Them = White ? BlackAll : WhiteAll;
  static constexpr int Pawn = White ? WP : BP;
  static constexpr int Knight = White ? WN : BN;
  static constexpr int King = White ? WK : BK;
  static constexpr int LightBishop = White ? WBL : BBL;
  static constexpr int DarkBishop = White ? WBD : BBD;
  static constexpr int Rook = White ? WR : BR;
  static constexpr int Queen = White ? WQ : BQ;
  static constexpr int EnemyPawn = White ? BP : WP;
  static constexpr int BackRank = White ? 0 : 56;  // square of file a on the home rank
  // Rights bits are 1 and 2 for White's short and long castling, 4 and 8 for Black's.
  static constexpr u8 OwnRights = White ? 3 : 12;
};

inline u8& king_square(Position& pos, bool white) {
  return white ? pos.white_king : pos.black_king;
}

// Copies the carried part (key through captured) into the next record.
inline PlyState* push_state(Position& pos) {
  // There must be a spare record above the current one. Fields from white_attacks on are not
  // copied and hold whatever an earlier line left there, so compute_attacks has to run before they
  // are read.
  PlyState* next = pos.cur + 1;
  std::memcpy(next, pos.cur, offsetof(PlyState, white_attacks));
  pos.cur = next;
  return next;
}

// The piece a promotion kind creates on `to`; bishops follow the square colour.
template <bool White>
inline int promotion_piece(int kind, int to) {
  using S = Side<White>;
  // Only meaningful for promotion kinds, because the default branch turns every other value into a
  // queen.
  switch (kind) {
    case KindPromoN:
      return S::Knight;
    case KindPromoB:
      return (DarkSquares & square_bb(to)) ? S::DarkBishop : S::LightBishop;
    case KindPromoR:
      return S::Rook;
    default:
      return S::Queen;
  }
}

}  // namespace

// The move is written as king takes own rook: `from` is the king's square and `to` the rook's, not
// the king's destination. Which side is castled follows from comparing the two.
template <bool White>
void castle960(Position& pos, Move move) {
  using S = Side<White>;
  const int from = move_from(move), to = move_to(move);
  // 1. new record
  PlyState* st = push_state(pos);
  st->reversible = 0;
  st->captured = 0;
  st->move = u16(move);
  // 2. both own rights go
  const u8 old = st->castling, rights = u8(old & ~S::OwnRights);
  // `old ^ rights` is the set of rights lost. validate keys the full set, so both agree only while
  // the ZobristCastle entries of two sets XOR to the entry of their difference. With nothing lost
  // the index is 0, and that entry must be zero.
  st->key ^= ZobristCastle[old ^ rights];
  st->pawn_key ^= ZobristCastle[old ^ rights];
  st->castling = rights;
  st->key ^= ZobristWhiteToMove;
  if (st->ep_square) {
    st->key ^= ZobristEp[st->ep_square & 7];
    st->ep_square = 0;
  }
  // 3. lift king and rook both, so shared squares come out right
  pos.board[from] = 0;
  pos.board[to] = 0;
  pos.bitboards[S::King] ^= square_bb(from);
  pos.bitboards[S::Rook] ^= square_bb(to);
  pos.bitboards[S::Us] ^= square_bb(from) | square_bb(to);
  pos.white_to_move ^= 1;
  pos.height++;
  st->key ^= ZobristPiece[S::King][from] ^ ZobristPiece[S::Rook][to];
  st->pawn_key ^= ZobristPiece[S::King][from];
  st->psq -= pst_at(S::Rook, to) + pst_at(S::King, from);
  // 4. put them down on their castled squares
  const int king_to = S::BackRank + (to > from ? 6 : 2);
  const int rook_to = S::BackRank + (to > from ? 5 : 3);
  // With the king on f1 and rook on g1 the two swap: squares 5 and 6 are both empty by now, then 6
  // gets the king and 5 the rook. Moving one piece at a time would erase the other.
  pos.board[king_to] = S::King;
  pos.board[rook_to] = S::Rook;
  pos.bitboards[S::King] |= square_bb(king_to);
  pos.bitboards[S::Rook] |= square_bb(rook_to);
  pos.bitboards[S::Us] |= square_bb(king_to) | square_bb(rook_to);
  // A piece that castles onto its own square was XORed out in step 3 and comes back in here, so
  // its key contribution is unchanged.
  st->key ^= ZobristPiece[S::King][king_to] ^ ZobristPiece[S::Rook][rook_to];
  st->pawn_key ^= ZobristPiece[S::King][king_to];
  king_square(pos, White) = u8(king_to);
  st->psq += pst_at(S::King, king_to) + pst_at(S::Rook, rook_to);
  // 5.
  pos.bitboards[Occupied] = pos.bitboards[WhiteAll] | pos.bitboards[BlackAll];
  pos.key_history[++pos.key_count] = st->key;
}

// Clears both castled squares before refilling the original ones, because the two pairs may
// overlap. Keys, rights, material and piece-square sum need no work: they return when the record
// is popped.
template <bool White>
void uncastle960(Position& pos, Move move) {
  using S = Side<White>;
  const int from = move_from(move), to = move_to(move);
  const int king_to = S::BackRank + (to > from ? 6 : 2);
  const int rook_to = S::BackRank + (to > from ? 5 : 3);
  pos.white_to_move ^= 1;
  pos.height--;
  king_square(pos, White) = u8(from);
  pos.board[king_to] = 0;
  pos.board[rook_to] = 0;
  pos.bitboards[S::King] &= ~square_bb(king_to);
  pos.bitboards[S::Rook] &= ~square_bb(rook_to);
  pos.bitboards[S::Us] &= ~(square_bb(king_to) | square_bb(rook_to));
  pos.board[from] = S::King;
  pos.board[to] = S::Rook;
  pos.bitboards[S::King] |= square_bb(from);
  pos.bitboards[S::Rook] |= square_bb(to);
  pos.bitboards[S::Us] |= square_bb(from) | square_bb(to);
  pos.bitboards[Occupied] = pos.bitboards[WhiteAll] | pos.bitboards[BlackAll];
  pos.cur--;
  pos.key_count--;
}

// Plays a move for the side White names, which must be the side to move. Legality is not tested,
// so the mover's king may be left attacked. Board, bitboards and king squares change in place,
// while keys, sums and counters change in the new record, which is what lets do_unmake drop them.
template <bool White>
void do_make(Position& pos, Move move) {
  using S = Side<White>;
  const int from = move_from(move), to = move_to(move), kind = move_kind(move);
  // 1. Chess960 castling has its own routine
  if (kind == KindCastle && Chess960) {
    castle960<White>(pos, move);
    return;
  }
  // 2. new record
  PlyState* st = push_state(pos);
  st->reversible++;
  st->move = u16(move);
  // 3. castling rights
  const u8 old = st->castling;
  if (old) {
    // A mask applies to both squares, so a king or rook that leaves home and a rook captured at
    // home lose their rights alike. White's king leaving e1 with all rights gives 15 & 12 = 12,
    // and the lost set is 3.
    const u8 rights = old & CastleMask[from] & CastleMask[to];
    const u64 change = ZobristCastle[old ^ rights];
    st->key ^= change;
    st->pawn_key ^= change;
    st->castling = rights;
  }
  // 4. en passant square
  if (st->ep_square) {
    st->key ^= ZobristEp[st->ep_square & 7];
    st->ep_square = 0;
  }
  // 5. lift the piece
  const int p = pos.board[from];
  const Bitboard from_bb = square_bb(from), to_bb = square_bb(to);
  pos.board[from] = 0;
  pos.bitboards[S::Us] ^= from_bb;
  pos.bitboards[p] ^= from_bb;
  pos.bitboards[Occupied] ^= from_bb;
  st->psq += pst_at(p, to) - pst_at(p, from);
  // Must be read before step 7 overwrites `to`. For en passant it is 0, as the target square is
  // empty, and do_unmake recognises that case by the move kind instead.
  const int captured = pos.board[to];
  st->captured = u8(captured);
  const u64 step = ZobristPiece[p][from] ^ ZobristPiece[p][to];
  st->key ^= step ^ ZobristWhiteToMove;
  // The pawn key covers pawns, both kings and the castling rights, matching what validate builds.
  if (p == S::Pawn || p == S::King) st->pawn_key ^= step;
  pos.white_to_move ^= 1;
  pos.height++;
  if (p == S::King) king_square(pos, White) = u8(to);
  // 6. the captured piece, or the rook of a castling
  if (captured) {
    // Occupied keeps its bit on `to`, since the capturing piece now stands there.
    pos.bitboards[S::Them] ^= to_bb;
    pos.bitboards[captured] ^= to_bb;
    st->material -= MaterialDelta[captured];
    st->psq -= pst_at(captured, to);
    st->key ^= ZobristPiece[captured][to];
    if (captured == S::EnemyPawn) st->pawn_key ^= ZobristPiece[captured][to];
    st->reversible = 0;
  } else {
    pos.bitboards[Occupied] |= to_bb;
    if (kind == KindCastle) {
      st->reversible = 0;
      // King e1 to g1 is 4 to 6, so the rook goes from 7 to 5. Toward the a-file it goes from 0 to
      // 3, and Black adds 56 to each.
      const int rook_from = S::BackRank + (to > from ? 7 : 0);
      const int rook_to = S::BackRank + (to > from ? 5 : 3);
      const Bitboard rook_bb = square_bb(rook_from) | square_bb(rook_to);
      pos.board[rook_to] = S::Rook;
      pos.board[rook_from] = 0;
      pos.bitboards[S::Us] ^= rook_bb;
      pos.bitboards[S::Rook] ^= rook_bb;
      pos.bitboards[Occupied] ^= rook_bb;
      st->psq += pst_at(S::Rook, rook_to) - pst_at(S::Rook, rook_from);
      st->key ^= ZobristPiece[S::Rook][rook_from] ^ ZobristPiece[S::Rook][rook_to];
    }
  }
  // 7. put the piece down
  pos.board[to] = u8(p);
  pos.bitboards[S::Us] |= to_bb;
  pos.bitboards[p] |= to_bb;
  // 8. pawn specials
  if (p == S::Pawn) {
    st->reversible = 0;
    if (kind == KindEnPassant) {
      // Flipping bit 3 steps one rank toward the capturing pawn's origin for either colour: e5
      // takes d6 has `to` 43, and 43 ^ 8 = 35, d5.
      const int victim = to ^ 8;
      const Bitboard victim_bb = square_bb(victim);
      pos.board[victim] = 0;
      pos.bitboards[S::Them] ^= victim_bb;
      pos.bitboards[S::EnemyPawn] ^= victim_bb;
      pos.bitboards[Occupied] ^= victim_bb;
      st->material -= MaterialDelta[S::EnemyPawn];
      st->psq -= pst_at(S::EnemyPawn, victim);
      st->key ^= ZobristPiece[S::EnemyPawn][victim];
      st->pawn_key ^= ZobristPiece[S::EnemyPawn][victim];
    } else if (kind >= KindPromoN) {
      const int q = promotion_piece<White>(kind, to);
      // Tested before the new piece is added, otherwise its own bit would always set the mark. A
      // second piece of the same code is enough to set it here.
      if (pos.bitboards[q]) st->material |= 0x80000000u;
      pos.board[to] = u8(q);
      pos.bitboards[S::Pawn] ^= to_bb;
      pos.bitboards[q] |= to_bb;
      // Step 5 already moved the pawn to `to` in the sum and both keys, so the exchange from pawn
      // to new piece happens on that square.
      st->material += MaterialDelta[q] - MaterialDelta[S::Pawn];
      st->psq += pst_at(q, to) - pst_at(S::Pawn, to);
      st->key ^= ZobristPiece[q][to] ^ ZobristPiece[S::Pawn][to];
      st->pawn_key ^= ZobristPiece[S::Pawn][to];
    } else if ((from ^ to) == 16) {
      // the square behind counts only when an enemy pawn stands ready to take
      const Bitboard beside = ((to_bb >> 1) & ~FileH) | ((to_bb << 1) & ~FileA);
      if (pos.bitboards[S::EnemyPawn] & beside) {
        // For e2 to e4, (12 + 28) / 2 = 20, which is e3. parse_ep applies the same condition, so a
        // position reached by moves and one read from FEN get the same key.
        st->ep_square = u8((from + to) / 2);
        st->key ^= ZobristEp[to & 7];
      }
    }
  }
  // 9. repetition history
  pos.key_history[++pos.key_count] = st->key;
}

// Reverses do_make for the same move, which must be the last one made. Only the fields changed in
// place are repaired by hand; the rest come back with the previous record.
template <bool White>
void do_unmake(Position& pos, Move move) {
  using S = Side<White>;
  const int from = move_from(move), to = move_to(move), kind = move_kind(move);
  // 1. Chess960 castling
  if (kind == KindCastle && Chess960) {
    uncastle960<White>(pos, move);
    return;
  }
  // 2. the piece goes back
  const PlyState* st = pos.cur;
  const Bitboard from_bb = square_bb(from), to_bb = square_bb(to);
  pos.white_to_move ^= 1;
  pos.height--;
  int p = pos.board[to];
  // Relies on promotion kinds being numbered above castling and en passant. The promoted piece
  // leaves its own bitboard, and the rest of the routine treats the mover as a pawn.
  if (kind >= KindPromoN) {
    pos.bitboards[p] ^= to_bb;
    p = S::Pawn;
  }
  // Has to be taken from the current record, before step 5 pops it.
  const int captured = st->captured;
  pos.board[from] = u8(p);
  pos.board[to] = u8(captured);
  if (p == S::King) king_square(pos, White) = u8(from);
  // 3.
  pos.bitboards[S::Us] |= from_bb;
  pos.bitboards[p] |= from_bb;
  pos.bitboards[Occupied] |= from_bb;
  pos.bitboards[S::Us] &= ~to_bb;
  // Masking rather than XOR matters for promotions: the pawn's bit on `to` is already clear, and a
  // toggle would set it.
  pos.bitboards[p] &= ~to_bb;
  // 4. the captured piece, the castling rook or the pawn taken en passant
  if (captured) {
    pos.bitboards[S::Them] |= to_bb;
    pos.bitboards[captured] |= to_bb;
  } else {
    pos.bitboards[Occupied] &= ~to_bb;
    if (kind == KindCastle) {
      const int rook_from = S::BackRank + (to > from ? 7 : 0);
      const int rook_to = S::BackRank + (to > from ? 5 : 3);
      const Bitboard rook_bb = square_bb(rook_from) | square_bb(rook_to);
      pos.board[rook_from] = S::Rook;
      pos.board[rook_to] = 0;
      pos.bitboards[S::Us] ^= rook_bb;
      pos.bitboards[S::Rook] ^= rook_bb;
      pos.bitboards[Occupied] ^= rook_bb;
    } else if (kind == KindEnPassant) {
      const int victim = to ^ 8;
      const Bitboard victim_bb = square_bb(victim);
      pos.board[victim] = S::EnemyPawn;
      pos.bitboards[S::Them] |= victim_bb;
      pos.bitboards[S::EnemyPawn] |= victim_bb;
      pos.bitboards[Occupied] |= victim_bb;
    }
  }
  // 5. pop the record
  pos.cur--;
  pos.key_count--;
}

// Looks outward from the king's square: a piece of some kind attacks the king exactly when that
// kind, placed on the king's square, would reach it. It reads only bitboards and king squares, so
// it is valid right after a make, before compute_attacks.
template <bool White>
bool king_attacked(const Position& pos) {
  using S = Side<White>;
  const int k = White ? pos.white_king : pos.black_king;
  const Bitboard* bb = pos.bitboards;
  constexpr int Enemy = White ? 8 : 0;  // code offset of the enemy pieces
  // Squares a pawn of the king's own colour would attack from here are those an enemy pawn attacks
  // it from.
  const Bitboard pawn_sources = White ? WhitePawnAttacks[k] : BlackPawnAttacks[k];
  if (pawn_sources & bb[S::EnemyPawn]) return true;
  if (KnightAttacks[k] & bb[WN + Enemy]) return true;
  if (KingAttacks[k] & bb[WK + Enemy]) return true;
  const Bitboard occ = bb[Occupied];
  const Bitboard queens = bb[WQ + Enemy];
  if (bishop_attacks(k, occ) & (bb[WBL + Enemy] | bb[WBD + Enemy] | queens)) return true;
  return (rook_attacks(k, occ) & (bb[WR + Enemy] | queens)) != 0;
}

// The template bodies live in this source file, so both colours are instantiated here for other
// translation units to link against.
template void do_make<true>(Position&, Move);
template void do_make<false>(Position&, Move);
template void do_unmake<true>(Position&, Move);
template void do_unmake<false>(Position&, Move);
template void castle960<true>(Position&, Move);
template void castle960<false>(Position&, Move);
template void uncastle960<true>(Position&, Move);
template void uncastle960<false>(Position&, Move);
template bool king_attacked<true>(const Position&);
template bool king_attacked<false>(const Position&);

// The colour-specific makes count a node and trust the caller on the side to move; the general
// make below does not count and picks the side itself.
void make_white(Position& pos, Move move) {
  count_node(pos);
  do_make<true>(pos, move);
}
void make_black(Position& pos, Move move) {
  count_node(pos);
  do_make<false>(pos, move);
}
void make(Position& pos, Move move) {
  if (pos.white_to_move)
    do_make<true>(pos, move);
  else
    do_make<false>(pos, move);
}
void unmake_white(Position& pos, Move move) { do_unmake<true>(pos, move); }
void unmake_black(Position& pos, Move move) { do_unmake<false>(pos, move); }
// do_make flipped the side to move, hence the inverted choice.
void unmake(Position& pos, Move move) {
  // the side to move now is the one that did not make the move
  if (pos.white_to_move)
    do_unmake<false>(pos, move);
  else
    do_unmake<true>(pos, move);
}
// These skip the kind and Chess960 tests of do_make and count no node, so the caller must pass a
// king-takes-rook castling.
void castle960_white(Position& pos, Move move) { castle960<true>(pos, move); }
void castle960_black(Position& pos, Move move) { castle960<false>(pos, move); }
void uncastle960_white(Position& pos, Move move) { uncastle960<true>(pos, move); }
void uncastle960_black(Position& pos, Move move) { uncastle960<false>(pos, move); }

}  // namespace vornath
