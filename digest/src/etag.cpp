// S3 multipart ETags: a file's parts read side by side, a chunk of each in turn, and hashed on
// the lanes together; a stream's parts one after another.
#include "md5digest/etag.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "file_io.h"
#include "md5digest/error.h"
#include "md5digest/file_reader.h"
#include "md5digest/lanes.h"
#include "read_ahead.h"

namespace md5digest {

namespace {

// Parts of part_size bytes that size bytes need; no sum that could wrap for a huge part size.
std::uint64_t PartCount(std::uint64_t size, std::uint64_t part_size) {
  return size / part_size + (size % part_size != 0 ? 1 : 0);
}

void CheckPartSize(std::uint64_t part_size) {
  if (part_size == 0) throw Error(Errc::InvalidArgument, "the ETag part size is 0");
}

void JoinParts(MultipartDigest& r) {
  std::vector<std::uint8_t> joined;
  joined.reserve(16 * r.parts.size());
  for (const Digest& d : r.parts) joined.insert(joined.end(), d.begin(), d.end());
  r.digest = DigestBytes(joined);
}

// A size as the messages give it: in GiB, MiB or KiB where whole, else in bytes.
std::string SizeWords(std::uint64_t bytes) {
  for (const auto& [shift, unit] : {std::pair{30, " GiB"}, {20, " MiB"}, {10, " KiB"}}) {
    if (bytes != 0 && bytes % (std::uint64_t{1} << shift) == 0)
      return std::to_string(bytes >> shift) + unit;
  }
  return std::to_string(bytes) + " bytes";
}

// Parts one after another, from read(buffer), which returns 0 at the end. An object smaller
// than the threshold is uploaded whole: its digest is its own. One of more than kETagMaxParts
// parts is read on to its end, uncounted but for its size, to say what part size fits it.
template <typename Read>
MultipartDigest DigestPartsInTurn(std::uint64_t part_size, std::uint64_t threshold,
                                  const ReadObserver& observer, const Read& read) {
  MultipartDigest r;
  r.part_size = part_size;
  std::vector<std::uint8_t> buffer(detail::kReadChunk);
  Hasher whole;  // until threshold bytes are read
  Hasher part;
  bool too_many = false;
  for (std::size_t n; (n = read(std::span(buffer))) != 0;) {
    if (observer) observer(n);
    r.size += n;
    if (too_many) continue;
    if (r.size - n < threshold) whole.Update(std::span(buffer).first(n));
    for (std::span<const std::uint8_t> bytes(buffer.data(), n); !bytes.empty();) {
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), part_size - part.Size()));
      part.Update(bytes.first(take));
      bytes = bytes.subspan(take);
      if (part.Size() == part_size) {
        r.parts.push_back(part.Finish());
        part.Reset();
      }
    }
    too_many = r.parts.size() + (part.Size() != 0 ? 1 : 0) > kETagMaxParts;
  }
  if (too_many) {
    throw PartsError(Errc::Overflow, "more than 10,000 parts of " + SizeWords(part_size) +
                                         ": its " + std::to_string(r.size) +
                                         " bytes fit parts of " +
                                         SizeWords(ETagPartSize(r.size, part_size)));
  }
  if (r.size < threshold) {
    r.parts.clear();
    r.digest = whole.Finish();
    return r;
  }
  if (part.Size() != 0) r.parts.push_back(part.Finish());
  JoinParts(r);
  return r;
}

// The order parts are read and hashed in: the parts in groups, one a lane, each group in
// rounds, and each round a piece of every part of the group, read side by side into one of
// the read-ahead's chunks (whole blocks each, so that no lane keeps a tail between rounds).
class LaneRounds {
 public:
  struct Piece {
    std::size_t part = 0;
    std::uint64_t offset = 0;  // in the file
    std::size_t size = 0;      // 0: the lane has nothing in this round
    bool last = false;         // the part's last piece
  };

  // The parts from first up to end.
  LaneRounds(std::uint64_t size, std::uint64_t part_size, std::size_t lanes, std::size_t first,
             std::size_t end)
      : size_(size),
        part_size_(part_size),
        lanes_(lanes),
        piece_(detail::kAheadChunk / lanes / 64 * 64),
        first_(first),
        parts_(end) {}

  std::size_t PieceCapacity() const noexcept { return piece_; }

