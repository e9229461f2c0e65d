#ifndef MD5DIGEST_TOOLS_APP_H
#define MD5DIGEST_TOOLS_APP_H

#include <string>
#include <vector>

#include "options.h"
#include "output.h"

namespace md5tool {

// Runs the tool on its arguments (without the program name); returns the exit status:
// 0 success, 1 a failure of some input, 2 bad usage.
int Run(const std::vector<std::string>& args);

// The modes, for Run.
int RunCheck(const Options& options, Output& out);
unsigned DefaultJobs();

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_APP_H
