#ifndef MD5DIGEST_SRC_BLOCK_H
#define MD5DIGEST_SRC_BLOCK_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace md5digest::detail {

// The registers A, B, C, D of one message's hashing.
using State = std::array<std::uint32_t, 4>;

// RFC 1321's initial registers.
inline constexpr State kInitialState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Compresses `count` consecutive 64-byte blocks starting at `blocks` into `state`. The blocks
// may have any alignment.
void Compress(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;

// Writes RFC 1321's padding after the `buffered` bytes (0 to 63) that start `tail`: 0x80,
// zeros, and the message length in bits, modulo 2^64, least significant byte first. tail must
// have room for 128 bytes. Returns the number of blocks to compress from tail: 1 or 2.
inline std::size_t Pad(std::uint8_t* tail, std::size_t buffered,
                       std::uint64_t message_bytes) noexcept {
  const std::size_t blocks = buffered < 56 ? 1 : 2;
  const std::uint64_t bits = message_bytes * 8;
  tail[buffered] = 0x80;
  for (std::size_t i = buffered + 1; i < 64 * blocks - 8; ++i) tail[i] = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    tail[64 * blocks - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  return blocks;
}

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_BLOCK_H
