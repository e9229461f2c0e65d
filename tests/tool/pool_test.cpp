// The tool's scheduler and directory walk: results in input order and exact, whatever lane a
// file is hashed on and however its length falls against the read chunks and the blocks.
#include <gtest/gtest.h>

#include <md5digest/hasher.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "schedule/digest_pool.h"
#include "schedule/serial_reader.h"
#include "temp_dir.h"
#include "test_util.h"
#include "walk/walk.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// Several times as many tasks as the pool keeps in flight (about a thousand a worker): its
// queue and its reorder window wrap around, and every result still comes out once, in order.
TEST_F(Pool, MoreTasksThanThePoolHoldsWrapAround) {
  std::vector<std::vector<std::uint8_t>> contents;
  for (std::uint32_t i = 0; i < 7; ++i) {
    contents.push_back(md5digest::test::RandomBytes(i * 300, i));
    Write(std::to_string(i) + ".f", contents.back());
  }
  std::vector<Task> tasks;
  for (std::size_t i = 0; i < 7000; ++i) {
    if (i % 5 == 4) {
      tasks.push_back({Reads::Nothing, "placeholder"});
    } else {
      tasks.push_back(
          {Reads::RegularFile, md5tool::NameFromPath(dir_ / (std::to_string(i % 7) + ".f"))});
    }
  }
  for (const unsigned jobs : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    const auto results = RunPool(jobs, tasks);
    ASSERT_EQ(results.size(), tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      ASSERT_EQ(results[i].task.name, tasks[i].name) << i;
      if (tasks[i].reads == Reads::Nothing) {
        EXPECT_FALSE(results[i].outcome.Digested()) << i;
      } else {
        ASSERT_TRUE(results[i].outcome.Digested()) << i;
        EXPECT_EQ(results[i].outcome.Sum(), md5digest::DigestBytes(contents[i % 7])) << i;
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

#ifndef _WIN32
// Two FIFOs, their writer filling the first, then the second, each open blocking until a
// reader comes, as a script writing them in turn does. The workers find such inputs in no
// particular order, so the second comes to the serial reader first here: it must wait for its
// turn, for were it opened first, both sides would wait for ever. Should it be, the writer
// gives up on the first after a while and ends the run with wrong digests rather than a hang.
TEST_F(Pool, InputsThatMayWaitAreReadInTheirTurn) {
  const auto fifo = [&](const char* name) {
    const auto path = dir_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  };
  const auto first = fifo("first"), second = fifo("second");
  std::thread writer([&] {
    const auto write_when_read = [](const std::filesystem::path& path, const std::string& text) {
      for (int tries = 0; tries < 1000; ++tries) {  // 10 s
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
          ::close(fd);
          return true;
        }
        ::usleep(10000);
      }
      return false;
    };
    if (write_when_read(first, "one")) {
      write_when_read(second, "two");
    } else if (write_when_read(second, "the first was never opened")) {
      write_when_read(first, "late");
    }
  });

  md5tool::ReorderWindow<Task> window(16);
  md5tool::DescriptorBudget descriptors(md5tool::DescriptorBudget::ForThisProcess());
  std::atomic<std::uint64_t> bytes{0};
  // A stop source of the test's own rather than std::jthread's: GCC 12 under AddressSanitizer
  // sees jthread's inlined one as used uninitialized.
  std::stop_source stop_reader;
  std::thread thread;
  md5tool::SerialReader<Task> serial(window, descriptors, bytes, [&] {
    thread = std::thread([&] { serial.Run(stop_reader.get_token()); });
    return true;
  });
  window.MakeSlot(0);
  md5tool::Numbered<Task> later{1, {Reads::File, md5tool::NameFromPath(second)}};
  md5tool::Numbered<Task> sooner{0, {Reads::File, md5tool::NameFromPath(first)}};
  ASSERT_TRUE(serial.Push(later));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader could take it now
  ASSERT_TRUE(serial.Push(sooner));
  window.End(2);
  std::vector<Result<Task>> results, batch;
  const std::stop_source never;
  while (window.Collect(batch, never.get_token(), [] {})) {
    serial.Collected(window.Collected());
    for (auto& result : batch) results.push_back(std::move(result));
    batch.clear();
  }
  stop_reader.request_stop();
  serial.Wake();
  thread.join();
  writer.join();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].outcome.Sum(), md5digest::DigestBytes(std::string_view("one")));
  EXPECT_EQ(results[1].outcome.Sum(), md5digest::DigestBytes(std::string_view("two")));
}
#endif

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

// prefix and a number, as a file's name (GCC 12 warns of "x" + std::string).
std::string Numbered(const char* prefix, int n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

// What a walk gives, step by step: the name, whether it is a regular file, the error.
using Step = std::tuple<std::string, bool, std::error_code>;

std::vector<Step> Steps(const std::string& root, md5tool::DirectoryWalk::Plan plan) {
  std::vector<Step> steps;
  md5tool::DirectoryWalk walk(root, plan);
  std::string name;
  bool regular = false;
  for (std::error_code error; walk.Next(name, regular, error);)
    steps.emplace_back(name, regular, error);
  return steps;
}

// The plans listing ahead: every lister count, started at the first subdirectory and later,
// when the directories left to list are on several levels of the stack.
const md5tool::DirectoryWalk::Plan kAheadPlans[] = {{1, 1}, {2, 1}, {3, 1}, {2, 4}, {3, 25}};
// The walk's thread alone: the oracle for listing ahead.
constexpr md5tool::DirectoryWalk::Plan kInline{0, 0};

class WalkAhead : public TempDir {
 protected:
  void Files(const std::filesystem::path& dir, int count) {
    std::filesystem::create_directories(dir_ / dir);
    for (int i = 0; i < count; ++i) Write((dir / (Numbered("f", i))).string(), {1});
  }

  // The same steps with every plan as with none; how many.
  std::size_t ExpectSameOrder(const std::string& root) {
    const auto oracle = Steps(root, kInline);
    for (const auto& plan : kAheadPlans) {
      SCOPED_TRACE(testing::Message() << plan.listers << " listers from " << plan.start_at);
      const auto ahead = Steps(root, plan);
      EXPECT_EQ(ahead, oracle);
    }
    return oracle.size();
  }
};

TEST_F(WalkAhead, SameOrderAsListingInlineForWideAndDeepTrees) {
  struct Tree {
    const char* what;
    std::function<void()> make;
    std::size_t steps;
  };
  const std::vector<Tree> trees = {
      {"empty", [] {}, 0},
      {"files only", [&] { Files("", 40); }, 40},
      {"wide: 60 folders, subfolders first and last",
       [&] {
         for (int d = 0; d < 60; ++d) Files(Numbered("w", d), d % 7);
         Files("w3/a", 5);
         Files("w3/z/y", 2);
         Files("w59/0", 1);
         std::filesystem::create_directories(dir_ / "w10/empty/empty");
       },
       0},
      {"deep: 80 levels, a folder and files beside each",
       [&] {
         std::filesystem::path deep;
         for (int level = 0; level < 80; ++level) {
           deep /= "d";
           Files(deep, level % 3);
           Files(deep.parent_path() / (Numbered("s", level)), 1);
         }
       },
       0},
      {"more folders than listings ahead, each with its own below",
       [&] {
         for (int d = 0; d < 40; ++d) {
           for (int e = 0; e < 3; ++e)
             Files(std::filesystem::path(std::to_string(d)) / std::to_string(e), 2);
         }
       },
       40 * 3 * 2},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    tree.make();
    const std::size_t steps = ExpectSameOrder(md5tool::NameFromPath(dir_));
    if (tree.steps != 0) {
      EXPECT_EQ(steps, tree.steps);
    }
  }
}

#ifndef _WIN32
// A directory whose name is too long to open (PATH_MAX), made and removed through descriptors,
// between others: reported in its place by every plan, as any error listing one is.
TEST_F(WalkAhead, ADirectoryThatCannotBeListedKeepsItsPlace) {
  Files("a", 3);
  Files("m/b", 2);
  Files("z", 3);
  const std::string part(200, 'n');
  std::vector<int> fds{::open((dir_ / "m").c_str(), O_RDONLY | O_DIRECTORY)};
  for (int level = 0; level < 24 && fds.back() >= 0; ++level) {
    ASSERT_EQ(::mkdirat(fds.back(), part.c_str(), 0755), 0);
    const int file = ::openat(fds.back(), "f", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    fds.push_back(::openat(fds.back(), part.c_str(), O_RDONLY | O_DIRECTORY));
  }
  ASSERT_GE(fds.back(), 0);
  const std::string root = md5tool::NameFromPath(dir_);
  const auto oracle = Steps(root, kInline);
  const auto failed = std::count_if(oracle.begin(), oracle.end(),
                                    [](const Step& s) { return bool(std::get<2>(s)); });
  EXPECT_EQ(failed, 1);
  ASSERT_GE(oracle.size(), 2u);
  EXPECT_EQ(std::get<0>(oracle.back()), root + "/z/f2");
  ExpectSameOrder(root);
  for (std::size_t level = fds.size() - 1; level-- > 0;) {
    ::close(fds[level + 1]);
    ::unlinkat(fds[level], (part + "/f").c_str(), 0);
    ::unlinkat(fds[level], part.c_str(), AT_REMOVEDIR);
  }
  ::close(fds[0]);
}
#endif

// A walk abandoned at any point (a sink that throws, a pool that stops) stops its listers
// and returns: the test ends rather than hangs.
TEST_F(WalkAhead, AbandonedMidWayStopsItsListers) {
  for (int d = 0; d < 50; ++d) Files(Numbered("d", d), 20);
  const std::string root = md5tool::NameFromPath(dir_);
  for (const std::size_t at : {0u, 1u, 19u, 20u, 21u, 333u, 999u}) {
    for (const auto& plan : kAheadPlans) {
      md5tool::DirectoryWalk walk(root, plan);
      std::string name;
      bool regular = false;
      std::error_code error;
      for (std::size_t i = 0; i < at; ++i) {
        ASSERT_TRUE(walk.Next(name, regular, error));
      }
    }
  }
}

}  // namespace
