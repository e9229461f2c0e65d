// The audit's index of names and digests.
#include <gtest/gtest.h>

#include <md5digest/etag.h>

#include <cstdint>
#include <cstdlib>

#include "check/audit_index.h"

namespace md5tool {
namespace {

md5digest::Digest DigestNumbered(std::uint32_t n) {
  md5digest::Digest d{};
  for (int i = 0; i < 4; ++i) d[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return d;
}

TEST(AuditIndex, FindsEveryNameAndDigestPastItsGrowth) {
  AuditIndex index;
  constexpr std::uint32_t kEntries = 5000;  // several growths of both tables
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    ASSERT_TRUE(index.Add("dir/" + std::to_string(i), DigestNumbered(i % 1000)));
  }
  EXPECT_FALSE(index.Add("dir/7", DigestNumbered(1)));  // a name listed twice: the first counts
  ASSERT_EQ(index.Size(), kEntries);
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    const auto e = index.Find("dir/" + std::to_string(i));
    ASSERT_TRUE(e);
    EXPECT_EQ(index.Name(*e), "dir/" + std::to_string(i));
    EXPECT_EQ(index.DigestOf(*e), DigestNumbered(i % 1000));
  }
  EXPECT_FALSE(index.Find("dir/"));
  EXPECT_FALSE(index.Find("dir/5000"));
  EXPECT_FALSE(index.Find(""));

  // The entries with a digest, in list order, skipping those accounted for or refused.
  const auto all = [](AuditIndex::Entry) { return true; };
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(7), all), 7u);
  index.Account(7);
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(7), all), 1007u);
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(7), [](AuditIndex::Entry e) { return e > 3000; }),
            3007u);
  for (std::uint32_t e = 7; e < kEntries; e += 1000) index.Account(e);
  EXPECT_FALSE(index.FirstWithDigest(DigestNumbered(7), all));
  EXPECT_FALSE(index.FirstWithDigest(DigestNumbered(1000), all));
  EXPECT_TRUE(index.Accounted(4007));
  EXPECT_FALSE(index.Accounted(4008));
}

TEST(AuditIndex, AsksOnceAnEntryWhateverTheFilesSharingItsDigest) {
  // 2,000 listed names with one digest, none gone, and 2,000 files with that digest looking
  // for a name they moved from: each name is looked at once, not once a file.
  AuditIndex index;
  constexpr std::uint32_t kEntries = 2000;
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    ASSERT_TRUE(index.Add("kept/" + std::to_string(i), DigestNumbered(0)));
  }
  ASSERT_TRUE(index.Add("gone", DigestNumbered(0)));
  std::size_t asked = 0;
  const auto gone = [&](AuditIndex::Entry e) {
    ++asked;
    return index.Name(e) == "gone";
  };
  const auto first = index.FirstWithDigest(DigestNumbered(0), gone);
  ASSERT_TRUE(first);
  EXPECT_EQ(index.Name(*first), "gone");
  index.Account(*first);
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    EXPECT_FALSE(index.FirstWithDigest(DigestNumbered(0), gone));
  }
  EXPECT_LE(asked, kEntries + 1);
  // Refused is not accounted for: a name that is there but not walked is still missing.
  EXPECT_FALSE(index.Accounted(0));
  EXPECT_TRUE(index.Accounted(*first));
  // Entries with other parts are apart.
  ASSERT_TRUE(index.Add("etag", DigestNumbered(0), 3));
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(0), 3, [](AuditIndex::Entry) { return true; }),
            kEntries + 1);
}

}  // namespace
}  // namespace md5tool
