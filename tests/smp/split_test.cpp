// Split points on one thread: the worker searches run on a copy of the node
// with a picker prepared by the test, so every fetched move and the depth its
// child was searched to (read from the child's table entry) are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/picker.h"
#include "search/search_fixture.h"
#include "smp/split_search.h"
#include "smp/threads.h"

namespace vornath::test {
namespace {

// The deepest-searched slot of `key` (a shallow internal search may hold a slot of its own).
HashSlot slot_for(u64 key) {
  HashEntry* b = hash_bucket(key);
  HashSlot best{};
  for (int i = 0; i < BucketSize; ++i) {
    HashSlot s = hash_read(b[i]);
    if (s.check == hash_check(key) &&
        std::max(s.lower_depth, s.upper_depth) >= std::max(best.lower_depth, best.upper_depth))
      best = s;
  }
  return best;
}

// The flags of every slot of `key`.
u8 flags_for(u64 key) {
  HashEntry* b = hash_bucket(key);
  u8 flags = 0;
  for (int i = 0; i < BucketSize; ++i) {
    HashSlot s = hash_read(b[i]);
    if (s.check == hash_check(key)) flags |= s.flags;
  }
  return flags;
}

// The table entry of the position after `m`.
HashSlot child_slot(Position& pos, Move m) {
  make(pos, m & 0x7fff);
  const HashSlot s = slot_for(pos.cur->key);
  unmake(pos, m & 0x7fff);
  return s;
}

int deeper(const HashSlot& s) { return std::max(s.lower_depth, s.upper_depth); }

// A record with its own stack, as the pool hands one to a helper.
struct Copy {
  Position pos{};
  std::vector<PlyState> stack = std::vector<PlyState>(StackSize);
  Copy() {
    pos.stack = stack.data();
    pos.cur = pos.stack + 1;
    lock_init(pos.lock);
  }
};

// A split point over the node of `owner`, with `copy` as its one worker.
struct Split {
  SplitPoint sp{};
  Picker picker{};
  Copy copy;

