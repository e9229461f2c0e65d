// LaneSet and DigestMany against an independent MD5 (OpenSSL where the build has it, else the
// single-stream Hasher, itself checked against RFC 1321 and OpenSSL), on every kernel.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "kernel.h"
#include "md5digest/error.h"
#include "md5digest/hasher.h"
#include "multi_block.h"
#include "test_util.h"

#ifdef MD5DIGEST_TEST_OPENSSL
#include "openssl_oracle.h"
#endif

namespace md5digest {
namespace {

Digest Expected(std::span<const std::uint8_t> message) {
#ifdef MD5DIGEST_TEST_OPENSSL
  return test::OpenSslDigest(message);
#else
  return DigestBytes(message);
#endif
}

// Lengths around the padding, the block and the read boundaries, and zero.
std::size_t RandomLength(std::mt19937& rng) {
  static constexpr std::size_t kEdges[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129};
  if (rng() % 2) return kEdges[rng() % std::size(kEdges)];
  return rng() % (rng() % 4 == 0 ? 20000 : 700);
}

class Lanes : public ::testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!KernelAvailable(GetParam())) GTEST_SKIP() << "this CPU cannot run the kernel";
  }
};

TEST_P(Lanes, DigestManyMatchesForAnyNumberOfMessagesOfUnequalLengths) {
  std::mt19937 rng(16);
  for (std::size_t count = 0; count <= 35; ++count) {
    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t i = 0; i < count; ++i) {
      messages.push_back(test::RandomBytes(RandomLength(rng), static_cast<std::uint32_t>(rng())));
    }
    const std::vector<std::span<const std::uint8_t>> spans(messages.begin(), messages.end());
    const std::vector<Digest> digests = DigestMany(spans, GetParam());
    ASSERT_EQ(digests.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(ToHex(digests[i]), ToHex(Expected(messages[i])))
          << count << " messages, message " << i << " of " << messages[i].size() << " bytes";
    }
  }
}

// A worker's loop: each lane reads its message in chunks of random sizes into its own buffer,
// which it overwrites as soon as the lane asks for more; a lane that is done takes the next
// message. Half the time the end is announced with the last chunk, while the lane is busy.
// Every lane count up to one past the widest kernel: each width full and partly used, and
// groups split across widths.
TEST_P(Lanes, LanesRefilledChunkByChunkMatchForEveryLaneCount) {
  std::mt19937 rng(1321);
  for (std::size_t lanes = 1; lanes <= detail::kMaxLanes + 1; ++lanes) {
    std::vector<std::vector<std::uint8_t>> messages;
    for (int i = 0; i < 60; ++i) {
      messages.push_back(test::RandomBytes(RandomLength(rng), static_cast<std::uint32_t>(rng())));
    }
    LaneSet set(lanes, GetParam());
    ASSERT_EQ(set.Lanes(), lanes);
    ASSERT_EQ(UsedKernel(set), GetParam() == Kernel::Auto ? UsedKernel(set) : GetParam());
    std::vector<std::vector<std::uint8_t>> buffers(lanes, std::vector<std::uint8_t>(4096));
    std::vector<std::size_t> message_of(lanes), offset(lanes);
    std::size_t next = 0, done = 0;
    while (done < messages.size()) {
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        if (set.Status(lane) == LaneStatus::Done) {
          const auto& m = messages[message_of[lane]];
          EXPECT_EQ(set.Size(lane), m.size());
          ASSERT_EQ(ToHex(set.Take(lane)), ToHex(Expected(m)))
              << lanes << " lanes, message " << message_of[lane] << " of " << m.size();
          ++done;
        }
        if (set.Status(lane) == LaneStatus::Idle && next < messages.size()) {
          message_of[lane] = next++;
          offset[lane] = 0;
          set.Start(lane);
        }
        if (set.Status(lane) != LaneStatus::Input) continue;
        const auto& m = messages[message_of[lane]];
        const std::size_t left = m.size() - offset[lane];
        if (left == 0) {
          set.End(lane);
          continue;
        }
        const std::size_t cap = rng() % 3 == 0 ? 64 * (1 + rng() % 64) : 1 + rng() % 300;
        const std::size_t n = std::min(left, cap);
        std::fill(buffers[lane].begin(), buffers[lane].end(), std::uint8_t{0xA5});
        std::copy_n(m.begin() + static_cast<std::ptrdiff_t>(offset[lane]), n,
                    buffers[lane].begin());
        set.Feed(lane, std::span(buffers[lane]).first(n));
        offset[lane] += n;
        if (offset[lane] == m.size() && rng() % 2) set.End(lane);
      }
      set.Run();
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      EXPECT_EQ(set.Status(lane), LaneStatus::Idle);
    }
  }
}

