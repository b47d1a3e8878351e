// FEN parsing, the position command, validation and the new-game reset.
#include "board/fen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/tables.h"

namespace vornath {

u8 KingFile = 255;
u8 LongRookFile = 255;
u8 ShortRookFile = 255;
bool FreshGame = false;
bool PositionValid = false;
int RootMoveNumber = 1;

namespace {

constexpr int ClearedRecords = 256;  // records a FEN setup or reset zeroes

// One blank-separated word of the text: [p, p + n).
struct Word {
  const char* p;
  int n;
  bool is(const char* s) const { return int(std::strlen(s)) == n && std::memcmp(p, s, n) == 0; }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the word at *text and moves past it and one separator; at the end of
// the text the word is empty and the pointer stays on the terminator.
Word next_word(const char*& text) {
  Word w{text, 0};
  while (text[w.n] && !is_blank(text[w.n])) w.n++;
  text += w.n;
  if (*text) text++;
  return w;
}

// Errors the engine once stopped for: reported, the position left invalid.
void report_error(const char* banner, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void report_error(const char* banner, const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  print("info string %s\ninfo string %s\n", banner, message);
  PositionValid = false;
}

constexpr const char* FenBanner = "*** FEN ERR ***";
constexpr const char* MoveBanner = "*** ERRORE ***";

void clear_states(Position& pos) {
  std::memset(static_cast<void*>(pos.stack), 0, ClearedRecords * sizeof(PlyState));
}

// After a FEN syntax error: an empty board that agrees with its bitboards.
void clear_position(Position& pos) {
  std::memset(pos.board, 0, sizeof pos.board);
  std::memset(pos.bitboards, 0, sizeof pos.bitboards);
  clear_states(pos);
  pos.cur = pos.stack;
  PositionValid = false;
}

// Parses the board characters [field, field + n).
bool parse_board_field(u8* board, Word field) {
  std::memset(board, 0, 64);
  int row = 7, base = 56, column = 0;
  static const char* const letters = "PNKBRQ";
  static const int codes[6] = {WP, WN, WK, WBL, WR, WQ};
  for (int i = 0; i < field.n; i++) {
    const char c = field.p[i];
    if (column == 8 && c != '/') {
      report_error(FenBanner, "FEN %.*s col: %d tra: %d pez: %d", field.n, field.p, column, row,
                   int(c));
      return false;
    }
    if (c == '/') {
      base -= 8;
      column = 0;
      row -= 1;
      if (row < 0) {
        report_error(FenBanner, "FEN %.*s col: %d tra: %d", field.n, field.p, column, row);
        return false;
      }
      continue;
    }
    if (c >= '1' && c <= '8') {
      column += c - '0';
    } else {
      const bool black = c >= 'a' && c <= 'z';
      const char upper = black ? char(c - 'a' + 'A') : c;
      const char* at = upper ? std::strchr(letters, upper) : nullptr;
      if (!at) {
        report_error(FenBanner, "FEN %.*s col:%d tra:%d pez:%d", field.n, field.p, column, row,
                     int(c));
        return false;
      }
      int code = codes[at - letters] + (black ? 8 : 0);
      const int sq = base + column;
      if (kind_of(code) == WBL && (DarkSquares & square_bb(sq))) code += 1;
      board[sq] = u8(code);
      column++;
    }
    // the last row ends at its eighth square; anything after it is ignored
    if (row == 0) {
      if (column >= 8) break;
    } else if (column > 8) {
      report_error(FenBanner, "FEN %.*s col: %d tra: %d", field.n, field.p, column, row);
      return false;
    }
  }
  return true;
}

// X-FEN in Chess960: K, Q, k, q name the outermost rook on that side of the
// king on its back rank; the king and rook files come from the board.
void read_xfen_files(const Position& pos, int rights) {
  KingFile = LongRookFile = ShortRookFile = 255;
  for (const bool white : {true, false}) {
    if (!(rights & (white ? CastleWK | CastleWQ : CastleBK | CastleBQ))) continue;
    const int base = white ? 0 : 56;
    const u8 rook = white ? WR : BR;
    int king = -1;
    for (int f = 0; f < 8 && king < 0; f++)
      if (pos.board[base + f] == (white ? WK : BK)) king = f;
    if (king < 0) continue;
    KingFile = u8(king);
    if (rights & (white ? CastleWK : CastleBK))
      for (int f = 7; f > king; f--)
        if (pos.board[base + f] == rook) {
          ShortRookFile = u8(f);
          break;
        }
    if (rights & (white ? CastleWQ : CastleBQ))
      for (int f = 0; f < king; f++)
        if (pos.board[base + f] == rook) {
          LongRookFile = u8(f);
          break;
        }
  }
}

// The castling field: a standard letter string or the file-letter form.
int parse_castling(const Position& pos, Word field) {
  static const char* const names[16] = {"",  "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                                        "q", "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};
  int rights = 16;
  const char first = field.n ? field.p[0] : 0;
  if (first == 'K' || first == 'Q' || first == 'k' || first == 'q') {
    for (int r = 1; r < 16; r++)
      if (field.is(names[r])) rights = r;
    if (Chess960 && rights < 16) read_xfen_files(pos, rights);
    return rights;
  }
  rights = 0;
  KingFile = LongRookFile = ShortRookFile = 255;
  for (int i = 0; i < field.n; i++) {
    const char c = field.p[i];
    const bool white = c >= 'A' && c <= 'H', black = c >= 'a' && c <= 'h';
    if (!white && !black) continue;
    const int file = white ? c - 'A' : c - 'a';
    const int base = white ? 0 : 56;
    if (pos.board[base + file] != (white ? WR : BR)) continue;
    int king = -1;
    for (int f = 0; f < 8 && king < 0; f++)
      if (pos.board[base + f] == (white ? WK : BK)) king = f;
    if (king < 0) continue;
    KingFile = u8(king);
    if (file > king) {
      rights |= white ? CastleWK : CastleBK;
      ShortRookFile = u8(file);
    } else if (file < king) {
      rights |= white ? CastleWQ : CastleBQ;
      LongRookFile = u8(file);
    }
  }
  return rights;
}

// The en-passant field: the square, or 0 when no pawn can take there.
// Returns -1 for a malformed field.
int parse_ep(const Position& pos, Word field) {
  if (field.n == 0 || field.is("-")) return 0;
  const char f = field.p[0], r = field.n > 1 ? field.p[1] : 0;
  if (f < 'a' || f > 'h' || r < '1' || r > '8') return -1;
  const int sq = (f - 'a') + 8 * (r - '1');
  const bool white = pos.white_to_move;
  // only the square behind a pawn that has just made a double step can count
  const int behind = white ? sq - 8 : sq + 8;
  if (rank_of(sq) != (white ? 5 : 2)) return 0;
  if (pos.board[sq] || pos.board[behind] != (white ? BP : WP)) return 0;
  const int pawn = white ? WP : BP;
  const Bitboard sources = white ? BlackPawnAttacks[sq] : WhitePawnAttacks[sq];
  for (int s : {sq - 9, sq - 7, sq + 7, sq + 9})
    if (s >= 0 && s < 64 && (sources & square_bb(s)) && pos.board[s] == pawn) return sq;
  return 0;
}

// The fifty-move field: optional sign and digits, held in a byte. A negative
// count reads as 0 and a count past a byte as 255, so that neither wraps to a
// count on the wrong side of the fifty-move limit.
u8 parse_counter(Word field) {
  int i = 0;
  while (i < field.n && is_blank(field.p[i])) i++;
  bool negative = false;
  if (i < field.n && (field.p[i] == '-' || field.p[i] == '+')) negative = field.p[i++] == '-';
  unsigned value = 0;
  for (; i < field.n && field.p[i] >= '0' && field.p[i] <= '9'; i++)
    value = std::min(value * 10 + unsigned(field.p[i] - '0'), 255u);
  return u8(negative ? 0u : value);
}

// A number below 1 or missing reads as 1; a huge one is cut, not wrapped.
int parse_move_number(Word field) {
  int value = 0;
  for (int i = 0; i < field.n && field.p[i] >= '0' && field.p[i] <= '9'; i++)
    value = std::min(value * 10 + (field.p[i] - '0'), 9999999);
  return value < 1 ? 1 : value;
}

const char* skip_blanks(const char* t) {
  while (*t == ' ' || *t == '\t') t++;
  return t;
}

// A line longer than the state stack keeps only the records repetition
// detection can still reach.
void rebase_long_line(Position& pos) {
  constexpr int Limit = StackSize / 2;
  if (pos.cur - pos.stack < Limit) return;
  const int keep = pos.cur->reversible + 1;  // the current record and the reversible ones
  std::memmove(static_cast<void*>(pos.stack + 1), pos.cur - keep + 1, keep * sizeof(PlyState));
  std::memset(static_cast<void*>(pos.stack), 0, sizeof(PlyState));
  pos.cur = pos.stack + keep;
}

}  // namespace

bool parse_board(u8* board, const char* field) {
  return parse_board_field(board, Word{field, int(std::strlen(field))});
}

const char* parse_fen(Position& pos, const char* text) {
  // 1. board
  const Word board = next_word(text);
  if (!parse_board_field(pos.board, board)) {
    clear_position(pos);
    return nullptr;
  }
  // 2. a fresh state stack
  clear_states(pos);
  pos.cur = pos.stack;
  PlyState* st = pos.cur;
  // 3. side to move
  const Word side = next_word(text);
  if (side.is("w")) {
    pos.white_to_move = 1;
  } else if (side.is("b")) {
    pos.white_to_move = 0;
  } else {
    report_error(FenBanner, "FEN wb %.*s", side.n, side.p);
    clear_position(pos);
    return nullptr;
  }
  // 4. castling
  const Word castling = next_word(text);
  const int rights = parse_castling(pos, castling);
  if (rights == 16) {
    report_error(FenBanner, "FEN oo %.*s", castling.n, castling.p);
    clear_position(pos);
    return nullptr;
  }
  st->castling = u8(rights);
  // 5. en passant
  const Word ep = next_word(text);
  const int ep_square = parse_ep(pos, ep);
  if (ep_square < 0) {
    report_error(FenBanner, "FEN ep %.*s", ep.n, ep.p);
    clear_position(pos);
    return nullptr;
  }
  st->ep_square = u8(ep_square);
  // 6. fifty-move counter; 7. the move number, kept only for display
  st->reversible = parse_counter(next_word(text));
  RootMoveNumber = parse_move_number(next_word(text));
  // 8.
  validate(pos);
  return text;
}

void position_error(const char* text) { print("info string errore posizionale: %s\n", text); }

void validate(Position& pos) {
  PlyState* st = pos.cur;
  Bitboard* bb = pos.bitboards;
  // 1.
  PositionValid = false;
  for (int i = 0; i < 16; i++) bb[i] = 0;
  st->key = st->pawn_key = 0;
  st->material = 0;
  st->psq = 0;
  // 2. pieces, keys, material, piece-square sum
  for (int sq = 0; sq < 64; sq++) {
    const int p = pos.board[sq];
    if (!p) continue;
    st->psq += pst_at(p, sq);
    st->key ^= ZobristPiece[p][sq];
    if (kind_of(p) == WP) st->pawn_key ^= ZobristPiece[p][sq];
    st->material += MaterialDelta[p];
    bb[p] |= square_bb(sq);
  }
  // 3.
  bb[WhiteAll] = bb[BlackAll] = 0;
  for (int i = 1; i < 8; i++) {
    bb[WhiteAll] |= bb[i];
    bb[BlackAll] |= bb[i + 8];
  }
  bb[Occupied] = bb[WhiteAll] | bb[BlackAll];
  auto count = [&](int code) { return popcount(bb[code]); };
  // 4. counts the material index cannot express
  for (int own : {0, 8}) {
    if (count(WQ + own) > 1 || count(WR + own) > 2 || count(WBL + own) > 1 ||
        count(WBD + own) > 1 || count(WN + own) > 2)
      st->material |= 0x80000000u;
  }
  // 5. the board checks, first failure reported
  struct Check {
    bool ok;
    const char* text;
  };
  const Check counts[] = {
      {count(WK) == 1, "re bianco != 1"},
      {count(BK) == 1, "re nero != 1"},
      {count(WQ) <= 9, "donna bianca > 9"},
      {count(BQ) <= 9, "donna nera > 9"},
      {count(WR) <= 10, "torre bianco > 10"},
      {count(BR) <= 10, "torre nero > 10"},
      {count(WBL) <= 9, "chiaro bianco > 9"},
      {count(BBL) <= 9, "chiaro nero > 9"},
      {count(WBD) <= 9, "scuro bianco > 9"},
      {count(BBD) <= 9, "scuro nero > 9"},
      {count(WBL) + count(WBD) <= 10, "alfiere bianco > 10"},
      {count(BBL) + count(BBD) <= 10, "alfiere nero > 10"},
      {count(WN) <= 10, "cavallo bianco > 10"},
      {count(BN) <= 10, "cavallo nero > 10"},
      {count(WP) <= 8, "pedone bianco > 8"},
      {count(BP) <= 8, "pedone nero > 8"},
      {count(WhiteAll) <= 16, "pezzo bianco > 16"},
      {count(BlackAll) <= 16, "pezzo nero > 16"},
      {!((bb[WP] | bb[BP]) & (Rank1 | Rank8)), "pedone traversa prima o ottava"},
  };
  for (const Check& c : counts) {
    if (!c.ok) {
      position_error(c.text);
      return;
    }
  }
  pos.white_king = u8(lsb(bb[WK]));
  pos.black_king = u8(lsb(bb[BK]));
  const int rights = st->castling;
  bool castling_ok = true;
  auto need = [&](int right, int king, int rook, int code) {
    if (!(rights & right)) return;
    const int king_at = code == WR ? pos.white_king : pos.black_king;
    if (king < 0 || rook < 0 || king_at != king || pos.board[rook] != code) castling_ok = false;
  };
  if (!Chess960) {
    need(CastleWK, E1, H1, WR);
    need(CastleWQ, E1, A1, WR);
    need(CastleBK, E8, H8, BR);
    need(CastleBQ, E8, A8, BR);
  } else {
    auto at = [](u8 file, int base) { return file > 7 ? -1 : base + file; };
    need(CastleWK, at(KingFile, 0), at(ShortRookFile, 0), WR);
    need(CastleWQ, at(KingFile, 0), at(LongRookFile, 0), WR);
    need(CastleBK, at(KingFile, 56), at(ShortRookFile, 56), BR);
    need(CastleBQ, at(KingFile, 56), at(LongRookFile, 56), BR);
  }
  if (!castling_ok) {
    position_error("arrocco illegale");
    return;
  }
  // 6. finish the keys
  st->key ^= ZobristCastle[rights];
  if (st->ep_square) st->key ^= ZobristEp[st->ep_square & 7];
  st->pawn_key ^= PawnKeyMix ^ ZobristCastle[rights] ^ ZobristPiece[WK][pos.white_king] ^
                  ZobristPiece[BK][pos.black_king];
  if (pos.white_to_move) st->key ^= ZobristWhiteToMove;
  // 7. checks that need the attacks
  compute_attacks(pos);
  if (pos.white_to_move && st->black_checkers) {
    position_error("bianco cattura re");
    return;
  }
  if (!pos.white_to_move && st->white_checkers) {
    position_error("nero catture re");
    return;
  }
  if (popcount(st->white_checkers) > 2 || popcount(st->black_checkers) > 2) {
    position_error("InCheck from 3 pieces");
    return;
  }
  PositionValid = true;
}

bool apply_moves(Position& pos, const char* text) {
  while (*text) {
    const char* word = text;
    int n = 0;
    while (word[n] && !is_blank(word[n])) n++;
    if (n == 0) {
      text++;
      continue;
    }
    // 1. the candidate moves
    compute_attacks(pos);
    Move list[MoveListSize];
    const PlyState* st = pos.cur;
    const bool in_check = pos.white_to_move ? st->white_checkers : st->black_checkers;
    if (in_check) {
      gen_evasions(pos, list, ~0ULL);
    } else {
      Move* end = gen_captures(pos, list, ~0ULL);
      gen_ordinary(pos, end);
    }
    // 2. the text: four square characters, a promotion letter only in a five-letter word
    Move move = 0;
    if (n >= 4) {
      const bool squares_ok = word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' &&
                              word[1] <= '8' && word[2] >= 'a' && word[2] <= 'h' &&
                              word[3] >= '1' && word[3] <= '8';
      if (squares_ok) {
        const int value =
            (word[0] - 'a') * 64 + (word[1] - '1') * 512 + (word[2] - 'a') + (word[3] - '1') * 8;
        move = text_to_move(pos, value);
        if (n == 5) {
          switch (word[4]) {
            case 'n':
              move |= KindPromoN << 12;
              break;
            case 'b':
              move |= KindPromoB << 12;
              break;
            case 'r':
              move |= KindPromoR << 12;
              break;
            case 'q':
              move |= KindPromoQ << 12;
              break;
          }
        }
      }
    }
    // 3. match against the list
    Move found = 0;
    for (const Move* m = list; *m; m++) {
      if (move && move_id(*m) == move) {
        found = *m;
        break;
      }
    }
    if (!found) {
      report_error(MoveBanner, "moves? %.*s", n, word);
      return false;
    }
    if (!pos.white_to_move) RootMoveNumber++;
    make(pos, found);
    pos.key_count = 0;
    rebase_long_line(pos);
    // 4.
    text = skip_blanks(word + n);
  }
  return true;
}

void position_command(Position& pos, const char* text) {
  // 1. where the move list starts, if there is one
  const char* moves = std::strstr(text, "moves");
  // 2. the position
  const char* t = text;
  bool ok = true;
  const char* probe = text;
  const Word first = next_word(probe);
  if (first.is("startpos")) {
    parse_fen(pos, StartFen);
    const std::size_t len = std::strlen(text);
    t = text + (len < 9 ? len : 9);
  } else if (first.is("fen")) {
    t = parse_fen(pos, probe);
    ok = t != nullptr;
  }
  // 3.
  pos.key_count = 0;
  setup_castling();
  // 4. the moves, only on a position that passed validation
  if (ok && moves && PositionValid) {
    if (*t == 'm') {
      const char* after = t;
      if (next_word(after).is("moves")) apply_moves(pos, skip_blanks(t + 5));
    } else {
      print("info string The GUI with you owns not strict FEN compliantcy. Demand anew!\n");
      apply_moves(pos, skip_blanks(moves + 5));
    }
  }
  // 5.
  pos.height = 0;
  if (FreshGame) ClearGains();
  compute_attacks(pos);
}

void setup_castling() {
  std::memset(CastleMask, 15, sizeof CastleMask);
  if (!Chess960) {
    CastleMask[A1] = 13;
    CastleMask[E1] = 12;
    CastleMask[H1] = 14;
    CastleMask[A8] = 7;
    CastleMask[E8] = 3;
    CastleMask[H8] = 11;
    return;
  }
  if (KingFile <= 7) {
    CastleMask[KingFile] = 12;
    CastleMask[56 + KingFile] = 3;
  }
  if (LongRookFile <= 7) {
    CastleMask[LongRookFile] = 13;
    CastleMask[56 + LongRookFile] = 7;
  }
  if (ShortRookFile <= 7) {
    CastleMask[ShortRookFile] = 14;
    CastleMask[56 + ShortRookFile] = 11;
  }
}

void reset_game(Position& pos) {
  // 1. empty board, fresh stack
  std::memset(pos.board, 0, sizeof pos.board);
  clear_states(pos);
  pos.cur = pos.stack + 1;
  pos.white_to_move = 1;
  pos.height = 0;
  PlyState* st = pos.cur;
  st->castling = 15;
  st->ep_square = 0;
  st->reversible = 0;
  // 2. the start position
  static const u8 back[8] = {WR, WN, WBD, WQ, WK, WBL, WN, WR};
  for (int f = 0; f < 8; f++) {
    pos.board[f] = back[f];
    pos.board[8 + f] = WP;
    pos.board[48 + f] = BP;
    // black's bishops stand on the other colours: c8 light, f8 dark
    const int code = back[f] == WBD ? BBL : back[f] == WBL ? BBD : back[f] + 8;
    pos.board[56 + f] = u8(code);
  }
  // 3. a new game: the next position command clears the gains
  FreshGame = true;
  RootMoveNumber = 1;
  pos.key_count = 0;
  setup_castling();
  validate(pos);
  // 4. learned tables
  ClearHistory();
  ClearGains();
}

}  // namespace vornath
