// A worker: takes tasks from the queue for its free lanes, reads and hashes them together, and
// puts the results of each round into the reorder window.
#ifndef MD5DIGEST_TOOLS_POOL_WORKER_H
#define MD5DIGEST_TOOLS_POOL_WORKER_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stop_token>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "base/pool_task.h"
#include "input/etag_input.h"
#include "input/read_input.h"
#include "schedule/descriptor_budget.h"
#include "schedule/file_lanes.h"
#include "schedule/reorder_window.h"
#include "schedule/serial_reader.h"
#include "schedule/task_queue.h"

namespace md5tool {

template <PoolTask Task>
class Worker {
 public:
  Worker(TaskQueue<Task>& queue, ReorderWindow<Task>& window, SerialReader<Task>& serial,
         DescriptorBudget& descriptors, std::atomic<std::uint64_t>& bytes_done)
      : queue_(queue),
        window_(window),
        serial_(serial),
        descriptors_(descriptors),
        bytes_(bytes_done),
        lanes_(bytes_done, descriptors),
        held_(lanes_.Lanes()) {}

  // Its thread, until the queue has nothing left or stop is requested.
  void Run(const std::stop_token& stop) {
    OwnDescriptorTable();
    const std::function<bool()> refill = [this] { return queue_.HasTasks(); };
    while (Take(stop)) {
      Open(stop);
      lanes_.Advance([this](std::size_t lane) { Finished(lane); }, refill);
      if (HandOffNow()) HandOff();
      if (lanes_.Used() == 0 && !unopened_.empty()) {
        lanes_.GiveSpareDescriptors();
        descriptors_.Wait(stop);
      }
    }
    HandOff();
    lanes_.StopRing();
  }

 private:
  // Linux: a descriptor table of the worker's own (a copy of the process's), so that opening
  // and closing its files does not contend for the lock of the table every thread shares, nor
  // count references on each read. The files it opens are its own anyway. Kept by the
  // 20,000-file cases of bench/many_files.sh (0.78 -> 0.67 of xargs at -j8).
  // ThreadSanitizer knows one table a process: it would take a number reused in another
  // table for a race.
  static void OwnDescriptorTable() noexcept {
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
    ::unshare(CLONE_FILES);  // on failure the shared table serves as well, if slower
#endif
  }

  // Tasks for the lanes that are free; waits for them only with nothing in hand. False when
  // nothing is left or stop is requested. With files in hand and none queued, the queue's lock
  // is not taken: workers asking it each round for tasks not there yet contended for it with
  // the router (bench/many_files.sh's 100,000-file -r case).
  bool Take(const std::stop_token& stop);

  // With files in hand, the queue is asked for more once half the lanes are free, not each
  // time one is: a lock a file taken by eight workers together put them to sleep on it
  // (bench/many_files.sh's 100,000-file -r case, -j8). Half, as the lanes the ring holds
  // until their next files' opens can go together (FileLanes::HoldFinished).
  static std::size_t RefillAt(std::size_t capacity) {
    return std::max<std::size_t>(capacity / 2, 1);
  }

  // Opens the tasks taken on free lanes, as long as descriptors are free.
  void Open(const std::stop_token& stop);

  // Whether the task names a file that may keep its reader waiting (a FIFO, a terminal, a
  // device): the serial reader reads it in its turn. Asked here, on the workers, rather than
  // of each name by the router, whose thread it held up (-c of 20,000 files stopped scaling at
  // -j4). A name from a directory's listing is known to be a regular file.
  static bool ReadsSerially(const Task& task) {
    return task.reads == Reads::File && MayWait(task.name);
  }
  void HandToSerialReader(Numbered<Task> task, const std::stop_token& stop) {
    queue_.Returned(1);
    if (serial_.Push(task)) return;
    HandOff();  // read here, as the serial reader's thread could not start
    serial_.ReadAndPut(std::move(task), stop);
  }

  // Whether the file just opened on lane is large and the worker's only one, with no more
  // tasks about than workers: it is read ahead of its hashing on a thread of its own, at a
  // stream's speed, rather than hashed on one lane, a chunk read then a chunk hashed, at a
  // lane's. Kept by bench/many_files.sh's "one 1 GiB file".
  bool ReadsAheadAlone(std::size_t lane) {
    constexpr std::uint64_t kLarge = 1 << 20;
    return lanes_.Used() == 1 && unopened_.empty() && lanes_.OpenedSize(lane) >= kLarge &&
           queue_.Few();
  }

  // Whether the task asks for an ETag and its file, just opened on lane, may have parts
  // (MayHaveParts): they are hashed side by side by the library, on the lanes of the call.
  // Kept by the tool tests of --etag at part and threshold boundaries and of /proc files.
  bool HasParts(const Task& task, std::size_t lane) const {
    return MayHaveParts(task, lanes_.Opened(lane), lanes_.OpenedSize(lane));
  }

