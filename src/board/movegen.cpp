// Move generation: evasions, captures and ordinary moves, each in a fixed
// order with its ordering score; and the mate test.
#include "board/movegen.h"

#include "board/fen.h"
#include "board/make.h"
#include "board/tables.h"

namespace vornath {

// Indexed by piece codes, [attacker][victim], with the score in the upper 16 bits so that a move
// can be OR-ed into the lower half. The generators read it directly, so init_capture_order must
// run before they do.
u32 CaptureOrder[16][16];

// The score bands do not overlap between victims: the best capture of a pawn, 0xb010, stays below
// the worst capture of a knight, 0xb330, and so on up to the queen. Within a column the cheaper
// attacker scores higher and the king comes last. Moves to an empty square stay below every
// capture, and there the king scores highest.
void init_capture_order() {
  // Rows: attacker pawn, knight, bishop, rook, queen, king.
  // Columns: victim pawn, knight, bishop, rook, queen, empty square.
  static const u16 scores[6][6] = {
      {0xb010, 0xb820, 0xc020, 0xc820, 0xd020, 0x0600},
      {0xaf00, 0xb710, 0xbf10, 0xc720, 0xcf20, 0x0500},
      {0xae00, 0xb610, 0xbe10, 0xc620, 0xce20, 0x0400},
      {0xad00, 0xb500, 0xbd00, 0xc510, 0xcd20, 0x0300},
      {0xac00, 0xb400, 0xbc00, 0xc400, 0xcc10, 0x0200},
      {0xab30, 0xb330, 0xbb30, 0xc330, 0xcb30, 0x0700},
  };
  // Row or column of each piece kind 1..7; -1 for the king as a victim.
  static const int attacker_row[8] = {-1, 0, 1, 5, 2, 2, 3, 4};
  // Both bishop kinds, 4 and 5, share one row and one column. The generators rely on this when
  // they use the light bishop's row for either bishop.
  static const int victim_column[8] = {-1, 0, 1, -1, 2, 2, 3, 4};
  // Clearing first leaves 0 in the pairs the loop below skips, such as an own piece or a king as
  // the victim.
  for (auto& row : CaptureOrder)
    for (u32& v : row) v = 0;
  for (int attacker = 1; attacker < 16; attacker++) {
    const int row = attacker_row[kind_of(attacker)];
    // Codes 1 to 7 are White's pieces and 9 to 15 Black's, so 8 is no piece and gets no row.
    if (attacker == 8 || row < 0) continue;
    // Offset of the victim's colour, opposite to the attacker's. White pawn (1) takes black queen
    // (7 + 8 = 15) gives row 0, column 4: CaptureOrder[1][15] = 0xd020 << 16 = 0xd0200000.
    const int enemy = is_black(attacker) ? 0 : 8;
    for (int kind = 1; kind < 8; kind++) {
      const int column = victim_column[kind];
      if (column >= 0) CaptureOrder[attacker][kind + enemy] = u32(scores[row][column]) << 16;
    }
    // in evasion lists bit 15 marks an interposition, not a check
    CaptureOrder[attacker][Empty] = u32(scores[row][5]) << 16 | (row == 5 ? 0 : CheckFlag);
  }
}

namespace {

// Everything that depends on the side to move, fixed at compile time, so that one generator body
// serves both colours without testing the colour at run time.
template <bool White>
struct Side {
  static constexpr int Own = White ? 0 : 8;  // code offset of the own pieces
  static constexpr int Enemy = White ? 8 : 0;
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
  static constexpr int Up = White ? 8 : -8;
  static constexpr int BackRank = White ? 0 : 56;
  static constexpr Bitboard PromotionRank = White ? Rank8 : Rank1;
  // Pawns here promote on their next step: rank 7 for White, rank 2 for Black.
  static constexpr Bitboard SeventhRank = White ? Rank8 >> 8 : Rank1 << 8;
  // Where a single push from the starting rank lands, so a pawn arriving here may be able to go
  // one square further.
  static constexpr Bitboard ThirdRank = White ? Rank1 << 16 : Rank8 >> 16;
  static constexpr int RightKing = White ? CastleWK : CastleBK;
  static constexpr int RightQueen = White ? CastleWQ : CastleBQ;

