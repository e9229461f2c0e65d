// Objects share nothing: separate objects used from several threads at once give the same
// results as one at a time. (Run under ThreadSanitizer too.)
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "md5digest/hasher.h"
#include "md5digest/md5.h"
#include "temp_dir.h"
#include "test_util.h"

namespace md5digest {
namespace {

using Threads = test::TempDir;

TEST_F(Threads, SeparateObjectsSideBySide) {
  const auto data = test::RandomBytes(300000, 77);
  const auto path = Write("shared-input", data);
  // The expected digests are computed before any thread starts; the threads only read them.
  const std::string whole = ToHex(DigestBytes(data));
  const std::u16string text(1000, u'\u00e9');
  const std::string text_digest = MD5().DigestStrToHexStr(text);

  // One int for each thread: distinct elements can be written without a lock, which would not hold
  // for the packed bits of a vector<bool>.
  std::vector<int> failures(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      MD5 md5;
      Hasher hasher;
      for (int round = 0; round < 20; ++round) {
        failures[t] += md5.DigestFileToHexStr(path) != whole;
        failures[t] += md5.DigestStrToHexStr(text) != text_digest;
        md5.MD5Init();
        // 300000 bytes make nine pieces of 32767 and a last one of 5097. As 32767 is not a
        // multiple of 64, pieces end inside an MD5 block.
        for (std::size_t at = 0; at < data.size(); at += 32767) {
          const std::size_t n = std::min<std::size_t>(32767, data.size() - at);
          md5.MD5Update(static_cast<std::int32_t>(n), std::span(data).subspan(at, n));
        }
        md5.MD5Final();
        failures[t] += md5.GetValues() != whole;
        hasher.Reset();
        failures[t] += ToHex(hasher.Update(data).Finish()) != whole;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace md5digest
