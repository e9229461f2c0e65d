// Operand wildcards as the Windows tool matches them (the expansion itself, from cmd, is
// windows_cmd_test.sh's).
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "walk/wildcards.h"

namespace md5tool {
namespace {

#ifdef _WIN32
TEST(WildcardMatch, StarsQuestionMarksAndCase) {
  const struct {
    std::u16string pattern, name;
    bool match;
  } cases[] = {
      {u"*", u"", true},
      {u"*", u"a.txt", true},
      {u"?", u"", false},
      {u"*.txt", u"a.txt", true},
      {u"*.txt", u"a.txt.bak", false},
      {u"*.txt", u"a.txtx", false},  // no 8.3 short name stands in for the long one
      {u"*.TXT", u"a.txt", true},
      {u"a*b*c", u"aXbYbZc", true},
      {u"a*b*c", u"aXbYcZ", false},
      {u"a**c", u"ac", true},
      {u"*a*a*a*a*a*a*b", std::u16string(200, u'a'), false},
      {u"?.txt", u"ab.txt", false},
      {u"??.txt", u"ab.txt", true},
      {u"?.txt", u"\U0001F600.txt", true},  // a surrogate pair is one character
      {u"??.txt", u"\U0001F600.txt", false},
      {u"x?y", u"x\U0001F600y", true},
      {u"*\U0001F600", u"a\U0001F600", true},
      {u"ÄPFEL*", u"äpfel.txt", true},
      {u"я*", u"ЯБЛОКО", true},
      {u"ω?γα", u"Ωμγα", true},
      {u"日本*", u"日本.txt", true},
      {u"日本*", u"中文.txt", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(WildcardMatch(cases[i].pattern, cases[i].name), cases[i].match) << "case " << i;
  }
}
#endif

}  // namespace
}  // namespace md5tool
