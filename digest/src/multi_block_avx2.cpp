// The AVX2 kernels: eight lanes a 256-bit register, one set or two interleaved. Only these
// functions are compiled for AVX2 (by their target attribute); the dispatcher calls them only
// on a CPU that has it.
#include "multi_block.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define MD5DIGEST_HAVE_AVX2_KERNELS 1
#endif

#ifdef MD5DIGEST_HAVE_AVX2_KERNELS

#include <immintrin.h>

#define MD5DIGEST_VECTOR_TARGET __attribute__((target("avx2"), always_inline))

namespace md5digest::detail {
namespace {

struct Avx2 {
  using T = __m256i;
  static constexpr std::size_t kLanes = 8;

  MD5DIGEST_VECTOR_TARGET static T Add(T x, T y) { return _mm256_add_epi32(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Sub(T x, T y) { return _mm256_sub_epi32(x, y); }
  MD5DIGEST_VECTOR_TARGET static T And(T x, T y) { return _mm256_and_si256(x, y); }
  MD5DIGEST_VECTOR_TARGET static T AndNot(T x, T y) { return _mm256_andnot_si256(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Or(T x, T y) { return _mm256_or_si256(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Xor(T x, T y) { return _mm256_xor_si256(x, y); }
  MD5DIGEST_VECTOR_TARGET static T Load(const std::uint32_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  template <int S>
  MD5DIGEST_VECTOR_TARGET static T Rotl(T x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
  }

  // Lanes i and i + 4 share a load pair's 128-bit halves; a 4 x 4 transpose in each half then
  // puts word j of lanes 0-7 in one register.
  MD5DIGEST_VECTOR_TARGET static void LoadMessage(const std::uint8_t* const* blocks,
                                                  std::size_t offset, T* x) {
    for (int q = 0; q < 4; ++q) {
      T r[4];
      for (int i = 0; i < 4; ++i) {
        r[i] =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(blocks[i + 4] + offset + 16 * q),
                                reinterpret_cast<const __m128i*>(blocks[i] + offset + 16 * q));
      }
      const T t0 = _mm256_unpacklo_epi32(r[0], r[1]);
      const T t1 = _mm256_unpackhi_epi32(r[0], r[1]);
      const T t2 = _mm256_unpacklo_epi32(r[2], r[3]);
      const T t3 = _mm256_unpackhi_epi32(r[2], r[3]);
      x[4 * q + 0] = _mm256_unpacklo_epi64(t0, t2);
      x[4 * q + 1] = _mm256_unpackhi_epi64(t0, t2);
      x[4 * q + 2] = _mm256_unpacklo_epi64(t1, t3);
      x[4 * q + 3] = _mm256_unpackhi_epi64(t1, t3);
    }
  }

  MD5DIGEST_VECTOR_TARGET static T Gather(const LaneRegisters* states, int j) {
    std::uint32_t w[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) w[i] = states[i][j];
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  }
  MD5DIGEST_VECTOR_TARGET static void Scatter(LaneRegisters* states, int j, T v) {
    std::uint32_t w[kLanes];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), v);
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
__attribute__((target("avx2"), force_align_arg_pointer)) void Avx2Lanes(
    LaneRegisters* states, const std::uint8_t* const* blocks, std::size_t count) noexcept {
  CompressLanes<Avx2, G>(states, blocks, count);
}

constexpr MultiKernel kAvx2[] = {{8, Avx2Lanes<1>}, {16, Avx2Lanes<2>}};

}  // namespace

std::span<const MultiKernel> Avx2Kernels() noexcept { return kAvx2; }

}  // namespace md5digest::detail

#else

namespace md5digest::detail {
std::span<const MultiKernel> Avx2Kernels() noexcept { return {}; }
}  // namespace md5digest::detail

#endif
