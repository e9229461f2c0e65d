// Lines of a checksum list, read as md5sum reads them:
//   DIGEST  NAME        DIGEST *NAME        (text or binary mode marker)
//   DIGEST NAME                             (no marker; not mixed with the above in one run)
//   MD5 (NAME) = DIGEST MD5(NAME)= DIGEST   (BSD and OpenSSL forms; blanks around '=' optional)
// with 32 hexadecimal digits in either case, leading blanks, and a leading backslash where NAME
// is escaped.
#ifndef MD5DIGEST_TOOLS_CHECKLIST_H
#define MD5DIGEST_TOOLS_CHECKLIST_H

#include <string>
#include <string_view>

namespace md5tool {

struct CheckEntry {
  std::string digest;  // 32 hexadecimal digits, as written (an ETag's with its "-N")
  std::string name;    // unescaped; empty only in the BSD form, "MD5 () = DIGEST"
};

enum class LineKind { Entry, Ignored, Malformed };

// Parses lines in order: whether lines use mode markers is decided by the first line in the
// standard form, and a line that disagrees is malformed, so that a name starting with a space
// or '*' cannot be read two ways.
class CheckListParser {
 public:
  // etags: a digest may be an S3 ETag, its digits followed by '-' and a number of parts.
  explicit CheckListParser(bool etags = false) : etags_(etags) {}

  // line has no newline; a trailing carriage return is dropped (CRLF lists). Empty lines and
  // lines starting with '#' are Ignored; anything else that is not an entry, a line of blanks
  // or one holding a NUL byte among them, is Malformed.
  LineKind Parse(std::string_view line, CheckEntry& entry);

 private:
  enum class Markers { Unknown, With, Without };
  Markers markers_ = Markers::Unknown;
  bool etags_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_CHECKLIST_H
