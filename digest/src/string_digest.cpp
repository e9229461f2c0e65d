// DigestStrToHexStr: one byte per character, in the Windows-1252 code page.
#include <memory>
#include <string>

#include "codepage.h"
#include "md5digest/md5.h"

namespace md5digest {

namespace {

constexpr std::size_t kMaxChars = 32'767;  // positions were 16-bit counters

// Fills bytes[0, s.size()) with the code-page bytes of s; throws Overflow at the first
// character that has no single byte.
void StrToAnsiBytes(std::u16string_view s, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = detail::AnsiByte(s[i]);
    if (!b) {
      char code[8];
      constexpr char kHex[] = "0123456789ABCDEF";
      const unsigned c = s[i];
      code[0] = 'U';
      code[1] = '+';
      for (int k = 0; k < 4; ++k) code[2 + k] = kHex[(c >> (12 - 4 * k)) & 15];
      code[6] = '\0';
      throw Error(Errc::Overflow, "DigestStrToHexStr: character " + std::string(code) +
                                      " at position " + std::to_string(i + 1) +
                                      " has no single-byte code in Windows-1252");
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
  // Short strings, the common case, are converted on the stack.
  std::uint8_t small[256];
  std::unique_ptr<std::uint8_t[]> large;
  std::uint8_t* bytes = small;
  if (length > sizeof small) {
    large = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    bytes = large.get();
  }
  StrToAnsiBytes(SourceString, bytes);
  MD5Update(static_cast<std::int32_t>(length), {bytes, length});
  MD5Final();
  return GetValues();
}

}  // namespace md5digest