  // The pieces of the next round, one a lane; false when every part is done.
  bool Next(std::vector<Piece>& pieces) {
    const std::size_t first = first_ + group_ * lanes_;
    if (first >= parts_) return false;
    const std::uint64_t start = round_ * piece_;
    pieces.assign(lanes_, {});
    bool more = false;
    for (std::size_t lane = 0; lane < lanes_ && first + lane < parts_; ++lane) {
      const std::size_t part = first + lane;
      const std::uint64_t begin = part * part_size_;
      const std::uint64_t length = std::min(part_size_, size_ - begin);
      if (start >= length) continue;
      Piece& p = pieces[lane];
      p.part = part;
      p.offset = begin + start;
      p.size = static_cast<std::size_t>(std::min<std::uint64_t>(piece_, length - start));
      p.last = start + p.size == length;
      more |= !p.last;
    }
    if (more) {
      ++round_;
    } else {
      ++group_;
      round_ = 0;
    }
    return true;
  }

 private:
  std::uint64_t size_, part_size_;
  std::size_t lanes_, piece_, first_, parts_;
  std::size_t group_ = 0;
  std::uint64_t round_ = 0;
};

// The parts from first up to end into r.parts. With ahead, the reading runs a chunk ahead of
// the hashing on a thread of its own (as DigestFile's does): the copy from the file's pages
// then costs no time beside the lanes' hashing. Without, each chunk is read then hashed, on a
// thread of several that share the file.
void HashGroupsOnLanes(FileReader& file, MultipartDigest& r, std::size_t first, std::size_t end,
                       bool ahead, const ReadObserver& observer) {
  LaneSet set;
  LaneRounds reading(r.size, r.part_size, set.Lanes(), first, end), hashing = reading;
  std::vector<LaneRounds::Piece> read_pieces, pieces;
  const std::size_t capacity = reading.PieceCapacity();
  const auto fill = [&](std::span<std::uint8_t> chunk) -> std::size_t {
    if (!reading.Next(read_pieces)) return 0;
    for (std::size_t lane = 0; lane < read_pieces.size(); ++lane) {
      const LaneRounds::Piece& p = read_pieces[lane];
      if (p.size == 0) continue;
      if (file.ReadAt(p.offset, chunk.subspan(lane * capacity, p.size)) != p.size) {
        // The parts were laid out for the size the file had when opened.
        throw PartsError(std::error_code(EIO, std::generic_category()),
                         "the file shrank while it was read");
      }
    }
    return chunk.size();
  };
  const auto absorb = [&](std::span<const std::uint8_t> chunk) {
    if (chunk.empty() || !hashing.Next(pieces)) return;
    for (std::size_t lane = 0; lane < pieces.size(); ++lane) {
      const LaneRounds::Piece& p = pieces[lane];
      if (p.size == 0) continue;
      if (set.Status(lane) == LaneStatus::Idle) set.Start(lane);
      set.Feed(lane, chunk.subspan(lane * capacity, p.size));
      if (p.last) set.End(lane);
      if (observer) observer(p.size);
    }
    // The chunk is read where it is: every lane is through with it before it is given back.
    for (;;) {
      bool busy = false;
      for (std::size_t lane = 0; lane < pieces.size(); ++lane) {
        const LaneStatus status = set.Status(lane);
        if (status == LaneStatus::Done) r.parts[pieces[lane].part] = set.Take(lane);
        busy |= status == LaneStatus::Busy;
      }
      if (!busy) break;
      set.Run();
    }
  };
  if (ahead) return detail::ReadAhead(fill, absorb);
  // A page-aligned buffer: the kernel copies into one off a cache line's boundary several
  // times as slowly.
  constexpr std::align_val_t kPage{4096};
  const std::unique_ptr<std::uint8_t[], void (*)(std::uint8_t*)> buffer(
      new (kPage) std::uint8_t[detail::kAheadChunk],
      [](std::uint8_t* p) { ::operator delete[](p, kPage); });
  const std::span<std::uint8_t> chunk(buffer.get(), detail::kAheadChunk);
  while (fill(chunk) != 0) absorb(chunk);
}

