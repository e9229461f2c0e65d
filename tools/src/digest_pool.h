// Digests inputs on several threads as a producer hands them out, and gives the results back
// in the producer's order.
#ifndef MD5DIGEST_TOOLS_DIGEST_POOL_H
#define MD5DIGEST_TOOLS_DIGEST_POOL_H

#include <md5digest/file_reader.h>
#include <md5digest/hasher.h>
#include <md5digest/lanes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace md5tool {

// What a task asks a worker to read.
enum class Input {
  File,           // the file the task names
  RegularFile,    // the same, known to be a regular file (from a directory listing)
  StandardInput,  // whatever is left of it: the second "-" finds it at its end
  Nothing,        // nothing: the task only keeps its place in the order (a message, say)
};

struct Outcome {
  bool ok = false;
  md5digest::Digest digest{};  // the MD5, or the ETag's digits
  std::uint64_t size = 0;      // bytes read
  std::size_t parts = 0;       // an ETag's number of parts; 0 for an object uploaded whole
  std::error_code error;       // when !ok
};

// A task says what to read; the modes add what they report with it.
template <typename T>
concept PoolTask = std::movable<T> && std::default_initializable<T> && requires(const T& t) {
  { t.input } -> std::convertible_to<Input>;
  { t.name } -> std::convertible_to<std::string>;
};

// How a task's file is digested: 0 for its MD5, otherwise its S3 ETag for parts of this many
// bytes (a task type without part_size always asks for the MD5).
template <typename Task>
std::uint64_t PartSizeOf(const Task& task) {
  if constexpr (requires { task.part_size; }) {
    return task.part_size;
  } else {
    return 0;
  }
}

template <typename Task>
struct Done {
  Task task;
  Outcome outcome;
};

// Reads what the task asks for to its end, for its MD5 or (part_size != 0) its ETag. Failures
// to open or read become the outcome.
Outcome ReadAndDigest(Input input, const std::string& name, std::atomic<std::uint64_t>& bytes_done,
                      std::uint64_t part_size = 0);

// Whether reading the file may keep the reader waiting: it exists and is not a regular file (a
// FIFO, a terminal, a device). Not on Windows, whose pipes and devices have names of their own.
bool MayWait(const std::string& name);

namespace detail {

// One worker's files in flight, each on a lane of its own: read in chunks into the lane's
// buffer and hashed in lockstep with the others.
class FileLanes {
 public:
  explicit FileLanes(std::atomic<std::uint64_t>& bytes_done);

  std::size_t Lanes() const noexcept { return files_.size(); }
  bool Free(std::size_t lane) const noexcept { return !files_[lane].hashing && !files_[lane].done; }
  // Lanes with a file open or an outcome not yet taken.
  std::size_t Used() const noexcept { return used_; }

  // Opens the file on a free lane; a failure to open is the lane's outcome at once.
  void Open(std::size_t lane, const std::string& name);
  // The size the lane's open file had when opened; 0 if none.
  std::uint64_t OpenedSize(std::size_t lane) const;
  // Closes the lane's file unread: the lane is free.
  void Close(std::size_t lane);

  // Reads and hashes until at least one lane has its outcome (returns at once if one has), or,
  // given queued, until a lane is free and queued is not 0 after a chunk; done(lane) is then
  // called for each lane with its outcome, which Take()s it. Nothing to do when no lane is
  // used.
  template <typename F>
  void Advance(const F& done, const std::atomic<std::size_t>* queued = nullptr) {
    Step(queued);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].done) done(i);
    }
  }
  // The lane's outcome; the lane is free.
  Outcome Take(std::size_t lane);

 private:
  struct File {
    std::optional<md5digest::FileReader> reader;  // until the file's end is confirmed
    bool hashing = false;                         // the lane has the file's message
    bool done = false;                            // the outcome waits to be taken
    Outcome outcome;
  };
  void Step(const std::atomic<std::size_t>* queued);
  void Fill(std::size_t lane);
  void Fail(std::size_t lane, std::error_code error);

  md5digest::LaneSet set_;
  std::vector<File> files_;
  std::vector<std::uint8_t> buffers_;  // a chunk for each lane
  std::atomic<std::uint64_t>& bytes_;
  std::size_t used_ = 0;
};

