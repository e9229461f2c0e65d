// LaneSet driven as a careless owner might drive it, against OpenSSL: any number of lanes on
// any kernel this CPU runs, messages fed in pieces of any size, each piece in a heap buffer of
// its exact size that is freed as soon as the lane asks for input again (so AddressSanitizer
// sees any read past it or after it), End on busy lanes, Drop in every state, moves of the
// whole set, and every call out of turn, which must be refused and change nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernel.h"
#include "md5digest/hasher.h"
#include "openssl_oracle.h"
#include "require.h"

namespace {

using md5digest::Errc;
using md5digest::LaneSet;
using md5digest::LaneStatus;
using md5digest::test::OpenSslDigest;

// What the owner knows of a lane: whether a message is open or ended, its bytes so far, and
// the piece the lane may still be reading.
struct Model {
  enum class Phase { kIdle, kOpen, kEnded } phase = Phase::kIdle;
  std::vector<std::uint8_t> message;
  std::unique_ptr<std::uint8_t[]> piece;
};

// Whether f throws the library's error e.
template <typename F>
bool Throws(Errc e, F&& f) {
  try {
    f();
  } catch (const md5digest::Error& error) {
    return error.number() == static_cast<int>(e);
  }
  return false;
}

// The statuses a lane may show in its phase; a piece is freed once the lane no longer reads it.
void CheckLane(LaneSet& set, std::size_t i, Model& m) {
  const LaneStatus s = set.Status(i);
  switch (m.phase) {
    case Model::Phase::kIdle:
      Require(s == LaneStatus::Idle);
      break;
    case Model::Phase::kOpen:
      Require(s == LaneStatus::Input || s == LaneStatus::Busy);
      break;
    case Model::Phase::kEnded:
      Require(s == LaneStatus::Busy || s == LaneStatus::Done);
      break;
  }
  if (s != LaneStatus::Busy) m.piece.reset();
  Require(set.Size(i) == m.message.size() || m.phase == Model::Phase::kIdle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<md5digest::Kernel> kernels;
  for (const auto k : {md5digest::Kernel::Auto, md5digest::Kernel::Scalar, md5digest::Kernel::Sse2,
                       md5digest::Kernel::Avx2, md5digest::Kernel::Avx512}) {
    if (md5digest::KernelAvailable(k)) kernels.push_back(k);
  }
  const auto kernel = kernels[in.ConsumeIntegralInRange<std::size_t>(0, kernels.size() - 1)];
  LaneSet set = md5digest::MakeLaneSet(in.ConsumeIntegralInRange<std::size_t>(0, 40), kernel);
  const std::size_t lanes = set.Lanes();
  std::vector<Model> model(lanes);

  while (in.remaining_bytes() > 0) {
    const int op = in.ConsumeIntegralInRange(0, 8);
    if (op == 7) {  // a move there and back: the lanes, their pieces and their state go along
      LaneSet moved(std::move(set));
      set = std::move(moved);
      continue;
    }
    if (op == 8) {
      std::vector<LaneStatus> before;
      for (std::size_t i = 0; i < lanes; ++i) before.push_back(set.Status(i));
      set.Run();
      bool busy = false;
      bool progress = false;
      for (std::size_t i = 0; i < lanes; ++i) {
        busy |= before[i] == LaneStatus::Busy;
        progress |= before[i] == LaneStatus::Busy && set.Status(i) != LaneStatus::Busy;
        CheckLane(set, i, model[i]);
      }
      Require(!busy || progress);  // Run returns once some busy lane asks or is done
      continue;
    }
    // A lane number, now and then one past the last.
    const std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, lanes);
    if (i == lanes) {
      Require(Throws(Errc::IndexOutOfRange, [&] { set.Status(i); }));
      Require(Throws(Errc::IndexOutOfRange, [&] { set.Start(i); }));
      Require(Throws(Errc::IndexOutOfRange, [&] { set.Feed(i, {}); }));
      Require(Throws(Errc::IndexOutOfRange, [&] { set.End(i); }));
      Require(Throws(Errc::IndexOutOfRange, [&] { set.Take(i); }));
      Require(Throws(Errc::IndexOutOfRange, [&] { set.Drop(i); }));
      Require(Throws(Errc::IndexOutOfRange, [&] { set.Size(i); }));
      continue;
    }
    Model& m = model[i];
    const LaneStatus s = set.Status(i);
    bool refused = false;  // a call out of turn, which must leave the lane as it was
    switch (op) {
      case 0:  // Start
        if (s == LaneStatus::Idle) {
          set.Start(i);
          m.phase = Model::Phase::kOpen;
          m.message.clear();
        } else {
          refused = true;
          Require(Throws(Errc::InvalidArgument, [&] { set.Start(i); }));
        }
        break;
      case 1:
      case 2: {  // Feed: a piece of up to a few blocks, or of up to 4 KiB
        const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, op == 1 ? 200 : 4096);
        const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(n);
        auto piece = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), piece.get());
        const std::span<const std::uint8_t> fed(bytes.empty() ? nullptr : piece.get(),
                                                bytes.size());
        if (s == LaneStatus::Input) {
          set.Feed(i, fed);
          m.message.insert(m.message.end(), bytes.begin(), bytes.end());
          m.piece = std::move(piece);
        } else {
          refused = true;
          Require(Throws(Errc::InvalidArgument, [&] { set.Feed(i, fed); }));
        }
        break;
      }
      case 3:  // End, also on a busy lane
        if ((s == LaneStatus::Input || s == LaneStatus::Busy) && m.phase == Model::Phase::kOpen) {
          set.End(i);
          m.phase = Model::Phase::kEnded;
        } else {
          refused = true;
          Require(Throws(Errc::InvalidArgument, [&] { set.End(i); }));
        }
        break;
      case 4:  // Take
        if (s == LaneStatus::Done) {
          Require(set.Take(i) == OpenSslDigest(m.message));
          m.phase = Model::Phase::kIdle;
        } else {
          refused = true;
          Require(Throws(Errc::InvalidArgument, [&] { set.Take(i); }));
        }
        break;
      case 5:  // Drop, in whatever state: the lane reads nothing fed from then on
        set.Drop(i);
        m.phase = Model::Phase::kIdle;
        m.message.clear();
        m.piece.reset();
        break;
      case 6:
        Require(set.Size(i) == m.message.size() || m.phase == Model::Phase::kIdle);
        break;
    }
    if (refused) Require(set.Status(i) == s);
    CheckLane(set, i, model[i]);
  }

  // Every open message ends, and each digest is OpenSSL's.
  for (std::size_t i = 0; i < lanes; ++i) {
    if (model[i].phase == Model::Phase::kOpen) {
      set.End(i);
      model[i].phase = Model::Phase::kEnded;
    }
  }
  for (bool busy = true; busy;) {
    set.Run();
    busy = false;
    for (std::size_t i = 0; i < lanes; ++i) {
      CheckLane(set, i, model[i]);
      busy |= set.Status(i) == LaneStatus::Busy;
    }
  }
  for (std::size_t i = 0; i < lanes; ++i) {
    if (model[i].phase == Model::Phase::kEnded) {
      Require(set.Take(i) == OpenSslDigest(model[i].message));
    }
    Require(set.Status(i) == LaneStatus::Idle);
  }
  return 0;
}
