// LaneChunk and the L2 query over the platform's own calls and the CPU's: the /sys cache files
// and sysconf on Linux, GetLogicalProcessorInformation on Windows, CPUID on x86.
#include "lane_chunk.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define MD5DIGEST_X86 1
#endif

namespace md5digest::detail {

namespace {

#ifdef __linux__
// The first line of a small file; empty if it cannot be read.
std::string FirstLine(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char line[64];
    if (std::fgets(line, sizeof line, file)) text = line;
    std::fclose(file);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The L2 in the cache files of the CPU the thread runs on (cpu0's if that is not known).
std::size_t SysL2() {
  const int cpu = std::max(sched_getcpu(), 0);
  const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index";
  for (int index = 0; index < 16; ++index) {
    const std::string at = dir + std::to_string(index) + "/";
    const std::string level = FirstLine(at + "level");
    if (level.empty()) break;
    if (level != "2" || FirstLine(at + "type") == "Instruction") continue;
    if (const auto size = CacheSizeFromText(FirstLine(at + "size"))) return *size;
  }
  return 0;
}

std::size_t SysconfL2() noexcept {
#ifdef _SC_LEVEL2_CACHE_SIZE
  const long size = sysconf(_SC_LEVEL2_CACHE_SIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
#else
  return 0;
#endif
}
#endif

#ifdef _WIN32
// The L2 that serves the processor the thread runs on, or the first one listed.
std::size_t WindowsL2() {
  DWORD length = 0;
  GetLogicalProcessorInformation(nullptr, &length);
  if (length == 0) return 0;
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(
      length / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
  length = static_cast<DWORD>(info.size() * sizeof info[0]);
  if (!GetLogicalProcessorInformation(info.data(), &length)) return 0;
  info.resize(length / sizeof info[0]);
  const DWORD self = GetCurrentProcessorNumber() % (8 * sizeof(ULONG_PTR));
  std::size_t first = 0;
  for (const auto& entry : info) {
    if (entry.Relationship != RelationCache || entry.Cache.Level != 2 ||
        entry.Cache.Type == CacheInstruction || entry.Cache.Size == 0) {
      continue;
    }
    if ((entry.ProcessorMask >> self) & 1) return entry.Cache.Size;
    if (first == 0) first = entry.Cache.Size;
  }
  return first;
}
#endif

#ifdef MD5DIGEST_X86
std::size_t CpuidL2() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return 0;
  const unsigned max_leaf = a;
  const bool intel = b == 0x756e6547 && d == 0x49656e69 && c == 0x6c65746e;  // "GenuineIntel"
  if (intel && max_leaf >= 4) {
    // Leaf 4: one cache a subleaf, its type in EAX[4:0] (0: no more), its level in EAX[7:5].
    for (unsigned sub = 0; sub < 16; ++sub) {
      __cpuid_count(4, sub, a, b, c, d);
      const unsigned type = a & 0x1F;
      if (type == 0) break;
      if (((a >> 5) & 7) != 2 || type == 2) continue;  // 2: instructions only
      const std::size_t ways = ((b >> 22) & 0x3FF) + 1;
      const std::size_t partitions = ((b >> 12) & 0x3FF) + 1;
      const std::size_t line = (b & 0xFFF) + 1;
      const std::size_t sets = static_cast<std::size_t>(c) + 1;
      return ways * partitions * line * sets;
    }
  }
  // Leaf 0x80000006 (AMD, and Intel's too): the L2 in KiB in ECX[31:16].
  if (static_cast<unsigned>(__get_cpuid_max(0x80000000, nullptr)) < 0x80000006u) return 0;
  __cpuid(0x80000006, a, b, c, d);
  return static_cast<std::size_t>(c >> 16) * 1024;
}
#endif

std::size_t AskL2() {
  std::size_t size = 0;
#ifdef __linux__
  size = SysL2();
  if (size == 0) size = SysconfL2();
#elif defined(_WIN32)
  size = WindowsL2();
#endif
#ifdef MD5DIGEST_X86
  if (size == 0) size = CpuidL2();
#endif
  return size;
}

}  // namespace

std::optional<std::size_t> CacheSizeFromText(std::string_view text) noexcept {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  std::size_t scale = 1;
  if (unit == "K") {
    scale = std::size_t{1} << 10;
  } else if (unit == "M") {
    scale = std::size_t{1} << 20;
  } else if (unit == "G") {
    scale = std::size_t{1} << 30;
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  if (value > SIZE_MAX / scale) return std::nullopt;
  return value * scale;
}

std::size_t L2CacheBytes() noexcept {
  static const std::size_t size = [] {
    try {
      return AskL2();
    } catch (...) {  // no memory for a path or a table: nothing said
      return std::size_t{0};
    }
  }();
  return size;
}

std::size_t LaneChunk(std::size_t l2_bytes, std::size_t lanes) noexcept {
  const std::size_t l2 = l2_bytes != 0 ? l2_bytes : kDefaultL2;
  const std::size_t all = l2 > SIZE_MAX / kLaneChunksPerL2 ? SIZE_MAX : l2 * kLaneChunksPerL2;
  const std::size_t share = all / std::max<std::size_t>(lanes, 1);
  return std::clamp(share / kLaneChunkPage * kLaneChunkPage, kMinLaneChunk, kMaxLaneChunk);
}

std::size_t LaneChunk(std::size_t lanes) noexcept { return LaneChunk(L2CacheBytes(), lanes); }

}  // namespace md5digest::detail
