// The walk of --audit and --match, run while the list it is compared with is read: the list is
// read on the calling thread while the workers already walk and hash the tree, and before the
// first result is looked at, so that the two take the longer one's time rather than their sum.
#ifndef MD5DIGEST_TOOLS_LIST_FIRST_H
#define MD5DIGEST_TOOLS_LIST_FIRST_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "base/parsed_options.h"
#include "base/pool_task.h"
#include "schedule/default_jobs.h"
#include "schedule/digest_pool.h"
#include "walk/operand_source.h"

namespace md5tool {

namespace detail {

// The pool's sink: reads the list before it hands the sink its first results.
template <ResultSink<DigestTask> Sink>
class ListFirst {
 public:
  // Thrown through the pool, which then stops, when the list cannot be read (load said why).
  struct Unread {};

  ListFirst(const std::function<bool()>& load, Sink& sink) : load_(load), sink_(sink) {}

  void Deliver(std::span<Result<DigestTask>> batch) {
    Load();
    sink_.Deliver(batch);
  }
  void Idle() {
    Load();
    sink_.Idle();
  }

  // Reads the list if no result came to ask for it (an empty tree); throws Unread if it cannot.
  void Load() {
    if (loaded_) return;
    loaded_ = true;
    if (!load_()) throw Unread{};
  }

 private:
  const std::function<bool()>& load_;
  Sink& sink_;
  bool loaded_ = false;
};

}  // namespace detail

// Walks the options' operands (else ".") as -r does, hashing on the workers, and hands sink
// the results in walk order once load has read the list (load returns false, having said why,
// if it cannot). False when the list could not be read: the walk stopped there, and sink was
// handed nothing.
template <ResultSink<DigestTask> Sink>
bool WalkWithListFirst(const Options& o, const std::function<bool()>& load, Sink& sink) {
  OperandSource source(o, ".", true);
  detail::ListFirst<Sink> first(load, sink);
  std::atomic<std::uint64_t> bytes_done{0};
  try {
    DigestInOrder<DigestTask>(Workers(o.jobs), bytes_done, source, first);
    first.Load();
  } catch (const typename detail::ListFirst<Sink>::Unread&) {
    return false;
  }
  return true;
}

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LIST_FIRST_H
