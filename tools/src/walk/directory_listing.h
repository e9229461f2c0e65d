// One directory's listing, the step both the walk and the listers ahead of it take: the
// entries sorted by their names (bytes; UTF-16 units on Windows), links to directories left
// out, and names joined as a path joins them.
#ifndef MD5DIGEST_TOOLS_DIRECTORY_LISTING_H
#define MD5DIGEST_TOOLS_DIRECTORY_LISTING_H

#include <string>
#include <system_error>
#include <vector>

namespace md5tool {

// A name in a directory listing: a directory (not a link to one), a regular file (or a link
// to one), or something else (a FIFO, a device, a dangling link, ...).
struct DirectoryEntry {
  std::string name;
  bool directory = false;
  bool regular = false;
};

// The directory's entries, sorted by their names; links to directories left out.
std::error_code ListDirectory(const std::string& dir, std::vector<DirectoryEntry>& entries);

// As a path appends a name: with a separator unless the directory's name ends in one.
std::string JoinName(const std::string& dir, const std::string& name);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DIRECTORY_LISTING_H
