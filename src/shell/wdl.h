// Win/draw/loss odds of a score (UCI_ShowWDL): a logistic model in the squeezed score
// whose centre and slope follow the material left, fitted to games the
// engine played here (tools/wdl_fit.py).
#pragma once

namespace vornath {

struct Wdl {
  int win, draw, loss;  // per mille, for the side to move; they sum to 1000
};

// `material` counts pawns 1, minor pieces 3, rooks 5 and queens 9 over both
// sides. Mates and decided (tablebase) scores give certainties.
Wdl wdl_of_score(int score, int material);

// " wdl W D L" for a report line, or "" when UCI_ShowWDL is off.
void wdl_text(int score, int material, bool tablebase_draw, char* out, int size);

}  // namespace vornath
