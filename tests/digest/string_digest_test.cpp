/*
 * Checks the one-call string digest against the RFC 1321 suite, the reference model and fixed
 * values. Text is widened to UTF-16 for the library, while the model mostly gets the matching
 * bytes, so both the conversion and the hashing are compared. Other tests go on using the object
 * after a digest or a failure, because its registers, byte count and block buffer outlive the
 * call. The code page mapping is also tested directly, over the whole range of 16-bit code units.
 */
#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "md5digest/md5.h"
#include "reference_model.h"
#include "rfc1321_suite.h"
#include "test_util.h"

namespace md5digest {
namespace {

using test::kInitialValues;
using test::ModelDigest;

// Meant for ASCII: where char is signed, a byte above 0x7F would widen to 0xFF80 or higher.
std::u16string Widen(std::string_view s) { return {s.begin(), s.end()}; }

TEST(DigestStrToHexStr, Rfc1321Suite) {
  MD5 md5;
  for (const auto& g : kRfc1321Suite) {
    EXPECT_EQ(md5.DigestStrToHexStr(Widen(g.message)), g.digest) << g.message;
  }
}

TEST(DigestStrToHexStr, OneChangedCharacterChangesTheDigest) {
  MD5 md5;
  EXPECT_NE(md5.DigestStrToHexStr(u"abc"), md5.DigestStrToHexStr(u"abd"));
}

TEST(DigestStrToHexStr, LengthsAroundTheBlockBoundariesAndTheLimit) {
  MD5 md5;
  // 55 bytes still fit one block with their padding and 56 need a second; 119 and 120 are the same
  // step one block later. 32767 is the longest string accepted.
  for (std::size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 121, 255, 256, 257, 32767}) {
    std::string ascii(n, ' ');
    // Cycles through the 95 printable characters from space to tilde; a period of 95 keeps
    // neighbouring 64-byte blocks different.
    for (std::size_t i = 0; i < n; ++i) ascii[i] = static_cast<char>(' ' + (i * 7) % 95);
    EXPECT_EQ(md5.DigestStrToHexStr(Widen(ascii)), ModelDigest(test::Bytes(ascii))) << n;
  }
}

TEST(DigestStrToHexStr, LeavesTheStateMD5FinalLeaves) {
  // Continuing after the digest (a second MD5Final, more MD5Update) must behave exactly as
  // after MD5Init, MD5Update and MD5Final of the same bytes.
  for (std::size_t n : {0, 1, 55, 56, 63, 64, 119, 120, 1000}) {
    const std::string ascii(n, 'q');
    MD5 md5;
    md5.DigestStrToHexStr(Widen(ascii));
    test::ReferenceModel model;
    model.Init();
    model.Update(static_cast<std::int32_t>(n), test::Bytes(ascii));
    model.Final();
    // Finishing again pads the already padded message, so the result depends on the byte count as
    // well as the registers.
    md5.MD5Final();
    model.Final();
    EXPECT_EQ(md5.GetValues(), model.Hex()) << n;
    md5.MD5Update(5, test::Bytes("12345"));
    model.Update(5, test::Bytes("12345"));
    md5.MD5Final();
    model.Final();
    EXPECT_EQ(md5.GetValues(), model.Hex()) << n;
  }
  // BlockBuffer too: a failing MD5Update counts bytes it never copies, and MD5Final then pads
  // the stale block bytes the string digest left behind.
  for (std::size_t n : {0, 3, 60, 100}) {
    MD5 md5;
    md5.DigestStrToHexStr(Widen(std::string(n, 'k')));
    test::ReferenceModel model;
    model.DigestString(Widen(std::string(n, 'k')));
    md5.MD5Init();
    model.Init();
    // The empty buffer fails on the first read, after 32767 bytes are counted. That is 63 pending,
    // so MD5Final puts 0x80 at block byte 63 and hashes the 63 stale bytes before it.
    test::ExpectError(9, [&] { md5.MD5Update(32767, {}); });
    EXPECT_THROW(model.Update(32767, {}), test::ModelError);
    md5.MD5Final();
    model.Final();
    EXPECT_EQ(md5.GetValues(), model.Hex()) << n;
  }
}

TEST(DigestStrToHexStr, TooLongStringLeavesTheObjectAsInitLeavesIt) {
  for (std::size_t n : {32768, 32769, 100000}) {
    MD5 md5;
    // Moves the registers off their initial values, so the check below shows that the failing call
    // reset them.
    md5.DigestStrToHexStr(u"abc");
    const std::string message =
        test::ExpectError(6, [&] { md5.DigestStrToHexStr(std::u16string(n, u'x')); });
    EXPECT_NE(message.find(std::to_string(n)), std::string::npos) << message;
    EXPECT_EQ(md5.GetValues(), kInitialValues);
    // TotalBytes is zero as well: finishing now digests the empty message.
    md5.MD5Final();
    EXPECT_EQ(md5.GetValues(), "D41D8CD98F00B204E9800998ECF8427E");
  }
}

TEST(DigestStrToHexStr, CharactersBecomeTheirWindows1252Bytes) {
  struct Case {
    char16_t character;
    std::uint8_t byte;
  } cases[] = {
      {u'\0', 0x00},     {u'A', 0x41},      {u'\x7F', 0x7F},   {u'\xA0', 0xA0},   {u'\xE9', 0xE9},
      {u'\xFF', 0xFF},   {u'\u20AC', 0x80}, {u'\u201A', 0x82}, {u'\u0192', 0x83}, {u'\u2026', 0x85},
      {u'\u0160', 0x8A}, {u'\u017D', 0x8E}, {u'\u2122', 0x99}, {u'\u0178', 0x9F}, {u'\x81', 0x81},
      {u'\x8D', 0x8D},   {u'\x8F', 0x8F},   {u'\x90', 0x90},   {u'\x9D', 0x9D},
  };
  MD5 md5;
  for (const auto& c : cases) {
    // The brackets on both sides reveal a character that is dropped, doubled or turned into
    // several bytes.
    const std::u16string s = {u'<', c.character, u'>'};
    EXPECT_EQ(md5.DigestStrToHexStr(s), ModelDigest({'<', c.byte, '>'}))
        << "U+" << std::hex << static_cast<unsigned>(c.character);
  }
}

TEST(DigestStrToHexStr, EveryCodeUnitMapsAsWindows1252OrFails) {
  // Windows-1252 has 256 characters: each byte has exactly one code unit.
  int mapped = 0;
  bool seen[256] = {};
  // Counts in unsigned because a char16_t would wrap at 0xFFFF and never end the loop.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    if (const auto b = detail::AnsiByte(static_cast<char16_t>(c))) {
      ++mapped;
      EXPECT_FALSE(seen[*b]) << "byte " << unsigned{*b} << " twice";
      seen[*b] = true;
    }
  }
  // With no byte seen twice, 256 mappings mean that every byte value is reached.
  EXPECT_EQ(mapped, 256);
}

TEST(DigestStrToHexStr, UnrepresentableCharacterFailsAndLeavesTheObjectAsInitLeavesIt) {
  // Two code units whose byte values belong to other characters, three characters outside the code
  // page, and two lone surrogates.
  for (char16_t c : {u'\x80', u'\x9F', u'\u0100', u'\u4E2D', u'\uFFFD', u'\xD800', u'\xDFFF'}) {
    MD5 md5;
    md5.DigestStrToHexStr(u"abc");
    // The bad character has index 2; the error message counts from 1 and says position 3.
    const std::u16string s = {u'a', u'b', c, u'd'};
    const std::string message = test::ExpectError(6, [&] { md5.DigestStrToHexStr(s); });
    EXPECT_NE(message.find("position 3"), std::string::npos) << message;
    EXPECT_EQ(md5.GetValues(), kInitialValues);
  }
}

}  // namespace
}  // namespace md5digest
