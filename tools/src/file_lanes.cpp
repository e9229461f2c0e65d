#include "file_lanes.h"

#include <span>

#include <md5digest/file_digest.h>

#include "page_buffer.h"
#include "etag_input.h"
#include "paths.h"
#include "read_input.h"

namespace md5tool {

namespace {

// Each lane's read buffer: the memory of a worker's lanes (up to 32) stays small, and 32 KiB
// reads cost little more a byte than larger ones.
constexpr std::size_t kChunk = 32 * 1024;
// Buffers kChunk apart would all map to the same cache sets; a few lines more keep the lanes'
// blocks, read together, from evicting each other.
constexpr std::size_t kStride = kChunk + 5 * 64;

// Descriptors come from the budget a batch at a time and go back when twice that many are spare
// or the worker is to wait: a shared atomic operation for some files rather than two a file,
// which eight workers contended for. Kept by the "20,000 files x 4 KiB, -r" case of
// bench/many_files.sh at -j8 against -j1.
constexpr std::size_t kDescriptorBatch = 8;

// The lanes' buffers, not zeroed: a worker's are half a MiB or more, which the thread that makes
// the workers one by one took a few milliseconds to write before the walk began, and a small
// file touches a page of its lane's chunk, not all of it. Kept by bench/many_files.sh's
// "20,000 files x 4 KiB, -r" at -j8 against -j1.
std::uint8_t* BuffersFor(std::size_t lanes) {
  return md5digest::detail::NewPageBuffer(lanes * kStride).release();
}

}  // namespace

void FileLanes::BuffersDelete::operator()(std::uint8_t* p) const noexcept {
  md5digest::detail::PageBufferDelete()(p);
}

FileLanes::FileLanes(std::atomic<std::uint64_t>& bytes_done, DescriptorBudget& descriptors)
    : files_(set_.Lanes()),
      buffers_(BuffersFor(set_.Lanes())),
      bytes_(bytes_done),
      descriptors_(descriptors) {}

std::optional<std::size_t> FileLanes::Open(const std::string& name) {
  std::size_t lane = 0;
  while (files_[lane].hashing || files_[lane].finished) ++lane;
  File& f = files_[lane];
  std::error_code error;
  const auto path = PathFromName(name, error);  // an error: a name no path can have
  if (!error) {
    if (!TakeDescriptor()) return std::nullopt;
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
        outcome = NoPartsChecked(task, Outcome::Read(sum, size));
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
  for (;;) {
    bool any_finished = false;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      File& f = files_[i];
      if (f.hashing) {
        switch (set_.Status(i)) {
          case md5digest::LaneStatus::Done: {
            const std::uint64_t size = set_.Size(i);
            f.hashing = false;
            Release(i, Outcome::Read(set_.Take(i), size));
            break;
          }
          case md5digest::LaneStatus::Input:
            Fill(i);
            break;
          default:
            break;
        }
      }
      any_finished |= f.finished;
    }
    if (any_finished || used_ == 0) return ReportBytes();
    set_.Run();
    // Lanes fill up as files are queued, not only as others end: a worker that started with
    // one file of many megabytes would otherwise hash it alone.
    if (!Full() && yield()) return ReportBytes();
  }
}

// The lane's next chunk, read to the end of the chunk or of the file, so that a file that
// fits is fed and ended at once.
void FileLanes::Fill(std::size_t lane) {
  File& f = files_[lane];
  const std::span buffer(buffers_.get() + lane * kStride, kChunk);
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
    CloseReader(f);
    set_.End(lane);
  }
}

void FileLanes::CloseReader(File& file) noexcept {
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
  for (File& f : files_) CloseReader(f);
  ReportBytes();
  GiveSpareDescriptors();
}

void FileLanes::Release(std::size_t lane, std::optional<Outcome> outcome) {
  File& f = files_[lane];
  CloseReader(f);
  if (f.hashing) set_.Drop(lane);
  f.hashing = false;
  if (outcome) {
    f.finished = true;
    f.outcome = std::move(*outcome);
  }
}

}  // namespace md5tool
