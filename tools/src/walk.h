// The files under a directory for --recursive, one at a time: depth first, each directory's
// entries in byte order of their names; links to directories are not followed.
#ifndef MD5DIGEST_TOOLS_WALK_H
#define MD5DIGEST_TOOLS_WALK_H

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "paths.h"

namespace md5tool {

class DirectoryWalk {
 public:
  explicit DirectoryWalk(const std::filesystem::path& root);

  // The next file; or a directory that could not be listed, with error set. False at the end.
  bool Next(std::filesystem::path& path, std::error_code& error);

 private:
  struct Listing {
    explicit Listing(std::filesystem::path d) : dir(std::move(d)) {}
    std::filesystem::path dir;
    std::vector<DirectoryEntry> entries;  // sorted; empty until listed
    std::size_t next = 0;
    bool listed = false;
  };
  std::vector<Listing> stack_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_WALK_H
