// md5digest: print or check MD5 digests.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "src/app.h"

int main(int argc, char** argv) {
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  int status;
  try {
    status = md5tool::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "md5digest: %s\n", e.what());
    status = 1;
  }
  // Results that never reached their destination are a failure, not a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "md5digest: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return status;
}
