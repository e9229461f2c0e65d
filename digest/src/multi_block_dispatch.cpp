#include "multi_block_dispatch.h"

#include <array>

#include "block.h"

namespace md5digest::detail {

namespace {

void ScalarLane(State* states, const std::uint8_t* const* blocks, std::size_t count) noexcept {
  Compress(states[0], blocks[0], count);
}

constexpr MultiKernel kScalar{1, ScalarLane};

bool CpuHas(Kernel kernel) noexcept {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  switch (kernel) {
    case Kernel::Sse2:
      return __builtin_cpu_supports("sse2");
    case Kernel::Avx2:  // also checks that the operating system saves the AVX registers
      return __builtin_cpu_supports("avx2");
    default:
      return true;
  }
#else
  return kernel == Kernel::Scalar || kernel == Kernel::Auto;
#endif
}

// The scalar lane, then the instruction set's widths; nothing if the CPU lacks them.
struct Widths {
  std::array<MultiKernel, 4> kernels{};
  std::size_t size = 0;

  Widths(Kernel kernel, std::span<const MultiKernel> vector) noexcept {
    if (!CpuHas(kernel) || (kernel != Kernel::Scalar && vector.empty())) return;
    kernels[size++] = kScalar;
    for (const MultiKernel& k : vector) kernels[size++] = k;
  }
  std::span<const MultiKernel> get() const noexcept { return {kernels.data(), size}; }
};

}  // namespace

std::span<const MultiKernel> KernelWidths(Kernel kernel) noexcept {
  static const Widths scalar(Kernel::Scalar, {});
  static const Widths sse2(Kernel::Sse2, Sse2Kernels());
  static const Widths avx2(Kernel::Avx2, Avx2Kernels());
  switch (kernel) {
    case Kernel::Scalar:
      return scalar.get();
    case Kernel::Sse2:
      return sse2.get();
    case Kernel::Avx2:
      return avx2.get();
    case Kernel::Auto:
      break;
  }
  return KernelWidths(BestKernel());
}

Kernel BestKernel() noexcept {
  for (Kernel k : {Kernel::Avx2, Kernel::Sse2}) {
    if (!KernelWidths(k).empty()) return k;
  }
  return Kernel::Scalar;
}

}  // namespace md5digest::detail
