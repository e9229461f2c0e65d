// The MD5 block function of RFC 1321: 64 steps over sixteen little-endian words.
//
// Single-stream MD5 is bound by the latency of its dependency chain: each step needs the
// register the step before produced. The step forms below keep that chain as short as the
// functions allow, on any compiler, without assembly:
// - the message word and constant are added to `a` first, off the chain; the empty asm
//   barrier stops GCC folding `a + f` into a three-operand LEA, which is slower on the chain;
// - G is two additions, (c & ~d) off the chain and (d & b) on it: the two never share a bit,
//   so adding them equals OR-ing them;
// - I keeps the form c ^ (b | ~d): ~d is off the chain, so b meets only OR and XOR. (The
//   rewriting -(c ^ (~b & d)) - 1 puts a NOT of b on the chain wherever ANDN is missing, as at
//   plain -O2 on x86-64, and measured slower.)
#include "block.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

#include "steps.h"

namespace md5digest::detail {

namespace {

#if defined(__GNUC__) || defined(__clang__)
#define MD5DIGEST_PIN(x) __asm__("" : "+r"(x))
#else
#define MD5DIGEST_PIN(x) ((void)0)
#endif

using u32 = std::uint32_t;

inline u32 Load(const std::uint8_t* p) noexcept {
  u32 w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) {
    w = (w >> 24) | ((w >> 8) & 0xff00) | ((w << 8) & 0xff0000) | (w << 24);
  }
  return w;
}

template <int S>
inline void FF(u32& a, u32 b, u32 c, u32 d, u32 xk) noexcept {
  a += xk;
  MD5DIGEST_PIN(a);
  a += d ^ (b & (c ^ d));
  a = std::rotl(a, S) + b;
}

template <int S>
inline void GG(u32& a, u32 b, u32 c, u32 d, u32 xk) noexcept {
  a += xk;
  a += c & ~d;
  MD5DIGEST_PIN(a);
  a += d & b;
  a = std::rotl(a, S) + b;
}

template <int S>
inline void HH(u32& a, u32 b, u32 c, u32 d, u32 xk) noexcept {
  a += xk;
  MD5DIGEST_PIN(a);
  a += b ^ c ^ d;
  a = std::rotl(a, S) + b;
}

template <int S>
inline void II(u32& a, u32 b, u32 c, u32 d, u32 xk) noexcept {
  a += xk;
  MD5DIGEST_PIN(a);
  a += c ^ (b | ~d);
  a = std::rotl(a, S) + b;
}

// Step I of the 64 on the registers (a, b, c, d), which each step names one place further on.
template <int I>
inline void ApplyStep(u32& a, u32& b, u32& c, u32& d, const u32 (&x)[16]) noexcept {
  constexpr Step s = kSteps[I];
  const u32 xk = x[s.word] + s.sine;
  const auto step = [xk](u32& w, u32 y, u32 z, u32 v) {
    if constexpr (I < 16) {
      FF<s.shift>(w, y, z, v, xk);
    } else if constexpr (I < 32) {
      GG<s.shift>(w, y, z, v, xk);
    } else if constexpr (I < 48) {
      HH<s.shift>(w, y, z, v, xk);
    } else {
      II<s.shift>(w, y, z, v, xk);
    }
  };
  if constexpr (I % 4 == 0) {
    step(a, b, c, d);
  } else if constexpr (I % 4 == 1) {
    step(d, a, b, c);
  } else if constexpr (I % 4 == 2) {
    step(c, d, a, b);
  } else {
    step(b, c, d, a);
  }
}

template <std::size_t... I>
inline void Steps(u32& a, u32& b, u32& c, u32& d, const u32 (&x)[16],
                  std::index_sequence<I...>) noexcept {
  (ApplyStep<I>(a, b, c, d, x), ...);
}

}  // namespace

void Compress(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  u32 a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
  for (; count != 0; --count, blocks += 64) {
    u32 x[16];
    for (int j = 0; j < 16; ++j) x[j] = Load(blocks + 4 * j);
    u32 a = a0, b = b0, c = c0, d = d0;
    Steps(a, b, c, d, x, std::make_index_sequence<64>());
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  // A word a store, kept apart by the fences: GCC otherwise packs the four registers into one
  // vector store, and a caller that compresses one block a call (MD5Transform) then waits
  // longer on every call for its word loads to see the stored bytes.
  state[0] = a0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state[1] = b0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state[2] = c0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state[3] = d0;
}

}  // namespace md5digest::detail
