// The library's file reading: FileReader for named files, and the C library for streams the
// caller opened (standard input). Names are the platform's own (NativeChar), so that no part of
// it links std::filesystem.
#ifndef MD5DIGEST_SRC_FILE_IO_H
#define MD5DIGEST_SRC_FILE_IO_H

#include <cstdio>
#include <functional>
#include <span>
#include <system_error>

#include "md5digest/file_name.h"
#include "md5digest/file_reader.h"

namespace md5digest::detail {

// Large enough that the per-read cost vanishes, small enough to stay in L2.
inline constexpr std::size_t kReadChunk = 128 * 1024;

// Reads the file to its end in chunks of kReadChunk bytes, handing each to absorb; every chunk
// but the last is full, and the last may be empty. Throws Error on a read error.
using Absorb = std::function<void(std::span<const std::uint8_t>)>;
void ReadChunks(FileReader& file, const Absorb& absorb);

// Fills buffer unless the file ends first; returns the bytes read.
std::size_t ReadFull(FileReader& file, std::span<std::uint8_t> buffer);
std::size_t ReadFull(std::FILE* file, std::span<std::uint8_t> buffer, const NativeChar* name);

// Throws Error with the platform's error code number, naming the file (in UTF-8 on Windows);
// system is the operating system's own error it was mapped from, if any (Error::system_code).
[[noreturn]] void ThrowFileError(const NativeChar* name, int number, std::error_code system = {});

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_FILE_IO_H
