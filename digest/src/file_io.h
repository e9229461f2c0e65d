// The library's file reading: FileReader for named files, and the C library for streams the
// caller opened (standard input).
#ifndef MD5DIGEST_SRC_FILE_IO_H
#define MD5DIGEST_SRC_FILE_IO_H

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "md5digest/file_reader.h"

namespace md5digest::detail {

// Large enough that the per-read cost vanishes, small enough to stay in L2.
inline constexpr std::size_t kReadChunk = 128 * 1024;

using File = std::unique_ptr<FileReader>;

// Opens name for reading; throws Error with the platform's error code, naming the file.
File OpenForReading(const std::filesystem::path& name);

// Reads the file to its end in chunks of kReadChunk bytes, handing each to absorb; every chunk
// but the last is full, and the last may be empty. Throws Error on a read error.
using Absorb = std::function<void(std::span<const std::uint8_t>)>;
void ReadChunks(FileReader* file, const std::filesystem::path& name, const Absorb& absorb);
void ReadChunks(std::FILE* file, const std::filesystem::path& name, const Absorb& absorb);

// Fills buffer unless the file ends first; returns the bytes read.
std::size_t ReadFull(FileReader& file, std::span<std::uint8_t> buffer);
std::size_t ReadFull(std::FILE* file, std::span<std::uint8_t> buffer,
                     const std::filesystem::path& name);

// Throws Error with the platform's error code number, naming the file.
[[noreturn]] void ThrowFileError(const std::filesystem::path& name, int number);

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_FILE_IO_H
