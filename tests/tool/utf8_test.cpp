// UTF-8 decoded strictly and lossily, and UTF-16 carried through it.
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace md5tool {
namespace {

TEST(Utf8, StrictDecoding) {
  EXPECT_EQ(Utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), u"a\u00e9\u20ac\U0001F600");
  for (const char* bad :
       {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "\xc3", "\xff"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad)) << bad;
  }
}

// Windows names and arguments are UTF-16 that may hold unpaired surrogates; the tool carries
// them as UTF-8 and must get the same UTF-16 back (bytes from Python's "surrogatepass").
TEST(Utf8, Utf16RoundTripsThroughUtf8WithUnpairedSurrogates) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
    bool well_formed;
  } cases[] = {
      {u"a\u00e9\u20ac\U0001F600", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {u"", "", true},
      {{0xDBFF, 0xDFFF}, "\xf4\x8f\xbf\xbf", true},  // a pair is one character
      {{0xD800}, "\xed\xa0\x80", false},
      {{u'x', 0xDC00, u'y'}, "x\xed\xb0\x80y", false},
      {{0xDC00, 0xD800}, "\xed\xb0\x80\xed\xa0\x80", false},  // in the wrong order: two
      {{0xD800, u'!'}, "\xed\xa0\x80!", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8, Surrogates::Keep), c.utf16);
    EXPECT_EQ(Utf8ToUtf16(c.utf8).has_value(), c.well_formed);
  }
  // Keep still refuses what is not UTF-8 at all.
  for (const char* bad : {"\xc0\xaf", "\xed\xa0", "\xf4\x90\x80\x80", "\x80", "\xff"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad, Surrogates::Keep)) << bad;
  }
}

TEST(Utf8, LossyDecodingReplacesEachStrayByte) {
  EXPECT_EQ(Utf8ToUtf16Lossy("a\xff!\xed\xa0\x80\xe2\x82\xac\xe2\x82"),
            (std::u16string{u'a', 0xFFFD, u'!', 0xD800, 0x20AC, 0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace md5tool
