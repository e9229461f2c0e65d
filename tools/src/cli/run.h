#ifndef MD5DIGEST_TOOLS_RUN_H
#define MD5DIGEST_TOOLS_RUN_H

#include <string>
#include <vector>

namespace md5tool {

// Runs the tool on its arguments (without the program name); returns the exit status: 0
// success, 1 a failure of some input or bad usage. posix_order: POSIXLY_CORRECT is set.
int Run(const std::vector<std::string>& args, bool posix_order);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_RUN_H
