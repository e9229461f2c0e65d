// LaneSet and DigestMany: per-lane buffering and padding over the multi-buffer kernels.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "block.h"
#include "hex.h"
#include "kernel.h"
#include "md5digest/error.h"
#include "md5digest/lanes.h"
#include "multi_block_dispatch.h"
#include "split_blocks.h"

namespace md5digest {

namespace detail {

// A run of whole blocks to compress, in the caller's bytes or the lane's own.
struct Segment {
  const std::uint8_t* blocks = nullptr;
  std::size_t count = 0;
};

struct Lane {
  State state{};
  std::uint64_t length = 0;
  bool active = false;  // a message was started and not taken
  bool ended = false;
  // What Run compresses next, in order: at most a block completed from the tail, the fed
  // bytes' whole blocks, and the padding.
  std::array<Segment, 3> queue{};
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t lead = 0;  // blocks Run compresses of this lane alone, ahead of the others
  // A block completed by a Feed from the previous tail and its first bytes.
  std::array<std::uint8_t, 64> head{};
  // Bytes that do not fill a block yet; at the end, the padding after them.
  std::array<std::uint8_t, 128> tail{};

  bool Pending() const noexcept { return first != last; }
  void Push(const std::uint8_t* blocks, std::size_t count) noexcept {
    if (count != 0) queue[last++] = {blocks, count};
  }
};

}  // namespace detail

namespace {

using detail::Lane;

[[noreturn]] void OutOfTurn(const char* operation, std::size_t lane, LaneStatus status) {
  static constexpr const char* kNames[] = {"idle", "asking for input", "busy", "done"};
  throw Error(Errc::InvalidArgument, std::string("LaneSet::") + operation + ": lane " +
                                         std::to_string(lane) + " is " +
                                         kNames[static_cast<int>(status)]);
}

std::span<const detail::MultiKernel> Widths(Kernel kernel) {
  const auto widths = detail::KernelWidths(kernel);
  if (widths.empty()) throw Error(Errc::InvalidArgument, "this CPU cannot run the kernel chosen");
  return widths;
}

// The narrowest width that takes n lanes at once, or the widest.
const detail::MultiKernel& WidthFor(std::span<const detail::MultiKernel> widths,
                                    std::size_t n) noexcept {
  for (const auto& k : widths) {
    if (k.lanes >= n) return k;
  }
  return widths.back();
}

// A level 1 data cache maps an address to its set by the bits below 4 KiB (its size over its
// ways: 32 KiB and 8 ways on Zen 3, 48 KiB and 12 on Zen 5, as on every x86 core whose first
// level is indexed within the page). A kernel's lanes read their blocks together, and lanes
// whose blocks share a set evict each other's lines between the loads of a block, all the way
// if their messages lie a multiple of 4 KiB apart (buffers allocated a page each, or one array
// cut evenly). Run moves such lanes apart, one lane a set, as the tool's own buffers lie; the
// same period and rule hold on both cores, whatever their ways (see docs/speed.md).
constexpr std::size_t kSetPeriod = 4096;
constexpr std::size_t kSets = kSetPeriod / 64;
constexpr std::size_t kLanesASet = 1;  // at most, while there are sets enough
// Lanes moved apart also end apart, and until the last ends fewer share the kernel: a run is
// spread only if it is this many times as long as the largest lead (16 messages of 4 KiB, a
// page each, took 1.5 times as long spread, of 64 KiB 0.95 times, on Zen 3).
constexpr std::size_t kSpreadRun = 64;

std::size_t SetOf(const std::uint8_t* blocks) noexcept {
  return reinterpret_cast<std::uintptr_t>(blocks) % kSetPeriod / 64;
}

// Gives each of the busy lanes the blocks it runs alone first (Lane::lead) so that no cache set
// holds the next blocks of more than kLanesASet lanes, or of as few as the sets allow; returns
// the largest lead (0: none needed), below kSets.
std::size_t SpreadLanes(std::span<Lane> lanes, std::size_t busy) noexcept {
  const std::size_t most_a_set = std::max(kLanesASet, (busy + kSets - 1) / kSets);
  std::array<std::size_t, kSets> at{};
  std::size_t most = 0;
  for (Lane& l : lanes) {
    l.lead = 0;
    if (!l.Pending()) continue;
    const std::size_t set = SetOf(l.queue[l.first].blocks);
    while (at[(set + l.lead) % kSets] == most_a_set) ++l.lead;
    ++at[(set + l.lead) % kSets];
    most = std::max(most, l.lead);
  }
  return most;
}

// Compresses `count` blocks of each of the n lanes that `takes` picks, in groups as wide as the
// kernels go; lanes a kernel has beyond a group's repeat its first lane, into scratch. Returns
// whether some lane has no blocks left.
template <class Takes>
bool CompressGroups(std::span<const detail::MultiKernel> widths, std::span<Lane> lanes,
                    std::size_t n, std::size_t count, Takes takes) noexcept {
  bool changed = false;
  auto next = lanes.begin();
  for (std::size_t left = n; left != 0;) {
    const detail::MultiKernel& k = WidthFor(widths, left);
    const std::size_t g = std::min(k.lanes, left);
    Lane* group[detail::kMaxLanes];
    detail::State states[detail::kMaxLanes];
    const std::uint8_t* blocks[detail::kMaxLanes];
    for (std::size_t i = 0; i < g; ++next) {
      if (takes(*next)) group[i++] = &*next;
    }
    for (std::size_t i = 0; i < k.lanes; ++i) {
      const Lane& l = *group[i < g ? i : 0];
      states[i] = l.state;
      blocks[i] = l.queue[l.first].blocks;
    }
    k.compress(states, blocks, count);
    for (std::size_t i = 0; i < g; ++i) {
      Lane& l = *group[i];
      l.state = states[i];
      detail::Segment& front = l.queue[l.first];
      front.blocks += 64 * count;
      front.count -= count;
      if (front.count == 0) ++l.first;
      changed |= !l.Pending();
    }
    left -= g;
  }
  return changed;
}

}  // namespace

bool KernelAvailable(Kernel kernel) noexcept { return !detail::KernelWidths(kernel).empty(); }

std::vector<Digest> DigestMany(std::span<const std::span<const std::uint8_t>> messages) {
  return DigestMany(messages, Kernel::Auto);
}

Kernel UsedKernel(const LaneSet& set) noexcept { return set.kernel_; }

LaneSet::LaneSet(std::size_t lanes) : LaneSet(lanes, Kernel::Auto) {}

LaneSet::LaneSet(std::size_t lanes, Kernel kernel)
    : kernel_(kernel == Kernel::Auto ? detail::BestKernel() : kernel) {
  const auto widths = Widths(kernel_);
  lanes_.resize(lanes != 0 ? lanes : widths.back().lanes);
}

LaneSet::LaneSet(LaneSet&&) noexcept = default;
LaneSet& LaneSet::operator=(LaneSet&&) noexcept = default;
LaneSet::~LaneSet() = default;

std::size_t LaneSet::Lanes() const noexcept { return lanes_.size(); }

const Lane& LaneSet::At(std::size_t lane) const {
  if (lane >= lanes_.size()) {
    throw Error(Errc::IndexOutOfRange, "LaneSet: no lane " + std::to_string(lane) +
                                           " in a set of " + std::to_string(lanes_.size()));
  }
  return lanes_[lane];
}

LaneStatus LaneSet::Status(std::size_t lane) const {
  const Lane& l = At(lane);
  if (!l.active) return LaneStatus::Idle;
  if (l.Pending()) return LaneStatus::Busy;
  return l.ended ? LaneStatus::Done : LaneStatus::Input;
}

void LaneSet::Start(std::size_t lane) {
  if (const LaneStatus s = Status(lane); s != LaneStatus::Idle) OutOfTurn("Start", lane, s);
  Lane& l = lanes_[lane];
  l.state = detail::kInitialState;
  l.length = 0;
  l.active = true;
  l.ended = false;
  l.first = l.last = 0;
}

void LaneSet::Feed(std::size_t lane, std::span<const std::uint8_t> bytes) {
  if (const LaneStatus s = Status(lane); s != LaneStatus::Input) OutOfTurn("Feed", lane, s);
  Lane& l = lanes_[lane];
  l.first = l.last = 0;
  detail::SplitBlocks(l.length, l.tail.data(), bytes,
                      [&l](const std::uint8_t* blocks, std::size_t count) {
                        if (blocks == l.tail.data()) {  // tail is refilled before Run gets here
                          std::memcpy(l.head.data(), blocks, 64);
                          blocks = l.head.data();
                        }
                        l.Push(blocks, count);
                      });
}

void LaneSet::End(std::size_t lane) {
  const LaneStatus s = Status(lane);
  Lane& l = lanes_[lane];
  if ((s != LaneStatus::Input && s != LaneStatus::Busy) || l.ended) OutOfTurn("End", lane, s);
  if (!l.Pending()) l.first = l.last = 0;
  l.ended = true;
  l.Push(l.tail.data(),
         detail::Pad(l.tail.data(), static_cast<std::size_t>(l.length % 64), l.length));
}

void LaneSet::Run() {
  const auto widths = Widths(kernel_);
  for (;;) {
    std::size_t busy = 0;
    std::size_t count = 0;  // blocks that every busy lane has in its current segment
    for (const Lane& l : lanes_) {
      if (!l.Pending()) continue;
      const std::size_t c = l.queue[l.first].count;
      count = busy++ == 0 ? c : std::min(count, c);
    }
    if (busy == 0) return;

    // Lanes crowded into a cache set are moved apart first, a block at a time: the lanes that
    // lead by at least `step` blocks compress one more. No segment ends on the way.
    if (busy > kLanesASet && count >= kSpreadRun && widths.back().lanes > 1) {
      if (const std::size_t most = SpreadLanes(lanes_, busy);
          most != 0 && count >= kSpreadRun * most) {
        for (std::size_t step = 1; step <= most; ++step) {
          const auto leads = [step](const Lane& l) { return l.Pending() && l.lead >= step; };
          const auto n =
              static_cast<std::size_t>(std::count_if(lanes_.begin(), lanes_.end(), leads));
          CompressGroups(widths, lanes_, n, 1, leads);
        }
        continue;
      }
    }

    if (CompressGroups(widths, lanes_, busy, count, [](const Lane& l) { return l.Pending(); })) {
      return;
    }
  }
}

std::uint64_t LaneSet::Size(std::size_t lane) const { return At(lane).length; }

Digest LaneSet::Take(std::size_t lane) {
  if (const LaneStatus s = Status(lane); s != LaneStatus::Done) OutOfTurn("Take", lane, s);
  Lane& l = lanes_[lane];
  l.active = false;
  return detail::DigestFromState(l.state);
}

void LaneSet::Drop(std::size_t lane) {
  At(lane);
  Lane& l = lanes_[lane];
  l.active = false;
  l.first = l.last = 0;
}

std::vector<Digest> DigestMany(std::span<const std::span<const std::uint8_t>> messages,
                               Kernel kernel) {
  std::vector<Digest> digests(messages.size());
  LaneSet set(0, kernel);
  std::vector<std::size_t> message_of(set.Lanes());
  std::size_t next = 0;
  for (std::size_t done = 0; done < messages.size();) {
    for (std::size_t lane = 0; lane < set.Lanes(); ++lane) {
      if (set.Status(lane) == LaneStatus::Done) {
        digests[message_of[lane]] = set.Take(lane);
        ++done;
      }
      if (set.Status(lane) == LaneStatus::Idle && next < messages.size()) {
        message_of[lane] = next;
        set.Start(lane);
        set.Feed(lane, messages[next++]);
        set.End(lane);
      }
    }
    set.Run();
  }
  return digests;
}

}  // namespace md5digest