// Messages a multiple of 4 KiB apart in one array, as a caller cuts a buffer evenly: every
// lane's blocks start in the same cache set, and Run moves the lanes apart by blocks compressed
// ahead when the messages are long. Unequal lengths, some too short to be moved, messages fed
// in two pieces from any offset, lanes refilled as they end, and more lanes than the cache has
// sets.
TEST_P(Lanes, MessagesLyingAMultipleOf4KiBApartMatch) {
  std::mt19937 rng(4096);
  constexpr std::size_t kApart = 36 * 4096;  // long enough to be moved apart on 70 lanes
  for (std::size_t lanes : {2, 5, 16, 33, 70}) {
    const std::size_t count = lanes + lanes / 2 + 1;
    const std::vector<std::uint8_t> all =
        test::RandomBytes(count * kApart, static_cast<std::uint32_t>(rng()));
    std::vector<std::span<const std::uint8_t>> messages;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t length = rng() % 4 == 0 ? rng() % 4096 : kApart - rng() % 2048;
      messages.push_back(std::span(all).subspan(i * kApart, length));
    }
    LaneSet set(lanes, GetParam());
    std::vector<std::size_t> message_of(lanes);
    std::size_t next = 0, done = 0;
    while (done < count) {
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        if (set.Status(lane) == LaneStatus::Done) {
          const auto m = messages[message_of[lane]];
          ASSERT_EQ(ToHex(set.Take(lane)), ToHex(Expected(m)))
              << lanes << " lanes, message " << message_of[lane] << " of " << m.size();
          ++done;
        }
        if (set.Status(lane) == LaneStatus::Idle && next < count) {
          message_of[lane] = next;
          const auto m = messages[next++];
          const std::size_t split = std::min(m.size(), std::size_t{rng() % 64});  // no block yet
          set.Start(lane);
          set.Feed(lane, m.first(split));
          set.Feed(lane, m.subspan(split));
          set.End(lane);
        }
      }
      set.Run();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Lanes,
                         ::testing::Values(Kernel::Auto, Kernel::Scalar, Kernel::Sse2, Kernel::Avx2,
                                           Kernel::Avx512));

TEST(LaneSet, CallsOutOfTurnAreRefusedAndLeaveTheLaneAsItWas) {
  LaneSet set(2);
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  test::ExpectError(5, [&] { set.Feed(0, abc); });
  test::ExpectError(5, [&] { set.End(0); });
  test::ExpectError(5, [&] { set.Take(0); });
  test::ExpectError(9, [&] { set.Status(2); });
  set.Start(0);
  test::ExpectError(5, [&] { set.Start(0); });
  set.Feed(0, abc);
  set.End(0);
  test::ExpectError(5, [&] { set.End(0); });
  test::ExpectError(5, [&] { set.Feed(0, abc); });
  set.Run();
  ASSERT_EQ(set.Status(0), LaneStatus::Done);
  EXPECT_EQ(ToHex(set.Take(0)), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(set.Status(0), LaneStatus::Idle);
  EXPECT_EQ(set.Status(1), LaneStatus::Idle);
}

TEST(LaneSet, ADroppedLaneIsIdleAndTheOthersGoOn) {
  LaneSet set(3);
  const auto bytes = test::RandomBytes(5000, 9);
  for (std::size_t lane = 0; lane < 3; ++lane) {
    set.Start(lane);
    set.Feed(lane, bytes);
  }
  set.Drop(1);  // busy, its bytes not yet read
  EXPECT_EQ(set.Status(1), LaneStatus::Idle);
  set.End(0);
  set.End(2);
  while (set.Status(0) != LaneStatus::Done || set.Status(2) != LaneStatus::Done) set.Run();
  EXPECT_EQ(set.Take(0), Expected(bytes));
  EXPECT_EQ(set.Take(2), Expected(bytes));
  set.Start(1);  // a dropped lane starts afresh
  set.End(1);
  set.Run();
  EXPECT_EQ(ToHex(set.Take(1)), "D41D8CD98F00B204E9800998ECF8427E");
  test::ExpectError(9, [&] { set.Drop(3); });
}

TEST(LaneSet, AKernelThisCpuCannotRunIsRefused) {
  for (Kernel k : {Kernel::Sse2, Kernel::Avx2, Kernel::Avx512}) {
    if (KernelAvailable(k)) continue;
    test::ExpectError(5, [&] { LaneSet set(4, k); });
    test::ExpectError(5, [&] { DigestMany({}, k); });
  }
}

}  // namespace
}  // namespace md5digest
