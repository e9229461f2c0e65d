// The AVX-512 kernels (F and VL): sixteen lanes a 512-bit register, one set or two
// interleaved, and eight lanes a 256-bit one. Each step function is one three-input logic
// instruction and each rotation one instruction, which shortens every step's dependency chain
// to four instructions. Only these functions are compiled for AVX-512 (by their target
// attribute); the dispatcher calls them only on a CPU and an operating system that run it.
#include "multi_block.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define MD5DIGEST_HAVE_AVX512_KERNELS 1
#endif

#ifdef MD5DIGEST_HAVE_AVX512_KERNELS

#define MD5DIGEST_VECTOR_TARGET __attribute__((target("avx512f,avx512vl"), always_inline))
#define MD5DIGEST_VECTOR_AVX512 1

// GCC 12 warns that its own intrinsics' undefined inputs (_mm512_undefined_epi32) are used
// uninitialized once inlined: they are, by design.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "multi_block_rounds.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace md5digest::detail {

namespace {

// force_align_arg_pointer: a 32-bit Windows caller may hand over a stack aligned to 4 bytes only.
template <std::size_t N, int G>
__attribute__((target("avx512f,avx512vl"), force_align_arg_pointer)) void Avx512Lanes(
    State* states, const std::uint8_t* const* blocks, std::size_t count) noexcept {
  CompressLanes<Vector<N>, G>(states, blocks, count);
}

// Two sets only where there are 32 vector registers (x86-64): with eight (32-bit x86) their
// eight state registers would live on the stack.
constexpr MultiKernel kAvx512[] = {{8, Avx512Lanes<8, 1>},
                                   {16, Avx512Lanes<16, 1>},
#ifdef __x86_64__
                                   {32, Avx512Lanes<16, 2>}
#endif
};

}  // namespace

std::span<const MultiKernel> Avx512Kernels() noexcept { return kAvx512; }

}  // namespace md5digest::detail

#else

namespace md5digest::detail {
std::span<const MultiKernel> Avx512Kernels() noexcept { return {}; }
}  // namespace md5digest::detail

#endif
