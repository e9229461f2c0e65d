// md5digest: byte-oriented MD5 without the MD5 class's limits (any length below 2^64 bits,
// any number of bytes per call), for C++ programs and the command-line tool; many messages at
// once are <md5digest/lanes.h>, files and streams <md5digest/file_digest.h>. The hash core:
// no file, no thread.
#ifndef MD5DIGEST_HASHER_H
#define MD5DIGEST_HASHER_H

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "md5digest/digest.h"
#include "md5digest/error.h"

namespace md5digest {

// A running MD5 computation. Copy it to fork a computation; Finish() does not end it.
class Hasher {
 public:
  Hasher() noexcept;

  Hasher& Update(std::span<const std::uint8_t> bytes) noexcept;
  Hasher& Update(std::string_view bytes) noexcept;

  // The digest of every byte given so far.
  Digest Finish() const noexcept;

  // Starts a new message.
  void Reset() noexcept;

  // Bytes given since construction or Reset().
  std::uint64_t Size() const noexcept { return length_; }

 private:
  std::array<std::uint32_t, 4> state_;
  std::uint64_t length_ = 0;
  std::array<std::uint8_t, 64> buffer_{};
};

Digest DigestBytes(std::span<const std::uint8_t> bytes) noexcept;
Digest DigestBytes(std::string_view bytes) noexcept;

}  // namespace md5digest

#endif  // MD5DIGEST_HASHER_H
