// Text to bytes in pieces through a small buffer, so that a text of any length is encoded
// without a copy of its size; the pieces go to a copy of the hasher, kept only when every
// character had a code.
#include "text_encoding.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codepage.h"

namespace md5digest {

namespace {

constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

[[noreturn]] void NoCode(char16_t c, std::size_t index, const char* encoding) {
  char code[8];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  throw Error(Errc::Overflow, "character " + std::string(code) + " at position " +
                                  std::to_string(index + 1) + " has no code in " + encoding);
}

// Collects bytes and hands them to the hasher a buffer at a time.
class Sink {
 public:
  explicit Sink(Hasher& hasher) : hasher_(hasher) {}
  // Room for the longest code of one character.
  std::uint8_t* Reserve() {
    if (used_ > sizeof buffer_ - 4) Flush();
    return buffer_ + used_;
  }
  void Commit(std::size_t n) { used_ += n; }
  void Flush() {
    hasher_.Update(std::span<const std::uint8_t>(buffer_, used_));
    used_ = 0;
  }

 private:
  Hasher& hasher_;
  std::uint8_t buffer_[4096];
  std::size_t used_ = 0;
};

void Utf8(Sink& sink, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    std::uint8_t* out = sink.Reserve();
    if (c < 0x80) {
      out[0] = static_cast<std::uint8_t>(c);
      sink.Commit(1);
    } else if (c < 0x800) {
      out[0] = static_cast<std::uint8_t>(0xC0 | c >> 6);
      out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
      sink.Commit(2);
    } else if (!IsHighSurrogate(text[i]) && !IsLowSurrogate(text[i])) {
      out[0] = static_cast<std::uint8_t>(0xE0 | c >> 12);
      out[1] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
      out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
      sink.Commit(3);
    } else if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      out[0] = static_cast<std::uint8_t>(0xF0 | c >> 18);
      out[1] = static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F));
      out[2] = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
      out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
      sink.Commit(4);
      ++i;
    } else {
      NoCode(text[i], i, "UTF-8 (a lone surrogate)");
    }
  }
}

void Utf16Le(Sink& sink, Hasher& hasher, std::u16string_view text) {
  if constexpr (std::endian::native == std::endian::little) {
    // char16_t has no padding bits: the text's memory holds exactly these bytes.
    sink.Flush();
    hasher.Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size() * 2));
  } else {
    for (const char16_t c : text) {
      std::uint8_t* out = sink.Reserve();
      out[0] = static_cast<std::uint8_t>(c & 0xFF);
      out[1] = static_cast<std::uint8_t>(c >> 8);
      sink.Commit(2);
    }
  }
}

void Windows1252(Sink& sink, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = detail::AnsiByte(text[i]);
    if (!b) NoCode(text[i], i, "Windows-1252");
    *sink.Reserve() = *b;
    sink.Commit(1);
  }
}

}  // namespace

void UpdateText(Hasher& hasher, std::u16string_view text, TextEncoding encoding) {
  Hasher work = hasher;
  Sink sink(work);
  switch (encoding) {
    case TextEncoding::Utf8:
      Utf8(sink, text);
      break;
    case TextEncoding::Utf16Le:
      Utf16Le(sink, work, text);
      break;
    case TextEncoding::Windows1252:
      Windows1252(sink, text);
      break;
  }
  sink.Flush();
  hasher = work;
}

}  // namespace md5digest