  Split(SearchBoard& owner, int type, int depth, int alpha, int beta) {
    lock_init(sp.lock);
    lock_init(owner.pos.lock);
    start_picker(picker, 0, 0);
    sp.alpha = alpha;
    sp.beta = beta;
    sp.depth = depth;
    sp.node_type = type;
    sp.value = type == NodePV ? alpha : beta - 1;
    sp.workers = 1;
    sp.picker = &picker;
    sp.in_use = 1;
    copy_position(copy.pos, owner.pos);
    copy.pos.owner = &owner.pos;
    copy.pos.split_point = &sp;
    owner.pos.helpers[0] = &copy.pos;
  }
  // Takes moves from the shared picker as an earlier worker would.
  std::vector<Move> take(SearchBoard& b, int n) {
    std::vector<Move> moves;
    for (int i = 0; i < n; ++i)
      moves.push_back(b.white() ? next_move<true>(b.pos, picker) : next_move<false>(b.pos, picker));
    return moves;
  }
  void run() { split_search(copy.pos); }
};

// The ordinary (phase 5) moves of the start position in picker order.
std::vector<Move> ordinary_moves(SearchBoard& b) {
  Picker p;
  start_picker(p, 0, 0);
  std::vector<Move> moves;
  for (Move m; (m = next_move<true>(b.pos, p));)
    if (p.phase == 5) moves.push_back(m & 0x7fff);
  return moves;
}

TEST(SmpSplitSearch, AllSplitReducesTheTenthQuietMoveToNineThenResearchesAtTwelve) {
  // Nine moves were taken before: the next has index 10 after its fetch and
  // is searched at max(8, 14 - 3 - 2) = 9. Far below beta it stays there;
  // well above, its fail high at 9 is searched again at 14 - 2.
  struct Case {
    int beta;
    int depth;
  };
  for (const Case c : {Case{3000, 9}, Case{-200, 12}}) {
    clear_all_tables();
    SearchBoard b;
    b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const std::vector<Move> order = ordinary_moves(b);
    ASSERT_GE(order.size(), 10u);
    Split s(b, NodeALL, 14, c.beta, c.beta);
    s.take(b, 9);
    s.run();
    EXPECT_EQ(deeper(child_slot(b.pos, order[9])), c.depth) << "beta " << c.beta;
  }
}

TEST(SmpSplitSearch, CutSplitNeverReducesAQuietMoveBelowEight) {
  // 28 and more quiet moves: from index 27 on, 16 - log2(index + 5) - 4 is 7.
  clear_all_tables();
  SearchBoard b;
  b.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  const std::vector<Move> order = ordinary_moves(b);
  ASSERT_GE(order.size(), 28u);
  Split s(b, NodeCUT, 16, 3000, 3000);
  s.run();
  int lowest = 99;
  for (Move m : order) {
    make(b.pos, m);
    const bool check = b.pos.cur->black_checkers != 0;
    unmake(b.pos, m);
    if (check) continue;
    const int d = deeper(child_slot(b.pos, m));
    ASSERT_GT(d, 0) << move_text(m) << " was not searched";
    lowest = std::min(lowest, d);
  }
  EXPECT_EQ(lowest, 8);
  // the first quiet move: 16 - log2(1 + 5) - 4
  EXPECT_EQ(deeper(child_slot(b.pos, order[0])), 10);
}

TEST(SmpSplitSearch, PvSplitSearchesOnlyZeroWindowWinnersWithTheOpenWindow) {
  // Far above every move no child may carry a PV-origin bound; far below,
  // the first move beats alpha and is searched again with the open window.
  struct Case {
    int alpha;
    bool pv_child;
  };
  for (const Case c : {Case{2000, false}, Case{-2000, true}}) {
    clear_all_tables();
    SearchBoard b;
    b.set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    Picker probe;
    start_picker(probe, 0, 0);
    std::vector<Move> all;
    for (Move m; (m = next_move<true>(b.pos, probe));) all.push_back(m & 0x7fff);
    Split s(b, NodePV, 10, c.alpha, c.alpha + 100);
    s.run();
    bool any_pv = false;
    for (Move m : all) {
      make(b.pos, m);
      any_pv |= (flags_for(b.pos.cur->key) & (ExactPV | UpperFromPV | LowerFromPV)) != 0;
      unmake(b.pos, m);
    }
    EXPECT_EQ(any_pv, c.pv_child) << "alpha " << c.alpha;
    if (c.pv_child) {
      EXPECT_TRUE(s.sp.stop);  // the open window confirmed a fail high
      EXPECT_EQ(s.sp.value, c.alpha + 100);
    } else {
      EXPECT_EQ(s.sp.best_move, 0);
      EXPECT_EQ(s.sp.value, c.alpha);
    }
  }
}

TEST(SmpSplitCutoff, StopsEveryOtherWorkerAndTheCopiesBelowThem) {
  clear_all_tables();
  SearchBoard b;
  b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Split s(b, NodeALL, 14, 50, 50);
  // Workers on threads 0 (the owner's own copy), 1 and 2; the one on
  // thread 2 has split again and has a helper of its own.
  Copy second, third, below;
  for (Copy* c : {&second, &third}) {
    copy_position(c->pos, b.pos);
    c->pos.owner = &b.pos;
    c->pos.split_point = &s.sp;
  }
  b.pos.helpers[1] = &second.pos;
  b.pos.helpers[2] = &third.pos;
  copy_position(below.pos, b.pos);
  below.pos.owner = &third.pos;
  third.pos.helpers[3] = &below.pos;

  const Move e4 = b.parse("e2e4");
  SplitCutoff(s.sp, second.pos, e4);
  EXPECT_TRUE(s.sp.stop);
  EXPECT_EQ(s.sp.value, 50);
  EXPECT_EQ(s.sp.alpha, 50);
  EXPECT_EQ(Move(s.sp.cutoff_move), e4);
  EXPECT_EQ(s.copy.pos.stop, 1);
  EXPECT_EQ(third.pos.stop, 1);
  EXPECT_EQ(below.pos.stop, 1);
  EXPECT_EQ(second.pos.stop, 0);
  EXPECT_EQ(b.pos.stop, 0);
  // The node's bound is beta, with the cutoff move, of the ALL kind.
  const HashSlot e = slot_for(b.pos.cur->key);
  EXPECT_EQ(e.lower_value, 50);
  EXPECT_EQ(e.lower_depth, 14);
  EXPECT_EQ(e.move, e4 & 0x7fff);

  // A later fail high changes nothing, and no worker takes another move.
  SplitCutoff(s.sp, second.pos, b.parse("d2d4"));
  EXPECT_EQ(Move(s.sp.cutoff_move), e4);
  const Picker before = s.picker;
  split_search(second.pos);
  EXPECT_EQ(s.picker.phase, before.phase);
  EXPECT_EQ(s.picker.index, before.index);
}

TEST(SmpSplitCutoff, StoppedPvSplitTakesNoLaterValue) {
  // A PV worker that finishes after the cutoff cannot replace beta with its
  // own unverified value; before the cutoff a better value is taken.
  clear_all_tables();
  SearchBoard b;
  b.set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  Split s(b, NodePV, 10, -100, 100);
  const Move bc4 = b.parse("f1c4"), d4 = b.parse("d2d4");
  EXPECT_TRUE(split_raise_alpha(s.sp, 20, d4));
  EXPECT_FALSE(split_raise_alpha(s.sp, 10, bc4));
  EXPECT_EQ(s.sp.alpha, 20);
  EXPECT_EQ(Move(s.sp.best_move), d4);
  Copy first;
  copy_position(first.pos, b.pos);
  first.pos.owner = &b.pos;
  first.pos.split_point = &s.sp;
  b.pos.helpers[1] = &first.pos;
  SplitCutoff(s.sp, first.pos, bc4);
  EXPECT_EQ(s.sp.alpha, 100);
  EXPECT_FALSE(split_raise_alpha(s.sp, 90, d4));
  EXPECT_EQ(s.sp.value, 100);
  EXPECT_EQ(s.sp.alpha, 100);
  EXPECT_EQ(Move(s.sp.best_move), d4);
  EXPECT_EQ(Move(s.sp.cutoff_move), bc4);
}

}  // namespace
}  // namespace vornath::test
