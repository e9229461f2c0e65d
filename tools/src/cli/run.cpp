#include "cli/run.h"

#include <cerrno>
#include <clocale>
#include <string_view>
#include <system_error>
#include <utility>

#include "check/audit.h"
#include "check/check.h"
#include "check/match.h"
#include "cli/modes.h"
#include "cli/options.h"
#include "text/output.h"
#include "text/standard_streams.h"
#include "version.h"
#include "walk/wildcards.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace md5tool {

namespace {

constexpr std::string_view kHelp = R"(Usage: md5digest [OPTION]... [FILE]...
Print or check MD5 (RFC 1321) digests, in upper-case hexadecimal unless --lower.
With no FILE, or when FILE is -, read standard input.

      --audit=LIST      compare the files under each FILE (default: .), walked as
                          -r walks them, with the checksum list LIST: a line
                          NAME: OK, FAILED (digest differs), NEW (not listed) or
                          MOVED from OLD (a listed name that is gone, same
                          digest) for each file, then NAME: MISSING for each
                          listed name not found; --quiet, --status and --json
                          apply
  -b, --binary          mark each line with '*' (binary mode) instead of ' '
  -c, --check           read MD5 digests from the FILEs and check them
      --etag[=SIZE]     print the ETag Amazon S3 gives the file uploaded in parts
                          of SIZE bytes (K, M, G or KiB, MiB, GiB: powers of
                          1024; default 8M, as the AWS CLI), SIZE doubled until
                          at most 10,000 parts, then refused outside the 5 MiB
                          to 5 GiB S3 takes: the MD5 of the parts' MD5s, '-' and
                          the number of parts. With -c or --audit, lists of
                          ETags; -c without SIZE also tries the part sizes that
                          give the listed number of parts
      --etag-threshold=SIZE  with --etag, the plain MD5 of a file smaller than
                          SIZE, as uploaded whole (default 8M, as the AWS CLI);
                          a larger one has parts, one part included ('-1')
      --files-from=F    digest the files named in file F, one a line (- for
                          standard input), as the names arrive; no FILE then
      --files0-from=F   the same with names ended by NUL (find -print0)
      --json            print one JSON object a line: {"name", "size", "md5"} or
                          {"name", "error"}
      --lower           print hexadecimal digits in lower case
      --match=LIST      print the name of each file under each FILE (default: .),
                          walked as -r walks them, whose digest is in the
                          checksum list LIST (any form -c reads; its names are
                          not looked at); with --json, its object; -z ends
                          each name with NUL
      --no-match=LIST   the same for each file whose digest is not in LIST
  -j, --jobs=N          digest N files at once (default: the CPUs this process
                          may use, at most 8, or more of them while they are
                          idle); output stays in the order of the FILEs
      --progress        show a progress line on standard error for long work
      --no-progress     never show it (default: shown when standard error is a
                          terminal and the work takes more than about a second)
  -r, --recursive       digest the files under each directory FILE, in sorted
                          order (links to directories are not followed)
  -s, --string=TEXT     print the digest of TEXT as "DIGEST  "TEXT"". TEXT is
                          decoded from UTF-8 (on Windows, taken as the command
                          line's UTF-16) and each character becomes its one
                          Windows-1252 byte, so the digest differs from that of
                          TEXT's UTF-8 bytes for any character outside ASCII;
                          at most 32,767 characters
      --tag             create a BSD-style checksum line: MD5 (NAME) = DIGEST
  -t, --text            mark each line with ' ' (text mode; the default)
  -x, --self-test       run the test suite of RFC 1321 and report each result
  -z, --zero            end each output line with NUL, not newline, and do not
                          escape file names (not with --check)

The following five options are useful only when verifying checksums:
      --ignore-missing  don't fail or report status for missing files
      --quiet           don't print OK for each successfully verified file
      --status          don't output anything, status code shows success
      --strict          exit non-zero for improperly formatted checksum lines
  -w, --warn            warn about improperly formatted checksum lines
Of --quiet, --status and --warn, the last given wins.

      --help            display this help and exit
      --version         output version information and exit

Lists for --check may be in the form this program and md5sum write (DIGEST, two
spaces or a space and '*', NAME), in BSD form (MD5 (NAME) = DIGEST) or in
OpenSSL's (MD5(NAME)= DIGEST), with digits in either case, CRLF line ends and
a UTF-8 byte order mark at the start, which is skipped.
A name holding a backslash, newline or carriage return is written escaped, on a
line that starts with a backslash.

Options, formats, messages and exit status are md5sum's, except that digits are
in upper case unless --lower, and that -j, -r, -s, -x, --audit, --etag,
--etag-threshold, --files-from, --files0-from, --json, --lower, --match,
--no-match, --progress and --no-progress are this program's own.

Exit status: 0 if every input was digested (or verified), 1 if any failed or
for bad usage; an audit exits with 0 only when every file is OK, --match when
some file matched and --no-match when none failed to (and every file was read).
)";

// --files-from, --audit and --etag: what they cannot be combined with. As GNU du and wc say
// it, a name list and operands are an extra operand.
std::string RefusedWithNameListAuditOrETag(const Options& o) {
  if (o.files_from) {
    const char* option = o.files_from_zero ? "--files0-from" : "--files-from";
    for (const Operand& op : o.operands) {
      if (op.kind == Operand::File) {
        return "extra operand '" + op.text + "'\nfile operands cannot be combined with " + option;
      }
      return std::string("the --string option cannot be combined with ") + option;
    }
    if (o.check)
      return std::string("the ") + option + " option is meaningless when verifying checksums";
  }
  if (o.audit) {
    if (o.check) return "the --audit option cannot be combined with --check";
    if (*o.audit == "-" && o.files_from == "-") {
      return "standard input cannot hold both the --audit list and the names to audit";
    }
    // Worded as md5sum words -c with them: "the --binary and --text options are".
    const std::pair<bool, const char*> digest_only[] = {
        {o.zero, "--zero option is"},
        {o.tag, "--tag option is"},
        {o.marker != ModeMarker::Unset, "--binary and --text options are"},
        {o.ignore_missing, "--ignore-missing option is"}};
    for (const auto& [set, what] : digest_only) {
      if (set) return std::string("the ") + what + " meaningless in an audit";
    }
    for (const Operand& op : o.operands) {
      if (op.kind == Operand::String) return "the --string option is meaningless in an audit";
    }
  }
  if (o.match) {
    const std::string option = o.no_match ? "--no-match" : "--match";
    if (o.check) return "the " + option + " option cannot be combined with --check";
    if (o.audit) return "the " + option + " option cannot be combined with --audit";
    if (*o.match == "-" && o.files_from == "-") {
      return "standard input cannot hold both the " + option + " list and the names to read";
    }
    const std::pair<bool, const char*> meaningless[] = {
        {o.tag, "--tag option is"},
        {o.marker != ModeMarker::Unset, "--binary and --text options are"},
        {o.ignore_missing, "--ignore-missing option is"},
        {o.verbosity == Verbosity::Quiet, "--quiet option is"}};
    for (const auto& [set, name] : meaningless) {
      if (set) return std::string("the ") + name + " meaningless with " + option;
    }
    for (const Operand& op : o.operands) {
      if (op.kind == Operand::String) return "the --string option is meaningless with " + option;
    }
    if (o.json && o.zero) return "the --json option cannot be combined with --tag or --zero";
  }
  if (o.etag_threshold != 0 && o.etag_part_size == 0) {
    return "the --etag-threshold option is meaningful only with --etag";
  }
  if (o.etag_part_size && !o.check) {
    if (o.tag) return "the --etag option cannot be combined with --tag";
    for (const Operand& op : o.operands) {
      if (op.kind == Operand::String) return "the --etag option cannot be combined with --string";
    }
  }
  return {};
}

// Combinations md5sum refuses, in the order it checks them and with its words; then this
// program's own.
std::string RefusedCombination(const Options& o) {
  if (o.tag && o.marker == ModeMarker::Text) return "--tag does not support --text mode";
  if (std::string m = RefusedWithNameListAuditOrETag(o); !m.empty()) return m;
  if (o.check) {
    if (o.zero) return "the --zero option is not supported when verifying checksums";
    if (o.tag) return "the --tag option is meaningless when verifying checksums";
    if (o.marker != ModeMarker::Unset) {
      return "the --binary and --text options are meaningless when verifying checksums";
    }
    if (o.json) return "the --json option is meaningless when verifying checksums";
    if (o.recursive) return "the --recursive option is meaningless when verifying checksums";
    for (const Operand& op : o.operands) {
      if (op.kind == Operand::String) {
        return "the --string option is meaningless when verifying checksums";
      }
    }
    return {};
  }
  if (o.audit) return {};  // takes the options of --check that fit it
  if (o.match) return {};  // takes --status, --strict and --warn for its list
  // --status also serves the self-test.
  const std::pair<bool, const char*> check_only[] = {
      {o.ignore_missing, "--ignore-missing"},
      {o.verbosity == Verbosity::Status && !o.self_test, "--status"},
      {o.verbosity == Verbosity::Warn, "--warn"},
      {o.verbosity == Verbosity::Quiet, "--quiet"},
      {o.strict, "--strict"}};
  for (const auto& [set, name] : check_only) {
    if (set)
      return std::string("the ") + name + " option is meaningful only when verifying checksums";
  }
  if (o.json && (o.tag || o.zero))
    return "the --json option cannot be combined with --tag or --zero";
  return {};
}

#ifdef __GLIBC__
// How many heaps the threads share. Each beside the first takes 64 MiB of address space, 128
// while glibc aligns it; where the address space is limited (ulimit -v) and one does not fit,
// glibc tries again at each allocation of a thread that has none, thousands of times a second
// (-j1 -r of 100,000 files under 128 MiB: 0.8 s became 15). So below a limit that holds the
// heaps beside the threads' stacks, read buffers and a long line, the threads share one.
int HeapsForThreads() {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4;
  return limit.rlim_cur >= (rlim_t{2} << 30) ? 4 : 1;
}
#endif

int Dispatch(const Options& o, Output& out) {
  if (o.help) {
    out.Line(kHelp);
    return 0;
  }
  if (o.version) {
    out.Line("md5digest " MD5DIGEST_VERSION "\n");
    return 0;
  }
  if (o.self_test) return RunSelfTest(o, out);
  if (o.match) return RunMatch(o, out);
  if (o.audit) return RunAudit(o, out);
  return o.check ? RunCheck(o, out) : RunDigest(o, out);
}

}  // namespace

