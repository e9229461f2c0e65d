/*
 * Counts the descriptors that threads hold against a limit that can shrink while they run. Taking
 * and giving work on atomics alone, and the mutex and condition variable serve only threads that
 * have to wait. Each successful take must be matched by one Give, or by Short when the open failed
 * for want of a descriptor.
 */
#include "schedule/descriptor_budget.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "input/read_input.h"
#include "walk/listing_ahead.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace md5tool {

DescriptorBudget::DescriptorBudget(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

std::size_t DescriptorBudget::ForThisProcess() {
#ifdef _WIN32
  return std::numeric_limits<std::size_t>::max();
#else
  // Beside the rest, a directory open on each thread listing ahead of a walk.
  constexpr std::size_t kReserve = 16 + ListingAhead::kMostListers;
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max();
  }
  const auto soft = static_cast<std::size_t>(
      std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<std::size_t>::max()));
  // The two formulas meet: at twice kReserve half the limit is kReserve, and one descriptor more
  // gives kReserve + 1.
  return soft > 2 * kReserve ? soft - kReserve : std::max<std::size_t>(soft / 2, 1);
#endif
}

std::size_t DescriptorBudget::TryTake(std::size_t count) noexcept {
  std::size_t held = held_.load();
  std::size_t taken = 0;
  do {
    const std::size_t limit = limit_.load();
    if (held >= limit) return 0;
    // With a limit of 100 and 40 held, a request for 20 gets 10; from 50 held on it gets 1, and at
    // 100 none. A failed exchange reloads held and the sum is done again.
    taken = held < limit / 2 ? std::min(count, limit / 2 - held) : 1;
  } while (!held_.compare_exchange_weak(held, held + taken));
  return taken;
}

void DescriptorBudget::Give(std::size_t count) noexcept {
  held_.fetch_sub(count);
  // Wait raises waiting_ before it tests held_, and here held_ falls before waiting_ is read, so
  // one side sees the other.
  if (waiting_.load() != 0) {
    std::lock_guard lock(mutex_);
    given_.notify_all();
  }
}

bool DescriptorBudget::Short() noexcept {
  const std::size_t others = held_.fetch_sub(1) - 1;
  if (others == 0) return false;
  limit_.store(others);
  return true;
}

void DescriptorBudget::Wait(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  // A stop request does not notify given_, so the 10 ms also bound how late it is seen.
  given_.wait_for(lock, std::chrono::milliseconds(10),
                  [&] { return stop.stop_requested() || held_.load() < limit_.load(); });
  --waiting_;
}

Outcome ReadWholeWithin(DescriptorBudget& budget, const InputTask& task,
                        std::atomic<std::uint64_t>& bytes_done, const std::stop_token& stop) {
  if (task.reads != Reads::File && task.reads != Reads::RegularFile) {
    return ReadWhole(task.reads, task.name, bytes_done, task.part_size,
                     task.threshold);  // no descriptor of its own
  }
  // The lambda may run again after a wait, when the open found no descriptor.
  return ReadWithin(budget, stop, [&] {
    return ReadWhole(task.reads, task.name, bytes_done, task.part_size, task.threshold);
  });
}

}  // namespace md5tool
