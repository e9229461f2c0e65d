// The command line's options: GNU style, rival options, POSIX order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace md5tool {
namespace {

TEST(Options, GnuStyle) {
  // One line mixes bundled letters (-cw), a value after = or as the next argument, and a long name
  // cut to a unique prefix. The later -j 4 replaces 3, options after the operand "list" still
  // count, and "--" makes "-x" an operand.
  const auto r = ParseOptions({"-cw", "--jobs=3", "list", "-j", "4", "--stric", "--", "-x"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.check && r.options.strict);
  EXPECT_EQ(r.options.verbosity, Verbosity::Warn);
  EXPECT_EQ(r.options.jobs, 4u);
  ASSERT_EQ(r.options.operands.size(), 2u);
  EXPECT_EQ(r.options.operands[1].text, "-x");
  // -s takes its string from the same argument ("abc") or from the next one, even when that is
  // "-"; the last "-" has no -s before it and is a file.
  const auto s = ParseOptions({"-sabc", "-s", "-", "-"});
  ASSERT_EQ(s.options.operands.size(), 3u);
  EXPECT_EQ(s.options.operands[0].kind, Operand::String);
  EXPECT_EQ(s.options.operands[1].text, "-");
  EXPECT_EQ(s.options.operands[2].kind, Operand::File);
  // Both --status and --strict begin this way.
  EXPECT_NE(ParseOptions({"--s"}).error.find("ambiguous"), std::string::npos);
  EXPECT_EQ(ParseOptions({"--prog"}).options.progress, Progress::On);
  EXPECT_EQ(ParseOptions({"--no-p"}).options.progress, Progress::Off);
}

// Verbosity and marker are separate sets, each decided by its own last option, so in "--quiet -w
// --quiet" the repeated --quiet wins.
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
    EXPECT_EQ(r.options.verbosity, c.verbosity) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.options.marker, c.marker) << ::testing::PrintToString(c.args);
  }
}

TEST(Options, PosixOrderEndsOptionsAtTheFirstOperand) {
  const auto r = ParseOptions({"-c", "a", "-w", "--", "b"}, true);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.verbosity, Verbosity::Normal);
  // Once "a" is met, "-w", "--" and "b" are all operands, and even "--" is kept as one.
  ASSERT_EQ(r.options.operands.size(), 4u);
  EXPECT_EQ(r.options.operands[1].text, "-w");
  EXPECT_EQ(r.options.operands[2].text, "--");
  EXPECT_EQ(ParseOptions({"a", "-w"}).options.verbosity, Verbosity::Warn);
}

}  // namespace
}  // namespace md5tool