int Run(const std::vector<std::string>& args, bool posix_order) {
  OccupyStandardDescriptors();
#ifdef __GLIBC__
  // A few heaps for all the threads rather than a heap each: glibc reserves and maps one for
  // each thread that allocates, and the workers, the router, the listers and the writer all do.
  // Kept by bench/many_files.sh (64 files x 16 MiB 0.071 -> 0.069 s, -r of 20,000 files at
  // -j8 0.027 -> 0.025 s).
  mallopt(M_ARENA_MAX, HeapsForThreads());
#endif
#ifndef _WIN32
  // The terminal's character set, which decides how names are quoted in messages; nothing
  // else of the locale is used.
  std::setlocale(LC_CTYPE, "");
#endif
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  Output out;
  ParseResult parsed = ParseOptions(args, posix_order);
  const Options& o = parsed.options;
  // --help and --version win over combinations that are refused.
  const std::string misuse = !parsed.error.empty() ? parsed.error
                             : o.help || o.version ? std::string()
                                                   : RefusedCombination(o);
  if (!misuse.empty()) {
    out.Stderr("md5digest: " + misuse + "\nTry 'md5digest --help' for more information.\n");
    return 1;
  }
#ifdef _WIN32
  ExpandWildcards(parsed.options.operands);  // as Windows programs do; the shell has not
#endif
  int status = Dispatch(parsed.options, out);
  out.Flush();
  if (StandardInputClosed() && StandardInputRead()) {
    // As md5sum, which reports closing it at the end.
    out.Error("standard input: " + std::generic_category().message(EBADF));
    status = 1;
  }
  // Results that never reached their destination are a failure, not a success. In md5sum's
  // words: "write error" alone, with the cause only where standard output is no open
  // descriptor at all (closed at start-up), which closing it reports.
  if (out.WriteError() != 0) {
    out.Error(out.WriteError() == EBADF ? "write error: " + std::generic_category().message(EBADF)
                                        : std::string("write error"));
    status = 1;
  }
  return out.MessageLost() ? 1 : status;
}

}  // namespace md5tool
