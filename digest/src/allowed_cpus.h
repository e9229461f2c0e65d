// How many CPUs this process may run on, for sizing its threads: not the machine's count
// (std::thread::hardware_concurrency) but what the process is allowed.
#ifndef MD5DIGEST_SRC_ALLOWED_CPUS_H
#define MD5DIGEST_SRC_ALLOWED_CPUS_H

#include <optional>
#include <string>
#include <string_view>

namespace md5digest::detail {

// The CPUs of the process's affinity (sched_getaffinity on Linux, the process affinity mask on
// Windows), fewer if a Linux cgroup v2 CPU quota allows less (as container-aware runtimes
// count it); the machine's count where neither can be read. At least 1. Read once, the first
// time it is asked.
unsigned AllowedCpus() noexcept;

// The CPUs a cgroup v2 cpu.max file's text allows, "QUOTA PERIOD" in microseconds: the quota
// over the period, rounded up. None for "max" (no quota) or a text it cannot read.
std::optional<unsigned> CpuMaxLimit(std::string_view text) noexcept;

#ifdef __linux__
// The smallest limit of the cpu.max files of the cgroup `group` (as /proc/self/cgroup names it,
// "/a/b") and of each cgroup above it, under the hierarchy mounted at `root`; none if no file
// sets one. Paths are plain strings read with stdio: std::filesystem and streams would bring
// the standard library's locales into every program and DLL that sizes its threads.
std::optional<unsigned> CgroupCpuLimit(std::string root, std::string_view group) noexcept;
#endif

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_ALLOWED_CPUS_H