// The parts of a file of known size, on up to threads threads, each a run of whole groups of
// lanes; then the file is confirmed to end where it did when opened.
MultipartDigest DigestPartsOnLanes(FileReader& file, std::uint64_t size, std::uint64_t part_size,
                                   unsigned threads, const ReadObserver& observer) {
  MultipartDigest r;
  r.size = size;
  r.part_size = part_size;
  r.parts.resize(static_cast<std::size_t>(PartCount(size, part_size)));
  const std::size_t parts = r.parts.size();
  const std::size_t lanes = LaneSet().Lanes();
  // Whole groups a thread, so that no thread leaves lanes idle that another's parts would fill.
  const std::size_t groups = (parts + lanes - 1) / lanes;
  const std::size_t runs = std::clamp<std::size_t>(threads, 1, groups);
  if (runs == 1) {
    HashGroupsOnLanes(file, r, 0, parts, true, observer);
  } else {
    std::vector<std::exception_ptr> failures(runs);
    {
      std::vector<std::jthread> started;
      std::vector<std::size_t> unstarted;
      for (std::size_t run = 0; run < runs; ++run) {
        const std::size_t first = std::min(parts, groups * run / runs * lanes);
        const std::size_t end = std::min(parts, groups * (run + 1) / runs * lanes);
        const auto body = [&, run, first, end] {
          try {
            HashGroupsOnLanes(file, r, first, end, false, observer);
          } catch (...) {
            failures[run] = std::current_exception();
          }
        };
        try {
          if (run + 1 < runs) {
            started.emplace_back(body);
            continue;
          }
        } catch (const std::system_error&) {  // no thread: this one reads the run itself
        }
        body();
      }
    }
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }
  std::uint8_t more = 0;
  if (file.ReadAt(size, std::span(&more, 1)) != 0) {
    throw PartsError(std::error_code(EIO, std::generic_category()),
                     "the file grew while it was read");
  }
  JoinParts(r);
  return r;
}

}  // namespace

std::uint64_t ETagPartSize(std::uint64_t size, std::uint64_t part_size) {
  CheckPartSize(part_size);
  while (PartCount(size, part_size) > kETagMaxParts) part_size *= 2;
  return part_size;
}

std::string ETagText(const Digest& digest, std::size_t parts, HexCase letters) {
  std::string text = ToHex(digest, letters);
  if (parts != 0) {
    text += '-';
    text += std::to_string(parts);
  }
  return text;
}

std::string MultipartDigest::ETag(HexCase letters) const {
  return ETagText(digest, parts.size(), letters);
}

MultipartDigest DigestParts(FileReader& file, const PartLayout& layout,
                            const ReadObserver& observer) {
  CheckPartSize(layout.part_size);
  const std::uint64_t threshold = layout.threshold != 0 ? layout.threshold : layout.part_size;
  const std::uint64_t size = file.OpenedSize();
  // An object smaller than the threshold is uploaded whole; one of no known size beforehand
  // is read as it comes.
  if (size < threshold || size == 0 || !file.OnDisk()) {
    return DigestPartsInTurn(layout.part_size, threshold, observer,
                             [&](std::span<std::uint8_t> b) { return file.ReadFull(b); });
  }
  return DigestPartsOnLanes(file, size, ETagPartSize(size, layout.part_size), layout.threads,
                            observer);
}

MultipartDigest DigestParts(const NativeChar* name, std::uint64_t part_size,
                            const ReadObserver& observer) {
  CheckPartSize(part_size);
  FileReader file(name);
  return DigestParts(file, PartLayout{part_size, part_size, 1}, observer);
}

MultipartDigest DigestPartsOfStream(std::FILE* stream, const NativeChar* name,
                                    const PartLayout& layout, const ReadObserver& observer) {
  CheckPartSize(layout.part_size);
  if (!stream || !name) throw Error(Errc::InvalidArgument, "DigestPartsOfStream: no stream");
  return DigestPartsInTurn(
      layout.part_size, layout.threshold != 0 ? layout.threshold : layout.part_size, observer,
      [&](std::span<std::uint8_t> b) { return detail::ReadFull(stream, b, name); });
}

MultipartDigest DigestPartsOfStream(std::FILE* stream, const NativeChar* name,
                                    std::uint64_t part_size, const ReadObserver& observer) {
  return DigestPartsOfStream(stream, name, PartLayout{part_size, part_size, 1}, observer);
}

}  // namespace md5digest
