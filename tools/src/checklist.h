// Lines of a checksum list, as md5sum and this tool write them:
//   DIGEST  NAME        DIGEST *NAME        (text or binary mode marker)
//   DIGEST NAME                             (no marker; not mixed with the above in one list)
//   MD5 (NAME) = DIGEST MD5(NAME)= DIGEST   (BSD and OpenSSL forms)
// with 32 hexadecimal digits in either case, and a leading backslash where NAME is escaped.
#ifndef MD5DIGEST_TOOLS_CHECKLIST_H
#define MD5DIGEST_TOOLS_CHECKLIST_H

#include <string>
#include <string_view>

namespace md5tool {

struct CheckEntry {
  std::string digest;  // 32 hexadecimal digits, as written
  std::string name;    // unescaped; never empty
};

enum class LineKind { Entry, Ignored, Malformed };

// Parses the lines of one list in order: whether a list uses mode markers is decided by its
// first line in the standard form, and a line that disagrees is malformed, so that a name
// starting with a space or '*' cannot be read two ways.
class CheckListParser {
 public:
  // line has no line terminator; a trailing carriage return is dropped (CRLF lists).
  // Blank lines and lines starting with '#' are Ignored.
  LineKind Parse(std::string_view line, CheckEntry& entry);

 private:
  enum class Markers { Unknown, With, Without };
  Markers markers_ = Markers::Unknown;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_CHECKLIST_H
