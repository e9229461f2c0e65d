// The checksum list's lines: each form md5sum and --tag write, with and without ETags.
#include <gtest/gtest.h>

#include <string>

#include "check/checklist.h"

namespace md5tool {
namespace {

// The digest of "abc" in lower case. The parser sees only the line, so the rows can cut it to 31
// digits or stretch it to 33 to test the length.
const std::string kDigest = "900150983cd24fb0d6963f7d28e17f72";

TEST(CheckListParser, AcceptsEachFormAndRejectsMalformedLines) {
  // Rows with a NUL give their string's length, 5 for two blanks, a, NUL and b. Without it the
  // literal would stop at the NUL and the row would hold the ordinary name "a". The row starting
  // with g keeps 32 characters, so it is refused for the digit and not for the length.
  struct Case {
    std::string line;
    LineKind kind;
    // Compared for Entry rows only; the empty strings in the other rows are fillers.
    std::string name;
  } cases[] = {
      {kDigest + "  a", LineKind::Entry, "a"},
      {kDigest + " *a b", LineKind::Entry, "a b"},
      {"MD5 (a) = " + kDigest, LineKind::Entry, "a"},
      {"MD5(a)= " + kDigest, LineKind::Entry, "a"},
      {"MD5 (x) = y) = " + kDigest, LineKind::Entry, "x) = y"},
      {"MD5 (a) = " + kDigest + "\r", LineKind::Entry, "a"},
      {"\\" + kDigest + "  n\\nl\\\\", LineKind::Entry, "n\nl\\"},
      {"\\MD5 (a\\rb) = " + kDigest, LineKind::Entry, "a\rb"},
      {"  " + kDigest + "  a", LineKind::Entry, "a"},
      {"\t" + kDigest + "  a", LineKind::Entry, "a"},
      {"MD5 () = " + kDigest, LineKind::Entry, ""},  // md5sum reads an empty name
      {"MD5 (a)  =  " + kDigest, LineKind::Entry, "a"},
      {"MD5 (a)\t=\t" + kDigest, LineKind::Entry, "a"},
      {"MD5 (a)=" + kDigest, LineKind::Entry, "a"},
      {"  MD5 (a) = " + kDigest, LineKind::Entry, "a"},
      {"", LineKind::Ignored, ""},
      {"\r", LineKind::Ignored, ""},
      {"# " + kDigest + "  a", LineKind::Ignored, ""},
      {"   ", LineKind::Malformed, ""},  // blanks are not an empty line
      {"\t", LineKind::Malformed, ""},
      {"  # comment", LineKind::Malformed, ""},  // a comment starts the line
      {kDigest + " ", LineKind::Malformed, ""},  // no name
      {kDigest + "  ", LineKind::Entry, " "},    // one character after the digest is a name
      {kDigest.substr(1) + "  a", LineKind::Malformed, ""},
      {kDigest + "0  a", LineKind::Malformed, ""},
      {std::string(1, 'g').append(kDigest, 1) + "  a", LineKind::Malformed, ""},
      {"MD5 (a) = " + kDigest.substr(1), LineKind::Malformed, ""},
      {"MD5 (a) = " + kDigest + " ", LineKind::Malformed, ""},
      {"MD5  (a) = " + kDigest, LineKind::Malformed, ""},
      {"MD5\t(a) = " + kDigest, LineKind::Malformed, ""},
      {"MD5 a = " + kDigest, LineKind::Malformed, ""},
      {"SHA1 (a) = " + kDigest, LineKind::Malformed, ""},
      {"\\" + kDigest + "  bad\\escape", LineKind::Malformed, ""},
      {"\\" + kDigest + "  trailing\\", LineKind::Malformed, ""},
      {std::string("\0", 1) + kDigest + "  a", LineKind::Malformed, ""},
      // A name holding NUL, escaped or not, would be cut short there.
      {kDigest + std::string("  a\0b", 5), LineKind::Malformed, ""},
      {"\\" + kDigest + std::string("  a\\n\0b", 7), LineKind::Malformed, ""},
      {"MD5 (a" + std::string("\0", 1) + "b) = " + kDigest, LineKind::Malformed, ""},
  };
  for (const auto& c : cases) {
    // A new parser for each row, because a parser carries what it learned about mode markers from
    // one line to the next, and an earlier row would change how a later one reads.
    CheckListParser parser;
    CheckEntry entry;
    EXPECT_EQ(parser.Parse(c.line, entry), c.kind) << c.line;
    if (c.kind == LineKind::Entry) {
      EXPECT_EQ(entry.name, c.name) << c.line;
    }
  }
}

// The first entry settles the question for the whole list, so the order of the Parse calls
// matters: the same two lines are given to both parsers, in opposite order.
TEST(CheckListParser, AListEitherUsesModeMarkersOrDoesNot) {
  CheckEntry entry;
  CheckListParser with;
  EXPECT_EQ(with.Parse(kDigest + "  a", entry), LineKind::Entry);
  // The first line had a blank and a marker before its name, so a lone blank is now one character
  // short.
  EXPECT_EQ(with.Parse(kDigest + " b", entry), LineKind::Malformed);
  CheckListParser without;
  // With no marker after the blank, b is the name itself, and later lines are read that way too.
  EXPECT_EQ(without.Parse(kDigest + " b", entry), LineKind::Entry);
  EXPECT_EQ(without.Parse(kDigest + "  a", entry), LineKind::Entry);
  EXPECT_EQ(entry.name, " a");  // the second space belongs to the name
}

TEST(CheckListParser, ReadsETagsOnlyWhenAskedTo) {
  struct Case {
    std::string line;
    // Goes to the parser's constructor. The "-3" line appears with both values: an entry with
    // true, malformed with false.
    bool etags;
    LineKind kind;
    // The text expected in the entry, with the part count still attached. A count starts at 1 and
    // has no leading zero, so "-0" and "-03" are refused.
    std::string digest;
  } cases[] = {
      {kDigest + "-3  a", true, LineKind::Entry, kDigest + "-3"},
      {kDigest + "-10000  a", true, LineKind::Entry, kDigest + "-10000"},
      {kDigest + "  a", true, LineKind::Entry, kDigest},  // uploaded whole
      {"MD5 (a) = " + kDigest + "-12", true, LineKind::Entry, kDigest + "-12"},
      {kDigest + "-3  a", false, LineKind::Malformed, ""},
      {"MD5 (a) = " + kDigest + "-12", false, LineKind::Malformed, ""},
      {kDigest + "-  a", true, LineKind::Malformed, ""},
      {kDigest + "-03  a", true, LineKind::Malformed, ""},
      {kDigest + "-0  a", true, LineKind::Malformed, ""},
      {kDigest + "-3x  a", true, LineKind::Malformed, ""},
      {"MD5 (a) = " + kDigest + "-", true, LineKind::Malformed, ""},
  };
  for (const Case& c : cases) {
    CheckListParser parser(c.etags);
    CheckEntry entry;
    EXPECT_EQ(parser.Parse(c.line, entry), c.kind) << c.line;
    if (c.kind == LineKind::Entry) {
      EXPECT_EQ(entry.digest, c.digest) << c.line;
      // Each accepted row names "a", which shows that the suffix went to the digest and left
      // nothing in the name.
      EXPECT_EQ(entry.name, "a") << c.line;
    }
  }
}

}  // namespace
}  // namespace md5tool
