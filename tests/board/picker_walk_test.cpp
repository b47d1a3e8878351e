// A full-width fixed-depth walk driven by the picker, the way a node search
// takes its moves: its leaf counts must equal the published perft figures, and
// it must not allocate. VORNATH_PICKER_WALK_DEPTH=n runs a timed walk of depth n
// from the start position and two middle-game positions and prints nodes per second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "board/make.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/picker_support.h"

using namespace vornath;
using namespace vornath::testing;

// Every allocation in this test binary passes through here and is counted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<u64> Allocations{0};
void* operator new(std::size_t n) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Moves seen at each height stand in for the hash move and the killers the
// search would supply: often not even pseudo-legal in the next position.
struct WalkMemory {
  u32 hash[64] = {};
  u16 killer1[64] = {}, killer2[64] = {};
  u64 made = 0;  // moves made, legal or not
};

template <bool White>
u64 walk(Position& pos, int depth, WalkMemory& mem) {
  const int h = pos.height;
  PlyState* st = pos.cur;
  Picker p;
  if (White ? st->white_checkers : st->black_checkers) {
    gen_evasions<White>(pos, p.moves, ~0ULL);
    start_picker(p, PickPrepared, 0);
  } else {
    st->killer1 = mem.killer1[h];
    st->killer2 = mem.killer2[h];
    start_picker(p, PickFull, mem.hash[h]);
  }
  u64 leaves = 0;
  u32 first_legal = 0;
  while (Move m = next_move<White>(pos, p)) {
    if (White)
      make_white(pos, m);
    else
      make_black(pos, m);
    ++mem.made;
    compute_attacks(pos);
    const bool illegal = White ? pos.cur->white_checkers : pos.cur->black_checkers;
    if (!illegal) {
      if (!first_legal) first_legal = m & 0x7fff;
      if (pos.cur->captured == 0 && !is_promotion(m) && move_kind(m) != KindEnPassant &&
          !same_move(m, mem.killer1[h])) {
        mem.killer2[h] = mem.killer1[h];
        mem.killer1[h] = u16(m);
      }
      leaves += depth == 1 ? 1 : walk<!White>(pos, depth - 1, mem);
    }
    if (White)
      unmake_white(pos, m);
    else
      unmake_black(pos, m);
  }
  mem.hash[h] = first_legal;
  return leaves;
}

u64 picker_perft(Position& pos, int depth, WalkMemory& mem) {
  pos.height = 0;
  return pos.white_to_move ? walk<true>(pos, depth, mem) : walk<false>(pos, depth, mem);
}

std::vector<u64> counts_of(const std::string& line) {
  std::vector<u64> counts;
  std::stringstream in(line.substr(line.rfind(';') + 1));
  for (std::string c; std::getline(in, c, ',');) counts.push_back(std::stoull(c));
  return counts;
}

}  // namespace

TEST(PickerWalk, LeafCountsEqualPerftAndNothingAllocates) {
  std::vector<std::string> lines = data_lines("perft.txt");
  std::vector<std::pair<std::string, bool>> fens = data_fens("perft.txt");
  ASSERT_EQ(lines.size(), fens.size());
  u64 total = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<u64> counts = counts_of(lines[i]);
    // The deepest figure that a sanitizer build walks quickly.
    int depth = 1;
    while (depth < int(counts.size()) && counts[depth] <= 700000) ++depth;
    FenBoard b(fens[i].first, fens[i].second);
    WalkMemory mem;
    const u64 before = Allocations.load();
    const u64 leaves = picker_perft(b.pos, depth, mem);
    EXPECT_EQ(Allocations.load(), before) << "the walk allocated";
    EXPECT_EQ(leaves, counts[depth - 1]) << fens[i].first << " depth " << depth;
    total += leaves;
  }
  EXPECT_GT(total, 1000000u);
}

TEST(PickerWalk, TimedWalk) {
  const char* env = std::getenv("VORNATH_PICKER_WALK_DEPTH");
  if (!env) GTEST_SKIP() << "set VORNATH_PICKER_WALK_DEPTH to run";
  const int depth = std::atoi(env);
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
  };
  for (const char* fen : fens) {
    FenBoard b(fen);
    WalkMemory mem;
    auto t0 = std::chrono::steady_clock::now();
    const u64 leaves = picker_perft(b.pos, depth, mem);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("depth %d  leaves %llu  moves made %llu  %.2f s  %.0f moves/s  %s\n", depth,
                (unsigned long long)leaves, (unsigned long long)mem.made, s, mem.made / s, fen);
  }
}
