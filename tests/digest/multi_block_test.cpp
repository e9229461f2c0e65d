// Every width of every multi-buffer kernel against the scalar block function.
#include <gtest/gtest.h>

#include <vector>

#include "block.h"
#include "kernel.h"
#include "kernel_names.h"
#include "md5digest/hasher.h"
#include "multi_block_dispatch.h"
#include "test_util.h"

namespace md5digest {
namespace {

// Runs each multi-buffer kernel over several independent lanes at once and requires every lane to
// end with the registers that the scalar Compress gives for the same blocks and starting state.
// The parameter picks the kernel, and KernelWidths lists the lane counts to try for it. A separate
// plain test checks which kernel and lane count a default LaneSet settles on.
class MultiBlock : public ::testing::TestWithParam<Kernel> {};

TEST_P(MultiBlock, EveryWidthMatchesTheScalarFunctionLaneByLane) {
  const auto widths = detail::KernelWidths(GetParam());
  if (widths.empty()) GTEST_SKIP() << "this CPU cannot run the kernel";
  for (const detail::MultiKernel& k : widths) {
    ASSERT_LE(k.lanes, detail::kMaxLanes);
    // With 0 blocks the registers must come back unchanged; 2 and 5 also check that state carries
    // from one block to the next.
    for (std::size_t count : {0, 1, 2, 5}) {
      // Each lane its own bytes, at its own misalignment, and its own starting registers.
      std::vector<std::vector<std::uint8_t>> data;
      std::vector<const std::uint8_t*> blocks;
      std::vector<detail::State> states;
      for (std::size_t i = 0; i < k.lanes; ++i) {
        // The 16 spare bytes cover the largest offset below, 15, so the last block still ends
        // inside the buffer.
        data.push_back(test::RandomBytes(64 * count + 16, static_cast<std::uint32_t>(i + 7)));
        blocks.push_back(data.back().data() + i % 16);
        const auto seed = test::RandomBytes(16, static_cast<std::uint32_t>(100 + i));
        states.push_back(detail::kInitialState);
        // The multiplication repeats one byte across the word, so 0xAB becomes 0xABABABAB.
        // Differing starts expose a kernel that mixes up its lanes.
        for (int j = 0; j < 4; ++j) states.back()[j] ^= seed[j] * 0x01010101u;
      }
      // Copied before the kernel runs, because both functions update the registers in place.
      auto expected = states;
      for (std::size_t i = 0; i < k.lanes; ++i) detail::Compress(expected[i], blocks[i], count);
      k.compress(states.data(), blocks.data(), count);
      for (std::size_t i = 0; i < k.lanes; ++i) {
        EXPECT_EQ(states[i], expected[i])
            << k.lanes << " lanes, lane " << i << ", " << count << " blocks";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MultiBlock,
                         ::testing::Values(Kernel::Scalar, Kernel::Sse2, Kernel::Avx2,
                                           Kernel::Avx512),
                         [](const auto& info) { return test::KernelName(info); });

TEST(MultiBlock, AutoIsTheWidestAvailable) {
  EXPECT_TRUE(KernelAvailable(Kernel::Scalar));
  EXPECT_TRUE(KernelAvailable(Kernel::Auto));
  // Tested from widest to narrowest, since a CPU with a wide kernel can usually run the narrower
  // ones too.
  const Kernel best = KernelAvailable(Kernel::Avx512) ? Kernel::Avx512
                      : KernelAvailable(Kernel::Avx2) ? Kernel::Avx2
                      : KernelAvailable(Kernel::Sse2) ? Kernel::Sse2
                                                      : Kernel::Scalar;
  EXPECT_EQ(UsedKernel(LaneSet()), best);
  // The widest sets of registers on x86-64 only.
  const bool x64 = sizeof(void*) == 8;
  // In 32-bit words, 32 lanes fill two 512-bit registers, 24 fill three of 256 bits and 8 fill two
  // of 128 bits.
  const std::size_t lanes = best == Kernel::Avx512 ? (x64 ? 32 : 16)
                            : best == Kernel::Avx2 ? (x64 ? 24 : 16)
                            : best == Kernel::Sse2 ? 8
                                                   : 1;
  EXPECT_EQ(LaneSet().Lanes(), lanes);
}

}  // namespace
}  // namespace md5digest
