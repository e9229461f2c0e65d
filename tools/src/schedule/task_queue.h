// The numbered tasks the task router has handed out and no worker has taken yet.
#ifndef MD5DIGEST_TOOLS_TASK_QUEUE_H
#define MD5DIGEST_TOOLS_TASK_QUEUE_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "schedule/spin_then_sleep_mutex.h"

namespace md5tool {

// A task or a result with its place in the source's order.
template <typename T>
struct Numbered {
  std::size_t number = 0;
  T item;
};

// Tasks go in by batches and come out by a worker's share, one lock for each; a worker learns
// between chunks whether tasks wait without taking it.
template <typename Task>
class TaskQueue {
 public:
  // capacity: the most tasks ever queued at once (the reorder window's size bounds them).
  TaskQueue(unsigned workers, std::size_t capacity) : workers_(std::max(workers, 1u)) {
    ring_.reserve(std::max<std::size_t>(capacity, 1));
  }

  // Fewer workers started than were planned for.
  void Workers(unsigned workers) noexcept { workers_.store(std::max(workers, 1u)); }

  // Appends the batch (left empty) and wakes a worker that waits. With last, nothing more
  // will be published: a worker that takes the last tasks knows at once that they are.
  void Publish(std::vector<Numbered<Task>>& batch, bool last = false);

  // Appends to taken up to room tasks, as many as Share() gives a worker holding held tasks. With
  // wait, waits first for a task, the close or stop. False when nothing is left or stop is
  // requested.
  bool Take(std::size_t room, std::size_t held, bool wait, std::vector<Numbered<Task>>& taken,
            const std::stop_token& stop);

  // Tasks a worker took and gives back unopened (emptied): they are taken first, by whichever
  // worker comes next.
  void PutBack(std::deque<Numbered<Task>>& tasks);

  // Stop was requested: the workers that wait see it.
  void Wake() {
    { std::lock_guard lock(mutex_); }
    work_.notify_all();
  }

  // Results of tasks taken are out of the worker's hands: they no longer count to its share.
  void Returned(std::size_t n) noexcept { in_flight_.fetch_sub(n); }

  // Whether tasks wait, read without the lock (between chunks).
  bool HasTasks() const noexcept { return queued_.load(std::memory_order_relaxed) != 0; }
  // Whether the tasks queued and in flight are no more than the workers (see Share).
  bool Few() const noexcept { return Few(queued_.load() + in_flight_.load()); }
  // The workers' share of each task queued or in flight, at least 1: the threads a worker
  // with one file's parts may read them on while the others have too few tasks to keep busy.
  unsigned ThreadsEach() const noexcept {
    const std::size_t tasks = std::max<std::size_t>(queued_.load() + in_flight_.load(), 1);
    return std::max(static_cast<unsigned>(workers_.load() / tasks), 1u);
  }

 private:
  // While the tasks queued and in flight are few (Few()), one each: a file on a worker of its
  // own is read ahead of its hashing at a stream's speed, about three times a lane's. While the
  // source has more, as many as the worker has lanes free: smaller shares made -c of 20,000
  // files 1.1 times as long, on 1.3 times the processor time. Once it has no more (all the
  // operands known, say), an even share of the tasks about, at most the lanes free: the lanes run
  // the narrowest kernel that holds their files, whose lanes are the fastest, and every worker
  // hashes, so each file's latency is the least. Kept by the 64 x 16 MiB case of
  // bench/many_files.sh (AVX-512, -j8: 32 files a worker on two workers took 0.074 s, 8 on
  // each of eight 0.056 s, on 2.4 times the processor time; with AVX2 24 lanes, the two were
  // as fast).
  std::size_t Share(std::size_t queued, std::size_t in_flight, std::size_t held,
                    std::size_t room) const {
    if (Few(queued + in_flight)) return held == 0 ? 1 : 0;
    if (!closed_) return room;
    const std::size_t workers = workers_.load();
    const std::size_t fair = (queued + in_flight + workers - 1) / workers;
    return held >= fair ? 0 : std::min(room, fair - held);
  }
  std::size_t Queued() const noexcept { return count_; }

