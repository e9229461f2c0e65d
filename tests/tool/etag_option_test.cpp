// The ETag option's part size.
#include <gtest/gtest.h>

#include <md5digest/etag.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "input/etag_option.h"

namespace md5tool {
namespace {

const std::string kDigest = "900150983cd24fb0d6963f7d28e17f72";

TEST(PartSize, BytesOrPowersOf1024) {
  // A number alone is bytes; K, M or G, with or without iB, multiplies by 2^10, 2^20 or 2^30, so
  // "8M" is 8388608. The product must fit 64 bits: 17179869183G is 2^64 - 2^30 and passes, while
  // one more G is 2^64 and is refused, not wrapped to 0.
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
  // A part count of 0 means a plain digest, written without a suffix; 12 below adds "-12".
  EXPECT_EQ(md5digest::ETagText(md5digest::DigestBytes("abc"), 0, md5digest::HexCase::Lower),
            kDigest);
  EXPECT_EQ(md5digest::ETagText(md5digest::DigestBytes("abc"), 12, md5digest::HexCase::Upper),
            "900150983CD24FB0D6963F7D28E17F72-12");
}

}  // namespace
}  // namespace md5tool
