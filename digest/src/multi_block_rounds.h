// The 64 steps of RFC 1321 over vectors of 32-bit lanes, one message per lane, unrolled from
// the steps' table (steps.h) for every instruction set. An instruction-set file defines
// MD5DIGEST_VECTOR_TARGET and includes this file, whose definitions have internal linkage:
// each instruction set gets its own copy.
//
// The kernels are bound by the steps' dependency chain, as one stream is, but spread over G
// interleaved register sets that the CPU overlaps. The step forms keep that chain short:
// - the message word and constant are added to `a` first, off the chain (Pin keeps the
//   compiler from folding them back in), and without AVX-512 a step ahead (see VectorStep);
// - G is two additions, (c & ~d) off the chain and (d & b) on it, since the two never share a
//   bit; H takes b last, in b ^ (c ^ d);
// - I has no NOT instruction to take: c ^ (b | ~d) is ~(c ^ (~b & d)), and adding ~y is
//   subtracting y + 1, the one taken off the constant;
// - the rotation's halves are added to b one after the other (see Vector::AddRotated).
// With AVX-512 each function is one three-input logic instruction and the rotation one more:
// the chain is logic, add, rotate, add in every step.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "multi_block.h"
#include "multi_block_vector.h"
#include "steps.h"

namespace md5digest::detail {
namespace {

// Each constant in every lane, N words a step, less one in the I steps (see above). The steps
// read them from memory, as an operand of their addition: built in a register from an
// immediate, as compilers do when they see the value, a constant costs three instructions.
template <std::size_t N>
alignas(64) constexpr std::array<std::uint32_t, 64 * N> kSplat = [] {
  std::array<std::uint32_t, 64 * N> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = kSteps[i / N].sine - (i / N >= 48);
  }
  return words;
}();

// a + x + k of step I, for set g: off the chain, as the registers step I takes as its a.
template <class V, int G, int I>
MD5DIGEST_VECTOR_TARGET inline typename V::T Addend(typename V::T a, const typename V::T* x,
                                                    const std::uint32_t* k, int g) noexcept {
  return V::Pin(V::Add(a, V::Add(x[16 * g + kSteps[I].word], V::Load(k + V::kLanes * I))));
}

// Step I for the G sets, on the registers as the step names them. Without AVX-512, t comes in
// with this step's addends and leaves with the next step's, computed first (the next step's a
// is this one's d): an out-of-order core runs the older instructions first when both are
// ready, and the addends, off the chain, then go ahead of it rather than in its way.
template <class V, int G, int I>
MD5DIGEST_VECTOR_TARGET inline void VectorStep(typename V::T* a, const typename V::T* b,
                                               const typename V::T* c, const typename V::T* d,
                                               const typename V::T* x, const std::uint32_t* k,
                                               typename V::T* t) noexcept {
  for (int g = 0; g < G; ++g) {
    typename V::T here;
    if constexpr (V::kAvx512) {
      here = Addend<V, G, I>(a[g], x, k, g);
    } else {
      here = t[g];
      if constexpr (I < 63) t[g] = Addend<V, G, I + 1>(d[g], x, k, g);
    }
    typename V::T sum;
    if constexpr (V::kAvx512) {
      // F, G, H and, for I, c ^ (~b & d) as above; their truth tables over (b, c, d). b, the
      // one input on the chain, goes first: the instruction overwrites its first input, and
      // on Zen 5 has a latency of 2 cycles from it against 3 from the others (the copy of b
      // it takes costs no time: register moves are renamed).
      constexpr int kTables[4] = {0xCA, 0xE4, 0x96, 0xC6};
      const auto f = V::template Ternary<kTables[I / 16]>(b[g], c[g], d[g]);
      sum = I < 48 ? V::Add(here, f) : V::Sub(here, f);
    } else if constexpr (I < 16) {
      sum = V::Add(here, V::Xor(d[g], V::And(b[g], V::Xor(c[g], d[g]))));
    } else if constexpr (I < 32) {
      sum = V::Add(V::Pin(V::Add(here, V::AndNot(d[g], c[g]))), V::And(d[g], b[g]));
    } else if constexpr (I < 48) {
      sum = V::Add(here, V::Xor(b[g], V::Pin(V::Xor(c[g], d[g]))));
    } else {
      sum = V::Sub(here, V::Xor(c[g], V::AndNot(b[g], d[g])));
    }
    a[g] = V::template AddRotated<kSteps[I].shift>(b[g], sum);
  }
}

// The registers a, b, c, d of G sets, as the step before names them.
template <class V, int G>
struct Registers {
  using T = typename V::T;
  T a[G], b[G], c[G], d[G];
};

// Step I's (a, b, c, d) are the registers turned I places.
template <class V, int G, int I>
MD5DIGEST_VECTOR_TARGET inline void TurnedStep(Registers<V, G>& r, const typename V::T* x,
                                               const std::uint32_t* k, typename V::T* t) noexcept {
  if constexpr (I % 4 == 0) {
    VectorStep<V, G, I>(r.a, r.b, r.c, r.d, x, k, t);
  } else if constexpr (I % 4 == 1) {
    VectorStep<V, G, I>(r.d, r.a, r.b, r.c, x, k, t);
  } else if constexpr (I % 4 == 2) {
    VectorStep<V, G, I>(r.c, r.d, r.a, r.b, x, k, t);
  } else {
    VectorStep<V, G, I>(r.b, r.c, r.d, r.a, x, k, t);
  }
}

template <class V, int G, std::size_t... I>
MD5DIGEST_VECTOR_TARGET inline void VectorSteps(Registers<V, G>& r, const typename V::T* x,
                                                const std::uint32_t* k,
                                                std::index_sequence<I...>) noexcept {
  typename V::T t[G];  // step 0's addends, where the steps carry them (see VectorStep)
  for (int g = 0; g < G; ++g) t[g] = Addend<V, G, 0>(r.a[g], x, k, g);
  (TurnedStep<V, G, I>(r, x, k, t), ...);
}

// The kernel for G * V::kLanes lanes: the registers are moved into vectors once a call, the
// message words once a block.
template <class V, int G>
MD5DIGEST_VECTOR_TARGET inline void CompressLanes(State* states, const std::uint8_t* const* blocks,
                                                  std::size_t count) noexcept {
  using T = typename V::T;
  constexpr std::size_t kLanes = V::kLanes;
  const std::uint32_t* k = kSplat<kLanes>.data();
  __asm__("" : "+r"(k));  // hides the values, so that the compiler keeps the loads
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
    const Registers<V, G> start = r;
    VectorSteps<V, G>(r, x, k, std::make_index_sequence<64>());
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
