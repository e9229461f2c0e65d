// The vector operations the multi-buffer steps use, for 4 lanes (SSE2's 128-bit registers),
// 8 lanes (AVX2's 256-bit ones) and 16 (AVX-512's): one template, the arithmetic written once
// in the compilers' vector types, the loads and shuffles in each instruction set's intrinsics.
// An instruction-set file includes this after defining MD5DIGEST_VECTOR_TARGET, the function
// attribute that enables its instructions (the rest of the library stays at the baseline), and
// MD5DIGEST_VECTOR_AVX512 to 1 if that includes AVX-512F and VL: then every width has the
// three-input logic instruction and the rotation (kAvx512).
#ifndef MD5DIGEST_VECTOR_TARGET
#error "define MD5DIGEST_VECTOR_TARGET before including multi_block_vector.h"
#endif
#ifndef MD5DIGEST_VECTOR_AVX512
#define MD5DIGEST_VECTOR_AVX512 0
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "block.h"

namespace md5digest::detail {
namespace {

typedef std::uint32_t Words4 __attribute__((vector_size(16)));
typedef std::uint32_t Words8 __attribute__((vector_size(32)));
typedef std::uint32_t Words16 __attribute__((vector_size(64)));

// The vector type of N words, and the intrinsics' type of the same size.
template <std::size_t N>
struct Types;
template <>
struct Types<4> {
  using T = Words4;
  using Native = __m128i;
};
template <>
struct Types<8> {
  using T = Words8;
  using Native = __m256i;
};
template <>
struct Types<16> {
  using T = Words16;
  using Native = __m512i;
};

template <std::size_t N>
struct Vector {
  static constexpr std::size_t kLanes = N;
  static constexpr bool kAvx512 = MD5DIGEST_VECTOR_AVX512;
  using T = typename Types<N>::T;
  using Native = typename Types<N>::Native;

  MD5DIGEST_VECTOR_TARGET static T Add(T x, T y) { return x + y; }
  MD5DIGEST_VECTOR_TARGET static T Sub(T x, T y) { return x - y; }
  MD5DIGEST_VECTOR_TARGET static T And(T x, T y) { return x & y; }
  MD5DIGEST_VECTOR_TARGET static T AndNot(T x, T y) { return ~x & y; }
  MD5DIGEST_VECTOR_TARGET static T Xor(T x, T y) { return x ^ y; }

  // Keeps v as computed: compilers otherwise reassociate sums and put a second addition on
  // the steps' dependency chain (GCC does).
  MD5DIGEST_VECTOR_TARGET static T Pin(T v) {
    if constexpr (kAvx512) {
      __asm__("" : "+v"(v));  // any of the 32 registers
    } else {
      __asm__("" : "+x"(v));
    }
    return v;
  }

  // The bitwise function of x, y, z whose truth table is Table: bit (x << 2 | y << 1 | z) of
  // it is the result's bit for those input bits. One instruction (AVX-512 only).
  template <int Table>
  MD5DIGEST_VECTOR_TARGET static T Ternary(T x, T y, T z) {
    if constexpr (N == 16) {
      return T(_mm512_ternarylogic_epi32(Native(x), Native(y), Native(z), Table));
    } else if constexpr (N == 8) {
      return T(_mm256_ternarylogic_epi32(Native(x), Native(y), Native(z), Table));
    } else {
      return T(_mm_ternarylogic_epi32(Native(x), Native(y), Native(z), Table));
    }
  }

  // b + (x rotated left by S). AVX-512 rotates in one instruction. Otherwise the rotation's
  // halves are added, not OR-ed: they share no bit, and b meets the first one while the second
  // is computed. Rotating by 16 swaps each lane's halves, one byte shuffle where there is one
  // (AVX2; SSE2 has none in one instruction).
  template <int S>
  MD5DIGEST_VECTOR_TARGET static T AddRotated(T b, T x) {
    if constexpr (kAvx512 && N == 16) {
      return b + T(_mm512_rol_epi32(Native(x), S));
    } else if constexpr (kAvx512 && N == 8) {
      return b + T(_mm256_rol_epi32(Native(x), S));
    } else if constexpr (kAvx512) {
      return b + T(_mm_rol_epi32(Native(x), S));
    } else if constexpr (S == 16 && N == 8) {
      alignas(32) static constexpr std::uint8_t kSwap[32] = {
          2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
          2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
      const __m256i swap = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSwap));
      return b + T(_mm256_shuffle_epi8(Native(x), swap));
    } else {
      return (b + (x << S)) + (x >> (32 - S));
    }
  }

