#include "file_io.h"

#include <cerrno>
#include <memory>

#include "file_error.h"

namespace md5digest::detail {

std::size_t ReadFull(std::FILE* file, std::span<std::uint8_t> buffer, const NativeChar* name) {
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

void ReadChunks(FileReader& file, const Absorb& absorb) {
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
  const std::span<std::uint8_t> buffer(chunk.get(), kReadChunk);
  for (;;) {
    const std::size_t got = file.ReadFull(buffer);
    absorb(buffer.first(got));
    if (got < buffer.size()) return;
  }
}

}  // namespace md5digest::detail
