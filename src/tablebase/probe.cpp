// The bitbase probe with its result cache, and the distance-table probe.
#include <algorithm>

#include "memory/hash_tables.h"
#include "memory/tables.h"
#include "tablebase/library_calls.h"

namespace vornath {

u8 WdlLoaded = 0;
u8 TablebaseUse = 1;
i32 MaxWdlPieces = 0;
u8 WdlDrawsOnly = 0;

namespace {

// The low four bits of a cache entry hold the result + 1; the rest is the key.
constexpr u64 WdlResultBits = 0xF;

// Castling rights, or a side not to move that stands in check, are never probed.
inline bool unprobeable(const Position& pos) {
  const PlyState* st = pos.cur;
  if (st->castling) return true;
  return pos.white_to_move ? st->black_checkers != 0 : st->white_checkers != 0;
}

}  // namespace

void forget_probe_results() {
  ClearWdlHash();
  ClearEvalHash();
}

bool wdl_probe(Position& pos, int& result, bool definite, bool lookup) {
  // 1.
  if (unprobeable(pos)) return false;

  // Cached results answer only while the tables they came from are in use.
  if (!load_relaxed(WdlLoaded) || !load_relaxed(TablebaseBound)) return false;

  // 2. the result cache
  const u64 key = pos.cur->key;
  u64* slot = WdlHashTable ? &WdlHashTable[key & WdlHashMask] : nullptr;
  if (slot) {
    const u64 entry = load_relaxed(*slot);
    if (((key ^ entry) & ~WdlResultBits) == 0) {
      result = int(entry & WdlResultBits) - 1;
      store_relaxed(pos.tb_hits, pos.tb_hits + 1);
      return true;
    }
  }

  // 3. the library
  const ScoreFn score = export_fn<ScoreFn>(WdlLibScore);
  ProbeRecord record;
  if (!score || !build_probe_record(pos, ProbeKind::Wdl, record)) return false;
  const int mode = lookup ? WdlLookup : definite ? WdlDefinite : WdlWeak;
  int r = 0;
  if (!score(&record, &r, mode)) return false;
  // A value outside the agreed range would spill into the key bits.
  r = std::clamp(r, -1, 14);

  // 4.
  if (slot) store_relaxed(*slot, (key & ~WdlResultBits) | u64(r + 1));
  store_relaxed(pos.nodes, pos.nodes + record.nodes);
  store_relaxed(pos.tb_hits, pos.tb_hits + 1);
  result = r;
  return true;
}

bool omni_probe(Position& pos, int& result) {
  if (unprobeable(pos) || !load_relaxed(OmniRegistered) || !load_relaxed(TablebaseBound))
    return false;
  const ScoreFn score = export_fn<ScoreFn>(OmniLibScore);
  ProbeRecord record;
  if (!score || !build_probe_record(pos, ProbeKind::Omni, record)) return false;
  int r = 0;
  if (!score(&record, &r, 1)) return false;
  r &= 0xFF;
  if (r == 0) return false;
  store_relaxed(pos.tb_hits, pos.tb_hits + 1);
  result = r;
  return true;
}

}  // namespace vornath
