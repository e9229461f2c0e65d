// Interposed (LD_PRELOAD) into the 32-bit tool: a file system whose inode numbers are all 2^32
// or more, as XFS gives on a large volume. There the C library's 32-bit readdir and stat fail
// with EOVERFLOW, so they do here, always; the large-file ones give the numbers with bit 32 set.
#undef _FILE_OFFSET_BITS  // this file defines the 32-bit interfaces themselves
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int Overflow() {
  errno = EOVERFLOW;
  return -1;
}

int Large(int result, struct stat64* st) {
  if (result == 0) st->st_ino |= std::uint64_t{1} << 32;
  return result;
}

}  // namespace

extern "C" {

struct dirent* readdir(DIR*) {
  errno = EOVERFLOW;
  return nullptr;
}

struct dirent64* readdir64(DIR* dir) {
  static const auto next = Next<struct dirent64* (*)(DIR*)>("readdir64");
  struct dirent64* entry = next(dir);
  if (entry) entry->d_ino |= std::uint64_t{1} << 32;
  return entry;
}

int stat(const char*, struct stat*) noexcept { return Overflow(); }
int lstat(const char*, struct stat*) noexcept { return Overflow(); }
int fstat(int, struct stat*) noexcept { return Overflow(); }
int fstatat(int, const char*, struct stat*, int) noexcept { return Overflow(); }

int stat64(const char* name, struct stat64* st) noexcept {
  static const auto next = Next<int (*)(const char*, struct stat64*)>("stat64");
  return Large(next(name, st), st);
}
int lstat64(const char* name, struct stat64* st) noexcept {
  static const auto next = Next<int (*)(const char*, struct stat64*)>("lstat64");
  return Large(next(name, st), st);
}
int fstat64(int fd, struct stat64* st) noexcept {
  static const auto next = Next<int (*)(int, struct stat64*)>("fstat64");
  return Large(next(fd, st), st);
}
int fstatat64(int dir, const char* name, struct stat64* st, int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  return Large(next(dir, name, st, flags), st);
}

// The same calls as C libraries before glibc 2.33 link them.
int __xstat(int, const char*, struct stat*) { return Overflow(); }
int __lxstat(int, const char*, struct stat*) { return Overflow(); }
int __fxstat(int, int, struct stat*) { return Overflow(); }
int __fxstatat(int, int, const char*, struct stat*, int) { return Overflow(); }

}  // extern "C"
