// Names escaped and quoted for a line, and written into JSON.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/names.h"

namespace md5tool {
namespace {

TEST(Names, EscapeRoundTripsAndQuoteIsShellInput) {
  const struct {
    std::string name;
    bool needs_escape;
    std::string escaped;
  } cases[] = {
      {"plain name", false, "plain name"},
      {"b\\c", true, "b\\\\c"},
      {"n\nl", true, "n\\nl"},
      {"c\rr", true, "c\\rr"},
      {"\\\\\n", true, "\\\\\\\\\\n"},
      {"tab\tquote'", false, "tab\tquote'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NeedsEscape(c.name), c.needs_escape) << c.name;
    EXPECT_EQ(Escape(c.name), c.escaped) << c.name;
    EXPECT_EQ(Unescape(c.escaped), c.name) << c.name;
  }
  EXPECT_EQ(Unescape("a\\tb"), std::nullopt);
  EXPECT_EQ(Unescape("a\\"), std::nullopt);
  EXPECT_EQ(Quote("file.txt"), "file.txt");
  EXPECT_EQ(Quote(" a"), "' a'");
  EXPECT_EQ(Quote("it's"), "\"it's\"");
  EXPECT_EQ(Quote("n\nl"), "'n'$'\\n''l'");
  EXPECT_EQ(Quote(""), "''");
  EXPECT_EQ(JsonString("a\"b\\\n\x01\xff"), "\"a\\\"b\\\\\\n\\u0001\\ufffd\"");
  EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

TEST(Names, JsonNamesKeepEveryByte) {
  // Base64 as RFC 4648's test vectors give it, for names that are not UTF-8.
  const struct {
    std::string name, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD is text
      {"n\nl\"", "\"n\\nl\\\"\""},
      {"\xff", "{\"bytes\":\"/w==\"}"},
      {"\xfe", "{\"bytes\":\"/g==\"}"},
      {"f\xff", "{\"bytes\":\"Zv8=\"}"},
      {"fo\xff", "{\"bytes\":\"Zm//\"}"},
      {"foob\xe1r", "{\"bytes\":\"Zm9vYuFy\"}"},
      {"\xc0\xaf", "{\"bytes\":\"wK8=\"}"},      // overlong
      {"\xed\xa0\x80", "{\"bytes\":\"7aCA\"}"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(JsonName(c.name), c.json) << c.name;
}

}  // namespace
}  // namespace md5tool
