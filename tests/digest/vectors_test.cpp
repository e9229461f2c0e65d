// The shared vectors (RFC 1321's suite and the block and padding boundaries) through every
// front end of the library: Hasher, DigestBytes, DigestMany, the MD5 class's MD5Update and
// its string digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "md5digest/hasher.h"
#include "md5digest/lanes.h"
#include "md5digest/md5.h"
#include "test_vectors.h"

namespace md5digest {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Vectors, EveryFrontEndGivesTheListedDigest) {
  const auto vectors = test::ReadVectors();
  std::vector<std::span<const std::uint8_t>> messages;
  for (const auto& v : vectors) {
    SCOPED_TRACE(std::to_string(v.message.size()) + " bytes: " + v.message.substr(0, 40));
    EXPECT_EQ(ToHex(DigestBytes(v.message)), v.digest);
    Hasher bytewise;
    for (const char c : v.message) bytewise.Update(std::string_view(&c, 1));
    EXPECT_EQ(ToHex(bytewise.Finish()), v.digest);

    MD5 md5;
    md5.MD5Init();
    // MD5Update takes at most 32,767 bytes a call from an empty buffer.
    for (std::size_t at = 0; at < v.message.size(); at += 4096) {
      const std::size_t n = std::min<std::size_t>(4096, v.message.size() - at);
      md5.MD5Update(static_cast<std::int32_t>(n), Bytes(v.message).subspan(at, n));
    }
    md5.MD5Final();
    EXPECT_EQ(md5.GetValues(), v.digest);
    if (v.message.size() <= 32'767) {
      const std::u16string text(v.message.begin(), v.message.end());
      EXPECT_EQ(MD5().DigestStrToHexStr(text), v.digest);
    }
    messages.push_back(Bytes(v.message));
  }
  const auto many = DigestMany(messages);
  ASSERT_EQ(many.size(), vectors.size());
  for (std::size_t i = 0; i < many.size(); ++i) {
    EXPECT_EQ(ToHex(many[i]), vectors[i].digest) << vectors[i].message.size() << " bytes";
  }
}

}  // namespace
}  // namespace md5digest
