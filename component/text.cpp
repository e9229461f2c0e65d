#include "text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "ascii_case.h"
#include "utf8_encode.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <vector>
#endif

namespace md5digest::component {

namespace {

bool SameName(std::u16string_view name, std::u16string_view known) {
  return EqualIgnoringAsciiCase(name, known);
}

std::string Printable(std::u16string_view name) {
  std::string text;
  for (const char16_t c : name.substr(0, 40)) text += c >= 0x20 && c < 0x7F ? char(c) : '?';
  return text;
}

[[noreturn]] void Unknown(std::u16string_view name, const char* why) {
  throw Error(Errc::InvalidArgument, "encoding \"" + Printable(name) + "\": " + why);
}

#ifdef _WIN32
// The bytes of text in code page, or nothing when a character has no code there. Windows is
// told to substitute nothing by best fit and to say when it used the default character; code
// pages that take no flags (UTF-7, the ISO-2022 family, ...) are checked by converting back.
std::optional<std::string> Convert(unsigned code_page, const wchar_t* text, int length) {
  if (length == 0) return std::string();
  BOOL used_default = FALSE;
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int size =
      WideCharToMultiByte(code_page, flags, text, length, nullptr, 0, nullptr, &used_default);
  if (size == 0 &&
      (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER)) {
    flags = 0;
    size = WideCharToMultiByte(code_page, 0, text, length, nullptr, 0, nullptr, nullptr);
  }
  if (size <= 0) {
    if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
    return std::nullopt;
  }
  if (flags && used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(code_page, flags, text, length, bytes.data(), size, nullptr,
                          flags ? &used_default : nullptr) != size ||
      (flags && used_default)) {
    return std::nullopt;
  }
  if (!flags) {
    const int back = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    std::vector<wchar_t> round(static_cast<std::size_t>(back > 0 ? back : 0));
    if (back != length ||
        MultiByteToWideChar(code_page, 0, bytes.data(), size, round.data(), back) != back ||
        !std::equal(round.begin(), round.end(), text)) {
      return std::nullopt;
    }
  }
  return bytes;
}

void UpdateInCodePage(Hasher& hasher, std::u16string_view text, unsigned code_page) {
  if (text.size() > INT_MAX) {
    throw Error(Errc::Overflow, "a text of " + std::to_string(text.size()) +
                                    " characters is too long for code page conversion");
  }
  // The whole text at once: stateful code pages (ISO-2022) would shift differently in pieces.
  const auto* units = reinterpret_cast<const wchar_t*>(text.data());
  const auto bytes = Convert(code_page, units, static_cast<int>(text.size()));
  if (bytes) {
    hasher.Update(*bytes);
    return;
  }
  // Name the first character without a code, as the library does for its encodings.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int n = detail::IsHighSurrogate(text[i]) && i + 1 < text.size() ? 2 : 1;
    if (!Convert(code_page, units + i, n)) {
      throw Error(Errc::Overflow,
                  NoCodeMessage(text[i], i, "code in code page " + std::to_string(code_page)));
    }
    i += static_cast<std::size_t>(n - 1);
  }
  throw Error(Errc::Overflow, "the text has no code in code page " + std::to_string(code_page));
}
#endif

}  // namespace

Encoding ParseEncoding(std::u16string_view name) {
  if (name.empty() || SameName(name, u"utf-8")) return {TextEncoding::Utf8};
  if (SameName(name, u"utf-16le")) return {TextEncoding::Utf16Le};
  if (SameName(name, u"windows-1252")) return {TextEncoding::Windows1252};
  const bool digits = name.size() <= 5 && std::all_of(name.begin(), name.end(), [](char16_t c) {
                        return c >= u'0' && c <= u'9';
                      });
  if (!digits) Unknown(name, "not \"utf-8\", \"utf-16le\", \"windows-1252\" or a code page number");
  unsigned number = 0;
  for (const char16_t c : name) number = number * 10 + (c - u'0');
  switch (number) {
    case 65001:
      return {TextEncoding::Utf8};
    case 1200:
      return {TextEncoding::Utf16Le};
    case 1252:
      return {TextEncoding::Windows1252};
    default:
      break;
  }
#ifdef _WIN32
  if (number > 0 && number <= 65535 && IsValidCodePage(number)) return {std::nullopt, number};
  Unknown(name, "no code page of this system");
#else
  Unknown(name, "code pages other than 65001, 1200 and 1252 need Windows");
#endif
}

void UpdateText(Hasher& hasher, std::u16string_view text, const Encoding& encoding) {
  // No memory holds more code units than this; a length past it is a caller's mistake, whose
  // byte count would wrap.
  if (text.size() > SIZE_MAX / sizeof(char16_t)) {
    throw Error(Errc::InvalidArgument, "a text of " + std::to_string(text.size()) +
                                           " code units is longer than any memory holds");
  }
  if (encoding.portable) return md5digest::UpdateText(hasher, text, *encoding.portable);
#ifdef _WIN32
  UpdateInCodePage(hasher, text, encoding.code_page);
#else
  throw Error(Errc::InvalidArgument, "code pages need Windows");
#endif
}

}  // namespace md5digest::component
