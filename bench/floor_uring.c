/* The floor of reading many files through io_uring: on each of N threads a ring of its own,
 * batches of 32 files, each an open into a direct descriptor linked to a read of the first
 * 32 KiB and a close, all submitted together; a file longer than that read is read on by
 * descriptor, as a floor for what the tool's rings do about the bytes, less the digest. Names
 * on standard input (one a line, or NUL-ended with -0), as bench/floor_threads.c takes them.
 * Prints the files and bytes read.
 *   floor_uring [-0] THREADS < LIST
 * Build: cc -O2 -pthread -o floor_uring floor_uring.c -luring */
#define _GNU_SOURCE
#include <fcntl.h>
#include <liburing.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor.h"

enum { kChunk = 32 * 1024, kBatch = 32, kTake = 64 };

/* The rest of a file whose first read filled the chunk: the chain has closed it. */
static uint64_t ReadRest(const char* name, unsigned char* buffer) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    atomic_fetch_add(&failures, 1);
    return 0;
  }
  uint64_t bytes = 0;
  ssize_t n;
  while ((n = pread(fd, buffer, kChunk, (off_t)(kChunk + bytes))) > 0) bytes += (uint64_t)n;
  if (n < 0) atomic_fetch_add(&failures, 1);
  close(fd);
  return bytes;
}

static void* Reader(void* unused) {
  (void)unused;
  struct io_uring ring;
  struct io_uring_params params = {.flags = IORING_SETUP_SINGLE_ISSUER |
                                            IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_COOP_TASKRUN};
  if (io_uring_queue_init_params(4 * kBatch, &ring, &params) != 0 &&
      io_uring_queue_init(4 * kBatch, &ring, 0) != 0) {
    fprintf(stderr, "floor_uring: no io_uring here\n");
    exit(1);
  }
  if (io_uring_register_files_sparse(&ring, kBatch) != 0) abort();
  unsigned char* buffers = aligned_alloc(4096, (size_t)kBatch * kChunk);
  if (!buffers) abort();
  uint64_t bytes = 0;
  size_t first = 0, last = 0;
  for (;;) {
    if (first == last) {
      first = atomic_fetch_add(&next_name, kTake);
      if (first >= count) break;
      last = first + kTake < count ? first + kTake : count;
    }
    const size_t batch = last - first < kBatch ? last - first : kBatch;
    for (size_t i = 0; i < batch; ++i) {
      unsigned char* buffer = buffers + i * kChunk;
      struct io_uring_sqe* sqe = io_uring_get_sqe(&ring);
      io_uring_prep_openat_direct(sqe, AT_FDCWD, names[first + i], O_RDONLY, 0, (unsigned)i);
      sqe->flags |= IOSQE_IO_LINK;
      io_uring_sqe_set_data64(sqe, 0);
      sqe = io_uring_get_sqe(&ring);
      io_uring_prep_read(sqe, (int)i, buffer, kChunk, 0);
      sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
      io_uring_sqe_set_data64(sqe, 1 + i);
      sqe = io_uring_get_sqe(&ring);
      io_uring_prep_close_direct(sqe, (unsigned)i);
      io_uring_sqe_set_data64(sqe, 0);
    }
    io_uring_submit_and_wait(&ring, (unsigned)(3 * batch));
    unsigned head, seen = 0;
    struct io_uring_cqe* cqe;
    io_uring_for_each_cqe(&ring, head, cqe) {
      ++seen;
      const uint64_t tag = cqe->user_data;
      if (tag == 0) {
        if (cqe->res < 0 && cqe->res != -ECANCELED && cqe->res != -EBADF) {
          atomic_fetch_add(&failures, 1);
        }
        continue;
      }
      if (cqe->res < 0) {
        atomic_fetch_add(&failures, 1);
        continue;
      }
      bytes += (uint64_t)cqe->res;
      if (cqe->res == kChunk) {
        bytes += ReadRest(names[first + tag - 1], buffers + (tag - 1) * kChunk);
      }
    }
    io_uring_cq_advance(&ring, seen);
    first += batch;
  }
  atomic_fetch_add(&total_bytes, bytes);
  free(buffers);
  io_uring_queue_exit(&ring);
  return NULL;
}

int main(int argc, char** argv) { return FloorMain(argc, argv, "floor_uring", Reader); }
