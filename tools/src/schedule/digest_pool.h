// Digests the inputs a task source names on several threads and gives the results to a sink
// in the source's order.
//
//   source --> TaskRouter --(batches)--> TaskQueue --> Worker (FileLanes) --+
//              (its thread)  \                         (a thread each)      |
//                             +--> SerialReader (its thread, if needed) ----+--> ReorderWindow
//                             +--> tasks that read nothing ------------------+   --> sink, on
//                                                                                the caller
#ifndef MD5DIGEST_TOOLS_DIGEST_POOL_H
#define MD5DIGEST_TOOLS_DIGEST_POOL_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "base/pool_task.h"
#include "schedule/descriptor_budget.h"
#include "schedule/one_thread.h"
#include "schedule/pool_worker.h"
#include "schedule/reorder_window.h"
#include "schedule/serial_reader.h"
#include "schedule/task_queue.h"
#include "schedule/task_router.h"

namespace md5tool {

// Called before each thread the pool starts; a test makes it throw as std::thread may.
using BeforeThreadStart = std::function<void()>;

namespace detail {

// A new stop source, made out of line: GCC 12 takes the object a stop_source's inlined
// constructor is building for one used uninitialized (-Wmaybe-uninitialized, under ASan).
std::stop_source NewStopSource();

// The parts of one DigestInOrder call and the threads that run them.
template <PoolTask Task, TaskSource<Task> Source>
class Pool {
 public:
  Pool(unsigned jobs, Source& source, std::atomic<std::uint64_t>& bytes_done,
       const BeforeThreadStart& before_start)
      : jobs_(jobs),
        bytes_(bytes_done),
        before_start_(before_start),
        stop_(NewStopSource()),
        descriptors_(DescriptorBudget::ForThisProcess()),
        window_(WindowSize(jobs)),
        queue_(jobs, WindowSize(jobs)),
        serial_(window_, descriptors_, bytes_done, [this] { return StartSerial(); }),
        router_(source, queue_, serial_, window_) {}

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Also on the way out of an exception: no thread is left running. The router and the
  // workers, which may start the serial reader, stop first; the serial reader runs until the
  // stop, as a worker may hand it an input until the last result is in.
  ~Pool() {
    Stop();
    threads_.clear();
    serial_thread_ = {};
  }

  // The workers, as many as start up to jobs, and the router. False, with no thread left
  // running, when not even one worker and the router start.
  bool Start();

