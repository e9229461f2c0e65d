#include "walk/walk.h"

#include <algorithm>
#include <deque>
#include <new>
#include <string_view>
#include <utility>

#include "walk/listing_ahead.h"

namespace md5tool {

namespace {

// The listers for a tree: two, enough that the walk seldom waits for a listing at any -j
// (docs/speed.md has the figures of bench/many_files.sh that chose it). Started once the walk
// has seen two subdirectories, so that the walk of a small folder starts none.
DirectoryWalk::Plan ListingPlanForTrees() { return {2, 2}; }

}  // namespace

DirectoryWalk::Plan DirectoryWalk::DefaultPlan() { return ListingPlanForTrees(); }

DirectoryWalk::DirectoryWalk(std::string root, Plan plan) : plan_(plan) {
  stack_.push_back({std::move(root), {}, 0, false});
}

DirectoryWalk::~DirectoryWalk() = default;
DirectoryWalk::DirectoryWalk(DirectoryWalk&&) noexcept = default;
DirectoryWalk& DirectoryWalk::operator=(DirectoryWalk&&) noexcept = default;

// Starts the listers once the plan's count of subdirectories is seen, with the directories the
// walk will list next, in the order it will: those left on each level of the stack, the top's
// first.
void DirectoryWalk::ListAheadIfWorth(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) subdirectories_ += entry.directory;
  if (subdirectories_ < plan_.start_at) return;
  const std::size_t listers = plan_.listers;
  plan_.listers = 0;  // tried once
  try {
    std::deque<std::string> order;
    for (auto level = stack_.rbegin(); level != stack_.rend(); ++level) {
      for (std::size_t i = level->next; i < level->entries.size(); ++i) {
        if (level->entries[i].directory)
          order.push_back(JoinName(level->dir, level->entries[i].name));
      }
    }
    auto ahead = std::make_unique<ListingAhead>(std::move(order));
    if (ahead->Start(std::min(listers, ListingAhead::kMostListers)) != 0) ahead_ = std::move(ahead);
  } catch (const std::bad_alloc&) {
    // listed here, as without listers
  }
}

bool DirectoryWalk::Next(std::string& name, bool& regular, std::error_code& error) {
  while (!stack_.empty()) {
    Listing& top = stack_.back();
    if (!top.listed) {
      top.listed = true;
      error = ahead_ ? ahead_->Take(top.dir, top.entries) : ListDirectory(top.dir, top.entries);
      if (!error && plan_.listers != 0) ListAheadIfWorth(top.entries);
      if (error) {
        name = std::move(top.dir);
        regular = false;
        stack_.pop_back();
        return true;
      }
    }
    if (top.next == top.entries.size()) {
      stack_.pop_back();
      continue;
    }
    const Entry& entry = top.entries[top.next++];
    if (entry.directory) {
      std::string dir = JoinName(top.dir, entry.name);
      stack_.push_back({std::move(dir), {}, 0, false});  // top and entry are no longer valid
      continue;
    }
    name = JoinName(top.dir, entry.name);
    regular = entry.regular;
    return true;
  }
  return false;
}

}  // namespace md5tool
