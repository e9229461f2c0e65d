// Directory listings made ahead of a walk, on threads of their own: the walk's thread then
// only takes ready, sorted listings and joins names. The order the walk takes them in is known
// before it gets there: a directory's subdirectories, in order, come next, before the rest
// (depth first, pre-order).
#ifndef MD5DIGEST_TOOLS_LISTING_AHEAD_H
#define MD5DIGEST_TOOLS_LISTING_AHEAD_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "walk/directory_listing.h"

namespace md5tool {

class ListingAhead {
 public:
  using Entry = DirectoryEntry;

  // order: the directories the walk will take next, in the order it takes them.
  explicit ListingAhead(std::deque<std::string> order);
  // Stops the listers: each finishes the listing it is making, if any, and none starts another.
  ~ListingAhead();
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  // Starts up to count listers; how many started (none: the walk goes on without them, as a
  // thread that cannot start is no failure).
  std::size_t Start(std::size_t count);

  // dir's listing, which must be the next in the order: made ahead, waited for while a lister
  // makes it, or made here when none has taken it. Its subdirectories come next in the order.
  // What a lister's listing threw (std::bad_alloc) is thrown here, on the walk's thread.
  std::error_code Take(const std::string& dir, std::vector<Entry>& entries);

  // The most directories the threads may list at once: each holds one descriptor.
  static constexpr std::size_t kMostListers = 3;

 private:
  enum class State { Waiting, Listing, Listed };
  struct Slot {
    explicit Slot(std::string d) : dir(std::move(d)) {}
    std::string dir;
    State state = State::Waiting;
    bool again = false;  // not listed for want of a descriptor: the walk lists it itself
    std::error_code error;
    std::exception_ptr failure;  // what listing threw (no memory): thrown again by Take
    std::vector<Entry> entries;
  };

  void List();
  Slot* FirstWaiting();

  std::mutex mutex_;
  std::condition_variable work_;    // a listing to make, room for one, or stop
  std::condition_variable listed_;  // a listing the walk waits for is made
  std::deque<Slot> order_;          // references stay valid as the walk adds and takes at the front
  std::size_t waiting_ = 0;         // slots Waiting
  std::size_t held_ = 0;            // slots Listing or Listed: listings not taken yet
  std::size_t idle_ = 0;            // listers waiting on work_
  bool walk_waits_ = false;
  bool stop_ = false;
  std::vector<std::jthread> listers_;  // last: joined before the rest is destroyed
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LISTING_AHEAD_H
