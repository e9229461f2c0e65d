// FileReader's reads and ends, and DigestFile's reading ahead, on files of every shape.
#include "md5digest/file_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <thread>
#include <vector>

#include "md5digest/error.h"
#include "md5digest/file_digest.h"
#include "md5digest/hasher.h"
#include "md5digest/md5.h"
#include "temp_dir.h"
#include "test_util.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#endif

namespace md5digest {
namespace {

using FileReading = test::TempDir;

TEST_F(FileReading, StopsAtTheOpenedSizeThenConfirmsTheEnd) {
  const auto bytes = test::RandomBytes(5000, 1);
  const auto path = Write("data", bytes);
  FileReader reader(path);
  EXPECT_EQ(reader.OpenedSize(), 5000u);
  std::vector<std::uint8_t> buffer(8192);
  // The read that reaches the size is the last of its call: no read to fill the buffer.
  ASSERT_EQ(reader.Read(buffer), 5000u);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
  EXPECT_EQ(reader.Read(buffer), 0u);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Read(buffer), 0u);
}

TEST_F(FileReading, ReadsInPiecesAndOnPastTheOpenedSizeOfAFileThatGrew) {
  const auto bytes = test::RandomBytes(300, 2);
  const auto path = Write("grows", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
  FileReader reader(path);
  std::vector<std::uint8_t> got(300), buffer(64);
  ASSERT_EQ(reader.Read(buffer), 64u);
  std::copy_n(buffer.begin(), 64, got.begin());
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data() + 100), 200);
  }
  std::size_t at = 64;
  for (std::size_t n; (n = reader.Read(buffer)) != 0; at += n) {
    ASSERT_LE(at + n, got.size());
    std::copy_n(buffer.begin(), n, got.begin() + static_cast<std::ptrdiff_t>(at));
  }
  EXPECT_EQ(at, 300u);
  EXPECT_EQ(got, bytes);
}

// Where Read stops at the opened size, ReadFull goes on: fewer bytes than asked only at the end.
TEST_F(FileReading, ReadFullFillsTheBufferPastTheOpenedSizeOfAFileThatGrew) {
  const auto bytes = test::RandomBytes(300, 3);
  const auto path = Write("grows", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
  FileReader reader(path);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data() + 100), 200);
  }
  std::vector<std::uint8_t> buffer(256);
  ASSERT_EQ(reader.ReadFull(buffer), 256u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin()));
  ASSERT_EQ(reader.ReadFull(buffer), 44u);
  EXPECT_TRUE(std::equal(bytes.begin() + 256, bytes.end(), buffer.begin()));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadFull(buffer), 0u);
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
  a = FileReader(Write("other", test::Bytes("de")));
  std::vector<std::uint8_t> buffer(8);
  EXPECT_EQ(b.Read(buffer), 3u);
  EXPECT_EQ(b.Name(), path);
  EXPECT_EQ(a.Read(buffer), 2u);
}

// Names as the platform takes them (wide on Windows): read by any of the calls that open files,
// and named in UTF-8 in their errors.
TEST_F(FileReading, NativeNamesOutsideAsciiAreOpenedAndNamedInUtf8) {
  const auto path = dir_ / u8"gr\u00FC\u00DFe-\u65E5\u672C";
  std::ofstream(path, std::ios::binary) << "abc";
  const NativeChar* const name = path.c_str();
  const char* const abc = "900150983CD24FB0D6963F7D28E17F72";
  EXPECT_EQ(ToHex(DigestFile(name)), abc);
  EXPECT_EQ(MD5().DigestFileToHexStr(name), abc);
  EXPECT_EQ(FileReader(name).Name(), path);

  const auto missing = dir_ / u8"gr\u00FC\u00DFe-\u65E5\u672C-missing";
  const std::u8string utf8 = missing.u8string();
  const std::string what =
      test::ExpectError(ENOENT, [&] { MD5().DigestFileToHexStr(missing.c_str()); });
  EXPECT_NE(what.find(std::string(utf8.begin(), utf8.end())), std::string::npos) << what;
}

