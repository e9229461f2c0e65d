// The tool's parsers: checksum-list lines, name escaping and quoting, options, UTF-8.
#include <gtest/gtest.h>

#include <md5digest/etag.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "check/audit_index.h"
#include "check/checklist.h"
#include "check/digest_set.h"
#include "check/listed_digests.h"
#include "cli/options.h"
#include "etag/etag_option.h"
#include "schedule/default_jobs.h"
#include "text/names.h"
#include "text/utf8.h"

namespace md5tool {
namespace {

// MD5 of "abc" as 32 lower-case hex digits. The value matters beyond its shape: the PartSize test
// compares it with a digest computed from "abc" and spells out its upper-case form, and other
// cases cut it to 31 digits or extend it to 33.
const std::string kDigest = "900150983cd24fb0d6963f7d28e17f72";

// The table pins where a name starts and ends. In the BSD-style form the name runs to the last ")
// = " that a digest follows, so "MD5 (x) = y) = " names "x) = y". A leading backslash turns
// unescaping on, and an unknown or unfinished escape then spoils the whole line.
TEST(CheckListParser, AcceptsEachFormAndRejectsMalformedLines) {
  struct Case {
    std::string line;
    LineKind kind;
    // Compared for Entry lines alone; the empty string in the other rows is a filler.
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
    // A new parser for each line, because a parser remembers whether its list uses mode markers.
    // With one shared parser the result of a row would depend on the rows above it.
    CheckListParser parser;
    CheckEntry entry;
    EXPECT_EQ(parser.Parse(c.line, entry), c.kind) << c.line;
    if (c.kind == LineKind::Entry) {
      EXPECT_EQ(entry.name, c.name) << c.line;
    }
  }
}

// The first line settles the layout for the parser's later lines. After "  a" (a space, then a
// marker) a line with a single space is malformed; after " b" there are no markers, so one space
// separates and the rest is the name.
TEST(CheckListParser, AListEitherUsesModeMarkersOrDoesNot) {
  CheckEntry entry;
  CheckListParser with;
  EXPECT_EQ(with.Parse(kDigest + "  a", entry), LineKind::Entry);
  EXPECT_EQ(with.Parse(kDigest + " b", entry), LineKind::Malformed);
  CheckListParser without;
  EXPECT_EQ(without.Parse(kDigest + " b", entry), LineKind::Entry);
  EXPECT_EQ(without.Parse(kDigest + "  a", entry), LineKind::Entry);
  EXPECT_EQ(entry.name, " a");  // the second space belongs to the name
}

// Backslash, newline and carriage return are what gets escaped; a tab or a quote passes unchanged.
// Two backslashes and a newline, three characters, become six.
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
    // Unescape returns an optional, and an empty one never equals a string, so a refused escape
    // fails the check here instead of throwing.
    EXPECT_EQ(Unescape(c.escaped), c.name) << c.name;
  }
  EXPECT_EQ(Unescape("a\\tb"), std::nullopt);
  EXPECT_EQ(Unescape("a\\"), std::nullopt);
  EXPECT_EQ(Quote("file.txt"), "file.txt");
  // Quote picks the lightest form the shell reads back: bare, then single quotes, then double
  // quotes when the name holds a single quote. A newline goes into a $'...' piece between quoted
  // pieces, which the shell joins into one word. An empty name needs '' or it would vanish as an
  // argument.
  EXPECT_EQ(Quote(" a"), "' a'");
  EXPECT_EQ(Quote("it's"), "\"it's\"");
  EXPECT_EQ(Quote("n\nl"), "'n'$'\\n''l'");
  EXPECT_EQ(Quote(""), "''");
  EXPECT_EQ(JsonString("a\"b\\\n\x01\xff"), "\"a\\\"b\\\\\\n\\u0001\\ufffd\"");
  EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

TEST(Options, GnuStyle) {
  // One command line covers bundled short options, a value after "=" and one in the next argument
  // (the later 4 replaces 3), an option after an operand, an unambiguous abbreviation, and "--",
  // which makes "-x" an operand.
  const auto r = ParseOptions({"-cw", "--jobs=3", "list", "-j", "4", "--stric", "--", "-x"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.check && r.options.strict);
  EXPECT_EQ(r.options.verbosity, Verbosity::Warn);
  EXPECT_EQ(r.options.jobs, 4u);
  ASSERT_EQ(r.options.operands.size(), 2u);
  EXPECT_EQ(r.options.operands[1].text, "-x");
  // -s takes its text attached or from the next argument, even when that is "-". The first "-" is
  // therefore a string to digest and the second a file operand, and all three keep their order in
  // one operand list.
  const auto s = ParseOptions({"-sabc", "-s", "-", "-"});
  ASSERT_EQ(s.options.operands.size(), 3u);
  EXPECT_EQ(s.options.operands[0].kind, Operand::String);
  EXPECT_EQ(s.options.operands[1].text, "-");
  EXPECT_EQ(s.options.operands[2].kind, Operand::File);
  // "--s" begins both --status and --strict, so it is an error and not a guess.
  EXPECT_NE(ParseOptions({"--s"}).error.find("ambiguous"), std::string::npos);
  EXPECT_EQ(ParseOptions({"--prog"}).options.progress, Progress::On);
  EXPECT_EQ(ParseOptions({"--no-p"}).options.progress, Progress::Off);
}

// Verbosity and marker are each a single value that a later option overwrites, so no option
// outranks another. --tag takes part by setting Binary: a -t after it still gives Text.
TEST(Options, TheLastOfARivalSetWins) {
  const struct {
    std::vector<std::string> args;
    Verbosity verbosity;
    ModeMarker marker;
  } cases[] = {
      {{}, Verbosity::Normal, ModeMarker::Unset},
      {{"--status", "--warn"}, Verbosity::Warn, ModeMarker::Unset},
      {{"--warn", "--status"}, Verbosity::Status, ModeMarker::Unset},
      {{"--quiet", "-w", "--quiet"}, Verbosity::Quiet, ModeMarker::Unset},
      {{"-b", "-t"}, Verbosity::Normal, ModeMarker::Text},
      {{"--tag"}, Verbosity::Normal, ModeMarker::Binary},  // as in md5sum, --tag implies -b
      {{"--tag", "-t"}, Verbosity::Normal, ModeMarker::Text},
  };
  for (const auto& c : cases) {
    const ParseResult r = ParseOptions(c.args);
    // PrintToString is needed because a vector has no stream operator of its own.
    EXPECT_EQ(r.options.verbosity, c.verbosity) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.options.marker, c.marker) << ::testing::PrintToString(c.args);
  }
}

TEST(Options, PosixOrderEndsOptionsAtTheFirstOperand) {
  // The second argument turns on POSIX order. "-c" still counts as an option, but from "a" on
  // everything is an operand, even "--", which gives the four operands a, -w, --, b and leaves
  // verbosity Normal.
  const auto r = ParseOptions({"-c", "a", "-w", "--", "b"}, true);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.verbosity, Verbosity::Normal);
  ASSERT_EQ(r.options.operands.size(), 4u);
  EXPECT_EQ(r.options.operands[1].text, "-w");
  EXPECT_EQ(r.options.operands[2].text, "--");
  EXPECT_EQ(ParseOptions({"a", "-w"}).options.verbosity, Verbosity::Warn);
}

