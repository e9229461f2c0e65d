#include "check/checklist.h"

#include <optional>

#include "text/names.h"

namespace md5tool {

namespace {

constexpr std::size_t kHexDigits = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

bool IsHex(std::string_view s) {
  if (s.size() != kHexDigits) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The length of the digest s starts with: 32 hexadecimal digits, and with etags the "-N" of an
// ETag's parts (N from 1, without leading zeros); 0 if s starts with none.
std::size_t DigestLength(std::string_view s, bool etags) {
  if (s.size() < kHexDigits || !IsHex(s.substr(0, kHexDigits))) return 0;
  if (!etags || s.size() < kHexDigits + 2 || s[kHexDigits] != '-') return kHexDigits;
  std::size_t end = kHexDigits + 1;
  if (s[end] < '1' || s[end] > '9') return 0;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  return end;
}

// NAME) = DIGEST: NAME extends to the last ')', and may be empty.
bool ParseBsdTail(std::string_view rest, std::string_view& name, std::string_view& digest,
                  bool etags) {
  const std::size_t close = rest.rfind(')');
  if (close == std::string_view::npos) return false;
  name = rest.substr(0, close);
  const std::string_view tail = SkipBlanks(rest.substr(close + 1));
  if (tail.empty() || tail.front() != '=') return false;
  digest = SkipBlanks(tail.substr(1));
  return !digest.empty() && DigestLength(digest, etags) == digest.size();
}

}  // namespace

LineKind CheckListParser::Parse(std::string_view line, CheckEntry& entry) {
  if (line.starts_with('#')) return LineKind::Ignored;
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) return LineKind::Ignored;
  // A name cut short at a NUL would name another file.
  if (line.find('\0') != std::string_view::npos) return LineKind::Malformed;

  std::string_view rest = SkipBlanks(line);
  const bool escaped = rest.starts_with('\\');
  if (escaped) rest.remove_prefix(1);
  std::string_view name, digest;

  if (rest.starts_with("MD5")) {
    rest.remove_prefix(3);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    if (!rest.starts_with('(')) return LineKind::Malformed;
    if (!ParseBsdTail(rest.substr(1), name, digest, etags_)) return LineKind::Malformed;
  } else {
    // The digits, a blank, and a name of at least one character.
    const std::size_t digits = DigestLength(rest, etags_);
    if (digits == 0 || rest.size() < digits + 2 || !IsBlank(rest[digits])) {
      return LineKind::Malformed;
    }
    digest = rest.substr(0, digits);
    rest.remove_prefix(digits + 1);
    const bool marker = rest.size() > 1 && (rest.front() == ' ' || rest.front() == '*');
    if (!marker) {
      if (markers_ == Markers::With) return LineKind::Malformed;
      markers_ = Markers::Without;
    } else if (markers_ != Markers::Without) {
      markers_ = Markers::With;
      rest.remove_prefix(1);
    }
    name = rest;
  }

  if (escaped) {
    std::optional<std::string> unescaped = Unescape(name);
    if (!unescaped) return LineKind::Malformed;
    entry.name = std::move(*unescaped);
  } else {
    entry.name = std::string(name);
  }
  entry.digest = std::string(digest);
  return LineKind::Entry;
}

}  // namespace md5tool
