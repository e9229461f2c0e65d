// The modes cli/ runs itself, for Run (those that read lists are check/'s); each returns the
// exit status: 0 success, 1 a failure of some input.
#ifndef MD5DIGEST_TOOLS_MODES_H
#define MD5DIGEST_TOOLS_MODES_H

#include "base/parsed_options.h"
#include "text/output.h"

namespace md5tool {

// A line for each FILE (each file under a directory, with -r) and each --string.
int RunDigest(const Options& options, Output& out);

// --self-test: RFC 1321's test suite, through the string and the byte front ends.
int RunSelfTest(const Options& options, Output& out);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_MODES_H
