// Perft counts of tests/data/perft.txt. CI runs every depth whose count stays
// within a small budget; VORNATH_PERFT_DEEP=1 runs every listed depth
// (`make perft-deep` builds Release and does that).
#include "board/perft.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "board/board_support.h"
#include "board/fen.h"
#include "board/tables.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

struct PerftCase {
  std::string fen;
  bool chess960;
  std::vector<u64> counts;
};

std::vector<PerftCase> perft_cases() {
  std::vector<PerftCase> cases;
  for (const std::string& line : data_lines("perft.txt")) {
    std::stringstream in(line);
    PerftCase c;
    std::string flag, counts;
    std::getline(in, c.fen, ';');
    std::getline(in, flag, ';');
    std::getline(in, counts);
    c.chess960 = flag == "1";
    std::stringstream list(counts);
    for (std::string n; std::getline(list, n, ',');) c.counts.push_back(std::stoull(n));
    cases.push_back(c);
  }
  return cases;
}

bool deep_run() {
  const char* v = std::getenv("VORNATH_PERFT_DEEP");
  return v && *v && *v != '0';
}

void run_perft(bool chess960) {
  const u64 budget = deep_run() ? ~0ULL : 12000000;
  auto b = new_board();
  int positions = 0;
  for (const PerftCase& c : perft_cases()) {
    if (c.chess960 != chess960) continue;
    positions++;
    ASSERT_TRUE(set_position(*b, c.fen, c.chess960)) << c.fen;
    for (std::size_t d = 0; d < c.counts.size() && c.counts[d] <= budget; d++)
      ASSERT_EQ(perft(b->pos, int(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
  }
  EXPECT_GE(positions, 6);
}

// The castling field of `fen` respelled with K, Q, k, q (X-FEN): each file
// letter becomes the side of its king it stands on.
std::string xfen_spelling(const std::string& fen) {
  std::stringstream in(fen);
  std::string board, side, castling, rest;
  in >> board >> side >> castling;
  std::getline(in, rest);
  auto king_file = [&](char king, bool top) {
    std::stringstream ranks(board);
    std::string rank, last;
    std::getline(ranks, rank, '/');
    if (!top)
      while (std::getline(ranks, last, '/')) rank = last;
    int file = 0;
    for (char c : rank) {
      if (c == king) return file;
      file += c >= '1' && c <= '8' ? c - '0' : 1;
    }
    return -1;
  };
  const int white_king = king_file('K', false), black_king = king_file('k', true);
  bool rights[4] = {};  // K Q k q
  for (char c : castling) {
    if (c >= 'A' && c <= 'H') rights[c - 'A' > white_king ? 0 : 1] = true;
    if (c >= 'a' && c <= 'h') rights[c - 'a' > black_king ? 2 : 3] = true;
  }
  std::string field;
  for (int i = 0; i < 4; i++)
    if (rights[i]) field += "KQkq"[i];
  return board + " " + side + " " + (field.empty() ? "-" : field) + rest;
}

struct Rights {
  int castling, king, short_rook, long_rook;
  bool operator==(const Rights&) const = default;
};
Rights rights_of(const Position& pos) {
  return {pos.cur->castling, KingFile, ShortRookFile, LongRookFile};
}

}  // namespace

TEST(Perft, StandardPositions) { run_perft(false); }

TEST(Perft, Chess960Positions) {
  run_perft(true);
  Chess960 = false;
}

// Chess960 positions whose castling rooks are the outermost ones, given with
// file letters and in X-FEN: the same rights, rook files and counts.
TEST(Perft, Chess960XfenLettersNameTheOutermostRooks) {
  auto a = new_board();
  auto b = new_board();
  for (const PerftCase& c : perft_cases()) {
    if (!c.chess960) continue;
    const std::string xfen = xfen_spelling(c.fen);
    ASSERT_TRUE(set_position(*a, c.fen, true)) << c.fen;
    const Rights letters = rights_of(a->pos);
    ASSERT_TRUE(set_position(*b, xfen, true)) << xfen;
    EXPECT_EQ(rights_of(b->pos), letters) << xfen;
    for (std::size_t d = 0; d < c.counts.size() && c.counts[d] <= 1000000; d++)
      ASSERT_EQ(perft(b->pos, int(d + 1)), c.counts[d]) << xfen << " depth " << d + 1;
  }
  Chess960 = false;
}

// Start positions in both spellings; "startpos" in Chess960 mode is the
// standard array with its corner rooks. Depth-4 counts from Debian stockfish.
TEST(Perft, Chess960StartPositionsInBothSpellings) {
  const struct {
    const char *letters, *xfen;
    Rights rights;
    u64 depth4;
  } cases[] = {
      {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1",
       "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1",
       {15, 5, 6, 4},
       197094},
      {"qrkrnnbb/pppppppp/8/8/8/8/PPPPPPPP/QRKRNNBB w DBdb - 0 1",
       "qrkrnnbb/pppppppp/8/8/8/8/PPPPPPPP/QRKRNNBB w KQkq - 0 1",
       {15, 2, 3, 1},
       196993},
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
       "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
       {15, 6, 7, 5},
       201143},
      {"rkrbbqnn/pppppppp/8/8/8/8/PPPPPPPP/RKRBBQNN w CAca - 0 1",
       "rkrbbqnn/pppppppp/8/8/8/8/PPPPPPPP/RKRBBQNN w KQkq - 0 1",
       {15, 1, 2, 0},
       164609},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", "", {15, 4, 7, 0}, 197281},
  };
  auto b = new_board();
  for (const auto& c : cases) {
    for (const char* fen : {c.letters, c.xfen}) {
      SCOPED_TRACE(*fen ? fen : "startpos");
      ASSERT_TRUE(set_position(*b, fen, true));
      EXPECT_EQ(rights_of(b->pos), c.rights);
      EXPECT_EQ(perft(b->pos, 4), c.depth4);
    }
  }
  Chess960 = false;
}
