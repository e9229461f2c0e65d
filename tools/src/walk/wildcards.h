// Wildcards in file operands on Windows. cmd and PowerShell hand `*.txt` to the program as it
// was typed, and Windows programs expand it themselves; POSIX shells expand it before the
// program starts, so elsewhere nothing here is needed.
#ifndef MD5DIGEST_TOOLS_WILDCARDS_H
#define MD5DIGEST_TOOLS_WILDCARDS_H

#include <string_view>
#include <vector>

#include "base/parsed_options.h"

namespace md5tool {

#ifdef _WIN32
// Whether name matches pattern, where `*` stands for any run of characters and `?` for one
// character (a surrogate pair is one), letters compared as Windows compares names: both
// upper-cased as the invariant locale has it.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);

// Replaces each File operand whose last component holds `*` or `?` by the names of its folder
// that match it (never `.` or `..`), its folder part kept as written, in the order a Windows
// folder lists them (upper-cased names in code-unit order, names that differ only in case in
// code-unit order). An operand that matches nothing stays as it is and fails as a name does.
// The command line cannot tell a quoted pattern from another, so both are expanded; names read
// from lists (--check, --files-from) are never operands and never expanded.
void ExpandWildcards(std::vector<Operand>& operands);
#endif

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_WILDCARDS_H
