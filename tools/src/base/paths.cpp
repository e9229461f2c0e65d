#include "base/paths.h"

#include <climits>

#ifdef _WIN32
#include <windows.h>

#include <cerrno>

#include "text/utf8.h"
#endif

namespace md5tool {

#ifdef _WIN32
// Win32 calls refuse a path of MAX_PATH characters or more, unless it is in the \\?\ form:
// absolute, with backslashes only and nothing left to resolve, which GetFullPathNameW gives.
std::wstring Openable(std::wstring name) {
  if (name.starts_with(LR"(\\?\)") || name.starts_with(LR"(\\.\)")) return name;
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed < MAX_PATH) return name;  // short enough, or no full path to be had
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return name;
  full.resize(length);
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);  // \\server\share
  return LR"(\\?\)" + full;
}

std::filesystem::path PathFromName(std::string_view name, std::error_code& error) {
  error.clear();
  const auto utf16 = Utf8ToUtf16(name, Surrogates::Keep);
  if (!utf16) {
    error = std::make_error_code(std::errc::illegal_byte_sequence);
    return {};
  }
  return Openable(std::wstring(utf16->begin(), utf16->end()));
}

std::string NameFromPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::FILE* OpenForReading(std::string_view name) {
  std::error_code error;
  const std::filesystem::path path = PathFromName(name, error);
  if (error) {
    errno = error.value();
    return nullptr;
  }
  return _wfopen(path.c_str(), L"rb");
}
#else
std::filesystem::path PathFromName(std::string_view name, std::error_code& error) {
  error.clear();
  return std::string(name);
}

std::string NameFromPath(const std::filesystem::path& path) { return path.native(); }

std::FILE* OpenForReading(std::string_view name) {
  return std::fopen(std::string(name).c_str(), "rb");
}
#endif

bool LongerThanAnyPath(std::string_view name) {
#ifdef _WIN32
  // 32,767 UTF-16 units, each of at most 3 UTF-8 bytes.
  return name.size() > 3 * std::size_t{32767};
#elif defined(PATH_MAX)
  // The system refuses a path of PATH_MAX bytes with its NUL, before looking at any of it.
  return name.size() >= PATH_MAX;
#else
  return false;  // no fixed limit
#endif
}

}  // namespace md5tool
