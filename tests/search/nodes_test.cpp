// Behaviour of the individual node searches at their edges: static cutoffs,
// capture-only modes, stalemates, pruned evasions, origin flags of bounds,
// exact PV entries and the exclusion key.
#include "search/search_fixture.h"

#include "shell/go.h"

namespace vornath::test {
namespace {

const char* const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Black to move is stalemated; white to move mates in one.
const char* const Stalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";

// Static value plus the side to move's tempo.
int stand_pat(const SearchBoard& b) {
  return b.pos.cur->eval + 4 + int(b.pos.cur->material & 0xff) / 4;
}

HashSlot slot_for(u64 key) {
  HashEntry* b = hash_bucket(key);
  for (int i = 0; i < BucketSize; ++i) {
    HashSlot s = hash_read(b[i]);
    if (s.check == hash_check(key)) return s;
  }
  return HashSlot{};
}

TEST(SearchLowNode, StaticCutoffWithoutMoves) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  const int e = b.pos.cur->eval;
  EXPECT_EQ(b.low(e - 200, 4), e);  // 200 >= 10 * 4 + 70
  EXPECT_EQ(b.pos.nodes, 0u);
  b.low(e - 100, 4);  // 100 < 110: searched
  EXPECT_GT(b.pos.nodes, 0u);
}

TEST(SearchLowNode, NoStaticCutoffBelowMinus10000) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  b.low(-10001, 4);
  EXPECT_GT(b.pos.nodes, 0u);
}

TEST(SearchLowNode, StalemateInAFullNodeOnly) {
  clear_all_tables();
  SearchBoard b;
  b.set(Stalemate);
  const int e = b.pos.cur->eval;
  EXPECT_EQ(b.low(e + 20, 4), 0);  // full node: no legal move, not in check
  clear_all_tables();
  b.set(Stalemate);
  // Far below the bound the node looks at captures and checks only.
  EXPECT_EQ(b.low(e + 500, 4), e);
  HashSlot s = slot_for(b.pos.cur->key);
  EXPECT_EQ(s.upper_depth, 4);
  EXPECT_EQ(s.upper_value, e);
}

TEST(SearchLowNode, FarBelowTheBoundOnlyQueensAreTargets) {
  // At depth 2 and 700 below the bound, pawns, minors and rooks leave the
  // target set and the fail-low value rises by 500 (625 with an enemy pawn attacked).
  clear_all_tables();
  SearchBoard b;
  b.set("q6k/8/8/8/8/8/4P3/4K3 w - - 0 1");
  int e = b.pos.cur->eval;
  EXPECT_EQ(b.low(e + 700, 2), e + 500);
  EXPECT_EQ(b.pos.nodes, 0u);

  clear_all_tables();
  b.set("q6k/8/8/8/8/3p4/4P3/4K3 w - - 0 1");
  e = b.pos.cur->eval;
  EXPECT_EQ(b.low(e + 700, 2), e + 625);
  EXPECT_EQ(b.pos.nodes, 0u);  // the pawn capture is not generated
}

TEST(SearchAllNode, CaptureModeStoresTheBoundInsteadOfStalemate) {
  clear_all_tables();
  SearchBoard b;
  b.set(Stalemate);
  const int e = b.pos.cur->eval;
  // beta - E = 400 >= 48 * 12 - 192: captures and checks only.
  EXPECT_EQ(b.all(e + 400, 12), e + 400 - 1);
  HashSlot s = slot_for(b.pos.cur->key);
  EXPECT_EQ(s.upper_depth, 12);
  EXPECT_EQ(s.upper_value, e + 400 - 1);
  clear_all_tables();
  b.set(Stalemate);
  EXPECT_EQ(b.all(e + 100, 12), 0);
  EXPECT_EQ(b.cut(e + 100, 12), 0);
}

TEST(SearchCheckNodes, NoEvasionIsTheMatedScore) {
  const char* mated = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
  for (int kind = 0; kind < 3; ++kind) {
    clear_all_tables();
    SearchBoard b;
    b.set(mated);
    int v = kind == 0 ? b.cut(0, 12) : kind == 1 ? b.all(0, 12) : b.low(0, 6);
    EXPECT_EQ(v, mated_score(0)) << kind;
    HashSlot s = slot_for(b.pos.cur->key);
    EXPECT_EQ(s.upper_value, mated_score(0)) << kind;
    if (kind == 0) {
      EXPECT_TRUE(s.flags & UpperFromCUT);
    }
  }
}

