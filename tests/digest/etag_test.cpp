// DigestParts: the parts of a file, hashed side by side on the lanes, against each part hashed
// alone; the part size doubled as the AWS CLI doubles it. (tests/component checks the ETags
// against Python's hashlib.)
#include "md5digest/etag.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "md5digest/hasher.h"
#include "temp_dir.h"
#include "test_util.h"

namespace md5digest {
namespace {

using DigestPartsTest = test::TempDir;

TEST(ETagPartSize, DoubledUntilAtMost10000Parts) {
  constexpr std::uint64_t M = 1 << 20;
  const struct {
    std::uint64_t size, part, used;
  } cases[] = {
      {0, 8 * M, 8 * M},
      {10000 * 8 * M, 8 * M, 8 * M},
      {10000 * 8 * M + 1, 8 * M, 16 * M},
      {10000 * 16 * M + 1, 8 * M, 32 * M},
      {std::uint64_t{5} << 40, 8 * M, 1024 * M},  // S3's largest object, 5 TiB
      {10001, 1, 2},
      {10000, 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ETagPartSize(c.size, c.part), c.used) << c.size;
  test::ExpectError(5, [] { ETagPartSize(1, 0); });
}

TEST_F(DigestPartsTest, EachPartIsTheMd5OfItsBytes) {
  // Parts shorter and longer than a lane's chunk, more than one group of lanes, a last part of
  // a few bytes, and files smaller than a part (uploaded whole).
  for (const std::uint64_t part : {5000u, 100003u}) {
    for (const std::uint64_t size : {std::uint64_t{0}, part - 1, part, part + 1, 17 * part + 3}) {
      const auto bytes = test::RandomBytes(static_cast<std::size_t>(size), 7);
      const auto path = Write("f", bytes);
      const MultipartDigest m = DigestParts(path, part);
      ASSERT_EQ(m.size, size);
      EXPECT_EQ(m.part_size, part);
      if (size < part) {
        EXPECT_TRUE(m.parts.empty());
        EXPECT_EQ(m.digest, DigestBytes(bytes));
        EXPECT_EQ(m.ETag(), ToHex(DigestBytes(bytes)));
        continue;
      }
      Hasher joined;
      ASSERT_EQ(m.parts.size(), (size + part - 1) / part);
      for (std::size_t i = 0; i < m.parts.size(); ++i) {
        const std::size_t begin = static_cast<std::size_t>(i * part);
        const std::size_t length = std::min<std::size_t>(part, bytes.size() - begin);
        const Digest expected = DigestBytes(std::span(bytes).subspan(begin, length));
        EXPECT_EQ(m.parts[i], expected) << "part " << i << " of " << size;
        joined.Update(expected);
      }
      EXPECT_EQ(m.digest, joined.Finish());
      EXPECT_EQ(m.ETag(HexCase::Lower),
                ToHex(joined.Finish(), HexCase::Lower) + "-" + std::to_string(m.parts.size()));
    }
  }
}

TEST_F(DigestPartsTest, AStreamIsReadInPartsAsItComes) {
  const auto bytes = test::RandomBytes(3 * 5000 + 1, 9);
  const auto path = Write("f", bytes);
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const MultipartDigest streamed = DigestPartsOfStream(f, "f", 5000);
  std::fclose(f);
  EXPECT_EQ(streamed.ETag(), DigestParts(path, 5000).ETag());
  EXPECT_EQ(streamed.parts.size(), 4u);
}

TEST_F(DigestPartsTest, Errors) {
  const auto path = Write("f", test::Bytes("abc"));
  test::ExpectError(5, [&] { DigestParts(path, 0); });
  test::ExpectError(5, [] { DigestParts(static_cast<const NativeChar*>(nullptr)); });
  test::ExpectError(ENOENT, [&] { DigestParts(dir_ / "missing"); });
  const auto sparse = Sparse("s", 10002);
  test::ExpectError(6, [&] {  // a stream has no size to double the part size for
    std::FILE* f = std::fopen(sparse.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    struct Closer {
      std::FILE* f;
      ~Closer() { std::fclose(f); }
    } closer{f};
    DigestPartsOfStream(f, "s", 1);
  });
}

}  // namespace
}  // namespace md5digest
