#include "passant.h"

#include "gen/rules.h"
#include "own_tables.h"

namespace tesso {

namespace {

using gen::FrameBoard;
using gen::FrameMove;

int kind_of(unsigned code) {
  switch (code & 7) {
    case 1:
      return Pawn;
    case 2:
      return Knight;
    case 4:
    case 5:
      return Bishop;
    case 6:
      return Rook;
  }
  return Queen;
}

// The board in its own colours: the rules need no table frame.
void board_of(const Men& men, FrameBoard& b) {
  b.count = 2 + men.count;
  b.square[0] = men.white_king;
  b.square[1] = men.black_king;
  b.kind[0] = b.kind[1] = gen::King;
  b.white[0] = true;
  b.white[1] = false;
  b.occupied = 1ULL << men.white_king | 1ULL << men.black_king;
  for (int i = 0; i < men.count; ++i) {
    b.square[2 + i] = men.square[i];
    b.kind[2 + i] = std::uint8_t(kind_of(men.code[i]));
    b.white[2 + i] = men.code[i] < 8;
    b.occupied |= 1ULL << men.square[i];
  }
  b.white_to_move = men.white_to_move;
}

// Orders values for the side to move: quicker wins first, then draws, then longer losses.
int rank_of(const Score& s) { return s.wdl > 0 ? 1000 - s.moves : s.wdl == 0 ? 0 : s.moves - 1000; }

bool score_of(TableKind kind, const Men& men, Score& out) {
  if (men.count == 0) {
    out = {0, 0};
    return true;
  }
  return own_probe(kind, men, out);
}

}  // namespace

bool passant_score(TableKind kind, const Men& men, int ep, Score& out) {
  gen::init_rules();
  const bool white = men.white_to_move;
  // the pawn that came two squares stands in front of the square, seen from its side
  const int pushed_at = white ? ep - 8 : ep + 8, start = white ? ep + 8 : ep - 8;
  if (ep < 0 || ep > 63 || (ep >> 3) != (white ? 5 : 2)) return false;
  FrameBoard b;
  board_of(men, b);
  int pushed = -1;
  for (int i = 2; i < b.count; ++i)
    if (b.square[i] == pushed_at && b.kind[i] == Pawn && b.white[i] != white) pushed = i;
  if (pushed < 0 || (b.occupied >> ep & 1) || (b.occupied >> start & 1)) return false;

  bool any = false;
  Score best{};
  auto consider = [&](const Score& s) {
    if (!any || rank_of(s) > rank_of(best)) best = s;
    any = true;
  };
  for (int i = 2; i < b.count; ++i) {
    const int s = b.square[i];
    if (b.kind[i] != Pawn || b.white[i] != white || (s >> 3) != (pushed_at >> 3) ||
        (s - pushed_at != 1 && pushed_at - s != 1))
      continue;
    FrameBoard after;
    gen::play(b, FrameMove{i, ep, pushed, 0}, after);
    if (gen::attacked(after, after.square[white ? 0 : 1], !white)) continue;
    Men next;
    gen::men_of(after, next);
    Score reply;
    if (!score_of(kind, next, reply)) return false;
    // the opponent's loss in n moves is our win in n + 1; their win in n our loss in n
    consider(reply.wdl > 0   ? Score{-1, reply.moves}
             : reply.wdl < 0 ? Score{1, reply.moves + 1}
                             : Score{0, 0});
  }
  FrameMove moves[gen::MaxFrameMoves];
  if (!any || gen::legal_moves(b, moves) > 0) {
    Score stored;
    if (!score_of(kind, men, stored)) return false;
    consider(stored);
  }
  out = best;
  return true;
}

}  // namespace tesso
