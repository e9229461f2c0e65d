/* The floor of reading many files: open, fstat, read to the end and close each file named on
 * standard input (one a line, or NUL-ended with -0) on N threads, hashing nothing. What the
 * tool does about the bytes, less the digest; a way of naming the files that falls well above
 * it spends its time elsewhere. Prints the files and bytes read.
 *   floor_threads [-0] THREADS < LIST
 * Build: cc -O2 -pthread -o floor_threads floor_threads.c */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor.h"

enum { kChunk = 32 * 1024, kTake = 64 };

static void* Reader(void* unused) {
  (void)unused;
  unsigned char* buffer = aligned_alloc(4096, kChunk);
  if (!buffer) abort();
  uint64_t bytes = 0;
  for (;;) {
    /* A few names at a time, as the tool's workers take a share of a batch. */
    const size_t first = atomic_fetch_add(&next_name, kTake);
    if (first >= count) break;
    const size_t last = first + kTake < count ? first + kTake : count;
    for (size_t i = first; i < last; ++i) {
      const int fd = open(names[i], O_RDONLY | O_CLOEXEC);
      struct stat st;
      if (fd < 0 || fstat(fd, &st) != 0) {
        atomic_fetch_add(&failures, 1);
        if (fd >= 0) close(fd);
        continue;
      }
      ssize_t n;
      while ((n = read(fd, buffer, kChunk)) > 0) bytes += (uint64_t)n;
      if (n < 0) atomic_fetch_add(&failures, 1);
      close(fd);
    }
  }
  atomic_fetch_add(&total_bytes, bytes);
  free(buffer);
  return NULL;
}

int main(int argc, char** argv) { return FloorMain(argc, argv, "floor_threads", Reader); }
