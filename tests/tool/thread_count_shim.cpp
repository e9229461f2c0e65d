// Interposed (LD_PRELOAD) into the tool: each thread it starts appends a byte to the file
// MD5DIGEST_THREADS_LOG names, so that a test tells how many threads a run started, however
// short the run and however it ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (const char* log = std::getenv("MD5DIGEST_THREADS_LOG")) {
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t n = write(fd, "t", 1);
      close(fd);
    }
  }
  return next(thread, attr, start, arg);
}
