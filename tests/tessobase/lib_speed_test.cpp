// Probes per second through the library on generated tables, with
// caches that hold every block (warm) and with one that holds almost none
// (cold: nearly every probe decompresses a block). A measurement, not a
// check: set VORNATH_BENCH to run it, on a Release build.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "tessobase/lib_support.h"
#include "tessobase/tables_fixture.h"

using namespace tesso::testing;

namespace {

// Valid records of KQKR, KRKP and KBNK, white or black to move.
std::vector<ProbeRecord> records(int n) {
  std::mt19937 random(11);
  const int sets[][2] = {{WQ, BR}, {WR, BP}, {WBL, WN}};
  std::vector<ProbeRecord> out;
  while (int(out.size()) < n) {
    const auto& men = sets[random() % 3];
    const int wk = int(random() % 64), bk = int(random() % 64), a = int(random() % 64),
              b = int(random() % 64);
    const int dx = (wk & 7) - (bk & 7), dy = (wk >> 3) - (bk >> 3);
    if (dx * dx <= 1 && dy * dy <= 1) continue;
    if (a == wk || a == bk || b == wk || b == bk || a == b) continue;
    if ((men[1] & 7) == WP && (b < 8 || b >= 56)) continue;
    ProbeRecord r{};
    r.white_king = u8(wk);
    r.black_king = u8(bk);
    r.code[0] = u8(men[0]);
    r.square[0] = u8(std::min(a, b));
    r.code[1] = u8(men[1]);
    r.square[1] = u8(std::max(a, b));
    if (a > b) std::swap(r.code[0], r.code[1]);
    r.count = 2;
    r.any_pawn = (men[1] & 7) == WP;
    r.white_to_move = random() % 2;
    out.push_back(r);
  }
  return out;
}

double per_second(std::vector<ProbeRecord> rs, ScoreFn f, int mode) {
  int v = 0, answered = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (ProbeRecord& r : rs) answered += f(&r, &v, mode) != 0;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(answered, int(rs.size()) / 2);
  return double(rs.size()) / s;
}

}  // namespace

TEST(TessoLibSpeed, ProbesPerSecond) {
  if (!std::getenv("VORNATH_BENCH")) GTEST_SKIP() << "set VORNATH_BENCH to measure";
  const std::string dir = tesso::testing::generated_tables({"KQKR", "KBNK", "KRKP"}, "engine");
  Lib& l = fresh_lib();
  ASSERT_EQ(l.load_wdl(dir.c_str()), 1);
  ASSERT_EQ(l.register_omni(dir.c_str()), 1);
  const std::vector<ProbeRecord> rs = records(100000);
  for (int mb : {64, 1}) {
    l.cache_wdl(mb);
    l.cache_omni(mb);
    per_second(rs, l.wdl, WdlDefinite);  // fills what fits
    per_second(rs, l.omni, 1);
    const double wdl = per_second(rs, l.wdl, WdlDefinite);
    const double omni = per_second(rs, l.omni, 1);
    std::printf("%s block cache (%d MB): wdl %.0f probes/s, distance %.0f probes/s\n",
                mb == 64 ? "warm" : "cold", mb, wdl, omni);
  }
}
