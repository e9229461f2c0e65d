#ifndef MD5DIGEST_SRC_HEX_H
#define MD5DIGEST_SRC_HEX_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace md5digest::detail {

// Writes two hexadecimal digits per byte to out (2 * count characters, no terminator).
inline void HexBytes(const std::uint8_t* bytes, std::size_t count, char* out, bool upper) noexcept {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
}

// The sixteen digest bytes of four registers: each word least significant byte first.
inline std::array<std::uint8_t, 16> RegisterBytes(
    const std::array<std::uint32_t, 4>& state) noexcept {
  std::array<std::uint8_t, 16> out{};
  for (std::size_t i = 0; i < 16; ++i) {
    out[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
  }
  return out;
}

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_HEX_H
