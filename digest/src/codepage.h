#ifndef MD5DIGEST_SRC_CODEPAGE_H
#define MD5DIGEST_SRC_CODEPAGE_H

#include <cstdint>
#include <optional>

namespace md5digest::detail {

// Index i holds the character of byte 0x80 + i.
inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The Windows-1252 byte of a UTF-16 code unit as Windows maps it (0x81, 0x8D, 0x8F, 0x90 and
// 0x9D map to themselves), or nothing where Windows-1252 has no such character.
constexpr std::optional<std::uint8_t> AnsiByte(char16_t c) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  for (int i = 0; i < 32; ++i) {
    if (kWindows1252High[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_CODEPAGE_H
