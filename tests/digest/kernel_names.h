// The kernels as test parameters, each instance named and printed by its kernel
// (Kernels/Lanes.Run/Avx2) rather than by the bytes of its value.
#ifndef MD5DIGEST_TESTS_KERNEL_NAMES_H
#define MD5DIGEST_TESTS_KERNEL_NAMES_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kernel.h"

namespace md5digest {
namespace test {

inline std::string KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::Auto:
      return "Auto";
    case Kernel::Scalar:
      return "Scalar";
    case Kernel::Sse2:
      return "Sse2";
    case Kernel::Avx2:
      return "Avx2";
    case Kernel::Avx512:
      return "Avx512";
  }
  return "Kernel" + std::to_string(static_cast<int>(kernel));
}

inline std::string KernelName(const ::testing::TestParamInfo<Kernel>& info) {
  return KernelName(info.param);
}

}  // namespace test

// How GoogleTest prints a kernel, found by argument-dependent lookup.
inline void PrintTo(Kernel kernel, std::ostream* out) { *out << test::KernelName(kernel); }

}  // namespace md5digest

#endif  // MD5DIGEST_TESTS_KERNEL_NAMES_H
