/*
 * Checks the portable bit count against the compiler's builtin on 10000 generated words, and the
 * lowest and highest bit lookups on fixed values.
 */
#include <gtest/gtest.h>

#include "board/types.h"

using namespace vornath;

TEST(Bits, SwarEqualsInstruction) {
  u64 x = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 10000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Masking with a shifted copy varies how many bits are set.
    u64 v = x & (x >> (i & 31));
    ASSERT_EQ(popcount_swar(v), __builtin_popcountll(v));
  }
  EXPECT_EQ(popcount_swar(0), 0);
  EXPECT_EQ(popcount_swar(~0ULL), 64);
  EXPECT_EQ(lsb(0x80ULL), 7);
  EXPECT_EQ(msb(0x8000000000000001ULL), 63);
}
