// The check-list parser on arbitrary bytes: no crash or out-of-bounds read (ASan), and every
// line it accepts carries a 32-digit hexadecimal digest (reading ETags, perhaps followed by
// '-' and a number of parts) and a name that round-trip through the line this tool would
// write for them (only the BSD form can carry an empty name).
#include <algorithm>
#include <string>
#include <string_view>

#include "check/checklist.h"
#include "require.h"
#include "text/names.h"

namespace {

bool IsHex32(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// 32 digits, or with etags also 32 digits, '-' and a number from 1 without leading zeros.
bool IsDigest(const std::string& s, bool etags) {
  if (IsHex32(s)) return true;
  if (!etags || s.size() < 34 || !IsHex32(s.substr(0, 32)) || s[32] != '-' || s[33] == '0') {
    return false;
  }
  return std::all_of(s.begin() + 33, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool etags : {false, true}) {
    md5tool::CheckListParser parser(etags);
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string_view line = text.substr(at, end - at);
      at = end + 1;
      md5tool::CheckEntry entry;
      if (parser.Parse(line, entry) != md5tool::LineKind::Entry) continue;
      Require(IsDigest(entry.digest, etags));
      Require(line.find(entry.digest) != std::string_view::npos);
      Require(entry.name.find('\0') == std::string::npos);
      // Written back in this tool's forms, the entry reads back the same.
      const bool escape = md5tool::NeedsEscape(entry.name);
      const std::string name = escape ? md5tool::Escape(entry.name) : entry.name;
      const std::string prefix = escape ? "\\" : "";
      for (const std::string& written :
           {prefix + entry.digest + "  " + name, prefix + "MD5 (" + name + ") = " + entry.digest}) {
        if (entry.name.empty() && written.back() == ' ') continue;
        md5tool::CheckListParser fresh(etags);
        md5tool::CheckEntry again;
        Require(fresh.Parse(written, again) == md5tool::LineKind::Entry);
        Require(again.name == entry.name && again.digest == entry.digest);
      }
    }
  }
  return 0;
}