  static Bitboard up(Bitboard b) { return White ? b << 8 : b >> 8; }
  // Captures towards the a-file and towards the h-file.
  static Bitboard capture_left(Bitboard pawns) {
    // The a-file is masked off first because the shift would otherwise wrap those pawns round to
    // the h-file. For White, e4 (28) goes to 35, d5; for Black, e5 (36) goes to 27, d4.
    return White ? (pawns & ~FileA) << 7 : (pawns & ~FileA) >> 9;
  }
  static Bitboard capture_right(Bitboard pawns) {
    return White ? (pawns & ~FileH) << 9 : (pawns & ~FileH) >> 7;
  }
  // Square offsets that match the two capture shifts. Subtracting one from a destination gives the
  // pawn's origin, so these must change together with the shifts.
  static constexpr int LeftStep = White ? 7 : -9;
  static constexpr int RightStep = White ? 9 : -7;
  // Squares from which an own pawn attacks sq.
  static Bitboard pawn_sources(int sq) {
    // Uses the other colour's table: a white pawn attacks sq from exactly those squares that a
    // black pawn on sq would attack.
    return White ? BlackPawnAttacks[sq] : WhitePawnAttacks[sq];
  }
  static int king(const Position& pos) { return White ? pos.white_king : pos.black_king; }
  static int enemy_king(const Position& pos) { return White ? pos.black_king : pos.white_king; }
  static Bitboard checkers(const PlyState* st) {
    return White ? st->white_checkers : st->black_checkers;
  }
  static Bitboard own_attacks(const PlyState* st) {
    return White ? st->white_attacks : st->black_attacks;
  }
  static Bitboard enemy_attacks(const PlyState* st) {
    return White ? st->black_attacks : st->white_attacks;
  }
};

// Places a 16-bit ordering score above the move and CheckFlag bits, so comparing whole list
// entries compares scores first.
constexpr u32 score(u32 s) { return s << 16; }

inline int bishop_code(int own, int to) {
  return (DarkSquares & square_bb(to)) ? WBD + own : WBL + own;
}

// The cast to u16 keeps just the low 16 bits of the history value before the shift, so nothing
// else reaches the entry.
inline u32 history_score(const Position& pos, int piece, int to) {
  return u32(u16(history_at(pos.thread_index, piece, to))) << 16;
}

// Squares from a to b, both included, on one rank.
inline Bitboard rank_span(int a, int b) {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  // The first mask keeps bits 0 to hi, the second bits lo to 63, and their overlap is the span.
  // For 4 and 6 that is bits 4, 5 and 6, or 0x70. Equal squares give a single bit.
  return (~0ULL >> (63 - hi)) & (~0ULL << lo);
}

}  // namespace

// Needs the side White names to be in check, since the first checker is taken with lsb, and needs
// the attack data of pos.cur to be up to date. Pinned pieces are not filtered out, so the moves
// still need a legality test after being made. The list ends with a 0 entry, and the returned
// pointer points at that entry, not past it.
template <bool White>
Move* gen_evasions(Position& pos, Move* list, Bitboard mask) {
  using S = Side<White>;
  const PlyState* st = pos.cur;
  const u8* board = pos.board;
  const Bitboard* bb = pos.bitboards;
  const int k = S::king(pos);
  const Bitboard checkers = S::checkers(st);
  const int c = lsb(checkers);

  // 1. king flight squares
  Bitboard flight = board[c] == S::EnemyPawn ? KingAttacks[k] : KingEvasion[k][c];
  // The attack map removes defended squares, so the king takes a checker or another piece only
  // where the enemy does not cover it.
  flight &= ~S::enemy_attacks(st) & ~bb[S::Us] & mask;
  const bool double_check = more_than_one(checkers);
  if (double_check) {
    const int c2 = lsb(checkers & (checkers - 1));
    // A second checker that is not a pawn restricts the flight squares further. A pawn has no line
    // running on through the king, so it removes nothing here.
    if (board[c2] != S::EnemyPawn) flight &= KingEvasion[k][c2];
  }
  for (Bitboard b = flight; b;) {
    const int to = pop_lsb(b);
    *list++ = CaptureOrder[S::King][board[to]] | make_move(k, to);
  }
  // One move of another piece cannot answer two checkers, so only the king moves above are listed.
  if (double_check) {
    *list = 0;
    return list;
  }

  // 2. capture or block the single checker
  const Bitboard targets = mask & Interpose[k][c];
  const Bitboard pawns = bb[S::Pawn];
  const Bitboard empty = ~bb[Occupied];
  if (targets & square_bb(c)) {
    const u32 victim = CaptureOrder[S::Pawn][board[c]];
    // from the lower-left, then the lower-right (as seen from the mover's side)
    const int sources[2] = {c - S::RightStep, c - S::LeftStep};
    for (int from : sources) {
      // The range test must come first: with c on an edge rank, from can fall off the board, and
      // square_bb would then shift by an invalid amount. The pawn_sources test rejects steps that
      // wrap round a side edge, such as a5 (32) - 9 = 23, which is h3.
      if (from < 0 || from > 63 || !(S::pawn_sources(c) & pawns & square_bb(from))) continue;
      // A pawn taking a rook and promoting to a queen scores 0xc820 + 0x2000 = 0xe820. The other
      // three promotions carry score 0 and so sort behind every scored evasion.
      if (S::PromotionRank & square_bb(c)) {
        *list++ = (victim + score(0x2000)) | make_move(from, c, KindPromoQ);
        *list++ = make_move(from, c, KindPromoN);
        *list++ = make_move(from, c, KindPromoR);
        *list++ = make_move(from, c, KindPromoB);
      } else {
        *list++ = victim | make_move(from, c);
      }
    }
  }
  const int ep = st->ep_square;
  // ep is the square passed over and 0 means none. The pawn to be taken stands one step behind it,
  // so this asks whether that pawn is the checker.
  if (ep && (targets & square_bb(ep - S::Up))) {
    const int sources[2] = {ep - S::RightStep, ep - S::LeftStep};
    // No range test is needed here: ep lies on the third or sixth rank, so both sources stay on
    // the board.
    for (int from : sources) {
      if (S::pawn_sources(ep) & pawns & square_bb(from))
        *list++ = CaptureOrder[S::Pawn][S::EnemyPawn] | make_move(from, ep, KindEnPassant);
    }
  }
  // The same value as the table's entry for a pawn moving to an empty square.
  const u32 push = score(0x0600) | CheckFlag;
  // Kept unmasked by the targets, because a double push may pass over a square that does not block
  // the check. If e4 blocks and e3 does not, e2-e4 is still found from the e3 bit.
  const Bitboard single = S::up(pawns) & empty;
  for (Bitboard b = single & targets; b;) {
    const int to = pop_lsb(b), from = to - S::Up;
    if (S::PromotionRank & square_bb(to)) {
      *list++ = push | make_move(from, to, KindPromoQ);
      *list++ = make_move(from, to, KindPromoN);
      *list++ = make_move(from, to, KindPromoR);
      *list++ = make_move(from, to, KindPromoB);
    } else {
      *list++ = push | make_move(from, to);
    }
  }
  for (Bitboard b = S::up(single & S::ThirdRank) & empty & targets; b;) {
    const int to = pop_lsb(b);
    *list++ = push | make_move(to - 2 * S::Up, to);
  }
  const Bitboard occ = bb[Occupied];
  for (Bitboard b = bb[S::Knight]; b;) {
    const int from = pop_lsb(b);
    for (Bitboard t = KnightAttacks[from] & targets; t;) {
      const int to = pop_lsb(t);
      *list++ = CaptureOrder[S::Knight][board[to]] | make_move(from, to);
    }
  }
  for (Bitboard b = bb[S::LightBishop] | bb[S::DarkBishop]; b;) {
    const int from = pop_lsb(b);
    // A slider's attack set is cut by the targets, so each entry either takes the checker or lands
    // on its line to the king.
    for (Bitboard t = bishop_attacks(from, occ) & targets; t;) {
      const int to = pop_lsb(t);
      *list++ = CaptureOrder[S::LightBishop][board[to]] | make_move(from, to);
    }
  }
  for (Bitboard b = bb[S::Rook]; b;) {
    const int from = pop_lsb(b);
    for (Bitboard t = rook_attacks(from, occ) & targets; t;) {
      const int to = pop_lsb(t);
      *list++ = CaptureOrder[S::Rook][board[to]] | make_move(from, to);
    }
  }
  for (Bitboard b = bb[S::Queen]; b;) {
    const int from = pop_lsb(b);
    for (Bitboard t = queen_attacks(from, occ) & targets; t;) {
      const int to = pop_lsb(t);
      *list++ = CaptureOrder[S::Queen][board[to]] | make_move(from, to);
    }
  }
  // 3.
  *list = 0;
  return list;
}

// Lists captures of the pieces in targets, together with en passant and queen promotions, which do
// not depend on targets when the pawn pushes. King captures and the early skip read the attack
// maps of pos.cur, so those must be current. As with evasions, pins are not checked and the
// returned pointer is the 0 terminator.
template <bool White>
Move* gen_captures(Position& pos, Move* list, Bitboard targets) {
  using S = Side<White>;
  const PlyState* st = pos.cur;
  const u8* board = pos.board;
  const Bitboard* bb = pos.bitboards;
  const Bitboard pawns = bb[S::Pawn];
  // Restricting to enemy pieces lets a caller pass a wider mask, and guarantees that board[to]
  // holds a victim in the loops below.
  targets &= bb[S::Them];

  // 1. en passant: the pawn on the h-side first
  const int ep = st->ep_square;
  if (ep) {
    const int sources[2] = {ep - S::LeftStep, ep - S::RightStep};
    for (int from : sources) {
      if (S::pawn_sources(ep) & pawns & square_bb(from))
        *list++ = score(0xb010) | make_move(from, ep, KindEnPassant);
    }
  }

  // 2. nothing of ours attacks a target: only promotions remain
  if (S::own_attacks(st) & targets) {
    // 3. pawns, knights, bishops, rooks, queens, king
    const Bitboard plain = targets & ~S::PromotionRank;
    for (Bitboard t = S::capture_left(pawns) & plain; t;) {
      const int to = pop_lsb(t);
      *list++ = CaptureOrder[S::Pawn][board[to]] | make_move(to - S::LeftStep, to);
    }
    for (Bitboard t = S::capture_right(pawns) & plain; t;) {
      const int to = pop_lsb(t);
      *list++ = CaptureOrder[S::Pawn][board[to]] | make_move(to - S::RightStep, to);
    }
    const Bitboard occ = bb[Occupied];
    for (Bitboard b = bb[S::Knight]; b;) {
      const int from = pop_lsb(b);
      for (Bitboard t = KnightAttacks[from] & targets; t;) {
        const int to = pop_lsb(t);
        *list++ = CaptureOrder[S::Knight][board[to]] | make_move(from, to);
      }
    }
    for (Bitboard b = bb[S::LightBishop] | bb[S::DarkBishop]; b;) {
      const int from = pop_lsb(b);
      for (Bitboard t = bishop_attacks(from, occ) & targets; t;) {
        const int to = pop_lsb(t);
        *list++ = CaptureOrder[S::LightBishop][board[to]] | make_move(from, to);
      }
    }
    for (Bitboard b = bb[S::Rook]; b;) {
      const int from = pop_lsb(b);
      for (Bitboard t = rook_attacks(from, occ) & targets; t;) {
        const int to = pop_lsb(t);
        *list++ = CaptureOrder[S::Rook][board[to]] | make_move(from, to);
      }
    }
    for (Bitboard b = bb[S::Queen]; b;) {
      const int from = pop_lsb(b);
      for (Bitboard t = queen_attacks(from, occ) & targets; t;) {
        const int to = pop_lsb(t);
        *list++ = CaptureOrder[S::Queen][board[to]] | make_move(from, to);
      }
    }
    const int k = S::king(pos);
    // Defended pieces are dropped at once, since taking one would leave the king attacked.
    for (Bitboard t = KingAttacks[k] & targets & ~S::enemy_attacks(st); t;) {
      const int to = pop_lsb(t);
      *list++ = CaptureOrder[S::King][board[to]] | make_move(k, to);
    }
  }

  // 4. queen promotions, and knight promotions that give check
  const Bitboard enemy_king = square_bb(S::enemy_king(pos));
  const Bitboard empty = ~bb[Occupied];
  // A queen promotion by pushing scores 0xd800, above the best plain capture at 0xd020. Capturing
  // adds 0x2800 to the victim's score: taking a rook gives 0xc820 + 0x2800 = 0xf020. The largest
  // sum, with a queen as victim, is 0xf820 and still fits in 16 bits.
  for (Bitboard b = pawns & S::SeventhRank; b;) {
    const int from = pop_lsb(b);
    const Bitboard from_bb = square_bb(from);
    const int to = from + S::Up;
    if (empty & square_bb(to)) {
      *list++ = score(0xd800) | make_move(from, to, KindPromoQ);
      if (KnightAttacks[to] & enemy_king) *list++ = score(0xc200) | make_move(from, to, KindPromoN);
    }
    if (S::capture_left(from_bb) & targets) {
      const int cap = from + S::LeftStep;
      const u32 victim = CaptureOrder[S::Pawn][board[cap]];
      *list++ = (victim + score(0x2800)) | make_move(from, cap, KindPromoQ);
      // gen_ordinary leaves out knight promotions that pass this same test, so a move listed here
      // is not repeated there.
      if (KnightAttacks[cap] & enemy_king)
        *list++ = (victim + score(0x1a00)) | make_move(from, cap, KindPromoN);
    }
    if (S::capture_right(from_bb) & targets) {
      const int cap = from + S::RightStep;
      const u32 victim = CaptureOrder[S::Pawn][board[cap]];
      *list++ = (victim + score(0x2800)) | make_move(from, cap, KindPromoQ);
      if (KnightAttacks[cap] & enemy_king)
        *list++ = (victim + score(0x1a00)) | make_move(from, cap, KindPromoN);
    }
  }
  // 5.
  *list = 0;
  return list;
}

// Lists the moves to empty squares, castling and the remaining under-promotions, scored by
// history. CheckFlag is set from the landing square alone, so discovered checks are not marked,
// nor are checks by castling or promotion. Pinned pieces still produce moves, and the attack maps
// must be current.
template <bool White>
Move* gen_ordinary(Position& pos, Move* list) {
  using S = Side<White>;
  const PlyState* st = pos.cur;
  const u8* board = pos.board;
  const Bitboard* bb = pos.bitboards;
  const Bitboard occ = bb[Occupied];
  const Bitboard empty = ~occ;
  const Bitboard enemy_attacks = S::enemy_attacks(st);
  const int k = S::king(pos);
  const int ek = S::enemy_king(pos);

  // 1. castling, king side first
  if (st->castling & (S::RightKing | S::RightQueen)) {
    // The ordinary branch tests the squares the king crosses and reaches but not its starting
    // square, so it relies on the king not being in check.
    if (!Chess960) {
      constexpr int R = S::BackRank;
      const Bitboard king_side = square_bb(R + 5) | square_bb(R + 6);
      if ((st->castling & S::RightKing) && !(occ & king_side) && !(enemy_attacks & king_side))
        *list++ = history_score(pos, S::King, R + 6) | make_move(R + 4, R + 6, KindCastle);
      // The b-file square must be empty for the rook to pass, but it may be attacked because the
      // king does not cross it. That is why the path and the safe squares differ.
      const Bitboard queen_path = square_bb(R + 1) | square_bb(R + 2) | square_bb(R + 3);
      const Bitboard queen_safe = square_bb(R + 2) | square_bb(R + 3);
      if ((st->castling & S::RightQueen) && !(occ & queen_path) && !(enemy_attacks & queen_safe))
        *list++ = history_score(pos, S::King, R + 2) | make_move(R + 4, R + 2, KindCastle);
    } else {
      const u8 rook_files[2] = {ShortRookFile, LongRookFile};
      const int rights[2] = {S::RightKing, S::RightQueen};
      for (int side = 0; side < 2; side++) {
        // A rook file above 7 names no square on the board, so that side is skipped before the
        // file is used as an index.
        if (!(st->castling & rights[side]) || rook_files[side] > 7) continue;
        const int rook = S::BackRank + rook_files[side];
        if (board[rook] != S::Rook) continue;
        const int king_to = S::BackRank + (side == 0 ? 6 : 2);
        const int rook_to = S::BackRank + (side == 0 ? 5 : 3);
        // King and rook may each stand in the other's way, so their own squares are removed from
        // the path. With the king on b1 and the rook on a1, the long side needs c1 and d1 empty.
        // The attack test uses the full king path, b1 and c1, and so includes the starting square.
        const Bitboard king_path = rank_span(k, king_to);
        const Bitboard path =
            (king_path | rank_span(rook, rook_to)) & ~square_bb(k) & ~square_bb(rook);
        if (!(path & occ) && !(king_path & enemy_attacks))
          *list++ = history_score(pos, S::King, rook) | make_move(k, rook, KindCastle);
      }
    }
  }

  // 2. pawn pushes from the second to the sixth rank
  const Bitboard pawns = bb[S::Pawn];
  const Bitboard pawn_checks = S::pawn_sources(ek);  // a pawn there attacks the king
  // Pawns one step from promotion are held back for step 4, so no push here lands on the last
  // rank.
  for (Bitboard t = S::up(pawns & ~S::SeventhRank) & empty; t;) {
    const int to = pop_lsb(t);
    // Landing on the third rank means the pawn came from its starting rank. The first square is
    // already known to be empty, so only the next one is tested.
    if ((S::ThirdRank & square_bb(to)) && (empty & square_bb(to + S::Up))) {
      const int to2 = to + S::Up;
      *list++ = history_score(pos, S::Pawn, to2) |
                ((pawn_checks & square_bb(to2)) ? CheckFlag : 0) | make_move(to - S::Up, to2);
    }
    *list++ = history_score(pos, S::Pawn, to) | ((pawn_checks & square_bb(to)) ? CheckFlag : 0) |
              make_move(to - S::Up, to);
  }

  // 3. queens, rooks, bishops, king, knights
  const Bitboard diagonal_checks = bishop_attacks(ek, occ);
  // Rays are cast outwards from the enemy king: a slider that lands on one of these squares
  // attacks the king along it. The occupancy is that of the board before the move.
  const Bitboard straight_checks = rook_attacks(ek, occ);
  for (Bitboard b = bb[S::Queen]; b;) {
    const int from = pop_lsb(b);
    for (Bitboard t = queen_attacks(from, occ) & empty; t;) {
      const int to = pop_lsb(t);
      const bool check = (diagonal_checks | straight_checks) & square_bb(to);
      *list++ = history_score(pos, S::Queen, to) | (check ? CheckFlag : 0) | make_move(from, to);
    }
  }
  for (Bitboard b = bb[S::Rook]; b;) {
    const int from = pop_lsb(b);
    for (Bitboard t = rook_attacks(from, occ) & empty; t;) {
      const int to = pop_lsb(t);
      const bool check = straight_checks & square_bb(to);
      *list++ = history_score(pos, S::Rook, to) | (check ? CheckFlag : 0) | make_move(from, to);
    }
  }
  for (Bitboard b = bb[S::LightBishop] | bb[S::DarkBishop]; b;) {
    const int from = pop_lsb(b);
    // The two bishops have separate piece codes and thus separate history entries, so the real
    // code is read from the board rather than assumed.
    const int piece = board[from];
    for (Bitboard t = bishop_attacks(from, occ) & empty; t;) {
      const int to = pop_lsb(t);
      const bool check = diagonal_checks & square_bb(to);
      *list++ = history_score(pos, piece, to) | (check ? CheckFlag : 0) | make_move(from, to);
    }
  }
  for (Bitboard t = KingAttacks[k] & empty & ~enemy_attacks; t;) {
    const int to = pop_lsb(t);
    *list++ = history_score(pos, S::King, to) | make_move(k, to);
  }
  const Bitboard knight_checks = KnightAttacks[ek];
  for (Bitboard b = bb[S::Knight]; b;) {
    const int from = pop_lsb(b);
    for (Bitboard t = KnightAttacks[from] & empty; t;) {
      const int to = pop_lsb(t);
      const bool check = knight_checks & square_bb(to);
      *list++ = history_score(pos, S::Knight, to) | (check ? CheckFlag : 0) | make_move(from, to);
    }
  }

  // 4. under-promotions; a checking knight promotion is a capture-list move
  const Bitboard enemy_king = square_bb(ek);
  const Bitboard enemies = bb[S::Them];
  // Up to three destinations per pawn: the push and two captures. Queen promotions are absent
  // because gen_captures lists them, and the scores use the pawn's history for the destination.
  for (Bitboard b = pawns & S::SeventhRank; b;) {
    const int from = pop_lsb(b);
    const Bitboard from_bb = square_bb(from);
    int dests[3];
    int n = 0;
    if (empty & square_bb(from + S::Up)) dests[n++] = from + S::Up;
    if (S::capture_left(from_bb) & enemies) dests[n++] = from + S::LeftStep;
    if (S::capture_right(from_bb) & enemies) dests[n++] = from + S::RightStep;
    for (int i = 0; i < n; i++) {
      const int to = dests[i];
      const u32 h = history_score(pos, S::Pawn, to);
      if (!(KnightAttacks[to] & enemy_king)) *list++ = h | make_move(from, to, KindPromoN);
      *list++ = h | make_move(from, to, KindPromoR);
      *list++ = h | make_move(from, to, KindPromoB);
    }
  }
  // 5.
  *list = 0;
  return list;
}

// Expects the side White names to be in check. It plays each evasion until one leaves the king
// unattacked and then returns 0; if none does, it returns the mate score. The makes used here also
// count nodes.
template <bool White>
int is_mated(Position& pos) {
  Move list[MoveListSize];
  const Move* end = gen_evasions<White>(pos, list, ~0ULL);
  for (const Move* m = list; m < end; m++) {
    if (White)
      make_white(pos, *m);
    else
      make_black(pos, *m);
    // The attack maps must be rebuilt for the new board before the king's square is tested; this
    // is what catches pinned pieces and en passant captures that expose the king.
    compute_attacks(pos);
    const PlyState* st = pos.cur;
    const bool safe = White ? !(st->black_attacks & square_bb(pos.white_king))
                            : !(st->white_attacks & square_bb(pos.black_king));
    // Taken back before the result is acted on, so the position is restored on the early return as
    // well.
    do_unmake<White>(pos, *m);
    if (safe) return 0;
  }
  // The score rises with height, so a mate closer to the root is worse for the mated side: height
  // 1 gives 64 - ValueMate, height 3 gives 192 - ValueMate.
  return 64 * pos.height - ValueMate;
}

// The template bodies live in this source file, so both colours are instantiated here for callers
// in other files to link against.
template Move* gen_evasions<true>(Position&, Move*, Bitboard);
template Move* gen_evasions<false>(Position&, Move*, Bitboard);
template Move* gen_captures<true>(Position&, Move*, Bitboard);
template Move* gen_captures<false>(Position&, Move*, Bitboard);
template Move* gen_ordinary<true>(Position&, Move*);
template Move* gen_ordinary<false>(Position&, Move*);
template int is_mated<true>(Position&);
template int is_mated<false>(Position&);

// The overloads without a template argument choose the colour at run time. Code that calls a
// template directly must name the side to move itself.
Move* gen_evasions(Position& pos, Move* list, Bitboard mask) {
  return pos.white_to_move ? gen_evasions<true>(pos, list, mask)
                           : gen_evasions<false>(pos, list, mask);
}
Move* gen_captures(Position& pos, Move* list, Bitboard targets) {
  return pos.white_to_move ? gen_captures<true>(pos, list, targets)
                           : gen_captures<false>(pos, list, targets);
}
Move* gen_ordinary(Position& pos, Move* list) {
  return pos.white_to_move ? gen_ordinary<true>(pos, list) : gen_ordinary<false>(pos, list);
}
int is_mated(Position& pos) {
  return pos.white_to_move ? is_mated<true>(pos) : is_mated<false>(pos);
}

}  // namespace vornath
