// The files under a directory for --recursive, one at a time: depth first, each directory's
// entries in order of their names (bytes; UTF-16 units on Windows); links to directories are
// not followed.
#ifndef MD5DIGEST_TOOLS_WALK_H
#define MD5DIGEST_TOOLS_WALK_H

#include <string>
#include <system_error>
#include <vector>

namespace md5tool {

class DirectoryWalk {
 public:
  // A name in a directory listing: a directory (not a link to one), a regular file (or a link
  // to one), or something else (a FIFO, a device, a dangling link, ...).
  struct Entry {
    std::string name;
    bool directory = false;
    bool regular = false;
  };

  explicit DirectoryWalk(std::string root);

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
  std::vector<Listing> stack_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_WALK_H
