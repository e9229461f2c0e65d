// Digest mode: a line for each FILE, each file under a directory FILE with -r, and each
// --string, in command-line order.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <md5digest/etag.h>
#include <md5digest/hasher.h>
#include <md5digest/md5.h>

#include "base/paths.h"
#include "cli/modes.h"
#include "schedule/default_jobs.h"
#include "schedule/digest_pool.h"
#include "text/names.h"
#include "text/utf8.h"
#include "walk/operand_source.h"

namespace md5tool {

namespace {

// The bytes of every file the operands name, for the progress line.
std::uint64_t TotalSize(const Options& o) {
  std::uint64_t total = 0;
  if (o.files_from) return 0;  // read once, as the names arrive: not known beforehand
  OperandSource source(o, "-", o.recursive);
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

// Threads beyond the number of files would only start and stop (but a file's ETag parts are
// read on the workers' threads too); see Workers for the rest.
unsigned Jobs(const Options& o) {
  const unsigned jobs = Workers(o.jobs);
  if (o.recursive || o.files_from || o.etag_part_size != 0) return jobs;
  const auto files = std::count_if(o.operands.begin(), o.operands.end(),
                                   [](const Operand& op) { return op.kind == Operand::File; });
  return static_cast<unsigned>(std::clamp<std::ptrdiff_t>(files, 1, jobs));
}

// Whether the operands are a few small files (or inputs read one at a time anyway: standard
// input, a device, a FIFO): hashed on this thread, they are done before a worker would have
// started. A file up to the library's first chunk read ahead starts no thread of its own.
// Scripts run the tool once a file (find -exec, make rules), and pay each thread's start and
// end each time (bench/start_up.sh). The few names are looked at here, once.
bool FewSmallFiles(const Options& o) {
  constexpr std::size_t kFew = 8;
  constexpr std::uint64_t kSmall = 256 * 1024;
  if (o.files_from || o.operands.size() > kFew) return false;
  std::uint64_t total = 0;
  for (const Operand& op : o.operands) {
    if (op.kind != Operand::File || op.text == "-") continue;
    std::error_code error;
    const auto path = PathFromName(op.text, error);
    if (error) continue;  // a name no path can have: an error, soon told
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::directory && o.recursive) return false;
    if (status.type() != std::filesystem::file_type::regular) continue;
    total += std::filesystem::file_size(path, error);
    if (error || total > kSmall) return false;
  }
  return true;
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
      case DigestTask::Kind::BadEntry:
        out_.Error(task.name);
        if (o_.json) out_.Line("{\"error\":" + JsonString(task.name) + "}\n");
        status_ = 1;
        return;
      case DigestTask::Kind::Read:
        if (outcome.Digested()) {
          File(task.name, outcome);
        } else {
          Failed(task.name, outcome.Message());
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
  void File(const std::string& name, const Outcome& outcome) {
    const std::string digest = md5digest::ETagText(outcome.Sum(), outcome.Parts(), o_.letters);
    if (o_.json) {
      out_.Line("{\"name\":" + JsonName(name) + ",\"size\":" + std::to_string(outcome.Size()) +
                (o_.etag_part_size ? ",\"etag\":\"" : ",\"md5\":\"") + digest + "\"}\n");
    } else {
      out_.Line(FormatLine(o_, digest, name, false));
    }
  }

  void Failed(const std::string& name, const std::string& message) {
    out_.Error({Quote(name), ": ", message});
    if (o_.json) {
      out_.Line("{\"name\":" + JsonName(name) + ",\"error\":" + JsonString(message) + "}\n");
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
        out_.Line("{\"string\":" + JsonName(text) + ",\"md5\":\"" + digest + "\"}\n");
      } else {
        out_.Line(FormatLine(o_, digest, text, true));
      }
    } catch (const md5digest::Error& e) {
      out_.Error("--string " + Quote(text) + ": " + e.what());
      if (o_.json) {
        out_.Line("{\"string\":" + JsonName(text) + ",\"error\":" + JsonString(e.what()) + "}\n");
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
  OperandSource source(o, "-", o.recursive);
  DigestReport report(o, out);
  if (FewSmallFiles(o)) {
    DigestOnThisThread<DigestTask>(source, report, bytes_done);
  } else {
    DigestInOrder<DigestTask>(Jobs(o), bytes_done, source, report);
  }
  out.HideProgress();
  return report.Status();
}

}  // namespace md5tool
