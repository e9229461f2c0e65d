// A digest as a list writes it, with an ETag's parts.
#include <gtest/gtest.h>

#include <md5digest/etag.h>

#include <string>

#include "check/listed_digests.h"

namespace md5tool {
namespace {

const std::string kDigest = "900150983cd24fb0d6963f7d28e17f72";

TEST(ListedDigest, DigitsAndAnETagsParts) {
  const auto abc = ParseListedDigest(kDigest);
  ASSERT_TRUE(abc);
  // Writing the parsed value back must give the same text, so a digest without a suffix has to
  // parse to 0 parts.
  EXPECT_EQ(md5digest::ETagText(abc->digest, abc->parts, md5digest::HexCase::Lower), kDigest);
  EXPECT_EQ(ParseListedDigest(kDigest + "-10000")->parts, 10000);
  std::string not_hex = kDigest;
  // Still 32 characters long, so only the check of the digits can refuse it.
  not_hex[5] = 'g';
  // With 10000 accepted above, "-10001" marks the upper limit of the part count.
  for (const std::string& bad : {kDigest + "-0", kDigest + "-10001", kDigest + "-", kDigest + "-1x",
                                 kDigest.substr(1), kDigest + "0", not_hex}) {
    EXPECT_FALSE(ParseListedDigest(bad)) << bad;
  }
}

}  // namespace
}  // namespace md5tool