TEST(Utf8, StrictDecoding) {
  EXPECT_EQ(Utf8ToUtf16("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), u"a\u00e9\u20ac\U0001F600");
  // In order: two overlong forms of "/", an encoded surrogate, a value above U+10FFFF, a
  // continuation byte without a lead, a lead byte without its continuation, and a byte that UTF-8
  // never uses.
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
    // A proper pair is joined before encoding: 0xDBFF 0xDFFF is 0x10000 + (0x3FF << 10) + 0x3FF =
    // 0x10FFFF, four bytes. An unpaired half is encoded alone in three bytes, so the reversed pair
    // takes six.
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8, Surrogates::Keep), c.utf16);
    // The default mode must refuse exactly the rows that hold an unpaired surrogate.
    EXPECT_EQ(Utf8ToUtf16(c.utf8).has_value(), c.well_formed);
  }
  // Keep still refuses what is not UTF-8 at all.
  for (const char* bad : {"\xc0\xaf", "\xed\xa0", "\xf4\x90\x80\x80", "\x80", "\xff"}) {
    EXPECT_FALSE(Utf8ToUtf16(bad, Surrogates::Keep)) << bad;
  }
}

TEST(Utf8, LossyDecodingReplacesEachStrayByte) {
  // The surrogate ed a0 80 is kept as 0xD800 and not replaced. The cut-off e2 82 at the end gives
  // two U+FFFD, one for each byte, not one for the sequence.
  EXPECT_EQ(Utf8ToUtf16Lossy("a\xff!\xed\xa0\x80\xe2\x82\xac\xe2\x82"),
            (std::u16string{u'a', 0xFFFD, u'!', 0xD800, 0x20AC, 0xFFFD, 0xFFFD}));
}

