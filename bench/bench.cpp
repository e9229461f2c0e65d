// Ours against OpenSSL's MD5 (its assembly block function on x86-64), in one binary and one run,
// with the cases interleaved; the table at the end gives the ratio of the medians.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5_Update is the peer a user would pick
#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "block.h"
#include "md5digest/md5.h"
#include "random_bytes.h"

namespace md5digest::bench {
// Both are defined beside the multi-buffer cases and let PrintMultiBuffer turn times into cycles a
// byte. MultiBufferBytes returns 0 for a name it does not list, and the result is a divisor there,
// so a case added to that table needs its size added too.
std::size_t MultiBufferBytes(const std::string& name);  // multi_buffer.cpp
std::int64_t ClockChain();
}  // namespace md5digest::bench

namespace {

// Must stay a multiple of 64, since the block cases hash whole blocks only, and no smaller than
// kFile, kTransformBytes or kCallTotal, which all read from this one buffer.
constexpr std::size_t kMemory = 256u << 20;
constexpr std::size_t kFile = 255u << 20;
// 511 whole blocks and 63 bytes over (511 * 64 + 63), so successive calls keep starting inside a
// block and the buffering of partial blocks is part of what is timed.
constexpr std::size_t kCall = 32767;

// Built on the first call and shared by the cases after that. Callers bind the reference before
// their timed loop, so generating the bytes is never measured.
const std::vector<std::uint8_t>& Data() {
  static const std::vector<std::uint8_t> data = RandomBytes(kMemory);
  return data;
}

// Creates the file on the first call and returns the same path afterwards. An existing file is
// kept if its size matches; otherwise it is rewritten from the start of Data().
const std::filesystem::path& FilePath() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "md5digest-bench-255MiB.bin";
    if (!std::filesystem::exists(p) || std::filesystem::file_size(p) != kFile) {
      std::ofstream out(p, std::ios::binary);
      out.write(reinterpret_cast<const char*>(Data().data()), kFile);
    }
    return p;
  }();
  return path;
}

// Runs the compression function alone, without padding or finalization: 256 MiB / 64 = 4,194,304
// blocks in one call, from a fresh copy of the initial state each iteration.
void Ours_Block(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    auto s = md5digest::detail::kInitialState;
    md5digest::detail::Compress(s, data.data(), data.size() / 64);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMemory));
}

// The length is a multiple of 64, so MD5_Update leaves nothing buffered; with MD5_Final left out,
// the time is nearly all block function, comparable with Ours_Block.
void Peer_Block(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, data.data(), data.size());
    benchmark::DoNotOptimize(ctx);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMemory));
}

// One block a call, the state kept between calls in the object: what a caller's own block loop
// pays, the call and the registers' trip through memory included.
constexpr std::size_t kTransformBytes = 64u << 20;

// 64 MiB in steps of 64 bytes makes 1,048,576 calls an iteration, so the cost of each call weighs
// in the result.
void Ours_Transform(benchmark::State& state) {
  const auto& data = Data();
  md5digest::MD5 md5;
  for (auto _ : state) {
    md5.MD5Init();
    for (std::size_t at = 0; at < kTransformBytes; at += 64)
      md5.MD5Transform({data.data() + at, 64});
    benchmark::DoNotOptimize(md5);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransformBytes));
}

void Peer_Transform(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    for (std::size_t at = 0; at < kTransformBytes; at += 64) MD5_Transform(&ctx, data.data() + at);
    benchmark::DoNotOptimize(ctx);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransformBytes));
}

void Ours_File(benchmark::State& state) {
  // Taken before the loop so that creating the file stays outside the timing.
  const auto path = FilePath();
  md5digest::MD5 md5;
  for (auto _ : state) benchmark::DoNotOptimize(md5.DigestFileToHexStr(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFile));
}

void Peer_File(benchmark::State& state) {
  const auto path = FilePath();
  std::vector<unsigned char> chunk(64 * 1024);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      // SkipWithError does not leave a range-based loop by itself, so the return has to follow it.
      state.SkipWithError("cannot open the file");
      return;
    }
    MD5_CTX ctx;
    MD5_Init(&ctx);
    // The last read is usually short, so n rather than the chunk size goes to MD5_Update; a count
    // of 0 ends the loop.
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), f)) != 0;) {
      MD5_Update(&ctx, chunk.data(), n);
    }
    std::fclose(f);
    unsigned char digest[16];
    MD5_Final(digest, &ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFile));
}

const char16_t kText16[] = u"The quick brown fox jumps over the lazy dog, 55 bytes..";
const char kText8[] = "The quick brown fox jumps over the lazy dog, 55 bytes..";
// 55 characters and the terminating NUL. 55 bytes is the longest message MD5 fits in one block: 55
// + 1 padding byte + 8 length bytes = 64.
static_assert(sizeof kText8 == 56);

void Ours_String55(benchmark::State& state) {
  md5digest::MD5 md5;
  const std::u16string_view text(kText16, 55);  // the peer too is given the length
  for (auto _ : state) benchmark::DoNotOptimize(md5.DigestStrToHexStr(text));
}

void Peer_String55(benchmark::State& state) {
  for (auto _ : state) {
    unsigned char digest[16];
    MD5(reinterpret_cast<const unsigned char*>(kText8), 55, digest);
    // The hex text is built here because the other side returns a string as well. The high half of
    // a byte comes first: 0xD4 gives 'D' (13), then '4'.
    std::string hex(32, '0');
    for (int i = 0; i < 16; ++i) {
      hex[2 * i] = "0123456789ABCDEF"[digest[i] >> 4];
      hex[2 * i + 1] = "0123456789ABCDEF"[digest[i] & 15];
    }
    benchmark::DoNotOptimize(hex);
  }
}

