#include "walk.h"

#include <algorithm>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <filesystem>

#include "paths.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace md5tool {

namespace {

#ifdef _WIN32

constexpr bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
constexpr char kSeparator = '\\';

// The directory's entries, sorted by their UTF-16 names.
std::error_code List(const std::string& dir, std::vector<DirectoryEntry>& entries) {
  struct Found {
    std::filesystem::path name;
    bool directory, regular;
  };
  std::vector<Found> found;
  std::filesystem::path path;
  try {
    path = PathFromName(dir);
  } catch (const std::filesystem::filesystem_error& e) {  // a name no path can have
    return e.code();
  }
  std::error_code error;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;
    const bool directory = it->is_directory(type_error);
    if (directory && it->is_symlink(type_error)) continue;
    found.push_back({it->path().filename(), directory, it->is_regular_file(type_error)});
  }
  if (error) return error;
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.name.native() < b.name.native(); });
  for (const Found& f : found) entries.push_back({NameFromPath(f.name), f.directory, f.regular});
  return {};
}

#else

constexpr bool IsSeparator(char c) { return c == '/'; }
constexpr char kSeparator = '/';

// The directory's entries, sorted by their bytes. The listing gives each entry's type, so that
// only links (and file systems that do not say) cost a stat.
std::error_code List(const std::string& dir, std::vector<DirectoryEntry>& entries) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {errno, std::generic_category()};
  int failure = 0;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      failure = errno;
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry{std::string(name), e->d_type == DT_DIR, e->d_type == DT_REG};
    bool link = e->d_type == DT_LNK;
    struct stat st;
    if (e->d_type == DT_UNKNOWN &&
        ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.directory = S_ISDIR(st.st_mode);
      entry.regular = S_ISREG(st.st_mode);
      link = S_ISLNK(st.st_mode);
    }
    if (link && ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) continue;  // not followed
      entry.regular = S_ISREG(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  if (failure != 0) return {failure, std::generic_category()};
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return {};
}

#endif

// As a path appends a name: with a separator unless the directory's name ends in one.
std::string Join(const std::string& dir, const std::string& name) {
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined = dir;
  if (!dir.empty() && !IsSeparator(dir.back())) joined += kSeparator;
  joined += name;
  return joined;
}

}  // namespace

DirectoryWalk::DirectoryWalk(std::string root) {
  stack_.push_back({std::move(root), {}, 0, false});
}

bool DirectoryWalk::Next(std::string& name, bool& regular, std::error_code& error) {
  while (!stack_.empty()) {
    Listing& top = stack_.back();
    if (!top.listed) {
      top.listed = true;
      error = List(top.dir, top.entries);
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
    const DirectoryEntry& entry = top.entries[top.next++];
    if (entry.directory) {
      std::string dir = Join(top.dir, entry.name);
      stack_.push_back({std::move(dir), {}, 0, false});  // top and entry are no longer valid
      continue;
    }
    name = Join(top.dir, entry.name);
    regular = entry.regular;
    return true;
  }
  return false;
}

}  // namespace md5tool
