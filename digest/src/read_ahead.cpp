#include "read_ahead.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

#include "allowed_cpus.h"
#include "page_buffer.h"

namespace md5digest::detail {

namespace {

// The ring of chunks between the threads. Each side sleeps only when it must (the reader on a
// full ring, the hasher on an empty one) and is woken only then: the reader once half the ring
// is free again, so that one wake-up reads several chunks; the hasher as soon as a chunk is
// ready. Reading a cached file is many times faster than hashing it, so the reader sleeps once
// every kSlots / 2 chunks and the hasher hardly ever.
constexpr std::size_t kSlots = 8;

struct Pipeline {
  PageBuffer memory = NewPageBuffer(kSlots * kAheadChunk);
  std::mutex mutex;
  std::condition_variable reader_wake;
  std::condition_variable hasher_wake;
  std::size_t sizes[kSlots] = {};
  std::size_t filled = 0;    // chunks read
  std::size_t consumed = 0;  // chunks absorbed
  bool reader_waiting = false;
  bool hasher_waiting = false;
  bool stop = false;
  std::exception_ptr error;

  std::span<std::uint8_t> Slot(std::size_t k) {
    return {memory.get() + k % kSlots * kAheadChunk, kAheadChunk};
  }

  void Read(const Fill& fill) {
    try {
      for (std::size_t k = filled;; ++k) {
        {
          std::unique_lock lock(mutex);
          if (k - consumed == kSlots && !stop) {
            reader_waiting = true;
            reader_wake.wait(lock, [&] { return stop || k - consumed <= kSlots / 2; });
            reader_waiting = false;
          }
          if (stop) return;
        }
        const std::size_t n = fill(Slot(k));
        bool wake;
        {
          std::lock_guard lock(mutex);
          sizes[k % kSlots] = n;
          filled = k + 1;
          wake = hasher_waiting;
        }
        if (wake) hasher_wake.notify_one();
        if (n < kAheadChunk) return;
      }
    } catch (...) {
      {
        std::lock_guard lock(mutex);
        error = std::current_exception();
      }
      hasher_wake.notify_one();
    }
  }

  // The size of chunk k once read; rethrows the reader's exception if it ends before.
  std::size_t Next(std::size_t k) {
    std::unique_lock lock(mutex);
    if (filled <= k && !error) {
      hasher_waiting = true;
      hasher_wake.wait(lock, [&] { return filled > k || error; });
      hasher_waiting = false;
    }
    if (filled <= k) std::rethrow_exception(error);
    return sizes[k % kSlots];
  }

  // Chunk k is absorbed: its slot is free.
  void Release(std::size_t k) {
    bool wake;
    {
      std::lock_guard lock(mutex);
      consumed = k + 1;
      wake = reader_waiting && filled - consumed <= kSlots / 2;
    }
    if (wake) reader_wake.notify_one();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    reader_wake.notify_one();
  }
};

// Reads and absorbs in turn on the calling thread, the first chunk already read.
void InTurn(std::span<std::uint8_t> buffer, std::size_t first, const Fill& fill,
            const Absorb& absorb) {
  for (std::size_t n = first;;) {
    absorb(buffer.first(n));
    if (n < buffer.size()) return;
    n = fill(buffer);
  }
}

}  // namespace

void ReadAhead(const Fill& fill, const Absorb& absorb, const StartThread& start) {
  Pipeline p;
  const std::size_t first = fill(p.Slot(0));
  if (first < kAheadChunk || AllowedCpus() < 2) return InTurn(p.Slot(0), first, fill, absorb);
  p.sizes[0] = first;
  p.filled = 1;

  std::thread reader;
  try {
    std::function<void()> run = [&p, &fill] { p.Read(fill); };
    reader = start ? start(std::move(run)) : std::thread(std::move(run));
  } catch (const std::system_error&) {  // no thread to be had: read in turn instead
    return InTurn(p.Slot(0), first, fill, absorb);
  } catch (const std::bad_alloc&) {
    return InTurn(p.Slot(0), first, fill, absorb);
  }
  struct Join {
    Pipeline& p;
    std::thread& reader;
    ~Join() {
      p.Stop();
      reader.join();
    }
  } join{p, reader};

  for (std::size_t k = 0;; ++k) {
    const std::size_t n = p.Next(k);
    absorb(p.Slot(k).first(n));
    p.Release(k);
    if (n < kAheadChunk) return;
  }
}

}  // namespace md5digest::detail
