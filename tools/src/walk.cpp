#include "walk.h"

#include <algorithm>

namespace md5tool {

DirectoryWalk::DirectoryWalk(const std::filesystem::path& root) { stack_.emplace_back(root); }

bool DirectoryWalk::Next(std::filesystem::path& path, std::error_code& error) {
  while (!stack_.empty()) {
    Listing& top = stack_.back();
    if (!top.listed) {
      top.listed = true;
      error = ListDirectory(top.dir, top.entries);
      if (error) {
        path = std::move(top.dir);
        stack_.pop_back();
        return true;
      }
      std::sort(top.entries.begin(), top.entries.end(), [](const auto& a, const auto& b) {
        return a.path.filename().native() < b.path.filename().native();
      });
    }
    if (top.next == top.entries.size()) {
      stack_.pop_back();
      continue;
    }
    const DirectoryEntry& entry = top.entries[top.next++];
    if (entry.directory) {
      if (!entry.link) stack_.emplace_back(entry.path);
      continue;
    }
    path = entry.path;
    error.clear();
    return true;
  }
  return false;
}

}  // namespace md5tool
