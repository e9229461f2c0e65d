// Random operation sequences on the library and on the literal model, compared after every
// step: the same errors at the same points, the same registers, and the same hidden state
// (TotalBytes and BlockBuffer), seen by finishing a copy of each.
#include <gtest/gtest.h>

#include <random>

#include "md5digest/md5.h"
#include "reference_model.h"
#include "test_util.h"

namespace md5digest {
namespace {

using test::ErrorOf;

TEST(Model, RandomOperationSequencesMatchTheModel) {
  const auto data = test::RandomBytes(40000, 11);
  std::mt19937 rng(12345);
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
  for (int round = 0; round < 300; ++round) {
    MD5 md5;
    test::ReferenceModel model;
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
      int got = 0, want = 0;
      switch (pick(8)) {
        case 0:
          md5.MD5Init();
          model.Init();
          break;
        case 1:
        case 2:
        case 3: {
          // Mostly small, sometimes near or past the 16-bit limits, sometimes short buffers.
          static const std::int32_t kEdges[] = {32767, 32768, 32769, 32831,
                                                32832, 32833, 40000, -1};
          const std::int32_t len =
              pick(4) == 0 ? kEdges[pick(8)] : static_cast<std::int32_t>(pick(300));
          std::size_t size = len < 0 ? 10 : static_cast<std::size_t>(len);
          if (pick(5) == 0) size = pick(static_cast<std::uint32_t>(size) + 1);
          const std::span<const std::uint8_t> buffer(data.data() + pick(64), size);
          got = ErrorOf([&] { md5.MD5Update(len, buffer); });
          want = ErrorOf([&] { model.Update(len, buffer); });
          break;
        }
        case 4: {
          const std::span<const std::uint8_t> buffer(data.data() + pick(64),
                                                     pick(8) == 0 ? pick(64) : 64);
          got = ErrorOf([&] { md5.MD5Transform(buffer); });
          want = ErrorOf([&] { model.Transform(buffer); });
          break;
        }
        default:
          got = ErrorOf([&] { md5.MD5Final(); });
          want = ErrorOf([&] { model.Final(); });
          break;
      }
      ASSERT_EQ(got, want);
      ASSERT_EQ(md5.GetValues(), model.Hex());
      MD5 md5_copy = md5;
      test::ReferenceModel model_copy = model;
      ASSERT_EQ(ErrorOf([&] { md5_copy.MD5Final(); }), ErrorOf([&] { model_copy.Final(); }));
      ASSERT_EQ(md5_copy.GetValues(), model_copy.Hex());
    }
  }
}

}  // namespace
}  // namespace md5digest
