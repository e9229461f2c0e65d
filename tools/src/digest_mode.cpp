// Digest mode: a line for each FILE, each file under a directory FILE with -r, and each
// --string, in command-line order.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <md5digest/hasher.h>
#include <md5digest/md5.h>

#include "default_jobs.h"
#include "digest_pool.h"
#include "modes.h"
#include "names.h"
#include "paths.h"
#include "standard_streams.h"
#include "utf8.h"
#include "walk.h"

namespace md5tool {

namespace {

// name: the file or directory (Read, Failed), the text (String).
struct DigestTask : InputTask {
  enum class Kind { Read, String, Failed } kind = Kind::Read;
  std::error_code error;  // Failed: why it is not read (a directory that cannot be listed)
};

// A name that would open standard input when it was closed at start-up names no file, as it
// would had the descriptor stayed closed; an error to report in its place, or none.
std::error_code ClosedStandardInputError(const std::string& name) {
  if (!StandardInputClosed() || !OpensStandardInput(name)) return {};
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

// The operands as tasks, one at a time; with -r, a directory becomes the files under it.
class OperandSource {
 public:
  explicit OperandSource(const Options& o)
      : operands_(o.operands.empty() ? std::vector<Operand>{{Operand::File, "-"}} : o.operands),
        recursive_(o.recursive) {}

  bool Next(DigestTask& task) {
    for (;;) {
      if (walk_) {
        bool regular = false;
        if (walk_->Next(task.name, regular, task.error)) {
          if (!task.error && !regular) task.error = ClosedStandardInputError(task.name);
          if (task.error) task.kind = DigestTask::Kind::Failed;
          task.reads = task.error ? Reads::Nothing : regular ? Reads::RegularFile : Reads::File;
          return true;
        }
        walk_.reset();
      }
      if (next_ == operands_.size()) return false;
      const Operand& op = operands_[next_++];
      std::error_code ignored;
      if (op.kind == Operand::String) {
        task.kind = DigestTask::Kind::String;
      } else if (op.text == "-") {
        task.reads = Reads::StandardInput;
        NoteStandardInputRead();
      } else if ((task.error = ClosedStandardInputError(op.text))) {
        task.kind = DigestTask::Kind::Failed;
      } else if (recursive_ &&
                 std::filesystem::is_directory(PathFromName(op.text, ignored), ignored)) {
        walk_.emplace(op.text);
        continue;
      } else {
        task.reads = Reads::File;
      }
      task.name = op.text;
      return true;
    }
  }

  // The operands are at hand, and a directory's listing does not wait for a writer.
  bool MayWait() const { return false; }

 private:
  std::vector<Operand> operands_;
  bool recursive_;
  std::size_t next_ = 0;
  std::optional<DirectoryWalk> walk_;
};

// The bytes of every file the operands name, for the progress line.
std::uint64_t TotalSize(const Options& o) {
  std::uint64_t total = 0;
  OperandSource source(o);
  for (DigestTask task; source.Next(task); task = {}) {
    if (task.reads != Reads::File && task.reads != Reads::RegularFile) continue;
    std::error_code ec;
    const auto path = PathFromName(task.name, ec);
    if (ec) continue;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) total += size;
  }
  return total;
}

// Threads beyond the number of files would only start and stop.
unsigned Jobs(const Options& o) {
  const unsigned jobs = o.jobs ? o.jobs : DefaultJobs();
  if (o.recursive) return jobs;
  const auto files = std::count_if(o.operands.begin(), o.operands.end(),
                                   [](const Operand& op) { return op.kind == Operand::File; });
  return static_cast<unsigned>(std::clamp<std::ptrdiff_t>(files, 1, jobs));
}

std::string FormatLine(const Options& o, std::string_view digest, std::string_view name,
                       bool quoted_string) {
  const bool escape = !o.zero && !quoted_string && NeedsEscape(name);
  std::string shown = escape ? Escape(name) : std::string(name);
  if (quoted_string) shown = "\"" + shown + "\"";
  std::string line;
  if (escape) line += '\\';
  if (o.tag) {
    line += "MD5 (" + shown + ") = ";
    line.append(digest);
  } else {
    line.append(digest);
    line += o.marker == ModeMarker::Binary ? " *" : "  ";
    line += shown;
  }
  line += o.zero ? '\0' : '\n';
  return line;
}

// Reports each result in order: a line on standard output, or a message on standard error.
class DigestReport {
 public:
  DigestReport(const Options& o, Output& out) : o_(o), out_(out) {}

