// The inputs that may keep their reader waiting (standard input under any of its names, FIFOs,
// terminals, devices), read one at a time in the source's order on a thread of their own, as
// md5sum reads them, while the workers go on with the regular files around them. A named one
// is read at once and closed at its end (see ReadAtOnce) before its result is handed on; an
// ETag's parts and standard input are read as the workers read.
#ifndef MD5DIGEST_TOOLS_SERIAL_READER_H
#define MD5DIGEST_TOOLS_SERIAL_READER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>

#include "descriptor_budget.h"
#include "pool_task.h"
#include "read_at_once.h"
#include "reorder_window.h"
#include "task_queue.h"

namespace md5tool {

template <PoolTask Task>
class SerialReader {
 public:
  SerialReader(ReorderWindow<Task>& window, DescriptorBudget& descriptors,
               std::atomic<std::uint64_t>& bytes_done)
      : window_(window), descriptors_(descriptors), bytes_(bytes_done) {}

  // The task router: the next input to read, in order.
  void Push(Numbered<Task> task) {
    {
      std::lock_guard lock(mutex_);
      inputs_.push_back(std::move(task));
    }
    pushed_.notify_one();
  }
  // Nothing more will be pushed.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    pushed_.notify_one();
  }

  // Stop was requested: the reader, if it waits, sees it.
  void Wake() {
    { std::lock_guard lock(mutex_); }
    pushed_.notify_all();
  }

  // Its thread.
  void Run(const std::stop_token& stop) {
    for (;;) {
      Numbered<Task> input;
      {
        std::unique_lock lock(mutex_);
        pushed_.wait(lock, [&] { return stop.stop_requested() || closed_ || !inputs_.empty(); });
        if (stop.stop_requested()) return;
        if (inputs_.empty()) return;
        input = std::move(inputs_.front());
        inputs_.pop_front();
      }
      ReadAndPut(std::move(input), stop);
    }
  }

  // On the caller's thread, when the reader's own could not start.
  void ReadAndPut(Numbered<Task> input, const std::stop_token& stop) {
    Outcome outcome;
    if (input.item.reads == Reads::File && input.item.part_size == 0) {
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer);
      outcome = ReadWithin(descriptors_, stop, [&] {
        return ReadAtOnce(input.item.name, {buffer_.get(), kBuffer}, bytes_);
      });
    } else {
      outcome = ReadWholeWithin(descriptors_, input.item, bytes_, stop);
    }
    window_.Put(input.number, {std::move(input.item), std::move(outcome)});
  }

 private:
  ReorderWindow<Task>& window_;
  DescriptorBudget& descriptors_;
  std::atomic<std::uint64_t>& bytes_;
  std::mutex mutex_;
  std::condition_variable pushed_;
  std::deque<Numbered<Task>> inputs_;
  bool closed_ = false;
  // For ReadAtOnce: what a pipe holds, which a FIFO's writer fills between two reads.
  static constexpr std::size_t kBuffer = 64 * 1024;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_SERIAL_READER_H
