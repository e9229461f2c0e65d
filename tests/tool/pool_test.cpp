// The tool's scheduler and directory walk: results in input order and exact, whatever lane a
// file is hashed on and however its length falls against the read chunks and the blocks.
#include <gtest/gtest.h>

#include <md5digest/hasher.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "digest_pool.h"
#include "paths.h"
#include "temp_dir.h"
#include "test_util.h"
#include "walk.h"

namespace {

using md5digest::test::TempDir;
using md5tool::Reads;
using md5tool::Result;

struct Task : md5tool::InputTask {
  Task() = default;
  Task(Reads r, std::string n) : InputTask{r, std::move(n)} {}
};

// The tasks of a vector, in order.
struct VectorSource {
  const std::vector<Task>& tasks;
  std::size_t next = 0;
  bool Next(Task& task) {
    if (next == tasks.size()) return false;
    task = tasks[next++];
    return true;
  }
  bool MayWait() const { return false; }
};

// Keeps every result, in the order delivered.
struct VectorSink {
  std::vector<Result<Task>> results;
  void Deliver(std::span<Result<Task>> batch) {
    for (auto& done : batch) results.push_back(std::move(done));
  }
  void Idle() {}
};

// All the results, in the order delivered.
// Makes the start-th of the pool's threads fail to start, as std::thread does at a thread
// limit (system_error) or without memory for its stack (bad_alloc): the one by an even start,
// the other by an odd one, so that the tables try both. The threads after it start: the pool
// goes on with fewer workers, or alone when the first fails. Never by default.
struct ThreadLimit {
  std::size_t start = SIZE_MAX;
  std::size_t started = 0;
  void operator()() {
    if (started++ != start) return;
    if (start % 2) throw std::bad_alloc();
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// The one-thread path: no thread starts.
constexpr std::size_t kNoThread = 0;

std::vector<Result<Task>> RunPool(unsigned jobs, const std::vector<Task>& tasks,
                                  std::uint64_t* bytes = nullptr, std::size_t threads = SIZE_MAX) {
  std::atomic<std::uint64_t> bytes_done{0};
  VectorSource source{tasks};
  VectorSink sink;
  ThreadLimit limit{threads};
  md5tool::DigestInOrder<Task>(jobs, bytes_done, source, sink, std::ref(limit));
  if (bytes) *bytes = bytes_done;
  return std::move(sink.results);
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
    const std::size_t length = lengths[(i * 7) % std::size(lengths)];
    const auto bytes = md5digest::test::RandomBytes(length, static_cast<std::uint32_t>(i));
    const std::string name = std::to_string(i) + ".f";
    Write(name, bytes);
    tasks.push_back({i % 2 ? Reads::File : Reads::RegularFile, md5tool::NameFromPath(dir_ / name)});
    expected.push_back(md5digest::DigestBytes(bytes));
    total += length;
    if (i % 13 == 5) {
      tasks.push_back({Reads::File, md5tool::NameFromPath(dir_ / "missing")});
      expected.push_back({});
    }
    if (i % 17 == 3) {
      tasks.push_back({Reads::Nothing, "placeholder"});
      expected.push_back({});
    }
  }
  // The calling thread alone is the oracle for the threaded runs, as the expected digests are.
  const auto alone = RunPool(4, tasks, nullptr, kNoThread);
  // Threads as many as asked for, and fewer: those that start do the work.
  for (const auto& [jobs, threads] : std::vector<std::pair<unsigned, std::size_t>>{
           {1, SIZE_MAX}, {2, SIZE_MAX}, {5, SIZE_MAX}, {5, 2}, {5, 1}, {3, kNoThread}}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs, threads " << threads);
    std::uint64_t bytes = 0;
    const auto results = RunPool(jobs, tasks, &bytes, threads);
    ASSERT_EQ(results.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(results[i].task.name, alone[i].task.name);
      EXPECT_EQ(results[i].outcome.Digested(), alone[i].outcome.Digested());
      EXPECT_EQ(results[i].outcome.Sum(), alone[i].outcome.Sum());
      EXPECT_EQ(results[i].outcome.Error(), alone[i].outcome.Error());
    }
    ASSERT_EQ(results.size(), tasks.size());
    EXPECT_EQ(bytes, total);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      SCOPED_TRACE(tasks[i].name);
      const auto& [task, outcome] = results[i];
      EXPECT_EQ(task.name, tasks[i].name);
      if (tasks[i].reads == Reads::Nothing) {
        EXPECT_FALSE(outcome.Digested());
        EXPECT_FALSE(outcome.Error());
      } else if (tasks[i].name.ends_with("missing")) {
        EXPECT_FALSE(outcome.Digested());
        EXPECT_EQ(outcome.Error(), std::errc::no_such_file_or_directory);
      } else {
        ASSERT_TRUE(outcome.Digested()) << outcome.Error().message();
        EXPECT_EQ(outcome.Sum(), expected[i]);
        std::error_code error;
        EXPECT_EQ(outcome.Size(),
                  std::filesystem::file_size(md5tool::PathFromName(task.name, error)));
      }
    }
  }
}

// A throw from the source or the sink at the k-th task ends the call with that exception,
// every thread stopped, after the results before it were delivered in order, whatever the
// number of threads; the one-thread path likewise.
TEST_F(Pool, AThrowInTheSourceOrTheSinkEndsTheCallWithIt) {
  std::vector<Task> tasks;
  for (std::size_t i = 0; i < 200; ++i) {
    const std::string name = std::to_string(i) + ".f";
    Write(name, md5digest::test::RandomBytes(i * 97 % 5000, static_cast<std::uint32_t>(i)));
    tasks.push_back(
        {i % 7 == 3 ? Reads::Nothing : Reads::File, md5tool::NameFromPath(dir_ / name)});
  }
  struct ThrowingSource : VectorSource {
    std::size_t at;
    bool Next(Task& task) {
      if (next == at) throw std::runtime_error("source");
      return VectorSource::Next(task);
    }
  };
  struct ThrowingSink : VectorSink {
    std::size_t at;
    void Deliver(std::span<Result<Task>> batch) {
      for (auto& done : batch) {
        if (results.size() == at) throw std::runtime_error("sink");
        results.push_back(std::move(done));
      }
    }
  };
  for (const bool in_source : {true, false}) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                 std::size_t{150}, std::size_t{199}}) {
      for (const auto& [jobs, threads] : std::vector<std::pair<unsigned, std::size_t>>{
               {1, SIZE_MAX}, {2, SIZE_MAX}, {4, SIZE_MAX}, {4, kNoThread}}) {
        SCOPED_TRACE(testing::Message() << (in_source ? "source" : "sink") << " at " << at << ", "
                                        << jobs << " jobs, threads " << threads);
        std::atomic<std::uint64_t> bytes{0};
        ThrowingSource source{{tasks}, in_source ? at : SIZE_MAX};
        ThrowingSink sink{{}, in_source ? SIZE_MAX : at};
        ThreadLimit limit{threads};
        try {
          md5tool::DigestInOrder<Task>(jobs, bytes, source, sink, std::ref(limit));
          ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), in_source ? "source" : "sink");
        }
        ASSERT_LE(sink.results.size(), at);
        if (!in_source) {
          EXPECT_EQ(sink.results.size(), at);
        }
        for (std::size_t i = 0; i < sink.results.size(); ++i) {
          EXPECT_EQ(sink.results[i].task.name, tasks[i].name);
          EXPECT_EQ(sink.results[i].outcome.Digested(), tasks[i].reads == Reads::File);
        }
      }
    }
  }
}

TEST_F(Pool, ALoneLargeFile) {
  const auto bytes = md5digest::test::RandomBytes((5 << 20) + 3, 7);
  Write("large", bytes);
  const auto results = RunPool(4, {{Reads::File, md5tool::NameFromPath(dir_ / "large")}});
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].outcome.Digested());
  EXPECT_EQ(results[0].outcome.Sum(), md5digest::DigestBytes(bytes));
  EXPECT_EQ(results[0].outcome.Size(), bytes.size());
}

class Walk : public TempDir {
 protected:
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
  std::filesystem::create_directories(dir_ / "empty");  // the directory "a" sorts before "a.b"
  const std::string root = md5tool::NameFromPath(dir_);
#ifdef _WIN32
  const char sep = '\\';
#else
  const char sep = '/';
#endif
  std::vector<std::string> expected;
  for (const char* name : {"Z", "a/c/d", "a/c/e", "a/z", "a.b", "aa", "b"}) {
    std::string joined = root;
    (joined += sep) += name;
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
  ASSERT_TRUE(walk.Next(name, regular, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(name, md5tool::NameFromPath(dir_ / "missing"));
  EXPECT_FALSE(walk.Next(name, regular, error));
}

}  // namespace
