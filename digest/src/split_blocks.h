// Whole 64-byte blocks out of bytes handed over in pieces of any size: the buffering that
// Hasher and each LaneSet lane share, apart from what they do with the blocks.
#ifndef MD5DIGEST_SRC_SPLIT_BLOCKS_H
#define MD5DIGEST_SRC_SPLIT_BLOCKS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace md5digest::detail {

// Appends bytes to a message of length bytes so far (which it updates), whose last length % 64
// bytes wait in tail (room for 64). Hands blocks(first, count) the whole blocks in order: tail,
// if the bytes complete it, then the bytes' own whole blocks where they are (count may be 0);
// then keeps the bytes left over in tail, so blocks is done with tail when it returns. A piece
// that fills no block returns after one copy: length is updated first so that little stays
// live (a byte a call costs about a tenth more with the length returned instead, GCC 12).
template <class Blocks>
void SplitBlocks(std::uint64_t& length, std::uint8_t* tail, std::span<const std::uint8_t> bytes,
                 Blocks&& blocks) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  const std::size_t buffered = static_cast<std::size_t>(length % 64);
  length += n;
  if (n == 0) return;  // an empty span may have no data pointer at all
  if (buffered != 0) {
    const std::size_t take = std::min(n, 64 - buffered);
    std::memcpy(tail + buffered, p, take);
    p += take;
    n -= take;
    if (buffered + take < 64) return;
    blocks(static_cast<const std::uint8_t*>(tail), std::size_t{1});
  }
  blocks(p, n / 64);
  if (n % 64 != 0) std::memcpy(tail, p + n / 64 * 64, n % 64);
}

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_SPLIT_BLOCKS_H
