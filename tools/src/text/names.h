// How names appear in output lines, messages and JSON.
#ifndef MD5DIGEST_TOOLS_NAMES_H
#define MD5DIGEST_TOOLS_NAMES_H

#include <optional>
#include <string>
#include <string_view>

namespace md5tool {

// A name with a backslash, newline or carriage return is written escaped (\\, \n, \r) on a
// line that starts with a backslash, so that every name fits one line and reads back exactly.
bool NeedsEscape(std::string_view name);
std::string Escape(std::string_view name);

// The inverse of Escape; nothing for a backslash followed by anything but \, n or r, or a
// trailing backslash.
std::optional<std::string> Unescape(std::string_view escaped);

// A name as shell input would spell it, for messages, as GNU tools quote them: as it is when
// it holds only plain characters, in double quotes when an apostrophe is its only trouble,
// otherwise in single quotes with $'\n'-style pieces for whatever the terminal would not show
// as a character (controls, C1 controls, bytes that are no character in its character set).
// So a name can never move the cursor or recolour the terminal of whoever reads the message.
std::string Quote(std::string_view name);

// A JSON string literal. Bytes that are not UTF-8 become U+FFFD: for messages and texts, not
// for names, which JsonName keeps.
std::string JsonString(std::string_view text);

// A name as JSON gives it back exactly: a string when the name is UTF-8, otherwise an object
// {"bytes":"..."} holding its bytes in base64 (RFC 4648, padded), so that names that are not
// UTF-8 stay apart from each other and from those holding U+FFFD. On Windows the bytes are
// those of the name's UTF-16 turned into UTF-8 with any unpaired surrogate kept (see utf8.h).
std::string JsonName(std::string_view name);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_NAMES_H
