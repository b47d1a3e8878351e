// The PV read from the hash ends where the game would: at a position met
// before, and at the fifty-move limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board_support.h"
#include "board/make.h"
#include "search/tt.h"
#include "shell/driver.h"
#include "shell/options.h"
#include "shell/report.h"
#include "shell/root.h"

namespace vornath {
namespace {

using testing::find_move;
using testing::new_board;
using testing::set_position;

// Small tables of our own in place of the engine's, put back afterwards.
class PvWalk : public ::testing::Test {
 protected:
  static constexpr u64 Entries = 4096;
  void SetUp() override {
    saved_ = {HashTable, HashEntries, HashMask, PvHashTable, PvHashEntries, PvHashMask};
    table_.assign(Entries, HashEntry{});
    pv_.assign(Entries, PvHashEntry{});
    HashTable = table_.data();
    HashEntries = Entries;
    HashMask = Entries - 4;
    PvHashTable = pv_.data();
    PvHashEntries = Entries;
    PvHashMask = Entries - 4;
    saved_multipv_ = MultiPV;
    saved_delay_ = OutputDelay;
    MultiPV = 1;
    OutputDelay = 0;
    MultiPvSearch = false;
    RootTablebaseDraw = false;
    board_ = new_board();
  }
  void TearDown() override {
    HashTable = saved_.table;
    HashEntries = saved_.entries;
    HashMask = saved_.mask;
    PvHashTable = saved_.pv;
    PvHashEntries = saved_.pv_entries;
    PvHashMask = saved_.pv_mask;
    MultiPV = saved_multipv_;
    OutputDelay = saved_delay_;
    RootBestMove = 0;
  }

  // Plays the moves on the root as the game did, each key pushed on the key
  // history as the driver leaves it for a search.
  void play(const std::vector<std::string>& moves) {
    Position& pos = board_->pos;
    pos.key_count = 0;
    pos.key_history[0] = pos.cur->key;
    for (const std::string& m : moves) {
      make(pos, find_move(pos, m));
      compute_attacks(pos);
    }
  }

  // Stores the line in the PV hash from the root, then takes it back.
  void store_line(const std::vector<std::string>& moves) {
    Position& pos = board_->pos;
    std::vector<Move> made;
    for (const std::string& text : moves) {
      Move m = find_move(pos, text);
      ASSERT_NE(m, 0u) << text;
      HashStoreExact(pos.cur->key, m, 20, 0, ExactPV, 0, 0);
      make(pos, m);
      compute_attacks(pos);
      made.push_back(m);
    }
    while (!made.empty()) {
      unmake(pos, made.back());
      made.pop_back();
    }
    RootBestMove = find_move(pos, moves[0]);
    RootDepth = 20;
  }

  // The pv text of the info line printed for the root.
  std::string printed_pv() {
    ::testing::internal::CaptureStdout();
    pv_info_line(board_->pos, 1000000, -100, 0, 100);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::size_t at = out.find(" pv ");
    if (at == std::string::npos) return "<no pv>: " + out;
    std::size_t end = out.find('\n', at);
    return out.substr(at + 4, end - at - 4);
  }

  std::unique_ptr<testing::TestBoard> board_;

 private:
  struct Saved {
    HashEntry* table;
    u64 entries, mask;
    PvHashEntry* pv;
    u64 pv_entries, pv_mask;
  } saved_{};
  std::vector<HashEntry> table_;
  std::vector<PvHashEntry> pv_;
  i32 saved_multipv_ = 1, saved_delay_ = 0;
};

TEST_F(PvWalk, EndsAtAPositionTheGameHasMet) {
  ASSERT_TRUE(set_position(*board_, ""));
  // the knights went out and back once: the position after Nf3 has been met
  play({"g1f3", "g8f6", "f3g1", "f6g8"});
  store_line({"g1f3", "g8f6", "f3g1", "f6g8", "b1c3"});
  EXPECT_EQ(printed_pv(), "g1f3");
  // without that history the line runs until it meets itself
  ASSERT_TRUE(set_position(*board_, ""));
  play({});
  EXPECT_EQ(printed_pv(), "g1f3 g8f6 f3g1 f6g8");
}

TEST_F(PvWalk, EndsAtTheFiftyMoveLimit) {
  struct Case {
    const char* fen;
    const char* pv;
  } cases[] = {
      // 98 reversible plies: two more reach the limit, nothing after them
      {"4k3/8/8/8/8/8/8/4K2N w - - 98 60", "h1g3 e8d8"},
      {"4k3/8/8/8/8/8/8/4K2N w - - 96 60", "h1g3 e8d8 g3h5 d8e8"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(*board_, c.fen));
    play({});
    store_line({"h1g3", "e8d8", "g3h5", "d8e8", "h5g7", "e8f8"});
    EXPECT_EQ(printed_pv(), c.pv) << c.fen;
  }
}

}  // namespace
}  // namespace vornath
