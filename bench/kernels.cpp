// The multi-buffer kernels in cycles a byte, and DigestMany against one stream, in one run with
// the cases interleaved and the median of each printed. No library beyond the standard one, so
// that bench/speed.sh can build it with each compiler.
//
// Cycles come from a measured clock: a chain of dependent additions (one cycle each) timed
// against steady_clock gives the core's frequency as the kernels run, boost included, where
// virtual machines give no performance counters and the time-stamp counter ticks at its own
// rate.
//
// The kernels read the tool's layout: each lane a chunk of the size the tool reads on this
// machine (LaneChunk), the chunks a few cache lines more than that apart. Further chunk sizes,
// in KiB, add rows for the same kernels at those sizes, in the same rounds.
//   md5digest-kernels [ROUNDS [KIB ...]]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "add_chain.h"
#include "kernel.h"
#include "lane_chunk.h"
#include "md5digest/hasher.h"
#include "multi_block_dispatch.h"
#include "random_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr std::int64_t kChain = 50'000'000;

void ClockChain() { AddChain(kChain); }

// The tool's layout (tools/src/schedule/file_lanes.cpp): chunks this far apart past their size.
constexpr std::size_t kSkew = 5 * 64;
constexpr std::size_t kLaneBytes = 2u << 20;  // a round's, each lane's chunk hashed repeatedly

constexpr std::size_t kMessage = 1u << 20;
constexpr std::size_t kMessages = 16;

struct Case {
  std::string name;
  double bytes;  // a run's
  std::function<void()> run;
  std::vector<double> seconds;
  double Median() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace md5digest;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::size_t tool_lanes = detail::KernelWidths(detail::BestKernel()).back().lanes;
  const std::size_t tool_chunk = detail::LaneChunk(tool_lanes);
  std::vector<std::size_t> sizes = {tool_chunk};
  for (int i = 2; i < argc; ++i) {
    const long kib = std::atol(argv[i]);
    if (kib < 4 || kib > 1024 || kib % 4 != 0) {
      std::fprintf(stderr, "%s: a chunk is 4 to 1024 KiB, in pages\n", argv[i]);
      return 2;
    }
    sizes.push_back(static_cast<std::size_t>(kib) * 1024);
  }
  const std::size_t largest = *std::max_element(sizes.begin(), sizes.end());

  const std::vector<std::uint8_t> chunks = RandomBytes(detail::kMaxLanes * (largest + kSkew));
  // 16 messages of 1 MiB in one buffer: 1 MiB apart (the same offset modulo 4 KiB), and
  // skewed by the tool's 320 bytes a message.
  const std::vector<std::uint8_t> many = RandomBytes(kMessages * (kMessage + 5 * 64));
  std::vector<std::span<const std::uint8_t>> same, skewed;
  for (std::size_t i = 0; i < kMessages; ++i) {
    same.emplace_back(many.data() + i * kMessage, kMessage);
    skewed.emplace_back(many.data() + i * (kMessage + 5 * 64), kMessage);
  }
  if (DigestMany(same) != DigestMany(same, Kernel::Scalar) ||
      DigestMany(skewed) != DigestMany(skewed, Kernel::Scalar)) {
    std::fprintf(stderr, "DigestMany differs from the scalar path\n");
    return 1;
  }

