// Results waiting for their turn: the one in slot number % size is delivered once every result
// before it is.
#ifndef MD5DIGEST_TOOLS_REORDER_WINDOW_H
#define MD5DIGEST_TOOLS_REORDER_WINDOW_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/pool_task.h"
#include "schedule/task_queue.h"

namespace md5tool {

// Bounds how far the task router may run ahead of the delivery, so that memory does not grow
// with the number of tasks. Results go in by batches, under one lock each; the writer is woken
// only for the result it waits for, and the router only when it waits for room.
template <PoolTask Task>
class ReorderWindow {
 public:
  explicit ReorderWindow(std::size_t size) : size_(size) { slots_.reserve(size); }

  // Whether the task numbered so may be handed out without waiting.
  bool HasRoom(std::size_t number) const noexcept {
    return number < consumed_.load(std::memory_order_acquire) + size_;
  }

  // Makes the slot for the task numbered so, which has room, before the task is handed out.
  // The slots are made as the first tasks come rather than all at once: at -j8 they are about
  // a MB, which the caller's thread took half a millisecond to write before any thread started;
  // the memory reserved for them is not touched until then. Kept by bench/many_files.sh's
  // "20,000 files x 4 KiB, -r" at -j8 against -j1.
  void MakeSlot(std::size_t number) {
    constexpr std::size_t kSlotsAtOnce = 256;
    if (number < slots_.size() || slots_.size() == size_) return;
    std::lock_guard lock(mutex_);
    slots_.resize(std::min(size_, number + kSlotsAtOnce));  // within the reserve: nothing moves
  }
  // Waits until it may; false on stop.
  bool WaitForRoom(std::size_t number, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    router_waiting_ = true;
    room_.wait(lock, [&] { return stop.stop_requested() || HasRoom(number); });
    router_waiting_ = false;
    return !stop.stop_requested();
  }

  void Put(std::vector<Numbered<Result<Task>>>& finished) {
    if (finished.empty()) return;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      for (auto& [number, result] : finished) {
        slots_[number % size_].emplace(std::move(result));
        wake |= number == consumed_.load(std::memory_order_relaxed);
      }
      wake &= writer_waiting_;
    }
    finished.clear();
    if (wake) ready_.notify_one();
  }
  void Put(std::size_t number, Result<Task> result) {
    std::vector<Numbered<Result<Task>>> one;
    one.push_back({number, std::move(result)});
    Put(one);
  }

  // The source had this many tasks.
  void End(std::size_t total) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      total_ = total;
      wake = writer_waiting_;
    }
    if (wake) ready_.notify_one();
  }

  // How many results the writer has collected: every one before this number.
  std::size_t Collected() const noexcept { return consumed_.load(); }

  // Stop was requested: the writer and the router, if they wait, see it.
  void Wake() {
    { std::lock_guard lock(mutex_); }
    ready_.notify_all();
    room_.notify_all();
  }

  // The writer: moves every result that is ready, in order, to batch, waiting for the next one
  // if it is not, and calling idle() every 100 ms meanwhile. False once every result is
  // delivered, or on stop.
  template <typename Idle>
  bool Collect(std::vector<Result<Task>>& batch, const std::stop_token& stop, const Idle& idle) {
    std::unique_lock lock(mutex_);
    std::size_t consumed = consumed_.load(std::memory_order_relaxed);
    const auto ready = [&] {
      return total_ == consumed || (consumed % size_ < slots_.size() && slots_[consumed % size_]);
    };
    while (!ready()) {
      writer_waiting_ = true;
      const bool woken = ready_.wait_for(lock, std::chrono::milliseconds(100),
                                         [&] { return stop.stop_requested() || ready(); });
      writer_waiting_ = false;
      if (stop.stop_requested()) return false;
      if (!woken) {
        lock.unlock();
        idle();
        lock.lock();
      }
    }
    for (std::size_t i = consumed % size_; i < slots_.size() && slots_[i]; i = ++consumed % size_) {
      batch.push_back(std::move(*slots_[i]));
      slots_[i].reset();
    }
    consumed_.store(consumed);  // sequentially consistent: see SerialReader::Run
    const bool wake = router_waiting_;
    lock.unlock();
    if (wake) room_.notify_one();
    return !batch.empty();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  const std::size_t size_;                          // slots, once all are made
  std::vector<std::optional<Result<Task>>> slots_;  // grown by MakeSlot, under the lock
  std::atomic<std::size_t> consumed_{0};  // results delivered; read by the router unlocked
  std::optional<std::size_t> total_;      // the source's tasks, once it has no more
  bool writer_waiting_ = false;
  bool router_waiting_ = false;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_REORDER_WINDOW_H
