// The node searches below the root: PV, ALL/CUT, low-depth, exclusion and
// quiescence searches, each one template on the side to move.
#pragma once

#include "board/position.h"

namespace vornath {

// Depths count half plies: a child one ply deeper gets depth - 2.
constexpr int OnePly = 2;

// Scores: being mated at height h scores -30000 + 64 * h.
constexpr int MateHeightStep = 64;
constexpr int mated_score(int height) { return -ValueMate + MateHeightStep * height; }
// Zero-window bounds are clamped to a mate at height 1.
constexpr int ZeroWindowBound = ValueMate - MateHeightStep;  // 29936
// Beyond this a value is treated as a mate or tablebase result by the filters.
constexpr int DecisiveValue = 15000;

// A node at this height or above returns its static evaluation: it keeps every
// line inside the 2048-record state stack and the 256-entry key history (the
// driver copies at most 111 keys, each ply adds one).
constexpr int MaxSearchHeight = 128;

// Node types handed to the split routine.
constexpr int NodePV = 1, NodeALL = 2, NodeCUT = 3;

// Zero-window searches: bound beta, window [beta - 1, beta].
template <bool White>
int SearchCUT(Position& pos, int beta, int depth);
template <bool White>
int SearchCUTCheck(Position& pos, int beta, int depth);
template <bool White>
int SearchALL(Position& pos, int beta, int depth);
template <bool White>
int SearchALLCheck(Position& pos, int beta, int depth);
template <bool White>
int SearchLow(Position& pos, int beta, int depth);
template <bool White>
int SearchLowCheck(Position& pos, int beta, int depth);
// The node searched without `excluded`, on a key of its own.
template <bool White>
int SearchExclude(Position& pos, int beta, int depth, Move excluded);
template <bool White>
int SearchExcludeCheck(Position& pos, int beta, int depth, Move excluded);
// Quiescence: qdepth starts at 0 (zero window) or 1 (PV) and falls by one per level.
template <bool White>
int Quiesce(Position& pos, int beta, int qdepth);
template <bool White>
int QuiesceCheck(Position& pos, int beta, int qdepth);
template <bool White>
int QuiescePV(Position& pos, int alpha, int beta, int qdepth);
template <bool White>
int QuiescePVCheck(Position& pos, int alpha, int beta, int qdepth);
// Open-window node on the principal variation.
template <bool White>
int SearchPV(Position& pos, int alpha, int beta, int depth, bool in_check);

// Both twins are instantiated in the search sources.
extern template int SearchCUT<true>(Position&, int, int);
extern template int SearchCUTCheck<true>(Position&, int, int);
extern template int SearchALL<true>(Position&, int, int);
extern template int SearchALLCheck<true>(Position&, int, int);
extern template int SearchLow<true>(Position&, int, int);
extern template int SearchLowCheck<true>(Position&, int, int);
extern template int SearchExclude<true>(Position&, int, int, Move);
extern template int SearchExcludeCheck<true>(Position&, int, int, Move);
extern template int Quiesce<true>(Position&, int, int);
extern template int QuiesceCheck<true>(Position&, int, int);
extern template int QuiescePV<true>(Position&, int, int, int);
extern template int QuiescePVCheck<true>(Position&, int, int, int);
extern template int SearchPV<true>(Position&, int, int, int, bool);
extern template int SearchCUT<false>(Position&, int, int);
extern template int SearchCUTCheck<false>(Position&, int, int);
extern template int SearchALL<false>(Position&, int, int);
extern template int SearchALLCheck<false>(Position&, int, int);
extern template int SearchLow<false>(Position&, int, int);
extern template int SearchLowCheck<false>(Position&, int, int);
extern template int SearchExclude<false>(Position&, int, int, Move);
extern template int SearchExcludeCheck<false>(Position&, int, int, Move);
extern template int Quiesce<false>(Position&, int, int);
extern template int QuiesceCheck<false>(Position&, int, int);
extern template int QuiescePV<false>(Position&, int, int, int);
extern template int QuiescePVCheck<false>(Position&, int, int, int);
extern template int SearchPV<false>(Position&, int, int, int, bool);

}  // namespace vornath
