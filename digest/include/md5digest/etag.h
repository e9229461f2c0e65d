// md5digest: the ETag that Amazon S3 gives an object uploaded in parts: the MD5 of the
// concatenated 16-byte MD5s of its parts, then '-' and the number of parts. An object
// uploaded whole (one smaller than the part size) has its plain MD5 as its ETag.
#ifndef MD5DIGEST_ETAG_H
#define MD5DIGEST_ETAG_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "md5digest/error.h"
#include "md5digest/file_digest.h"
#include "md5digest/file_name.h"
#include "md5digest/file_reader.h"
#include "md5digest/hasher.h"

namespace md5digest {

// What the AWS CLI uses by default: 8 MiB parts (and files of 8 MiB or more go in parts), the
// part size doubled until an object needs at most 10,000 parts.
inline constexpr std::uint64_t kETagPartSize = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kETagMaxParts = 10000;

// The part size an object of size bytes is uploaded with: part_size, doubled until the object
// needs at most kETagMaxParts parts. Throws Error (InvalidArgument) for a part size of 0.
std::uint64_t ETagPartSize(std::uint64_t size, std::uint64_t part_size = kETagPartSize);

// An ETag's text: the digest's digits, then "-" and the number of parts; with no parts (an
// object uploaded whole, whose ETag is its MD5), the digits alone.
std::string ETagText(const Digest& digest, std::size_t parts, HexCase letters = HexCase::Upper);

// How an object is cut into parts. The library takes any part size and threshold (stores other
// than S3 have other limits; tests use small parts); S3's own limits are the caller's to apply.
struct PartLayout {
  std::uint64_t part_size = kETagPartSize;  // before doubling (see ETagPartSize)
  // Objects of fewer bytes are uploaded whole, their ETag their MD5; 0: part_size. The AWS
  // CLI's multipart_threshold, apart from its part size: with 16 MiB parts a 10 MiB file is
  // one part, "-1".
  std::uint64_t threshold = 0;
  // The threads that read and hash a file's parts, each on lanes of its own: parts are
  // independent messages. 1: the calling thread, a chunk read ahead on another. The observer
  // is then called on any of them.
  unsigned threads = 1;
};

// What the ETag functions throw, beside the file errors DigestFile throws, when the input does
// not give an ETag: a file whose size changed while its parts were read (code EIO), a stream
// of more than kETagMaxParts parts (Errc::Overflow). words() says so without the code's
// message, for callers that name the file themselves.
class PartsError : public Error {
 public:
  PartsError(std::error_code code, const std::string& words) : Error(code, words), words_(words) {}
  const std::string& words() const noexcept { return words_; }

 private:
  std::string words_;
};

struct MultipartDigest {
  std::uint64_t size = 0;       // bytes read
  std::uint64_t part_size = 0;  // as used, after doubling
  std::vector<Digest> parts;    // each part's MD5, in order; empty when uploaded whole
  Digest digest{};              // the MD5 of the parts' MD5s; of the whole object if no parts

  // The digits, then "-" and the number of parts when there are parts.
  std::string ETag(HexCase letters = HexCase::Upper) const;
};

// A file's parts and ETag for a part size (before doubling; see ETagPartSize). The parts are
// independent messages, read side by side in chunks and hashed on LaneSet's lanes together,
// so that one large file goes several times as fast as its plain MD5. A file whose size is
// not known beforehand (a FIFO) is read from start to end, with part_size as it is; more than
// kETagMaxParts parts are then a PartsError (Overflow), once the stream is read to its end to
// say what part size would fit it. The observer is told of each chunk read.
// Throws Error as DigestFile does, and Error (InvalidArgument) for a part size of 0.
MultipartDigest DigestParts(const NativeChar* name, std::uint64_t part_size = kETagPartSize,
                            const ReadObserver& observer = {});
inline MultipartDigest DigestParts(const std::filesystem::path& name,
                                   std::uint64_t part_size = kETagPartSize,
                                   const ReadObserver& observer = {}) {
  return DigestParts(TerminatedName(name.native()), part_size, observer);
}

// The same for a file the caller has opened (and keeps), with the layout's threshold and
// threads. A file of no known size beforehand (a FIFO, a device, a regular file whose size
// reads 0 as /proc's do) is read from start to end as a stream is. A file of known size is
// read to its end: one that grew or shrank meanwhile is a PartsError, never the ETag of some
// of its bytes.
MultipartDigest DigestParts(FileReader& file, const PartLayout& layout,
                            const ReadObserver& observer = {});

// The same for a stream opened for binary reading (standard input, say) that the caller keeps
// and closes: read from start to end, with part_size as it is.
MultipartDigest DigestPartsOfStream(std::FILE* stream, const NativeChar* name,
                                    std::uint64_t part_size = kETagPartSize,
                                    const ReadObserver& observer = {});
inline MultipartDigest DigestPartsOfStream(std::FILE* stream, const std::filesystem::path& name,
                                           std::uint64_t part_size = kETagPartSize,
                                           const ReadObserver& observer = {}) {
  return DigestPartsOfStream(stream, TerminatedName(name.native()), part_size, observer);
}
// With the layout's threshold (threads do not apply: a stream is read in order).
MultipartDigest DigestPartsOfStream(std::FILE* stream, const NativeChar* name,
                                    const PartLayout& layout, const ReadObserver& observer = {});
inline MultipartDigest DigestPartsOfStream(std::FILE* stream, const std::filesystem::path& name,
                                           const PartLayout& layout,
                                           const ReadObserver& observer = {}) {
  return DigestPartsOfStream(stream, TerminatedName(name.native()), layout, observer);
}

}  // namespace md5digest

#endif  // MD5DIGEST_ETAG_H
