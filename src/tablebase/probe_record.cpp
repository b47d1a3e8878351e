// The probe record of a position: kings, side to move, en passant, and at
// most four further men, where a white pawn blocked by a black pawn counts
// as one fused man.
#include "board/types.h"
#include "tablebase/library_calls.h"

namespace vornath {

namespace {

// Dark-square bishops are listed with the light-square code.
constexpr u8 folded(int code) { return u8(code == WBD ? WBL : code == BBD ? BBL : code); }

}  // namespace

bool build_probe_record(const Position& pos, ProbeKind kind, ProbeRecord& record) {
  const Bitboard* bb = pos.bitboards;
  record = ProbeRecord{};

  // 1. kings, side to move, pawns, en passant
  record.white_king = pos.white_king;
  record.black_king = pos.black_king;
  record.white_to_move = pos.white_to_move;
  record.any_pawn = (bb[WP] | bb[BP]) != 0;
  record.ep_square = pos.cur->ep_square;

  // 2. fused pairs: of each run of them on adjacent files keep the first and the third
  Bitboard pairs = bb[WP] & (bb[BP] >> 8);
  const Bitboard d = pairs & (pairs << 1) & ~FileA;
  const Bitboard e = d & (d << 1);
  pairs = (pairs & ~d) | (e & ~((e << 1) & e));

  // 3. everything else except the kings
  Bitboard men = bb[Occupied] & ~(bb[WK] | bb[BK] | pairs | (pairs << 8));
  const int pair_count = popcount(pairs);
  if (popcount(men) + pair_count > ProbeMenMax) return false;

  // 4. single men by square, then the pairs by square
  int n = 0;
  while (men) {
    const int sq = pop_lsb(men);
    record.code[n] = folded(pos.board[sq]);
    record.square[n++] = u8(sq);
  }
  const int first_pair = n;
  for (Bitboard p = pairs; p;) {
    record.code[n] = FusedPawnCode;
    record.square[n++] = u8(pop_lsb(p));
  }
  record.count = u8(n);

  // 5. without a table for the fused form, split the pairs one by one
  const HasBaseFn has = export_fn<HasBaseFn>(kind == ProbeKind::Wdl ? HasWdlBase : HasOmniBase);
  if (!has) return false;
  if (has(&record)) return true;
  for (int i = first_pair; i < first_pair + pair_count && record.count < ProbeMenMax; i++) {
    record.code[i] = WP;
    record.code[record.count] = BP;
    record.square[record.count] = u8(record.square[i] + 8);
    record.count++;
    if (has(&record)) return true;
  }
  return false;
}

}  // namespace vornath
