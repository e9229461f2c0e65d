// Text encodings by the names hosts pass: what the C ABI and the COM server share.
#ifndef MD5DIGEST_COMPONENT_TEXT_H
#define MD5DIGEST_COMPONENT_TEXT_H

#include <optional>
#include <string_view>

#include "md5digest/hasher.h"
#include "text_encoding.h"

namespace md5digest::component {

// One of the library's encodings, or a Windows code page that only Windows converts.
struct Encoding {
  std::optional<TextEncoding> portable;
  unsigned code_page = 0;  // when not portable
};

// "utf-8" (also an empty name), "utf-16le", "windows-1252" in any case, or a code page number
// in decimal (65001, 1200 and 1252 being those three). Throws Error (Errc::InvalidArgument)
// for any other name, and for a code page this platform cannot convert: outside Windows,
// every code page but those three.
Encoding ParseEncoding(std::u16string_view name);

// Absorbs text's bytes in encoding; a character it cannot represent (no best-fit substitute)
// throws Error (Errc::Overflow) and leaves hasher as it was, as does a length no memory can
// hold (Errc::InvalidArgument).
void UpdateText(Hasher& hasher, std::u16string_view text, const Encoding& encoding);

}  // namespace md5digest::component

#endif  // MD5DIGEST_COMPONENT_TEXT_H
