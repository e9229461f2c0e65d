// --check: verifies the digests listed in each FILE (standard input when none is named).
#ifndef MD5DIGEST_TOOLS_CHECK_H
#define MD5DIGEST_TOOLS_CHECK_H

#include "base/parsed_options.h"
#include "text/output.h"

namespace md5tool {

// Returns the exit status: 0 success, 1 a failure of some list or listed input.
int RunCheck(const Options& options, Output& out);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_CHECK_H
