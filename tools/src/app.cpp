/*
 * Turns the command line into one action and an exit status: Run parses the options, refuses bad
 * combinations, then prints help or the version, runs the self-test, checks lists or digests the
 * operands. Digesting first flattens the operands into a list of tasks, expanding directories, and
 * keeps strings apart with their positions. The pool then delivers outcomes in task order to a
 * sink that prints strings and files interleaved as given. A failed input is reported and makes
 * the status 1, but the rest still run.
 */
#include "app.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include <md5digest/hasher.h>
#include <md5digest/md5.h>
#include <md5digest/rfc1321_suite.h>

#include "digest_pool.h"
#include "names.h"
#include "utf8.h"
#include "version.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace md5tool {

namespace {

// Printed as it stands by Run. The limit of 8 jobs and the exit statuses stated here repeat what
// DefaultJobs and Run do, so change them together.
constexpr std::string_view kHelp = R"(Usage: md5digest [OPTION]... [FILE]...
Print or check MD5 (RFC 1321) digests, in upper-case hexadecimal unless --lower.
With no FILE, or when FILE is -, read standard input.

  -b, --binary          mark each line with '*' (binary mode) instead of ' '
  -c, --check           read MD5 digests from the FILEs and check them
      --json            print one JSON object a line: {"name", "size", "md5"} or
                          {"name", "error"}
      --lower           print hexadecimal digits in lower case
  -j, --jobs=N          digest N files at once (default: the number of cores, at
                          most 8); output stays in the order of the FILEs
      --progress        show a progress line on standard error for long work
      --no-progress     never show it (default: shown when standard error is a
                          terminal and the work takes more than about a second)
  -r, --recursive       digest the files under each directory FILE, in sorted
                          order (links to directories are not followed)
  -s, --string=TEXT     print the digest of TEXT as "DIGEST  "TEXT"". TEXT is
                          decoded from UTF-8 and each character becomes its one
                          Windows-1252 byte, so the digest differs from that of
                          TEXT's UTF-8 bytes for any character outside ASCII;
                          at most 32,767 characters
      --tag             create a BSD-style checksum line: MD5 (NAME) = DIGEST
  -t, --text            mark each line with ' ' (text mode; the default)
  -x, --self-test       run the test suite of RFC 1321 and report each result
  -z, --zero            end each output line with NUL, not newline, and do not
                          escape file names

The following five options are useful only when verifying checksums:
      --ignore-missing  don't fail or report status for missing files
      --quiet           don't print OK for each successfully verified file
      --status          don't output anything, status code shows success
      --strict          exit non-zero for improperly formatted checksum lines
  -w, --warn            warn about improperly formatted checksum lines

      --help            display this help and exit
      --version         output version information and exit

Lists for --check may be in the form this program and md5sum write (DIGEST, two
spaces or a space and '*', NAME), in BSD form (MD5 (NAME) = DIGEST) or in
OpenSSL's (MD5(NAME)= DIGEST), with digits in either case and CRLF line ends.
A name holding a backslash, newline or carriage return is written escaped, on a
line that starts with a backslash.

Exit status: 0 if every input was digested (or verified), 1 if any failed, 2 for
bad usage.
)";

// Builds one output line with its terminator. The plain form is digest, marker, name; with --tag
// it is MD5 (name) = digest. A quoted string is shown between double quotes and never escaped.
std::string FormatLine(const Options& o, std::string_view digest, std::string_view name,
                       bool quoted_string) {
  // With --zero a newline in a name can't end the line, so names go out raw. Otherwise a name b\c
  // is shown as b\\c.
  const bool escape = !o.zero && !quoted_string && NeedsEscape(name);
  std::string shown = escape ? Escape(name) : std::string(name);
  if (quoted_string) shown = "\"" + shown + "\"";
  std::string line;
  // The backslash goes before the whole line in both forms. It tells a reader of the list that the
  // name must be unescaped.
  if (escape) line += '\\';
  if (o.tag) {
    line += "MD5 (" + shown + ") = ";
    line.append(digest);
  } else {
    line.append(digest);
    line += o.binary ? " *" : "  ";
    line += shown;
  }
  line += o.zero ? '\0' : '\n';
  return line;
}

