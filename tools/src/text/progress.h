// A progress line on standard error for long work: bytes done of the total, rate, time left.
#ifndef MD5DIGEST_TOOLS_PROGRESS_H
#define MD5DIGEST_TOOLS_PROGRESS_H

#include <atomic>
#include <chrono>
#include <cstdint>

namespace md5tool {

class ProgressLine {
 public:
  // total is 0 when unknown (standard input); the line then shows no percentage or time left.
  ProgressLine(std::uint64_t total, const std::atomic<std::uint64_t>& done);
  ~ProgressLine() { Clear(); }

  // Redraws the line if it is due: never in the first second, then five times a second.
  void Tick();

  // Erases the line if it is shown; call before writing anything else to the terminal.
  void Clear();

 private:
  bool shown_ = false;
  std::uint64_t total_;
  const std::atomic<std::uint64_t>& done_;
  std::chrono::steady_clock::time_point start_, last_;
};

// Whether standard error is a terminal.
bool StderrIsTerminal();

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_PROGRESS_H
