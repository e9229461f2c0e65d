#ifndef MD5DIGEST_SRC_BLOCK_H
#define MD5DIGEST_SRC_BLOCK_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace md5digest::detail {

// The RFC 1321 initial registers A, B, C, D.
inline constexpr std::array<std::uint32_t, 4> kInitialState = {0x67452301, 0xefcdab89, 0x98badcfe,
                                                               0x10325476};

// Compresses `count` consecutive 64-byte blocks starting at `blocks` into `state`. The blocks
// may have any alignment.
void Compress(std::array<std::uint32_t, 4>& state, const std::uint8_t* blocks,
              std::size_t count) noexcept;

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_BLOCK_H