  // The results go to the window by batches, not each round, so that the writer wakes and
  // writes once for many; but at once when the worker is to wait (no lane in use), and before
  // a result has waited a millisecond, so that each line still goes out about as soon as it
  // is known. Kept by bench/many_files.sh's -j1 -c against md5sum (two wake-ups an entry
  // before), and the tool tests of lines that go out while a FIFO or a list holds the rest up.
  bool HandOffNow() const {
    constexpr std::size_t kBatch = 32;
    constexpr auto kLongest = std::chrono::milliseconds(1);
    return !finished_.empty() && (finished_.size() >= kBatch || lanes_.Used() == 0 ||
                                  std::chrono::steady_clock::now() - first_finished_ >= kLongest);
  }

  void HandOff() {
    if (finished_.empty()) return;
    queue_.Returned(finished_.size());
    window_.Put(finished_);
  }

  void Finished(std::size_t lane) {
    if (lanes_.Deferred(lane)) {  // no descriptor for it after all: opened again later
      lanes_.Take(lane);
      unopened_.push_front(std::move(*held_[lane]));
    } else {
      Outcome outcome = NoPartsChecked(held_[lane]->item, lanes_.Take(lane));
      Finished(std::move(*held_[lane]), std::move(outcome));
    }
    held_[lane].reset();
  }
  void Finished(Numbered<Task> task, Outcome outcome) {
    if (finished_.empty()) first_finished_ = std::chrono::steady_clock::now();
    finished_.push_back({task.number, {std::move(task.item), std::move(outcome)}});
  }

  TaskQueue<Task>& queue_;
  ReorderWindow<Task>& window_;
  SerialReader<Task>& serial_;
  DescriptorBudget& descriptors_;
  std::atomic<std::uint64_t>& bytes_;
  FileLanes lanes_;
  std::vector<std::optional<Numbered<Task>>> held_;  // the task of each lane's file
  std::vector<Numbered<Task>> taken_;                // this round's, kept for its memory
  std::deque<Numbered<Task>> unopened_;              // taken, waiting for a lane or a descriptor
  bool one_at_a_time_ = false;                       // a file's parts were read: see Open
  std::vector<Numbered<Result<Task>>> finished_;     // results not handed off yet
  std::chrono::steady_clock::time_point first_finished_;  // when the first of them was
};

template <PoolTask Task>
bool Worker<Task>::Take(const std::stop_token& stop) {
  const std::size_t capacity = one_at_a_time_ ? 1 : lanes_.Lanes();
  const std::size_t in_hand = lanes_.Used() + unopened_.size();
  if (in_hand != 0 && (capacity - in_hand < RefillAt(capacity) || !queue_.HasTasks())) {
    return !stop.stop_requested();
  }
  taken_.clear();
  if (in_hand == 0) lanes_.GiveSpareDescriptors();  // it may wait: another may need them
  if (!queue_.Take(capacity - in_hand, in_hand, in_hand == 0, taken_, stop)) return false;
  for (auto& task : taken_) unopened_.push_back(std::move(task));
  return true;
}

template <PoolTask Task>
void Worker<Task>::Open(const std::stop_token& stop) {
  while (!unopened_.empty() && !lanes_.Full()) {
    if (ReadsSerially(unopened_.front().item)) {
      Numbered<Task> task = std::move(unopened_.front());
      unopened_.pop_front();
      HandToSerialReader(std::move(task), stop);
      continue;
    }
    // Whether its size decides how it is read (below): then known at once, not opened by the
    // ring's requests, which tell it only later.
    const bool sized = unopened_.front().item.part_size != 0 ||
                       (lanes_.Used() == 0 && unopened_.size() == 1 && queue_.Few());
    const std::optional<std::size_t> lane = lanes_.Open(unopened_.front().item.name, sized);
    if (!lane) return;  // no descriptor: again once a file is closed
    Numbered<Task> task = std::move(unopened_.front());
    unopened_.pop_front();
    if (HasParts(task.item, *lane)) {
      // A file with parts takes a file's time on every lane: the tasks held meanwhile go
      // back to the queue for workers that have none, and this one takes a task at a time.
      // Kept by the 64 x 16 MiB --etag case of bench/beyond_md5sum.sh (24 tasks a worker left
      // five workers idle: 0.6 s against 0.3).
      const bool large = lanes_.OpenedSize(*lane) != 0;
      if (large) {
        one_at_a_time_ = true;
        queue_.PutBack(unopened_);
      }
      HandOff();  // nothing waits for the file read alone
      // While other workers have nothing to do, the parts are read on as many threads more.
      const unsigned threads = large && unopened_.empty() ? queue_.ThreadsEach() : 1;
      Outcome outcome = lanes_.ReadAlone(*lane, task.item, threads);
      Finished(std::move(task), std::move(outcome));
      continue;
    }
    if (ReadsAheadAlone(*lane)) {
      HandOff();  // nothing waits for the file read alone
      Outcome outcome = lanes_.ReadAlone(*lane, task.item, 1);
      Finished(std::move(task), std::move(outcome));
      continue;
    }
    held_[*lane].emplace(std::move(task));
  }
}

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_POOL_WORKER_H
