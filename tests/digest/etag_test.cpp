// DigestParts: the parts of a file, hashed side by side on the lanes, against each part hashed
// alone; the part size doubled as the AWS CLI doubles it. (tests/component checks the ETags
// against Python's hashlib.)
#include "md5digest/etag.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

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

// Each part's MD5 taken alone, and the ETag they join into; the plain MD5 below the threshold.
std::string ExpectedETag(const std::vector<std::uint8_t>& bytes, std::uint64_t part,
                         std::uint64_t threshold) {
  if (bytes.size() < threshold) return ToHex(DigestBytes(bytes));
  Hasher joined;
  std::size_t parts = 0;
  for (std::size_t begin = 0; begin < bytes.size(); begin += static_cast<std::size_t>(part)) {
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::size_t>(part), bytes.size() - begin);
    joined.Update(DigestBytes(std::span(bytes).subspan(begin, length)));
    ++parts;
  }
  return ToHex(joined.Finish()) + "-" + std::to_string(parts);
}

TEST_F(DigestPartsTest, ThresholdAndThreadsOfAnOpenFile) {
  // A threshold apart from the part size (a file above it but within one part is "-1"), and
  // parts read on several threads: runs of whole groups of lanes, a last run short.
  const struct {
    std::size_t size;
    std::uint64_t part, threshold;
    unsigned threads;
  } cases[] = {
      {10000, 16000, 8000, 1},  {7999, 16000, 8000, 1},       {8000, 16000, 8000, 1},
      {16001, 16000, 8000, 1},  {20000, 5000, 30000, 1},      {0, 5000, 1, 1},
      {1 << 20, 4096, 4096, 4}, {(1 << 20) + 77, 4096, 1, 3}, {(1 << 20) + 1, 65536, 1, 16},
      {100000, 4096, 1, 64},
  };
  for (const auto& c : cases) {
    const auto bytes = test::RandomBytes(c.size, 11);
    const auto path = Write("f", bytes);
    FileReader file(path);
    const MultipartDigest m = DigestParts(file, PartLayout{c.part, c.threshold, c.threads});
    EXPECT_EQ(m.size, c.size);
    EXPECT_EQ(m.ETag(), ExpectedETag(bytes, c.part, c.threshold))
        << c.size << " bytes, parts of " << c.part << ", threshold " << c.threshold << ", "
        << c.threads << " threads";
  }
}

TEST_F(DigestPartsTest, AStreamHasAtMost10000PartsEvenWithALastPartShort) {
  // Parts of 2 bytes: 20,000 bytes are 10,000 parts; 20,001 a part more, of one byte.
  const auto bytes = test::RandomBytes(20002, 13);
  for (const std::size_t size : {std::size_t{20000}, std::size_t{20001}, std::size_t{20002}}) {
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + size);
    const auto path = Write("g", head);
    std::FILE* g = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(g, nullptr);
    struct Closer {
      std::FILE* f;
      ~Closer() { std::fclose(f); }
    } closer{g};
    if (head.size() <= 20000) {
      EXPECT_EQ(DigestPartsOfStream(g, "g", 2).ETag(), ExpectedETag(head, 2, 2));
      continue;
    }
    try {
      DigestPartsOfStream(g, "g", 2);
      ADD_FAILURE() << "10,001 parts, the last of one byte, were taken";
    } catch (const PartsError& e) {
      EXPECT_EQ(e.number(), 6);
      EXPECT_EQ(e.words(), "more than 10,000 parts of 2 bytes: its " + std::to_string(size) +
                               " bytes fit parts of 4 bytes");
    }
  }
}

TEST_F(DigestPartsTest, AFileThatChangesSizeWhileReadHasNoETag) {
  const auto bytes = test::RandomBytes(100000, 17);
  for (const bool grows : {true, false}) {
    const auto path = Write("f", bytes);
    FileReader file(path);  // sized now; the parts are laid out for this size
    if (grows) {
      std::ofstream(path, std::ios::binary | std::ios::app) << "more";
    } else {
      std::filesystem::resize_file(path, 50000);
    }
    try {
      DigestParts(file, PartLayout{4096, 1, 1});
      ADD_FAILURE() << (grows ? "grown" : "shrunk") << " file given an ETag";
    } catch (const PartsError& e) {
      EXPECT_EQ(e.number(), EIO);
      EXPECT_EQ(e.words(),
                grows ? "the file grew while it was read" : "the file shrank while it was read");
    }
  }
}

}  // namespace
}  // namespace md5digest
