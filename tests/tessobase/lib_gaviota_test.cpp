// Gaviota tables served through the library: the published longest mates,
// and every sampled position against the answers of its own moves (the
// engine's move generator, one and two plies deep).
#include <gtest/gtest.h>

#include <random>

#include "board/board_support.h"
#include "board/make.h"
#include "tessobase/lib_support.h"

using namespace tesso::testing;
using vornath::testing::legal_moves;
using vornath::testing::new_board;
using vornath::testing::set_position;

namespace {

// Kings and one man of `code`; `white_to_move` as given. Illegal placements
// (men on one square, kings side by side) are skipped by the caller.
ProbeRecord three_men(int wk, int bk, int code, int sq, bool white_to_move) {
  ProbeRecord r{};
  r.white_king = u8(wk);
  r.black_king = u8(bk);
  r.code[0] = u8(code);
  r.square[0] = u8(sq);
  r.count = 1;
  r.white_to_move = white_to_move;
  r.any_pawn = (code & 7) == WP;
  return r;
}

bool kings_touch(int a, int b) {
  const int dx = (a & 7) - (b & 7), dy = (a >> 3) - (b >> 3);
  return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

// Longest loss, in moves, over every position of kings and one man with the
// lone king's side to move (it can never stand in check illegally).
int longest_loss(int code) {
  Lib& l = lib();
  int longest = -1;
  const bool white_man = code < 8;
  for (int wk = 0; wk < 64; wk++)
    for (int bk = 0; bk < 64; bk++) {
      if (kings_touch(wk, bk)) continue;
      for (int sq = 0; sq < 64; sq++) {
        if (sq == wk || sq == bk) continue;
        ProbeRecord r = three_men(wk, bk, code, sq, !white_man);
        int v = 0;
        if (l.omni(&r, &v, 1) && (v & 0xFF) >= OmniMated)
          longest = std::max(longest, (v & 0xFF) - OmniMated);
      }
    }
  return longest;
}

ProbeRecord record_of_board(const Position& pos) {
  ProbeRecord r{};
  for (int sq = 0; sq < 64; sq++) {
    int c = pos.board[sq];
    if (!c) continue;
    if (c == WK) {
      r.white_king = u8(sq);
    } else if (c == BK) {
      r.black_king = u8(sq);
    } else {
      r.code[r.count] = u8(c == WBD ? WBL : c == BBD ? BBL : c);
      r.square[r.count++] = u8(sq);
      if ((c & 7) == WP) r.any_pawn = 1;
    }
  }
  r.white_to_move = pos.white_to_move;
  return r;
}

int code_of(Position& pos) {
  ProbeRecord r = record_of_board(pos);
  int v = 0;
  EXPECT_NE(lib().omni(&r, &v, 1), 0);
  return v & 0xFF;
}

bool in_check(const Position& pos) {
  return pos.white_to_move ? pos.cur->white_checkers : pos.cur->black_checkers;
}

// The code a position must have given the codes of its moves: mated, a
// stalemate draw, a win when a move loses for the opponent, else the
// longest resistance over the opponent's quickest wins.
int code_from_moves(Position& pos) {
  const std::vector<Move> moves = legal_moves(pos);
  if (moves.empty()) return in_check(pos) ? OmniMated : OmniDraw;
  bool draw = false;
  int longest = -1;
  for (Move m : moves) {
    make(pos, m);
    compute_attacks(pos);
    const int k = code_of(pos);
    if (k >= OmniMated) {
      unmake(pos, m);
      return OmniWin;
    }
    if (k == OmniDraw) draw = true;
    if (k == OmniWin) {
      // the opponent's quickest win from here, in moves
      int quickest = 1000;
      for (Move reply : legal_moves(pos)) {
        make(pos, reply);
        compute_attacks(pos);
        const int g = code_of(pos);
        if (g >= OmniMated) quickest = std::min(quickest, 1 + g - OmniMated);
        unmake(pos, reply);
      }
      longest = std::max(longest, quickest);
    }
    unmake(pos, m);
  }
  return draw ? OmniDraw : OmniMated + longest;
}

}  // namespace

TEST(TessoLibGaviota, PublishedLongestMates) {
  ASSERT_EQ(fresh_lib().register_omni(GaviotaThreeMen), 1);
  // the lone king's side to move: the man of either colour
  const struct {
    int code, moves;
  } cases[] = {{WQ, 10}, {WR, 16}, {BQ, 10}, {BR, 16}, {WN, -1}, {WBL, -1}};
  for (const auto& c : cases) EXPECT_EQ(longest_loss(c.code), c.moves) << c.code;
}

TEST(TessoLibGaviota, EveryCodeFollowsFromItsMoves) {
  ASSERT_EQ(fresh_lib().register_omni(GaviotaThreeMen), 1);
  auto board = new_board();
  std::mt19937 random(20261222);
  const char men[] = {'Q', 'R', 'B', 'N', 'P', 'q', 'r', 'p'};
  int losses = 0, wins = 0, draws = 0;
  for (char man : men) {
    for (int tried = 0, checked = 0; checked < 40 && tried < 4000; tried++) {
      const int wk = int(random() % 64), bk = int(random() % 64), sq = int(random() % 64);
      const bool pawn = man == 'P' || man == 'p';
      if (wk == bk || sq == wk || sq == bk || kings_touch(wk, bk)) continue;
      if (pawn && (sq < 8 || sq >= 56)) continue;
      std::string rows[8];
      for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
          const int s = rank * 8 + file;
          const char c = s == wk ? 'K' : s == bk ? 'k' : s == sq ? man : 0;
          if (!c) {
            empty++;
            continue;
          }
          if (empty) rows[7 - rank] += char('0' + empty);
          empty = 0;
          rows[7 - rank] += c;
        }
        if (empty) rows[7 - rank] += char('0' + empty);
      }
      const std::string fen = rows[0] + "/" + rows[1] + "/" + rows[2] + "/" + rows[3] + "/" +
                              rows[4] + "/" + rows[5] + "/" + rows[6] + "/" + rows[7] +
                              (random() % 2 ? " w" : " b") + " - - 0 1";
      bool valid = false;
      stdout_of([&] { valid = set_position(*board, fen); });
      if (!valid) continue;  // the side not to move in check
      Position& pos = board->pos;
      compute_attacks(pos);
      const int code = code_of(pos);
      EXPECT_EQ(code, code_from_moves(pos)) << fen;
      losses += code >= OmniMated;
      wins += code == OmniWin;
      draws += code == OmniDraw;
      checked++;
    }
  }
  // the sample holds every kind of answer
  EXPECT_GT(losses, 0);
  EXPECT_GT(wins, 0);
  EXPECT_GT(draws, 0);
}
