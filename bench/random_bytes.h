// The benchmarks' input: bytes from a fixed xorshift sequence, the same in every run and binary,
// so that no figure depends on the data.
#ifndef MD5DIGEST_BENCH_RANDOM_BYTES_H
#define MD5DIGEST_BENCH_RANDOM_BYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = 2463534242u;
  for (auto& b : v) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

#endif  // MD5DIGEST_BENCH_RANDOM_BYTES_H
