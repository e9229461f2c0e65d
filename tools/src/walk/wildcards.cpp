#include "walk/wildcards.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/paths.h"
#include "text/utf8.h"

namespace md5tool {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The index after the character at i: a surrogate pair is one character.
std::size_t NextCharacter(std::u16string_view s, std::size_t i) {
  return i + (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]) ? 2 : 1);
}

// As Windows compares names without regard to case; the text itself where it cannot be mapped.
std::u16string UpperCase(std::u16string_view text) {
  std::u16string upper(text);
  if (text.empty()) return upper;
  const auto* source = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int done =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, source, length,
                    reinterpret_cast<wchar_t*>(upper.data()), length, nullptr, nullptr, 0);
  if (done != length) upper.assign(text);
  return upper;
}

// Matches upper-cased text: after a mismatch the last `*` takes one more character, which
// keeps the match linear in practice and never exponential.
bool MatchUpper(std::u16string_view pattern, std::u16string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::u16string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = ++p;
      star_name = n;
    } else if (p < pattern.size() && pattern[p] == u'?') {
      ++p;
      n = NextCharacter(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      p = star;
      n = star_name = NextCharacter(name, star_name);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// Where the last component of a path starts: after its last separator, or after a drive's
// colon (C:*.txt is relative to that drive's current folder).
std::size_t LastComponent(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// The names in folder (as written, UTF-8, empty for the current one) that match pattern, in
// the order of a Windows folder's listing; none if the folder cannot be listed.
std::vector<std::string> Matches(std::string_view folder, std::u16string_view pattern) {
  std::vector<std::string> found;
  const auto folder16 = Utf8ToUtf16(folder, Surrogates::Keep);
  if (!folder16) return found;
  const std::wstring search = Openable(std::wstring(folder16->begin(), folder16->end()) + L"*");
  WIN32_FIND_DATAW entry;
  const HANDLE listing =
      FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return found;
  const std::u16string upper_pattern = UpperCase(pattern);
  std::vector<std::pair<std::u16string, std::u16string>> names;  // upper-cased, as listed
  do {
    const std::u16string_view name(reinterpret_cast<const char16_t*>(entry.cFileName));
    if (name == u"." || name == u"..") continue;
    std::u16string upper = UpperCase(name);
    if (MatchUpper(upper_pattern, upper)) names.emplace_back(std::move(upper), name);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  std::sort(names.begin(), names.end());
  found.reserve(names.size());
  for (const auto& name : names) found.push_back(std::string(folder) + Utf16ToUtf8(name.second));
  return found;
}

}  // namespace

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  return MatchUpper(UpperCase(pattern), UpperCase(name));
}

void ExpandWildcards(std::vector<Operand>& operands) {
  const auto is_pattern = [](const Operand& op) {
    return op.kind == Operand::File &&
           op.text.find_first_of("*?", LastComponent(op.text)) != std::string::npos;
  };
  if (std::none_of(operands.begin(), operands.end(), is_pattern)) return;
  std::vector<Operand> expanded;
  expanded.reserve(operands.size());
  for (Operand& op : operands) {
    if (!is_pattern(op)) {
      expanded.push_back(std::move(op));
      continue;
    }
    const std::size_t last = LastComponent(op.text);
    const auto pattern = Utf8ToUtf16(std::string_view(op.text).substr(last), Surrogates::Keep);
    std::vector<std::string> names;
    if (pattern) names = Matches(std::string_view(op.text).substr(0, last), *pattern);
    if (names.empty()) {
      expanded.push_back(std::move(op));
      continue;
    }
    for (std::string& name : names) expanded.push_back({Operand::File, std::move(name)});
  }
  operands = std::move(expanded);
}

}  // namespace md5tool
#endif
