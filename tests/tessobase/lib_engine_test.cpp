// The engine with our library and generated tables (every 3-man ending,
// KQKR, KBNK, KRKP and what they lead to), over pipes: look-ups of every
// class, root answers that mate fastest, the main line down to mate, and
// bad table files the engine shrugs off.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board/board_support.h"
#include "board/make.h"
#include "support/engine_process.h"
#include "support/protocol_lines.h"
#include "tessobase/lib_support.h"
#include "tessobase/tables_fixture.h"

using namespace tesso::testing;
using vornath::testing::EngineProcess;
using vornath::testing::joined;
using vornath::testing::legal_moves;
using vornath::testing::new_board;
using vornath::testing::set_position;
using vornath::testing::text;
using vornath::testing::until_ready;

namespace {

// The engine bound to the built library, with the test tables loaded.
struct TableEngine {
  EngineProcess engine;
  explicit TableEngine(const std::string& wdl = tesso::testing::engine_tables(),
                       const std::string& omni = tesso::testing::engine_tables()) {
    until_ready(engine);
    engine.send("setoption name TessoBaseDynamicLibraryFile value " VORNATH_TESSOBASE_LIB);
    if (!wdl.empty()) engine.send("setoption name TessoWdlBaseDirectory value " + wdl);
    if (!omni.empty()) engine.send("setoption name TessoOmniBaseDirectory value " + omni);
    until_ready(engine);
  }
  // The reply line of a look-up command in that position.
  std::string ask(const std::string& position, const std::string& command) {
    engine.send("position " + position);
    engine.send(command);
    const std::vector<std::string> lines = until_ready(engine);
    return lines.empty() ? "" : lines.back();
  }
  int omni(const std::string& position) {
    const std::string reply = ask(position, "omni-lookup");
    return std::atoi(reply.substr(reply.find(' ') + 1).c_str());
  }
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The position after `moves` from `fen`, in the test's own board.
struct Board {
  std::unique_ptr<vornath::testing::TestBoard> b = new_board();
  bool set(const std::string& fen, const std::vector<std::string>& moves) {
    std::string command = fen;
    if (!moves.empty()) {
      command += " moves";
      for (const std::string& m : moves) command += " " + m;
    }
    bool ok = false;
    stdout_of([&] { ok = set_position(*b, command); });
    compute_attacks(b->pos);
    return ok;
  }
  bool mated() {
    const Position& p = b->pos;
    const bool check = p.white_to_move ? p.cur->white_checkers : p.cur->black_checkers;
    return check && legal_moves(b->pos).empty();
  }
};

}  // namespace

TEST(TessoLibEngine, LookupsOfEveryClass) {
  TableEngine t;
  const struct {
    const char* fen;
    int wdl, omni;
  } cases[] = {
      // three men: queen, rook, minor pieces, pawn for either side
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1, 1},
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", -1, 11},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -1, 17},
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, 2},
      {"4k3/8/8/8/8/8/8/1N2K3 b - - 0 1", 0, 2},
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 1, 1},
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -1, 15},
      {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", 0, 2},  // stalemate
      {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -1, 3},  // mated
      {"8/8/8/8/8/4k3/4p3/4K3 w - - 0 1", 0, 2},
      {"8/8/8/8/8/3k4/4p3/K7 b - - 0 1", 1, 1},
      // four men: piece against piece, two pieces, piece against pawn
      {"8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1", 1, 1},
      {"3k4/8/3K4/8/8/8/6r1/7Q b - - 0 1", -1, 30},
      {"8/8/3k4/8/8/2K5/8/1B1N4 w - - 0 1", 1, 1},
      {"8/8/3k4/8/8/2K5/8/1B1N4 b - - 0 1", -1, 31},
      {"8/8/8/8/1k6/8/1p6/1K5R w - - 0 1", 1, 1},
      {"8/8/8/8/8/1k6/1p6/3K3R w - - 0 1", 1, 1},
      // not in the set: two pawns, and a fused pair unfused in vain
      {"8/8/8/3k4/8/8/1PP5/4K3 w - - 0 1", -100, -100},
      {"8/8/8/3k4/4p3/4P3/8/4K3 w - - 0 1", -100, -100},
      // castling rights are never probed
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", -100, -100},
  };
  for (const auto& c : cases) {
    const std::string p = std::string("fen ") + c.fen;
    EXPECT_EQ(t.ask(p, "wdl-lookup"), "TessoWdlValue " + std::to_string(c.wdl)) << c.fen;
    EXPECT_EQ(t.ask(p, "omni-lookup"), "TessoOmniValue " + std::to_string(c.omni)) << c.fen;
  }
}