TEST(SearchCheckNodes, PrunedInterpositionsNeverClaimMate) {
  // The only evasions are knight interpositions that lose the knight.
  const char* fen = "6k1/8/8/8/8/2N5/6PP/r6K w - - 0 1";
  clear_all_tables();
  SearchBoard b;
  b.set(fen);
  EXPECT_EQ(b.low(0, 6), -1);
  EXPECT_EQ(b.pos.nodes, 0u);
  // So deep below the bound nothing is pruned and the mate is seen.
  clear_all_tables();
  b.set(fen);
  EXPECT_EQ(b.low(-20000, 6), mated_score(2));
}

TEST(QuiesceCheckNode, AllEvasionsFilteredGivesBetaMinusOne) {
  // Only quiet king moves answer the rook check; none can gain enough.
  clear_all_tables();
  SearchBoard b;
  b.set("4r1k1/8/8/8/8/8/8/1N2K3 w - - 0 1");
  ASSERT_TRUE(b.in_check());
  const int e = b.pos.cur->eval;
  EXPECT_EQ(b.quiesce(e), e - 1);
  EXPECT_EQ(b.pos.nodes, 0u);
}

TEST(QuiesceNode, TargetsShrinkOnlyForASideWithPieces) {
  // White can take d5 with the e-pawn; far below the bound pawns are no targets
  // while white owns a rook, but they are when white has only king and pawns.
  clear_all_tables();
  SearchBoard b;
  b.set("4k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1");
  const int s = stand_pat(b);
  EXPECT_EQ(b.quiesce(s + 600), s + 160);  // an enemy pawn is attacked
  EXPECT_EQ(b.pos.nodes, 0u);

  clear_all_tables();
  b.set("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  const int s2 = stand_pat(b);
  b.quiesce(s2 + 600);
  EXPECT_GT(b.pos.nodes, 0u);
}

TEST(QuiescePVNode, ExactEntryAnswersAtAnyDepth) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  HashStoreExact(b.pos.cur->key, 0, 1, 123, ExactPV, 0, b.pos.cur->tt_age);
  EXPECT_EQ(b.quiesce_pv(-1000, 1000), 123);
  EXPECT_EQ(b.pos.nodes, 0u);
}

// Bounds that end a PV quiescence node mark their entry as used by the
// running search; the zero-window quiescence leaves the age alone.
TEST(QuiescePVNode, CutoffsRefreshTheEntryAge) {
  struct Case {
    const char* what;
    int flags;  // 0 lower bound, 1 upper bound, 2 exact
    int value;
  };
  const Case cases[] = {{"exact", 2, 40}, {"lower", 0, 700}, {"upper", 1, -700}};
  const char* fens[] = {Start, "4k3/8/8/8/8/8/8/R3K2r w - - 0 1"};  // quiet and in check
  for (const char* fen : fens) {
    for (const Case& c : cases) {
      clear_all_tables();
      SearchBoard b;
      b.set(fen);
      const u64 key = b.pos.cur->key;
      const u8 old_age = u8(b.pos.cur->tt_age - 3);
      if (c.flags == 2)
        HashStoreExact(key, 0, 1, c.value, ExactPV, 0, old_age);
      else if (c.flags == 0)
        HashStoreLower(key, 0, 1, c.value, 0, 0, old_age);
      else
        HashStoreUpper(key, 1, c.value, 0, 0, old_age);
      EXPECT_EQ(b.quiesce_pv(-500, 500), c.value) << c.what << " " << fen;
      EXPECT_EQ(b.pos.nodes, 0u);
      EXPECT_EQ(slot_for(key).age, b.pos.cur->tt_age) << c.what << " " << fen;
      if (c.flags == 2) continue;
      // The zero-window twin answers from the same bound without touching it.
      clear_all_tables();
      b.set(fen);
      if (c.flags == 0)
        HashStoreLower(key, 0, 1, c.value, 0, 0, old_age);
      else
        HashStoreUpper(key, 1, c.value, 0, 0, old_age);
      EXPECT_EQ(b.quiesce(c.flags == 0 ? 500 : -500), c.value) << c.what << " " << fen;
      EXPECT_EQ(slot_for(key).age, old_age) << c.what << " " << fen;
    }
  }
}

TEST(SearchPVNode, ExactEntryDeepEnoughEndsTheNode) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  const u64 key = b.pos.cur->key;
  HashStoreExact(key, make_move(E2, E4), 4, 77, ExactPV, 0, b.pos.cur->tt_age);
  EXPECT_EQ(b.pv(-1000, 1000, 4), 77);
  EXPECT_EQ(b.pos.nodes, 0u);
  b.pv(-1000, 1000, 6);  // deeper than the entry: searched
  EXPECT_GT(b.pos.nodes, 0u);
}