// The shared state of one DigestInOrder call. A producer thread pulls tasks, numbers them and
// queues them for the workers; each result waits in slot number % window until the writer
// takes it. The queue and the slots have locks of their own, so that handing tasks out and
// handing results back do not wait for each other.
template <PoolTask Task>
class InOrder {
 public:
  using Source = std::function<bool(Task&)>;
  using Deliver = std::function<void(std::span<Done<Task>>)>;

  InOrder(unsigned jobs, const Source& next, std::atomic<std::uint64_t>& bytes_done)
      : jobs_(jobs),
        window_(64 * std::size_t{jobs} + 16),
        slots_(window_),
        next_(next),
        bytes_(bytes_done) {}

  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;

  // Also on the way out of an exception: no thread is left running.
  ~InOrder() { StopAndJoin(); }

  // The workers (as many as can start, up to jobs), then the producer. False, with no thread
  // left running, when not even one worker and the producer can start.
  bool Start(unsigned jobs) {
    threads_.reserve(jobs + 1);
    try {
      while (threads_.size() < jobs) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for (a thread limit, or no memory for a stack): go on with
      // those that started.
    }
    try {
      if (!threads_.empty()) {
        threads_.emplace_back([this] { Produce(); });
        return true;
      }
    } catch (const std::system_error&) {
    }
    StopAndJoin();
    return false;
  }

  // The writer: hands every result that is ready to deliver at once, in order.
  void Write(const Deliver& deliver, const std::function<void()>& idle) {
    std::vector<Done<Task>> batch;
    for (;;) {
      {
        std::unique_lock lock(results_mutex_);
        while (!failure_ && !slots_[consumed_ % window_] && !(ended_ && consumed_ == total_)) {
          if (ready_.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout) {
            lock.unlock();
            idle();
            lock.lock();
          }
        }
        if (failure_) std::rethrow_exception(failure_);
        std::size_t consumed = consumed_;
        for (; slots_[consumed % window_]; ++consumed) {
          batch.push_back(std::move(*slots_[consumed % window_]));
          slots_[consumed % window_].reset();
        }
        consumed_ = consumed;
      }
      if (batch.empty()) return;  // every task is delivered
      room_.notify_one();         // only the producer waits for room
      deliver(batch);
      batch.clear();
      idle();
    }
  }

  // The calling thread alone, when no thread could start.
  void WriteAlone(const Deliver& deliver, const std::function<void()>& idle) {
    for (Done<Task> done; next_(done.task); done = {}) {
      done.outcome = ReadAndDigest(done.task.input, done.task.name, bytes_, PartSizeOf(done.task));
      deliver(std::span(&done, 1));
      idle();
    }
  }

 private:
  // Pulling may block (a list that arrives slowly) without holding anyone up: the workers
  // and the writer go on with what they have.
  void Produce() {
    Guarded([this] {
      for (std::size_t number = 0;; ++number) {
        if (number >= consumed_ + window_) {
          std::unique_lock lock(results_mutex_);
          room_.wait(lock, [&] { return stopped_ || number < consumed_ + window_; });
        }
        if (stopped_) return;
        Task task;
        if (!next_(task)) {
          End(number);
          return;
        }
        if (task.input == Input::StandardInput) {
          // Read here, so that each task naming standard input reads it in turn.
          Outcome outcome = ReadAndDigest(task.input, task.name, bytes_, PartSizeOf(task));
          Store(number, std::move(task), std::move(outcome));
          continue;
        }
        {
          std::lock_guard lock(queue_mutex_);
          queue_.emplace_back(number, std::move(task));
          queued_.store(queue_.size(), std::memory_order_relaxed);
        }
        work_.notify_one();
      }
    });
  }

  void End(std::size_t total) {
    {
      std::lock_guard lock(results_mutex_);
      ended_ = true;
      total_ = total;
    }
    ready_.notify_one();
    {
      std::lock_guard lock(queue_mutex_);
      closed_ = true;
    }
    work_.notify_all();
  }

