#include "schedule/file_lanes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include <md5digest/file_digest.h>

#include "base/paths.h"
#include "input/etag_input.h"
#include "input/read_input.h"
#include "lane_chunk.h"
#include "page_buffer.h"

namespace md5tool {

namespace {

// Each lane's read buffer, the same for every worker (they have the same lane count): sized
// from the L2 of the CPU the tool runs on and the lane count (md5digest::detail::LaneChunk),
// weighing the cost of a read against that of lanes whose chunks the L2 no longer holds.
// The ring's first request for a file reads all but a page of it, then that page (kMore)
// from where the first read stopped: a file that ends within the chunk less a page has
// its end confirmed in the same batch as its open, with no memory more for the threaded path's
// lanes. Buffers a chunk apart would all map to the same cache sets; a few lines more (kSkew)
// keep the lanes' blocks, read together, from evicting each other.
constexpr std::size_t kMore = 4096;
constexpr std::size_t kSkew = 5 * 64;

// Descriptors come from the budget a batch at a time and go back when twice that many are spare
// or the worker is to wait: a shared atomic operation for some files rather than two a file,
// which eight workers contended for. Kept by the "20,000 files x 4 KiB, -r" case of
// bench/many_files.sh at -j8 against -j1.
constexpr std::size_t kDescriptorBatch = 8;

// The lanes' buffers, not zeroed: a worker's are half a MiB or more, which the thread that makes
// the workers one by one took a few milliseconds to write before the walk began, and a small
// file touches a page of its lane's chunk, not all of it. Kept by bench/many_files.sh's
// "20,000 files x 4 KiB, -r" at -j8 against -j1.
std::uint8_t* BuffersFor(std::size_t lanes, std::size_t chunk) {
  return md5digest::detail::NewPageBuffer(lanes * (chunk + kSkew)).release();
}

}  // namespace

void FileLanes::BuffersDelete::operator()(std::uint8_t* p) const noexcept {
  md5digest::detail::PageBufferDelete()(p);
}

std::uint8_t* FileLanes::Buffer(std::size_t lane) const noexcept {
  return buffers_.get() + lane * (chunk_ + kSkew);
}

FileLanes::FileLanes(std::atomic<std::uint64_t>& bytes_done, DescriptorBudget& descriptors)
    : files_(set_.Lanes()),
      chunk_(md5digest::detail::LaneChunk(set_.Lanes())),
      buffers_(BuffersFor(set_.Lanes(), chunk_)),
      completed_([this](std::uint32_t owner, LaneRing::Kind kind, int result) {
        Completed(owner, kind, result);
      }),
      bytes_(bytes_done),
      descriptors_(descriptors) {}

// The ring's own descriptor is not the budget's: one held for the whole run would count
// against the files a shortage of descriptors leaves (DescriptorBudget::Short), which the
// thread might then wait for; the budget's reserve holds it, and where it does not, the ring
// cannot be made and the lanes read without it.
void FileLanes::StartRing() {
  if (ring_) return;
  // Twice the lanes' slots: a lane opens its next file while its last one's close is on its
  // way.
  const std::size_t slots = 2 * files_.size();
  try {
    ring_ = LaneRing::Make(slots, files_.size());
    free_slots_.reserve(slots);
  } catch (const std::bad_alloc&) {
    ring_.reset();
  }
  if (!ring_) return;
  for (std::size_t slot = slots; slot-- > 0;)
    free_slots_.push_back(static_cast<std::uint32_t>(slot));
}

void FileLanes::StopRing() noexcept {
  if (!ring_) return;
  ring_.reset();  // closes its files
  for (File& f : files_) {
    f.slot = -1;
    f.pending = 0;
    f.chained = false;
  }
  free_slots_.clear();
  for (; ring_descriptors_ != 0; --ring_descriptors_) GiveDescriptor();
}

std::optional<std::size_t> FileLanes::Open(const std::string& name, bool sized) {
  std::size_t lane = 0;
  while (files_[lane].hashing || files_[lane].finished) ++lane;
  File& f = files_[lane];
  f.deferred = false;
  std::error_code error;
  const auto path = PathFromName(name, error);  // an error: a name no path can have
  if (!error) {
    if (!TakeDescriptor()) return std::nullopt;
    if (!sized && !ring_tried_) {  // made when first needed: a short run may never need it
      ring_tried_ = true;
      StartRing();
    }
    // A name that cannot be copied for the ring (no memory) is opened as the threaded path
    // opens it, whose failure is the file's own.
#ifdef _WIN32
    const bool ringed = false;  // no ring on Windows: the threaded path opens every file
#else
    const bool ringed = ring_ && !sized && !free_slots_.empty() && Keep(f.path, path.native());
#endif
    if (ringed) {
      f.slot = static_cast<int>(free_slots_.back());
      free_slots_.pop_back();
      ++ring_descriptors_;
      ++used_;
      set_.Start(lane);
      f.hashing = true;
      Request(lane);
      return lane;
    }
    try {
      f.reader.emplace(path);
      ++used_;
      set_.Start(lane);
      f.hashing = true;
      return lane;
    } catch (...) {
      error = InputError();
    }
    if (!OutOfDescriptors(error)) {
      GiveDescriptor();
    } else {
      GiveSpareDescriptors();  // before the budget takes the limit as what is held
      if (descriptors_.Short()) return std::nullopt;
    }
  }
  ++used_;
  f.finished = true;
  f.outcome = Outcome::Failure(error);
  return lane;
}

bool FileLanes::Keep(std::string& kept, const std::string& name) noexcept {
  try {
    kept = name;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The linked open and first reads of the lane's file.
void FileLanes::Request(std::size_t lane) {
  File& f = files_[lane];
  std::uint8_t* buffer = Buffer(lane);
  const std::size_t first = chunk_ - kMore;
  f.offset = 0;
  f.have = 0;
  f.at_end = false;
  f.error = {};
  f.pending = 3;
  f.chained = true;
  ++asked_;
  ring_->OpenAndRead(static_cast<std::uint32_t>(lane), static_cast<std::uint32_t>(f.slot),
                     f.path.c_str(), buffer, first, buffer + first, kMore);
}

namespace {

// Errors after which the request is made again: it did not run, or was told to try later.
bool Retried(int result) { return result == -EINTR || result == -EAGAIN || result == -ECANCELED; }

std::error_code ErrorOf(int result) { return {-result, std::generic_category()}; }

}  // namespace

// A completion: only noted here, and acted on by the lane's Supply, outside the ring's calls.
void FileLanes::Completed(std::uint32_t owner, LaneRing::Kind kind, int result) {
  if (kind == LaneRing::Kind::Close) {
    free_slots_.push_back(owner);
    --ring_descriptors_;
    return GiveDescriptor();
  }
  File& f = files_[owner];
  --f.pending;
  ++reaped_;
  switch (kind) {
    case LaneRing::Kind::Open:
      f.opened = result;
      break;
    case LaneRing::Kind::FirstRead:
      f.first = result;
      break;
    case LaneRing::Kind::NextRead:
      f.next = result;
      break;
    default:  // Read
      if (result > 0) {
        f.have = static_cast<std::size_t>(result);
        f.offset += f.have;
      } else if (result == 0) {
        f.at_end = true;
      } else if (!Retried(result)) {
        f.error = ErrorOf(result);
      }
      break;
  }
}

// What the linked requests gave; false when the lane is done with (its file failed, or is to
// be opened again), true when it goes on with what is in its buffer.
bool FileLanes::Chained(std::size_t lane) {
  File& f = files_[lane];
  f.chained = false;
  if (f.opened < 0) {
    if (Retried(f.opened)) {
      Request(lane);
      return false;
    }
    // No file in the slot: it is free at once.
    free_slots_.push_back(static_cast<std::uint32_t>(f.slot));
    f.slot = -1;
    --ring_descriptors_;
    const std::error_code error = ErrorOf(f.opened);
    if (!OutOfDescriptors(error)) {
      GiveDescriptor();
    } else {
      GiveSpareDescriptors();  // before the budget takes the limit as what is held
      if (descriptors_.Short()) {
        Release(lane, Outcome());
        f.deferred = true;
        return false;
      }
    }
    Release(lane, Outcome::Failure(error));
    return false;
  }
  if (f.first < 0) {
    if (!Retried(f.first)) f.error = ErrorOf(f.first);
    return true;  // read again from the start, or fail
  }
  if (f.first == 0) {
    f.at_end = true;
    return true;
  }
  f.have = static_cast<std::size_t>(f.first);
  if (f.next > 0) {
    // From where the first read stopped: after it in the buffer when it was cut short.
    const auto next = static_cast<std::size_t>(f.next);
    std::uint8_t* buffer = Buffer(lane);
    const std::size_t first = chunk_ - kMore;
    if (f.have < first) std::memmove(buffer + f.have, buffer + first, next);
    f.have += next;
  } else if (f.next == 0) {
    f.at_end = true;
  } else if (!Retried(f.next)) {
    f.error = ErrorOf(f.next);
  }
  f.offset = f.have;
  return true;
}

// A ring lane that asks for input and has no request running: its bytes, its end, its
// failure, or a read for more.
void FileLanes::Supply(std::size_t lane) {
  File& f = files_[lane];
  if (f.chained && !Chained(lane)) return;
  if (f.error) return Release(lane, Outcome::Failure(f.error));
  std::uint8_t* buffer = Buffer(lane);
  if (f.have != 0) {
    Count(f.have);
    set_.Feed(lane, std::span<const std::uint8_t>(buffer, f.have));
    f.have = 0;
    if (!f.at_end) return;  // more once the lane has hashed these
  }
  if (f.at_end) {
    CloseFile(f);
    return set_.End(lane);
  }
  f.pending = 1;
  ++asked_;
  ring_->Read(static_cast<std::uint32_t>(lane), static_cast<std::uint32_t>(f.slot), buffer, chunk_,
              f.offset);
}

bool FileLanes::Reap(bool wait) {
  reaped_ = 0;
  asked_ = 0;
  ring_->Complete(wait, completed_);
  return reaped_ != 0;
}

// Whether every lane in use waits for the ring: nothing to hash or decide until it completes.
bool FileLanes::AllWaiting() const noexcept {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const File& f = files_[i];
    if ((f.hashing && f.pending == 0) || f.finished) return false;
  }
  return true;
}

std::uint64_t FileLanes::OpenedSize(std::size_t lane) const {
  const File& f = files_[lane];
  return f.reader ? f.reader->OpenedSize() : 0;
}

void FileLanes::Close(std::size_t lane) {
  Release(lane, std::nullopt);
  --used_;
}

Outcome FileLanes::ReadAlone(std::size_t lane, const InputTask& task, unsigned threads) {
  File& f = files_[lane];
  Outcome outcome;
  {
    md5digest::FileReader file = std::move(*f.reader);
    f.reader.reset();
    if (f.hashing) set_.Drop(lane);
    f.hashing = false;
    --used_;
    ReportBytes();
    const md5digest::ReadObserver observe = [this](std::size_t n) {
      bytes_.fetch_add(n, std::memory_order_relaxed);
    };
    if (MayHaveParts(task, true, file.OpenedSize())) {
      outcome = ETagOf(file, task, threads, observe);
    } else {
      try {
        std::uint64_t size = 0;
        const md5digest::Digest sum = md5digest::DigestFile(file, &size, observe);
        outcome = NoPartsChecked(task, Outcome::Success(sum, size));
      } catch (...) {
        outcome = Outcome::Failure(InputError());
      }
    }
  }  // closed: its descriptor goes back
  GiveDescriptor();
  return outcome;
}

Outcome FileLanes::Take(std::size_t lane) {
  File& f = files_[lane];
  f.finished = false;
  --used_;
  return std::move(f.outcome);
}

void FileLanes::Step(const std::function<bool()>& yield) {
  std::size_t runs_since_finished = 0;
  for (;;) {
    std::size_t finished = 0;
    std::size_t busy = 0;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      File& f = files_[i];
      if (f.hashing && f.pending == 0) {
        switch (set_.Status(i)) {
          case md5digest::LaneStatus::Done: {
            const std::uint64_t size = set_.Size(i);
            f.hashing = false;
            Release(i, Outcome::Success(set_.Take(i), size));
            break;
          }
          case md5digest::LaneStatus::Input:
            if (f.slot >= 0) {
              Supply(i);
            } else {
              Fill(i);
            }
            break;
          case md5digest::LaneStatus::Busy:
            ++busy;
            break;
          default:
            break;
        }
      }
      finished += f.finished ? 1 : 0;
    }
    if (used_ == 0 || (finished != 0 && !HoldFinished(finished, busy, runs_since_finished++))) {
      return ReportBytes();
    }
    if (ring_ && ring_->InFlight() != 0) {
      // The requests made go out now; the thread waits for them only with nothing else to do.
      // Lanes whose bytes came are fed before the others are run on: the lanes run together.
      // A close alone waits for them: it holds the lane up in nothing.
      const bool wait = AllWaiting();
      if ((wait || asked_ != 0) && Reap(wait)) continue;
    }
    set_.Run();
    // Lanes fill up as files are queued, not only as others end: a worker that started with
    // one file of many megabytes would otherwise hash it alone.
    if (!Full() && yield()) return ReportBytes();
  }
}

// With a ring, the lanes that finish are held while others hash, until half of them have (the
// worker takes tasks for that many at once), so that their next files' opens go to the kernel
// in one batch, not one or two a call; but no longer than a few rounds of the lanes (the
// results go out about as soon as they are known) nor with no lane left to hash. Kept by the
// 100,000-file -r case of bench/io_uring.sh (a system call for three files before; a quarter
// of the lanes took 1.03-1.04 of half's time).
bool FileLanes::HoldFinished(std::size_t finished, std::size_t busy, std::size_t runs) const {
  constexpr std::size_t kRuns = 16;
  return ring_ && busy != 0 && runs < kRuns && finished < std::max<std::size_t>(Lanes() / 2, 1);
}

// The lane's next chunk, read to the end of the chunk or of the file, so that a file that
// fits is fed and ended at once.
void FileLanes::Fill(std::size_t lane) {
  File& f = files_[lane];
  const std::span buffer(Buffer(lane), chunk_);
  std::size_t got = 0;
  try {
    got = f.reader->ReadFull(buffer);
  } catch (...) {
    return Release(lane, Outcome::Failure(InputError()));
  }
  if (got != 0) {
    Count(got);
    set_.Feed(lane, buffer.first(got));
  }
  if (got < buffer.size()) {
    CloseFile(f);
    set_.End(lane);
  }
}

void FileLanes::CloseFile(File& file) noexcept {
  if (file.slot >= 0) {
    // Its descriptor goes back when the close completes; the ring's calls in this noexcept
    // function throw only std::system_error for a ring that failed as a whole.
    try {
      ring_->Close(static_cast<std::uint32_t>(file.slot));
    } catch (...) {
    }
    file.slot = -1;
    file.pending = 0;
    file.chained = false;
    return;
  }
  if (!file.reader) return;
  file.reader.reset();
  GiveDescriptor();
}

bool FileLanes::TakeDescriptor() noexcept {
  if (spare_descriptors_ == 0) spare_descriptors_ = descriptors_.TryTake(kDescriptorBatch);
  if (spare_descriptors_ == 0) return false;
  --spare_descriptors_;
  return true;
}

void FileLanes::GiveDescriptor() noexcept {
  if (++spare_descriptors_ <= 2 * kDescriptorBatch) return;
  descriptors_.Give(spare_descriptors_ - kDescriptorBatch);
  spare_descriptors_ = kDescriptorBatch;
}

void FileLanes::GiveSpareDescriptors() noexcept {
  // The ring's closes made so far complete first, their descriptors with the spares.
  if (ring_ && ring_->InFlight() != 0) {
    try {
      Reap(false);
    } catch (...) {
    }
  }
  if (spare_descriptors_ == 0) return;
  descriptors_.Give(spare_descriptors_);
  spare_descriptors_ = 0;
}

// The bytes read go to the shared count once a round of the lanes, or each MiB within one (the
// progress line reads it), rather than at each chunk: the same contention as the descriptors.
void FileLanes::Count(std::size_t bytes) noexcept {
  unreported_ += bytes;
  if (unreported_ >= (1u << 20)) ReportBytes();
}

void FileLanes::ReportBytes() noexcept {
  if (unreported_ == 0) return;
  bytes_.fetch_add(unreported_, std::memory_order_relaxed);
  unreported_ = 0;
}

FileLanes::~FileLanes() {
  StopRing();
  for (File& f : files_) CloseFile(f);
  ReportBytes();
  GiveSpareDescriptors();
}

void FileLanes::Release(std::size_t lane, std::optional<Outcome> outcome) {
  File& f = files_[lane];
  CloseFile(f);
  if (f.hashing) set_.Drop(lane);
  f.hashing = false;
  if (outcome) {
    f.finished = true;
    f.outcome = std::move(*outcome);
  }
}

}  // namespace md5tool
