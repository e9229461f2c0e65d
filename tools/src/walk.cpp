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

// The directory's entries, sorted by their UTF-16 names. Listed by their paths, which go past
// MAX_PATH where they must; named as the root was given.
std::error_code List(const std::string& dir, std::vector<DirectoryWalk::Entry>& entries) {
  std::vector<DirectoryEntry> found;
  try {
    if (const std::error_code error = ListDirectory(PathFromName(dir), found)) return error;
  } catch (const std::filesystem::filesystem_error& e) {  // a name no path can have
    return e.code();
  }
  std::vector<std::filesystem::path> names;
  for (const DirectoryEntry& f : found) names.push_back(f.path.filename());
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return names[a].native() < names[b].native(); });
  for (const std::size_t i : order) {
    if (found[i].link) continue;  // a link to a directory is not followed
    entries.push_back({NameFromPath(names[i]), found[i].directory, !found[i].directory});
  }
  return {};
}

#else

constexpr bool IsSeparator(char c) { return c == '/'; }
constexpr char kSeparator = '/';

// The directory's entries, sorted by their bytes. The listing gives each entry's type, so that
// only links (and file systems that do not say) cost a stat.
std::error_code List(const std::string& dir, std::vector<DirectoryWalk::Entry>& entries) {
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
    DirectoryWalk::Entry entry{std::string(name), e->d_type == DT_DIR, e->d_type == DT_REG};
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
            [](const auto& a, const auto& b) { return a.name < b.name; });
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
    const Entry& entry = top.entries[top.next++];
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
