#include "file_io.h"

#include <cerrno>
#include <memory>
#include <string>

#include "md5digest/error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace md5digest::detail {

namespace {

// The name as error messages show it: UTF-8 (on Windows, a lone surrogate as U+FFFD).
std::string DisplayName(const NativeChar* name) {
#ifdef _WIN32
  const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, -1, text.data(), n, nullptr, nullptr);
  text.pop_back();  // the NUL, counted in n
  return text;
#else
  return name;
#endif
}

}  // namespace

void ThrowFileError(const NativeChar* name, int number, std::error_code system) {
  if (number == 0) number = EIO;  // a failure must never read as success
  throw Error(std::error_code(number, std::generic_category()), DisplayName(name), system);
}

std::size_t ReadFull(FileReader& file, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t n = file.Read(buffer.subspan(got));
    if (n == 0) break;
    got += n;
  }
  return got;
}

std::size_t ReadFull(std::FILE* file, std::span<std::uint8_t> buffer, const NativeChar* name) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    errno = 0;
    got += std::fread(buffer.data() + got, 1, buffer.size() - got, file);
    if (got == buffer.size()) break;
    // Short: an error or the end of the stream, and the end is where the stream says so. A
    // terminal ends it at each ^D and goes on after it, for the next reader.
    if (!std::ferror(file)) break;
    const int number = errno;
    if (number != EINTR) ThrowFileError(name, number);
    std::clearerr(file);  // a signal, caught without SA_RESTART, interrupted the read
  }
  return got;
}

void ReadChunks(FileReader& file, const Absorb& absorb) {
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
  const std::span<std::uint8_t> buffer(chunk.get(), kReadChunk);
  for (;;) {
    const std::size_t got = ReadFull(file, buffer);
    absorb(buffer.first(got));
    if (got < buffer.size()) return;
  }
}

}  // namespace md5digest::detail
