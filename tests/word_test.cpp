/*
 * Checks the 32-bit arithmetic under MD5, done in signed integers: rotation, addition that wraps,
 * and conversion from an unsigned value. The expected values sit at the edges of the range, where
 * plain signed arithmetic would overflow. Each helper is called directly, and no state passes
 * between the tests.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "md5digest/md5.h"
#include "test_util.h"
#include "word.h"

namespace md5digest {
namespace {

using detail::LongAddWrap;
using detail::LongAddWrap4;
using detail::LongFromUnsigned;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The count is reduced as % does in C++, keeping its sign: 33 rotates by 1, while -33 becomes -1
// and, like the other negative counts here, leaves the value alone.
TEST(LongLeftRotate, CountsReduceModulo32WithTheSignOfBits) {
  struct Case {
    std::int32_t value, bits, expected;
  } cases[] = {
      {0x12345678, 0, 0x12345678},
      {0x12345678, 32, 0x12345678},
      {0x12345678, 33, 0x2468ACF0},
      {0x12345678, 35, static_cast<std::int32_t>(0x91A2B3C0)},
      {0x12345678, -1, 0x12345678},
      {0x12345678, -31, 0x12345678},
      {0x12345678, -33, 0x12345678},
      {kMin, 1, 1},
      {1073741824, 1, kMin},
      {-1, 7, -1},
      {-1, -7, -1},
      {1, 31, kMin},
      {kMin, kMin, kMin},
      {0x12345678, kMax, static_cast<std::int32_t>(0x091A2B3C)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MD5::LongLeftRotate(c.value, c.bits), c.expected) << c.value << " by " << c.bits;
  }
}

TEST(LongLeftRotate, MatchesRotationForEveryCountFrom1To31) {
  const std::uint32_t v = 0x80F0A5C3;
  // Starts at 1 because the reference formula would shift by 32 for n = 0, which is undefined.
  for (int n = 1; n < 32; ++n) {
    EXPECT_EQ(static_cast<std::uint32_t>(MD5::LongLeftRotate(static_cast<std::int32_t>(v), n)),
              (v << n) | (v >> (32 - n)))
        << n;
  }
}

TEST(LongAddWrap, WrapsModulo2To32) {
  EXPECT_EQ(LongAddWrap(-1, 1), 0);
  EXPECT_EQ(LongAddWrap(kMax, 1), kMin);
  EXPECT_EQ(LongAddWrap(kMin, kMin), 0);
  EXPECT_EQ(LongAddWrap(0x7FFF, 0x0001), 0x8000);
  EXPECT_EQ(LongAddWrap4(-1, -1, -1, -1), -4);
  // Four times 2^31 - 1 is 2^33 - 4, which leaves -4 modulo 2^32.
  EXPECT_EQ(LongAddWrap4(kMax, kMax, kMax, kMax), -4);
  EXPECT_EQ(LongAddWrap4(kMin, 1, kMin, -1), 0);
}

// Values from 2^31 up come out less 2^32: 4023233417 gives -271733879. The two rejected values lie
// just outside either end of the range.
TEST(LongFromUnsigned, KeepsTheBitPatternAndRejectsOutOfRange) {
  EXPECT_EQ(LongFromUnsigned(4294967295), -1);
  EXPECT_EQ(LongFromUnsigned(2147483648), kMin);
  EXPECT_EQ(LongFromUnsigned(2147483647), kMax);
  EXPECT_EQ(LongFromUnsigned(0), 0);
  EXPECT_EQ(LongFromUnsigned(4023233417), -271733879);
  test::ExpectError(6, [] { LongFromUnsigned(4294967296); });
  test::ExpectError(6, [] { LongFromUnsigned(-1); });
}

}  // namespace
}  // namespace md5digest
