// FileReader's reads and ends, and DigestFile's reading ahead, on files of every shape.
#include "md5digest/file_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <thread>
#include <vector>

#include "md5digest/error.h"
#include "md5digest/hasher.h"
#include "temp_dir.h"
#include "test_util.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace md5digest {
namespace {

using FileReading = test::TempDir;

TEST_F(FileReading, StopsAtTheOpenedSizeThenConfirmsTheEnd) {
  const auto bytes = test::RandomBytes(5000, 1);
  const auto path = Write("data", bytes);
  FileReader reader(path);
  EXPECT_EQ(reader.OpenedSize(), 5000u);
  // Larger than the file, so the count returned is limited by the file and not by the buffer.
  std::vector<std::uint8_t> buffer(8192);
  // The read that reaches the size is the last of its call: no read to fill the buffer.
  ASSERT_EQ(reader.Read(buffer), 5000u);
  // Having read as many bytes as the opened size is not yet the end; only the next read, which
  // returns 0, sets it.
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
  EXPECT_EQ(reader.Read(buffer), 0u);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Read(buffer), 0u);
}

TEST_F(FileReading, ReadsInPiecesAndOnPastTheOpenedSizeOfAFileThatGrew) {
  const auto bytes = test::RandomBytes(300, 2);
  // Only the first 100 of the 300 bytes exist when the reader opens the file, so its opened size
  // is out of date once the rest is appended.
  const auto path = Write("grows", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
  FileReader reader(path);
  std::vector<std::uint8_t> got(300), buffer(64);
  ASSERT_EQ(reader.Read(buffer), 64u);
  std::copy_n(buffer.begin(), 64, got.begin());
  {
    // The inner scope closes the stream, which flushes the 200 new bytes before the reader goes
    // on.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data() + 100), 200);
  }
  std::size_t at = 64;
  for (std::size_t n; (n = reader.Read(buffer)) != 0; at += n) {
    // Stops the test before a read that returns too much could make the copy run past the end of
    // got.
    ASSERT_LE(at + n, got.size());
    std::copy_n(buffer.begin(), n, got.begin() + static_cast<std::ptrdiff_t>(at));
  }
  EXPECT_EQ(at, 300u);
  EXPECT_EQ(got, bytes);
}

TEST_F(FileReading, EmptyFileEndsAtTheFirstRead) {
  FileReader reader(Write("empty", {}));
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(reader.Read(buffer), 0u);
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(FileReading, ErrorsNameTheFileAndCarryErrno) {
  const std::string what = test::ExpectError(ENOENT, [&] { FileReader reader(dir_ / "missing"); });
  EXPECT_NE(what.find("missing"), std::string::npos);
  // A directory: POSIX opens it and fails the read, Windows fails the open.
  test::ExpectError(EISDIR, [&] {
    FileReader reader(dir_);
    std::vector<std::uint8_t> buffer(16);
    reader.Read(buffer);
  });
}

TEST_F(FileReading, MovedReaderOwnsTheFile) {
  const auto path = Write("data", test::Bytes("abc"));
  FileReader a(path);
  FileReader b(std::move(a));
  // Assigning to the moved-from reader must leave b's file open. The contents differ in length, so
  // the counts 3 and 2 tell which file each reader holds.
  a = FileReader(Write("other", test::Bytes("de")));
  std::vector<std::uint8_t> buffer(8);
  EXPECT_EQ(b.Read(buffer), 3u);
  EXPECT_EQ(b.Name(), path);
  EXPECT_EQ(a.Read(buffer), 2u);
}

#ifdef __linux__
TEST_F(FileReading, FifosAndProcFilesAreReadUntilAReadReturnsNothing) {
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto bytes = test::RandomBytes(200000, 3);
  // The writer needs its own thread: opening a FIFO for writing blocks until the other end is
  // opened for reading, which DigestFile does below.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {  // many short writes
      out.write(reinterpret_cast<const char*>(bytes.data() + at), 1000);
      // Without the flush the stream could gather several pieces into one larger write.
      out.flush();
    }
  });
  EXPECT_EQ(DigestFile(fifo), DigestBytes(bytes));
  writer.join();

  FileReader proc("/proc/self/status");
  // The kernel reports size 0 for this file although it has content, so an opened size of 0 must
  // not be taken for an empty file.
  EXPECT_EQ(proc.OpenedSize(), 0u);
  std::vector<std::uint8_t> buffer(1 << 16);
  EXPECT_GT(proc.Read(buffer), 0u);
}
#endif

// Around the read-ahead's chunk (128 KiB) and its three buffers.
TEST_F(FileReading, DigestFileReadingAheadMatchesDigestBytes) {
  // Must match the chunk size of the read-ahead for the lengths below to fall on its edges. From 3
  // * kChunk + 1 on, the data no longer fits in three buffers, so one has to be reused. The extra
  // 55 bytes are the longest tail whose MD5 padding still fits in one block: 55 + 1 + 8 = 64.
  constexpr std::size_t kChunk = 128 * 1024;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk,
                        3 * kChunk, 3 * kChunk + 1, 4 * kChunk, 7 * kChunk + 55}) {
    const auto bytes = test::RandomBytes(n, static_cast<std::uint32_t>(n));
    const auto path = Write("data", bytes);
    std::uint64_t size = 0, observed = 0;
    // The observer's counts are summed because they must add up to the file's length, however the
    // reads were divided.
    EXPECT_EQ(DigestFile(path, &size, [&](std::size_t k) { observed += k; }), DigestBytes(bytes))
        << n;
    EXPECT_EQ(size, n);
    EXPECT_EQ(observed, n);
  }
}

}  // namespace
}  // namespace md5digest