// CTest runs this under `taskset -c 0,1` with MD5DIGEST_EXPECTED_JOBS=2 (see CMakeLists.txt):
// the default is the CPUs allowed, not the machine's.
TEST(DefaultJobs, IsTheCpusTheProcessMayRunOn) {
  const char* expected = std::getenv("MD5DIGEST_EXPECTED_JOBS");
  // Without the variable there is no known CPU count to compare with, so a run by hand skips. The
  // skip also returns from the test, which keeps a null pointer away from atoi.
  if (!expected) GTEST_SKIP() << "run by CTest under taskset";
  EXPECT_EQ(DefaultJobs(), static_cast<unsigned>(std::atoi(expected)));
}

}  // namespace
}  // namespace md5tool

namespace md5tool {
namespace {

// With the flag on, "-N" after the digest is a part count without leading zeros and not zero, and
// entry.digest keeps it as text. With the flag off the same lines are malformed.
TEST(CheckListParser, ReadsETagsOnlyWhenAskedTo) {
  struct Case {
    std::string line;
    bool etags;
    LineKind kind;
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
      EXPECT_EQ(entry.name, "a") << c.line;
    }
  }
}

TEST(PartSize, BytesOrPowersOf1024) {
  // The limit is 64 bits after scaling: 17179869183G is (2^34 - 1) * 2^30, which fits, while one
  // more G is 2^64 and is refused. Zero, signs, spaces, "MB", lower-case units and T are refused
  // too.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"1", 1},
      {"5000", 5000},
      {"8M", 8 << 20},
      {"8MiB", 8 << 20},
      {"16K", 16 << 10},
      {"1KiB", 1 << 10},
      {"5G", std::uint64_t{5} << 30},
      {"17179869183G", std::uint64_t{17179869183} << 30},
      {"17179869184G", std::nullopt},  // 2^64
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"0K", std::nullopt},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"8 M", std::nullopt},
      {"8MB", std::nullopt},
      {"8m", std::nullopt},
      {"8T", std::nullopt},
  };
  for (const auto& [text, size] : cases) EXPECT_EQ(ParsePartSize(text), size) << text;
  // Zero parts means a plain digest, written without a suffix.
  EXPECT_EQ(md5digest::ETagText(md5digest::DigestBytes("abc"), 0, md5digest::HexCase::Lower),
            kDigest);
  EXPECT_EQ(md5digest::ETagText(md5digest::DigestBytes("abc"), 12, md5digest::HexCase::Upper),
            "900150983CD24FB0D6963F7D28E17F72-12");
}

