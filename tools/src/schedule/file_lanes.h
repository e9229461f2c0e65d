// One worker's files in flight, each on a lane of its own: read in chunks into the lane's
// buffer and hashed in lockstep with the others. The reads are the thread's own system calls,
// or, where the kernel takes it, requests of the worker's io_uring (LaneRing), made for all the
// lanes at once.
#ifndef MD5DIGEST_TOOLS_FILE_LANES_H
#define MD5DIGEST_TOOLS_FILE_LANES_H

#include <md5digest/file_reader.h>
#include <md5digest/hasher.h>
#include <md5digest/lanes.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/pool_task.h"
#include "schedule/descriptor_budget.h"
#include "schedule/lane_ring.h"

namespace md5tool {

class FileLanes {
 public:
  // bytes_done counts the bytes read; each open file holds one of descriptors.
  FileLanes(std::atomic<std::uint64_t>& bytes_done, DescriptorBudget& descriptors);

  std::size_t Lanes() const noexcept { return files_.size(); }
  // Lanes with a file open or an outcome not yet taken.
  std::size_t Used() const noexcept { return used_; }
  bool Full() const noexcept { return used_ == files_.size(); }

  // The worker's ring goes, on the thread that used it (Open makes it there when first
  // needed, if the kernel takes one; without one, every file is read with system calls).
  void StopRing() noexcept;
  // Whether the ring was asked for (made, or refused).
  bool Ringed() const noexcept { return ring_tried_; }

  // Opens the file on a free lane (there must be one) and returns the lane; a failure to open
  // is the lane's outcome. Nothing when no descriptor is free just now: open it again once a
  // file is closed (the descriptors' Wait, when no lane is used). With a ring, and unless
  // sized (the caller asks OpenedSize), the open is a request that runs with the next: its
  // failure is the lane's outcome later, in Advance, and so may be Deferred.
  std::optional<std::size_t> Open(const std::string& name, bool sized = true);
  // Whether the lane has its file open by a system call (its sized open did not fail).
  bool Opened(std::size_t lane) const noexcept { return files_[lane].reader.has_value(); }
  // The size the lane's open file had when opened; 0 if none or not known (not sized).
  std::uint64_t OpenedSize(std::size_t lane) const;
  // Closes the lane's file unread: the lane is free.
  void Close(std::size_t lane);
  // Reads the lane's open file whole on the calling thread, for the task: its ETag's parts on
  // up to threads threads (see MayHaveParts), or its MD5 with the reading ahead of the
  // hashing; then closes it (the lane is free). The descriptor the lane opened it with
  // serves: no second open, and so no second descriptor to wait for while this one is held
  // (a worker that did hung under a low limit with the others doing the same).
  Outcome ReadAlone(std::size_t lane, const InputTask& task, unsigned threads);

  // Reads and hashes until at least one lane has its outcome (returns at once if one has), or
  // until a lane is free and yield() says so after a chunk; then calls take(lane) for each lane
  // with its outcome, which is to Take() it. Nothing to do when no lane is used.
  template <typename TakeLane>
  void Advance(const TakeLane& take, const std::function<bool()>& yield) {
    Step(yield);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].finished) take(i);
    }
  }
  // The lane's outcome; the lane is free.
  Outcome Take(std::size_t lane);
  // Whether the lane's file, opened by the ring, could not be for want of a descriptor, as
  // Open says by returning nothing: its outcome is nothing, and it is to be opened again.
  bool Deferred(std::size_t lane) const { return files_[lane].deferred; }

  // The descriptors taken ahead and not in use go back to the budget: the worker is about to
  // wait, for tasks or for a descriptor another thread holds.
  void GiveSpareDescriptors() noexcept;
  ~FileLanes();
  FileLanes(const FileLanes&) = delete;
  FileLanes& operator=(const FileLanes&) = delete;

 private:
  struct File {
    std::optional<md5digest::FileReader> reader;  // until the file's end is confirmed
    bool hashing = false;                         // the lane has the file's message
    bool finished = false;                        // the outcome waits to be taken
    bool deferred = false;                        // see Deferred
    Outcome outcome;
    // Read by the ring: its slot (-1 when closed), its name until opened, the requests not
    // completed, the results of the linked open and reads, the bytes read from the file and
    // those of them in the buffer, not yet fed; whether a read found the end; a failure.
    int slot = -1;
    std::string path;
    unsigned pending = 0;
    bool chained = false;
    int opened = 0, first = 0, next = 0;
    std::uint64_t offset = 0;
    std::size_t have = 0;
    bool at_end = false;
    std::error_code error;
  };
  void Step(const std::function<bool()>& yield);
  bool HoldFinished(std::size_t finished, std::size_t busy, std::size_t runs) const;
  void StartRing();
  static bool Keep(std::string& kept, const std::string& name) noexcept;
  // The ring's part: files opened and read by requests.
  void Request(std::size_t lane);
  bool OpenRequested(std::size_t lane);
  void Supply(std::size_t lane);
  bool Chained(std::size_t lane);
  void Completed(std::uint32_t owner, LaneRing::Kind kind, int result);
  // Whether a completion for a lane came.
  bool Reap(bool wait);
  bool AllWaiting() const noexcept;
  bool TakeDescriptor() noexcept;
  void GiveDescriptor() noexcept;
  void Count(std::size_t bytes) noexcept;
  void ReportBytes() noexcept;
  void Fill(std::size_t lane);
  // The file's descriptor goes back at once.
  void CloseFile(File& file) noexcept;
  // Ends the lane's file, read or not; finished with outcome unless it is to be forgotten.
  void Release(std::size_t lane, std::optional<Outcome> outcome);

  // The lane's chunk (see BuffersFor).
  std::uint8_t* Buffer(std::size_t lane) const noexcept;

  md5digest::LaneSet set_;
  std::vector<File> files_;
  const std::size_t chunk_;  // each lane's buffer: the machine's (md5digest::detail::LaneChunk)
  // A chunk for each lane, left unwritten until read into: zeroing them all on the thread that
  // makes the workers held up the start of every run (see BuffersFor).
  // Each starts on a cache line (the stride is whole lines), the first on a page: the
  // kernel's copy into a buffer that starts off a line was several times slower.
  struct BuffersDelete {
    void operator()(std::uint8_t* p) const noexcept;
  };
  std::unique_ptr<std::uint8_t[], BuffersDelete> buffers_;
  // After the buffers, so that it goes (its requests waited for) before they do.
  std::unique_ptr<LaneRing> ring_;
  std::vector<std::uint32_t> free_slots_;  // the ring's slots with no file, open or closing
  std::size_t ring_descriptors_ = 0;       // held for the ring's files, open or closing
  bool ring_tried_ = false;
  std::size_t reaped_ = 0;  // completions for lanes in the last Reap
  std::size_t asked_ = 0;   // requests for lanes made since
  LaneRing::Done completed_;
  std::atomic<std::uint64_t>& bytes_;
  DescriptorBudget& descriptors_;
  std::size_t spare_descriptors_ = 0;  // taken from descriptors_ ahead: see TakeDescriptor
  std::uint64_t unreported_ = 0;       // bytes read and not yet added to bytes_: see Count
  std::size_t used_ = 0;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_FILE_LANES_H
