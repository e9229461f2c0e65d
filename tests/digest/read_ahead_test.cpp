// The read-ahead's hand-offs: every chunk in order whichever side is slower, errors from
// either side, and reading on the calling thread where no second thread can or should run.
#include "read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "allowed_cpus.h"
#include "test_util.h"

namespace md5digest {
namespace {

using detail::kAheadChunk;

// An input of `bytes`, handed out by fill; what absorb got, and on which threads fill ran.
struct Pipe {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  std::vector<std::uint8_t> got;
  std::vector<std::size_t> chunks;
  std::vector<std::thread::id> fill_threads;

  detail::Fill Fill(std::chrono::microseconds delay = {}) {
    return [this, delay](std::span<std::uint8_t> buffer) {
      if (delay.count() != 0) std::this_thread::sleep_for(delay);
      fill_threads.push_back(std::this_thread::get_id());
      const std::size_t n = std::min(buffer.size(), bytes.size() - at);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
      at += n;
      return n;
    };
  }
  detail::Absorb Absorb(std::chrono::microseconds delay = {}) {
    return [this, delay](std::span<const std::uint8_t> chunk) {
      if (delay.count() != 0) std::this_thread::sleep_for(delay);
      got.insert(got.end(), chunk.begin(), chunk.end());
      chunks.push_back(chunk.size());
    };
  }
  void ExpectWhole(std::size_t n) const {
    EXPECT_EQ(got, bytes) << n;
    ASSERT_FALSE(chunks.empty()) << n;
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], kAheadChunk) << n;
    EXPECT_LT(chunks.back(), kAheadChunk) << n;
  }
};

constexpr std::size_t kLengths[] = {0,
                                    1,
                                    kAheadChunk - 1,
                                    kAheadChunk,
                                    kAheadChunk + 1,
                                    4 * kAheadChunk,
                                    8 * kAheadChunk,
                                    8 * kAheadChunk + 1,
                                    9 * kAheadChunk,
                                    21 * kAheadChunk + 55};

TEST(ReadAhead, EveryChunkInOrderWhicheverSideIsSlower) {
  using std::chrono::microseconds;
  const struct {
    microseconds fill, absorb;
  } paces[] = {{microseconds{0}, microseconds{0}},
               {microseconds{0}, microseconds{300}},   // the ring fills: the reader waits
               {microseconds{300}, microseconds{0}}};  // the hasher waits for each chunk
  for (const auto& pace : paces) {
    for (const std::size_t n : kLengths) {
      Pipe r;
      r.bytes = test::RandomBytes(n, static_cast<std::uint32_t>(n));
      detail::ReadAhead(r.Fill(pace.fill), r.Absorb(pace.absorb));
      r.ExpectWhole(n);
    }
  }
}

TEST(ReadAhead, AFillErrorComesAfterTheChunksReadBeforeIt) {
  for (const std::size_t good : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{12}}) {
    std::size_t calls = 0;
    std::size_t absorbed = 0;
    const detail::Fill fill = [&](std::span<std::uint8_t> buffer) -> std::size_t {
      if (calls++ == good) throw std::runtime_error("read error");
      return buffer.size();
    };
    EXPECT_THROW(detail::ReadAhead(fill, [&](auto chunk) { absorbed += chunk.size(); }),
                 std::runtime_error);
    EXPECT_EQ(absorbed, good * kAheadChunk) << good;
  }
}

TEST(ReadAhead, AnAbsorbErrorStopsTheReader) {
  std::size_t chunks = 0;
  const detail::Fill endless = [](std::span<std::uint8_t> buffer) { return buffer.size(); };
  EXPECT_THROW(detail::ReadAhead(endless,
                                 [&](auto) {
                                   if (++chunks == 5) throw std::runtime_error("hash error");
                                 }),
               std::runtime_error);
  EXPECT_EQ(chunks, 5u);
}

// std::thread throws system_error when the system has no thread to give, and bad_alloc when
// there is no memory for its state: either way the input is read on the calling thread.
TEST(ReadAhead, ReadsOnTheCallingThreadWhenNoThreadStarts) {
  const std::function<void()> fail[] = {
      [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      },
      [] { throw std::bad_alloc(); }};
  for (const auto& throw_it : fail) {
    for (const std::size_t n : kLengths) {
      Pipe r;
      r.bytes = test::RandomBytes(n, static_cast<std::uint32_t>(n + 1));
      std::size_t starts = 0;
      detail::ReadAhead(r.Fill(), r.Absorb(), [&](std::function<void()>) -> std::thread {
        ++starts;
        throw_it();
        return {};
      });
      r.ExpectWhole(n);
      for (const auto id : r.fill_threads) EXPECT_EQ(id, std::this_thread::get_id()) << n;
      EXPECT_EQ(starts, n < kAheadChunk || detail::AllowedCpus() < 2 ? 0u : 1u) << n;
    }
  }
}

// CTest runs this under `taskset -c 0` with MD5DIGEST_EXPECTED_CPUS=1 (see CMakeLists.txt): a
// second thread would only take turns with the first on that CPU.
TEST(ReadAhead, StartsNoThreadOnOneCpu) {
  const char* expected = std::getenv("MD5DIGEST_EXPECTED_CPUS");
  if (!expected || std::atoi(expected) != 1) GTEST_SKIP() << "run by CTest under taskset -c 0";
  Pipe r;
  r.bytes = test::RandomBytes(5 * kAheadChunk + 3, 9);
  detail::ReadAhead(r.Fill(), r.Absorb(), [](std::function<void()>) -> std::thread {
    ADD_FAILURE() << "a thread was asked for";
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  r.ExpectWhole(r.bytes.size());
  for (const auto id : r.fill_threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace md5digest
