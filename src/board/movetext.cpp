// Coordinate move text in both directions.
#include "board/movetext.h"

#include <cstdio>
#include <cstring>

#include "board/fen.h"

namespace vornath {

char* move_to_text(Move move, char* buffer) {
  if (!move) {
    std::strcpy(buffer, "NULL");
    return buffer;
  }
  const int from = move_from(move), to = move_to(move);
  buffer[0] = char('a' + file_of(from));
  buffer[1] = char('1' + rank_of(from));
  buffer[2] = char('a' + file_of(to));
  buffer[3] = char('1' + rank_of(to));
  buffer[4] = 0;
  const int kind = move_kind(move);
  if (kind >= KindPromoN) {
    // The kind indexes the string directly, so the promotion kinds have to be 4 to 7 in the order
    // n, b, r, q; smaller kinds add no letter.
    buffer[4] = "0123nbrq"[kind];
    buffer[5] = 0;
  }
  return buffer;
}

// Square 0 can never be an en-passant target, so the to != 0 test keeps a zero ep_square from
// matching a pawn move there.
Move text_to_move(const Position& pos, int value) {
  if (!value) return 0;
  // e2e4 arrives as 12 * 64 + 28 = 796; 796 >> 6 gives back 12 and 796 & 63 gives 28.
  const int from = (value >> 6) & 63, to = value & 63;
  const int p = pos.board[from];
  Move move = Move(value);
  // 1. castling: the king's two-square step, or in Chess960 the king taking its own rook
  if (kind_of(p) == WK) {
    if (Chess960) {
      if (pos.board[to] == (pos.white_to_move ? WR : BR)) move |= KindCastle << 12;
    } else if (to - from == 2 || from - to == 2) {
      move |= KindCastle << 12;
    }
  }
  // 2. en passant
  if (to != 0 && to == pos.cur->ep_square && kind_of(p) == WP)
    return Move(value) | KindEnPassant << 12;
  return move;
}

namespace {

// Square of two characters, or -1 when either is off the board.
int square_of(const char* text) {
  // The tests stop at the first failure, so a string that ends early fails on its terminator and
  // nothing past it is read.
  if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

}  // namespace

Move parse_move(const Position& pos, const char* text) {
  const int from = square_of(text);
  if (from < 0) return 0;
  const int to = square_of(text + 2);
  if (to < 0) return 0;
  Move move = text_to_move(pos, from * 64 + to);
  // Both squares were valid, so text[4] is at worst the terminator, which takes the default.
  switch (text[4]) {
    case 'n':
      return move | KindPromoN << 12;
    case 'b':
      return move | KindPromoB << 12;
    case 'r':
      return move | KindPromoR << 12;
    case 'q':
      return move | KindPromoQ << 12;
    default:
      return move;
  }
}

}  // namespace vornath
