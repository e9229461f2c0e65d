// Reading ahead on a thread of its own, so that a long file takes the hashing time rather than
// the hashing plus the reading.
#ifndef MD5DIGEST_SRC_READ_AHEAD_H
#define MD5DIGEST_SRC_READ_AHEAD_H

#include <cstdint>
#include <functional>
#include <span>
#include <thread>

#include "file_io.h"

namespace md5digest::detail {

// Fills the buffer unless the input ends first; returns the bytes read.
using Fill = std::function<std::size_t(std::span<std::uint8_t>)>;

// The read-ahead's chunk: each hand-off between the threads costs a wake-up or two, so chunks
// are larger than ReadChunks' (kReadChunk).
inline constexpr std::size_t kAheadChunk = 256 * 1024;

// Starts a thread that runs `run`, or throws as std::thread's constructor does; tests give one
// that fails.
using StartThread = std::function<std::thread(std::function<void()> run)>;

// absorb receives chunks of kAheadChunk bytes in order, every one but the last full, the last
// possibly empty. fill runs on a reader thread (and only there, one call at a time) while
// absorb works on the chunks before, on the calling thread. The first chunk is read before any
// thread starts, so an input that fits it starts none; nor does one where the process may run
// on one CPU only (see AllowedCpus), or where no thread can be started (start throws
// std::system_error or std::bad_alloc): fill then runs on the calling thread between absorbs.
// An exception from fill reaches the caller after absorb has had every chunk read before it;
// one from absorb stops the reader.
void ReadAhead(const Fill& fill, const Absorb& absorb, const StartThread& start = {});

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_READ_AHEAD_H
