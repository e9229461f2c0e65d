// --check: verifies the digests listed in checksum lists. Each list is read as the workers ask
// for entries, so that memory holds only the entries in flight and a list that arrives slowly
// is checked as it comes; results are reported in the list's order.
#include "check/check.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <md5digest/etag.h>
#include <md5digest/hasher.h>

#include "base/line_reader.h"
#include "base/paths.h"
#include "check/check_words.h"
#include "check/checklist.h"
#include "check/list_file.h"
#include "input/etag_guess.h"
#include "schedule/default_jobs.h"
#include "schedule/digest_pool.h"
#include "text/names.h"
#include "text/standard_streams.h"

namespace md5tool {

namespace {

// An entry of a list, or what to report in its place in the order.
struct CheckTask : InputTask {  // name: the file listed
  // Dropped: a line too long for the memory left.
  enum class Kind { Entry, Malformed, Unreadable, Dropped } kind = Kind::Entry;
  std::string digest;       // Entry: the digits listed
  std::error_code failure;  // Entry: why it is not read, known before reading
  std::uintmax_t line = 0;  // its line's number
};

// Turns the lines of one list into tasks as they are asked for.
class ListSource {
 public:
  ListSource(std::FILE* list, bool standard_input, CheckListParser& parser, const Options& o)
      : reader_(list),
        standard_input_(standard_input),
        parser_(parser),
        part_size_(o.etag_part_size),
        threshold_(o.etag_threshold) {}

  bool Next(CheckTask& task) {
    for (std::string_view line; reader_.Next(line);) {
      ++line_number_;
      CheckEntry entry;
      LineKind kind = LineKind::Malformed;
      bool dropped = reader_.Dropped();
      try {
        if (!dropped) kind = parser_.Parse(line, entry);
      } catch (const std::bad_alloc&) {
        dropped = true;  // a line too long to copy: that entry fails, the others go on
      }
      reader_.Trim();  // the entry holds what it needs of a long line
      if (dropped) {
        task.kind = CheckTask::Kind::Dropped;
        task.line = line_number_;
        return true;
      }
      if (kind == LineKind::Ignored) continue;
      // As in md5sum, a list read from standard input cannot name it too.
      if (kind == LineKind::Entry && !(standard_input_ && entry.name == "-")) {
        task.reads = entry.name == "-" ? Reads::StandardInput : Reads::File;
        if (task.reads == Reads::StandardInput) {
          NoteStandardInputRead();
        } else if (LongerThanAnyPath(entry.name)) {
          task.reads = Reads::Nothing;  // known without a copy of it for the system to refuse
          task.failure = std::make_error_code(std::errc::filename_too_long);
        } else if (StandardInputClosed() && OpensStandardInput(entry.name)) {
          // It would open the list, or wait for ever on a FIFO's writer: as if descriptor 0
          // were still closed, there is no such file.
          task.reads = Reads::Nothing;
          task.failure = std::make_error_code(std::errc::no_such_file_or_directory);
        }
        task.name = std::move(entry.name);
        task.digest = std::move(entry.digest);
        task.line = line_number_;
        task.part_size = part_size_;
        task.threshold = threshold_;
      } else {
        task.kind = CheckTask::Kind::Malformed;
        task.line = line_number_;
      }
      return true;
    }
    if (reader_.Error() == 0 || error_reported_) return false;
    error_reported_ = true;
    task.kind = CheckTask::Kind::Unreadable;
    return true;
  }

  // A list that arrives slowly is checked as it comes.
  bool MayWait() const { return !reader_.LineReady(); }

 private:
  LineReader reader_;
  bool standard_input_;
  CheckListParser& parser_;
  std::uint64_t part_size_;
  std::uint64_t threshold_;
  std::uintmax_t line_number_ = 0;
  bool error_reported_ = false;
};

bool SameDigits(const std::string& computed, const std::string& listed) {
  return std::equal(computed.begin(), computed.end(), listed.begin(), listed.end(),
                    [](char a, char b) { return a == (b >= 'a' ? b - ('a' - 'A') : b); });
}

// The results of one list, reported in order, and its summary at the end.
class CheckReport {
 public:
  CheckReport(const Options& o, const std::string& shown_list, Output& out)
      : o_(o), list_(shown_list), out_(out) {}

  void Add(const CheckTask& task, const Outcome& outcome) {
    switch (task.kind) {
      case CheckTask::Kind::Malformed:
        ++malformed_;
        if (o_.verbosity == Verbosity::Warn) {
          out_.Error(list_ + ": " + std::to_string(task.line) +
                     ": improperly formatted MD5 checksum line");
        }
        return;
      case CheckTask::Kind::Dropped:
        ++unreadable_;
        out_.Error(list_ + ": " + std::to_string(task.line) + ": memory exhausted");
        return;
      case CheckTask::Kind::Unreadable:
        // md5sum's words, whatever the cause: a directory, a closed descriptor, an I/O error.
        list_unreadable_ = true;
        out_.Error(list_ + ": read error");
        return;
      case CheckTask::Kind::Entry:
        ++entries_;
        try {
          if (task.failure) {
            Unread(task, Outcome::Failure(task.failure));
          } else if (outcome.Digested()) {
            Verified(task, outcome);
          } else {
            Unread(task, outcome);
          }
        } catch (const std::bad_alloc&) {
          // A name too long to report in the memory left: the entry fails, named by its line.
          unreported_ = true;
          out_.Error(list_ + ": " + std::to_string(task.line) + ": memory exhausted");
        }
        return;
    }
  }

  // As the pool's sink: the results that are ready, in order.
  void Deliver(std::span<Result<CheckTask>> batch) {
    for (const auto& [task, outcome] : batch) Add(task, outcome);
    out_.Flush();
  }
  void Idle() {}

