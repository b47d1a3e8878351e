// The library's face: exactly the contract's names, the version text, the
// exports the engine never calls, and answers that need no table at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "tessobase/lib_support.h"

using namespace tesso::testing;

TEST(TessoLibExports, ExactlyTheContractNames) {
  FILE* nm = popen("nm -D --defined-only " VORNATH_TESSOBASE_LIB, "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> found;
  char line[512], name[256];
  while (std::fgets(line, sizeof line, nm))
    if (std::sscanf(line, "%*s %*s %255s", name) == 1) found.insert(name);
  ASSERT_EQ(pclose(nm), 0);
  const std::set<std::string> expected(std::begin(ExportNames), std::end(ExportNames));
  EXPECT_EQ(found, expected);
}

TEST(TessoLibExports, VersionFitsItsBuffer) {
  char buffer[64];
  std::memset(buffer, 0x5A, sizeof buffer);
  lib().version(buffer);
  const void* end = std::memchr(buffer, 0, 24);
  ASSERT_NE(end, nullptr) << "not terminated within 24 bytes";
  EXPECT_GT(std::strlen(buffer), 0u);
  for (int i = 24; i < 64; i++) EXPECT_EQ(buffer[i], 0x5A) << "wrote past 24 bytes at " << i;
}

TEST(TessoLibExports, NeverCalledExportsAreHarmless) {
  // they take no arguments; with nothing loaded each reports nothing
  Lib& l = fresh_lib();
  for (const char* name :
       {"RegisterTessoOmniBasesInDirectory", "LoadTessoWdlBasesInDirectory", "OmniBase_FileNames",
        "WdlBase_FileNames", "FilesInfo_OmniBase", "FilesInfo_WdlBase"}) {
    auto f = reinterpret_cast<int (*)()>(l.export_named(name));
    std::string out;
    int n = -1;
    out = stdout_of([&] { n = f(); });
    EXPECT_EQ(n, 0) << name;
    EXPECT_EQ(out, "") << name;
  }
  // with Gaviota tables registered the listings name them, and exit drops them
  ASSERT_EQ(l.register_omni(GaviotaThreeMen), 1);
  auto names = reinterpret_cast<int (*)()>(l.export_named("OmniBase_FileNames"));
  int n = 0;
  const std::string out = stdout_of([&] { n = names(); });
  EXPECT_EQ(n, 5);
  EXPECT_NE(out.find("info string TessoBaseLib: Gaviota kqk\n"), std::string::npos) << out;
  reinterpret_cast<void (*)()>(l.export_named("TessoBaseLibExit"))();
  EXPECT_FALSE(omni_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1").ok);
  // and the library is usable again afterwards
  ASSERT_EQ(l.register_omni(GaviotaThreeMen), 1);
  EXPECT_TRUE(omni_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1").ok);
}

TEST(TessoLibExports, RecordsAreCheckedBeforeAnyTable) {
  // Gaviota's 3-man tables are registered, so a valid 3-man record is answered.
  Lib& l = fresh_lib();
  ASSERT_EQ(l.register_omni(GaviotaThreeMen), 1);
  const ProbeRecord good = record_of("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  const struct {
    const char* what;
    void (*spoil)(ProbeRecord&);
  } cases[] = {
      {"as it is", [](ProbeRecord&) {}},
      {"king code among the men", [](ProbeRecord& r) { r.code[0] = WK; }},
      {"empty code", [](ProbeRecord& r) { r.code[0] = 0; }},
      {"code past the black queen", [](ProbeRecord& r) { r.code[0] = 16; }},
      {"square off the board", [](ProbeRecord& r) { r.square[0] = 64; }},
      {"man on a king", [](ProbeRecord& r) { r.square[0] = r.white_king; }},
      {"pawn on the last rank", [](ProbeRecord& r) { r.square[0] = 59; }},
      {"kings side by side", [](ProbeRecord& r) { r.black_king = u8(r.white_king + 1); }},
      {"pawn flag wrong", [](ProbeRecord& r) { r.any_pawn = 0; }},
      {"five men listed", [](ProbeRecord& r) { r.count = 5; }},
      {"side byte not 0 or 1", [](ProbeRecord& r) { r.white_to_move = 2; }},
      // with the square behind a pawn that came two squares, these men are
      // answered from our own tables only, and Gaviota's are registered
      {"en-passant square",
       [](ProbeRecord& r) { r.square[0] = 28, r.white_to_move = 0, r.ep_square = 20; }},
      {"en-passant square behind no pawn", [](ProbeRecord& r) { r.ep_square = 44; }},
      {"fused pawn pair", [](ProbeRecord& r) { r.code[0] = FusedPawnCode; }},
  };
  for (const auto& c : cases) {
    ProbeRecord r = good;
    c.spoil(r);
    const bool answered = std::strcmp(c.what, "as it is") == 0;
    EXPECT_EQ(l.has_omni(&r) != 0, answered) << c.what;
    int v = 0;
    EXPECT_EQ(l.omni(&r, &v, 1) != 0, answered) << c.what;
    EXPECT_EQ(l.has_wdl(&r), 0) << c.what;  // no wdl tables loaded
  }
}

TEST(TessoLibExports, KingsAloneAreADrawWithoutTables) {
  Lib& l = fresh_lib();
  ProbeRecord r = record_of("8/8/3k4/8/8/8/8/K7 b - - 0 1");
  EXPECT_NE(l.has_wdl(&r), 0);
  EXPECT_NE(l.has_omni(&r), 0);
  int v = 9;
  r.nodes = 0;
  ASSERT_NE(l.wdl(&r, &v, WdlDefinite), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(r.nodes, 1);
  ASSERT_NE(l.omni(&r, &v, 1), 0);
  EXPECT_EQ(v, OmniDraw);
  // no table is loaded, so none holds any man
  EXPECT_EQ(l.max_wdl_pieces(), 0);
}
