// The set of a list's digests and its hash.
#include <gtest/gtest.h>

#include <md5digest/etag.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "check/digest_set.h"

namespace md5tool {
namespace {

// Digests alike in their first 8 bytes, as zero-padded fields and hand-made lists give them:
// the last 8 bytes count n.
md5digest::Digest DigestEndingIn(std::uint64_t n) {
  md5digest::Digest d{};
  for (int i = 0; i < 8; ++i) d[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return d;
}

TEST(DigestHash, EveryByteCounts) {
  // In a table of 4,096 slots, 2,048 digests that differ only in their last bytes (or only in
  // their parts) spread as random keys do; a hash of the first 8 bytes puts them all in one.
  constexpr std::size_t kSlots = 4096, kKeys = 2048;
  std::set<std::size_t> by_bytes, by_parts;
  for (std::uint64_t n = 0; n < kKeys; ++n) {
    by_bytes.insert(DigestHash(DigestEndingIn(n), 0) % kSlots);
    by_parts.insert(DigestHash(DigestEndingIn(0), static_cast<std::uint16_t>(n + 1)) % kSlots);
  }
  EXPECT_GT(by_bytes.size(), kKeys * 3 / 4);
  EXPECT_GT(by_parts.size(), kKeys * 3 / 4);
}

TEST(DigestSet, HoldsEachDigestAndPartsOnce) {
  DigestSet set;
  constexpr std::uint64_t kDigests = 5000;  // several growths
  for (std::uint64_t n = 0; n < kDigests; ++n) ASSERT_TRUE(set.Add(DigestEndingIn(n)));
  EXPECT_FALSE(set.Add(DigestEndingIn(7)));
  EXPECT_TRUE(set.Add(DigestEndingIn(7), 2));  // an ETag of 2 parts is another digest
  EXPECT_EQ(set.Size(), kDigests + 1);
  for (std::uint64_t n = 0; n < kDigests; ++n) EXPECT_TRUE(set.Contains(DigestEndingIn(n)));
  EXPECT_FALSE(set.Contains(DigestEndingIn(kDigests)));
  EXPECT_TRUE(set.Contains(DigestEndingIn(7), 2));
  EXPECT_FALSE(set.Contains(DigestEndingIn(8), 2));
  EXPECT_FALSE(DigestSet().Contains(DigestEndingIn(0)));
}

}  // namespace
}  // namespace md5tool
