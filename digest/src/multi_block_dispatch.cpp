#include "multi_block_dispatch.h"

#include <array>
#include <cstdint>

#include "block.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define MD5DIGEST_X86 1
#endif

namespace md5digest::detail {

namespace {

void ScalarLane(State* states, const std::uint8_t* const* blocks, std::size_t count) noexcept {
  Compress(states[0], blocks[0], count);
}

constexpr MultiKernel kScalar{1, ScalarLane};

#ifdef MD5DIGEST_X86
// AVX-512 F and VL, and an operating system that saves what they use on a context switch:
// XCR0's opmask and 512-bit register bits (5 to 7) beside the SSE and AVX ones (1, 2). Asked
// of the CPU itself, whatever the run-time library's feature table knows.
bool Avx512Usable() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0) return false;
  std::uint32_t xcr0 = 0, high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  constexpr std::uint32_t kSaved = 0xE6;
  if ((xcr0 & kSaved) != kSaved) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX512F) != 0 && (b & bit_AVX512VL) != 0;
}
#endif

bool CpuHas(Kernel kernel) noexcept {
#ifdef MD5DIGEST_X86
  __builtin_cpu_init();
  switch (kernel) {
    case Kernel::Sse2:
      return __builtin_cpu_supports("sse2");
    case Kernel::Avx2:  // also checks that the operating system saves the AVX registers
      return __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
      return Avx512Usable();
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
  static const Widths avx512(Kernel::Avx512, Avx512Kernels());
  switch (kernel) {
    case Kernel::Scalar:
      return scalar.get();
    case Kernel::Sse2:
      return sse2.get();
    case Kernel::Avx2:
      return avx2.get();
    case Kernel::Avx512:
      return avx512.get();
    case Kernel::Auto:
      break;
  }
  return KernelWidths(BestKernel());
}

Kernel BestKernel() noexcept {
  for (Kernel k : {Kernel::Avx512, Kernel::Avx2, Kernel::Sse2}) {
    if (!KernelWidths(k).empty()) return k;
  }
  return Kernel::Scalar;
}

}  // namespace md5digest::detail