  // Each worker keeps its lanes busy with several files at once, taking tasks as lanes come
  // free, and hands back the results of each round together.
  void Work() {
    Guarded([this] {
      FileLanes lanes(bytes_);
      std::vector<std::optional<std::pair<std::size_t, Task>>> held(lanes.Lanes());
      std::vector<std::pair<std::size_t, Task>> taken;
      std::vector<std::pair<std::size_t, Done<Task>>> finished;
      const auto collect = [&](std::size_t lane) {
        auto& [number, task] = *held[lane];
        finished.emplace_back(number, Done<Task>{std::move(task), lanes.Take(lane)});
        held[lane].reset();
      };
      // Reads the file on this thread alone, once the results held are out.
      const auto alone = [&](std::pair<std::size_t, Task>& item) {
        while (lanes.Used() != 0) lanes.Advance(collect);
        Store(finished);
        Outcome outcome =
            ReadAndDigest(Input::File, item.second.name, bytes_, PartSizeOf(item.second));
        finished.emplace_back(item.first, Done<Task>{std::move(item.second), std::move(outcome)});
      };
      while (Take(lanes, taken)) {
        for (auto& item : taken) {
          const Input input = item.second.input;
          if (input != Input::File && input != Input::RegularFile) {
            finished.emplace_back(item.first, Done<Task>{std::move(item.second), {}});
            continue;
          }
          // A FIFO or a device may keep the thread waiting for its bytes (for ever, even): the
          // other lanes' results must not wait with it.
          if (input == Input::File && MayWait(item.second.name)) {
            alone(item);
            continue;
          }
          std::size_t lane = 0;
          while (!lanes.Free(lane)) ++lane;
          lanes.Open(lane, item.second.name);
          // A file of a part or more has parts to hash side by side; a smaller one's ETag is
          // its MD5, as the lanes give it.
          if (const std::uint64_t part = PartSizeOf(item.second);
              part != 0 && lanes.OpenedSize(lane) >= part) {
            lanes.Close(lane);
            alone(item);
            continue;
          }
          if (lanes.Used() == 1 && taken.size() == 1 && lanes.OpenedSize(lane) >= kAlone &&
              Alone()) {
            // The last file left: read ahead of the hashing, on a thread of its own.
            lanes.Close(lane);
            alone(item);
            continue;
          }
          held[lane].emplace(std::move(item));
        }
        taken.clear();
        lanes.Advance(collect, &queued_);
        Store(finished);
      }
    });
  }

  // Tasks for the free lanes, up to this worker's share of the files queued and in flight, so
  // that they spread over the workers (the first to wake would otherwise fill all its lanes
  // while others have none). Waits only when the worker has nothing in flight; false when it
  // is to stop, or nothing is left.
  bool Take(const FileLanes& lanes, std::vector<std::pair<std::size_t, Task>>& taken) {
    std::unique_lock lock(queue_mutex_);
    if (lanes.Used() == 0) {
      work_.wait(lock, [&] { return stopped_ || closed_ || !queue_.empty(); });
      if (queue_.empty()) return false;
    }
    if (stopped_) return false;
    const std::size_t share = (queue_.size() + in_flight_ + jobs_ - 1) / jobs_;
    std::size_t n = std::max<std::size_t>(share, 1);
    n = std::min(n > lanes.Used() ? n - lanes.Used() : 0, lanes.Lanes() - lanes.Used());
    for (; n != 0 && !queue_.empty(); --n) {
      taken.push_back(std::move(queue_.front()));
      queue_.pop_front();
      ++in_flight_;
    }
    queued_.store(queue_.size(), std::memory_order_relaxed);
    return true;
  }

  // Whether the queue is empty and will stay so. The producer may be about to say so: wait
  // for it a moment.
  bool Alone() {
    std::unique_lock lock(queue_mutex_);
    work_.wait_for(lock, std::chrono::milliseconds(2),
                   [&] { return stopped_ || closed_ || !queue_.empty(); });
    // A task queued meanwhile may have woken this thread in another worker's place.
    if (!queue_.empty()) work_.notify_one();
    return closed_ && queue_.empty();
  }

