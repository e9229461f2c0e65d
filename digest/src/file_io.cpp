#include "file_io.h"

#include <cerrno>
#include <memory>
#include <string>

#include "md5digest/md5.h"

namespace md5digest::detail {

namespace {

std::string DisplayName(const std::filesystem::path& name) {
  const std::u8string text = name.u8string();
  return {text.begin(), text.end()};
}

[[noreturn]] void ThrowFileError(const std::filesystem::path& name, int number) {
  if (number == 0) number = EIO;  // a failure must never read as success
  throw Error(std::error_code(number, std::generic_category()), DisplayName(name));
}

// Reads until buffer is full or the file ends; a result shorter than the buffer means the end.
std::size_t ReadFull(std::FILE* file, std::span<std::uint8_t> buffer,
                     const std::filesystem::path& name) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    errno = 0;
    const std::size_t n = std::fread(buffer.data() + got, 1, buffer.size() - got, file);
    got += n;
    if (n == 0) {
      if (std::ferror(file)) ThrowFileError(name, errno);
      break;
    }
  }
  return got;
}

}  // namespace

File OpenForReading(const std::filesystem::path& name) {
  errno = 0;
#ifdef _WIN32
  File file(_wfopen(name.c_str(), L"rb"));
#else
  File file(std::fopen(name.c_str(), "rb"));
#endif
  if (!file) {
    int number = errno;
#ifdef _WIN32
    // Windows refuses to open a directory with "access denied"; say what POSIX says.
    std::error_code ignored;
    if (number == EACCES && std::filesystem::is_directory(name, ignored)) number = EISDIR;
#endif
    ThrowFileError(name, number);
  }
  // Reads go straight into the caller's chunk; a stream buffer would only add a copy.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

void ReadChunks(std::FILE* file, const std::filesystem::path& name,
                const std::function<void(std::span<const std::uint8_t>)>& absorb) {
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
  const std::span<std::uint8_t> buffer(chunk.get(), kReadChunk);
  for (;;) {
    const std::size_t got = ReadFull(file, buffer, name);
    absorb(buffer.first(got));
    if (got < buffer.size()) return;
  }
}

}  // namespace md5digest::detail
