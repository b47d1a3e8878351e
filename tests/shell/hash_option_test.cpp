// setoption Hash in the engine's own process, where the memory the system
// grants can be capped: the clamping, the size in use and the line that says
// why it is smaller than asked, without allocating gigabytes.
#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "memory/hash_tables.h"
#include "platform/memory.h"
#include "search/tt.h"
#include "shell/options.h"

namespace vornath {
namespace {

class HashOption : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Hash; }
  void TearDown() override {
    AllocationCeiling = ~std::size_t(0);
    Hash = saved_;
    ResizeHash();
  }
  // Everything set_option prints for the line.
  static std::string reply(const std::string& text) {
    ::testing::internal::CaptureStdout();
    set_option(text.c_str());
    return ::testing::internal::GetCapturedStdout();
  }
  i32 saved_ = 32;
};

TEST_F(HashOption, ASmallerSizeThanAskedIsExplained) {
  constexpr std::size_t MB = std::size_t(1) << 20;
  struct Case {
    const char* text;
    std::size_t ceiling;  // the most the system grants in one block
    const char* lines;
    i32 in_use;
  } cases[] = {
      // clamped to the maximum before the handler runs, then cut by memory
      {"Hash value 100000", 64 * MB,
       "info string Hash cut to 64 MB: 100000 MB is above the maximum of 65536 MB; not enough "
       "free memory for 65536 MB\n"
       "info string Optional Hash 64\n",
       64},
      {"Hash value 4096", 128 * MB,
       "info string Hash cut to 128 MB: not enough free memory for 4096 MB\n"
       "info string Optional Hash 128\n",
       128},
      {"Hash value 100", ~std::size_t(0),
       "info string Hash cut to 64 MB: a size of 100 MB is rounded down to a power of two\n"
       "info string Optional Hash 64\n",
       64},
      {"Hash value 16", ~std::size_t(0), "info string Optional Hash 16\n", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Hash = 1;
    ResizeHash();
    AllocationCeiling = c.ceiling;
    EXPECT_EQ(reply(c.text), c.lines);
    EXPECT_EQ(Hash, c.in_use);
    EXPECT_EQ(HashEntries, u64(c.in_use) * MB / sizeof(HashEntry));
    AllocationCeiling = ~std::size_t(0);
  }
}

}  // namespace
}  // namespace vornath
