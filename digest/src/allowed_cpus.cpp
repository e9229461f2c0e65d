// AllowedCpus over the platform's own calls, the only place in the library that asks the
// scheduler: sched_getaffinity and the cgroup files on Linux, GetProcessAffinityMask on Windows.
#include "allowed_cpus.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace md5digest::detail {

namespace {

// The CPUs of the affinity; 0 if it cannot be read.
unsigned AffinityCpus() noexcept {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  unsigned n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n;
#elif defined(__linux__)
  // A set as large as the kernel's: it refuses (EINVAL) one smaller than its own.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int result = sched_getaffinity(0, size, set);
    const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
    const int error = errno;
    CPU_FREE(set);
    if (result == 0) return static_cast<unsigned>(count);
    if (error != EINVAL) return 0;
  }
  return 0;
#else
  return 0;
#endif
}

#ifdef __linux__
// The whole of a small file; empty if it cannot be read.
std::string ReadAll(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) != 0;) text.append(chunk, n);
    std::fclose(file);
  }
  return text;
}

// The process's cgroup v2 path: the "0::/path" line of /proc/self/cgroup.
std::optional<std::string> OwnCgroup() {
  const std::string text = ReadAll("/proc/self/cgroup");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.starts_with("0::")) return std::string(line.substr(3));
    at = end + 1;
  }
  return std::nullopt;
}
#endif

}  // namespace

std::optional<unsigned> CpuMaxLimit(std::string_view text) noexcept {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view quota_text = text.substr(0, space);
  const std::string_view period_text = text.substr(space + 1);
  if (quota_text == "max") return std::nullopt;
  std::uint64_t quota = 0;
  std::uint64_t period = 0;
  const auto parse = [](std::string_view s, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size();
  };
  if (!parse(quota_text, quota) || !parse(period_text, period) || quota == 0 || period == 0) {
    return std::nullopt;
  }
  const std::uint64_t cpus = quota / period + (quota % period != 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, 1u << 20));
}

#ifdef __linux__
std::optional<unsigned> CgroupCpuLimit(std::string root, std::string_view group) noexcept {
  try {
    std::optional<unsigned> limit;
    std::string& dir = root;
    const auto take = [&] {
      if (const auto l = CpuMaxLimit(ReadAll(dir + "/cpu.max"))) {
        limit = limit ? std::min(*limit, *l) : *l;
      }
    };
    take();
    for (std::size_t at = 0; at < group.size();) {
      std::size_t end = group.find('/', at);
      if (end == std::string_view::npos) end = group.size();
      const std::string_view part = group.substr(at, end - at);
      at = end + 1;
      if (part.empty() || part == "." || part == "..") continue;
      dir.append("/").append(part);
      take();
    }
    return limit;
  } catch (...) {  // no memory for a path: no limit known
    return std::nullopt;
  }
}
#endif

unsigned AllowedCpus() noexcept {
  static const unsigned cpus = [] {
    unsigned n = AffinityCpus();
    if (n == 0) n = std::thread::hardware_concurrency();
#ifdef __linux__
    try {
      if (const auto group = OwnCgroup()) {
        if (const auto limit = CgroupCpuLimit("/sys/fs/cgroup", *group)) n = std::min(n, *limit);
      }
    } catch (...) {  // no memory to read the files: the affinity alone
    }
#endif
    return std::max(n, 1u);
  }();
  return cpus;
}

}  // namespace md5digest::detail
