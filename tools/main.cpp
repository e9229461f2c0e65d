// md5digest: print or check MD5 digests.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "src/output.h"
#include "src/run.h"

int main(int argc, char** argv) {
  // Whatever fails becomes a message and exit status 1, never an abort.
  try {
    return md5tool::Run(std::vector<std::string>(argv + 1, argv + argc),
                        std::getenv("POSIXLY_CORRECT") != nullptr);
  } catch (const std::bad_alloc&) {
    md5tool::Output().Stderr("md5digest: memory exhausted\n");
  } catch (const std::exception& e) {
    md5tool::Output().Error(e.what());
  }
  return 1;
}
