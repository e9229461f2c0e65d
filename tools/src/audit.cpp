// The audit: the list is read whole into an AuditIndex first; then the walk's files are
// digested on the pool as digest mode digests them, and each result is compared with the
// index as it comes back, in walk order.
#include "audit.h"

#include <atomic>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <md5digest/etag.h>

#include "audit_index.h"
#include "check_words.h"
#include "checklist.h"
#include "default_jobs.h"
#include "digest_pool.h"
#include "line_reader.h"
#include "list_file.h"
#include "modes.h"
#include "names.h"
#include "operand_source.h"
#include "paths.h"

namespace md5tool {

namespace {

struct Listed {
  md5digest::Digest digest;
  std::uint16_t parts = 0;  // an ETag's, after its '-'
};

// The digits of an entry as the parser gives them: 32 hexadecimal digits, and with --etag
// perhaps '-' and a number of parts.
std::optional<Listed> ParseListed(std::string_view text) {
  Listed listed;
  if (text.size() > 33 && text[32] == '-') {
    unsigned parts = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + 33, end, parts);
    if (ec != std::errc() || ptr != end || parts == 0 || parts > md5digest::kETagMaxParts) {
      return std::nullopt;
    }
    listed.parts = static_cast<std::uint16_t>(parts);
    text = text.substr(0, 32);
  }
  if (text.size() != 32) return std::nullopt;
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < listed.digest.size(); ++i) {
    const int high = value(text[2 * i]), low = value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    listed.digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return listed;
}

// Whether a listed name is gone: nothing at all by that name, not even a dangling link.
bool Gone(std::string_view name) {
  std::error_code ec;
  const std::filesystem::path path = PathFromName(name, ec);
  if (ec) return true;  // a name no file can have
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

// Reads the list into index, as --check reads a list; false, with the message given, when it
// cannot be read.
bool LoadList(const Options& o, const ListFile& list, AuditIndex& index, std::size_t& malformed,
              Output& out) {
  const std::string& shown = list.Shown();
  LineReader reader(list.Stream());
  CheckListParser parser(o.etag_part_size != 0);
  std::uintmax_t number = 0;
  bool any_line = false;
  for (std::string_view line; reader.Next(line);) {
    ++number;
    CheckEntry entry;
    const LineKind kind = parser.Parse(line, entry);
    if (kind == LineKind::Ignored) continue;
    any_line = true;
    const auto listed = kind == LineKind::Entry ? ParseListed(entry.digest) : std::nullopt;
    if (!listed) {
      ++malformed;
      if (o.verbosity == Verbosity::Warn) {
        out.Error(shown + ": " + std::to_string(number) +
                  ": improperly formatted MD5 checksum line");
      }
      continue;
    }
    index.Add(entry.name, listed->digest, listed->parts);  // listed twice: the first counts
  }
  if (reader.Error() != 0) {
    out.Error(shown + ": " + std::generic_category().message(reader.Error()));
    return false;
  }
  if (any_line && index.Size() == 0) {
    out.Error(shown + ": no properly formatted checksum lines found");
    return false;
  }
  return true;
}

class AuditReport {
 public:
  AuditReport(const Options& o, AuditIndex& index, Output& out) : o_(o), index_(index), out_(out) {}

  void Add(const DigestTask& task, const Outcome& outcome) {
    switch (task.kind) {
      case DigestTask::Kind::BadEntry:
        out_.Error(task.name);
        ++unreadable_;
        return;
      case DigestTask::Kind::Failed:
        out_.Error(Quote(task.name) + ": " + task.error.message());
        ++unreadable_;
        return;
      case DigestTask::Kind::String:
        return;  // refused with the options
      case DigestTask::Kind::Read:
        break;
    }
    const auto listed = index_.Find(task.name);
    if (listed) index_.Account(*listed);
    if (!outcome.Digested()) {
      ++unreadable_;
      out_.Error(Quote(task.name) + ": " + outcome.Message());
      Result(task.name, "FAILED open or read", outcome.Message());
    } else if (listed) {
      const bool same = Same(*listed, outcome);
      ++(same ? ok_ : failed_);
      Result(task.name, same ? "OK" : "FAILED");
    } else if (const auto from = index_.FirstWithDigest(outcome.Sum(), [&](AuditIndex::Entry e) {
                 return Same(e, outcome) && Gone(index_.Name(e));
               })) {
      index_.Account(*from);
      ++moved_;
      Result(task.name, "MOVED", {}, std::string(index_.Name(*from)));
    } else {
      ++new_;
      Result(task.name, "NEW");
    }
  }

  // As the pool's sink: the results that are ready, in order.
  void Deliver(std::span<Result<DigestTask>> batch) {
    for (const auto& [task, outcome] : batch) Add(task, outcome);
    out_.Flush();
  }
  void Idle() {}

  // The listed names not found, then the summary; returns the exit status.
  int Finish(std::size_t malformed) {
    for (AuditIndex::Entry e = 0; e < index_.Size(); ++e) {
      if (index_.Accounted(e)) continue;
      ++missing_;
      Result(std::string(index_.Name(e)), "MISSING");
    }
    if (o_.verbosity != Verbosity::Status) {
      const std::pair<std::size_t, std::string> warnings[] = {
          {malformed, Plural(malformed, "line is", "lines are") + " improperly formatted"},
          {unreadable_, Plural(unreadable_, "file", "files") + " could not be read"},
          {failed_, Plural(failed_, "computed checksum", "computed checksums") + " did NOT match"},
          {new_, Plural(new_, "file is", "files are") + " NEW"},
          {moved_, Plural(moved_, "file was", "files were") + " MOVED"},
          {missing_, Plural(missing_, "listed file is", "listed files are") + " MISSING"},
      };
      for (const auto& [count, text] : warnings) {
        if (count != 0) out_.Error("WARNING: " + text);
      }
    }
    const bool all_ok = unreadable_ + failed_ + new_ + moved_ + missing_ == 0;
    return all_ok && !(o_.strict && malformed) ? 0 : 1;
  }

 private:
  bool Same(AuditIndex::Entry e, const Outcome& outcome) const {
    return index_.DigestOf(e) == outcome.Sum() && index_.PartsOf(e) == outcome.Parts();
  }

  void Result(const std::string& name, const char* status, const std::string& error = {},
              const std::string& from = {}) {
    if (o_.verbosity == Verbosity::Status) return;
    const bool ok = std::string_view(status) == "OK";
    if (ok && o_.verbosity == Verbosity::Quiet) return;
    if (o_.json) {
      std::string line = "{\"name\":" + JsonString(name) + ",\"status\":\"" +
                         (error.empty() ? status : "FAILED") + "\"";
      if (!from.empty()) line += ",\"from\":" + JsonString(from);
      if (!error.empty()) line += ",\"error\":" + JsonString(error);
      out_.Line(line + "}\n");
      return;
    }
    std::string line = Shown(name) + ": " + status;
    if (!from.empty()) line += " from " + Shown(from);
    out_.Line(line + "\n");
  }

  const Options& o_;
  AuditIndex& index_;
  Output& out_;
  std::size_t ok_ = 0, failed_ = 0, new_ = 0, moved_ = 0, missing_ = 0, unreadable_ = 0;
};

}  // namespace

int RunAudit(const Options& o, Output& out) {
  const ListFile list(*o.audit, out);
  if (!list.Stream()) return 1;
  AuditIndex index;
  std::size_t malformed = 0;
  if (!LoadList(o, list, index, malformed, out)) return 1;
  OperandSource source(o, ".", true);
  AuditReport report(o, index, out);
  std::atomic<std::uint64_t> bytes_done{0};
  DigestInOrder<DigestTask>(Workers(o.jobs), bytes_done, source, report);
  return report.Finish(malformed);
}

}  // namespace md5tool
