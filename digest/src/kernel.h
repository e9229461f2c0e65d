// The multi-buffer kernels by name, for the library's tests and benchmarks (test-only: the
// public API always runs the fastest this CPU has): which block functions DigestMany and a
// LaneSet run.
#ifndef MD5DIGEST_SRC_KERNEL_H
#define MD5DIGEST_SRC_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "md5digest/lanes.h"

namespace md5digest {

// Auto is the fastest this CPU runs: Avx512 (F and VL), else Avx2, else Sse2, else Scalar (one
// message at a time: the reference, on every CPU).
enum class Kernel : std::uint8_t { Auto, Scalar, Sse2, Avx2, Avx512 };

// Whether this build and this CPU can run kernel; Auto and Scalar always can.
bool KernelAvailable(Kernel kernel) noexcept;

// A set of lanes (0: as many as the kernel's widest function has) on the kernel given; throws
// Error (InvalidArgument) if it cannot run here.
LaneSet MakeLaneSet(std::size_t lanes, Kernel kernel);

// The kernel a set uses: Auto resolved to the one chosen.
Kernel UsedKernel(const LaneSet& set) noexcept;

// DigestMany on the kernel given; throws Error (InvalidArgument) if it cannot run here.
std::vector<Digest> DigestMany(std::span<const std::span<const std::uint8_t>> messages,
                               Kernel kernel);

}  // namespace md5digest

#endif  // MD5DIGEST_SRC_KERNEL_H