// Expands a directory operand for --recursive into its files, depth first, in byte order of
// the names; errors become preset outcomes in their place.
void Walk(const std::filesystem::path& dir, std::vector<Task>& tasks) {
  std::error_code ec;
  std::vector<std::filesystem::directory_entry> entries;
  // Uses the error_code forms so that an unreadable directory doesn't throw. An error, on opening
  // or part-way, ends the loop and is dealt with below.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec) {
    // The directory becomes a single failed task in place of its files, entries already gathered
    // included, and the sink later reports it by name.
    Outcome failed;
    failed.error = ec;
    tasks.push_back({dir.string(), failed});
    return;
  }
  // The system lists entries in no set order; sorting makes the output repeatable. Comparing file
  // names is enough, since all the entries share one parent.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  for (const auto& entry : entries) {
    std::error_code type_error;
    // Must come before the next test: is_directory follows links, so a link to a parent directory
    // would otherwise send the walk round in circles. Links to files are kept.
    if (entry.is_symlink(type_error) && entry.is_directory(type_error)) continue;
    if (entry.is_directory(type_error)) {
      Walk(entry.path(), tasks);
    } else {
      tasks.push_back({entry.path().string(), std::nullopt});
    }
  }
}

// Runs each message of the suite through both ways of hashing, the MD5 class on UTF-16 text and
// DigestBytes on raw bytes. A message passes only if both give the expected digest. With --status
// nothing is printed and only the returned status tells.
int RunSelfTest(const Options& o, Output& out) {
  int passed = 0;
  md5digest::MD5 md5;
  for (const auto& [message, expected] : md5digest::kRfc1321Suite) {
    // Widening char by char is enough here because the suite's messages are ASCII.
    const std::string text = md5.DigestStrToHexStr(std::u16string(message.begin(), message.end()));
    const std::string bytes = md5digest::ToHex(md5digest::DigestBytes(message));
    const bool ok = text == expected && bytes == expected;
    passed += ok;
    if (!o.status) {
      out.Line("MD5 (\"" + std::string(message) + "\") = " + text + (ok ? ": OK\n" : ": FAILED\n"));
    }
  }
  const int total = static_cast<int>(std::size(md5digest::kRfc1321Suite));
  if (!o.status) {
    out.Line("self-test: " + std::to_string(passed) + " of " + std::to_string(total) + " passed\n");
  }
  return passed == total ? 0 : 1;
}

int RunDigest(const Options& o, Output& out) {
  const bool lower = o.lower;
  int status = 0;
  std::vector<Operand> operands = o.operands;
  // No operands means standard input, named "-". The operands were copied because the options are
  // const.
  if (operands.empty()) operands.push_back({Operand::File, "-"});

  // Strings first-class in command-line order: they are digested between the files.
  std::vector<Task> tasks;
  // Each string is kept with the number of tasks that came before it. For the operands a,
  // --string=x, b the pair is (1, x): x is printed after task 0 and before task 1.
  std::vector<std::pair<std::size_t, std::string>> strings;  // before task index, text
  for (const Operand& op : operands) {
    if (op.kind == Operand::String) {
      // A string is no task, so the pool never sees it; it is digested when its turn to be printed
      // comes.
      strings.emplace_back(tasks.size(), op.text);
    } else if (std::error_code ec;
               o.recursive && op.text != "-" && std::filesystem::is_directory(op.text, ec)) {
      // A name that doesn't exist is not a directory, so it falls through to an ordinary task and
      // its error is reported in its place.
      Walk(op.text, tasks);
    } else {
      tasks.push_back({op.text, std::nullopt});
    }
  }

  md5digest::MD5 md5;
  std::size_t next_string = 0;
  // Prints the strings due before the given task. next_string only moves forward, so each string
  // comes out once, however many tasks follow it, provided the indexes passed in never go down.
  auto emit_strings_before = [&](std::size_t task_index) {
    for (; next_string < strings.size() && strings[next_string].first <= task_index;
         ++next_string) {
      const std::string& text = strings[next_string].second;
      const auto utf16 = Utf8ToUtf16(text);
      // Text that can't be decoded has no characters to digest. It counts as a failure, and the
      // loop goes on with the next string.
      if (!utf16) {
        out.Error("--string " + Quote(text) + ": not valid UTF-8");
        status = 1;
        continue;
      }
      try {
        std::string digest = md5.DigestStrToHexStr(*utf16);
        if (lower) {
          // Adding 32 turns an ASCII capital into its small letter; the digits 0 to 9 are left
          // alone.
          for (char& c : digest) c = static_cast<char>(c >= 'A' && c <= 'F' ? c + 32 : c);
        }
        if (o.json) {
          out.Line("{\"string\":" + JsonString(text) + ",\"md5\":\"" + digest + "\"}\n");
        } else {
          out.Line(FormatLine(o, digest, text, true));
        }
      } catch (const md5digest::Error& e) {
        out.Error("--string " + Quote(text) + ": " + e.what());
        if (o.json) {
          out.Line("{\"string\":" + JsonString(text) + ",\"error\":" + JsonString(e.what()) +
                   "}\n");
        }
        status = 1;
      }
    }
  };

  std::uint64_t total = 0;
  const bool progress_on =
      o.progress == Progress::On || (o.progress == Progress::Auto && StderrIsTerminal());
  // Sizes are looked up only when a progress line may be shown, to save a query for each file.
  // Standard input and tasks that have already failed are left out, and a file whose size can't be
  // read adds nothing.
  if (progress_on) {
    for (const Task& t : tasks) {
      std::error_code ec;
      if (t.name != "-" && !t.preset) {
        const auto size = std::filesystem::file_size(t.name, ec);
        if (!ec) total += size;
      }
    }
  }
  std::atomic<std::uint64_t> done{0};
  ProgressLine progress(progress_on, total, done);
  // out keeps a pointer to a local object, so it is reset to nullptr below before this function
  // returns.
  out.SetProgress(&progress);

  // Handles one outcome. Strings given before this operand are printed first, which puts them in
  // the right place only because outcomes arrive in task order.
  const auto sink = [&](std::size_t i, const Outcome& r) {
    emit_strings_before(i);
    const std::string& name = tasks[i].name;
    if (!r.ok) {
      out.Error(Quote(name) + ": " + r.error.message());
      if (o.json) {
        out.Line("{\"name\":" + JsonString(name) + ",\"error\":" + JsonString(r.error.message()) +
                 "}\n");
      }
      // A failure sets the status and nothing resets it, so later successes can't hide it.
      status = 1;
      return;
    }
    const std::string digest =
        md5digest::ToHex(r.digest, lower ? md5digest::HexCase::Lower : md5digest::HexCase::Upper);
    if (o.json) {
      out.Line("{\"name\":" + JsonString(name) + ",\"size\":" + std::to_string(r.size) +
               ",\"md5\":\"" + digest + "\"}\n");
    } else {
      out.Line(FormatLine(o, digest, name, false));
    }
  };
  // A job count of 0 stands for no --jobs option and selects the default.
  DigestInOrder(tasks, o.jobs ? o.jobs : DefaultJobs(), done, sink, [&] { progress.Tick(); });
  // Strings after the last file have no task to wait for. With strings alone there are no tasks at
  // all, and this call prints them all.
  emit_strings_before(tasks.size());
  progress.Clear();
  out.SetProgress(nullptr);
  return status;
}

