// The digest of text as the bytes of one encoding, for hosts whose strings are UTF-16 (COM,
// .NET, Java, Windows): the component's.
#ifndef MD5DIGEST_SRC_TEXT_ENCODING_H
#define MD5DIGEST_SRC_TEXT_ENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

#include "md5digest/hasher.h"

namespace md5digest {

enum class TextEncoding {
  Utf8,         // a lone surrogate has no UTF-8 form
  Utf16Le,      // the code units themselves, low byte first, as they are in memory on Windows
  Windows1252,  // one byte a character, as Windows maps it
};

// Absorbs the bytes of text in encoding. A character the encoding cannot represent throws
// Error (Errc::Overflow) naming it and its position, and leaves hasher as it was.
void UpdateText(Hasher& hasher, std::u16string_view text, TextEncoding encoding);

// What an Overflow says of the character c at text[index] that an encoding lacks: "character
// U+0100 at position 1 has no " and code ("code in Windows-1252", say).
std::string NoCodeMessage(char16_t c, std::size_t index, std::string_view code);

}  // namespace md5digest

#endif  // MD5DIGEST_SRC_TEXT_ENCODING_H
