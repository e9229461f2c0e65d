// The files under a directory for --recursive, one at a time: depth first, each directory's
// entries in order of their names (bytes; UTF-16 units on Windows); links to directories are
// not followed.
#ifndef MD5DIGEST_TOOLS_WALK_H
#define MD5DIGEST_TOOLS_WALK_H

#include <cstddef>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "walk/directory_listing.h"

namespace md5tool {

class ListingAhead;

class DirectoryWalk {
 public:
  using Entry = DirectoryEntry;

  // How the directories are listed: on the walk's thread alone (listers 0), or ahead on up to
  // listers threads once the walk has seen start_at subdirectories. The order is the same.
  struct Plan {
    std::size_t listers = 0;
    std::size_t start_at = 0;
  };
  static Plan DefaultPlan();

  explicit DirectoryWalk(std::string root, Plan plan = DefaultPlan());
  ~DirectoryWalk();  // stops the listers, if any
  DirectoryWalk(DirectoryWalk&&) noexcept;
  DirectoryWalk& operator=(DirectoryWalk&&) noexcept;

  // The next file's name (the root's, its directories' and its own, joined) and whether it is
  // a regular file; or a directory that could not be listed, with error set. False at the end.
  bool Next(std::string& name, bool& regular, std::error_code& error);

 private:
  struct Listing {
    std::string dir;
    std::vector<Entry> entries;  // sorted; empty until listed
    std::size_t next = 0;
    bool listed = false;
  };
  void ListAheadIfWorth(const std::vector<Entry>& entries);

  std::vector<Listing> stack_;
  Plan plan_;
  std::size_t subdirectories_ = 0;  // seen before the listers start
  std::unique_ptr<ListingAhead> ahead_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_WALK_H
