// How many files the scheduler's threads keep open at once: within the process's descriptor
// limit, so that a file is never reported as failed only because others were open.
#ifndef MD5DIGEST_TOOLS_DESCRIPTOR_BUDGET_H
#define MD5DIGEST_TOOLS_DESCRIPTOR_BUDGET_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>

#include "base/pool_task.h"
#include "input/read_input.h"

namespace md5tool {

class DescriptorBudget {
 public:
  // limit: the descriptors the threads may hold together, at least 1.
  explicit DescriptorBudget(std::size_t limit);

  // RLIMIT_NOFILE, less a reserve for what the rest of the tool holds (the standard streams, a
  // list, a directory being listed, a thread's stack guard); no limit on Windows, whose handles
  // the C runtime's limit does not count. Kept by the tool test run under `ulimit -n 64`.
  static std::size_t ForThisProcess();

  // Takes a descriptor for a file about to be opened; false if none is left just now.
  bool TryTake() noexcept { return TryTake(1) == 1; }
  // Takes up to count descriptors at once, but only one while half the limit or more is held,
  // so that a thread's spares never starve another's files; how many it took.
  std::size_t TryTake(std::size_t count) noexcept;
  // The files taken for are closed (or were never opened).
  void Give(std::size_t count = 1) noexcept;
  // An open failed for want of a descriptor (EMFILE, ENFILE: others than ours are open) after
  // TryTake: gives it back and holds the limit to those now held. True when some are held, to
  // be given back: wait for one; false when none is, and the failure is the file's own.
  bool Short() noexcept;
  // Until a descriptor is given back or a moment has passed (one another process frees is not
  // told), or stop is requested.
  void Wait(const std::stop_token& stop);

 private:
  std::atomic<std::size_t> limit_;
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> waiting_{0};  // threads in Wait: only then does Give notify
  std::mutex mutex_;
  std::condition_variable given_;
};

// Runs read, which opens one file, reads it and closes it, returning its Outcome, under the
// budget: waits for a descriptor rather than fail for want of one.
template <typename Read>
Outcome ReadWithin(DescriptorBudget& budget, const std::stop_token& stop, const Read& read) {
  for (;;) {
    while (!budget.TryTake()) {
      if (stop.stop_requested())
        return Outcome::Failure(std::make_error_code(std::errc::interrupted));
      budget.Wait(stop);
    }
    Outcome outcome = read();
    if (!outcome.Failed() || !OutOfDescriptors(outcome.Error())) {
      budget.Give();
      return outcome;
    }
    if (!budget.Short() || stop.stop_requested()) return outcome;
    budget.Wait(stop);
  }
}

// ReadWhole under the budget: waits for a descriptor rather than fail for want of one.
Outcome ReadWholeWithin(DescriptorBudget& budget, const InputTask& task,
                        std::atomic<std::uint64_t>& bytes_done, const std::stop_token& stop);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DESCRIPTOR_BUDGET_H
