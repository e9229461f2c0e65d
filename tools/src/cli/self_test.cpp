/*
 * Hashes each known message by two routes, the UTF-16 string digest and the byte digest, and
 * passes it only when both match the expected hex.
 */
#include <iterator>
#include <string>

#include <md5digest/hasher.h>
#include <md5digest/md5.h>

#include "cli/modes.h"
#include "rfc1321_suite.h"

namespace md5tool {

int RunSelfTest(const Options& o, Output& out) {
  const bool report = o.verbosity != Verbosity::Status;
  int passed = 0;
  md5digest::MD5 md5;
  for (const auto& [message, expected] : md5digest::kRfc1321Suite) {
    const std::string text = md5.DigestStrToHexStr(std::u16string(message.begin(), message.end()));
    const std::string bytes = md5digest::ToHex(md5digest::DigestBytes(message));
    const bool ok = text == expected && bytes == expected;
    passed += ok;
    if (report) {
      // The line shows the string digest alone, so a FAILED line can carry the expected digest
      // when only the byte route differs.
      out.Line("MD5 (\"" + std::string(message) + "\") = " + text + (ok ? ": OK\n" : ": FAILED\n"));
    }
  }
  const int total = static_cast<int>(std::size(md5digest::kRfc1321Suite));
  if (report) {
    out.Line("self-test: " + std::to_string(passed) + " of " + std::to_string(total) + " passed\n");
  }
  return passed == total ? 0 : 1;
}

}  // namespace md5tool
