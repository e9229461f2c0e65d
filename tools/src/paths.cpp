/*
 * Converts names to paths and back, opens files and lists directories, with one implementation for
 * Windows and one for POSIX. On Windows names pass through UTF-16, and both opening and listing go
 * through Openable, which lengthens a path only when it must; failures come back as errno or an
 * error_code. On POSIX the bytes pass through unchanged and the standard library does the work.
 */
#include "paths.h"

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <memory>

#include "utf8.h"
#endif

namespace md5tool {

#ifdef _WIN32
namespace {

// Win32 calls refuse a path of MAX_PATH characters or more, unless it is in the \\?\ form:
// absolute, with backslashes only and nothing left to resolve, which GetFullPathNameW gives.
std::wstring Openable(std::wstring name) {
  if (name.starts_with(LR"(\\?\)") || name.starts_with(LR"(\\.\)")) return name;
  // Asked with no buffer, the call returns the size needed with the terminator, or 0 on failure. A
  // path of 259 characters thus gives 260, which is MAX_PATH, and takes the long form.
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed < MAX_PATH) return name;  // short enough, or no full path to be had
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  // On success the length excludes the terminator and so is below needed. A larger value means the
  // full path grew between the two calls, as when the current directory changes.
  if (length == 0 || length >= needed) return name;
  full.resize(length);
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);  // \\server\share
  return LR"(\\?\)" + full;
}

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

// A search handle must be closed with FindClose, not CloseHandle.
struct FindCloser {
  void operator()(HANDLE find) const noexcept { FindClose(find); }
};

}  // namespace

std::filesystem::path PathFromName(std::string_view name) {
  const auto utf16 = Utf8ToUtf16(name, Surrogates::Keep);
  if (!utf16) {
    throw std::filesystem::filesystem_error("not a UTF-8 name",
                                            std::make_error_code(std::errc::illegal_byte_sequence));
  }
  return Openable(std::wstring(utf16->begin(), utf16->end()));
}

std::string NameFromPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::FILE* OpenForReading(std::string_view name) {
  try {
    return _wfopen(PathFromName(name).c_str(), L"rb");
  } catch (const std::filesystem::filesystem_error& e) {
    // The code is of the generic category, whose values are errno values, so it can be stored as
    // it is.
    errno = e.code().value();
    return nullptr;
  }
}

std::error_code ListDirectory(const std::filesystem::path& dir,
                              std::vector<DirectoryEntry>& entries) {
  std::wstring pattern = dir.native();
  // An empty dir stays without a separator, so the pattern is a bare * and lists the current
  // directory.
  if (!pattern.empty() && !pattern.ends_with(L'\\') && !pattern.ends_with(L'/')) pattern += L'\\';
  // The * is added before the length is judged, since the whole pattern has to fit the limit.
  pattern = Openable(pattern + L'*');
  WIN32_FIND_DATAW data;
  const HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? std::error_code() : ListingError(error);  // empty
  }
  // Taken over only after the check above: INVALID_HANDLE_VALUE is not null, so the deleter would
  // be run on it.
  const std::unique_ptr<void, FindCloser> find(first);
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // Other reparse points (cloud and deduplicated files, say) are plain files and folders.
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                      (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                       data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    entries.push_back({dir / name, directory, directory && link});
  } while (FindNextFileW(find.get(), &data));
  // Read before any other call can overwrite it. Entries found before a failure stay in the
  // vector.
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? std::error_code() : ListingError(error);
}
#else
std::filesystem::path PathFromName(std::string_view name) { return std::string(name); }

std::string NameFromPath(const std::filesystem::path& path) { return path.native(); }

std::FILE* OpenForReading(std::string_view name) {
  // The copy supplies the terminator that fopen needs and a string_view need not have.
  return std::fopen(std::string(name).c_str(), "rb");
}

std::error_code ListDirectory(const std::filesystem::path& dir,
                              std::vector<DirectoryEntry>& entries) {
  std::error_code error;
  // A failed open or increment sets error and ends the loop, and that error is what the caller
  // gets.
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code type_error;  // an entry whose type cannot be had is taken for a file
    // This follows symbolic links, so a link to a directory counts as one, and is_symlink then
    // tells the two apart.
    const bool directory = it->is_directory(type_error);
    entries.push_back({it->path(), directory, directory && it->is_symlink(type_error)});
  }
  return error;
}
#endif

}  // namespace md5tool