  // Wakes the writer only for the result it waits for: the others wait their turn anyway.
  void Store(std::size_t number, Task task, Outcome outcome) {
    bool due;
    {
      std::lock_guard lock(results_mutex_);
      slots_[number % window_].emplace(Done<Task>{std::move(task), std::move(outcome)});
      due = number == consumed_;
    }
    if (due) ready_.notify_one();
  }

  void Store(std::vector<std::pair<std::size_t, Done<Task>>>& finished) {
    if (finished.empty()) return;
    {
      std::lock_guard lock(queue_mutex_);
      in_flight_ -= finished.size();
    }
    bool due = false;
    {
      std::lock_guard lock(results_mutex_);
      for (auto& [number, done] : finished) {
        slots_[number % window_].emplace(std::move(done));
        due |= number == consumed_;
      }
    }
    finished.clear();
    if (due) ready_.notify_one();
  }

  // Runs a thread's loop; a failure stops every thread and is rethrown by the writer.
  template <typename Loop>
  void Guarded(const Loop& loop) {
    try {
      loop();
    } catch (...) {
      {
        std::lock_guard lock(results_mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      Stop();
    }
  }

  // stopped_ changes under each lock in turn, so that no waiter misses it.
  void Stop() {
    {
      std::lock_guard lock(queue_mutex_);
      stopped_ = true;
    }
    { std::lock_guard lock(results_mutex_); }
    work_.notify_all();
    room_.notify_all();
    ready_.notify_all();
  }

  void StopAndJoin() {
    Stop();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  // A file at least this long, with nothing else to digest, is read ahead of its hashing.
  static constexpr std::uint64_t kAlone = 1 << 20;

  const unsigned jobs_;
  const std::size_t window_;  // how far the producer may run ahead of the writer
  std::vector<std::optional<Done<Task>>> slots_;
  const Source& next_;
  std::atomic<std::uint64_t>& bytes_;
  std::atomic<bool> stopped_{false};  // the writer has left, or a thread failed

  std::mutex queue_mutex_;  // guards the queue and closed_
  std::condition_variable work_;
  std::deque<std::pair<std::size_t, Task>> queue_;  // numbered tasks no worker has taken yet
  std::atomic<std::size_t> queued_{0};              // the queue's size, for workers between chunks
  std::size_t in_flight_ = 0;                       // tasks taken whose results are not stored yet
  bool closed_ = false;                             // nothing more will be queued

  std::mutex results_mutex_;  // guards the slots and what follows
  std::condition_variable ready_, room_;
  std::atomic<std::size_t> consumed_{0};  // results delivered; read by the producer unlocked
  bool ended_ = false;                    // the source has no more tasks:
  std::size_t total_ = 0;                 // this many
  std::exception_ptr failure_;

  std::vector<std::thread> threads_;
};

}  // namespace detail

// Pulls tasks from next() (which fills in a default task, or returns false when there are no
// more) on a thread of its own, digests them on up to `jobs` worker threads, and hands them
// with their outcomes to deliver() on the calling thread in the order next() gave them: each
// time, every result that is ready, as soon as it is. next() may block; tasks that read
// standard input are read in turn, in order. At most a bounded number of tasks are in flight,
// so memory does not grow with their number. idle() is called on the calling thread after
// each delivery and at least every 100 ms while it waits; bytes_done counts the bytes read.
// An exception from next() or deliver() ends the call once every thread has stopped. When no
// thread can start, the calling thread does the work alone.
template <PoolTask Task>
void DigestInOrder(unsigned jobs, std::atomic<std::uint64_t>& bytes_done,
                   const std::function<bool(Task&)>& next,
                   const std::function<void(std::span<Done<Task>>)>& deliver,
                   const std::function<void()>& idle) {
  detail::InOrder<Task> pool(std::max(jobs, 1u), next, bytes_done);
  if (pool.Start(std::max(jobs, 1u))) {
    pool.Write(deliver, idle);
  } else {
    pool.WriteAlone(deliver, idle);
  }
}

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DIGEST_POOL_H
