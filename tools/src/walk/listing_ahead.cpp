#include "walk/listing_ahead.h"

#include <new>
#include <utility>

#include "input/read_input.h"

namespace md5tool {

namespace {

// The listings made or being made and not taken yet: enough that the walk, which goes at its
// workers' pace, finds the next folders listed when it gets there (a lister takes a few times
// the walk's own time for a folder), and memory flat however wide the tree (16 listings of a
// folder of 1,000 names are a few hundred KiB). Kept by bench/many_files.sh's "20,000 files x
// 4 KiB, -r" (folders of 200) and "100,000 files x 0-4 KiB, -r" (of 1,000).
constexpr std::size_t ListingsAhead() { return 16; }

}  // namespace

ListingAhead::ListingAhead(std::deque<std::string> order) {
  for (std::string& dir : order) order_.emplace_back(std::move(dir));
  waiting_ = order_.size();
}

ListingAhead::~ListingAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  listers_.clear();  // joins them
}

std::size_t ListingAhead::Start(std::size_t count) {
  try {
    listers_.reserve(count);
    while (listers_.size() < count) listers_.emplace_back([this] { List(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return listers_.size();
}

ListingAhead::Slot* ListingAhead::FirstWaiting() {
  // Past at most held_ slots: the others are all Waiting.
  for (Slot& slot : order_) {
    if (slot.state == State::Waiting) return &slot;
  }
  return nullptr;
}

void ListingAhead::List() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [&] { return stop_ || (waiting_ != 0 && held_ < ListingsAhead()); });
    --idle_;
    if (stop_) return;
    Slot* slot = FirstWaiting();
    slot->state = State::Listing;
    --waiting_;
    ++held_;
    lock.unlock();
    // Only this thread writes the slot, and the walk reads its name alone, until it is Listed.
    std::vector<Entry> entries;
    std::error_code error;
    std::exception_ptr failure;
    try {
      error = ListDirectory(slot->dir, entries);
    } catch (...) {
      // Out of memory, say: the walk ends on it when it gets there, as it would listing here.
      failure = std::current_exception();
      entries = {};
    }
    lock.lock();
    slot->entries = std::move(entries);
    slot->error = error;
    slot->failure = failure;
    slot->again = OutOfDescriptors(error);
    slot->state = State::Listed;
    if (walk_waits_) listed_.notify_one();
  }
}

std::error_code ListingAhead::Take(const std::string& dir, std::vector<Entry>& entries) {
  std::unique_lock lock(mutex_);
  if (order_.empty() || order_.front().dir != dir) {
    lock.unlock();  // not in the order (the walk never asks so): listed here, the order kept
    return ListDirectory(dir, entries);
  }
  Slot& next = order_.front();
  if (next.state == State::Listing) {
    walk_waits_ = true;
    listed_.wait(lock, [&] { return next.state != State::Listing; });
    walk_waits_ = false;
  }
  const bool listed = next.state == State::Listed && !next.again;
  const bool freed = next.state != State::Waiting;
  std::error_code error;
  if (freed) {
    --held_;
  } else {
    --waiting_;
  }
  if (listed) {
    if (next.failure) {
      const std::exception_ptr failure = next.failure;
      order_.pop_front();
      lock.unlock();
      std::rethrow_exception(failure);
    }
    entries = std::move(next.entries);
    error = next.error;
  }
  order_.pop_front();
  if (!listed) {
    lock.unlock();
    error = ListDirectory(dir, entries);
    lock.lock();
  }
  bool more = false;
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    if (!e->directory) continue;
    order_.emplace_front(JoinName(dir, e->name));
    ++waiting_;
    more = true;
  }
  // Subdirectories are more to list, for every lister; a listing taken frees room for one.
  const bool wake_all = idle_ > 1 && more;
  const bool wake_one = idle_ != 0 && (more || freed);
  lock.unlock();
  if (wake_all) {
    work_.notify_all();
  } else if (wake_one) {
    work_.notify_one();
  }
  return error;
}

}  // namespace md5tool