md5digest::Digest DigestNumbered(std::uint32_t n) {
  md5digest::Digest d{};
  // Lowest byte first into bytes 0 to 3, the rest zero: 1000 (0x3E8) gives e8 03 00 00.
  for (int i = 0; i < 4; ++i) d[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return d;
}

TEST(AuditIndex, FindsEveryNameAndDigestPastItsGrowth) {
  AuditIndex index;
  constexpr std::uint32_t kEntries = 5000;  // several growths of both tables
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    // The 5,000 names share 1,000 digests, five names to each: entries 7, 1007, 2007, 3007 and
    // 4007 hold digest 7. The lookups below rely on entries being numbered in the order they were
    // added.
    ASSERT_TRUE(index.Add("dir/" + std::to_string(i), DigestNumbered(i % 1000)));
  }
  EXPECT_FALSE(index.Add("dir/7", DigestNumbered(1)));  // a name listed twice: the first counts
  ASSERT_EQ(index.Size(), kEntries);
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    const auto e = index.Find("dir/" + std::to_string(i));
    ASSERT_TRUE(e);
    EXPECT_EQ(index.Name(*e), "dir/" + std::to_string(i));
    EXPECT_EQ(index.DigestOf(*e), DigestNumbered(i % 1000));
  }
  EXPECT_FALSE(index.Find("dir/"));
  EXPECT_FALSE(index.Find("dir/5000"));
  EXPECT_FALSE(index.Find(""));

  // The entries with a digest, in list order, skipping those accounted for or refused.
  const auto all = [](AuditIndex::Entry) { return true; };
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(7), all), 7u);
  index.Account(7);
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(7), all), 1007u);
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(7), [](AuditIndex::Entry e) { return e > 3000; }),
            3007u);
  for (std::uint32_t e = 7; e < kEntries; e += 1000) index.Account(e);
  EXPECT_FALSE(index.FirstWithDigest(DigestNumbered(7), all));
  // Digest 1000 was never added, since i % 1000 stops at 999.
  EXPECT_FALSE(index.FirstWithDigest(DigestNumbered(1000), all));
  EXPECT_TRUE(index.Accounted(4007));
  EXPECT_FALSE(index.Accounted(4008));
}

