#include "text/names.h"

#include <cstdint>
#include <cstdio>

#ifndef _WIN32
#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#endif

#include "text/utf8.h"

namespace md5tool {

bool NeedsEscape(std::string_view name) {
  return name.find_first_of("\\\n\r") != std::string_view::npos;
}

namespace {

// The escapes a result line and a JSON string share: a backslash, a newline, a carriage return;
// empty for any other byte.
std::string_view SharedEscape(char c) {
  switch (c) {
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      return {};
  }
}

}  // namespace

std::string Escape(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (const char c : name) {
    if (const std::string_view e = SharedEscape(c); !e.empty()) {
      out += e;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      out += escaped[i];
      continue;
    }
    if (++i == escaped.size()) return std::nullopt;
    switch (escaped[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

namespace {

// A piece of a name as quoting sees it: a character, or a byte that starts none.
struct Piece {
  std::size_t size;  // bytes
  bool printable;
};

#ifdef _WIN32
// Names are UTF-8 here, whatever the code page: a character is printable unless a control.
Piece NextPiece(std::string_view text) {
  const std::size_t n = Utf8SequenceLength(text);
  if (n == 0) return {1, false};
  const auto b0 = static_cast<unsigned char>(text[0]);
  const bool c1 = b0 == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;  // U+0080-U+009F
  return {n, !(b0 < 0x20 || b0 == 0x7F || c1)};
}
#else
// In the terminal's character set (the locale's, as set at start-up), as the C library reads
// it: in a single-byte locale every byte is a character of its own, printable or not.
Piece NextPiece(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80 || MB_CUR_MAX == 1) return {1, std::isprint(b0) != 0};
  std::mbstate_t state{};
  wchar_t c;
  const std::size_t n = std::mbrtowc(&c, text.data(), text.size(), &state);
  if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
    return {1, false};
  }
  return {n, std::iswprint(static_cast<std::wint_t>(c)) != 0};
}
#endif

// What a shell reads as more than a plain word: these anywhere, # and ~ at the start, { and }
// on their own; and : (which separates a name from the message after it).
bool Special(std::string_view name, std::size_t at) {
  const char c = name[at];
  if (c == '#' || c == '~') return at == 0;
  if (c == '{' || c == '}') return name.size() == 1;
  return std::string_view(" !\"$&()*;<=>?[\\^`|:").find(c) != std::string_view::npos;
}

// Whether, in "..." with nothing escaped, the piece reads the same to a shell and to C.
bool PlainInDoubleQuotes(std::string_view name, std::size_t at, const Piece& piece) {
  const char c = name[at];
  if (c == ' ' || c == '\'' || c == ':') return true;
  if (c == '#' || c == '~') return at == 0;
  if (c == '{' || c == '}') return name.size() == 1;
  return piece.printable && !Special(name, at);
}

void AppendEscape(std::string& out, unsigned char c) {
  constexpr std::string_view kNamed = "\a\b\t\n\v\f\r";
  constexpr std::string_view kLetters = "abtnvfr";
  out += '\\';
  if (const std::size_t k = kNamed.find(static_cast<char>(c)); c != 0 && k != kNamed.npos) {
    out += kLetters[k];
  } else {
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + (c >> 3 & 7));
    out += static_cast<char>('0' + (c & 7));
  }
}

}  // namespace

std::string Quote(std::string_view name) {
  // Two passes over the pieces, which are found again rather than kept: a name may be as
  // long as memory allows.
  bool quote = name.empty(), apostrophe = false, double_quotes = true;
  for (std::size_t at = 0; at < name.size();) {
    const Piece piece = NextPiece(name.substr(at));
    const bool special = name[at] == '\'' || (piece.size == 1 && Special(name, at));
    quote = quote || special || !piece.printable;
    apostrophe = apostrophe || name[at] == '\'';
    double_quotes = double_quotes && PlainInDoubleQuotes(name, at, piece);
    at += piece.size;
  }
  if (!quote) return std::string(name);
  std::string out;
  out.reserve(name.size() + 2);  // all it takes but for escapes
  // A name whose only trouble is an apostrophe reads best in double quotes.
  if (apostrophe && double_quotes) {
    out.append(1, '"').append(name).append(1, '"');
    return out;
  }
  // In '...', with each run of unprintable bytes in $'...' and each apostrophe as \'.
  out += '\'';
  bool escaping = false;  // in $'...'
  for (std::size_t at = 0; at < name.size();) {
    const Piece piece = NextPiece(name.substr(at));
    const std::string_view text = name.substr(at, piece.size);
    at += piece.size;
    if (!piece.printable) {
      if (!escaping) out += "'$'";
      escaping = true;
      for (const char c : text) AppendEscape(out, static_cast<unsigned char>(c));
    } else if (text == "'") {
      out += "'\\''";
      escaping = false;
    } else {
      if (escaping) out += "''";
      escaping = false;
      out += text;
    }
  }
  return out + '\'';
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = Utf8SequenceLength(text.substr(i));
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    if (const std::string_view e = SharedEscape(static_cast<char>(c)); !e.empty()) {
      out += e;
      ++i;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", c);
          out += code;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

namespace {

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n =
        static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8SequenceLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string JsonName(std::string_view name) {
  if (IsUtf8(name)) return JsonString(name);
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "{\"bytes\":\"";
  for (std::size_t i = 0; i < name.size(); i += 3) {
    const std::size_t n = name.size() - i < 3 ? name.size() - i : 3;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(name[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[group >> (18 - 6 * k) & 0x3F] : '=';
    }
  }
  return out + "\"}";
}

}  // namespace md5tool
