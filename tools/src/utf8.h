#ifndef MD5DIGEST_TOOLS_UTF8_H
#define MD5DIGEST_TOOLS_UTF8_H

#include <optional>
#include <string>
#include <string_view>

namespace md5tool {

// The length of the well-formed UTF-8 sequence that starts text (1 to 4), or 0 if it is not
// one: overlong forms, surrogates and code points past U+10FFFF are not.
std::size_t Utf8SequenceLength(std::string_view text);

// UTF-16 of well-formed UTF-8; nothing otherwise.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_UTF8_H
