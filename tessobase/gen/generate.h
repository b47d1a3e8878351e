// Retrograde analysis of one ending, both sides to move at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ending.h"
#include "core/format.h"
#include "core/table.h"

namespace tesso::gen {

// Distance values (raw, as in the table files) of both sides to move: a byte
// each, two where the longest mate needs them.
struct Values {
  RawValues side[2];
};

// The already known endings a capture or a promotion may lead to, by name.
using Known = std::map<std::string, std::shared_ptr<const Values>>;

struct GenerationStats {
  std::uint64_t legal[2], won[2], drawn[2], lost[2];
  std::uint32_t longest[2];  // longest mate in moves, per side to move
  std::uint64_t bytes;       // working memory of the generation
};

// Generates `e` into `out`. Every successor of `e` must be in `known`; false
// with a reason otherwise. `threads` share the first pass over the positions.
// Values are kept in a byte each; an ending with a mate longer than
// `narrow_plies` is generated again with two.
bool generate(const Ending& e, const Known& known, int threads, Values& out, GenerationStats& stats,
              std::string& error, unsigned narrow_plies = MaxNarrowPlies);

}  // namespace tesso::gen
