#include "shell/wdl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/settings.h"

namespace vornath {

namespace {

// Fitted constants. The score s is first squeezed to t = s (1 + |s| / S)^-R, like s
// near 0 and ever flatter beyond S, as large advantages still slip now and
// then (R below 1 keeps t rising); then centre a = A0 + A1 x and
// slope b = B0 + B1 x, x = material / 58; near t = 0 a share e = K e^(-|t| / c)
// of the decisive odds goes to the draw, as drawish endings score small.
constexpr double A0 = 110.075, A1 = -142.947, B0 = 27.194, B1 = 18.085, K = 0.3902, C = 65.521,
                 S = 202.226, R = 0.6911;
// Beyond this the evaluation or the tables know the result.
constexpr int DecidedScore = 15000;

}  // namespace

Wdl wdl_of_score(int score, int material) {
  if (score >= DecidedScore) return Wdl{1000, 0, 0};
  if (score <= -DecidedScore) return Wdl{0, 0, 1000};
  const double x = std::clamp(material, 10, 78) / 58.0;
  const double a = std::max(A0 + A1 * x, 0.0);
  const double b = std::max(B0 + B1 * x, 1.0);
  // so wide a share that the odds of the side behind stay monotone in the score
  const double c = std::max(C, 2 * b * K / (1 - K));
  const double s = score * std::pow(1 + std::abs(score) / S, -R);
  const double decisive = 1000 * (1 - K * std::exp(-std::abs(s) / c));
  const int win = int(std::lround(decisive / (1 + std::exp(-(s - a) / b))));
  const int loss = int(std::lround(decisive / (1 + std::exp(-(-s - a) / b))));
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
