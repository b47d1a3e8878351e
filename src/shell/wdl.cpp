#include "shell/wdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/settings.h"

namespace vornath {

namespace {

// Fitted constants: centre a = A0 + A1 x and slope b = B0 + B1 x in
// centipawns, x = material / 58.
constexpr double A0 = 150.0, A1 = 0.0, B0 = 80.0, B1 = 0.0;
// Beyond this the evaluation or the tables know the result.
constexpr int DecidedScore = 15000;

}  // namespace

Wdl wdl_of_score(int score, int material) {
  if (score >= DecidedScore) return Wdl{1000, 0, 0};
  if (score <= -DecidedScore) return Wdl{0, 0, 1000};
  const double x = std::clamp(material, 10, 78) / 58.0;
  const double a = A0 + A1 * x;
  const double b = std::max(B0 + B1 * x, 1.0);
  const double s = score;
  const int win = int(std::lround(1000 / (1 + std::exp(-(s - a) / b))));
  const int loss = int(std::lround(1000 / (1 + std::exp(-(-s - a) / b))));
  // rounding must not make the draw negative
  const int lost = std::min(loss, 1000 - win);
  return Wdl{win, 1000 - win - lost, lost};
}

void wdl_text(int score, int material, bool tablebase_draw, char* out, int size) {
  if (!UCI_ShowWDL) {
    out[0] = 0;
    return;
  }
  const Wdl w = tablebase_draw ? Wdl{0, 1000, 0} : wdl_of_score(score, material);
  std::snprintf(out, size, " wdl %d %d %d", w.win, w.draw, w.loss);
}

}  // namespace vornath
