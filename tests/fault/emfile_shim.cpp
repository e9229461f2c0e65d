// Interposed (LD_PRELOAD) into the tool: the opens of files whose path starts with
// $MD5DIGEST_EMFILE_PREFIX are counted, and the $MD5DIGEST_EMFILE_AT-th of them (from 1) fails
// with EMFILE, as when other threads or a library hold the last descriptors for a moment.
// With $MD5DIGEST_FSTAT_FAILS set, the first fstat of a file so opened fails instead, with
// EIO, as on some network and FUSE file systems.
#undef _FILE_OFFSET_BITS  // this file defines open and open64 both
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> opens{0};
constexpr int kMarked = 4096;
std::atomic<bool> marked[kMarked];  // descriptors of files opened with the prefix
std::atomic<bool> fstat_failed{false};

bool Named(const char* path) {
  const char* prefix = std::getenv("MD5DIGEST_EMFILE_PREFIX");
  return prefix && path && std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

bool Fails(const char* path) {
  const char* at = std::getenv("MD5DIGEST_EMFILE_AT");
  return at && Named(path) && opens.fetch_add(1) + 1 == std::atol(at);
}

int Opened(const char* path, int fd) {
  if (fd >= 0 && fd < kMarked && Named(path)) marked[fd].store(true);
  return fd;
}

bool FstatFails(int fd) {
  return std::getenv("MD5DIGEST_FSTAT_FAILS") && fd >= 0 && fd < kMarked &&
         marked[fd].exchange(false) && !fstat_failed.exchange(true);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// The open of the C library's symbol, unless this is the open that fails.
int OpenCounted(const char* symbol, const char* path, int flags, mode_t mode) {
  if (Fails(path)) {
    errno = EMFILE;
    return -1;
  }
  return Opened(path, Next<int (*)(const char*, int, ...)>(symbol)(path, flags, mode));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCounted("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCounted("open64", path, flags, mode);
}

int fstat(int fd, struct stat* st) {
  if (FstatFails(fd)) {
    errno = EIO;
    return -1;
  }
  return Next<int (*)(int, struct stat*)>("fstat")(fd, st);
}

int fstat64(int fd, struct stat64* st) {
  if (FstatFails(fd)) {
    errno = EIO;
    return -1;
  }
  return Next<int (*)(int, struct stat64*)>("fstat64")(fd, st);
}

}  // extern "C"
