// S3 multipart ETags: a file's parts read side by side, a chunk of each in turn, and hashed on
// the lanes together; a stream's parts one after another.
#include "md5digest/etag.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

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

// Parts one after another, from read(buffer), which returns 0 at the end. An object smaller
// than a part is uploaded whole: its one part's digest is its own.
template <typename Read>
MultipartDigest Sequential(std::uint64_t part_size, const ReadObserver& observer,
                           const Read& read) {
  MultipartDigest r;
  r.part_size = part_size;
  std::vector<std::uint8_t> buffer(detail::kReadChunk);
  Hasher part;
  for (std::size_t n; (n = read(std::span(buffer))) != 0;) {
    if (observer) observer(n);
    r.size += n;
    for (std::span<const std::uint8_t> bytes(buffer.data(), n); !bytes.empty();) {
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), part_size - part.Size()));
      part.Update(bytes.first(take));
      bytes = bytes.subspan(take);
      if (part.Size() == part_size) {
        if (r.parts.size() == kETagMaxParts) {
          throw Error(Errc::Overflow,
                      "more than 10,000 parts of " + std::to_string(part_size) + " bytes");
        }
        r.parts.push_back(part.Finish());
        part.Reset();
      }
    }
  }
  if (r.size < part_size) {
    r.digest = part.Finish();
    return r;
  }
  if (part.Size() != 0) r.parts.push_back(part.Finish());
  JoinParts(r);
  return r;
}

// The order parts are read and hashed in: the parts in groups, one a lane, each group in
// rounds, and each round a piece of every part of the group, read side by side into one of
// the read-ahead's chunks (whole blocks each, so that no lane keeps a tail between rounds).
class Rounds {
 public:
  struct Piece {
    std::size_t part = 0;
    std::uint64_t offset = 0;  // in the file
    std::size_t size = 0;      // 0: the lane has nothing in this round
    bool last = false;         // the part's last piece
  };

  Rounds(std::uint64_t size, std::uint64_t part_size, std::size_t lanes)
      : size_(size),
        part_size_(part_size),
        lanes_(lanes),
        piece_(detail::kAheadChunk / lanes / 64 * 64),
        parts_(static_cast<std::size_t>(PartCount(size, part_size))) {}

  std::size_t Parts() const noexcept { return parts_; }
  std::size_t PieceCapacity() const noexcept { return piece_; }

  // The pieces of the next round, one a lane; false when every part is done.
  bool Next(std::vector<Piece>& pieces) {
    const std::size_t first = group_ * lanes_;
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
  std::size_t lanes_, piece_, parts_;
  std::size_t group_ = 0;
  std::uint64_t round_ = 0;
};

// The reading runs a chunk ahead of the hashing on a thread of its own (as DigestFile's does):
// the copy from the file's pages then costs no time beside the lanes' hashing.
MultipartDigest SideBySide(FileReader& file, std::uint64_t size, std::uint64_t part_size,
                           const ReadObserver& observer) {
  MultipartDigest r;
  r.size = size;
  r.part_size = part_size;
  LaneSet set;
  Rounds reading(size, part_size, set.Lanes()), hashing = reading;
  r.parts.resize(reading.Parts());
  std::vector<Rounds::Piece> read_pieces, pieces;
  const std::size_t capacity = reading.PieceCapacity();
  const auto fill = [&](std::span<std::uint8_t> chunk) -> std::size_t {
    if (!reading.Next(read_pieces)) return 0;
    for (std::size_t lane = 0; lane < read_pieces.size(); ++lane) {
      const Rounds::Piece& p = read_pieces[lane];
      if (p.size == 0) continue;
      if (file.ReadAt(p.offset, chunk.subspan(lane * capacity, p.size)) != p.size) {
        // The parts were laid out for the size the file had when opened.
        throw Error(std::error_code(EIO, std::generic_category()),
                    "the file shrank while it was read");
      }
    }
    return chunk.size();
  };
  const auto absorb = [&](std::span<const std::uint8_t> chunk) {
    if (chunk.empty() || !hashing.Next(pieces)) return;
    for (std::size_t lane = 0; lane < pieces.size(); ++lane) {
      const Rounds::Piece& p = pieces[lane];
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
  detail::ReadAhead(fill, absorb);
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

MultipartDigest DigestParts(const NativeChar* name, std::uint64_t part_size,
                            const ReadObserver& observer) {
  CheckPartSize(part_size);
  FileReader file(name);
  const std::uint64_t size = file.OpenedSize();
  // An object smaller than a part is uploaded whole; one of no known size is read as it comes.
  if (size < part_size) {
    return Sequential(part_size, observer,
                      [&](std::span<std::uint8_t> b) { return file.ReadFull(b); });
  }
  return SideBySide(file, size, ETagPartSize(size, part_size), observer);
}

MultipartDigest DigestPartsOfStream(std::FILE* stream, const NativeChar* name,
                                    std::uint64_t part_size, const ReadObserver& observer) {
  CheckPartSize(part_size);
  if (!stream || !name) throw Error(Errc::InvalidArgument, "DigestPartsOfStream: no stream");
  return Sequential(part_size, observer,
                    [&](std::span<std::uint8_t> b) { return detail::ReadFull(stream, b, name); });
}

}  // namespace md5digest
