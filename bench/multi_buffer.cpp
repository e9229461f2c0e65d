// The multi-buffer kernels: 16 messages of 1 MiB on one thread, hashed in lockstep against the
// single-stream function on the same bytes, and each width's cycles a byte. Performance
// counters are not always there (not in most virtual machines), so cycles come from the clock
// and the CPU's frequency, measured here by a chain of dependent additions (one cycle each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "add_chain.h"
#include "kernel.h"
#include "md5digest/hasher.h"

namespace {

constexpr std::size_t kMessage = 1u << 20;
constexpr std::size_t kMessages = 16;

const std::vector<std::vector<std::uint8_t>>& Messages() {
  static const auto messages = [] {
    std::vector<std::vector<std::uint8_t>> m(kMessages, std::vector<std::uint8_t>(kMessage));
    std::uint32_t x = 2463534242u;
    for (auto& v : m) {
      for (auto& b : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
      }
    }
    return m;
  }();
  return messages;
}

void Single_16x1MiB(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& m : Messages()) benchmark::DoNotOptimize(md5digest::DigestBytes(m));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessages * kMessage));
}

// DigestMany on the first `lanes` messages, with the kernel given.
void Many(benchmark::State& state, md5digest::Kernel kernel, std::size_t lanes) {
  if (!md5digest::KernelAvailable(kernel)) return state.SkipWithError("kernel not available");
  const std::vector<std::span<const std::uint8_t>> spans(Messages().begin(),
                                                         Messages().begin() + lanes);
  for (auto _ : state) benchmark::DoNotOptimize(md5digest::DigestMany(spans, kernel));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lanes * kMessage));
}

void Multi_16x1MiB(benchmark::State& state) { Many(state, md5digest::Kernel::Auto, 16); }
void Lanes4_Sse2(benchmark::State& state) { Many(state, md5digest::Kernel::Sse2, 4); }
void Lanes8_Sse2(benchmark::State& state) { Many(state, md5digest::Kernel::Sse2, 8); }
void Lanes8_Avx2(benchmark::State& state) { Many(state, md5digest::Kernel::Avx2, 8); }
void Lanes16_Avx2(benchmark::State& state) { Many(state, md5digest::Kernel::Avx2, 16); }
void Lanes16_Avx512(benchmark::State& state) { Many(state, md5digest::Kernel::Avx512, 16); }

constexpr std::int64_t kChain = 100'000'000;

void Clock_AddChain(benchmark::State& state) {
  if (!kAddChainCounts) {
    state.SkipWithError("x86 only");
    return;
  }
  for (auto _ : state) AddChain(kChain);
  state.SetItemsProcessed(state.iterations() * kChain);
}

BENCHMARK(Single_16x1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Multi_16x1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lanes4_Sse2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lanes8_Sse2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lanes8_Avx2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lanes16_Avx2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lanes16_Avx512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Clock_AddChain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// For the table: the bytes each case hashes an iteration, and the chain's length.
namespace md5digest::bench {
std::size_t MultiBufferBytes(const std::string& name) {
  if (name == "Single_16x1MiB" || name == "Multi_16x1MiB" || name == "Lanes16_Avx2" ||
      name == "Lanes16_Avx512") {
    return kMessages * kMessage;
  }
  if (name == "Lanes8_Sse2" || name == "Lanes8_Avx2") return 8 * kMessage;
  if (name == "Lanes4_Sse2") return 4 * kMessage;
  return 0;
}
std::int64_t ClockChain() { return kChain; }
}  // namespace md5digest::bench
