/*
 * Rewrites names and texts so that each can be printed on a single line. Escape replaces the
 * backslash, the newline and the carriage return, Unescape restores them and NeedsEscape looks for
 * the same three, so a change to that set must be made in all of them. Quote builds a shell word
 * and JsonString a JSON string literal, each by its own rules. The functions share no state.
 */
#include "names.h"

#include <cstdint>
#include <cstdio>

#include "utf8.h"

namespace md5tool {

bool NeedsEscape(std::string_view name) {
  return name.find_first_of("\\\n\r") != std::string_view::npos;
}

std::string Escape(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (const char c : name) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Strict inverse of Escape: a backslash must be followed by another, by n or by r. Anything else,
// or a backslash at the very end, gives nullopt.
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

// Bytes from 0x80 up count as plain, so that non-ASCII letters alone do not cause quoting.
bool Plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./:,+@%=^").find(static_cast<char>(c)) != std::string_view::npos ||
         c >= 0x80;
}

}  // namespace

std::string Quote(std::string_view name) {
  bool plain = !name.empty();
  for (const char c : name) plain = plain && Plain(static_cast<unsigned char>(c));
  if (plain) return std::string(name);
  if (name.empty()) return "''";
  // Runs of printable characters in '...', each control character as $'\n' or $'\ooo', and a
  // quote as \' between the runs.
  std::string out;
  // True while out ends inside a '...' run. For it's, the run closes after it, the quote goes out
  // as \' and a new run opens for s, giving 'it'\''s'.
  bool open = false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool control = u < 0x20 || u == 0x7F;
    if ((control || c == '\'') && open) {
      out += '\'';
      open = false;
    }
    if (c == '\'') {
      out += "\\'";
    } else if (control) {
      char code[8];
      if (c == '\n') {
        out += "$'\\n'";
      } else if (c == '\t') {
        out += "$'\\t'";
      } else if (c == '\r') {
        out += "$'\\r'";
      } else {
        // The byte 0x01 becomes $'\001', seven characters that with the terminator just fill code.
        std::snprintf(code, sizeof code, "$'\\%03o'", u);
        out += code;
      }
    } else {
      if (!open) out += '\'';
      open = true;
      out += c;
    }
  }
  if (open) out += '\'';
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = Utf8SequenceLength(text.substr(i));
      if (n == 0) {
        // Only one byte is replaced before the scan resumes, so a broken sequence does not swallow
        // valid text after it.
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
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

}  // namespace md5tool
