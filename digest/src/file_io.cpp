#include "file_io.h"

#include <cerrno>
#include <string>

#include "md5digest/error.h"

namespace md5digest::detail {

namespace {

std::string DisplayName(const std::filesystem::path& name) {
  const std::u8string text = name.u8string();
  return {text.begin(), text.end()};
}

template <typename Reader>
void ReadChunksWith(Reader&& read_full, const Absorb& absorb) {
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
  const std::span<std::uint8_t> buffer(chunk.get(), kReadChunk);
  for (;;) {
    const std::size_t got = read_full(buffer);
    absorb(buffer.first(got));
    if (got < buffer.size()) return;
  }
}

}  // namespace

void ThrowFileError(const std::filesystem::path& name, int number) {
  if (number == 0) number = EIO;  // a failure must never read as success
  throw Error(std::error_code(number, std::generic_category()), DisplayName(name));
}

File OpenForReading(const std::filesystem::path& name) {
  return std::make_unique<FileReader>(name);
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

void ReadChunks(FileReader* file, const std::filesystem::path&, const Absorb& absorb) {
  ReadChunksWith([file](std::span<std::uint8_t> buffer) { return ReadFull(*file, buffer); },
                 absorb);
}

void ReadChunks(std::FILE* file, const std::filesystem::path& name, const Absorb& absorb) {
  ReadChunksWith(
      [file, &name](std::span<std::uint8_t> buffer) { return ReadFull(file, buffer, name); },
      absorb);
}

}  // namespace md5digest::detail
