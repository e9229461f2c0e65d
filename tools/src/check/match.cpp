// --match and --no-match: the list's digests are read into a DigestSet first, then the walk's
// files are digested on the pool as digest mode digests them, and each result is looked up as
// it comes back, in walk order.
#include "check/match.h"

#include <string>

#include <md5digest/etag.h>

#include "check/check_words.h"
#include "check/digest_set.h"
#include "check/list_file.h"
#include "check/list_first.h"
#include "check/listed_digests.h"
#include "text/names.h"
#include "walk/operand_source.h"

namespace md5tool {

namespace {

// Looks up each result in the set, prints the names asked for, and gathers the flags that Status()
// turns into the exit status.
class MatchReport {
 public:
  MatchReport(const Options& o, const DigestSet& known, Output& out)
      : o_(o), known_(known), out_(out) {}

  void Add(const DigestTask& task, const Outcome& outcome) {
    switch (task.kind) {
      case DigestTask::Kind::BadEntry:
        // The name goes out as the whole message, unquoted and without a JSON line.
        out_.Error(task.name);
        failed_ = true;
        return;
      case DigestTask::Kind::Failed:
        Failed(task.name, task.error.message());
        return;
      case DigestTask::Kind::String:
        return;  // refused with the options
      case DigestTask::Kind::Read:
        break;
    }
    if (!outcome.Digested()) {
      Failed(task.name, outcome.Message());
      return;
    }
    // The limit is tested before the cast, which would turn 65,537 parts into 1 and could match a
    // one-part ETag.
    const bool known = outcome.Parts() <= md5digest::kETagMaxParts &&
                       known_.Contains(outcome.Sum(), static_cast<std::uint16_t>(outcome.Parts()));
    if (known) {
      matched_ = true;
    } else {
      unmatched_ = true;
    }
    // Without no_match this skips unknown files, with it known ones. The flags are set above, so
    // the exit status holds even when nothing is printed.
    if (known == o_.no_match || o_.verbosity == Verbosity::Status) return;
    if (o_.json) {
      const std::string digest = md5digest::ETagText(outcome.Sum(), outcome.Parts(), o_.letters);
      out_.Line("{\"name\":" + JsonName(task.name) + ",\"size\":" + std::to_string(outcome.Size()) +
                (o_.etag_part_size ? ",\"etag\":\"" : ",\"md5\":\"") + digest + "\"}\n");
    } else if (o_.zero) {
      // The NUL ends the name, so a newline in it needs no escaping.
      out_.Line(task.name + '\0');
    } else {
      out_.Line(ResultName(task.name) + '\n');
    }
  }

  // As the pool's sink: the results that are ready, in order.
  void Deliver(std::span<Result<DigestTask>> batch) {
    for (const auto& [task, outcome] : batch) Add(task, outcome);
    out_.Flush();
  }
  void Idle() {}

  int Status() const {
    if (failed_) return 1;
    // With no files at all, --match gives 1, as nothing matched, and --no-match gives 0, as
    // nothing was unmatched.
    return (o_.no_match ? !unmatched_ : matched_) ? 0 : 1;
  }

 private:
  void Failed(const std::string& name, const std::string& message) {
    out_.Error(Quote(name) + ": " + message);
    if (o_.json && o_.verbosity != Verbosity::Status) {
      out_.Line("{\"name\":" + JsonName(name) + ",\"error\":" + JsonString(message) + "}\n");
    }
    failed_ = true;
  }

  // Only referred to: the set is still empty when the report is built, and is filled before the
  // first Deliver.
  const Options& o_;
  const DigestSet& known_;
  Output& out_;
  bool matched_ = false, unmatched_ = false, failed_ = false;
};

}  // namespace

int RunMatch(const Options& o, Output& out) {
  const ListFile list(*o.match, out);
  if (!list.Stream()) return 1;
  DigestSet known;
  std::size_t malformed = 0;
  // Runs on the calling thread during the walk; a digest listed twice is simply not added again.
  const auto load = [&] {
    return ReadListedDigests(o, list, malformed, out,
                             [&](std::uintmax_t, std::string&&, const ListedDigest& listed) {
                               known.Add(listed.digest, listed.parts);
                             });
  };
  MatchReport report(o, known, out);
  // The reason has been printed by then, and the report has received no results.
  if (!WalkWithListFirst(o, load, report)) return 1;
  // The count is final only once the walk has returned, since the list is read within it.
  if (malformed != 0 && o.verbosity != Verbosity::Status) {
    out.Error("WARNING: " + Counted(malformed, "line is", "lines are") + " improperly formatted");
  }
  // With strict, one malformed line gives 1 whatever the files did.
  return o.strict && malformed != 0 ? 1 : report.Status();
}

}  // namespace md5tool
