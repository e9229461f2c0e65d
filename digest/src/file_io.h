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

// Fills buffer unless the stream ends first, as FileReader::ReadFull does; returns the bytes
// read. Throws Error naming the stream on a read error.
std::size_t ReadFull(std::FILE* file, std::span<std::uint8_t> buffer, const NativeChar* name);

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_FILE_IO_H
