// Probes from many threads at once, as every search thread makes them: our
// own tables through small block caches that keep evicting, and Gaviota's.
// Run under the thread sanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "core/format.h"
#include "tessobase/lib_support.h"

using namespace tesso;
using namespace tesso::testing;

namespace {

// Checks that an answer depends only on the position probed, not on which thread asks or what was
// probed before. Two pattern functions fill generated KRKN tables, and a fixed seed yields the
// same random records on each run. One thread probes them in order to give the reference, then
// eight threads probe the same records in shuffled orders, and their answers must match it slot by
// slot.
std::uint8_t distance_pattern(std::uint64_t index, int side) {
  return std::uint8_t(DistancePlies + (index * 5 + std::uint64_t(side)) % 40);
}

std::uint8_t wdl_pattern(std::uint64_t index, int side) {
  return std::uint8_t(WdlLoss + (index * 3 + std::uint64_t(side)) % 3);
}

// Kings and up to two men on distinct squares, the kings apart; no pawns.
std::vector<ProbeRecord> random_records(int n) {
  std::mt19937 random(7);
  const int codes[][2] = {{WR, BN}, {BR, WN}, {WQ, 0}, {WR, 0}, {BQ, 0}};
  std::vector<ProbeRecord> records;
  while (int(records.size()) < n) {
    const auto& men = codes[random() % 5];
    ProbeRecord r{};
    r.white_king = u8(random() % 64);
    r.black_king = u8(random() % 64);
    const int dx = (r.white_king & 7) - (r.black_king & 7),
              dy = (r.white_king >> 3) - (r.black_king >> 3);
    // True when file and rank both differ by at most one, which also covers equal squares. Kings
    // on 0 and 9 are rejected; 7 and 8 pass, since their files differ by 7.
    if (dx * dx <= 1 && dy * dy <= 1) continue;
    bool clash = false;
    for (int i = 0; i < 2 && men[i]; i++) {
      const u8 sq = u8(random() % 64);
      // square[0] is compared only for the second man: before the first is stored it still holds
      // 0, which would wrongly rule out square 0.
      clash |= sq == r.white_king || sq == r.black_king || (i == 1 && sq == r.square[0]);
      r.code[i] = u8(men[i]);
      r.square[i] = sq;
      r.count++;
    }
    if (clash) continue;
    r.white_to_move = random() % 2;
    records.push_back(r);
  }
  return records;
}

struct Answers {
  std::vector<int> wdl, omni;
};

Answers probe_all(const std::vector<ProbeRecord>& records, const std::vector<int>& order) {
  Lib& l = lib();
  // -99 marks a record not probed, -100 one the library did not answer.
  Answers a{std::vector<int>(records.size(), -99), std::vector<int>(records.size(), -99)};
  for (int i : order) {
    // A probe writes to its record, the node count for one, so each thread works on a copy of the
    // shared list.
    ProbeRecord r = records[i];
    int v = 0;
    a.wdl[i] = l.wdl(&r, &v, WdlDefinite) ? v : -100;
    a.omni[i] = l.omni(&r, &v, 1) ? (v & 0xFF) : -100;
  }
  return a;
}

}  // namespace

TEST(TessoLibConcurrency, ParallelProbesAgreeWithOneThread) {
  ScratchDir dir;
  write_tables(dir.path, "KRKN", TableKind::Wdl, wdl_pattern);
  write_tables(dir.path, "KRKN", TableKind::Distance, distance_pattern);
  Lib& l = fresh_lib();
  ASSERT_EQ(l.load_wdl(dir.path.c_str()), 1);
  ASSERT_EQ(l.register_omni(dir.path.c_str()), 1);
  ASSERT_EQ(l.register_omni(GaviotaThreeMen), 1);
  // one block of each kind fits: every other probe decompresses again
  ASSERT_EQ(l.cache_wdl(1), 1);
  ASSERT_EQ(l.cache_omni(1), 1);

  const std::vector<ProbeRecord> records = random_records(3000);
  std::vector<int> order(records.size());
  for (std::size_t i = 0; i < order.size(); i++) order[i] = int(i);
  const Answers serial = probe_all(records, order);
  int answered = 0;
  for (int v : serial.omni) answered += v != -100;
  // Without enough real answers, matching -100s alone could pass the test.
  ASSERT_GT(answered, 1000);

  constexpr int Threads = 8;
  std::vector<Answers> got(Threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; t++)
    pool.emplace_back([&, t] {
      std::vector<int> mine = order;
      std::shuffle(mine.begin(), mine.end(), std::mt19937(t));
      // Each thread writes only its own element, and got is never resized, so no lock is needed.
      got[t] = probe_all(records, mine);
    });
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < Threads; t++) {
    EXPECT_EQ(got[t].wdl, serial.wdl) << "thread " << t;
    EXPECT_EQ(got[t].omni, serial.omni) << "thread " << t;
  }
}
