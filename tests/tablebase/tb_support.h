// Shared set-up of the tablebase tests: the test library bound in this
// process, its table files in a temporary directory, and positions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/position.h"
#include "eval/eval_fixture.h"
#include "tablebase/tablebase.h"

namespace vornath::testing {

// A directory under /tmp, removed with its files when the object goes.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  void write(const std::string& name, const std::string& text) const;
};

// The test library's own controls.
int fake_probe_calls();
int fake_last_wdl_mode();
std::vector<std::string> fake_has_log();  // records offered to HAS_*, 32 hex digits each
void fake_clear_log();

// Each test starts bound to the test library with nothing loaded or
// registered, an empty bitbase cache and TablebaseUse set.
class TablebaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the wdl or omni table file and applies the directory option.
  void load_wdl(const std::string& lines);
  void register_omni(const std::string& lines);
  // Sets the position (attacks computed); fails the test when it is invalid.
  Position& set(const std::string& fen);

  TempDir dir;
  TestPosition tp;
};

// Hex text of a record, as the test library logs it.
std::string hex(const ProbeRecord& r);

}  // namespace vornath::testing