TEST(SearchPVNode, AnalysisWithoutClockLooksPastExactEntries) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  HashStoreExact(b.pos.cur->key, make_move(E2, E4), 4, 77, ExactPV, 0, b.pos.cur->tt_age);
  AnalysisMode = true;
  TryPVinAnalysis = 1;
  b.pv(-1000, 1000, 4);
  EXPECT_GT(b.pos.nodes, 0u);
  // Without TryPVinAnalysis the entry answers as in a game.
  clear_all_tables();
  b.set(Start);
  HashStoreExact(b.pos.cur->key, make_move(E2, E4), 4, 77, ExactPV, 0, b.pos.cur->tt_age);
  TryPVinAnalysis = 0;
  EXPECT_EQ(b.pv(-1000, 1000, 4), 77);
  EXPECT_EQ(b.pos.nodes, 0u);
  AnalysisMode = false;
  TryPVinAnalysis = 1;
}

TEST(SearchPVNode, OnlyBoundsOfPVOriginCut) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  const u64 key = b.pos.cur->key;
  const u8 age = b.pos.cur->tt_age;
  HashStoreLower(key, make_move(E2, E4), 20, 500, 0, 0, age);
  b.pv(-100, 100, 6);
  EXPECT_GT(b.pos.nodes, 0u);  // a zero-window bound never ends a PV node

  clear_all_tables();
  b.set(Start);
  HashStoreLower(key, make_move(E2, E4), 20, 500, LowerFromPV, 0, b.pos.cur->tt_age);
  EXPECT_EQ(b.pv(-100, 100, 6), 100);  // beta, not the stored value
  EXPECT_EQ(b.pos.nodes, 0u);

  clear_all_tables();
  b.set(Start);
  HashStoreUpper(key, 20, -500, UpperFromPV, 0, b.pos.cur->tt_age);
  EXPECT_EQ(b.pv(-100, 100, 6), -100);  // alpha
  EXPECT_EQ(b.pos.nodes, 0u);
}

TEST(SearchAllCutNodes, OriginFlagsOfBounds) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  const u64 key = b.pos.cur->key;
  HashStoreLowerALL(key, make_move(E2, E4), 30, 500, 0, b.pos.cur->tt_age);
  EXPECT_EQ(b.all(100, 10), 500);
  EXPECT_EQ(b.pos.nodes, 0u);
  b.cut(100, 10);  // an ALL node's fail high never cuts a CUT node
  EXPECT_GT(b.pos.nodes, 0u);

  clear_all_tables();
  b.set(Start);
  HashStoreUpperCUT(key, 30, -500, 0, b.pos.cur->tt_age);
  EXPECT_EQ(b.cut(100, 10), -500);
  EXPECT_EQ(b.pos.nodes, 0u);
  b.all(100, 10);  // a CUT node's fail low never cuts an ALL node
  EXPECT_GT(b.pos.nodes, 0u);
}

TEST(SearchExcludeNode, OwnKeyPerExcludedMove) {
  clear_all_tables();
  SearchBoard b;
  b.set(Start);
  const u64 key = b.pos.cur->key;
  const Move e4 = make_move(E2, E4), d4 = make_move(D2, D4);
  const u64 key_e4 = key ^ ZobristPiece[WK][E2] ^ ZobristPiece[BK][E4];
  const u64 key_d4 = key ^ ZobristPiece[WK][D2] ^ ZobristPiece[BK][D4];
  b.exclude(0, 10, e4);
  EXPECT_NE(slot_for(key_e4).check, 0u);
  EXPECT_EQ(slot_for(key_d4).check, 0u);
  EXPECT_EQ(slot_for(key).check, 0u);  // the real node's key is untouched
  b.exclude(0, 10, d4);
  EXPECT_NE(slot_for(key_d4).check, 0u);
}

TEST(SearchExcludeNode, OnlyMoveExcluded) {
  clear_all_tables();
  SearchBoard b;
  // White's only legal move is h2h3.
  b.set("7k/8/8/8/7p/p7/P1q4P/K7 w - - 0 1");
  ASSERT_EQ(b.legal_moves().size(), 1u);
  EXPECT_EQ(b.exclude(0, 10, make_move(H2, H3)), -1);

  clear_all_tables();
  // In check, the king's only flight is excluded: mated.
  b.set("R5k1/6pp/8/8/8/8/8/6K1 b - - 0 1");
  ASSERT_EQ(b.legal_moves().size(), 1u);
  EXPECT_EQ(b.exclude(0, 10, make_move(G8, F7)), mated_score(0));
}

}  // namespace
}  // namespace vornath::test