  // The kLanes words at p, aligned to the register's size.
  MD5DIGEST_VECTOR_TARGET static T Load(const std::uint32_t* p) {
    return *reinterpret_cast<const T*>(p);
  }

  // Interleaves the Bits-bit elements of the low (or high) halves of x and y (of each 128-bit
  // part, with AVX2 and AVX-512).
  template <int Bits, bool High>
  MD5DIGEST_VECTOR_TARGET static Native Unpack(Native x, Native y) {
    if constexpr (N == 16 && Bits == 32) {
      return High ? _mm512_unpackhi_epi32(x, y) : _mm512_unpacklo_epi32(x, y);
    } else if constexpr (N == 16) {
      return High ? _mm512_unpackhi_epi64(x, y) : _mm512_unpacklo_epi64(x, y);
    } else if constexpr (N == 8 && Bits == 32) {
      return High ? _mm256_unpackhi_epi32(x, y) : _mm256_unpacklo_epi32(x, y);
    } else if constexpr (N == 8) {
      return High ? _mm256_unpackhi_epi64(x, y) : _mm256_unpacklo_epi64(x, y);
    } else if constexpr (Bits == 32) {
      return High ? _mm_unpackhi_epi32(x, y) : _mm_unpacklo_epi32(x, y);
    } else {
      return High ? _mm_unpackhi_epi64(x, y) : _mm_unpacklo_epi64(x, y);
    }
  }

  // The sixteen words of each lane's block (blocks[i] + offset, any alignment) into x[0..15]:
  // four words of each of four lanes at a time, then a 4 x 4 transpose. With more lanes, lanes
  // i, i + 4, i + 8 and i + 12 share a load's 128-bit parts and the transpose works in each.
  MD5DIGEST_VECTOR_TARGET static void LoadMessage(const std::uint8_t* const* blocks,
                                                  std::size_t offset, T* x) {
    const auto part = [&](int lane, int q) {
      return reinterpret_cast<const __m128i*>(blocks[lane] + offset + 16 * q);
    };
    // Unrolled for GCC, which otherwise keeps the loops and passes r through the stack.
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
      Native r[4];
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) {
        if constexpr (N == 16) {
          const __m256i low = _mm256_loadu2_m128i(part(i + 4, q), part(i, q));
          const __m256i high = _mm256_loadu2_m128i(part(i + 12, q), part(i + 8, q));
          r[i] = _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
        } else if constexpr (N == 8) {
          r[i] = _mm256_loadu2_m128i(part(i + 4, q), part(i, q));
        } else {
          r[i] = _mm_loadu_si128(part(i, q));
        }
      }
      const Native t0 = Unpack<32, false>(r[0], r[1]);
      const Native t1 = Unpack<32, true>(r[0], r[1]);
      const Native t2 = Unpack<32, false>(r[2], r[3]);
      const Native t3 = Unpack<32, true>(r[2], r[3]);
      x[4 * q + 0] = T(Unpack<64, false>(t0, t2));
      x[4 * q + 1] = T(Unpack<64, true>(t0, t2));
      x[4 * q + 2] = T(Unpack<64, false>(t1, t3));
      x[4 * q + 3] = T(Unpack<64, true>(t1, t3));
    }
  }

  // Register j of each lane's state, and back.
  MD5DIGEST_VECTOR_TARGET static T Gather(const State* states, int j) {
    T v;
    for (std::size_t i = 0; i < N; ++i) v[i] = states[i][j];
    return v;
  }
  MD5DIGEST_VECTOR_TARGET static void Scatter(State* states, int j, T v) {
    for (std::size_t i = 0; i < N; ++i) states[i][j] = v[i];
  }
};

}  // namespace
}  // namespace md5digest::detail
