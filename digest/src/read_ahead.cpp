#include "read_ahead.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace md5digest::detail {

namespace {

// Three chunks: one being hashed, one being read, one ready, all within L2.
constexpr std::size_t kSlots = 3;

struct Pipeline {
  explicit Pipeline(std::size_t chunk_size)
      : chunk(chunk_size), memory(std::make_unique_for_overwrite<std::uint8_t[]>(kSlots * chunk)) {}

  const std::size_t chunk;
  std::unique_ptr<std::uint8_t[]> memory;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t sizes[kSlots] = {};
  std::size_t filled = 0;    // chunks read
  std::size_t consumed = 0;  // chunks absorbed
  bool stop = false;
  std::exception_ptr error;

  std::span<std::uint8_t> Slot(std::size_t k) { return {memory.get() + k % kSlots * chunk, chunk}; }

  void Read(const Fill& fill) {
    try {
      for (std::size_t k = filled;; ++k) {
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stop || k - consumed < kSlots; });
          if (stop) return;
        }
        const std::size_t n = fill(Slot(k));
        {
          std::lock_guard lock(mutex);
          sizes[k % kSlots] = n;
          filled = k + 1;
        }
        changed.notify_all();
        if (n < chunk) return;
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex);
        error = std::current_exception();
      }
      changed.notify_all();
    }
  }
};

}  // namespace

void ReadAhead(const Fill& fill, const Absorb& absorb, std::size_t chunk_size) {
  Pipeline p(chunk_size);
  const std::size_t first = fill(p.Slot(0));
  if (first < chunk_size) return absorb(p.Slot(0).first(first));
  p.sizes[0] = first;
  p.filled = 1;

  std::thread reader;
  try {
    reader = std::thread([&] { p.Read(fill); });
  } catch (const std::system_error&) {  // no thread to be had: read in turn instead
    absorb(p.Slot(0));
    for (;;) {
      const std::size_t n = fill(p.Slot(0));
      absorb(p.Slot(0).first(n));
      if (n < chunk_size) return;
    }
  }
  struct Join {
    Pipeline& p;
    std::thread& reader;
    ~Join() {
      {
        std::lock_guard lock(p.mutex);
        p.stop = true;
      }
      p.changed.notify_all();
      reader.join();
    }
  } join{p, reader};

  for (std::size_t k = 0;; ++k) {
    std::size_t n;
    {
      std::unique_lock lock(p.mutex);
      p.changed.wait(lock, [&] { return p.filled > k || p.error; });
      if (p.filled == k) std::rethrow_exception(p.error);
      n = p.sizes[k % kSlots];
    }
    absorb(p.Slot(k).first(n));
    {
      std::lock_guard lock(p.mutex);
      p.consumed = k + 1;
    }
    p.changed.notify_all();
    if (n < chunk_size) return;
  }
}

}  // namespace md5digest::detail
