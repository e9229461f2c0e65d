// Reading one input whole, outside the lanes, and the one mapping from a failed input's
// exception to its error.
#ifndef MD5DIGEST_TOOLS_READ_INPUT_H
#define MD5DIGEST_TOOLS_READ_INPUT_H

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>

#include "base/pool_task.h"

namespace md5tool {

// Called in a catch block: the error of the one input that failed to open or read (no memory
// for it included); anything else is no input's own failure and goes on up.
std::error_code InputError();

// Whether an open failed only for want of a descriptor (EMFILE, ENFILE): the file is to be
// opened again once one is free, not reported.
bool OutOfDescriptors(std::error_code error);

// Reads what the task asks for to its end, standard input through the C library's stream,
// a file with its reading ahead of the hashing, for its MD5 or (part_size != 0) its ETag, its
// parts hashed side by side (threshold: see InputTask); bytes_done counts the bytes read.
Outcome ReadWhole(Reads reads, const std::string& name, std::atomic<std::uint64_t>& bytes_done,
                  std::uint64_t part_size = 0, std::uint64_t threshold = 0);

// Whether reading the file may keep the reader waiting: it exists and is not a regular file (a
// FIFO, a terminal, a device). Not on Windows, whose pipes and devices have names of their own.
bool MayWait(const std::string& name);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_READ_INPUT_H
