// OpenSSL's MD5 as an independent oracle for random messages and split patterns.
#include <gtest/gtest.h>

#include <random>

#include "md5digest/hasher.h"
#include "md5digest/md5.h"
#include "openssl_oracle.h"
#include "test_util.h"

namespace md5digest {
namespace {

using test::OpenSslHex;

TEST(OpenSsl, RandomMessagesInRandomPiecesMatch) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 400; ++round) {
    // Half the rounds stay below 300 bytes, where the padding cases around block ends come up
    // often; the others reach 99,999.
    const std::size_t length = round < 200 ? rng() % 300 : rng() % 100000;
    const auto message = test::RandomBytes(length, static_cast<std::uint32_t>(round));
    MD5 md5;
    md5.MD5Init();
    std::size_t at = 0;
    while (at < length) {
      // The cap is the largest signed 16-bit value in about one piece of three. A piece may also
      // be empty, which must change nothing; the loop then draws again.
      const std::size_t cap = rng() % 3 == 0 ? 32767 : 200;
      const std::size_t n = std::min<std::size_t>(rng() % (cap + 1), length - at);
      md5.MD5Update(static_cast<std::int32_t>(n), std::span(message).subspan(at, n));
      at += n;
    }
    md5.MD5Final();
    ASSERT_EQ(md5.GetValues(), OpenSslHex(message)) << "length " << length;
  }
}

TEST(OpenSsl, StringsOfRandomLatin1TextMatch) {
  std::mt19937 rng(7);
  // One object serves all the strings, so anything left over from the previous digest would show
  // as a mismatch.
  MD5 md5;
  for (int round = 0; round < 200; ++round) {
    const std::size_t length = rng() % 2000;
    std::u16string text(length, u'\0');
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
      std::uint8_t b;
      do b = static_cast<std::uint8_t>(rng());
      while (b >= 0x80 && b < 0xA0);  // Latin-1 and Windows-1252 agree outside 0x80-0x9F
      // A Latin-1 code unit has the same value as its byte, so OpenSSL can hash bytes while the
      // library gets text.
      text[i] = b;
      bytes[i] = b;
    }
    ASSERT_EQ(md5.DigestStrToHexStr(text), OpenSslHex(bytes));
  }
}

TEST(OpenSsl, HasherWithRandomSplitPointsMatches) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    const std::size_t length = rng() % (round < 150 ? 500 : 300000);
    const auto message = test::RandomBytes(length, static_cast<std::uint32_t>(round) + 1000);
    Hasher h;
    for (std::size_t at = 0; at < length;) {
      // The modulus is drawn too: pieces of at most 69 bytes mostly stop inside a block, those of
      // up to 69,999 span many whole blocks.
      const std::size_t n = std::min<std::size_t>(rng() % (rng() % 2 ? 70 : 70000), length - at);
      h.Update(std::span(message).subspan(at, n));
      at += n;
    }
    ASSERT_EQ(ToHex(h.Finish()), OpenSslHex(message)) << "length " << length;
  }
}

}  // namespace
}  // namespace md5digest
