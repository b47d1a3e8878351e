/*
 * Binds the tablebase code to a test library and feeds it small text tables, so that tests choose
 * each answer and can count the calls. SetUp binds first and then empties whatever an earlier test
 * left; load_wdl() and register_omni() write a file into the fixture's directory, point the option
 * text at it and load it. The fake_ functions reach the same library through a handle of their
 * own.
 */
#include "tablebase/tb_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/make.h"
#include "memory/hash_tables.h"
#include "memory/tables.h"
#include "platform/library.h"
#include "shell/options.h"
#include "tablebase/tablebase.h"

namespace vornath::testing {

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char name[] = "/tmp/vornath_tb_XXXXXX";
  path = mkdtemp(name);
}

TempDir::~TempDir() { std::filesystem::remove_all(path); }

void TempDir::write(const std::string& name, const std::string& text) const {
  // Opening truncates an existing file, so a second load in one test replaces the earlier table
  // lines.
  std::ofstream(path + "/" + name) << text;
}

namespace {

void* control(const char* name) {
  // Opened on the first call and kept for the whole process, so the controls work even while the
  // engine has no library bound.
  static Library lib = library_open(VORNATH_FAKE_TABLEBASE);
  void* f = library_symbol(lib, name);
  if (!f) std::abort();
  return f;
}

}  // namespace

int fake_probe_calls() { return reinterpret_cast<int (*)()>(control("FakeTb_ProbeCalls"))(); }
int fake_last_wdl_mode() { return reinterpret_cast<int (*)()>(control("FakeTb_LastWdlMode"))(); }
std::vector<std::string> fake_has_log() {
  const int n = reinterpret_cast<int (*)()>(control("FakeTb_HasLogSize"))();
  auto entry = reinterpret_cast<const char* (*)(int)>(control("FakeTb_HasLogEntry"));
  std::vector<std::string> log;
  for (int i = 0; i < n; i++) log.push_back(entry(i));
  return log;
}
void fake_clear_log() { reinterpret_cast<void (*)()>(control("FakeTb_ClearLog"))(); }

std::string hex(const ProbeRecord& r) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  // 32 digits and the end mark. Each step writes two digits and a null, which the next step
  // overwrites.
  char text[33];
  for (int i = 0; i < 16; i++) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return text;
}

void TablebaseTest::SetUp() {
  if (!WdlHashTable) ResizeWdlHash(1);
  ClearWdlHash();
  std::snprintf(TessoBaseDynamicLibraryFile, OptionTextSize, "%s", VORNATH_FAKE_TABLEBASE);
  ASSERT_TRUE(bind_tablebase_library(VORNATH_FAKE_TABLEBASE));
  tb_unload_all_wdl(1);
  tb_deregister_all_omni(1);
  tb_reset_counters();
  fake_clear_log();
  store_relaxed(TablebaseUse, u8(1));
}

// This runs before the fixture's members are destroyed, so the tables are released while their
// directory still exists.
void TablebaseTest::TearDown() {
  tb_unload_all_wdl(1);
  tb_deregister_all_omni(1);
}

void TablebaseTest::load_wdl(const std::string& lines) {
  dir.write("wdl.txt", lines);
  std::snprintf(TessoWdlBaseDirectory, OptionTextSize, "%s", dir.path.c_str());
  // A fatal assertion leaves only this helper; the calling test is marked failed but runs on.
  ASSERT_EQ(tb_load_wdl_directory(1), 1);
}

void TablebaseTest::register_omni(const std::string& lines) {
  dir.write("omni.txt", lines);
  std::snprintf(TessoOmniBaseDirectory, OptionTextSize, "%s", dir.path.c_str());
  ASSERT_EQ(tb_register_omni_directory(1), 1);
}

Position& TablebaseTest::set(const std::string& fen) {
  // ASSERT_TRUE needs a function returning void, so a bad FEN is reported here and the position is
  // returned all the same.
  EXPECT_TRUE(tp.set(fen)) << fen;
  compute_attacks(tp.pos);
  return tp.pos;
}

}  // namespace vornath::testing
