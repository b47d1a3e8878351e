#include "shell/strength.h"

#include <algorithm>
#include <cmath>

#include "base/settings.h"
#include "board/types.h"
#include "shell/go.h"
#include "shell/root.h"
#include "smp/threads.h"

namespace vornath {

namespace {

// Calibration points, rating against node budget and spread (tools/calibrate_strength.py).
struct Anchor {
  int elo;
  double nodes;
  double spread;
};
constexpr Anchor Anchors[] = {
    {1000, 800, 100},
    {1500, 4300, 38},
    {2000, 40000, 0},
    {2500, 10000000, 0},
};

StrengthLine Finished[StrengthLines];  // lines of the last finished iteration
int FinishedCount = 0;
u64 Budget = 0;

u64 next_random(u64& s) {
  // xorshift64*
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return s * 2685821657736338717ull;
}

}  // namespace

StrengthPlan strength_plan(int elo) {
  elo = std::clamp(elo, StrengthEloMin, StrengthEloMax);
  int i = 0;
  while (Anchors[i + 1].elo < elo) ++i;
  const Anchor& a = Anchors[i];
  const Anchor& b = Anchors[i + 1];
  const double t = double(elo - a.elo) / double(b.elo - a.elo);
  // nodes grow geometrically with the rating, the spread shrinks linearly
  const double nodes = std::exp(std::log(a.nodes) + t * (std::log(b.nodes) - std::log(a.nodes)));
  return StrengthPlan{u64(std::llround(nodes)),
                      int(std::lround(a.spread + t * (b.spread - a.spread)))};
}

u32 strength_choice(const StrengthLine* lines, int count, int spread, u64& seed) {
  if (count <= 0) return 0;
  const int best = lines[0].score;
  if (best > MateReport || spread <= 0) return lines[0].move;
  double weight[StrengthLines];
  double total = 0;
  int n = std::min(count, StrengthLines);
  for (int i = 0; i < n; ++i) {
    const bool mated = lines[i].score < -MateReport && best >= -MateReport;
    weight[i] = mated ? 0 : std::exp(-double(best - lines[i].score) / spread);
    total += weight[i];
  }
  // 53 random bits give a uniform draw in [0, total)
  double r = double(next_random(seed) >> 11) * (1.0 / 9007199254740992.0) * total;
  for (int i = 0; i < n; ++i) {
    if (r < weight[i]) return lines[i].move;
    r -= weight[i];
  }
  return lines[0].move;
}

int strength_begin(bool budget) {
  FinishedCount = 0;
  Budget = NodeLimit;
  if (budget)
    Budget = NodeLimit ? std::min(NodeLimit, strength_plan(UCI_Elo).nodes)
                       : strength_plan(UCI_Elo).nodes;
  NodeLimit = Budget;
  // With no spread the best line is played: the game search serves, with
  // its budget at once.
  if (strength_plan(UCI_Elo).spread <= 0) {
    set_node_budget(Budget);
    return 1;
  }
  // No budget before the first iteration has scored every line: a halt
  // there would leave only the first moves of the list to choose from.
  set_node_budget(0);
  return StrengthLines;
}

void strength_iteration_done() {
  // a single-line search leaves only entry 0 current
  const int most = MultiPvSearch ? StrengthLines : 1;
  int n = 0;
  for (; n < most && MultiPvTable[n].move; ++n)
    Finished[n] = StrengthLine{MultiPvTable[n].move, MultiPvTable[n].score};
  if (n == 0) return;
  if (FinishedCount == 0 && Budget) set_node_budget(Budget);
  FinishedCount = n;
}

u32 strength_move() {
  if (FinishedCount == 0) return 0;
  return strength_choice(Finished, FinishedCount, strength_plan(UCI_Elo).spread, StrengthSeed);
}

}  // namespace vornath
