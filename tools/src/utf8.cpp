/*
 * Turns UTF-8 into UTF-16 strictly: Decode validates and reads one sequence, and the conversion
 * repeats it until the text is used up or a sequence is ill-formed, when the whole result is
 * dropped. Surrogates are always refused.
 */
#include "utf8.h"

#include <cstdint>

namespace md5tool {

namespace {

// Decodes the sequence at the start of text; returns its length, or 0 if ill-formed.
std::size_t Decode(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  std::size_t n;
  // The smallest code that needs n bytes; anything below it is an overlong form.
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, min = 0x80, code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, min = 0x800, code = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, min = 0x10000, code = b0 & 0x07;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = code << 6 | (b & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  char32_t ignored;
  return Decode(text, ignored);
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code;
    const std::size_t n = Decode(text, code);
    // Also guarantees progress, as a length of 0 would loop forever.
    if (n == 0) return std::nullopt;
    if (code < 0x10000) {
      out += static_cast<char16_t>(code);
    } else {
      // U+10FFFF leaves 0xFFFFF, giving DBFF and DFFF, the last pair there is.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace md5tool