// Digests alike in their first 8 bytes, as zero-padded fields and hand-made lists give them:
// the last 8 bytes count n.
md5digest::Digest DigestEndingIn(std::uint64_t n) {
  md5digest::Digest d{};
  // Lowest byte last, into byte 15 and downwards: 258 (0x0102) sets byte 14 to 1 and byte 15 to 2,
  // and bytes 0 to 7 stay zero.
  for (int i = 0; i < 8; ++i) d[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return d;
}

TEST(DigestHash, EveryByteCounts) {
  // In a table of 4,096 slots, 2,048 digests that differ only in their last bytes (or only in
  // their parts) spread as random keys do; a hash of the first 8 bytes puts them all in one.
  constexpr std::size_t kSlots = 4096, kKeys = 2048;
  std::set<std::size_t> by_bytes, by_parts;
  for (std::uint64_t n = 0; n < kKeys; ++n) {
    by_bytes.insert(DigestHash(DigestEndingIn(n), 0) % kSlots);
    by_parts.insert(DigestHash(DigestEndingIn(0), static_cast<std::uint16_t>(n + 1)) % kSlots);
  }
  // Random keys would hit about 4096 * (1 - e^-0.5), or 1,612, different slots, since some
  // collide. The bound of 1,536 leaves room for that but fails a hash that clusters.
  EXPECT_GT(by_bytes.size(), kKeys * 3 / 4);
  EXPECT_GT(by_parts.size(), kKeys * 3 / 4);
}

// The part count is part of the key and defaults to 0, so digest 7 and digest 7 with 2 parts are
// two members. Add returns false for a member already held, and a set that never grew must answer
// lookups too.
TEST(DigestSet, HoldsEachDigestAndPartsOnce) {
  DigestSet set;
  constexpr std::uint64_t kDigests = 5000;  // several growths
  for (std::uint64_t n = 0; n < kDigests; ++n) ASSERT_TRUE(set.Add(DigestEndingIn(n)));
  EXPECT_FALSE(set.Add(DigestEndingIn(7)));
  EXPECT_TRUE(set.Add(DigestEndingIn(7), 2));  // an ETag of 2 parts is another digest
  EXPECT_EQ(set.Size(), kDigests + 1);
  for (std::uint64_t n = 0; n < kDigests; ++n) EXPECT_TRUE(set.Contains(DigestEndingIn(n)));
  EXPECT_FALSE(set.Contains(DigestEndingIn(kDigests)));
  EXPECT_TRUE(set.Contains(DigestEndingIn(7), 2));
  EXPECT_FALSE(set.Contains(DigestEndingIn(8), 2));
  EXPECT_FALSE(DigestSet().Contains(DigestEndingIn(0)));
}

TEST(ListedDigest, DigitsAndAnETagsParts) {
  const auto abc = ParseListedDigest(kDigest);
  ASSERT_TRUE(abc);
  EXPECT_EQ(md5digest::ETagText(abc->digest, abc->parts, md5digest::HexCase::Lower), kDigest);
  EXPECT_EQ(ParseListedDigest(kDigest + "-10000")->parts, 10000);
  std::string not_hex = kDigest;
  // Still 32 characters long, so it is the digit and not the length that gets it refused.
  not_hex[5] = 'g';
  for (const std::string& bad : {kDigest + "-0", kDigest + "-10001", kDigest + "-", kDigest + "-1x",
                                 kDigest.substr(1), kDigest + "0", not_hex}) {
    EXPECT_FALSE(ParseListedDigest(bad)) << bad;
  }
}

TEST(AuditIndex, AsksOnceAnEntryWhateverTheFilesSharingItsDigest) {
  // 2,000 listed names with one digest, none gone, and 2,000 files with that digest looking
  // for a name they moved from: each name is looked at once, not once a file.
  AuditIndex index;
  constexpr std::uint32_t kEntries = 2000;
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    ASSERT_TRUE(index.Add("kept/" + std::to_string(i), DigestNumbered(0)));
  }
  // Added last, so in list order the first search has to refuse all 2,000 kept names before it
  // reaches this one.
  ASSERT_TRUE(index.Add("gone", DigestNumbered(0)));
  std::size_t asked = 0;
  const auto gone = [&](AuditIndex::Entry e) {
    ++asked;
    return index.Name(e) == "gone";
  };
  const auto first = index.FirstWithDigest(DigestNumbered(0), gone);
  ASSERT_TRUE(first);
  EXPECT_EQ(index.Name(*first), "gone");
  index.Account(*first);
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    EXPECT_FALSE(index.FirstWithDigest(DigestNumbered(0), gone));
  }
  // The first search alone uses up this allowance of 2,001 questions. The index must therefore
  // remember refusals between calls: asking again in the 2,000 later searches would cost about 4
  // million. It follows that a predicate's refusal has to stay true for later searches.
  EXPECT_LE(asked, kEntries + 1);
  // Refused is not accounted for: a name that is there but not walked is still missing.
  EXPECT_FALSE(index.Accounted(0));
  EXPECT_TRUE(index.Accounted(*first));
  // Entries with other parts are apart.
  ASSERT_TRUE(index.Add("etag", DigestNumbered(0), 3));
  // Numbers 0 to 1999 are the kept names and 2000 is "gone", so the new entry is 2001, found by
  // its 3 parts although its digest bytes match the others.
  EXPECT_EQ(index.FirstWithDigest(DigestNumbered(0), 3, [](AuditIndex::Entry) { return true; }),
            kEntries + 1);
}

// A valid UTF-8 name becomes a JSON string, any other an object with its bytes in Base64, so a
// reader can tell a real U+FFFD from an undecodable byte. Names of one, two and three bytes cover
// each padding: 66 ff gives "Zv8=".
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