TEST(TessoLibEngine, RootAnswerPlaysTheFastestMate) {
  TableEngine t;
  Board board;
  for (const char* fen : {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", "8/8/8/3k4/8/8/8/R3K3 w - - 0 1",
                          "8/8/8/3k4/8/2r5/8/KQ6 w - - 0 1"}) {
    // (no capture wins at once here: a winning capture would be played first)
    const std::string position = std::string("fen ") + fen;
    ASSERT_EQ(t.omni(position), OmniWin) << fen;
    t.engine.send("position " + position);
    t.engine.send("go depth 6");
    const std::vector<std::string> lines = t.engine.read_until("bestmove", 20000);
    ASSERT_FALSE(lines.empty()) << fen;
    // the answer comes before any search: a depth 0 line, then the move
    ASSERT_GE(lines.size(), 2u) << joined(lines);
    const std::vector<std::string> info = words(lines[lines.size() - 2]);
    ASSERT_GE(info.size(), 11u) << joined(lines);
    EXPECT_EQ(std::vector<std::string>(info.begin(), info.begin() + 5),
              (std::vector<std::string>{"info", "multipv", "1", "depth", "0"}))
        << joined(lines);
    const std::string played = words(lines.back())[1];
    EXPECT_EQ(info.back(), played);
    // every move's answer: the played one leaves the opponent the shortest loss
    ASSERT_TRUE(board.set(fen, {}));
    int quickest = 1000, chosen = 0;
    for (Move m : legal_moves(board.b->pos)) {
      const int k = t.omni(position + " moves " + text(m));
      if (k >= OmniMated) quickest = std::min(quickest, k);
      if (text(m) == played) chosen = k;
    }
    EXPECT_EQ(chosen, quickest) << fen << " played " << played;
    until_ready(t.engine);
  }
}

TEST(TessoLibEngine, MainLineEndsInMateOneMoveShorterEachStep) {
  TableEngine t;
  Board board;
  for (const char* fen : {"8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1", "3k4/8/3K4/8/8/8/6r1/7Q b - - 0 1",
                          "8/8/3k4/8/8/2K5/8/1B1N4 w - - 0 1"}) {
    const std::string position = std::string("fen ") + fen;
    const std::string reply = t.ask(position, "mainline");
    const std::vector<std::string> w = words(reply);
    ASSERT_GE(w.size(), 3u) << reply;
    const int root = t.omni(position);
    const std::string header =
        root == OmniWin ? "(W):" : "(L" + std::to_string(root - OmniMated) + "):";
    EXPECT_EQ(w[0] + " " + w[1], "mainline " + header) << reply;
    const std::vector<std::string> line(w.begin() + 2, w.end());
    ASSERT_TRUE(board.set(fen, line)) << reply;
    EXPECT_TRUE(board.mated()) << fen << ": " << reply;
    // the losing side's distance drops by one with each of its moves
    const bool loser_first = root >= OmniMated;
    int expected = -1;
    for (std::size_t i = loser_first ? 0 : 1; i <= line.size(); i += 2) {
      std::string p = position;
      if (i) p += " moves";
      for (std::size_t j = 0; j < i; j++) p += " " + line[j];
      const int code = t.omni(p);
      if (expected >= 0) {
        EXPECT_EQ(code, expected) << p;
      }
      expected = code - 1;
      if (i == line.size()) {
        EXPECT_EQ(code, OmniMated);
      }
    }
  }
}

TEST(TessoLibEngine, BadTableFilesCostOneLineEach) {
  namespace fs = std::filesystem;
  ScratchDir root;
  const auto copy = [&](const std::string& dir, const std::string& name) {
    fs::create_directories(root.path + "/" + dir);
    const std::string to = root.path + "/" + dir + "/" + name;
    fs::copy_file(tesso::testing::engine_tables() + "/" + name, to);
    return to;
  };
  const auto rewrite = [](const std::string& path, auto change) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    change(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  // each spoiled KRK table lies beside a good KQK one
  fs::create_directories(root.path + "/empty");
  for (const char* dir : {"garbage", "truncated", "version"}) copy(dir, "KQK_w.tsw");
  std::ofstream(root.path + "/garbage/KRK_w.tsw") << std::string(4096, '#');
  rewrite(copy("truncated", "KRK_w.tsw"), [](std::string& b) { b.resize(b.size() * 2 / 3); });
  rewrite(copy("version", "KRK_w.tsw"), [](std::string& b) { b[8] = 9; });
  const struct {
    std::string dir, reason;
  } cases[] = {
      {root.path + "/missing", "wdl directory " + root.path + "/missing not found"},
      {root.path + "/empty", "no usable wdl tables in " + root.path + "/empty"},
      {root.path + "/garbage", "KRK_w.tsw: not a table file"},
      {root.path + "/truncated", "KRK_w.tsw: truncated"},
      {root.path + "/version", "KRK_w.tsw: format version 9, expected 1"},
  };
  TableEngine t("", "");
  for (const auto& c : cases) {
    t.engine.send("setoption name TessoWdlBaseDirectory value " + c.dir);
    const std::vector<std::string> lines = until_ready(t.engine);
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_EQ(lines[0], "info string Optional TessoWdlBaseDirectory " + c.dir);
    EXPECT_EQ(lines[1].rfind("info string TessoBaseLib: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(c.reason), std::string::npos) << lines[1];
    // the engine goes on, without that table
    EXPECT_EQ(t.ask("fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "wdl-lookup"), "TessoWdlValue -100");
  }
  // the good tables beside the bad ones answer
  EXPECT_EQ(t.ask("fen 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "wdl-lookup"), "TessoWdlValue 1");
  // the same for distance tables
  t.engine.send("setoption name TessoOmniBaseDirectory value " + root.path + "/missing");
  const std::vector<std::string> lines = until_ready(t.engine);
  ASSERT_EQ(lines.size(), 2u) << joined(lines);
  EXPECT_EQ(lines[1],
            "info string TessoBaseLib: distance directory " + root.path + "/missing not found");
  EXPECT_EQ(t.ask("fen 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "omni-lookup"), "TessoOmniValue -100");
}