  std::vector<Case> cases;
  cases.push_back({"clock", static_cast<double>(kChain), ClockChain, {}});
  struct Named {
    Kernel kernel;
    const char* name;
  };
  for (const Named& k : {Named{Kernel::Sse2, "SSE2"}, Named{Kernel::Avx2, "AVX2"},
                         Named{Kernel::Avx512, "AVX-512"}}) {
    for (const detail::MultiKernel& w : detail::KernelWidths(k.kernel)) {
      if (w.lanes == 1) continue;
      for (std::size_t size = 0; size < sizes.size(); ++size) {
        const std::size_t chunk = sizes[size];
        std::string name = std::string(k.name) + " " + std::to_string(w.lanes) + " lanes";
        if (size != 0) name += ", " + std::to_string(chunk / 1024) + " KiB";
        const std::size_t repeats = kLaneBytes / chunk;
        cases.push_back({name,
                         static_cast<double>(w.lanes * chunk * repeats),
                         [&chunks, w, chunk, repeats] {
                           detail::State states[detail::kMaxLanes] = {};
                           const std::uint8_t* blocks[detail::kMaxLanes];
                           for (std::size_t i = 0; i < w.lanes; ++i) {
                             blocks[i] = chunks.data() + i * (chunk + kSkew);
                           }
                           for (std::size_t r = 0; r < repeats; ++r) {
                             w.compress(states, blocks, chunk / 64);
                           }
                           volatile std::uint32_t sink = states[0][0];
                           (void)sink;
                         },
                         {}});
      }
    }
  }
  const double all = static_cast<double>(kMessages * kMessage);
  cases.push_back({"one stream, 16 x 1 MiB",
                   all,
                   [&skewed] {
                     for (const auto& m : skewed) {
                       volatile std::uint8_t sink = DigestBytes(m)[0];
                       (void)sink;
                     }
                   },
                   {}});
  cases.push_back({"DigestMany, skewed", all, [&skewed] { (void)DigestMany(skewed); }, {}});
  cases.push_back({"DigestMany, same offset", all, [&same] { (void)DigestMany(same); }, {}});

  for (Case& c : cases) c.run();  // warm
  // Each round's clock converts that round's times: the frequency moves with the machine's
  // load.
  std::vector<std::vector<double>> cycles(cases.size());
  std::vector<double> ghz;
  for (int r = 0; r < rounds; ++r) {
    const double clock = cases[0].bytes / Seconds(cases[0].run);
    ghz.push_back(clock / 1e9);
    for (std::size_t i = 1; i < cases.size(); ++i) {
      const double s = Seconds(cases[i].run);
      cases[i].seconds.push_back(s);
      cycles[i].push_back(s * clock / cases[i].bytes);
    }
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };

  std::printf("clock %.2f GHz (dependent additions), medians of %d rounds\n", median(ghz), rounds);
  std::printf("the tool's buffer layout: %zu lanes, %zu KiB chunks a lane (L2 %zu KiB%s)\n",
              tool_lanes, tool_chunk / 1024, detail::L2CacheBytes() / 1024,
              detail::L2CacheBytes() == 0 ? ": not known, taken as the default" : "");
  std::printf("%-34s %8s %8s\n", "kernel (chunk if not the tool's)", "c/B", "target");
  const auto target = [](const std::string& name) -> double {
    if (name == "AVX2 16 lanes") return 0.45;
    if (name == "AVX2 8 lanes") return 0.80;
    if (name == "SSE2 8 lanes") return 0.92;
    return 0;
  };
  for (std::size_t i = 1; i < cases.size(); ++i) {
    const double cpb = median(cycles[i]);
    const double t = target(cases[i].name);
    if (t != 0) {
      std::printf("%-34s %8.3f %6s%.2f %s\n", cases[i].name.c_str(), cpb, "<=", t,
                  cpb <= t ? "met" : "MISSED");
    } else {
      std::printf("%-34s %8.3f\n", cases[i].name.c_str(), cpb);
    }
  }
  const Case& one = cases[cases.size() - 3];
  const Case& skew = cases[cases.size() - 2];
  const Case& aligned = cases[cases.size() - 1];
  // Ratios round by round, then their median: the two cases of a ratio ran next to each other,
  // at the same load.
  const auto ratio = [&median](const Case& x, const Case& y) {
    std::vector<double> r;
    for (std::size_t i = 0; i < x.seconds.size(); ++i) r.push_back(x.seconds[i] / y.seconds[i]);
    return median(r);
  };
  const double speedup = ratio(one, skew);
  const double slower = ratio(aligned, skew) - 1;
  std::printf("%-34s %8.2fx %6s%.0fx %s\n", "DigestMany 16 x 1 MiB / one stream", speedup,
              ">=", 9.0, speedup >= 9 ? "met" : "MISSED");
  std::printf("%-34s %+7.1f%% %6s%.0f%% %s\n", "  the same offset mod 4 KiB, slower", 100 * slower,
              "<=", 5.0, slower <= 0.05 ? "met" : "MISSED");
}
