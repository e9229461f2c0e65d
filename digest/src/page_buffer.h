// Read buffers that start on a page: the kernel copies a read into a buffer several times
// slower when its start is not on a cache line, and most allocators give 16-byte alignment
// only. A page also keeps a lane's buffer from sharing its first line with anything else.
#ifndef MD5DIGEST_SRC_PAGE_BUFFER_H
#define MD5DIGEST_SRC_PAGE_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace md5digest::detail {

inline constexpr std::size_t kPageAlignment = 4096;

struct PageBufferDelete {
  void operator()(std::uint8_t* p) const noexcept {
    ::operator delete[](p, std::align_val_t{kPageAlignment});
  }
};

using PageBuffer = std::unique_ptr<std::uint8_t[], PageBufferDelete>;

// size bytes, left unwritten (as make_unique_for_overwrite leaves them), on a page boundary.
inline PageBuffer NewPageBuffer(std::size_t size) {
  return PageBuffer(
      static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{kPageAlignment})));
}

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_PAGE_BUFFER_H
