// The SSE2 kernels, for x86 CPUs without AVX2: four lanes a 128-bit register, one set or two
// interleaved. Compiled for SSE2 by their target attribute, since a 32-bit x86 build's
// baseline may lack it; the dispatcher calls them only on a CPU that has it.
#include "multi_block.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define MD5DIGEST_HAVE_SSE2_KERNELS 1
#endif

#ifdef MD5DIGEST_HAVE_SSE2_KERNELS

#include <emmintrin.h>

#define MD5DIGEST_VECTOR_TARGET __attribute__((target("sse2"), always_inline))

namespace md5digest::detail {
namespace {

struct Sse2 {
  using T = __m128i;
  static constexpr std::size_t kLanes = 4;

  MD5DIGEST_VECTOR_TARGET static T Add(T x, T y) { return _mm_add_epi32(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Sub(T x, T y) { return _mm_sub_epi32(x, y); }
  MD5DIGEST_VECTOR_TARGET static T And(T x, T y) { return _mm_and_si128(x, y); }
  MD5DIGEST_VECTOR_TARGET static T AndNot(T x, T y) { return _mm_andnot_si128(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Or(T x, T y) { return _mm_or_si128(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Xor(T x, T y) { return _mm_xor_si128(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Load(const std::uint32_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  }
  template <int S>
  MD5DIGEST_VECTOR_TARGET static T Rotl(T x) {
    return _mm_or_si128(_mm_slli_epi32(x, S), _mm_srli_epi32(x, 32 - S));
  }

  // Four words of each lane, then a 4 x 4 transpose: word j of lanes 0-3 in one register.
  MD5DIGEST_VECTOR_TARGET static void LoadMessage(const std::uint8_t* const* blocks,
                                                  std::size_t offset, T* x) {
    for (int q = 0; q < 4; ++q) {
      T r[4];
      for (int i = 0; i < 4; ++i) {
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[i] + offset + 16 * q));
      }
      const T t0 = _mm_unpacklo_epi32(r[0], r[1]);
      const T t1 = _mm_unpackhi_epi32(r[0], r[1]);
      const T t2 = _mm_unpacklo_epi32(r[2], r[3]);
      const T t3 = _mm_unpackhi_epi32(r[2], r[3]);
      x[4 * q + 0] = _mm_unpacklo_epi64(t0, t2);
      x[4 * q + 1] = _mm_unpackhi_epi64(t0, t2);
      x[4 * q + 2] = _mm_unpacklo_epi64(t1, t3);
      x[4 * q + 3] = _mm_unpackhi_epi64(t1, t3);
    }
  }

  MD5DIGEST_VECTOR_TARGET static T Gather(const LaneRegisters* states, int j) {
    std::uint32_t w[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) w[i] = states[i][j];
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  }
  MD5DIGEST_VECTOR_TARGET static void Scatter(LaneRegisters* states, int j, T v) {
    std::uint32_t w[kLanes];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
    for (std::size_t i = 0; i < kLanes; ++i) states[i][j] = w[i];
  }
};

}  // namespace
}  // namespace md5digest::detail

#include "multi_block_rounds.h"

namespace md5digest::detail {

namespace {

// force_align_arg_pointer: a 32-bit Windows caller may hand over a stack aligned to 4 bytes only.
template <int G>
__attribute__((target("sse2"), force_align_arg_pointer)) void Sse2Lanes(
    LaneRegisters* states, const std::uint8_t* const* blocks, std::size_t count) noexcept {
  CompressLanes<Sse2, G>(states, blocks, count);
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
