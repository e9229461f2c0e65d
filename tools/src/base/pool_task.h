// What the scheduler hands around: a task (what to read), the outcome of reading it, and the
// two ends that plug into it, a task source and a result sink.
#ifndef MD5DIGEST_TOOLS_POOL_TASK_H
#define MD5DIGEST_TOOLS_POOL_TASK_H

#include <md5digest/hasher.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace md5tool {

// What a task asks to be read.
enum class Reads {
  Nothing,        // nothing: the task only keeps its place in the order (a message, say)
  File,           // the file the task names
  RegularFile,    // the same, known to be a regular file (from a directory listing)
  StandardInput,  // whatever is left of it: the second "-" finds it at its end
};

// What the modes' tasks have in common; each mode adds what it reports.
struct InputTask {
  Reads reads = Reads::Nothing;
  std::string name;  // the file's name as given; for Reads::Nothing whatever the mode keeps there
  // How the file is digested: 0 for its MD5, otherwise for its S3 ETag in parts of this many
  // bytes (before doubling; see md5digest::DigestParts).
  std::uint64_t part_size = 0;
  // With part_size: a file smaller than this is uploaded whole, its ETag its MD5.
  std::uint64_t threshold = 0;
};

template <typename T>
concept PoolTask =
    std::derived_from<T, InputTask> && std::movable<T> && std::default_initializable<T>;

// What reading a task's input gave: nothing (the task reads nothing), the digest and size of
// its bytes, or the error that stopped the reading.
class Outcome {
 public:
  Outcome() = default;  // nothing was read
  // parts: an ETag's number of parts, its sum the MD5 of the parts' MD5s; 0 for an MD5 (or
  // the ETag of an object uploaded whole, which is its MD5).
  static Outcome Success(const md5digest::Digest& sum, std::uint64_t size, std::size_t parts = 0) {
    Outcome o;
    o.state_ = State::Digested;
    o.sum_ = sum;
    o.size_ = size;
    o.parts_ = parts;
    return o;
  }
  // words: what the message says in place of the error's own text, if anything.
  static Outcome Failure(std::error_code error, std::string words = {}) {
    Outcome o;
    o.state_ = State::Failed;
    o.error_ = error;
    o.words_ = std::move(words);
    return o;
  }

  bool Digested() const noexcept { return state_ == State::Digested; }
  bool Failed() const noexcept { return state_ == State::Failed; }
  const md5digest::Digest& Sum() const noexcept { return sum_; }  // when Digested()
  std::uint64_t Size() const noexcept { return size_; }           // bytes read, when Digested()
  std::size_t Parts() const noexcept { return parts_; }           // an ETag's, when Digested()
  std::error_code Error() const noexcept { return error_; }       // when Failed()
  // What a message says of the failure: the error's text, or the words given for it.
  std::string Message() const { return words_.empty() ? error_.message() : words_; }

 private:
  enum class State { NotRead, Digested, Failed } state_ = State::NotRead;
  md5digest::Digest sum_{};
  std::uint64_t size_ = 0;
  std::size_t parts_ = 0;
  std::error_code error_;
  std::string words_;
};

template <PoolTask Task>
struct Result {
  Task task;
  Outcome outcome;
};

// Where the tasks come from, in order: Next fills in a default task, or returns false when there
// are no more; it may block (a list that arrives slowly). MayWait says whether the next Next
// may block, so that the tasks pulled so far are handed out first.
template <typename S, typename Task>
concept TaskSource = requires(S& s, Task& task) {
  { s.Next(task) } -> std::same_as<bool>;
  { s.MayWait() } -> std::same_as<bool>;
};

// Where the results go, in the source's order: Deliver takes every result that is ready, as
// soon as it is; Idle is called after each delivery and at least every 100 ms between.
template <typename K, typename Task>
concept ResultSink = requires(K& k, std::span<Result<Task>> batch) {
  k.Deliver(batch);
  k.Idle();
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_POOL_TASK_H
