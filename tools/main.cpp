// md5digest: print or check MD5 digests.
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/run.h"
#include "text/output.h"

#ifdef _WIN32
#include <string_view>

#include "text/utf8.h"

// Built with -municode: the arguments as Windows holds them, in UTF-16, whatever the ANSI code
// page; the tool takes them as UTF-8.
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  // Whatever fails becomes a message and exit status 1, never an abort.
  try {
    std::vector<std::string> args;
#ifdef _WIN32
    for (int i = 1; i < argc; ++i) {
      const std::wstring_view arg = argv[i];
      args.push_back(md5tool::Utf16ToUtf8(std::u16string(arg.begin(), arg.end())));
    }
#else
    args.assign(argv + 1, argv + argc);
#endif
    return md5tool::Run(args, std::getenv("POSIXLY_CORRECT") != nullptr);
  } catch (const std::bad_alloc&) {
    md5tool::Output().Stderr("md5digest: memory exhausted\n");
  } catch (const std::exception& e) {
    md5tool::Output().Error(e.what());
  }
  return 1;
}
