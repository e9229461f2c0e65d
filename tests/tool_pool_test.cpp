// The tool's scheduler and directory walk: results in input order and exact, whatever lane a
// file is hashed on and however its length falls against the read chunks and the blocks.
#include <gtest/gtest.h>

#include <md5digest/hasher.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "digest_pool.h"
#include "paths.h"
#include "temp_dir.h"
#include "walk.h"

namespace {

using md5digest::test::TempDir;
using md5tool::Done;
using md5tool::Input;

// What the tests feed to the pool. Input::Nothing marks an entry with nothing to read, which still
// takes its place in the results.
struct Task {
  Input input = Input::Nothing;
  std::string name;
};

// Repeatable filler: the same size and seed give the same bytes. Unsigned arithmetic wraps, and
// the top byte is taken because the low bits of such a generator repeat after a short period.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// All the results, in the order delivered.
std::vector<Done<Task>> RunPool(unsigned jobs, const std::vector<Task>& tasks,
                                std::uint64_t* bytes = nullptr) {
  std::atomic<std::uint64_t> bytes_done{0};
  std::size_t next = 0;
  std::vector<Done<Task>> results;
  // The first callback hands out tasks until it returns false, the second gathers each finished
  // batch, and the last has nothing to do. next and results have no lock, so this helper counts on
  // the pool not running a callback in two threads at once.
  md5tool::DigestInOrder<Task>(
      jobs, bytes_done,
      [&](Task& task) {
        if (next == tasks.size()) return false;
        task = tasks[next++];
        return true;
      },
      [&](std::span<Done<Task>> batch) {
        for (auto& done : batch) results.push_back(std::move(done));
      },
      [] {});
  // Read only after DigestInOrder has returned, when the count is final. Callers that don't need
  // it pass no pointer.
  if (bytes) *bytes = bytes_done;
  return results;
}

class Pool : public TempDir {};

// Lengths about the blocks, the read chunk (32 KiB) and the size read ahead alone (1 MiB),
// more files than a worker has lanes, missing files and placeholders among them.
TEST_F(Pool, ResultsInOrderAndExactForEveryLengthAndLane) {
  const std::size_t lengths[] = {
      0,      1,     55,    56,    63,        64,     65,      127,
      128,    32767, 32768, 32769, 65536 + 7, 100000, 1 << 20, (1 << 20) + 1,
      3 << 20};
  std::vector<Task> tasks;
  std::vector<md5digest::Digest> expected;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 3 * std::size(lengths); ++i) {
    // 7 and the 17 lengths have no common factor, so each run of 17 files uses every length once,
    // with short and long ones mixed: i = 0, 1, 2 give 0, 127 and 1 MiB. Three runs make 51 files.
    const std::size_t length = lengths[(i * 7) % std::size(lengths)];
    const auto bytes = Bytes(length, static_cast<std::uint32_t>(i));
    const std::string name = std::to_string(i) + ".f";
    Write(name, bytes);
    // Kinds alternate by parity. As 17 is odd, a length that is a File in one run is a RegularFile
    // in the next, so each length is read both ways.
    tasks.push_back({i % 2 ? Input::File : Input::RegularFile, md5tool::NameFromPath(dir_ / name)});
    expected.push_back(md5digest::DigestBytes(bytes));
    total += length;
    // Hits i = 5, 18, 31 and 44. The digest pushed is never compared; it keeps expected in step
    // with tasks, so that one index serves both.
    if (i % 13 == 5) {
      tasks.push_back({Input::File, md5tool::NameFromPath(dir_ / "missing")});
      expected.push_back({});
    }
    if (i % 17 == 3) {
      tasks.push_back({Input::Nothing, "placeholder"});
      expected.push_back({});
    }
  }
  // The same tasks with one, two and five jobs: neither the order nor the results may depend on
  // the number.
  for (const unsigned jobs : {1u, 2u, 5u}) {
    SCOPED_TRACE(jobs);
    std::uint64_t bytes = 0;
    const auto results = RunPool(jobs, tasks, &bytes);
    ASSERT_EQ(results.size(), tasks.size());
    // Missing files and placeholders add nothing to the count, and each byte of the others is
    // counted once.
    EXPECT_EQ(bytes, total);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      SCOPED_TRACE(tasks[i].name);
      const auto& [task, outcome] = results[i];
      EXPECT_EQ(task.name, tasks[i].name);
      // A placeholder is neither ok nor in error, which sets it apart from a file that failed.
      if (tasks[i].input == Input::Nothing) {
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.error);
      } else if (tasks[i].name.ends_with("missing")) {
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, std::errc::no_such_file_or_directory);
      } else {
        ASSERT_TRUE(outcome.ok) << outcome.error.message();
        EXPECT_EQ(outcome.digest, expected[i]);
        std::error_code error;
        EXPECT_EQ(outcome.size,
                  std::filesystem::file_size(md5tool::PathFromName(task.name, error)));
      }
    }
  }
}

