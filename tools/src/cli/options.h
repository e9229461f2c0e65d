// The command line, parsed GNU-style: options anywhere, clusters of short options (-cw),
// attached or separate arguments (-j4, -j 4, --jobs=4, --jobs 4), unambiguous abbreviations
// of long options, and -- to end the options; with POSIXLY_CORRECT set, the first operand
// ends them too. As in GNU tools, --help and --version act where they stand: what comes before
// them must parse, what comes after them is not looked at.
#ifndef MD5DIGEST_TOOLS_OPTIONS_H
#define MD5DIGEST_TOOLS_OPTIONS_H

#include <string>
#include <vector>

#include "base/parsed_options.h"

namespace md5tool {

struct ParseResult {
  Options options;
  std::string error;  // empty on success; otherwise the message, without the program name
};

// stop_at_operand: the first operand ends the options (POSIXLY_CORRECT).
ParseResult ParseOptions(const std::vector<std::string>& args, bool stop_at_operand = false);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_OPTIONS_H
