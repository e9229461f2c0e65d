#include "walk/operand_source.h"

#include <filesystem>
#include <utility>

#include "base/paths.h"
#include "text/standard_streams.h"

namespace md5tool {

namespace {

// A name that would open standard input when it was closed at start-up names no file, as it
// would had the descriptor stayed closed; an error to report in its place, or none.
std::error_code ClosedStandardInputError(const std::string& name) {
  if (!StandardInputClosed() || !OpensStandardInput(name)) return {};
  return std::make_error_code(std::errc::no_such_file_or_directory);
}

}  // namespace

OperandSource::OperandSource(const Options& o, const std::string& default_operand, bool recursive)
    : operands_(o.operands.empty() ? std::vector<Operand>{{Operand::File, default_operand}}
                                   : o.operands),
      recursive_(recursive),
      part_size_(o.etag_part_size),
      threshold_(o.etag_threshold) {
  if (o.files_from) {
    operands_.clear();
    if (*o.files_from == "-") NoteStandardInputRead();
    list_.emplace(*o.files_from, o.files_from_zero);
  }
}

bool OperandSource::NextOperand(Operand& op, DigestTask& task) {
  if (!list_) {
    if (next_ == operands_.size()) return false;
    op = operands_[next_++];
    return true;
  }
  std::optional<NameList::Item> item = list_->Next();
  if (!item) return false;
  if (!item->message.empty()) {
    task.kind = DigestTask::Kind::BadEntry;
    task.name = std::move(item->message);
  }
  op = {Operand::File, std::move(item->name)};
  return true;
}

bool OperandSource::Next(DigestTask& task) {
  task.part_size = part_size_;
  task.threshold = threshold_;
  for (;;) {
    if (walk_) {
      bool regular = false;
      if (walk_->Next(task.name, regular, task.error)) {
        task.directory = static_cast<bool>(task.error);  // one the walk could not list
        if (!task.error && !regular) task.error = ClosedStandardInputError(task.name);
        if (task.error) task.kind = DigestTask::Kind::Failed;
        task.reads = task.error ? Reads::Nothing : regular ? Reads::RegularFile : Reads::File;
        return true;
      }
      walk_.reset();
    }
    Operand op;
    if (!NextOperand(op, task)) return false;
    if (task.kind == DigestTask::Kind::BadEntry) return true;
    std::error_code ignored;
    if (op.kind == Operand::String) {
      task.kind = DigestTask::Kind::String;
    } else if (op.text == "-") {
      task.reads = Reads::StandardInput;
      NoteStandardInputRead();
    } else if (LongerThanAnyPath(op.text)) {
      // Known without a copy of it for the system to refuse: a list's names may be of any
      // length.
      task.error = std::make_error_code(std::errc::filename_too_long);
      task.kind = DigestTask::Kind::Failed;
    } else if ((task.error = ClosedStandardInputError(op.text))) {
      task.kind = DigestTask::Kind::Failed;
    } else if (recursive_ &&
               std::filesystem::is_directory(PathFromName(op.text, ignored), ignored)) {
      walk_.emplace(op.text);
      continue;
    } else {
      task.reads = Reads::File;
    }
    task.name = std::move(op.text);
    return true;
  }
}

}  // namespace md5tool
