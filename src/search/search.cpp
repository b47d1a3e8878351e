// Side dispatch of the node searches and the history helpers for the
// searches at split points.
#include "search/search.h"

#include "search/node.h"

namespace vornath {

// Turns the runtime side to move into the template argument; in_check stays an ordinary argument
// because SearchPV covers both cases.
int search_pv(Position& pos, int alpha, int beta, int depth, bool in_check) {
  return pos.white_to_move ? SearchPV<true>(pos, alpha, beta, depth, in_check)
                           : SearchPV<false>(pos, alpha, beta, depth, in_check);
}

// Check selects a separate function here, giving four targets; in_check is taken from the caller,
// not recomputed.
int search_exclude(Position& pos, int beta, int depth, Move excluded, bool in_check) {
  if (pos.white_to_move)
    return in_check ? SearchExcludeCheck<true>(pos, beta, depth, excluded)
                    : SearchExclude<true>(pos, beta, depth, excluded);
  return in_check ? SearchExcludeCheck<false>(pos, beta, depth, excluded)
                  : SearchExclude<false>(pos, beta, depth, excluded);
}

void history_good(Position& pos, Move move, int depth) { history_increase(pos, move, depth); }

void history_bad(Position& pos, Move move, int depth) { history_decrease(pos, move, depth); }

// Applies the pair of updates zero_window_after makes on a fail high: there only for quiet moves,
// and after the move is unmade.
void record_cutoff(Position& pos, Move move, int depth) {
  history_increase(pos, move, depth);
  killers_update(pos, move);
}

}  // namespace vornath
