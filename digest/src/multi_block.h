// Multi-buffer block functions: several independent MD5 states, each with its own blocks,
// compressed in lockstep, one state per 32-bit lane of a vector register. One stream is bound by
// its dependency chain; lanes of independent streams fill the execution units instead.
#ifndef MD5DIGEST_SRC_MULTI_BLOCK_H
#define MD5DIGEST_SRC_MULTI_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "block.h"

namespace md5digest::detail {

// Compresses `count` consecutive 64-byte blocks for each of a kernel's lanes: lane i's blocks
// start at blocks[i] (any alignment) and go into states[i].
using MultiCompress = void (*)(State* states, const std::uint8_t* const* blocks, std::size_t count);

// No kernel has more lanes.
inline constexpr std::size_t kMaxLanes = 32;

struct MultiKernel {
  std::size_t lanes;
  MultiCompress compress;
};

// The instruction-set kernels; a width is offered only if this build has the kernel, which
// does not mean the CPU can run it (see multi_block_dispatch.h).
std::span<const MultiKernel> Sse2Kernels() noexcept;    // 4 lanes, and two sets of 4 interleaved
std::span<const MultiKernel> Avx2Kernels() noexcept;    // 8 lanes, and two or three sets of 8
std::span<const MultiKernel> Avx512Kernels() noexcept;  // 8 lanes, 16, and two sets of 16

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_MULTI_BLOCK_H
