// The SSE2 kernels, for x86 CPUs without AVX2: four lanes a 128-bit register, one set or two
// interleaved. Compiled for SSE2 by their target attribute, since a 32-bit x86 build's
// baseline may lack it; the dispatcher calls them only on a CPU that has it.
#include "multi_block.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define MD5DIGEST_HAVE_SSE2_KERNELS 1
#endif

#ifdef MD5DIGEST_HAVE_SSE2_KERNELS

#define MD5DIGEST_VECTOR_TARGET __attribute__((target("sse2"), always_inline))

#include "multi_block_rounds.h"

namespace md5digest::detail {

namespace {

// force_align_arg_pointer: a 32-bit Windows caller may hand over a stack aligned to 4 bytes only.
template <int G>
__attribute__((target("sse2"), force_align_arg_pointer)) void Sse2Lanes(
    State* states, const std::uint8_t* const* blocks, std::size_t count) noexcept {
  CompressLanes<Vector<4>, G>(states, blocks, count);
}

constexpr MultiKernel kSse2[] = {{4, Sse2Lanes<1>}, {8, Sse2Lanes<2>}};

}  // namespace

std::span<const MultiKernel> Sse2Kernels() noexcept { return kSse2; }

}  // namespace md5digest::detail

#else

namespace md5digest::detail {
std::span<const MultiKernel> Sse2Kernels() noexcept { return {}; }
}  // namespace md5digest::detail

#endif
