// --match=LIST / --no-match=LIST [FILE|DIR]...: the files under the operands (default "."),
// walked as -r walks them, whose digest is (or, with --no-match, is not) one of those of the
// checksum list LIST, whose names are not looked at: a set of known files, say.
#ifndef MD5DIGEST_TOOLS_MATCH_H
#define MD5DIGEST_TOOLS_MATCH_H

#include "base/parsed_options.h"
#include "text/output.h"

namespace md5tool {

// Prints each such file's name (with --json, its object); returns 0 when some file matched
// (--match) or none failed to (--no-match) and every file was read, 1 otherwise.
int RunMatch(const Options& options, Output& out);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_MATCH_H