  // The queue is a ring in memory reserved for its capacity, its slots made as the first tasks
  // come: under the lock nothing is allocated, freed or moved but the tasks a batch or a share
  // has. A vector that grew and was compacted moved thousands of tasks at times, holding eight
  // workers up half a millisecond (the "20,000 files x 4 KiB, -r" case of bench/many_files.sh,
  // -j8); a std::deque freed a block in a worker's Take into the router's heap arena.
  void Append(Numbered<Task>&& task);
  Numbered<Task> TakeFirst();

  // Up to twice the workers: two rounds of files read alone take less time than one round of
  // lanes (three, as long).
  bool Few(std::size_t tasks) const noexcept { return tasks <= 2 * workers_.load(); }

  std::atomic<std::size_t> workers_;
  SpinThenSleepMutex mutex_;  // held to move a batch in or a share out
  std::condition_variable_any work_;
  std::vector<Numbered<Task>> ring_;  // the tasks queued: count_ of them from head_ on, wrapping
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::atomic<std::size_t> queued_{0};  // count_, read between chunks
  std::size_t waiting_ = 0;             // workers waiting in Take
  bool closed_ = false;                 // nothing more will be published
  // Tasks taken whose results are not back yet: each worker's hand-off writes it, away from
  // the lock's and queued_'s cache line that the others read.
  alignas(64) std::atomic<std::size_t> in_flight_{0};
};

template <typename Task>
void TaskQueue<Task>::Publish(std::vector<Numbered<Task>>& batch, bool last) {
  if (batch.empty() && !last) return;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    for (auto& task : batch) Append(std::move(task));
    queued_.store(Queued(), std::memory_order_relaxed);
    closed_ = last;
    wake = waiting_ != 0;
  }
  batch.clear();
  if (last) {
    work_.notify_all();
  } else if (wake) {
    work_.notify_one();
  }
}

template <typename Task>
void TaskQueue<Task>::PutBack(std::deque<Numbered<Task>>& tasks) {
  if (tasks.empty()) return;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    in_flight_ -= tasks.size();
    // Rare (a file's parts): the queue is laid out anew, the tasks given back first.
    std::vector<Numbered<Task>> queued;
    queued.reserve(Queued());
    while (Queued() != 0) queued.push_back(TakeFirst());
    head_ = 0;
    for (auto& task : tasks) Append(std::move(task));
    for (auto& task : queued) Append(std::move(task));
    queued_.store(Queued(), std::memory_order_relaxed);
    wake = waiting_ != 0;
  }
  tasks.clear();
  if (wake) work_.notify_all();
}

template <typename Task>
void TaskQueue<Task>::Append(Numbered<Task>&& task) {
  if (count_ == ring_.capacity()) throw std::length_error("task queue: more tasks than room");
  const std::size_t at = (head_ + count_) % ring_.capacity();
  if (at == ring_.size()) {
    ring_.push_back(std::move(task));  // within the reserve: nothing moves
  } else {
    ring_[at] = std::move(task);
  }
  ++count_;
}

template <typename Task>
Numbered<Task> TaskQueue<Task>::TakeFirst() {
  Numbered<Task> task = std::move(ring_[head_]);
  head_ = (head_ + 1) % ring_.capacity();
  --count_;
  return task;
}

template <typename Task>
bool TaskQueue<Task>::Take(std::size_t room, std::size_t held, bool wait,
                           std::vector<Numbered<Task>>& taken, const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  if (wait) {
    ++waiting_;
    work_.wait(lock, [&] { return stop.stop_requested() || closed_ || Queued() != 0; });
    --waiting_;
  }
  if (stop.stop_requested() || (wait && Queued() == 0)) return false;
  const std::size_t n = std::min(Share(Queued(), in_flight_.load(), held, room), Queued());
  for (std::size_t i = 0; i < n; ++i) taken.push_back(TakeFirst());
  in_flight_ += n;
  queued_.store(Queued(), std::memory_order_relaxed);
  // Pass the wake-up on: one published batch feeds several workers.
  const bool more = Queued() != 0 && waiting_ != 0;
  lock.unlock();
  if (more) work_.notify_one();
  return true;
}

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_TASK_QUEUE_H