  // The writer, on the caller's thread: every result that is ready, in order, to the sink.
  template <ResultSink<Task> Sink>
  void Deliver(Sink& sink) {
    std::vector<Result<Task>> batch;
    while (window_.Collect(batch, stop_.get_token(), [&] { sink.Idle(); })) {
      serial_.Collected(window_.Collected());
      sink.Deliver(std::span(batch));
      batch.clear();
      sink.Idle();
    }
    std::lock_guard lock(failure_mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // How far the router may run ahead of the writer: room for the batches of every worker and
  // for a worker the system sets aside for a time slice, in little memory (a slot is about 120
  // bytes: 1 MB at -j8). Kept by the cases of bench/many_files.sh with -r: 64 a worker held the
  // router up; with 256, -r of the 100,000 files on 15 cores was slower from -j13 on (-j15 0.091
  // s, -j12 0.061), as the window filled behind the tasks of a worker that waited its turn.
  static std::size_t WindowSize(unsigned jobs) { return 1024 * std::size_t{jobs} + 64; }

  // Every thread that waits wakes to see the stop. Not through stop callbacks: waits on them
  // hung under mingw-w64's libstdc++ (GCC 12), whose callbacks end on an atomic wait.
  void Stop() {
    stop_.request_stop();
    queue_.Wake();
    window_.Wake();
    serial_.Wake();
  }

  // One more worker and its thread; false if either cannot be made.
  bool StartWorker();

  bool StartSerial() {
    std::vector<std::jthread> one;
    if (!StartThread(one, [this](const std::stop_token& s) { serial_.Run(s); })) return false;
    serial_thread_ = std::move(one.front());
    return true;
  }

  // Each thread runs body on the pool's stop token; an exception from it stops every thread
  // and is rethrown by the writer. False when the thread cannot start (a thread limit, no
  // memory for a stack).
  template <typename Body>
  bool StartThread(std::vector<std::jthread>& threads, Body body) {
    try {
      if (before_start_) before_start_();
      threads.emplace_back([this, body] { Guarded(body); });
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
  }

  template <typename Body>
  void Guarded(const Body& body) {
    try {
      const std::stop_token stop = stop_.get_token();
      body(stop);
    } catch (...) {
      {
        std::lock_guard lock(failure_mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      Stop();
    }
  }

  const unsigned jobs_;
  std::atomic<std::uint64_t>& bytes_;
  const BeforeThreadStart& before_start_;
  std::stop_source stop_;  // the writer has left, or a thread failed
  std::mutex failure_mutex_;
  std::exception_ptr failure_;  // the first thread's exception
  DescriptorBudget descriptors_;
  ReorderWindow<Task> window_;
  TaskQueue<Task> queue_;
  SerialReader<Task> serial_;
  TaskRouter<Task, Source> router_;
  std::vector<std::unique_ptr<Worker<Task>>> workers_;
  std::jthread serial_thread_;
  std::vector<std::jthread> threads_;  // the first worker's, the router's, the other workers'
};

template <PoolTask Task, TaskSource<Task> Source>
bool Pool<Task, Source>::Start() {
  // The router starts right after the first worker, so that the first listings and batches
  // are made while the other workers start (a tenth of a millisecond each). Not before the
  // first worker: without one the caller's thread reads every task, which the router must not
  // have pulled. Kept by bench/many_files.sh's "20,000 files x 4 KiB, -r" at -j8 against -j1.
  if (!StartWorker() ||
      !StartThread(threads_, [this](const std::stop_token& s) { router_.Run(s); })) {
    Stop();
    threads_.clear();
    return false;
  }
  while (workers_.size() < jobs_ && StartWorker()) {
  }
  queue_.Workers(static_cast<unsigned>(workers_.size()));
  return true;
}

template <PoolTask Task, TaskSource<Task> Source>
bool Pool<Task, Source>::StartWorker() {
  try {
    workers_.push_back(
        std::make_unique<Worker<Task>>(queue_, window_, serial_, descriptors_, bytes_));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (StartThread(threads_, [w = workers_.back().get()](const std::stop_token& s) { w->Run(s); }))
    return true;
  workers_.pop_back();
  return false;
}

// The calling thread alone, when no thread can start: each task read in turn.
template <PoolTask Task, TaskSource<Task> Source, ResultSink<Task> Sink>
void DigestAlone(Source& source, Sink& sink, std::atomic<std::uint64_t>& bytes_done) {
  DescriptorBudget descriptors(DescriptorBudget::ForThisProcess());
  for (Task task; source.Next(task); task = {}) {
    Result<Task> result{std::move(task), {}};
    // A FIFO as the serial reader reads it, from its open to its end, closed at once.
    const bool in_turn = result.task.reads == Reads::File && MayWait(result.task.name);
    result.outcome = in_turn ? ReadInTurn(descriptors, result.task, bytes_done, {})
                             : ReadWholeWithin(descriptors, result.task, bytes_done, {});
    sink.Deliver(std::span(&result, 1));
    sink.Idle();
  }
}

}  // namespace detail

// Each task read in turn on the calling thread, and delivered: for a few small inputs, which a
// thread would only delay.
template <PoolTask Task, TaskSource<Task> Source, ResultSink<Task> Sink>
void DigestOnThisThread(Source& source, Sink& sink, std::atomic<std::uint64_t>& bytes_done) {
  detail::DigestAlone<Task>(source, sink, bytes_done);
}

// Pulls the source's tasks on a thread of its own, digests them on up to `jobs` worker threads
// (one: on the calling thread, starting none) and hands them with their outcomes to the sink
// on the calling thread in the source's order: each time, every result that is ready, as
// soon as it is. Inputs that may keep their reader
// waiting (standard input, FIFOs, devices) are read one at a time in order. At most a bounded
// number of tasks are in flight, so memory does not grow with their number; bytes_done counts
// the bytes read. An exception from the source or the sink ends the call once every thread has
// stopped. When fewer threads start than asked for, those that did do the work; when none, the
// calling thread does it alone.
template <PoolTask Task, TaskSource<Task> Source, ResultSink<Task> Sink>
void DigestInOrder(unsigned jobs, std::atomic<std::uint64_t>& bytes_done, Source& source,
                   Sink& sink, const BeforeThreadStart& before_thread_start = {}) {
  // One worker: on this thread, which would otherwise only wait for it.
  if (jobs <= 1) return DigestOnOneThread<Task>(source, sink, bytes_done);
  {
    detail::Pool<Task, Source> pool(std::max(jobs, 1u), source, bytes_done, before_thread_start);
    if (pool.Start()) return pool.Deliver(sink);
  }
  detail::DigestAlone<Task>(source, sink, bytes_done);
}

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DIGEST_POOL_H
