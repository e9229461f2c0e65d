// The lanes' chunk from the L2 and the lane count: three caches shared, in pages, within the
// range that keeps reads efficient; and the cache sizes as Linux writes them.
#include "lane_chunk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace md5digest {
namespace {

constexpr std::size_t KiB = 1024;

TEST(LaneChunk, IsThreeL2sSharedInPagesWithinItsRange) {
  const struct {
    std::size_t l2, lanes, chunk;
  } cases[] = {
      {512 * KiB, 24, 32 * KiB},   // Zen 3, AVX2: 64 KiB a lane, at most 32
      {512 * KiB, 16, 32 * KiB},   // Zen 3, 32-bit x86
      {1024 * KiB, 32, 32 * KiB},  // Zen 5, AVX-512
      {256 * KiB, 24, 32 * KiB},
      {256 * KiB, 32, 24 * KiB},
      {128 * KiB, 24, 16 * KiB},
      {64 * KiB, 24, 8 * KiB},
      {64 * KiB, 32, 8 * KiB},    // 6 KiB a lane: at least 8
      {200 * KiB, 24, 24 * KiB},  // 25 KiB down to whole pages
      {300 * KiB, 32, 28 * KiB},  // 28.1 KiB down to whole pages
      {1, 1, 8 * KiB},
      {0, 24, 32 * KiB},  // not known: kDefaultL2
      {0, 32, 24 * KiB},
      {0, 1, 32 * KiB},
      {512 * KiB, 0, 32 * KiB},  // no lanes counted: as one
      {64 * KiB, 0, 32 * KiB},
      {SIZE_MAX, 1, 32 * KiB},  // no overflow
      {SIZE_MAX / 2, 32, 32 * KiB},
      {SIZE_MAX, SIZE_MAX, 8 * KiB},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::LaneChunk(c.l2, c.lanes), c.chunk)
        << c.l2 << " bytes, " << c.lanes << " lanes";
  }
}

TEST(LaneChunk, ForThisMachineIsWithinItsRangeAndWholePages) {
  for (std::size_t lanes : {1, 8, 16, 24, 32}) {
    const std::size_t chunk = detail::LaneChunk(lanes);
    EXPECT_EQ(chunk, detail::LaneChunk(detail::L2CacheBytes(), lanes));
    EXPECT_GE(chunk, detail::kMinLaneChunk);
    EXPECT_LE(chunk, detail::kMaxLaneChunk);
    EXPECT_EQ(chunk % detail::kLaneChunkPage, 0u);
  }
}

TEST(CacheSizeFromText, ReadsTheSizesLinuxWrites) {
  const struct {
    const char* text;
    std::optional<std::size_t> bytes;
  } cases[] = {
      {"512K", 512 * KiB},
      {"32768K", 32768 * KiB},
      {"1M", 1024 * KiB},
      {"2G", std::size_t{2} << 30},
      {"64", 64},
      {"0K", 0},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"512k", std::nullopt},
      {"512 K", std::nullopt},
      {"512KB", std::nullopt},
      {"-1K", std::nullopt},
      {"99999999999999999999999K", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::CacheSizeFromText(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace md5digest
