// DigestStrToHexStr: one byte per character, in the Windows-1252 code page.
//
// Every failure comes before the first byte is absorbed, and a string of at most 32,767 bytes
// cannot fail in MD5Update or MD5Final; so the characters are converted straight into a buffer
// with room for the padding and compressed in one go, and the object is given the state
// MD5Update and MD5Final would have left: the digest in its registers and the padded length in
// TotalBytes, and the last padded block in BlockBuffer (why the class keeps this buffering of
// its own: md5.cpp).
#include <cstring>
#include <memory>
#include <string>

#include "block.h"
#include "codepage.h"
#include "md5digest/md5.h"
#include "text_encoding.h"

namespace md5digest {

namespace {

constexpr std::size_t kMaxChars = 32'767;  // positions are counted in 16 bits

// Fills bytes[0, s.size()) with the code-page bytes of s; throws Overflow at the first
// character that has no single byte.
void StrToAnsiBytes(std::u16string_view s, std::uint8_t* bytes) {
  char16_t all = 0;  // the common, all-ASCII case in one vectorizable pass
  for (const char16_t c : s) all |= c;
  if (all < 0x80) {
    for (std::size_t i = 0; i < s.size(); ++i) bytes[i] = static_cast<std::uint8_t>(s[i]);
    return;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = detail::AnsiByte(s[i]);
    if (!b) {
      throw Error(Errc::Overflow, "DigestStrToHexStr: " +
                                      NoCodeMessage(s[i], i, "single-byte code in Windows-1252"));
    }
    bytes[i] = *b;
  }
}

}  // namespace

std::string MD5::DigestStrToHexStr(std::u16string_view SourceString) {
  MD5Init();
  const std::size_t length = SourceString.size();
  if (length > kMaxChars) {
    throw Error(Errc::Overflow, "DigestStrToHexStr: the string has " + std::to_string(length) +
                                    " characters; at most 32,767 fit the 16-bit position counter");
  }
  // Room for the string and its padding; short strings, the common case, stay on the stack.
  const std::size_t padded = ((length + 8) / 64 + 1) * 64;
  std::uint8_t small[320];
  std::unique_ptr<std::uint8_t[]> large;
  std::uint8_t* bytes = small;
  if (padded > sizeof small) {
    large = std::make_unique_for_overwrite<std::uint8_t[]>(padded);
    bytes = large.get();
  }
  StrToAnsiBytes(SourceString, bytes);

  const std::size_t whole = length / 64 * 64;
  detail::Pad(bytes + whole, length % 64, length);
  detail::Compress(State, bytes, padded / 64);  // State is as MD5Init set it
  TotalBytes = static_cast<std::int32_t>(padded);
  // MD5Final's copies leave the last padded block in BlockBuffer; an object continued after a
  // later error (MD5Init, a failing MD5Update, MD5Final) reads those bytes again.
  std::memcpy(BlockBuffer.data(), bytes + padded - 64, 64);
  return GetValues();
}

}  // namespace md5digest
