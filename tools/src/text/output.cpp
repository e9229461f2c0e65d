#include "text/output.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "text/utf8.h"
#else
#include <unistd.h>
#endif

namespace md5tool {

namespace {

// Writes up to this much at once when it holds several lines: what a pipe takes in one piece
// on Linux (PIPE_BUF), so that a line is never split between two writes.
constexpr std::size_t kAtomicWrite = 4096;

#ifdef _WIN32
// A console shows the UTF-16 it is given; bytes it would read in its own code page. So a
// console gets the text's UTF-16, and files and pipes its UTF-8 bytes.
HANDLE ConsoleOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Returns 0 or EIO.
int WriteConsoleText(HANDLE console, std::string_view text) {
  const std::u16string wide = Utf8ToUtf16Lossy(text);
  // In pieces a console takes at once, none ending inside a surrogate pair.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t n = std::min(kPiece, wide.size() - at);
    if (at + n < wide.size() && wide[at + n - 1] >= 0xD800 && wide[at + n - 1] <= 0xDBFF) --n;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(n), &written, nullptr) ||
        written == 0) {
      return EIO;
    }
    at += written;
  }
  return 0;
}
#endif

// Writes all of text to the descriptor; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view text) {
#ifdef _WIN32
  static const HANDLE consoles[] = {nullptr, ConsoleOf(1), ConsoleOf(2)};  // asked once
  if (fd < 3 && consoles[fd]) return WriteConsoleText(consoles[fd], text);
#endif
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

void Output::Error(std::string_view text) { Error({text}); }

void Output::Error(std::initializer_list<std::string_view> pieces) {
  constexpr std::string_view kProgram = "md5digest: ";
  std::size_t size = kProgram.size() + 1;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string line;
  line.reserve(size);
  line.append(kProgram);
  for (const std::string_view piece : pieces) line.append(piece);
  line += '\n';
  Stderr(line);
}

void Output::Stderr(std::string_view text) {
  Flush();  // results and messages stay in order where both go to one place
  ClearProgress();
  if (WriteAll(2, text) != 0) message_lost_ = true;
}

}  // namespace md5tool
