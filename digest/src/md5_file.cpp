// DigestFileToHexStr: the file read in large chunks, the whole blocks of each compressed
// straight from it, and BlockBuffer left as reading the file block by block would leave it
// (why the class keeps this buffering of its own: md5.cpp).
#include <algorithm>
#include <cstring>
#include <limits>

#include "block.h"
#include "file_io.h"
#include "md5digest/file_reader.h"
#include "md5digest/md5.h"

namespace md5digest {

std::string MD5::DigestFileToHexStr(const NativeChar* FileName) {
  {
    // Opened before MD5Init, so that a file that cannot be opened leaves the object untouched,
    // and closed before MD5Final, which may still fail on the length.
    FileReader file(FileName);
    Absorb(file);
  }
  MD5Final();
  return GetValues();
}

std::string MD5::DigestFileToHexStr(FileReader& file) {
  Absorb(file);
  MD5Final();
  return GetValues();
}

void MD5::Absorb(FileReader& file) {
  MD5Init();
  // TotalBytes counts exactly the bytes read.
  detail::ReadChunks(file, [this](auto chunk) { AbsorbChunk(chunk); });
}

void MD5::AbsorbChunk(std::span<const std::uint8_t> chunk) {
  constexpr std::int32_t kMaxTotal = std::numeric_limits<std::int32_t>::max();
  const std::size_t blocks = chunk.size() / 64;
  const std::size_t allowed = static_cast<std::size_t>(kMaxTotal - TotalBytes) / 64;
  const std::size_t done = std::min(blocks, allowed);
  detail::Compress(State, chunk.data(), done);
  TotalBytes += static_cast<std::int32_t>(64 * done);
  if (done != blocks) {
    // The block that does not fit the count has already been read into BlockBuffer.
    std::memcpy(BlockBuffer.data(), chunk.data() + 64 * done, 64);
    throw Error(Errc::Overflow, "the file is 2,147,483,648 bytes or more; its length overflows");
  }
  if (blocks != 0) std::memcpy(BlockBuffer.data(), chunk.data() + 64 * (blocks - 1), 64);
  const std::size_t tail = chunk.size() % 64;
  std::memcpy(BlockBuffer.data(), chunk.data() + 64 * blocks, tail);
  TotalBytes += static_cast<std::int32_t>(tail);
}

}  // namespace md5digest
