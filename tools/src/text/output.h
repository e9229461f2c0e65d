// Where the tool writes: results to standard output, messages to standard error, both clear
// of the progress line. Each write holds whole lines only, so that several processes writing
// to one pipe or file (xargs -P) never cut each other's lines, and lines go out as soon as the
// writer has them: a terminal, a pipe or a run that is killed loses no finished line.
#ifndef MD5DIGEST_TOOLS_OUTPUT_H
#define MD5DIGEST_TOOLS_OUTPUT_H

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "text/progress.h"

namespace md5tool {

class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }

  // Queues one whole line (with its terminator) for standard output.
  void Line(std::string_view text);

  // Writes the queued lines.
  void Flush();

  // Writes "md5digest: " + text + "\n" to standard error, after the queued lines.
  void Error(std::string_view text);
  // The same with text in pieces, joined once: a message naming a long file takes no more
  // than the message.
  void Error(std::initializer_list<std::string_view> pieces);

  // Writes text to standard error as it is, after the queued lines.
  void Stderr(std::string_view text);

  // The errno of the first write to standard output that failed, or 0. Nothing more is
  // written to it after one has.
  int WriteError() const { return write_error_; }

  // Whether a message could not be written to standard error: the run fails, as there is no
  // telling whether it said something that mattered.
  bool MessageLost() const { return message_lost_; }

  // Shows a progress line on standard error (see ProgressLine) until HideProgress.
  void ShowProgress(std::uint64_t total, const std::atomic<std::uint64_t>& done) {
    progress_.emplace(total, done);
  }
  void TickProgress() {
    if (progress_) progress_->Tick();
  }
  void HideProgress() { progress_.reset(); }

 private:
  void ClearProgress() {
    if (progress_) progress_->Clear();
  }

  std::string pending_;
  int write_error_ = 0;
  bool message_lost_ = false;
  std::optional<ProgressLine> progress_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_OUTPUT_H
