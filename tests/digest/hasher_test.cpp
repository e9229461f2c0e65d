/*
 * Checks the single-stream Hasher and the calls that digest a whole buffer or file, against fixed
 * digests, an independent model and one another. Byte-by-byte and split updates must give what one
 * call gives, since a block can be completed from several pieces. DigestFile is then held to
 * DigestBytes on the same content, and to its errors.
 */
#include "md5digest/hasher.h"
#include "md5digest/file_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "reference_model.h"
#include "rfc1321_suite.h"
#include "temp_dir.h"
#include "test_util.h"

namespace md5digest {
namespace {

TEST(Hasher, Rfc1321SuiteWholeAndByteByByte) {
  for (const auto& g : kRfc1321Suite) {
    EXPECT_EQ(ToHex(DigestBytes(g.message)), g.digest);
    Hasher h;
    for (char c : g.message) h.Update(std::string_view(&c, 1));
    EXPECT_EQ(ToHex(h.Finish()), g.digest);
    // Finish leaves the count at the message's own bytes, without the padding.
    EXPECT_EQ(h.Size(), g.message.size());
  }
}

TEST(Hasher, HexInEitherCase) {
  const Digest d = DigestBytes("abc");
  EXPECT_EQ(ToHex(d), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(ToHex(d, HexCase::Lower), "900150983cd24fb0d6963f7d28e17f72");
  Digest all{};
  // 17 is 0x11, so the bytes run 00, 11 to FF (15 * 17 = 255) and each hex digit appears in both
  // halves of a byte.
  for (int i = 0; i < 16; ++i) all[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(ToHex(all), "00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(ToHex(all, HexCase::Lower), "00112233445566778899aabbccddeeff");
}

TEST(Hasher, FinishDoesNotEndTheComputationAndCopiesFork) {
  Hasher h;
  h.Update("message ");
  // Taken with 8 bytes of an unfinished block pending, which the copy must carry along with the
  // state.
  Hasher fork = h;
  EXPECT_EQ(ToHex(h.Finish()), ToHex(DigestBytes("message ")));
  h.Update("digest");
  fork.Update("digits");
  EXPECT_EQ(ToHex(h.Finish()), "F96B697D7CB7938D525A2F31AAF161D0");
  EXPECT_EQ(ToHex(fork.Finish()), ToHex(DigestBytes("message digits")));
  h.Reset();
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_EQ(ToHex(h.Finish()), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(Hasher, AgreesWithTheModelAcrossPaddingBoundariesAndSplits) {
  // Padding adds at least 9 bytes, a marker and an 8-byte length: 55 + 9 fills one block, 56 needs
  // a second; likewise 119 and 120.
  for (std::size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 1000}) {
    const auto bytes = test::RandomBytes(n, static_cast<std::uint32_t>(n) + 99);
    const std::string expected = test::ModelDigest(bytes);
    EXPECT_EQ(ToHex(DigestBytes(bytes)), expected) << n;
    for (std::size_t split = 0; split <= n; split += 7) {
      Hasher h;
      h.Update(std::span(bytes).first(split)).Update(std::span(bytes).subspan(split));
      ASSERT_EQ(ToHex(h.Finish()), expected) << n << " split at " << split;
    }
  }
}

using HasherFile = test::TempDir;

TEST_F(HasherFile, DigestFileMatchesDigestBytesAndReportsErrors) {
  // Longer than one 256 KiB read-ahead chunk, with 37,856 bytes left over.
  const auto bytes = test::RandomBytes(300000, 5);
  const auto path = Write("data", bytes);
  EXPECT_EQ(DigestFile(path), DigestBytes(bytes));
  try {
    DigestFile(dir_ / "missing");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
  }
  EXPECT_THROW(DigestFile(dir_), Error);
}

TEST_F(HasherFile, NoLimitAtTheMD5ClassLength) {
  // 268,435,456 bytes are past the MD5 class's limit but not the Hasher's.
  const auto path = Sparse("zeros", 268435456);
  EXPECT_EQ(ToHex(DigestFile(path)), "1F5039E50BD66B290C56684D8550C6C2");  // md5sum
}

}  // namespace
}  // namespace md5digest
