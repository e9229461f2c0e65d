// The check-list parser on arbitrary bytes: no crash or out-of-bounds read (ASan), and every
// line it accepts carries a 32-digit hexadecimal digest and a name that round-trip through
// the line this tool would write for them (only the BSD form can carry an empty name).
#include <algorithm>
#include <string>
#include <string_view>

#include "checklist.h"
#include "names.h"
#include "require.h"

namespace {

bool IsHex32(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  md5tool::CheckListParser parser;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    md5tool::CheckEntry entry;
    if (parser.Parse(line, entry) != md5tool::LineKind::Entry) continue;
    Require(IsHex32(entry.digest));
    Require(line.find(entry.digest) != std::string_view::npos);
    Require(entry.name.find('\0') == std::string::npos);
    // Written back in this tool's forms, the entry reads back the same.
    const bool escape = md5tool::NeedsEscape(entry.name);
    const std::string name = escape ? md5tool::Escape(entry.name) : entry.name;
    const std::string prefix = escape ? "\\" : "";
    for (const std::string& written :
         {prefix + entry.digest + "  " + name, prefix + "MD5 (" + name + ") = " + entry.digest}) {
      if (entry.name.empty() && written.back() == ' ') continue;
      md5tool::CheckListParser fresh;
      md5tool::CheckEntry again;
      Require(fresh.Parse(written, again) == md5tool::LineKind::Entry);
      Require(again.name == entry.name && again.digest == entry.digest);
    }
  }
  return 0;
}
