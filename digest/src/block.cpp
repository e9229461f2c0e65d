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

#include <bit>
#include <cstring>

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

}  // namespace

void Compress(std::array<std::uint32_t, 4>& state, const std::uint8_t* blocks,
              std::size_t count) noexcept {
  u32 a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
  for (; count != 0; --count, blocks += 64) {
    u32 x[16];
    for (int j = 0; j < 16; ++j) x[j] = Load(blocks + 4 * j);
    u32 a = a0, b = b0, c = c0, d = d0;

    // clang-format off
    FF< 7>(a, b, c, d, x[ 0] + 0xd76aa478);
    FF<12>(d, a, b, c, x[ 1] + 0xe8c7b756);
    FF<17>(c, d, a, b, x[ 2] + 0x242070db);
    FF<22>(b, c, d, a, x[ 3] + 0xc1bdceee);
    FF< 7>(a, b, c, d, x[ 4] + 0xf57c0faf);
    FF<12>(d, a, b, c, x[ 5] + 0x4787c62a);
    FF<17>(c, d, a, b, x[ 6] + 0xa8304613);
    FF<22>(b, c, d, a, x[ 7] + 0xfd469501);
    FF< 7>(a, b, c, d, x[ 8] + 0x698098d8);
    FF<12>(d, a, b, c, x[ 9] + 0x8b44f7af);
    FF<17>(c, d, a, b, x[10] + 0xffff5bb1);
    FF<22>(b, c, d, a, x[11] + 0x895cd7be);
    FF< 7>(a, b, c, d, x[12] + 0x6b901122);
    FF<12>(d, a, b, c, x[13] + 0xfd987193);
    FF<17>(c, d, a, b, x[14] + 0xa679438e);
    FF<22>(b, c, d, a, x[15] + 0x49b40821);

    GG< 5>(a, b, c, d, x[ 1] + 0xf61e2562);
    GG< 9>(d, a, b, c, x[ 6] + 0xc040b340);
    GG<14>(c, d, a, b, x[11] + 0x265e5a51);
    GG<20>(b, c, d, a, x[ 0] + 0xe9b6c7aa);
    GG< 5>(a, b, c, d, x[ 5] + 0xd62f105d);
    GG< 9>(d, a, b, c, x[10] + 0x02441453);
    GG<14>(c, d, a, b, x[15] + 0xd8a1e681);
    GG<20>(b, c, d, a, x[ 4] + 0xe7d3fbc8);
    GG< 5>(a, b, c, d, x[ 9] + 0x21e1cde6);
    GG< 9>(d, a, b, c, x[14] + 0xc33707d6);
    GG<14>(c, d, a, b, x[ 3] + 0xf4d50d87);
    GG<20>(b, c, d, a, x[ 8] + 0x455a14ed);
    GG< 5>(a, b, c, d, x[13] + 0xa9e3e905);
    GG< 9>(d, a, b, c, x[ 2] + 0xfcefa3f8);
    GG<14>(c, d, a, b, x[ 7] + 0x676f02d9);
    GG<20>(b, c, d, a, x[12] + 0x8d2a4c8a);

    HH< 4>(a, b, c, d, x[ 5] + 0xfffa3942);
    HH<11>(d, a, b, c, x[ 8] + 0x8771f681);
    HH<16>(c, d, a, b, x[11] + 0x6d9d6122);
    HH<23>(b, c, d, a, x[14] + 0xfde5380c);
    HH< 4>(a, b, c, d, x[ 1] + 0xa4beea44);
    HH<11>(d, a, b, c, x[ 4] + 0x4bdecfa9);
    HH<16>(c, d, a, b, x[ 7] + 0xf6bb4b60);
    HH<23>(b, c, d, a, x[10] + 0xbebfbc70);
    HH< 4>(a, b, c, d, x[13] + 0x289b7ec6);
    HH<11>(d, a, b, c, x[ 0] + 0xeaa127fa);
    HH<16>(c, d, a, b, x[ 3] + 0xd4ef3085);
    HH<23>(b, c, d, a, x[ 6] + 0x04881d05);
    HH< 4>(a, b, c, d, x[ 9] + 0xd9d4d039);
    HH<11>(d, a, b, c, x[12] + 0xe6db99e5);
    HH<16>(c, d, a, b, x[15] + 0x1fa27cf8);
    HH<23>(b, c, d, a, x[ 2] + 0xc4ac5665);

    II< 6>(a, b, c, d, x[ 0] + 0xf4292244);
    II<10>(d, a, b, c, x[ 7] + 0x432aff97);
    II<15>(c, d, a, b, x[14] + 0xab9423a7);
    II<21>(b, c, d, a, x[ 5] + 0xfc93a039);
    II< 6>(a, b, c, d, x[12] + 0x655b59c3);
    II<10>(d, a, b, c, x[ 3] + 0x8f0ccc92);
    II<15>(c, d, a, b, x[10] + 0xffeff47d);
    II<21>(b, c, d, a, x[ 1] + 0x85845dd1);
    II< 6>(a, b, c, d, x[ 8] + 0x6fa87e4f);
    II<10>(d, a, b, c, x[15] + 0xfe2ce6e0);
    II<15>(c, d, a, b, x[ 6] + 0xa3014314);
    II<21>(b, c, d, a, x[13] + 0x4e0811a1);
    II< 6>(a, b, c, d, x[ 4] + 0xf7537e82);
    II<10>(d, a, b, c, x[11] + 0xbd3af235);
    II<15>(c, d, a, b, x[ 2] + 0x2ad7d2bb);
    II<21>(b, c, d, a, x[ 9] + 0xeb86d391);
    // clang-format on

    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state = {a0, b0, c0, d0};
}

}  // namespace md5digest::detail
