/*
 * Converts between UTF-8 and UTF-16 by walking the text one code point at a time. Both directions
 * from UTF-8 share Decode, which reports ill-formed input as length 0: the strict conversion then
 * gives up, the lossy one substitutes a character and moves on. Surrogates pass through only where
 * the caller asks to keep them.
 */
#include "text/utf8.h"

#include <cstdint>

#include "utf8_encode.h"

namespace md5tool {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// Decodes the sequence at the start of text; returns its length, or 0 if ill-formed.
std::size_t Decode(std::string_view text, char32_t& code, Surrogates surrogates) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  std::size_t n;
  char32_t min;
  // C0 and C1 could only start overlong forms, F5 and above only codes past U+10FFFF, and 80 to BF
  // only continue a sequence.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, min = 0x80, code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, min = 0x800, code = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, min = 0x10000, code = b0 & 0x07;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of a truncated sequence.
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = code << 6 | (b & 0x3F);
  }
  // Catches overlong forms the first byte allows: E0 80 80 decodes to 0, below 0x800. F4 90 80 80
  // gives 0x110000, too large.
  if (code < min || code > 0x10FFFF) return 0;
  if (IsSurrogate(code) && surrogates == Surrogates::Reject) return 0;
  return n;
}

void Append(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // U+1F600 leaves 0xF600, which splits into D83D and DE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  char32_t ignored;
  return Decode(text, ignored, Surrogates::Reject);
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text, Surrogates surrogates) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code;
    const std::size_t n = Decode(text, code, surrogates);
    if (n == 0) return std::nullopt;
    Append(out, code);
    text.remove_prefix(n);
  }
  return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code;
    const std::size_t n = Decode(text, code, Surrogates::Keep);
    Append(out, n == 0 ? kReplacement : code);
    // Skips one byte only, so a valid sequence right after a bad byte is still found; a truncated
    // E2 82 becomes two U+FFFD.
    text.remove_prefix(n == 0 ? 1 : n);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // EncodeUtf8 moves i past the units it consumed, one or two for a pair.
  for (std::size_t i = 0; i < text.size();) {
    std::uint8_t bytes[4];
    const std::size_t n = md5digest::detail::EncodeUtf8(text, i, bytes);
    out.append(reinterpret_cast<const char*>(bytes), n);
  }
  return out;
}

std::optional<std::u16string> ArgumentText(std::string_view argument) {
#ifdef _WIN32
  return Utf8ToUtf16(argument, Surrogates::Keep);
#else
  return Utf8ToUtf16(argument);
#endif
}

}  // namespace md5tool
