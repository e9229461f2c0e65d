// The 64 steps of RFC 1321 over vectors of 32-bit lanes, one message per lane, written once for
// every instruction set. An instruction-set file defines MD5DIGEST_VECTOR_TARGET (the function
// attribute that enables its instructions, so that the rest of the library stays at the
// baseline) and a vector type V with:
//   T                         the register type; kLanes lanes of 32 bits
//   Add, Sub, And, AndNot     x + y, x - y, x & y, ~x & y
//   Or, Xor                   x | y, x ^ y
//   Rotl<S>(x)                rotation of each lane left by S
//   Load(p)                   the kLanes words at p, aligned to the register's size
//   LoadMessage(blocks, x)    the sixteen words of each lane's block into x[0..15]
//   Gather(states, j), Scatter(states, j, v)   register j of each lane's state
// and then includes this file, whose definitions have internal linkage: each instruction set
// gets its own copy.
#ifndef MD5DIGEST_VECTOR_TARGET
#error "define MD5DIGEST_VECTOR_TARGET before including multi_block_rounds.h"
#endif

#include <array>
#include <cstddef>
#include <cstdint>

#include "multi_block.h"

namespace md5digest::detail {
namespace {

// The steps' constants, floor(2^32 * abs(sin(i + 1))).
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Each constant in every lane, N words a step, less one in the I steps (see II below). The
// steps read them from memory, as an operand of their addition: built in a register from an
// immediate, as compilers do when they see the value, a constant costs three instructions.
template <std::size_t N>
alignas(32) constexpr std::array<std::uint32_t, 64 * N> kSplat = [] {
  std::array<std::uint32_t, 64 * N> words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = kSines[i / N] - (i / N >= 48);
  return words;
}();

// G interleaved sets of V::kLanes lanes: independent chains that the CPU overlaps.
template <class V, int G>
struct Registers {
  using T = typename V::T;
  T a[G], b[G], c[G], d[G];
};

// t is a + x[k] + the constant; sum adds the round function to it.
#define MD5DIGEST_STEP(name, sum)                                                               \
  template <class V, int G, int S, int I>                                                       \
  MD5DIGEST_VECTOR_TARGET inline void name(                                                     \
      typename V::T* a, const typename V::T* b, const typename V::T* c, const typename V::T* d, \
      const typename V::T* x, const std::uint32_t* k) noexcept {                                \
    for (int g = 0; g < G; ++g) {                                                               \
      const typename V::T t = V::Add(a[g], V::Add(x[16 * g], V::Load(k + V::kLanes * I)));      \
      a[g] = V::Add(b[g], V::template Rotl<S>(sum));                                            \
    }                                                                                           \
  }

// G as (c & ~d) | (d & b). I has no NOT instruction to take: c ^ (b | ~d) is
// ~(c ^ (~b & d)), and adding ~y is subtracting y + 1, the one taken off the constant.
MD5DIGEST_STEP(FF, V::Add(t, V::Xor(d[g], V::And(b[g], V::Xor(c[g], d[g])))))
MD5DIGEST_STEP(GG, V::Add(t, V::Or(V::AndNot(d[g], c[g]), V::And(d[g], b[g]))))
MD5DIGEST_STEP(HH, V::Add(t, V::Xor(V::Xor(b[g], c[g]), d[g])))
MD5DIGEST_STEP(II, V::Sub(t, V::Xor(c[g], V::AndNot(b[g], d[g]))))
#undef MD5DIGEST_STEP

template <class V, int G>
MD5DIGEST_VECTOR_TARGET inline void CompressBlock(Registers<V, G>& r, const typename V::T* x,
                                                  const std::uint32_t* k) noexcept {
  using T = typename V::T;
  T* a = r.a;
  T* b = r.b;
  T* c = r.c;
  T* d = r.d;
  // clang-format off
  FF<V, G,  7,  0>(a, b, c, d, x +  0, k);
  FF<V, G, 12,  1>(d, a, b, c, x +  1, k);
  FF<V, G, 17,  2>(c, d, a, b, x +  2, k);
  FF<V, G, 22,  3>(b, c, d, a, x +  3, k);
  FF<V, G,  7,  4>(a, b, c, d, x +  4, k);
  FF<V, G, 12,  5>(d, a, b, c, x +  5, k);
  FF<V, G, 17,  6>(c, d, a, b, x +  6, k);
  FF<V, G, 22,  7>(b, c, d, a, x +  7, k);
  FF<V, G,  7,  8>(a, b, c, d, x +  8, k);
  FF<V, G, 12,  9>(d, a, b, c, x +  9, k);
  FF<V, G, 17, 10>(c, d, a, b, x + 10, k);
  FF<V, G, 22, 11>(b, c, d, a, x + 11, k);
  FF<V, G,  7, 12>(a, b, c, d, x + 12, k);
  FF<V, G, 12, 13>(d, a, b, c, x + 13, k);
  FF<V, G, 17, 14>(c, d, a, b, x + 14, k);
  FF<V, G, 22, 15>(b, c, d, a, x + 15, k);

  GG<V, G,  5, 16>(a, b, c, d, x +  1, k);
  GG<V, G,  9, 17>(d, a, b, c, x +  6, k);
  GG<V, G, 14, 18>(c, d, a, b, x + 11, k);
  GG<V, G, 20, 19>(b, c, d, a, x +  0, k);
  GG<V, G,  5, 20>(a, b, c, d, x +  5, k);
  GG<V, G,  9, 21>(d, a, b, c, x + 10, k);
  GG<V, G, 14, 22>(c, d, a, b, x + 15, k);
  GG<V, G, 20, 23>(b, c, d, a, x +  4, k);
  GG<V, G,  5, 24>(a, b, c, d, x +  9, k);
  GG<V, G,  9, 25>(d, a, b, c, x + 14, k);
  GG<V, G, 14, 26>(c, d, a, b, x +  3, k);
  GG<V, G, 20, 27>(b, c, d, a, x +  8, k);
  GG<V, G,  5, 28>(a, b, c, d, x + 13, k);
  GG<V, G,  9, 29>(d, a, b, c, x +  2, k);
  GG<V, G, 14, 30>(c, d, a, b, x +  7, k);
  GG<V, G, 20, 31>(b, c, d, a, x + 12, k);

  HH<V, G,  4, 32>(a, b, c, d, x +  5, k);
  HH<V, G, 11, 33>(d, a, b, c, x +  8, k);
  HH<V, G, 16, 34>(c, d, a, b, x + 11, k);
  HH<V, G, 23, 35>(b, c, d, a, x + 14, k);
  HH<V, G,  4, 36>(a, b, c, d, x +  1, k);
  HH<V, G, 11, 37>(d, a, b, c, x +  4, k);
  HH<V, G, 16, 38>(c, d, a, b, x +  7, k);
  HH<V, G, 23, 39>(b, c, d, a, x + 10, k);
  HH<V, G,  4, 40>(a, b, c, d, x + 13, k);
  HH<V, G, 11, 41>(d, a, b, c, x +  0, k);
  HH<V, G, 16, 42>(c, d, a, b, x +  3, k);
  HH<V, G, 23, 43>(b, c, d, a, x +  6, k);
  HH<V, G,  4, 44>(a, b, c, d, x +  9, k);
  HH<V, G, 11, 45>(d, a, b, c, x + 12, k);
  HH<V, G, 16, 46>(c, d, a, b, x + 15, k);
  HH<V, G, 23, 47>(b, c, d, a, x +  2, k);

  II<V, G,  6, 48>(a, b, c, d, x +  0, k);
  II<V, G, 10, 49>(d, a, b, c, x +  7, k);
  II<V, G, 15, 50>(c, d, a, b, x + 14, k);
  II<V, G, 21, 51>(b, c, d, a, x +  5, k);
  II<V, G,  6, 52>(a, b, c, d, x + 12, k);
  II<V, G, 10, 53>(d, a, b, c, x +  3, k);
  II<V, G, 15, 54>(c, d, a, b, x + 10, k);
  II<V, G, 21, 55>(b, c, d, a, x +  1, k);
  II<V, G,  6, 56>(a, b, c, d, x +  8, k);
  II<V, G, 10, 57>(d, a, b, c, x + 15, k);
  II<V, G, 15, 58>(c, d, a, b, x +  6, k);
  II<V, G, 21, 59>(b, c, d, a, x + 13, k);
  II<V, G,  6, 60>(a, b, c, d, x +  4, k);
  II<V, G, 10, 61>(d, a, b, c, x + 11, k);
  II<V, G, 15, 62>(c, d, a, b, x +  2, k);
  II<V, G, 21, 63>(b, c, d, a, x +  9, k);
  // clang-format on
}

// The kernel for G * V::kLanes lanes: the registers are moved into vectors once a call, the
// message words once a block.
template <class V, int G>
MD5DIGEST_VECTOR_TARGET inline void CompressLanes(LaneRegisters* states,
                                                  const std::uint8_t* const* blocks,
                                                  std::size_t count) noexcept {
  using T = typename V::T;
  constexpr std::size_t kLanes = V::kLanes;
  const std::uint32_t* k = kSplat<kLanes>.data();
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(k));  // hides the values, so that the compiler keeps the loads
#endif
  Registers<V, G> r;
  for (int g = 0; g < G; ++g) {
    r.a[g] = V::Gather(states + kLanes * g, 0);
    r.b[g] = V::Gather(states + kLanes * g, 1);
    r.c[g] = V::Gather(states + kLanes * g, 2);
    r.d[g] = V::Gather(states + kLanes * g, 3);
  }
  for (std::size_t i = 0; i < count; ++i) {
    T x[16 * G];
    for (int g = 0; g < G; ++g) V::LoadMessage(blocks + kLanes * g, 64 * i, x + 16 * g);
    Registers<V, G> start = r;
    CompressBlock<V, G>(r, x, k);
    for (int g = 0; g < G; ++g) {
      r.a[g] = V::Add(r.a[g], start.a[g]);
      r.b[g] = V::Add(r.b[g], start.b[g]);
      r.c[g] = V::Add(r.c[g], start.c[g]);
      r.d[g] = V::Add(r.d[g], start.d[g]);
    }
  }
  for (int g = 0; g < G; ++g) {
    V::Scatter(states + kLanes * g, 0, r.a[g]);
    V::Scatter(states + kLanes * g, 1, r.b[g]);
    V::Scatter(states + kLanes * g, 2, r.c[g]);
    V::Scatter(states + kLanes * g, 3, r.d[g]);
  }
}

}  // namespace
}  // namespace md5digest::detail
