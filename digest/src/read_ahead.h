// Reading a chunk ahead on a thread of its own, so that a long file takes the hashing time
// rather than the hashing plus the reading.
#ifndef MD5DIGEST_SRC_READ_AHEAD_H
#define MD5DIGEST_SRC_READ_AHEAD_H

#include <cstdint>
#include <functional>
#include <span>

#include "file_io.h"

namespace md5digest::detail {

// Fills the buffer unless the input ends first; returns the bytes read.
using Fill = std::function<std::size_t(std::span<std::uint8_t>)>;

// As ReadChunks: absorb receives chunks of kReadChunk bytes in order, every one but the last
// full, the last possibly empty. fill runs on a reader thread (and only there, one call at a
// time) while absorb works on the chunk before, on the calling thread. The first chunk is read
// before any thread starts, so an input that fits it starts none. An exception from fill
// reaches the caller after absorb has had every chunk read before it; one from absorb stops the
// reader.
// chunk_size replaces kReadChunk where given.
void ReadAhead(const Fill& fill, const Absorb& absorb, std::size_t chunk_size = kReadChunk);

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_READ_AHEAD_H
