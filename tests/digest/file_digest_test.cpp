/*
 * Digests real files through MD5::DigestFileToHexStr and compares the hex text with a reference
 * model, with the string digest of the same characters, or with known values. The other tests
 * cover failure: which code and text an error carries, what state the object keeps, and whether
 * descriptors are closed. An MD5 object is often reused after a success or an error, since one
 * call must not disturb the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "md5digest/md5.h"
#include "reference_model.h"
#include "temp_dir.h"
#include "test_util.h"

namespace md5digest {
namespace {

using FileDigest = test::TempDir;
using test::ModelDigest;

TEST_F(FileDigest, LengthsAroundBlockPaddingAndReadBoundaries) {
  const std::size_t chunk = 128 * 1024;
  MD5 md5;
  // Padding adds 0x80 and an 8-byte length: 55 + 1 + 8 = 64 fills one block, while 56 spills into
  // a second. 119 and 120 repeat that edge one block later, and the chunk values move it across a
  // read boundary.
  const std::vector<std::size_t> lengths = {0,
                                            1,
                                            55,
                                            56,
                                            57,
                                            63,
                                            64,
                                            65,
                                            119,
                                            120,
                                            121,
                                            127,
                                            128,
                                            129,
                                            chunk - 1,
                                            chunk,
                                            chunk + 1,
                                            chunk + 63,
                                            3 * chunk + 55,
                                            65536,
                                            65537};
  for (std::size_t n : lengths) {
    const auto bytes = test::RandomBytes(n, static_cast<std::uint32_t>(n));
    const auto path = Write(std::to_string(n) + ".bin", bytes);
    EXPECT_EQ(md5.DigestFileToHexStr(path), ModelDigest(bytes)) << n;
    // A repeat on the same object fails if registers, count or buffered bytes of the first digest
    // leak into the second.
    EXPECT_EQ(md5.DigestFileToHexStr(path), ModelDigest(bytes)) << n << ", second time";
  }
}

TEST_F(FileDigest, AsciiFileGivesTheSameTextAsTheString) {
  MD5 md5;
  for (std::size_t n : {0, 3, 1000, 32767}) {
    std::string text(n, ' ');
    // The characters run from 33 to 122, all ASCII, so each UTF-16 unit of the string stands for
    // the same single byte in the file.
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('!' + i % 90);
    const auto path = Write("ascii", test::Bytes(text));
    EXPECT_EQ(md5.DigestFileToHexStr(path),
              md5.DigestStrToHexStr(std::u16string(text.begin(), text.end())));
  }
}

TEST_F(FileDigest, OpenErrorsCarryThePlatformCodeAndLeaveTheObjectUntouched) {
  struct Case {
    std::filesystem::path path;
    std::errc condition;
  } cases[] = {
      {dir_ / "missing", std::errc::no_such_file_or_directory},
      {dir_ / "missing-dir" / "file", std::errc::no_such_file_or_directory},
      {dir_, std::errc::is_a_directory},
  };
  const auto good = Write("good", test::Bytes("abc"));
  for (const auto& c : cases) {
    MD5 md5;
    md5.MD5Init();
    // Three bytes do not fill a block, so they change only the count and the buffer. GetValues
    // cannot show them; the MD5Final below does.
    md5.MD5Update(3, test::Bytes("abc"));
    const std::string registers = md5.GetValues();
    try {
      md5.DigestFileToHexStr(c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.condition) << e.what();
      EXPECT_EQ(e.number(), static_cast<int>(c.condition));
      EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::make_error_code(c.condition).message()),
                std::string::npos)
          << e.what();
    }
    // A directory is left out because POSIX opens it and fails only at the read, when the digest
    // may already have begun.
    if (c.condition == std::errc::no_such_file_or_directory) {
      // Nothing was started: the three bytes absorbed before still finish as "abc".
      EXPECT_EQ(md5.GetValues(), registers);
      md5.MD5Final();
      EXPECT_EQ(md5.GetValues(), "900150983CD24FB0D6963F7D28E17F72");
    }
    EXPECT_EQ(md5.DigestFileToHexStr(good), "900150983CD24FB0D6963F7D28E17F72");
  }
}

#ifdef __linux__
TEST_F(FileDigest, FailingCallsLeaveNoDescriptorOpen) {
  auto open_descriptors = [] {
    // The iterator's own descriptor is counted in both the earlier and the later total, so it
    // cancels out.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  const auto before = open_descriptors();
  MD5 md5;
  for (int i = 0; i < 5000; ++i) {
    // Odd rounds fail on a directory, even rounds on a missing name, covering failure both after
    // and during the open.
    EXPECT_THROW(md5.DigestFileToHexStr(i % 2 ? dir_ : dir_ / "missing"), Error);
  }
  EXPECT_EQ(open_descriptors(), before);
}
#endif

TEST_F(FileDigest, MessageLengthLimit) {
  MD5 md5;
  // 268,435,455 bytes are digested; 268,435,456 overflow the bit count in MD5Final, after the
  // whole file was read: TotalBytes holds its length, so finishing fails again alike.
  const auto below = Sparse("below", 268435455);
  EXPECT_EQ(md5.DigestFileToHexStr(below), "11049CCFCE66D876D2620C8F53C3762F");  // md5sum
  // 2^28 bytes are 2^31 bits, one more than a signed 32-bit count can hold. One byte less gives
  // 2^31 - 8 bits, which fits.
  const auto at = Sparse("at", 268435456);
  test::ExpectError(6, [&] { md5.DigestFileToHexStr(at); });
  MD5 blocks;  // the registers after the file's 2^22 zero blocks, with no padding
  blocks.MD5Init();
  const std::vector<std::uint8_t> zero(64);
  for (int i = 0; i < (1 << 22); ++i) blocks.MD5Transform(zero);
  EXPECT_EQ(md5.GetValues(), blocks.GetValues());
  test::ExpectError(6, [&] { md5.MD5Final(); });
}

}  // namespace
}  // namespace md5digest
