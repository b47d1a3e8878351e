#include "core/table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/format.h"
#include "core/writer.h"

namespace tesso {
namespace {

namespace fs = std::filesystem;

struct TessoTable : ::testing::Test {
  std::string dir;
  Ending e{};
  std::vector<std::uint8_t> distance, wdl;

  void SetUp() override {
    dir = (fs::temp_directory_path() / ("tesso_table_" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    ASSERT_TRUE(parse_ending("KPK", e));
    // Every raw value in a pattern that blocks do not repeat.
    distance.resize(e.size);
    wdl.resize(e.size);
    for (std::uint64_t i = 0; i < e.size; ++i) {
      distance[i] = std::uint8_t((i * 7 + i / 1000) % 256);
      wdl[i] = std::uint8_t((i + i / 333) % 4);
    }
    std::string error;
    ASSERT_TRUE(
        write_table(path(TableKind::Distance), e, 1, TableKind::Distance, distance, 28, error))
        << error;
    ASSERT_TRUE(write_table(path(TableKind::Wdl), e, 1, TableKind::Wdl, wdl, 28, error)) << error;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(TableKind kind) const { return dir + "/" + table_file_name(e.name, 1, kind); }

  std::vector<char> bytes(TableKind kind) const {
    std::ifstream in(path(kind), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  void rewrite(const std::string& name, const std::vector<char>& data) const {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(data.data(), std::streamsize(data.size()));
  }
};

TEST_F(TessoTable, NamesTellEndingSideAndKind) {
  EXPECT_EQ(table_file_name("KQKR", 0, TableKind::Wdl), "KQKR_w.tsw");
  EXPECT_EQ(table_file_name("KQKR", 1, TableKind::Distance), "KQKR_b.tsd");
}

// Every entry read back through a cache far smaller than the table, from
// several threads at once, equals what was written.
TEST_F(TessoTable, EntriesReadBackThroughASharedCache) {
  for (TableKind kind : {TableKind::Distance, TableKind::Wdl}) {
    Table t;
    std::string error;
    ASSERT_TRUE(open_table(path(kind), t, error, &kind, 1, "KPK")) << error;
    EXPECT_EQ(t.longest, 28u);
    const auto& want = kind == TableKind::Distance ? distance : wdl;
    BlockCache* cache = create_block_cache(3 * BlockEntries);
    std::vector<std::thread> threads;
    std::atomic<std::uint64_t> wrong{0};
    for (int n = 0; n < 4; ++n)
      threads.emplace_back([&, n] {
        for (std::uint64_t i = std::uint64_t(n); i < e.size; i += 3) {
          unsigned raw = 999;
          if (!read_raw(t, i, *cache, raw) || raw != want[i]) ++wrong;
        }
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0u);
    unsigned raw;
    EXPECT_FALSE(read_raw(t, e.size, *cache, raw));
    const CacheCounters c = cache_counters(*cache);
    EXPECT_GT(c.hits, 0u);
    EXPECT_GT(c.misses, 0u);
    std::vector<std::uint8_t> all;
    ASSERT_TRUE(read_all(t, all, error));
    EXPECT_EQ(all, want);
    destroy_block_cache(cache);
    close_table(t);
  }
}

// Blocks of every size a file may have share the cache's slots: a table
// of 65536-entry blocks (as tables were first written) and the same entries
// in the blocks written now, in 1 KB blocks and in 24 KB ones (which do not
// tile a slot), read back entry for entry through one small cache from
// several threads, each table evicting the others' blocks.
TEST_F(TessoTable, BlocksOfAnySizeShareTheCache) {
  const std::uint32_t sizes[] = {BlockEntries, WriteBlockBytes, 1024, 24576};
  std::vector<Table> tables;
  for (std::uint32_t bytes : sizes) {
    const std::string p =
        dir + "/" + std::to_string(bytes) + "_" + table_file_name(e.name, 0, TableKind::Distance);
    std::string error;
    ASSERT_TRUE(write_table(p, e, 0, TableKind::Distance, distance, 28, error, bytes)) << error;
    Table t;
    ASSERT_TRUE(open_table(p, t, error)) << error;
    EXPECT_EQ(t.block_entries, bytes);
    tables.push_back(t);
  }
  BlockCache* cache = create_block_cache(4 * BlockEntries);
  std::atomic<std::uint64_t> wrong{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; ++n)
    threads.emplace_back([&, n] {
      for (std::uint64_t i = std::uint64_t(n); i < e.size; i += 5)
        for (const Table& t : tables) {
          unsigned raw = 999;
          if (!read_raw(t, (i * 7919) % e.size, *cache, raw) ||
              raw != distance[(i * 7919) % e.size])
            ++wrong;
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0u);
  destroy_block_cache(cache);
  for (Table& t : tables) close_table(t);
}

// A distance table of two-byte entries (a mate longer than a byte holds)
// reads back entry for entry, by probe and whole, across its smaller blocks.
TEST_F(TessoTable, WideDistanceEntriesReadBack) {
  RawValues values;
  std::vector<std::uint16_t>& wide = values.wide;
  wide.resize(e.size);
  for (std::uint64_t i = 0; i < e.size; ++i) wide[i] = std::uint16_t((i * 13 + i / 777) % 700);
  const std::string wide_path = dir + "/" + table_file_name(e.name, 0, TableKind::Distance);
  std::string error;
  ASSERT_TRUE(write_table(wide_path, e, 0, TableKind::Distance, values, 127, error)) << error;
  Table t;
  ASSERT_TRUE(open_table(wide_path, t, error)) << error;
  EXPECT_EQ(t.entry_bits, 16);
  EXPECT_EQ(t.block_entries, WriteBlockBytes / 2);
  BlockCache* cache = create_block_cache(2 * BlockEntries);
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < e.size; ++i) {
    unsigned raw = 0;
    if (!read_raw(t, i, *cache, raw) || raw != wide[i]) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  destroy_block_cache(cache);
  RawValues all;
  ASSERT_TRUE(read_all(t, all, error)) << error;
  EXPECT_EQ(all.wide, wide);
  EXPECT_TRUE(all.narrow.empty());
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(read_all(t, bytes, error));
  close_table(t);
  // a wdl table has no two-byte form
  EXPECT_FALSE(write_table(wide_path, e, 0, TableKind::Wdl, values, 0, error));
}

TEST(TessoDecode, DistanceAndWdl) {
  const struct {
    TableKind kind;
    unsigned raw;
    bool valid;
    int wdl, moves;
  } cases[] = {
      {TableKind::Distance, DistanceNone, false, 0, 0},
      {TableKind::Distance, DistanceDraw, true, 0, 0},
      {TableKind::Distance, DistancePlies + 0, true, -1, 0},  // mated now
      {TableKind::Distance, DistancePlies + 1, true, 1, 1},   // mates in one
      {TableKind::Distance, DistancePlies + 2, true, -1, 1},
      {TableKind::Distance, DistancePlies + 69, true, 1, 35},
      {TableKind::Distance, DistancePlies + 254, true, -1, 127},  // KPPKP's longest, two bytes
      {TableKind::Wdl, WdlNone, false, 0, 0},
      {TableKind::Wdl, WdlLoss, true, -1, 0},
      {TableKind::Wdl, WdlDraw, true, 0, 0},
      {TableKind::Wdl, WdlWin, true, 1, 0},
  };
  for (const auto& c : cases) {
    Score s{9, 9};
    EXPECT_EQ(decode(c.kind, c.raw, s), c.valid) << c.raw;
    if (!c.valid) continue;
    EXPECT_EQ(s.wdl, c.wdl) << c.raw;
    EXPECT_EQ(s.moves, c.moves) << c.raw;
  }
}

// A damaged or foreign file is refused with its reason, never read.
TEST_F(TessoTable, BadFilesAreRefusedWithTheirReason) {
  const std::vector<char> good = bytes(TableKind::Distance);
  std::vector<char> version = good;
  version[8] = 2;  // the format version field
  std::vector<char> flipped = good;
  flipped[good.size() - 5] ^= 0x20;
  std::vector<char> garbage(good.size(), 'x');
  const struct {
    const char* name;
    std::vector<char> data;
    const char* reason;
  } cases[] = {
      {"empty_w.tsd", {}, "truncated"},
      {"truncated_w.tsd", std::vector<char>(good.begin(), good.end() - 100), "truncated"},
      {"header_only_w.tsd", std::vector<char>(good.begin(), good.begin() + 64), "truncated"},
      {"garbage_w.tsd", garbage, "not a table file"},
      {"version_w.tsd", version, "format version 2, expected 1"},
      {"flipped_w.tsd", flipped, "checksum mismatch"},
  };
  for (const auto& c : cases) {
    rewrite(c.name, c.data);
    Table t;
    std::string error;
    EXPECT_FALSE(open_table(dir + "/" + c.name, t, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(t.fd, -1);
  }
  Table t;
  std::string error;
  EXPECT_FALSE(open_table(dir + "/KQK_w.tsd", t, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;

  // A sound file that is not the table asked for.
  const TableKind wdl = TableKind::Wdl;
  EXPECT_FALSE(open_table(path(TableKind::Distance), t, error, &wdl));
  EXPECT_FALSE(open_table(path(TableKind::Distance), t, error, nullptr, 0));
  EXPECT_FALSE(open_table(path(TableKind::Distance), t, error, nullptr, -1, "KQK"));
  EXPECT_TRUE(open_table(path(TableKind::Distance), t, error, nullptr, 1, "KPK")) << error;
  close_table(t);
}

}  // namespace
}  // namespace tesso