  // Returns the list's exit status.
  int Finish() {
    if (list_unreadable_) return 1;  // as in md5sum, the read error is the last word
    if (entries_ == 0) {
      out_.Error(list_ + ": no properly formatted checksum lines found");
      return 1;
    }
    const bool status_only = o_.verbosity == Verbosity::Status;
    if (!status_only) {
      if (malformed_) {
        out_.Error("WARNING: " + Counted(malformed_, "line is", "lines are") +
                   " improperly formatted");
      }
      if (unreadable_) {
        out_.Error("WARNING: " + Counted(unreadable_, "listed file", "listed files") +
                   " could not be read");
      }
      if (mismatched_) {
        out_.Error("WARNING: " + Counted(mismatched_, "computed checksum", "computed checksums") +
                   " did NOT match");
      }
    }
    if (o_.ignore_missing && matched_ == 0) {
      if (!status_only) out_.Error(list_ + ": no file was verified");
      return 1;
    }
    return (mismatched_ || unreadable_ || unreported_ || (o_.strict && malformed_)) ? 1 : 0;
  }

 private:
  void Unread(const CheckTask& task, const Outcome& outcome) {
    if (o_.ignore_missing && outcome.Error() == std::errc::no_such_file_or_directory) return;
    ++unreadable_;
    out_.Error({Quote(task.name), ": ", outcome.Message()});
    if (o_.verbosity != Verbosity::Status) {
      std::string line = ResultName(task.name);
      line.reserve(line.size() + 22);  // a long name not copied again as the line grows
      line += ": FAILED open or read\n";
      out_.Line(line);
    }
  }

  void Verified(const CheckTask& task, const Outcome& outcome) {
    bool match =
        SameDigits(md5digest::ETagText(outcome.Sum(), outcome.Parts(), md5digest::HexCase::Upper),
                   task.digest);
    std::string with;  // the part size that matched, when not the one asked for
    if (!match && GuessesPartSize(task)) {
      const std::uint64_t tried =
          outcome.Parts() != 0 ? md5digest::ETagPartSize(outcome.Size(), task.part_size) : 0;
      if (const auto part_size =
              MatchingPartSize(task.name, outcome.Size(), task.digest, tried, Workers(o_.jobs))) {
        match = true;
        with = " (" + PartSizeWords(*part_size, outcome.Size()) + ")";
      }
    }
    if (match) {
      ++matched_;
    } else {
      ++mismatched_;
    }
    if (o_.verbosity == Verbosity::Status || (match && o_.verbosity == Verbosity::Quiet)) return;
    out_.Line(ResultName(task.name) + (match ? ": OK" + with + "\n" : ": FAILED\n"));
  }

  // -c --etag without a part size, for a listed ETag that has parts: the part sizes that give
  // as many are tried on the writer's thread, rarely: only when the default's does not match.
  bool GuessesPartSize(const CheckTask& task) const {
    return task.part_size != 0 && !o_.etag_size_given && task.reads != Reads::StandardInput &&
           task.digest.find('-') != std::string::npos;
  }

  const Options& o_;
  const std::string& list_;
  Output& out_;
  std::size_t entries_ = 0, malformed_ = 0, unreadable_ = 0, mismatched_ = 0, matched_ = 0;
  bool list_unreadable_ = false;
  bool unreported_ = false;  // an entry's result could not be told for want of memory
};

// The lines of a list that is a small file, counted ahead (each ended by a newline or a NUL,
// the last perhaps by neither); nothing for a larger one, standard input or anything else.
std::optional<std::size_t> LinesOfSmallList(const std::string& list, bool standard_input) {
  constexpr std::size_t kSmall = 4096;
  if (standard_input) return std::nullopt;
  std::error_code error;
  const auto path = PathFromName(list, error);
  if (error || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kSmall) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  char text[kSmall];
  in.read(text, kSmall);
  const auto end = text + in.gcount();
  const bool unended = end != text && end[-1] != '\n' && end[-1] != '\0';
  return std::count(text, end, '\n') + std::count(text, end, '\0') + (unended ? 1 : 0);
}

// Workers for a list: no more than its entries when it is a small file (a download's line, a
// few), as for operands (see Jobs in digest_mode.cpp): threads beyond them would only start
// and stop, which a script checking one file at a time pays each time (bench/start_up.sh).
// But all of them for ETags, whose parts are read on the idle workers' threads.
unsigned ListJobs(const Options& o, const std::string& list, bool standard_input) {
  const unsigned jobs = Workers(o.jobs);
  if (o.etag_part_size != 0) return jobs;
  const std::optional<std::size_t> lines = LinesOfSmallList(list, standard_input);
  return lines ? static_cast<unsigned>(std::min<std::size_t>(*lines, jobs)) : jobs;
}

int CheckList(const Options& o, const std::string& list, CheckListParser& parser, Output& out) {
  const ListFile file(list, out);
  if (!file.Stream()) return 1;
  ListSource source(file.Stream(), file.StandardInput(), parser, o);
  CheckReport report(o, file.Shown(), out);
  std::atomic<std::uint64_t> bytes_done{0};
  DigestInOrder<CheckTask>(ListJobs(o, list, file.StandardInput()), bytes_done, source, report);
  return report.Finish();
}

}  // namespace

int RunCheck(const Options& o, Output& out) {
  // One parser for every list: as in md5sum, the first list in the standard form decides
  // whether mode markers are used.
  CheckListParser parser(o.etag_part_size != 0);
  if (o.operands.empty()) return CheckList(o, "-", parser, out);
  int status = 0;
  for (const Operand& op : o.operands) status |= CheckList(o, op.text, parser, out);
  return status;
}

}  // namespace md5tool
