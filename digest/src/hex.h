// Hexadecimal text of digests, eight digits at a time, and the digest's bytes as words.
#ifndef MD5DIGEST_SRC_HEX_H
#define MD5DIGEST_SRC_HEX_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block.h"
#include "md5digest/hasher.h"

namespace md5digest::detail {

// Writes the four bytes of w, least significant first, as eight hexadecimal digits. The bytes
// are spread one nibble per byte of a 64-bit word and turned into digits together: a nibble
// n becomes '0' + n, plus the gap to 'A' (or 'a') where n + 6 carries into bit 4.
inline void HexWord(std::uint32_t w, char* out, HexCase letters) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  std::uint64_t s = w;
  s = (s | s << 16) & 0x0000FFFF0000FFFF;
  s = (s | s << 8) & 0x00FF00FF00FF00FF;                                // byte i of w in byte 2i
  std::uint64_t n = (s >> 4 & 0x0F * kOnes) | (s & 0x0F * kOnes) << 8;  // high nibble first
  const std::uint64_t letter = (n + 6 * kOnes) >> 4 & kOnes;
  n += '0' * kOnes + letter * (letters == HexCase::Upper ? 'A' - '0' - 10 : 'a' - '0' - 10);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= (n >> (8 * i) & 0xFF) << (56 - 8 * i);
    n = r;
  }
  std::memcpy(out, &n, 8);
}

// The 32 digits of four registers: each word least significant byte first.
inline void HexState(const State& state, char* out, HexCase letters) noexcept {
  for (std::size_t i = 0; i < 4; ++i) HexWord(state[i], out + 8 * i, letters);
}

// The digest's sixteen bytes as the four registers' words, each least significant byte
// first, and back.
inline State StateFromDigest(const std::array<std::uint8_t, 16>& digest) noexcept {
  State state{};
  for (std::size_t i = 0; i < 16; ++i) state[i / 4] |= std::uint32_t{digest[i]} << (8 * (i % 4));
  return state;
}

inline std::array<std::uint8_t, 16> DigestFromState(const State& state) noexcept {
  std::array<std::uint8_t, 16> digest{};
  for (std::size_t i = 0; i < 16; ++i) {
    digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
  }
  return digest;
}

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_HEX_H
