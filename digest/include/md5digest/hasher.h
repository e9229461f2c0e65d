// md5digest: byte-oriented MD5 without the MD5 class's limits (any length below 2^64 bits,
// any number of bytes per call), for C++ programs and the command-line tool.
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
#include <vector>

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

// Many messages at once. One message is hashed at the speed of its dependency chain; several
// independent ones can share the vector registers, one message a 32-bit lane, and are hashed
// in lockstep several times as fast (16 at once with AVX2, 8 with SSE2).

// The block functions for several lanes at once. Auto is the fastest this CPU runs: Avx2, else
// Sse2, else Scalar (one message at a time: the reference, on every CPU).
enum class Kernel { Auto, Scalar, Sse2, Avx2 };

// Whether this build and this CPU can run kernel; Auto and Scalar always can.
bool KernelAvailable(Kernel kernel) noexcept;

// The digest of each message, in order. Throws Error (InvalidArgument) if kernel cannot run
// here.
std::vector<Digest> DigestMany(std::span<const std::span<const std::uint8_t>> messages,
                               Kernel kernel = Kernel::Auto);

namespace detail {
struct Lane;
}

// Lanes, each hashing one message at a time from bytes its owner hands over piece by piece, all
// compressed together. Made for a worker that keeps several files in flight: it reads each
// file in chunks into that lane's own buffer and, when a file ends, starts the next on the
// lane that is free:
//
//   LaneSet set;                                   // set.Lanes() lanes: 16 with AVX2
//   for (;;) {
//     for (std::size_t i = 0; i < set.Lanes(); ++i) {
//       switch (set.Status(i)) {
//         case LaneStatus::Done:  report(file[i], set.Take(i)); [[fallthrough]];
//         case LaneStatus::Idle:  if (!open_next(i)) continue; set.Start(i); [[fallthrough]];
//         case LaneStatus::Input: if (n = read(file[i], buffer[i])) set.Feed(i, {buffer[i], n});
//                                 else set.End(i);
//         case LaneStatus::Busy:  break;
//       }
//     }
//     if (all lanes idle) break;
//     set.Run();
//   }
//
// Bytes handed to Feed are read where they are (only those that do not fill a block are
// copied): they must stay valid and unchanged until the lane asks for input again, or is
// dropped. Any number of bytes a call, any number of calls a message. Calls out of turn (Feed
// on a lane that is not asking for input, say) throw Error (InvalidArgument), a lane number
// out of range Error (IndexOutOfRange).
enum class LaneStatus {
  Idle,   // no message: Start one
  Input,  // asks for the message's next bytes (Feed) or its end (End)
  Busy,   // has blocks that Run compresses
  Done,   // the digest is ready: Take it
};

class LaneSet {
 public:
  // lanes == 0: the kernel's own width (16 for Avx2, 8 for Sse2, 1 for Scalar). Any other
  // number works on any kernel: Run compresses the busy lanes in groups as wide as it has.
  // Throws Error (InvalidArgument) if kernel cannot run here.
  explicit LaneSet(std::size_t lanes = 0, Kernel kernel = Kernel::Auto);
  LaneSet(LaneSet&&) noexcept;
  LaneSet& operator=(LaneSet&&) noexcept;
  ~LaneSet();

  std::size_t Lanes() const noexcept;
  // The kernel in use: Auto resolved to the one chosen.
  Kernel UsedKernel() const noexcept { return kernel_; }

  LaneStatus Status(std::size_t lane) const;

  // Starts a new message on an idle lane; it then asks for input.
  void Start(std::size_t lane);
  // The next bytes of the lane's message; the lane must be asking for input.
  void Feed(std::size_t lane, std::span<const std::uint8_t> bytes);
  // The message ends after the bytes fed so far; the lane must be asking for input or busy.
  void End(std::size_t lane);

  // Compresses the busy lanes' blocks in lockstep until some lane asks for input or has its
  // digest; returns at once if no lane is busy.
  void Run();

  // Bytes fed to the lane's message so far.
  std::uint64_t Size(std::size_t lane) const;
  // The digest of a lane that is done; the lane becomes idle.
  Digest Take(std::size_t lane);
  // Abandons the lane's message, in whatever state (after a read error, say); the lane becomes
  // idle and no longer reads the bytes fed.
  void Drop(std::size_t lane);

 private:
  const detail::Lane& At(std::size_t lane) const;

  std::vector<detail::Lane> lanes_;
  Kernel kernel_;
};

}  // namespace md5digest

#endif  // MD5DIGEST_HASHER_H
