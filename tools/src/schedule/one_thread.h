// One worker's work on the calling thread, with no router, serial reader or writer of its
// own: -j1 (and a run whose operands are one file) starts no thread, yet hashes its files
// together on the lanes as a worker does.
#ifndef MD5DIGEST_TOOLS_ONE_THREAD_H
#define MD5DIGEST_TOOLS_ONE_THREAD_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/pool_task.h"
#include "input/etag_input.h"
#include "input/read_input.h"
#include "schedule/descriptor_budget.h"
#include "schedule/file_lanes.h"
#include "schedule/read_at_once.h"

namespace md5tool {

namespace detail {

template <PoolTask Task, TaskSource<Task> Source, ResultSink<Task> Sink>
class OneThread {
 public:
  OneThread(Source& source, Sink& sink, std::atomic<std::uint64_t>& bytes_done)
      : source_(source),
        sink_(sink),
        bytes_(bytes_done),
        descriptors_(DescriptorBudget::ForThisProcess()),
        lanes_(bytes_done, descriptors_),
        lane_task_(lanes_.Lanes()) {}

  void Run() {
    for (;;) {
      Pull();
      if (lanes_.Used() == 0) {
        Deliver();
        if (ended_ && unopened_.empty()) break;
        continue;
      }
      lanes_.Advance([this](std::size_t lane) { Finished(lane); }, [] { return false; });
      Deliver();
    }
  }

 private:
  struct Pending {
    Result<Task> result;
    bool done = false;
  };

  // Tasks from the source while lanes are free, then opened: without waiting for a list's
  // writer while files are in hand, so that their lines go out first. All are pulled before
  // any is opened, so that a file known to be the last is read alone (see Open).
  void Pull() {
    while (!ended_ && lanes_.Used() + unopened_.size() < lanes_.Lanes() &&
           pending_.size() < kMostPending) {
      if (lanes_.Used() + unopened_.size() != 0 && source_.MayWait()) break;
      Task task;
      if (!source_.Next(task)) {
        ended_ = true;
        break;
      }
      pending_.push_back({{std::move(task), {}}});
      const std::size_t number = first_ + pending_.size() - 1;
      const Task& added = pending_.back().result.task;
      if (added.reads == Reads::Nothing) {
        pending_.back().done = true;
      } else if (added.reads == Reads::StandardInput ||
                 (added.reads == Reads::File && MayWait(added.name))) {
        // Read in its turn, once the files before it are done, as md5sum reads it; with no
        // descriptor held meanwhile, as it may wait for one (a shortage of them, all spare).
        FinishInHand();
        Deliver();
        lanes_.GiveSpareDescriptors();
        Pending& p = At(number);
        p.result.outcome = ReadInTurn(descriptors_, p.result.task, bytes_, {});
        p.done = true;
      } else {
        unopened_.push_back(number);
      }
    }
    while (!unopened_.empty() && Open()) {
    }
  }

  // Opens the first task not yet opened on a free lane; false when none is free or no
  // descriptor is.
  bool Open() {
    if (lanes_.Full()) return false;
    const std::size_t number = unopened_.front();
    Pending& p = At(number);
    // Opened at once by system calls, not by the ring's requests, which tell its size only
    // later: a file whose size decides how it is read (below), and, until there is a ring, the
    // first few on the lanes, so that a run of a file or two makes none.
    const bool sized =
        p.result.task.part_size != 0 || (lanes_.Used() < kRingAfter && !lanes_.Ringed());
    const std::optional<std::size_t> lane = lanes_.Open(p.result.task.name, sized);
    if (!lane) {
      if (lanes_.Used() != 0) return false;  // again once a file is closed
      unopened_.pop_front();
      lanes_.GiveSpareDescriptors();  // none held while it waits for one
      ReadHere(number);               // waits for a descriptor there
      return true;
    }
    unopened_.pop_front();
    const std::uint64_t size = lanes_.OpenedSize(*lane);
    // A file of parts has them hashed side by side by the library, on the lanes of the call;
    // a large file, the last and alone, is read ahead of its hashing, at a stream's speed
    // rather than a lane's (as a worker reads a file of its own). Either on the descriptor
    // the lane opened it with.
    if (MayHaveParts(p.result.task, lanes_.Opened(*lane), size) ||
        (ended_ && lanes_.Used() == 1 && unopened_.empty() && size >= kLarge)) {
      p.result.outcome = lanes_.ReadAlone(*lane, p.result.task, 1);
      p.done = true;
      return true;
    }
    lane_task_[*lane] = number;
    return true;
  }

  void ReadHere(std::size_t number) {
    Pending& p = At(number);
    p.result.outcome = ReadWholeWithin(descriptors_, p.result.task, bytes_, {});
    p.done = true;
  }

  // Every task before the last pulled done.
  void FinishInHand() {
    for (;;) {
      while (!unopened_.empty() && Open()) {
      }
      if (lanes_.Used() == 0) return;
      lanes_.Advance([this](std::size_t lane) { Finished(lane); }, [] { return false; });
    }
  }

  void Finished(std::size_t lane) {
    if (lanes_.Deferred(lane)) {  // no descriptor for it after all: opened again later
      lanes_.Take(lane);
      unopened_.push_front(*lane_task_[lane]);
      lane_task_[lane].reset();
      return;
    }
    Pending& p = At(*lane_task_[lane]);
    p.result.outcome = NoPartsChecked(p.result.task, lanes_.Take(lane));
    p.done = true;
    lane_task_[lane].reset();
  }

  // The results ready, in order, to the sink.
  void Deliver() {
    std::size_t ready = 0;
    while (ready < pending_.size() && pending_[ready].done) ++ready;
    if (ready != 0) {
      batch_.clear();
      for (std::size_t i = 0; i < ready; ++i) batch_.push_back(std::move(pending_[i].result));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(ready));
      first_ += ready;
      sink_.Deliver(std::span(batch_));
    }
    sink_.Idle();
  }

  Pending& At(std::size_t number) { return pending_[number - first_]; }

  // Results held for their turn at most: the lanes' files wait behind one that is slow.
  static constexpr std::size_t kMostPending = 4096;
  // A file this large, alone, is read ahead of its hashing.
  static constexpr std::uint64_t kLarge = 1 << 20;
  // Files on the lanes before the next is opened by the ring (where there is one).
  static constexpr std::size_t kRingAfter = 4;

  Source& source_;
  Sink& sink_;
  std::atomic<std::uint64_t>& bytes_;
  DescriptorBudget descriptors_;
  FileLanes lanes_;
  std::vector<std::optional<std::size_t>> lane_task_;  // the number of each lane's task
  std::deque<Pending> pending_;                        // from number first_ on, in order
  std::deque<std::size_t> unopened_;                   // numbers of tasks not yet on a lane
  std::vector<Result<Task>> batch_;
  std::size_t first_ = 0;
  bool ended_ = false;
};

}  // namespace detail

// The tasks read on the calling thread, in lockstep on the lanes, and delivered in order.
template <PoolTask Task, TaskSource<Task> Source, ResultSink<Task> Sink>
void DigestOnOneThread(Source& source, Sink& sink, std::atomic<std::uint64_t>& bytes_done) {
  detail::OneThread<Task, Source, Sink>(source, sink, bytes_done).Run();
}

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_ONE_THREAD_H
