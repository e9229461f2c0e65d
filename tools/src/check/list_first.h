// A walk's result sink that reads the list it compares with first: the list is read on the
// calling thread while the workers already walk and hash the tree, and before the first result
// is looked at, so that the two take the longer one's time rather than their sum.
#ifndef MD5DIGEST_TOOLS_LIST_FIRST_H
#define MD5DIGEST_TOOLS_LIST_FIRST_H

#include <functional>
#include <span>

#include "base/pool_task.h"

namespace md5tool {

template <PoolTask Task, ResultSink<Task> Sink>
class ListFirst {
 public:
  // Thrown through the pool, which then stops, when the list cannot be read (load said why).
  struct Unread {};

  // load reads the list, returning false if it cannot; sink gets the results after it.
  ListFirst(std::function<bool()> load, Sink& sink) : load_(std::move(load)), sink_(sink) {}

  void Deliver(std::span<Result<Task>> batch) {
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
  std::function<bool()> load_;
  Sink& sink_;
  bool loaded_ = false;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LIST_FIRST_H
