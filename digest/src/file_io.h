// Reading files in large chunks with the C library's unbuffered binary streams: portable, and
// they report the platform's errno.
#ifndef MD5DIGEST_SRC_FILE_IO_H
#define MD5DIGEST_SRC_FILE_IO_H

#include <cstdio>
#include <filesystem>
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

// Reads until buffer is full or the file ends; returns the bytes read, so a result shorter
// than the buffer means end of file. Throws Error on a read error.
std::size_t ReadFull(std::FILE* file, std::span<std::uint8_t> buffer,
                     const std::filesystem::path& name);

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_FILE_IO_H
