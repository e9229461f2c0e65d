// The benchmarks' clock: a chain of dependent additions, one cycle each on every x86 core of the
// last twenty years, so that timing it gives the CPU's frequency where virtual machines give no
// performance counters.
#ifndef MD5DIGEST_BENCH_ADD_CHAIN_H
#define MD5DIGEST_BENCH_ADD_CHAIN_H

#include <cstdint>

// Whether AddChain's additions are one cycle each (x86 with GCC or Clang); elsewhere the chain
// runs but its time says nothing of the clock.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
inline constexpr bool kAddChainCounts = true;
#else
inline constexpr bool kAddChainCounts = false;
#endif

// `additions` dependent additions (a multiple of 8).
inline void AddChain(std::int64_t additions) {
  std::uint64_t x = 0;
  for (std::int64_t i = 0; i < additions / 8; ++i) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__ volatile(
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
        : "+r"(x));
#else
    x += static_cast<std::uint64_t>(i);
#endif
  }
  volatile std::uint64_t sink = x;
  (void)sink;
}

#endif  // MD5DIGEST_BENCH_ADD_CHAIN_H
