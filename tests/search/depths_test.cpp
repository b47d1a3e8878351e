// Extensions and reductions seen through the depth of the bound a child
// search leaves in the table: pawn-ending captures, the single reply in check,
// singular hash moves, the reduced first quiet move of a CUT node.
#include "search/search_fixture.h"

namespace vornath::test {
namespace {

// The first slot of the bucket holding `key`, or an empty slot.
HashSlot slot_for(u64 key) {
  HashEntry* b = hash_bucket(key);
  for (int i = 0; i < BucketSize; ++i) {
    HashSlot s = hash_read(b[i]);
    if (s.check == hash_check(key)) return s;
  }
  return HashSlot{};
}

// The table entry of the position after `text`.
HashSlot child_slot(SearchBoard& b, const char* text) {
  const Move m = b.parse(text) & 0x7fff;
  make(b.pos, m);
  const HashSlot s = slot_for(b.pos.cur->key);
  unmake(b.pos, m);
  return s;
}

int deeper_bound(const HashSlot& s) {
  return s.lower_depth > s.upper_depth ? s.lower_depth : s.upper_depth;
}

TEST(SearchPVDepths, CapturingTheLastPieceGainsSixHalfPlies) {
  // e4xd5 leaves a pure pawn ending: depth 6 + 4 - 2 instead of 2 + 4 - 2.
  clear_all_tables();
  SearchBoard b;
  b.set("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1");
  b.pv(-ValueMate, ValueMate, 4);
  EXPECT_EQ(deeper_bound(child_slot(b, "e4d5")), 8);
}

TEST(SearchPVDepths, SingleEvasionExtendedOnlyAsTheHashMove) {
  // Kf7 is black's only evasion. As the hash move it gets the single-reply
  // extension (max(1, 2) + depth - 2); without a hash move only the in-check
  // half ply (1 + depth - 2).
  const char* fen = "R5k1/6pp/8/8/8/8/8/6K1 b - - 0 1";
  clear_all_tables();
  SearchBoard b;
  b.set(fen);
  HashStoreLower(b.pos.cur->key, b.parse("g8f7"), 2, -900, 0, 0, b.pos.cur->tt_age);
  b.pv(-ValueMate, ValueMate, 4);
  EXPECT_EQ(deeper_bound(child_slot(b, "g8f7")), 4);

  clear_all_tables();
  b.set(fen);
  b.pv(-ValueMate, ValueMate, 4);
  EXPECT_EQ(deeper_bound(child_slot(b, "g8f7")), 3);
}

TEST(SearchCUTDepths, SingularHashMoveExtension) {
  // Rxa5 wins the queen; every other move fails low against both lowered
  // bounds. At depth 18 the extension is 2 + 1, plus 1 more when depth >= 8h.
  const char* fen = "4k3/8/8/q7/8/8/8/R6K w - - 0 1";
  struct Case {
    int height;
    int child_depth;
  };
  for (const Case& c : {Case{3, 18 + 3 - 2}, Case{0, 18 + 4 - 2}}) {
    clear_all_tables();
    SearchBoard b;
    b.set(fen);
    b.pos.height = u8(c.height);
    // A shallow lower bound supplies the hash move without cutting.
    HashStoreLower(b.pos.cur->key, b.parse("a1a5"), 1, 500, 0, 0, b.pos.cur->tt_age);
    EXPECT_GE(b.cut(300, 18), 300);
    EXPECT_EQ(deeper_bound(child_slot(b, "a1a5")), c.child_depth) << "height " << c.height;
  }
}

TEST(SearchCUTDepths, FirstQuietMoveSearchedSixHalfPliesShallower) {
  // White's only moves are king moves; with Kh2 as the hash move the first
  // ordinary move (n = 1) is searched at 10 - 6 - log2(5) = 2 before any
  // full-depth search; it fails low there and is not searched again.
  clear_all_tables();
  SearchBoard b;
  b.set("7k/8/8/8/8/p7/P7/7K w - - 0 1");
  HashStoreLower(b.pos.cur->key, b.parse("h1h2"), 1, -50, 0, 0, b.pos.cur->tt_age);
  const int e = b.pos.cur->eval;
  b.cut(e + 50, 10);
  EXPECT_EQ(deeper_bound(child_slot(b, "h1g1")), 2);
}

}  // namespace
}  // namespace vornath::test
