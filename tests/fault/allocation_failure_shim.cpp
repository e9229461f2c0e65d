// Interposed by LD_PRELOAD: makes chosen allocations of the C library's heap fail, as they do
// when memory runs out, so that the tests can fail each allocation of a run in turn.
//
//   MD5DIGEST_FAIL_ALLOCATION=N    the Nth allocation (from 1) fails, the others succeed
//   MD5DIGEST_FAIL_ALLOCATION=N+   the Nth and every one after it fail
//   MD5DIGEST_COUNT_ALLOCATIONS=F  the number of allocations made is written to file F at exit
//
// operator new allocates through malloc, so it fails with them and throws std::bad_alloc.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<unsigned long> made{0};
std::atomic<int> mode{-1};  // -1 not read yet, 0 none fail, 1 one fails, 2 from one on
unsigned long chosen = 0;

void ReadSettings() {
  // getenv allocates nothing.
  const char* setting = std::getenv("MD5DIGEST_FAIL_ALLOCATION");
  int m = 0;
  if (setting && *setting) {
    chosen = std::strtoul(setting, nullptr, 10);
    m = setting[std::strlen(setting) - 1] == '+' ? 2 : 1;
  }
  mode.store(m);
}

bool Fails() {
  if (mode.load(std::memory_order_relaxed) < 0) ReadSettings();
  const unsigned long n = made.fetch_add(1, std::memory_order_relaxed) + 1;
  switch (mode.load(std::memory_order_relaxed)) {
    case 1:
      return n == chosen;
    case 2:
      return n >= chosen;
    default:
      return false;
  }
}

struct CountAtExit {
  ~CountAtExit() {
    const char* file = std::getenv("MD5DIGEST_COUNT_ALLOCATIONS");
    if (!file) return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lu\n", made.load());
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (::write(fd, text, static_cast<std::size_t>(length)) < 0) {
    }
    ::close(fd);
  }
} count_at_exit;

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) { return aligned_alloc(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = aligned_alloc(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
