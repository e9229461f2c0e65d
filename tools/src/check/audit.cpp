// The audit: the list is read whole into an AuditIndex first; then the walk's files are
// digested on the pool as digest mode digests them, and each result is compared with the
// index as it comes back, in walk order.
#include "check/audit.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>

#include <md5digest/etag.h>

#include "base/paths.h"
#include "check/audit_index.h"
#include "check/check_words.h"
#include "check/list_file.h"
#include "check/list_first.h"
#include "check/listed_digests.h"
#include "text/names.h"
#include "walk/operand_source.h"

namespace md5tool {

namespace {

// Whether a listed name is gone: nothing at all by that name, not even a dangling link.
bool Gone(std::string_view name) {
  std::error_code ec;
  const std::filesystem::path path = PathFromName(name, ec);
  if (ec) return true;  // a name no file can have
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

// What is wrong with a list's lines, for the summary.
struct ListFaults {
  std::size_t malformed = 0;
  std::size_t conflicting = 0;  // a name listed again with another digest
};

// Reads the list into index, as --check reads a list; false, with the message given, when it
// cannot be read.
bool LoadList(const Options& o, const ListFile& list, AuditIndex& index, ListFaults& faults,
              Output& out) {
  return ReadListedDigests(
      o, list, faults.malformed, out,
      [&](std::uintmax_t number, std::string&& name, const ListedDigest& listed) {
        // Listed twice: the first line counts. With another digest the list contradicts
        // itself, which md5sum -c would show as one of the two lines failing: said, not
        // passed over.
        if (index.Add(name, listed.digest, listed.parts)) return;
        const auto first = index.Find(name);
        if (first &&
            (index.DigestOf(*first) != listed.digest || index.PartsOf(*first) != listed.parts)) {
          ++faults.conflicting;
          if (o.verbosity != Verbosity::Status) {
            out.Error(list.Shown() + ": " + std::to_string(number) + ": " + Quote(name) +
                      " is listed before with another digest, which is the one compared");
          }
        }
      });
}

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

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
        if (task.directory) {
          // What is under it was not checked: not missing either.
          unread_directories_.insert(task.name);
        } else {
          ++unreadable_;
          if (const auto listed = index_.Find(task.name)) index_.Account(*listed);
        }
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
    } else if (const auto from = Moved(outcome)) {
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
  int Finish(const ListFaults& faults) {
    std::size_t unchecked = 0;  // listed under a directory that could not be read
    for (AuditIndex::Entry e = 0; e < index_.Size(); ++e) {
      if (index_.Accounted(e)) continue;
      if (UnderUnreadDirectory(index_.Name(e))) {
        ++unchecked;
        continue;
      }
      ++missing_;
      Result(std::string(index_.Name(e)), "MISSING");
    }
    const std::size_t directories = unread_directories_.size();
    if (o_.verbosity != Verbosity::Status) {
      std::string unread = Counted(directories, "directory", "directories") + " could not be read";
      if (unchecked != 0) {
        unread += " (" + Counted(unchecked, "listed file", "listed files") + " under " +
                  (directories == 1 ? "it" : "them") + " not checked)";
      }
      const std::pair<std::size_t, std::string> warnings[] = {
          {faults.malformed,
           Counted(faults.malformed, "line is", "lines are") + " improperly formatted"},
          {faults.conflicting, Counted(faults.conflicting, "name is", "names are") +
                                   " listed again with another digest"},
          {directories, unread},
          {unreadable_, Counted(unreadable_, "file", "files") + " could not be read"},
          {failed_, Counted(failed_, "computed checksum", "computed checksums") + " did NOT match"},
          {new_, Counted(new_, "file is", "files are") + " NEW"},
          {moved_, Counted(moved_, "file was", "files were") + " MOVED"},
          {missing_, Counted(missing_, "listed file is", "listed files are") + " MISSING"},
      };
      for (const auto& [count, text] : warnings) {
        if (count != 0) out_.Error("WARNING: " + text);
      }
    }
    const bool all_ok = directories + unreadable_ + failed_ + new_ + moved_ + missing_ == 0;
    const bool list_faults = faults.malformed + faults.conflicting != 0;
    return all_ok && !(o_.strict && list_faults) ? 0 : 1;
  }

 private:
  bool Same(AuditIndex::Entry e, const Outcome& outcome) const {
    return index_.DigestOf(e) == outcome.Sum() && index_.PartsOf(e) == outcome.Parts();
  }

  // The listed name, gone, with the digest of a file that is not listed: the first in list
  // order. Each listed name is looked for on disk at most once (see FirstWithDigest).
  std::optional<AuditIndex::Entry> Moved(const Outcome& outcome) {
    if (outcome.Parts() > md5digest::kETagMaxParts) return std::nullopt;
    const auto parts = static_cast<std::uint16_t>(outcome.Parts());
    return index_.FirstWithDigest(outcome.Sum(), parts,
                                  [&](AuditIndex::Entry e) { return Gone(index_.Name(e)); });
  }

  // Whether name is under a directory the walk could not list, as the walk joins names.
  bool UnderUnreadDirectory(std::string_view name) const {
    if (unread_directories_.empty()) return false;
    for (std::size_t at = name.find_first_of(kSeparators); at != std::string_view::npos;
         at = name.find_first_of(kSeparators, at + 1)) {
      if (unread_directories_.contains(std::string(name.substr(0, at))) ||
          unread_directories_.contains(std::string(name.substr(0, at + 1)))) {
        return true;
      }
    }
    return false;
  }

  void Result(const std::string& name, const char* status, const std::string& error = {},
              const std::string& from = {}) {
    if (o_.verbosity == Verbosity::Status) return;
    const bool ok = std::string_view(status) == "OK";
    if (ok && o_.verbosity == Verbosity::Quiet) return;
    if (o_.json) {
      std::string line = "{\"name\":" + JsonName(name) + ",\"status\":\"" +
                         (error.empty() ? status : "FAILED") + "\"";
      if (!from.empty()) line += ",\"from\":" + JsonName(from);
      if (!error.empty()) line += ",\"error\":" + JsonString(error);
      out_.Line(line + "}\n");
      return;
    }
    // One line, escaped as md5sum escapes a result line: a leading backslash when either name
    // holds a newline, and then both names escaped.
    const bool escape = EscapedInResult(name) || EscapedInResult(from);
    std::string line = escape ? '\\' + Escape(name) : name;
    line += std::string(": ") + status;
    if (!from.empty()) line += " from " + (escape ? Escape(from) : from);
    out_.Line(line + "\n");
  }

  const Options& o_;
  AuditIndex& index_;
  Output& out_;
  std::size_t ok_ = 0, failed_ = 0, new_ = 0, moved_ = 0, missing_ = 0, unreadable_ = 0;
  std::unordered_set<std::string> unread_directories_;
};

}  // namespace

int RunAudit(const Options& o, Output& out) {
  const ListFile list(*o.audit, out);
  if (!list.Stream()) return 1;
  AuditIndex index;
  ListFaults faults;
  AuditReport report(o, index, out);
  if (!WalkWithListFirst(
          o, [&] { return LoadList(o, list, index, faults, out); }, report)) {
    return 1;
  }
  return report.Finish(faults);
}

}  // namespace md5tool
