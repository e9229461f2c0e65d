#ifndef MD5DIGEST_TOOLS_UTF8_H
#define MD5DIGEST_TOOLS_UTF8_H

#include <optional>
#include <string>
#include <string_view>

namespace md5tool {

// The length of the well-formed UTF-8 sequence that starts text (1 to 4), or 0 if it is not
// one: overlong forms, surrogates and code points past U+10FFFF are not.
std::size_t Utf8SequenceLength(std::string_view text);

// Windows' UTF-16 (names, arguments) may hold unpaired surrogates. Keep reads the three-byte
// form of a surrogate (ED A0 80 to ED BF BF, as Utf16ToUtf8 writes it) as that surrogate, so
// that such text survives the trip through UTF-8 unchanged; Reject reads UTF-8 as it stands.
enum class Surrogates { Reject, Keep };

// UTF-16 of UTF-8; nothing if it is not well formed.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text,
                                          Surrogates surrogates = Surrogates::Reject);

// The same, with U+FFFD for each byte that starts no sequence, surrogates kept: for showing
// bytes that should be UTF-8, never for a name that is opened.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// UTF-8 of UTF-16; an unpaired surrogate becomes its three-byte form (see Surrogates::Keep).
std::string Utf16ToUtf8(std::u16string_view text);

// The UTF-16 text a command-line argument holds: on Windows exactly the UTF-16 the argument
// was given in (main turns it into UTF-8 with Utf16ToUtf8), elsewhere its bytes decoded as
// UTF-8; nothing if they are not UTF-8.
std::optional<std::u16string> ArgumentText(std::string_view argument);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_UTF8_H
