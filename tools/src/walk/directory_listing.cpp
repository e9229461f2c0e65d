#include "walk/directory_listing.h"

#include <algorithm>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include <memory>

#include "base/paths.h"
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

// Windows' errors for a directory that cannot be listed, as POSIX names them.
std::error_code ListingError(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::not_a_directory);
    case ERROR_ACCESS_DENIED:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::make_error_code(std::errc::not_enough_memory);
    default:
      return {static_cast<int>(error), std::system_category()};
  }
}

struct FindCloser {
  void operator()(HANDLE find) const noexcept { FindClose(find); }
};

// The directory's entries, sorted by their UTF-16 names. Listed by FindFirstFileExW on the
// \\?\ form of the full path where that is long: the C library's directory calls, which
// std::filesystem uses here, stop at MAX_PATH. Named as the root was given.
std::error_code ListWide(const std::string& dir, std::vector<DirectoryEntry>& entries) {
  std::error_code error;
  std::wstring pattern = PathFromName(dir, error).native();
  if (error) return error;  // a name no path can have
  if (!pattern.empty() && !pattern.ends_with(L'\\') && !pattern.ends_with(L'/')) pattern += L'\\';
  pattern = Openable(pattern + L'*');
  WIN32_FIND_DATAW data;
  const HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    return failure == ERROR_FILE_NOT_FOUND ? std::error_code() : ListingError(failure);  // empty
  }
  struct Found {
    std::wstring name;
    bool directory;
  };
  std::vector<Found> found;
  {
    const std::unique_ptr<void, FindCloser> find(first);
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      // Other reparse points (cloud and deduplicated files, say) are plain files and folders.
      const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                        (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                         data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
      if (directory && link) continue;  // a link to a directory is not followed
      found.push_back({std::wstring(name), directory});
    } while (FindNextFileW(find.get(), &data));
    const DWORD failure = GetLastError();
    if (failure != ERROR_NO_MORE_FILES) return ListingError(failure);
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  for (const Found& f : found) entries.push_back({NameFromPath(f.name), f.directory, !f.directory});
  return {};
}

#else

constexpr bool IsSeparator(char c) { return c == '/'; }
constexpr char kSeparator = '/';

// The directory's entries, sorted by their bytes. The listing gives each entry's type, so that
// only links (and file systems that do not say) cost a stat.
std::error_code ListPosix(const std::string& dir, std::vector<DirectoryEntry>& entries) {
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
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return {};
}

#endif

}  // namespace

std::error_code ListDirectory(const std::string& dir, std::vector<DirectoryEntry>& entries) {
#ifdef _WIN32
  return ListWide(dir, entries);
#else
  return ListPosix(dir, entries);
#endif
}

std::string JoinName(const std::string& dir, const std::string& name) {
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined = dir;
  if (!dir.empty() && !IsSeparator(dir.back())) joined += kSeparator;
  joined += name;
  return joined;
}

}  // namespace md5tool