// One file with more jobs than there is work for. The 3 bytes past 5 MiB leave a last read that
// fills neither a chunk nor a block.
TEST_F(Pool, ALoneLargeFile) {
  const auto bytes = Bytes((5 << 20) + 3, 7);
  Write("large", bytes);
  const auto results = RunPool(4, {{Input::File, md5tool::NameFromPath(dir_ / "large")}});
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].outcome.ok);
  EXPECT_EQ(results[0].outcome.digest, md5digest::DigestBytes(bytes));
  EXPECT_EQ(results[0].outcome.size, bytes.size());
}

class Walk : public TempDir {
 protected:
  // Collects the names in the order Next gives them. It expects each to be a regular file without
  // an error, so it suits only trees free of broken links and unreadable directories.
  std::vector<std::string> All(const std::string& root) {
    std::vector<std::string> names;
    md5tool::DirectoryWalk walk(root);
    std::string name;
    bool regular = false;
    for (std::error_code error; walk.Next(name, regular, error);) {
      EXPECT_FALSE(error) << name << ": " << error.message();
      EXPECT_TRUE(regular) << name;
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(Walk, DepthFirstInNameOrderJoinedAsGiven) {
  // Upper case sorts first; names differing only in case would be one file on Windows.
  for (const char* name : {"b", "Z", "a/z", "a/c/d", "a/c/e", "aa", "a.b"}) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    Write(name, {1});
  }
  // Adds no name to the expected list, as the walk gives files and not directories.
  std::filesystem::create_directories(dir_ / "empty");  // the directory "a" sorts before "a.b"
  const std::string root = md5tool::NameFromPath(dir_);
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  std::vector<std::string> expected;
  // The order goes by one path component at a time. Comparing whole paths would put "a.b" before
  // "a/c/d", since '.' is less than '/'; here all of "a" comes first.
  for (const char* name : {"Z", "a/c/d", "a/c/e", "a/z", "a.b", "aa", "b"}) {
    std::string joined = root;
    (joined += sep) += name;
    // Only the part after the root is changed, because the walk must give back the root just as it
    // was passed.
    std::replace(joined.begin() + static_cast<std::ptrdiff_t>(root.size()), joined.end(), '/', sep);
    expected.push_back(joined);
  }
  EXPECT_EQ(All(root), expected);
  // A root ending in a separator gets no second one.
  std::string slashed = root;
  slashed += '/';
  const auto with_slash = All(slashed);
  ASSERT_EQ(with_slash.size(), expected.size());
  EXPECT_EQ(with_slash[0], slashed + 'Z');
}

#ifndef _WIN32
TEST_F(Walk, LinksToDirectoriesAreNotFollowedAndOtherEntriesSaySo) {
  std::filesystem::create_directories(dir_ / "d");
  Write("d/f", {1});
  std::filesystem::create_directory_symlink(dir_ / "d", dir_ / "link-to-d");
  std::filesystem::create_symlink(dir_ / "d/f", dir_ / "link-to-f");
  std::filesystem::create_symlink(dir_ / "nothing", dir_ / "dangling");
  // The link to a directory is left out entirely. The other links are given: link-to-f counts as
  // regular because its target is, while the dangling one does not.
  md5tool::DirectoryWalk walk(md5tool::NameFromPath(dir_));
  std::vector<std::pair<std::string, bool>> seen;
  std::string name;
  bool regular = false;
  for (std::error_code error; walk.Next(name, regular, error);) {
    EXPECT_FALSE(error);
    seen.emplace_back(std::filesystem::path(name).filename().string(), regular);
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {"f", true}, {"dangling", false}, {"link-to-f", true}};
  EXPECT_EQ(seen, expected);
}
#endif

TEST_F(Walk, ADirectoryThatCannotBeListedIsReportedInItsPlace) {
  md5tool::DirectoryWalk walk(md5tool::NameFromPath(dir_ / "missing"));
  std::string name;
  bool regular = true;
  std::error_code error;
  // A failed root is still one step of the walk: Next returns true with the error and the
  // directory's name, and only the call after that returns false.
  ASSERT_TRUE(walk.Next(name, regular, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(name, md5tool::NameFromPath(dir_ / "missing"));
  EXPECT_FALSE(walk.Next(name, regular, error));
}

}  // namespace
