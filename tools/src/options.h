// The command line, parsed GNU-style: options anywhere, clusters of short options (-cw),
// attached or separate arguments (-j4, -j 4, --jobs=4, --jobs 4), unambiguous abbreviations
// of long options, and -- to end the options.
#ifndef MD5DIGEST_TOOLS_OPTIONS_H
#define MD5DIGEST_TOOLS_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace md5tool {

enum class Progress { Auto, On, Off };

struct Operand {
  enum Kind { File, String } kind;
  std::string text;
};

struct Options {
  std::vector<Operand> operands;  // files and --string texts, in command-line order
  bool check = false;
  bool binary = false;  // -b: the '*' mode marker
  bool tag = false;
  bool zero = false;
  bool lower = false;
  bool recursive = false;
  bool json = false;
  bool self_test = false;
  bool quiet = false;
  bool status = false;
  bool strict = false;
  bool warn = false;
  bool ignore_missing = false;
  bool help = false;
  bool version = false;
  unsigned jobs = 0;  // 0: the default
  Progress progress = Progress::Auto;
};

struct ParseResult {
  Options options;
  std::string error;  // empty on success; otherwise the message, without the program name
};

ParseResult ParseOptions(const std::vector<std::string>& args);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_OPTIONS_H
