/*
 * Draws a single status line in place on standard error: Tick reads the shared byte counter, works
 * out rate and time left from the start time, and overwrites the previous drawing. Clear wipes it
 * and does nothing when no line is up, so it can be called before any other output.
 */
#include "text/progress.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define MD5TOOL_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define MD5TOOL_ISATTY(fd) isatty(fd)
#endif

namespace md5tool {

namespace {

std::string Bytes(double n) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  // Stops at the last unit however large n is; 1536 gives "1.5 KiB", 512 gives "512 B".
  int u = 0;
  while (n >= 1024 && u < 5) n /= 1024, ++u;
  char text[32];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", n, units[u]);
  return text;
}

}  // namespace

bool StderrIsTerminal() { return MD5TOOL_ISATTY(2) != 0; }

// Keeps a reference to done, so the counter must outlive every Tick.
ProgressLine::ProgressLine(std::uint64_t total, const std::atomic<std::uint64_t>& done)
    : total_(total), done_(done), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::Tick() {
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
    return;
  }
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const auto done = static_cast<double>(done_.load(std::memory_order_relaxed));
  const double rate = done / seconds;
  std::string line = "\rmd5digest: " + Bytes(done);
  if (total_ != 0) {
    const auto total = static_cast<double>(total_);
    char pct[16];
    // A counter at or past the total shows 100%, never more.
    std::snprintf(pct, sizeof pct, " (%.0f%%)", done < total ? 100 * done / total : 100.0);
    line += " of " + Bytes(total) + pct;
  }
  line += ", " + Bytes(rate) + "/s";
  // A zero rate would divide by zero below; 75 seconds left prints as "1:15".
  if (total_ != 0 && rate > 0 && done < static_cast<double>(total_)) {
    const auto left = static_cast<long long>((static_cast<double>(total_) - done) / rate);
    char eta[32];
    std::snprintf(eta, sizeof eta, ", %lld:%02lld left", left / 60, left % 60);
    line += eta;
  }
  // Erases what a longer previous line left behind.
  line += "\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace md5tool
