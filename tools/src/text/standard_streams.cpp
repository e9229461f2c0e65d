#include "text/standard_streams.h"

#include <atomic>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#endif

namespace md5tool {

namespace {

// Written once at start-up, before any other thread.
bool standard_input_closed = false;
std::atomic<bool> standard_input_read{false};

}  // namespace

#ifdef _WIN32

void OccupyStandardDescriptors() {}

bool OpensStandardInput(std::string_view) { return false; }

#else

void OccupyStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == 0) standard_input_closed = true;
    // The lowest free descriptor: fd itself, as those below it are open.
    const int null = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) ::close(null);  // cannot happen; never leave it elsewhere
  }
}

bool OpensStandardInput(std::string_view name) {
  namespace fs = std::filesystem;
  const fs::path process = "/proc/" + std::to_string(::getpid());
  std::error_code error;
  fs::path path = fs::absolute(fs::path(name), error);
  // Follows the links one at a time, as opening does, with each directory made canonical: a
  // descriptor's entry is a link too, to what it holds (here /dev/null), so it is recognised
  // before it is followed.
  for (int links = 0; !error && links < 40; ++links) {
    const fs::path dir = fs::canonical(path.parent_path(), error);
    if (error) return false;
    path = dir / path.filename();
    if (path.filename() == "0" && dir.filename() == "fd" &&
        (dir.parent_path() == process || dir.parent_path().parent_path() == process / "task")) {
      return true;
    }
    if (!fs::is_symlink(path, error)) return false;
    const fs::path target = fs::read_symlink(path, error);
    path = target.is_absolute() ? target : dir / target;
  }
  return false;
}

#endif

bool StandardInputClosed() { return standard_input_closed; }

void NoteStandardInputRead() { standard_input_read.store(true, std::memory_order_relaxed); }

bool StandardInputRead() { return standard_input_read.load(std::memory_order_relaxed); }

}  // namespace md5tool
