/*
 * Binds the library under test to function pointers and gives the tests both sides of a
 * comparison: what the library answers and what a table pattern says it should. The library is
 * opened on the first call of lib() and shared by the whole process, so fresh_lib() clears what an
 * earlier test left. A FEN becomes a ProbeRecord, which goes to the library's probes or, as Men,
 * to the table locator. The same raw function must be given to write_tables and pattern_answer, or
 * the two sides do not match.
 */
#include "tessobase/lib_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "core/ending.h"
#include "core/writer.h"

namespace tesso::testing {

void* Lib::export_named(const char* name) const {
  void* f = dlsym(handle, name);
  if (!f) {
    ADD_FAILURE() << "no export " << name;
    std::abort();
  }
  return f;
}

Lib& lib() {
  static Lib l = [] {
    Lib x{};
    x.handle = dlopen(VORNATH_TESSOBASE_LIB, RTLD_NOW | RTLD_LOCAL);
    if (!x.handle) std::abort();
    auto get = [&](const char* name) { return x.export_named(name); };
    x.has_wdl = HasBaseFn(get("HAS_WdlBase"));
    x.has_omni = HasBaseFn(get("HAS_OmniBase"));
    x.wdl = ScoreFn(get("TessoWdlLibScore"));
    x.omni = ScoreFn(get("TessoOmniLibScore"));
    x.startup = IntArgFn(get("TessoBaseLibStartUp"));
    x.weak_loading = IntArgFn(get("SetWeakProbeLoading"));
    x.send_counters = IntArgFn(get("SendWdlCounters"));
    x.version = VersionFn(get("GetTessoBaseLibraryVersion"));
    x.load_wdl = TextFn(get("LoadWdlBases"));
    x.register_omni = TextFn(get("RegisterOmniBases"));
    x.bulk_load_file = TextFn(get("TessoLibBulkLoadFile"));
    x.bulk_detach_file = TextFn(get("TessoLibBulkDetachFile"));
    x.bulk_load_directory = TextFn(get("TessoLibBulkLoadDirectory"));
    x.bulk_detach_directory = TextFn(get("TessoLibBulkDetachDirectory"));
    x.unload_wdl = ActionFn(get("UnLoadWdlBases"));
    x.deregister_omni = ActionFn(get("DeRegisterOmniBases"));
    x.cache_omni = SizeFn(get("SetCacheOmniBase"));
    x.cache_wdl = SizeFn(get("SetCacheWdlBase"));
    x.resume_loader = VoidFn(get("ResumeTableLoader"));
    x.suspend_loader = VoidFn(get("SuspendTableLoader"));
    x.reset_counters = VoidFn(get("ResetWdlCounters"));
    x.max_wdl_pieces = CountFn(get("GetMaximumWdlPieces"));
    // Runs inside the static's initialiser, so start-up happens once and before a caller can see
    // the struct.
    x.startup(1);
    return x;
  }();
  return l;
}

// Table sets and loader switches outlive a test, so they are put back here. Counters and cache
// sizes are not touched: a test that depends on them sets them itself.
Lib& fresh_lib() {
  Lib& l = lib();
  l.unload_wdl();
  l.deregister_omni();
  l.weak_loading(1);
  l.resume_loader();
  return l;
}

ProbeRecord record_of(const std::string& fen) {
  ProbeRecord r{};
  int sq = 56;
  std::size_t i = 0;
  bool pawn = false;
  for (; i < fen.size() && fen[i] != ' '; i++) {
    const char c = fen[i];
    if (c == '/') {
      // After a full rank sq stands one past its end, so 16 back is the start of the rank below:
      // 64 after h8 becomes 48, a7.
      sq -= 16;
    } else if (c >= '1' && c <= '8') {
      sq += c - '0';
    } else {
      const std::string letters = "PNKBRQ";
      const int codes[] = {WP, WN, WK, WBL, WR, WQ};
      const std::size_t at = letters.find(char(std::toupper(c)));
      const int code = codes[at] + (std::islower(c) ? 8 : 0);
      if (code == WK) {
        r.white_king = u8(sq);
      } else if (code == BK) {
        r.black_king = u8(sq);
      } else {
        r.code[r.count] = u8(code);
        r.square[r.count++] = u8(sq);
        pawn |= code == WP || code == BP;
      }
      sq++;
    }
  }
  // ascending squares, as the engine lists them
  for (int a = 0; a < r.count; a++)
    for (int b = a + 1; b < r.count; b++)
      if (r.square[b] < r.square[a]) {
        // Codes move with their squares, since both arrays share an index. In
        // "4k3/8/8/3n4/8/8/8/R3K3" the knight on 35 is read before the rook on 0 and ends up after
        // it.
        std::swap(r.square[a], r.square[b]);
        std::swap(r.code[a], r.code[b]);
      }
  r.white_to_move = fen.substr(i + 1, 1) == "w";
  r.any_pawn = pawn;
  // the third field is castling, the fourth en passant
  const std::size_t castling = fen.find(' ', i + 1);
  const std::size_t ep = castling == std::string::npos ? castling : fen.find(' ', castling + 1);
  // A field of "e3" gives 4 + 8 * 2 = 20. With "-" or no such field the square stays 0, which can
  // mean none because a1 is never an en-passant square.
  if (ep != std::string::npos && fen.size() > ep + 2 && fen[ep + 1] != '-')
    r.ep_square = u8((fen[ep + 1] - 'a') + 8 * (fen[ep + 2] - '1'));
  return r;
}

Answer wdl_of(const std::string& fen, int mode) {
  ProbeRecord r = record_of(fen);
  int v = 0;
  const bool ok = lib().wdl(&r, &v, mode);
  return {ok, v};
}

Answer omni_of(const std::string& fen) {
  ProbeRecord r = record_of(fen);
  int v = 0;
  const bool ok = lib().omni(&r, &v, 1);
  return {ok, v & 0xFF};
}

std::string stdout_of(const std::function<void()>& body) {
  ::testing::internal::CaptureStdout();
  body();
  return ::testing::internal::GetCapturedStdout();
}

// The assertions leave only this function, so after a failure the calling test is marked failed
// but runs on.
void write_tables(const std::string& dir, const std::string& stem, TableKind kind,
                  const std::function<std::uint8_t(std::uint64_t, int)>& raw) {
  Ending e;
  ASSERT_TRUE(parse_ending(stem, e)) << stem;
  for (int side = 0; side < 2; side++) {
    std::vector<std::uint8_t> values(std::size_t(e.size));
    for (std::uint64_t i = 0; i < e.size; i++) values[i] = raw(i, side);
    std::string error;
    ASSERT_TRUE(write_table(dir + "/" + table_file_name(e.name, side, kind), e, side, kind, values,
                            0, error))
        << error;
  }
}

// The en-passant square is not carried over, so a lookup through these men ignores it.
Men men_of_fen(const std::string& fen) {
  const ProbeRecord r = record_of(fen);
  Men men{};
  men.count = r.count;
  for (int i = 0; i < r.count; i++) {
    men.code[i] = r.code[i];
    men.square[i] = r.square[i];
  }
  men.white_king = r.white_king;
  men.black_king = r.black_king;
  men.white_to_move = r.white_to_move;
  return men;
}

Answer pattern_answer(const std::string& fen, TableKind kind,
                      const std::function<std::uint8_t(std::uint64_t, int)>& raw) {
  Placement p;
  if (!locate(men_of_fen(fen), p)) return {false, 0};
  Score s;
  if (!decode(kind, raw(p.index, p.side), s)) return {false, 0};
  if (kind == TableKind::Wdl) return {true, s.wdl};
  // A win carries no distance, a loss does: raw DistancePlies + 2 decodes to mated in 1 and gives
  // OmniMated + 1.
  return {true, s.wdl > 0 ? OmniWin : s.wdl == 0 ? OmniDraw : OmniMated + s.moves};
}

}  // namespace tesso::testing
