/*
 * Checks the hashing of UTF-16 text in an encoding by comparing its digest with that of the
 * encoded bytes written out by hand. Both helpers take their Hasher by value, so a test can start
 * them from a state that already holds data and still use that state afterwards. Failures come
 * back as strings, which lets one comparison cover digests and errors.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "md5digest/md5.h"
#include "test_util.h"

namespace md5digest {
namespace {

// The digest of text in encoding, or "error N".
std::string Digest(std::u16string_view text, TextEncoding encoding, Hasher hasher = {}) {
  try {
    UpdateText(hasher, text, encoding);
    return ToHex(hasher.Finish());
  } catch (const Error& e) {
    return "error " + std::to_string(e.number());
  }
}

std::string Bytes(std::string_view bytes, Hasher hasher = {}) {
  return ToHex(hasher.Update(bytes).Finish());
}

TEST(TextEncoding, BytesAsPythonEncodesThem) {
  struct Case {
    std::u16string text;
    TextEncoding encoding;
    std::string bytes;  // Python's str.encode, or "" for an error
  };
  // The UTF-8 literal for "Grüße" is split before its last letter because a hex escape takes every
  // hex digit that follows, and e is one. The UTF-16LE strings give their length because they
  // contain zero bytes. U+1F600 becomes the pair D83D DE00, stored as 3D D8 00 DE.
  const Case cases[] = {
      {u"", TextEncoding::Utf8, ""},
      {u"Grüße", TextEncoding::Utf8,
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {u"日本", TextEncoding::Utf8, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {u"\U0001F600", TextEncoding::Utf8, "\xF0\x9F\x98\x80"},
      {u"Grüße", TextEncoding::Utf16Le, std::string("G\0r\0\xFC\0\xDF\0e\0", 10)},
      {u"\U0001F600", TextEncoding::Utf16Le, std::string("\x3D\xD8\x00\xDE", 4)},
      {u"€Ÿ\u0081", TextEncoding::Windows1252, "\x80\x9F\x81"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Digest(c.text, c.encoding), Bytes(c.bytes)) << c.bytes;
  }
}

TEST(TextEncoding, NoCodeIsOverflowAndAbsorbsNothing) {
  const std::u16string lone_high{u'a', u'b', char16_t(0xD800), u'c'};
  const std::u16string lone_low{char16_t(0xDC00)};
  const std::u16string high_at_end{u'a', char16_t(0xD83D)};
  Hasher abc;
  abc.Update("abc");
  for (const std::u16string& text : {lone_high, lone_low, high_at_end}) {
    EXPECT_EQ(Digest(text, TextEncoding::Utf8, abc), "error 6");
  }
  EXPECT_EQ(Digest(u"日本", TextEncoding::Windows1252, abc), "error 6");
  Hasher kept = abc;
  // The x has a code and comes before the failing character, so the unchanged digest of "abc"
  // shows that not even the valid start was absorbed.
  EXPECT_THROW(UpdateText(kept, u"x日", TextEncoding::Windows1252), Error);
  EXPECT_EQ(ToHex(kept.Finish()), Bytes("abc"));
  // UTF-16LE keeps the units as they are.
  EXPECT_EQ(Digest(lone_low, TextEncoding::Utf16Le), Bytes(std::string("\x00\xDC", 2)));
}

// The encodings and the MD5 class's string digest word it alike.
TEST(TextEncoding, TheErrorNamesTheCharacterAndItsPosition) {
  // Positions count from 1: the surrogate at index 2 is reported at position 3.
  const std::u16string lone{u'a', u'b', char16_t(0xDBFF), u'c'};
  Hasher h;
  EXPECT_EQ(test::ExpectError(6, [&] { UpdateText(h, lone, TextEncoding::Utf8); }),
            "character U+DBFF at position 3 has no code in UTF-8 (a lone surrogate): overflow");
  EXPECT_EQ(
      test::ExpectError(6, [&] { UpdateText(h, u"x\u00e9\u65e5", TextEncoding::Windows1252); }),
      "character U+65E5 at position 3 has no code in Windows-1252: overflow");
  EXPECT_EQ(test::ExpectError(6, [] { MD5().DigestStrToHexStr(u"\u0100"); }),
            "DigestStrToHexStr: character U+0100 at position 1 has no single-byte code in "
            "Windows-1252: overflow");
}

TEST(TextEncoding, LongTextsCrossTheBuffer) {
  std::u16string text;
  std::string utf8;
  // Each round adds 3 UTF-16 units and 6 UTF-8 bytes, giving 15000 units and 30000 bytes in which
  // two-byte and four-byte sequences alternate.
  for (int i = 0; i < 5000; ++i) {
    text.append(u"é\U0001F600");
    utf8.append("\xC3\xA9\xF0\x9F\x98\x80");
  }
  EXPECT_EQ(Digest(text, TextEncoding::Utf8), Bytes(utf8));
}

}  // namespace
}  // namespace md5digest
