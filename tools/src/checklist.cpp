/*
 * Splits one line of a checksum list into digest and name. Parse drops the line end's carriage
 * return, the leading blanks and an escape mark, then picks a form by the first characters: "MD5"
 * leads to ParseBsdTail, which works from the end of the line, and anything else is read from the
 * front. The pieces are views into the line and are copied to the entry only on success, so an
 * Ignored or Malformed line leaves it untouched. One parser must see a list's lines in order,
 * since the marker style it settles on carries over.
 */
#include "checklist.h"

#include <optional>

#include "names.h"

namespace md5tool {

namespace {

constexpr std::size_t kHexDigits = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsHex(std::string_view s) {
  if (s.size() != kHexDigits) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// NAME) = DIGEST, with each space optional, NAME extending to the last ')' that fits.
bool ParseBsdTail(std::string_view rest, std::string_view& name, std::string_view& digest) {
  // The shortest tail is ")=" and 32 digits, 34 characters; this also keeps the subtractions below
  // from wrapping.
  if (rest.size() < kHexDigits + 2) return false;
  digest = rest.substr(rest.size() - kHexDigits);
  if (!IsHex(digest)) return false;
  std::string_view head = rest.substr(0, rest.size() - kHexDigits);
  if (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  if (head.empty() || head.back() != '=') return false;
  head.remove_suffix(1);
  if (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  if (head.empty() || head.back() != ')') return false;
  head.remove_suffix(1);
  name = head;
  return true;
}

}  // namespace

LineKind CheckListParser::Parse(std::string_view line, CheckEntry& entry) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] == '#') return LineKind::Ignored;

  const bool escaped = line[i] == '\\';
  if (escaped) ++i;
  std::string_view rest = line.substr(i);
  std::string_view name, digest;

  // No standard line is caught here, as 'M' is no hexadecimal digit.
  if (rest.starts_with("MD5")) {
    rest.remove_prefix(3);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '(') return LineKind::Malformed;
    rest.remove_prefix(1);
    if (!ParseBsdTail(rest, name, digest)) return LineKind::Malformed;
  } else {
    if (rest.size() < kHexDigits + 2) return LineKind::Malformed;
    digest = rest.substr(0, kHexDigits);
    if (!IsHex(digest) || !IsBlank(rest[kHexDigits])) return LineKind::Malformed;
    rest.remove_prefix(kHexDigits + 1);
    // A lone character after the separator must be the name itself, so a marker needs one more
    // behind it.
    const bool marker = rest.size() > 1 && (rest.front() == ' ' || rest.front() == '*');
    if (!marker) {
      if (markers_ == Markers::With) return LineKind::Malformed;
      // From here a second space belongs to the name: after "DIGEST a", the line "DIGEST  b" names
      // " b".
      markers_ = Markers::Without;
    } else if (markers_ != Markers::Without) {
      markers_ = Markers::With;
      rest.remove_prefix(1);
    }
    name = rest;
  }

  if (name.empty()) return LineKind::Malformed;
  if (escaped) {
    std::optional<std::string> unescaped = Unescape(name);
    if (!unescaped || unescaped->empty()) return LineKind::Malformed;
    entry.name = std::move(*unescaped);
  } else {
    entry.name = std::string(name);
  }
  entry.digest = std::string(digest);
  return LineKind::Entry;
}

}  // namespace md5tool
