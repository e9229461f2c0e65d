// The tool's modes, for Run; each returns the exit status: 0 success, 1 a failure of some input.
#ifndef MD5DIGEST_TOOLS_MODES_H
#define MD5DIGEST_TOOLS_MODES_H

#include "cli/options.h"
#include "text/output.h"

namespace md5tool {

// A line for each FILE (each file under a directory, with -r) and each --string.
int RunDigest(const Options& options, Output& out);

// --check: verifies the digests listed in each FILE.
int RunCheck(const Options& options, Output& out);

// --self-test: RFC 1321's test suite, through the string and the byte front ends.
int RunSelfTest(const Options& options, Output& out);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_MODES_H
