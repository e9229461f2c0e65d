// Text to bytes in pieces through a small buffer, so that a text of any length is encoded
// without a copy of its size; the pieces go to a copy of the hasher, kept only when every
// character had a code.
#include "text_encoding.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codepage.h"
#include "utf8_encode.h"

namespace md5digest {

namespace {

[[noreturn]] void NoCode(char16_t c, std::size_t index, const char* encoding) {
  throw Error(Errc::Overflow, NoCodeMessage(c, index, std::string("code in ") + encoding));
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
  for (std::size_t i = 0; i < text.size();) {
    if (detail::LoneSurrogateAt(text, i)) NoCode(text[i], i, "UTF-8 (a lone surrogate)");
    sink.Commit(detail::EncodeUtf8(text, i, sink.Reserve()));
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

std::string NoCodeMessage(char16_t c, std::size_t index, std::string_view code) {
  char unit[8];
  std::snprintf(unit, sizeof unit, "U+%04X", static_cast<unsigned>(c));
  return "character " + std::string(unit) + " at position " + std::to_string(index + 1) +
         " has no " + std::string(code);
}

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
