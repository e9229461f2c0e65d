// Reading files in large chunks with the C library's unbuffered binary streams: portable, and
// they report the platform's errno.
#ifndef MD5DIGEST_SRC_FILE_IO_H
#define MD5DIGEST_SRC_FILE_IO_H

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace md5digest::detail {

// Large enough that the per-read cost vanishes, small enough to stay in L2.
inline constexpr std::size_t kReadChunk = 128 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens name for binary reading; throws Error with the platform's error code, naming the file.
File OpenForReading(const std::filesystem::path& name);

// Reads file to its end in chunks of kReadChunk bytes, handing each to absorb; every chunk but
// the last is full, and the last may be empty. Throws Error on a read error.
void ReadChunks(std::FILE* file, const std::filesystem::path& name,
                const std::function<void(std::span<const std::uint8_t>)>& absorb);

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_FILE_IO_H
