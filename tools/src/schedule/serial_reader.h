// The inputs that may keep their reader waiting (standard input under any of its names, FIFOs,
// terminals, devices), read one at a time in the source's order on a thread of their own, as
// md5sum reads them, while the workers go on with the regular files around them. A named one
// is read at once and closed at its end (see ReadAtOnce) before its result is handed on; an
// ETag's parts and standard input are read as the workers read.
#ifndef MD5DIGEST_TOOLS_SERIAL_READER_H
#define MD5DIGEST_TOOLS_SERIAL_READER_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

#include "base/pool_task.h"
#include "schedule/descriptor_budget.h"
#include "schedule/read_at_once.h"
#include "schedule/reorder_window.h"
#include "schedule/task_queue.h"

namespace md5tool {

// The inputs come from the router (standard input) and from the workers (a name that turned
// out, when a worker came to open it, to be no regular file), so not in order. Each is read
// in its turn: once every task before it has its result, none of them can still turn out to
// be read here too, so that which read gets a writer's bytes is what it is in md5sum.
template <PoolTask Task>
class SerialReader {
 public:
  // start starts the reader's thread, once, when the first input comes; false if it cannot.
  SerialReader(ReorderWindow<Task>& window, DescriptorBudget& descriptors,
               std::atomic<std::uint64_t>& bytes_done, std::function<bool()> start)
      : window_(window), descriptors_(descriptors), bytes_(bytes_done), start_(std::move(start)) {}

  // The router or a worker: an input to read in its turn, taken from task. False, with task
  // left as it was, when the reader's thread cannot start: the caller reads it (ReadAndPut).
  bool Push(Numbered<Task>& task) {
    {
      std::lock_guard lock(mutex_);
      if (!tried_) {
        tried_ = true;
        running_ = start_();
      }
      if (!running_) return false;
      inputs_.push_back(std::move(task));
      std::push_heap(inputs_.begin(), inputs_.end(), Later);
    }
    pushed_.notify_one();
    return true;
  }

  // The writer has every result before number collected: the input it is the turn of may
  // be read. Locks only when the reader waits for that turn.
  void Collected(std::size_t collected) {
    if (collected < awaited_.load()) return;
    { std::lock_guard lock(mutex_); }
    pushed_.notify_one();
  }

  // Stop was requested: the reader, if it waits, sees it.
  void Wake() {
    { std::lock_guard lock(mutex_); }
    pushed_.notify_all();
  }

  // Its thread, until stop is requested (once every result is delivered, or on a failure).
  void Run(const std::stop_token& stop) {
    const Buffer buffer = NewBuffer();
    for (;;) {
      Numbered<Task> input;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (stop.stop_requested()) return;
          if (!inputs_.empty()) {
            // Set before the window is read, as the writer sets the window before reading
            // this: one of the two sees the other's.
            awaited_.store(inputs_.front().number);
            if (window_.Collected() >= inputs_.front().number) break;
          }
          pushed_.wait(lock);
        }
        awaited_.store(kNone);
        std::pop_heap(inputs_.begin(), inputs_.end(), Later);
        input = std::move(inputs_.back());
        inputs_.pop_back();
      }
      Read(std::move(input), stop, {buffer.get(), kBuffer});
    }
  }

  // On the caller's thread (the router's or a worker's, several at once), when the reader's
  // could not start.
  void ReadAndPut(Numbered<Task> input, const std::stop_token& stop) {
    Read(std::move(input), stop, {});
  }

 private:
  // Reused from one input to the next: what a pipe holds, which a FIFO's writer fills between
  // two reads.
  static constexpr std::size_t kBuffer = 64 * 1024;
  using Buffer = std::unique_ptr<std::uint8_t[]>;
  static Buffer NewBuffer() { return std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer); }

  void Read(Numbered<Task> input, const std::stop_token& stop, std::span<std::uint8_t> buffer) {
    Outcome outcome = ReadInTurn(descriptors_, input.item, bytes_, stop, buffer);
    window_.Put(input.number, {std::move(input.item), std::move(outcome)});
  }

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  static bool Later(const Numbered<Task>& a, const Numbered<Task>& b) {
    return a.number > b.number;
  }

  ReorderWindow<Task>& window_;
  DescriptorBudget& descriptors_;
  std::atomic<std::uint64_t>& bytes_;
  std::function<bool()> start_;
  std::mutex mutex_;
  std::condition_variable pushed_;
  std::vector<Numbered<Task>> inputs_;       // a heap, the first in the source's order on top
  std::atomic<std::size_t> awaited_{kNone};  // the number of the input waiting for its turn
  bool tried_ = false;                       // to start the thread
  bool running_ = false;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_SERIAL_READER_H