  void Add(const DigestTask& task, const Outcome& outcome) {
    switch (task.kind) {
      case DigestTask::Kind::String:
        String(task.name);
        return;
      case DigestTask::Kind::Failed:
        Failed(task.name, task.error.message());
        return;
      case DigestTask::Kind::Read:
        if (outcome.Digested()) {
          File(task.name, outcome);
        } else {
          Failed(task.name, outcome.Error().message());
        }
        return;
    }
  }

  // As the pool's sink: the results that are ready, in order.
  void Deliver(std::span<Result<DigestTask>> batch) {
    for (const auto& [task, outcome] : batch) Add(task, outcome);
    out_.Flush();
  }
  void Idle() { out_.TickProgress(); }

  int Status() const { return status_; }

 private:
  std::string Hex(const md5digest::Digest& digest) const {
    return md5digest::ToHex(digest, o_.letters);
  }

  void File(const std::string& name, const Outcome& outcome) {
    const std::string digest = Hex(outcome.Sum());
    if (o_.json) {
      out_.Line("{\"name\":" + JsonString(name) + ",\"size\":" + std::to_string(outcome.Size()) +
                ",\"md5\":\"" + digest + "\"}\n");
    } else {
      out_.Line(FormatLine(o_, digest, name, false));
    }
  }

  void Failed(const std::string& name, const std::string& message) {
    out_.Error(Quote(name) + ": " + message);
    if (o_.json) {
      out_.Line("{\"name\":" + JsonString(name) + ",\"error\":" + JsonString(message) + "}\n");
    }
    status_ = 1;
  }

  // Through the MD5 class's string digest: each character its one Windows-1252 byte.
  void String(const std::string& text) {
    const auto utf16 = ArgumentText(text);
    if (!utf16) {
      out_.Error("--string " + Quote(text) + ": not valid UTF-8");
      status_ = 1;
      return;
    }
    try {
      std::string digest = md5_.DigestStrToHexStr(*utf16);
      if (o_.letters == md5digest::HexCase::Lower) {
        for (char& c : digest) c = static_cast<char>(c >= 'A' && c <= 'F' ? c + ('a' - 'A') : c);
      }
      if (o_.json) {
        out_.Line("{\"string\":" + JsonString(text) + ",\"md5\":\"" + digest + "\"}\n");
      } else {
        out_.Line(FormatLine(o_, digest, text, true));
      }
    } catch (const md5digest::Error& e) {
      out_.Error("--string " + Quote(text) + ": " + e.what());
      if (o_.json) {
        out_.Line("{\"string\":" + JsonString(text) + ",\"error\":" + JsonString(e.what()) + "}\n");
      }
      status_ = 1;
    }
  }

  const Options& o_;
  Output& out_;
  md5digest::MD5 md5_;
  int status_ = 0;
};

}  // namespace

int RunDigest(const Options& o, Output& out) {
  std::atomic<std::uint64_t> bytes_done{0};
  if (o.progress == Progress::On || (o.progress == Progress::Auto && StderrIsTerminal())) {
    out.ShowProgress(TotalSize(o), bytes_done);
  }
  OperandSource source(o);
  DigestReport report(o, out);
  DigestInOrder<DigestTask>(Jobs(o), bytes_done, source, report);
  out.HideProgress();
  return report.Status();
}

}  // namespace md5tool