// Combinations md5sum refuses, with its words where it has them.
std::string Misuse(const Options& o) {
  if (o.check) {
    if (o.tag) return "the --tag option is meaningless when verifying checksums";
    if (o.binary) return "the --binary and --text options are meaningless when verifying checksums";
    if (o.json) return "the --json option is meaningless when verifying checksums";
    if (o.recursive) return "the --recursive option is meaningless when verifying checksums";
    for (const Operand& op : o.operands) {
      if (op.kind == Operand::String) {
        return "the --string option is meaningless when verifying checksums";
      }
    }
    return {};
  }
  const std::pair<bool, const char*> check_only[] = {{o.ignore_missing, "--ignore-missing"},
                                                     {o.quiet, "--quiet"},
                                                     {o.status, "--status"},
                                                     {o.strict, "--strict"},
                                                     {o.warn, "--warn"}};
  for (const auto& [set, name] : check_only) {
    // --status is let through with --self-test, which uses it to keep quiet.
    if (set && !(o.self_test && std::string_view(name) == "--status")) {
      return std::string("the ") + name + " option is meaningful only when verifying checksums";
    }
  }
  if (o.json && (o.tag || o.zero))
    return "the --json option cannot be combined with --tag or --zero";
  return {};
}

}  // namespace

unsigned DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1, and
  // brings 16 down to 8.
  return std::clamp(cores, 1u, 8u);
}

int Run(const std::vector<std::string>& args) {
#ifdef _WIN32
  // In text mode Windows would turn CRLF into LF on input, stop at a Ctrl-Z, and write LF as CRLF,
  // so digests of standard input and the lines printed would both change.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  Output out;
  const ParseResult parsed = ParseOptions(args);
  // A parse error comes first, since the options can't be relied on then. Both kinds of error end
  // with status 2, before --help or --version is looked at: --help with --quiet is still bad
  // usage.
  std::string misuse = parsed.error.empty() ? Misuse(parsed.options) : parsed.error;
  if (!misuse.empty()) {
    out.Error(misuse);
    std::fputs("Try 'md5digest --help' for more information.\n", stderr);
    return 2;
  }
  const Options& o = parsed.options;
  if (o.help) {
    out.Line(kHelp);
    return 0;
  }
  if (o.version) {
    out.Line("md5digest " MD5DIGEST_VERSION "\n");
    return 0;
  }
  // Comes after help and version and before the check, so with several of these given the earlier
  // one in this order wins.
  if (o.self_test) return RunSelfTest(o, out);
  return o.check ? RunCheck(o, out) : RunDigest(o, out);
}

}  // namespace md5tool
