// Interposed (LD_PRELOAD) into the tool: the opens of files whose path starts with
// $MD5DIGEST_EMFILE_PREFIX are counted, and the $MD5DIGEST_EMFILE_AT-th of them (from 1) fails
// with EMFILE, as when other threads or a library hold the last descriptors for a moment.
#undef _FILE_OFFSET_BITS  // this file defines open and open64 both
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> opens{0};

bool Fails(const char* path) {
  const char* prefix = std::getenv("MD5DIGEST_EMFILE_PREFIX");
  const char* at = std::getenv("MD5DIGEST_EMFILE_AT");
  if (!prefix || !at || !path || std::strncmp(path, prefix, std::strlen(prefix)) != 0) return false;
  return opens.fetch_add(1) + 1 == std::atol(at);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (Fails(path)) {
    errno = EMFILE;
    return -1;
  }
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  if (Fails(path)) {
    errno = EMFILE;
    return -1;
  }
  return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

}  // extern "C"