// A whole number of calls, so the last one ends exactly at the total: 4096 * 32,767 = 134,213,632
// bytes, 4096 short of 128 MiB.
constexpr std::size_t kCallTotal = 4096 * kCall;  // 128 MiB in 32,767-byte calls

void Ours_Update32767(benchmark::State& state) {
  const auto& data = Data();
  md5digest::MD5 md5;
  for (auto _ : state) {
    md5.MD5Init();
    for (std::size_t at = 0; at < kCallTotal; at += kCall) {
      md5.MD5Update(static_cast<std::int32_t>(kCall), {data.data() + at, kCall});
    }
    md5.MD5Final();
    benchmark::DoNotOptimize(md5);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCallTotal));
}

void Peer_Update32767(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    for (std::size_t at = 0; at < kCallTotal; at += kCall)
      MD5_Update(&ctx, data.data() + at, kCall);
    unsigned char digest[16];
    MD5_Final(digest, &ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCallTotal));
}

// An Ours_ case and its Peer_ case need the same unit, because the ratio divides the reported
// numbers as they are.
BENCHMARK(Ours_Block)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer_Block)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_Transform)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer_Transform)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer_File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ours_String55);
BENCHMARK(Peer_String55);
BENCHMARK(Ours_Update32767)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer_Update32767)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the medians and prints ours / peer for each case after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Means, deviations and other aggregates are dropped. Plain runs pass too, so without
      // repetitions the single time serves as the median; with them, the median is reported after
      // the runs and overwrites their entry.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // The bare function name lacks the "/real_time" suffix that UseRealTime adds to the printed
      // name, so the lookups below can use plain names.
      const std::string name = run.run_name.function_name;
      medians_[name] = run.GetAdjustedRealTime();
    }
  }

  // Call after the benchmarks have run, when medians_ is filled. Each row joins its name to
  // "Ours_" and "Peer_"; a ratio below 1 means ours is faster, so 95 ms against 100 ms gives 0.95.
  void PrintRatios() const {
    struct Row {
      const char* work;
      const char* name;
      double target;
    } rows[] = {
        {"block function, 256 MiB in memory", "Block", 0.95},
        {"MD5Transform, one block a call, 64 MiB", "Transform", 0.967},
        {"DigestFileToHexStr, 255 MiB file (page cache)", "File", 1.0},
        {"DigestStrToHexStr, 55 characters", "String55", 1.0},
        {"MD5Update in 32,767-byte calls", "Update32767", 1.0},
    };
    std::printf("\n%-48s %12s %12s %8s %8s\n", "work (median time)", "ours", "OpenSSL", "ratio",
                "target");
    for (const auto& r : rows) {
      const auto ours = medians_.find(std::string("Ours_") + r.name);
      const auto peer = medians_.find(std::string("Peer_") + r.name);
      // A command-line filter can leave out either side; the row is then skipped.
      if (ours == medians_.end() || peer == medians_.end()) continue;
      const double ratio = ours->second / peer->second;
      std::printf("%-48s %12.4g %12.4g %8.3f %7s%.2f %s\n", r.work, ours->second, peer->second,
                  ratio, "<=", r.target, ratio <= r.target ? "met" : "MISSED");
    }
    PrintMultiBuffer();
  }

 private:
  void PrintMultiBuffer() const {
    const auto single = medians_.find("Single_16x1MiB");
    const auto multi = medians_.find("Multi_16x1MiB");
    if (single != medians_.end() && multi != medians_.end()) {
      // Single over multi, the reverse of the ratios above, so larger is better and the target is
      // a lower bound. Both cases hash the same 16 MiB, so the times divide directly.
      const double speedup = single->second / multi->second;
      std::printf("\n%-48s %12s %12s %8s %8s\n", "16 messages of 1 MiB, one thread (ms)",
                  "multi-buffer", "single", "speedup", "target");
      std::printf("%-48s %12.4g %12.4g %8.2f %7s%.0f %s\n", "DigestMany against DigestBytes each",
                  multi->second, single->second, speedup, ">=", 6.0,
                  speedup >= 6 ? "met" : "MISSED");
    }
    const auto clock = medians_.find("Clock_AddChain");
    if (clock == medians_.end()) return;
    // Additions per millisecond / 1e6 is GHz at one addition a cycle: 100,000,000 in 25 ms gives 4
    // GHz. This relies on Clock_AddChain being registered in milliseconds.
    const double ghz = static_cast<double>(md5digest::bench::ClockChain()) / clock->second / 1e6;
    std::printf("\ncycles a byte, in aggregate (clock %.2f GHz, from dependent additions)\n", ghz);
    for (const char* name : {"Single_16x1MiB", "Lanes4_Sse2", "Lanes8_Sse2", "Lanes8_Avx2",
                             "Lanes16_Avx2", "Lanes16_Avx512"}) {
      const auto m = medians_.find(name);
      if (m == medians_.end()) continue;
      const double bytes = static_cast<double>(md5digest::bench::MultiBufferBytes(name));
      // Milliseconds to seconds, times cycles a second, over the bytes of one iteration: 4 ms at 4
      // GHz is 16,000,000 cycles, and over 16,777,216 bytes that is 0.954.
      std::printf("  %-16s %6.3f\n", name, m->second * 1e-3 * ghz * 1e9 / bytes);
    }
  }

  // Keyed by benchmark function name; each time is in the unit its case was registered with.
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the library's own flags from argv, so whatever remains is reported as
  // unrecognized and ends the program before anything runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  // With an error_code, remove reports failure there instead of throwing, so a file that cannot be
  // deleted does not fail a finished run.
  std::error_code ignored;
  std::filesystem::remove(FilePath(), ignored);
}
