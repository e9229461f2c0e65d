// The options the command line gave, parsed: plain data, which the parser (cli/options.h)
// fills in and the modes and the sources of their inputs read.
#ifndef MD5DIGEST_TOOLS_PARSED_OPTIONS_H
#define MD5DIGEST_TOOLS_PARSED_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <md5digest/hasher.h>

namespace md5tool {

enum class Progress { Auto, On, Off };

// -b, -t and --tag (which implies -b), the last of them winning, as in md5sum.
enum class ModeMarker { Unset, Text, Binary };

// What --check reports: --quiet, --status and --warn, the last of them winning, as in md5sum.
enum class Verbosity {
  Normal,  // a line for each file
  Quiet,   // no line for a file that is OK
  Status,  // nothing at all: the exit status tells
  Warn,    // a line for each file, and a warning for each improperly formatted line
};

struct Operand {
  enum Kind { File, String } kind;
  std::string text;
};

struct Options {
  std::vector<Operand> operands;  // files and --string texts, in command-line order
  bool check = false;
  ModeMarker marker = ModeMarker::Unset;
  bool tag = false;
  bool zero = false;
  md5digest::HexCase letters = md5digest::HexCase::Upper;  // Lower with --lower
  bool recursive = false;
  bool json = false;
  bool self_test = false;
  Verbosity verbosity = Verbosity::Normal;
  bool strict = false;
  bool ignore_missing = false;
  bool help = false;
  bool version = false;
  unsigned jobs = 0;  // 0: the default
  // --files-from / --files0-from: the names to digest, read from this file ("-": standard
  // input), one a line or NUL-terminated.
  std::optional<std::string> files_from;
  bool files_from_zero = false;
  // --audit: the list the walked files are compared with.
  std::optional<std::string> audit;
  // --match / --no-match: the list of known digests; the files whose digest is in it (with
  // no_match, is not) are printed.
  std::optional<std::string> match;
  bool no_match = false;
  // --etag: the S3 ETag for parts of this many bytes (before doubling) instead of the MD5.
  std::uint64_t etag_part_size = 0;  // 0: not asked for
  bool etag_size_given = false;      // --etag=SIZE, not --etag alone
  // --etag-threshold: a file smaller than this is uploaded whole, its ETag its MD5.
  std::uint64_t etag_threshold = 0;  // 0: not given (the AWS CLI's 8 MiB)
  Progress progress = Progress::Auto;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_PARSED_OPTIONS_H
