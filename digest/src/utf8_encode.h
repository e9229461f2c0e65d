// UTF-16 text as UTF-8, a character at a time: what the library's text encoding and the tool's
// names share. They differ on a lone surrogate, which has no UTF-8 form: the library refuses
// one, the tool keeps it in the three-byte form its value would have.
#ifndef MD5DIGEST_SRC_UTF8_ENCODE_H
#define MD5DIGEST_SRC_UTF8_ENCODE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace md5digest::detail {

constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether the character that starts at text[i] is a lone surrogate: a high one without a low
// one after it, or a low one.
constexpr bool LoneSurrogateAt(std::u16string_view text, std::size_t i) {
  if (IsLowSurrogate(text[i])) return true;
  return IsHighSurrogate(text[i]) && !(i + 1 < text.size() && IsLowSurrogate(text[i + 1]));
}

// Writes the UTF-8 of the character that starts at text[i] to out (room for 4 bytes), moves i
// past it and returns the number of bytes: a surrogate pair is one character, any other unit
// (a lone surrogate too) the character of its value.
inline std::size_t EncodeUtf8(std::u16string_view text, std::size_t& i,
                              std::uint8_t* out) noexcept {
  std::uint32_t c = text[i++];
  if (c < 0x80) {
    out[0] = static_cast<std::uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (IsHighSurrogate(static_cast<char16_t>(c)) && i < text.size() && IsLowSurrogate(text[i])) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00u);
    out[0] = static_cast<std::uint8_t>(0xF0 | c >> 18);
    out[1] = static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 4;
  }
  out[0] = static_cast<std::uint8_t>(0xE0 | c >> 12);
  out[1] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_UTF8_ENCODE_H
