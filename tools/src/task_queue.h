// The numbered tasks the task router has handed out and no worker has taken yet.
#ifndef MD5DIGEST_TOOLS_TASK_QUEUE_H
#define MD5DIGEST_TOOLS_TASK_QUEUE_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <iterator>
#include <mutex>
#include <stop_token>
#include <vector>

#include "brief_mutex.h"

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
  explicit TaskQueue(unsigned workers) : workers_(std::max(workers, 1u)) {}

  // Fewer workers started than were planned for.
  void Workers(unsigned workers) noexcept { workers_.store(std::max(workers, 1u)); }

  // Appends the batch (left empty) and wakes a worker that waits. With last, nothing more
  // will be published: a worker that takes the last tasks knows at once that they are.
  void Publish(std::vector<Numbered<Task>>& batch, bool last = false) {
    if (batch.empty() && !last) return;
    bool wake;
    {
      std::lock_guard lock(mutex_);
      Compact();
      std::move(batch.begin(), batch.end(), std::back_inserter(queue_));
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

  // Appends to taken up to room tasks, as many as Share() gives a worker holding held tasks. With
  // wait, waits first for a task, the close or stop. False when nothing is left or stop is
  // requested.
  bool Take(std::size_t room, std::size_t held, bool wait, std::vector<Numbered<Task>>& taken,
            const std::stop_token& stop);

  // Tasks a worker took and gives back unopened (emptied): they are taken first, by whichever
  // worker comes next.
  void PutBack(std::deque<Numbered<Task>>& tasks) {
    if (tasks.empty()) return;
    bool wake;
    {
      std::lock_guard lock(mutex_);
      in_flight_ -= tasks.size();
      queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(head_),
                    std::make_move_iterator(tasks.begin()), std::make_move_iterator(tasks.end()));
      queued_.store(Queued(), std::memory_order_relaxed);
      wake = waiting_ != 0;
    }
    tasks.clear();
    if (wake) work_.notify_all();
  }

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
  std::size_t Queued() const noexcept { return queue_.size() - head_; }
  // Drops the tasks taken from the front, in place: once the queue has grown, publishing and
  // taking allocate and free nothing. A std::deque freed a block in a worker's Take, under the
  // lock, into the router's heap arena and its lock.
  void Compact() {
    if (head_ == 0 || 2 * head_ < queue_.size()) return;
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }

  // Up to twice the workers: two rounds of files read alone take less time than one round of
  // lanes (three, as long).
  bool Few(std::size_t tasks) const noexcept { return tasks <= 2 * workers_.load(); }

  std::atomic<std::size_t> workers_;
  BriefMutex mutex_;  // held to move a batch in or a share out
  std::condition_variable_any work_;
  std::vector<Numbered<Task>> queue_;      // the tasks queued, from head_ on
  std::size_t head_ = 0;                   // tasks at the front already taken
  std::atomic<std::size_t> queued_{0};     // the queue's size, read between chunks
  std::atomic<std::size_t> in_flight_{0};  // tasks taken whose results are not back yet
  std::size_t waiting_ = 0;                // workers waiting in Take
  bool closed_ = false;                    // nothing more will be published
};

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
  const auto first = queue_.begin() + static_cast<std::ptrdiff_t>(head_);
  std::move(first, first + static_cast<std::ptrdiff_t>(n), std::back_inserter(taken));
  head_ += n;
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