#ifndef _WIN32
// A signal caught without SA_RESTART makes a blocked read fail with EINTR, with the stream's
// data still to come: DigestStream reads on. The signals are sent only while the reading thread
// is blocked (in the read: the whole stream fits the first chunk, read on the calling thread).
TEST(StreamReading, ReadsOnAfterASignalInterruptsARead) {
  static std::atomic<int> caught{0};
  struct sigaction action {};
  action.sa_handler = [](int) { caught.fetch_add(1); };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* stream = fdopen(fds[0], "rb");
  ASSERT_NE(stream, nullptr);

  const pthread_t reader = pthread_self();
  const std::string state_file =
      "/proc/self/task/" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "/stat";
  const auto blocked = [&] {
    std::FILE* f = std::fopen(state_file.c_str(), "r");
    char text[512] = {};
    const std::size_t n = f ? std::fread(text, 1, sizeof text - 1, f) : 0;
    if (f) std::fclose(f);
    const std::string stat(text, n);
    const std::size_t end = stat.rfind(')');  // after the command's name comes the state
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
  };
  caught = 0;
  std::thread writer([&] {
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    for (int i = 0; i < 3; ++i) {
      while (!blocked()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pthread_kill(reader, SIGUSR1);
      while (caught.load() == i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(write(fds[1], "def", 3), 3);
    close(fds[1]);
  });
  std::uint64_t size = 0;
  std::string digest;
  try {
    digest = ToHex(DigestStream(stream, "pipe", &size));
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  writer.join();
  std::fclose(stream);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(caught.load(), 3);
  EXPECT_EQ(digest, "E80B5017098950FC58AAD83C8C14978E");  // md5("abcdef")
  EXPECT_EQ(size, 6u);
}
#endif

TEST(FileNames, NullNamesAreInvalidArguments) {
  const NativeChar* const none = nullptr;
  test::ExpectError(5, [&] { FileReader reader(none); });
  test::ExpectError(5, [&] { DigestFile(none); });
  test::ExpectError(5, [&] { DigestStream(stdin, none); });
  test::ExpectError(5, [&] { MD5().DigestFileToHexStr(none); });
}

// A name cut short at a NUL would name another file: the one before the NUL exists here.
TEST_F(FileReading, NamesHoldingANulAreInvalidArguments) {
  const auto name = dir_ / "a";
  std::ofstream(name) << "abc";
  std::filesystem::path::string_type cut = name.native();
  cut.push_back(NativeChar{});
  cut.push_back(NativeChar{'x'});
  const std::filesystem::path path(cut);
  test::ExpectError(5, [&] { FileReader reader(path); });
  test::ExpectError(5, [&] { DigestFile(path); });
  test::ExpectError(5, [&] { DigestStream(stdin, path); });
  test::ExpectError(5, [&] { MD5().DigestFileToHexStr(path); });
}

#ifdef _WIN32
// A Windows name may hold a lone surrogate, which no UTF-8 can: errors show it as U+FFFD.
TEST_F(FileReading, ErrorsNameALoneSurrogateAsTheReplacementCharacter) {
  const std::wstring missing = dir_.native() + L"\\lone-\xD800-missing";
  try {
    FileReader reader(missing.c_str());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("lone-\xEF\xBF\xBD-missing"), std::string::npos)
        << e.what();
  }
}
#endif

#ifdef __linux__
TEST_F(FileReading, FifosAndProcFilesAreReadUntilAReadReturnsNothing) {
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto bytes = test::RandomBytes(200000, 3);
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {  // many short writes
      out.write(reinterpret_cast<const char*>(bytes.data() + at), 1000);
      out.flush();
    }
  });
  EXPECT_EQ(DigestFile(fifo), DigestBytes(bytes));
  writer.join();

  FileReader proc("/proc/self/status");
  EXPECT_EQ(proc.OpenedSize(), 0u);
  std::vector<std::uint8_t> buffer(1 << 16);
  EXPECT_GT(proc.Read(buffer), 0u);
}
#endif

// Around ReadChunks' chunk (128 KiB), the read-ahead's (256 KiB) and its ring of eight.
TEST_F(FileReading, DigestFileReadingAheadMatchesDigestBytes) {
  constexpr std::size_t kChunk = 128 * 1024;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk,
                        3 * kChunk, 3 * kChunk + 1, 4 * kChunk, 7 * kChunk + 55, 16 * kChunk,
                        16 * kChunk + 1, 18 * kChunk, 41 * kChunk + 55}) {
    const auto bytes = test::RandomBytes(n, static_cast<std::uint32_t>(n));
    const auto path = Write("data", bytes);
    std::uint64_t size = 0, observed = 0;
    EXPECT_EQ(DigestFile(path, &size, [&](std::size_t k) { observed += k; }), DigestBytes(bytes))
        << n;
    EXPECT_EQ(size, n);
    EXPECT_EQ(observed, n);
  }
}

}  // namespace
}  // namespace md5digest
