// --audit=LIST [FILE|DIR]...: the files under the operands (default ".") compared with a
// checksum list. Each file is OK, FAILED (listed, digest differs), NEW (not listed) or MOVED
// from a listed name that is gone with the same digest; each listed name the walk did not find
// is then MISSING, in list order.
#ifndef MD5DIGEST_TOOLS_AUDIT_H
#define MD5DIGEST_TOOLS_AUDIT_H

#include "base/parsed_options.h"
#include "text/output.h"

namespace md5tool {

// Returns 0 when every file is OK, 1 otherwise.
int RunAudit(const Options& options, Output& out);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_AUDIT_H
