#include "digest_pool.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include <md5digest/md5.h>

namespace md5tool {

namespace {

Outcome Digest(const Task& task, std::atomic<std::uint64_t>& bytes_done) {
  if (task.preset) return *task.preset;
  Outcome o;
  const auto observe = [&](std::size_t n) { bytes_done.fetch_add(n, std::memory_order_relaxed); };
  try {
    if (task.name == "-") {
      o.digest = md5digest::DigestStream(stdin, "-", &o.size, observe);
    } else {
      o.digest = md5digest::DigestFile(task.name, &o.size, observe);
    }
    o.ok = true;
  } catch (const md5digest::Error& e) {
    o.error = e.code();
  } catch (const std::bad_alloc&) {
    o.error = std::make_error_code(std::errc::not_enough_memory);
  }
  return o;
}

}  // namespace

void DigestInOrder(const std::vector<Task>& tasks, unsigned jobs,
                   std::atomic<std::uint64_t>& bytes_done,
                   const std::function<void(std::size_t, const Outcome&)>& sink,
                   const std::function<void()>& idle) {
  const std::size_t n = tasks.size();
  const std::size_t window = 64 * std::size_t{jobs} + 16;  // how far workers may run ahead
  std::vector<std::optional<Outcome>> results(n);
  std::mutex mutex;
  std::condition_variable ready, room;
  std::size_t next = 0, consumed = 0;

  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return next >= n || next < consumed + window; });
        if (next >= n) return;
        i = next++;
      }
      Outcome o = Digest(tasks[i], bytes_done);
      {
        std::lock_guard lock(mutex);
        results[i] = std::move(o);
      }
      ready.notify_one();
    }
  };

  std::vector<std::thread> workers;
  const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(jobs, n));
  for (std::size_t k = 0; k < count && n != 0; ++k) workers.emplace_back(work);

  for (std::size_t i = 0; i < n; ++i) {
    Outcome o;
    {
      std::unique_lock lock(mutex);
      while (!results[i]) {
        if (ready.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout) {
          lock.unlock();
          idle();
          lock.lock();
        }
      }
      o = std::move(*results[i]);
      results[i].reset();
      consumed = i + 1;
    }
    room.notify_all();
    sink(i, o);
    idle();
  }
  for (auto& w : workers) w.join();
}

}  // namespace md5tool
