// The AVX2 kernels: eight lanes a 256-bit register, one, two or (on x86-64) three sets interleaved.
// Only these functions are compiled for AVX2 (by their target attribute); the dispatcher calls them
// only on a CPU that has it.
#include "multi_block.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define MD5DIGEST_HAVE_AVX2_KERNELS 1
#endif

#ifdef MD5DIGEST_HAVE_AVX2_KERNELS

#define MD5DIGEST_VECTOR_TARGET __attribute__((target("avx2"), always_inline))

#include "multi_block_rounds.h"

namespace md5digest::detail {

namespace {

// force_align_arg_pointer: a 32-bit Windows caller may hand over a stack aligned to 4 bytes only.
template <int G>
__attribute__((target("avx2"), force_align_arg_pointer)) void Avx2Lanes(
    State* states, const std::uint8_t* const* blocks, std::size_t count) noexcept {
  CompressLanes<Vector<8>, G>(states, blocks, count);
}

// Three sets only where there are sixteen vector registers (x86-64): with eight (32-bit x86)
// their twelve state registers would live on the stack.
constexpr MultiKernel kAvx2[] = {{8, Avx2Lanes<1>},
                                 {16, Avx2Lanes<2>},
#ifdef __x86_64__
                                 {24, Avx2Lanes<3>}
#endif
};

}  // namespace

std::span<const MultiKernel> Avx2Kernels() noexcept { return kAvx2; }

}  // namespace md5digest::detail

#else

namespace md5digest::detail {
std::span<const MultiKernel> Avx2Kernels() noexcept { return {}; }
}  // namespace md5digest::detail

#endif
