/*
 * Turns a position into FEN text and a console diagram. Both outputs share the castling and square
 * writers, which fill small caller-owned buffers with terminated strings. Board, rights and
 * counters come from the position and its current record, while rook files, move number and
 * validity are globals set during FEN handling.
 */
#include "board/diagram.h"

#include <cstdio>

#include "board/fen.h"

namespace vornath {

// Indexed by piece code, black being white plus 8. Light and dark bishops share a letter, since
// the square's colour tells them apart.
static constexpr char PieceLetter[17] = ".PNKBBRQ.pnkbbrq";

// In Chess960 a right is written as its rook's file where that file is known.
static void write_castling(u8 rights, char* out) {
  char* p = out;
  // One pair of files serves both colours: ShortRookFile 6 gives G and g. An unset file (255)
  // falls back to K or Q.
  const bool short_file = Chess960 && ShortRookFile <= 7, long_file = Chess960 && LongRookFile <= 7;
  if (rights & CastleWK) *p++ = short_file ? char('A' + ShortRookFile) : 'K';
  if (rights & CastleWQ) *p++ = long_file ? char('A' + LongRookFile) : 'Q';
  if (rights & CastleBK) *p++ = short_file ? char('a' + ShortRookFile) : 'k';
  if (rights & CastleBQ) *p++ = long_file ? char('a' + LongRookFile) : 'q';
  if (p == out) *p++ = '-';
  *p = 0;
}

// Square 0 is a1, which can't be an en passant target, so it stands for none.
static void write_square(int sq, char* out) {
  if (!sq) {
    out[0] = '-';
    out[1] = 0;
    return;
  }
  out[0] = char('a' + (sq & 7));
  out[1] = char('1' + (sq >> 3));
  out[2] = 0;
}

void write_fen(const Position& pos, char* out) {
  char* p = out;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int code = pos.board[8 * rank + file];
      if (!code) {
        empty++;
        continue;
      }
      if (empty) *p++ = char('0' + empty);
      empty = 0;
      *p++ = PieceLetter[code];
    }
    if (empty) *p++ = char('0' + empty);
    if (rank) *p++ = '/';
  }
  char castling[8], ep[4];
  write_castling(pos.cur->castling, castling);
  write_square(pos.cur->ep_square, ep);
  // The board part takes at most 71 characters (64 squares, 7 slashes), so `out` must hold
  // FenTextSize bytes.
  std::snprintf(p, FenTextSize - (p - out), " %c %s %s %d %d", pos.white_to_move ? 'w' : 'b',
                castling, ep, int(pos.cur->reversible), RootMoveNumber);
}

void diagram_command(const Position& pos) {
  const char* rule = " +---+---+---+---+---+---+---+---+\n";
  std::printf("\n%s", rule);
  for (int rank = 7; rank >= 0; rank--) {
    for (int file = 0; file < 8; file++)
      std::printf(" | %c", PieceLetter[pos.board[8 * rank + file]]);
    std::printf(" | %d\n%s", rank + 1, rule);
  }
  std::printf("   a   b   c   d   e   f   g   h\n\n");
  char fen[FenTextSize], castling[8], ep[4];
  write_fen(pos, fen);
  write_castling(pos.cur->castling, castling);
  write_square(pos.cur->ep_square, ep);
  std::printf("Side to move: %s\n", pos.white_to_move ? "white" : "black");
  std::printf("Castling: %s\n", castling);
  std::printf("En passant: %s\n", ep);
  std::printf("Fen: %s\n", fen);
  std::printf("Key: %016llX\n", (unsigned long long)pos.cur->key);
  if (!PositionValid) std::printf("Not a valid position: go will not search it\n");
  std::fflush(stdout);
}

}  // namespace vornath
