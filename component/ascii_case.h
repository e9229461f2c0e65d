// Names that callers and Windows write in any case (encoding names, device names): ASCII letters
// compared without their case, every other character as it is.
#ifndef MD5DIGEST_COMPONENT_ASCII_CASE_H
#define MD5DIGEST_COMPONENT_ASCII_CASE_H

#include <string_view>

namespace md5digest::component {

template <typename Char>
constexpr Char AsciiUpper(Char c) noexcept {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <typename Char>
constexpr bool EqualIgnoringAsciiCase(std::basic_string_view<Char> a,
                                      std::basic_string_view<Char> b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace md5digest::component

#endif  // MD5DIGEST_COMPONENT_ASCII_CASE_H
