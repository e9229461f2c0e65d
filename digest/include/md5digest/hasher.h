// md5digest: byte-oriented MD5 without the MD5 class's limits (any length below 2^64 bits,
// any number of bytes per call), for C++ programs and the command-line tool; many messages at
// once are <md5digest/lanes.h>.
#ifndef MD5DIGEST_HASHER_H
#define MD5DIGEST_HASHER_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "md5digest/error.h"
#include "md5digest/file_name.h"

namespace md5digest {

class FileReader;  // md5digest/file_reader.h

// The sixteen digest bytes of RFC 1321, in order.
using Digest = std::array<std::uint8_t, 16>;

enum class HexCase { Upper, Lower };

// Two hexadecimal digits per digest byte: 32 characters.
std::string ToHex(const Digest& digest, HexCase letters = HexCase::Upper);

// A running MD5 computation. Copy it to fork a computation; Finish() does not end it.
class Hasher {
 public:
  Hasher() noexcept;

  Hasher& Update(std::span<const std::uint8_t> bytes) noexcept;
  Hasher& Update(std::string_view bytes) noexcept;

  // The digest of every byte given so far.
  Digest Finish() const noexcept;

  // Starts a new message.
  void Reset() noexcept;

  // Bytes given since construction or Reset().
  std::uint64_t Size() const noexcept { return length_; }

 private:
  std::array<std::uint32_t, 4> state_;
  std::uint64_t length_ = 0;
  std::array<std::uint8_t, 64> buffer_{};
};

Digest DigestBytes(std::span<const std::uint8_t> bytes) noexcept;
Digest DigestBytes(std::string_view bytes) noexcept;

// Told the size of each chunk as it is read, for progress reports.
using ReadObserver = std::function<void(std::size_t bytes)>;

// The digest of a file's bytes, read in large chunks (as FileReader reads) on a thread of its
// own, ahead of the hashing, once the file is longer than one chunk and the process may run on
// more than one CPU (else, or if no thread can be started, on the caller's thread); the
// observer is called on the caller's thread. size, if given, receives the number of bytes read.
// Throws Error with the platform's error code (errno), naming the file, if it cannot be opened or
// read; Error (InvalidArgument) for a null name or one holding a NUL.
Digest DigestFile(const NativeChar* name, std::uint64_t* size = nullptr,
                  const ReadObserver& observer = {});
inline Digest DigestFile(const std::filesystem::path& name, std::uint64_t* size = nullptr,
                         const ReadObserver& observer = {}) {
  return DigestFile(TerminatedName(name.native()), size, observer);
}
// The same for a file the caller opened (to look at it first: FileReader::OnDisk), read from
// where it stands to its end.
Digest DigestFile(FileReader& file, std::uint64_t* size = nullptr,
                  const ReadObserver& observer = {});

// The same for a stream opened for binary reading (standard input, say) that the caller keeps
// and closes, and does not use until this returns; name is used in error messages.
Digest DigestStream(std::FILE* stream, const NativeChar* name, std::uint64_t* size = nullptr,
                    const ReadObserver& observer = {});
inline Digest DigestStream(std::FILE* stream, const std::filesystem::path& name,
                           std::uint64_t* size = nullptr, const ReadObserver& observer = {}) {
  return DigestStream(stream, TerminatedName(name.native()), size, observer);
}

}  // namespace md5digest

#endif  // MD5DIGEST_HASHER_H
