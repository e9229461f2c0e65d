#include "file_io.h"

#include <cerrno>
#include <memory>

#include "file_error.h"
#include "page_buffer.h"

namespace md5digest::detail {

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
  const PageBuffer chunk = NewPageBuffer(kReadChunk);
  const std::span<std::uint8_t> buffer(chunk.get(), kReadChunk);
  for (;;) {
    const std::size_t got = file.ReadFull(buffer);
    absorb(buffer.first(got));
    if (got < buffer.size()) return;
  }
}

}  // namespace md5digest::detail
