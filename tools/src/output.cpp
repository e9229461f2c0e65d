#include "output.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace md5tool {

namespace {

// Writes up to this much at once when it holds several lines: what a pipe takes in one piece
// on Linux (PIPE_BUF), so that a line is never split between two writes.
constexpr std::size_t kAtomicWrite = 4096;

// Writes all of text to the descriptor; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
#ifdef _WIN32
    const int n =
        _write(fd, text.data(), static_cast<unsigned>(std::min<std::size_t>(text.size(), 1 << 30)));
#else
    const ssize_t n = write(fd, text.data(), text.size());
#endif
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : EIO;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

void Output::Line(std::string_view text) {
  if (!pending_.empty() && pending_.size() + text.size() > kAtomicWrite) Flush();
  if (text.size() <= kAtomicWrite) {
    pending_.append(text);
  } else if (write_error_ == 0) {
    ClearProgress();
    write_error_ = WriteAll(1, text);  // a line too long to share a write, not copied
  }
}

void Output::Flush() {
  if (pending_.empty()) return;
  ClearProgress();
  if (write_error_ == 0) write_error_ = WriteAll(1, pending_);
  pending_.clear();
}

void Output::Error(std::string_view text) {
  std::string line = "md5digest: ";
  line.append(text);
  line += '\n';
  Stderr(line);
}

void Output::Stderr(std::string_view text) {
  Flush();  // results and messages stay in order where both go to one place
  ClearProgress();
  WriteAll(2, text);
}

}  // namespace md5tool
