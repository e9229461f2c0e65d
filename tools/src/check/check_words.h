// How --check and --audit word their results, as md5sum -c does.
#ifndef MD5DIGEST_TOOLS_CHECK_WORDS_H
#define MD5DIGEST_TOOLS_CHECK_WORDS_H

#include <cstddef>
#include <string>
#include <string_view>

#include "text/names.h"

namespace md5tool {

// "1 line is" / "2 lines are": a count with its noun.
inline std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whether a result line with this name is escaped: as md5sum does there, only a newline makes
// it so (and then every name on the line is escaped).
inline bool EscapedInResult(std::string_view name) {
  return name.find('\n') != std::string_view::npos;
}

// A name in a result line of its own.
inline std::string ResultName(const std::string& name) {
  if (!EscapedInResult(name)) return name;
  return '\\' + Escape(name);
}

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_CHECK_WORDS_H
