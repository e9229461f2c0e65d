// The streaming core: digests, registers, padding, the limits with the state they leave, and
// the rotation callers may call.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "md5digest/md5.h"
#include "reference_model.h"
#include "rfc1321_suite.h"
#include "test_util.h"

namespace md5digest {
namespace {

using test::Bytes;
using test::ErrorOf;
using test::ExpectError;
using test::kInitialValues;
using test::ModelDigest;
using test::RandomBytes;

// Feeds message through MD5Update in pieces of the given sizes, cycling through them.
std::string StreamDigest(const std::vector<std::uint8_t>& message,
                         std::vector<std::size_t> pieces) {
  MD5 md5;
  md5.MD5Init();
  std::size_t at = 0;
  for (std::size_t i = 0; at < message.size(); ++i) {
    const std::size_t n = std::min(pieces[i % pieces.size()], message.size() - at);
    md5.MD5Update(static_cast<std::int32_t>(n), std::span(message).subspan(at, n));
    at += n;
  }
  md5.MD5Final();
  return md5.GetValues();
}

TEST(MD5, NewObjectHasEveryFieldZero) {
  MD5 md5;
  EXPECT_EQ(md5.GetValues(), std::string(32, '0'));
  for (const auto& r : {md5.RegisterA(), md5.RegisterB(), md5.RegisterC(), md5.RegisterD()}) {
    EXPECT_EQ(r, "0");
  }
  // TotalBytes is zero too: a digest without MD5Init pads an empty message onto zero registers.
  MD5 fresh;
  fresh.MD5Final();
  test::ReferenceModel model;
  model.Final();
  EXPECT_EQ(fresh.GetValues(), model.Hex());
}

TEST(MD5, RegistersAfterInit) {
  MD5 md5;
  md5.MD5Init();
  EXPECT_EQ(md5.RegisterA(), "1732584193");
  EXPECT_EQ(md5.RegisterB(), "-271733879");
  EXPECT_EQ(md5.RegisterC(), "-1732584194");
  EXPECT_EQ(md5.RegisterD(), "271733878");
  EXPECT_EQ(md5.GetValues(), kInitialValues);
}

TEST(MD5, RegistersReadTheDigestWordsAsSignedDecimal) {
  MD5 md5;
  EXPECT_EQ(md5.DigestStrToHexStr(u"abc"), "900150983CD24FB0D6963F7D28E17F72");
  // 900150983CD24FB0... is A = 0x98500190, B = 0xB04FD23C, C = 0x7D3F96D6, D = 0x727FE128.
  EXPECT_EQ(md5.RegisterA(), std::to_string(static_cast<std::int32_t>(0x98500190)));
  EXPECT_EQ(md5.RegisterB(), std::to_string(static_cast<std::int32_t>(0xB04FD23C)));
  EXPECT_EQ(md5.RegisterC(), "2101319382");
  EXPECT_EQ(md5.RegisterD(), "1920983336");
}

TEST(MD5, Rfc1321SuiteInOneCallAndInPieces) {
  for (const auto& g : kRfc1321Suite) {
    const auto message = Bytes(g.message);
    EXPECT_EQ(StreamDigest(message, {message.size() + 1}), g.digest) << g.message;
    EXPECT_EQ(StreamDigest(message, {1}), g.digest) << g.message;
    EXPECT_EQ(StreamDigest(message, {7, 63, 1}), g.digest) << g.message;
  }
}

TEST(MD5, PiecesOfAnySizeGiveTheDigestOfOneCall) {
  const auto message = RandomBytes(5000, 1);
  const std::string whole = StreamDigest(message, {5000});
  EXPECT_EQ(whole, ModelDigest(message));
  const std::vector<std::vector<std::size_t>> patterns = {
      {1}, {63, 1, 64}, {10, 120}, {64}, {65}, {55, 9}, {127, 1, 3}, {4096}, {0, 17}};
  for (const auto& p : patterns) EXPECT_EQ(StreamDigest(message, p), whole);
}

TEST(MD5, PaddingBoundaries) {
  for (std::size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 183, 184}) {
    const auto message = RandomBytes(n, static_cast<std::uint32_t>(n));
    MD5 md5;
    md5.MD5Init();
    md5.MD5Update(static_cast<std::int32_t>(n), message);
    md5.MD5Final();
    EXPECT_EQ(md5.GetValues(), ModelDigest(message)) << n;
  }
}

TEST(MD5, UpdateWithZeroLengthChangesNothing) {
  MD5 md5;
  md5.MD5Init();
  md5.MD5Update(0, {});
  md5.MD5Final();
  EXPECT_EQ(md5.GetValues(), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(MD5, SecondFinalDigestsTheMessageFollowedByItsPadding) {
  MD5 md5;
  md5.MD5Init();
  md5.MD5Update(3, Bytes("abc"));
  md5.MD5Final();
  md5.MD5Final();
  // "abc", 0x80, 52 zero bytes, then the 64-bit length 24: one block, then its own padding.
  std::vector<std::uint8_t> padded = Bytes("abc");
  padded.push_back(0x80);
  padded.resize(56, 0);
  padded.push_back(24);
  padded.resize(64, 0);
  EXPECT_EQ(md5.GetValues(), ModelDigest(padded));
}

TEST(MD5, ObjectServesSeveralDigestsInTurn) {
  MD5 md5;
  EXPECT_EQ(md5.DigestStrToHexStr(u"message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
  md5.MD5Init();
  md5.MD5Update(1, Bytes("a"));
  md5.MD5Final();
  EXPECT_EQ(md5.GetValues(), "0CC175B9C0F1B6A831C399E269772661");
}

TEST(MD5Transform, CompressesOneBlockAndChecksItsBounds) {
  const auto block = RandomBytes(64, 7);
  MD5 md5;
  md5.MD5Init();
  md5.MD5Transform(block);
  test::ReferenceModel model;
  model.Init();
  model.Transform(block);
  EXPECT_EQ(md5.GetValues(), model.Hex());

  const std::string before = md5.GetValues();
  const std::vector<std::uint8_t> short_block(63);
  EXPECT_NE(ExpectError(9, [&] { md5.MD5Transform(short_block); }).find("63"), std::string::npos);
  EXPECT_EQ(md5.GetValues(), before);
}

// After an error the object must be exactly as the documented copy leaves it: registers,
// TotalBytes and BlockBuffer. The model is continued the same way to compare all three.
struct LimitCase {
  std::int32_t buffered;  // bytes waiting before the call
  std::int32_t length;    // InputLen
  std::size_t size;       // InputBuffer's size
  int error;              // 0 for none
  std::size_t blocks;     // blocks compressed by the call, counting the completed one
};

TEST(MD5Update, LimitsAndTheStateTheyLeave) {
  const LimitCase cases[] = {
      {0, 32767, 32767, 0, 511},  {0, 32768, 32768, 6, 512}, {0, 32831, 32831, 6, 512},
      {0, 32832, 32832, 6, 1},    {0, 100000, 100000, 6, 1}, {5, 32768, 32768, 0, 512},
      {63, 32768, 32768, 0, 512}, {5, 32769, 32769, 6, 512}, {63, 32769, 32769, 6, 512},
      {5, 32831, 32831, 6, 512},  {5, 32832, 32832, 6, 1},   {0, 200, 100, 9, 1},
      {0, 200, 128, 9, 2},        {0, 200, 129, 9, 2},       {10, 100, 20, 9, 0},
      {10, 100, 54, 9, 1},        {10, 20, 19, 9, 0},        {0, 32768, 5000, 9, 78},
      {0, 40000, 5000, 6, 1},
  };
  const auto input = RandomBytes(100000, 3);
  const auto prefix = RandomBytes(63, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "buffered " << c.buffered << ", InputLen " << c.length << ", size " << c.size);
    MD5 md5;
    md5.MD5Init();
    md5.MD5Update(c.buffered, prefix);
    test::ReferenceModel model;
    model.Init();
    model.Update(c.buffered, prefix);
    const std::span<const std::uint8_t> buffer(input.data(), c.size);
    ASSERT_EQ(ErrorOf([&] { model.Update(c.length, buffer); }), c.error);
    if (c.error == 0) {
      md5.MD5Update(c.length, buffer);
    } else {
      ExpectError(c.error, [&] { md5.MD5Update(c.length, buffer); });
    }
    // The registers after exactly c.blocks blocks.
    MD5 expected;
    expected.MD5Init();
    std::vector<std::uint8_t> stream = prefix;
    stream.resize(c.buffered);
    stream.insert(stream.end(), input.begin(),
                  input.begin() + std::min<std::size_t>(c.size, 64 * c.blocks + 64));
    for (std::size_t b = 0; b < c.blocks; ++b)
      expected.MD5Transform(std::span(stream).subspan(64 * b, 64));
    EXPECT_EQ(md5.GetValues(), expected.GetValues());
    EXPECT_EQ(md5.GetValues(), model.Hex());
    // TotalBytes and BlockBuffer, seen through MD5Final (which fails alike where it fails).
    const int final_error = ErrorOf([&] { model.Final(); });
    if (final_error == 0) {
      md5.MD5Final();
    } else {
      ExpectError(final_error, [&] { md5.MD5Final(); });
    }
    EXPECT_EQ(md5.GetValues(), model.Hex());
  }
}

TEST(MD5Update, MessagesBeyond2GiBOverflowAndLeaveTheObjectUnchanged) {
  const auto chunk = RandomBytes(200, 8);
  MD5 md5;
  md5.MD5Init();
  md5.MD5Update(10, chunk);  // ten bytes wait in BlockBuffer
  const std::string registers = md5.GetValues();
  MD5 untouched = md5;

  // 10 + 2,147,483,638 is 2^31: the count overflows, tested before anything is absorbed.
  const std::int32_t too_long = std::numeric_limits<std::int32_t>::max() - 9;
  const std::string message = ExpectError(6, [&] { md5.MD5Update(too_long, chunk); });
  EXPECT_NE(message.find(std::to_string(too_long)), std::string::npos) << message;
  EXPECT_EQ(md5.GetValues(), registers);
  // Nothing was counted or copied: the same bytes complete the same waiting block.
  md5.MD5Update(54, chunk);
  untouched.MD5Update(54, chunk);
  EXPECT_EQ(md5.GetValues(), untouched.GetValues());
  EXPECT_NE(md5.GetValues(), registers);

  // One byte less fits the count; the call then fails on the 16-bit bound after one block.
  MD5 fits;
  fits.MD5Init();
  fits.MD5Update(10, chunk);
  ExpectError(6, [&] { fits.MD5Update(too_long - 1, chunk); });
  EXPECT_NE(fits.GetValues(), registers);
}

TEST(MD5Update, NegativeLengthIsRejectedAndChangesNothing) {
  MD5 md5;
  md5.MD5Init();
  md5.MD5Update(3, Bytes("abc"));
  for (std::int32_t len : {-1, -64, -32768, std::numeric_limits<std::int32_t>::min()}) {
    const std::string message = ExpectError(5, [&] { md5.MD5Update(len, Bytes("xyz")); });
    EXPECT_NE(message.find(std::to_string(len)), std::string::npos) << message;
  }
  md5.MD5Final();
  EXPECT_EQ(md5.GetValues(), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(MD5Final, LengthLimitLeavesTheObjectUnchanged) {
  // 8,192 calls of 32,767 bytes, then the rest, reach exactly 268,435,456 bytes.
  const std::vector<std::uint8_t> chunk(32767, 1);
  MD5 md5;
  md5.MD5Init();
  for (int i = 0; i < 8192; ++i) md5.MD5Update(32767, chunk);
  md5.MD5Update(268435456 - 8192 * 32767 - 1, chunk);  // one byte short of the limit
  MD5 below = md5;
  below.MD5Final();  // 268,435,455 bytes are still digested
  EXPECT_NE(below.GetValues(), md5.GetValues());

  md5.MD5Update(1, chunk);
  const std::string registers = md5.GetValues();
  const std::string message = ExpectError(6, [&] { md5.MD5Final(); });
  EXPECT_NE(message.find("268435456"), std::string::npos) << message;
  EXPECT_EQ(md5.GetValues(), registers);
  ExpectError(6, [&] { md5.MD5Final(); });  // still unchanged, so it fails again alike
}

TEST(LongLeftRotate, CountsReduceModulo32WithTheSignOfBits) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t value, bits, expected;
  };
  std::vector<Case> cases = {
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
  // Every count from 1 to 31 is a rotation, std::rotl's.
  constexpr std::uint32_t kBits = 0x80F0A5C3;
  for (std::int32_t n = 1; n < 32; ++n) {
    cases.push_back({static_cast<std::int32_t>(kBits), n,
                     static_cast<std::int32_t>(std::rotl(kBits, static_cast<int>(n)))});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(MD5::LongLeftRotate(c.value, c.bits), c.expected) << c.value << " by " << c.bits;
  }
}

}  // namespace
}  // namespace md5digest
