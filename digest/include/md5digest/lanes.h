// md5digest: many messages at once. One message is hashed at the speed of its dependency chain;
// several independent ones can share the vector registers, one message a 32-bit lane, and are
// hashed in lockstep several times as fast (up to 32 at once with AVX-512, 24 with AVX2, 16
// with either on 32-bit x86; 8 with SSE2; chosen at run time from the CPU; one at a time on
// the scalar function elsewhere).
#ifndef MD5DIGEST_LANES_H
#define MD5DIGEST_LANES_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "md5digest/digest.h"
#include "md5digest/error.h"

namespace md5digest {

// The digest of each message, in order.
std::vector<Digest> DigestMany(std::span<const std::span<const std::uint8_t>> messages);

namespace detail {
struct Lane;
struct LaneSetAccess;  // the library's own: which block functions a set runs
}  // namespace detail

// Lanes, each hashing one message at a time from bytes its owner hands over piece by piece, all
// compressed together. Made for a worker that keeps several files in flight: it reads each
// file in chunks into that lane's own buffer and, when a file ends, starts the next on the
// lane that is free. examples/lanes.cpp is that loop.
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
  // lanes == 0: the width of the fastest kernel this CPU runs (AVX-512: 32 on x86-64; AVX2:
  // 24; either 16 on 32-bit x86; SSE2: 8; else 1). Any other number works on any kernel: Run
  // compresses the busy lanes in groups as wide as it has.
  explicit LaneSet(std::size_t lanes = 0);
  LaneSet(LaneSet&&) noexcept;
  LaneSet& operator=(LaneSet&&) noexcept;
  ~LaneSet();

  std::size_t Lanes() const noexcept;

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
  friend struct detail::LaneSetAccess;
  const detail::Lane& At(std::size_t lane) const;

  std::vector<detail::Lane> lanes_;
  // The block functions the lanes run, the fastest this CPU has unless the library's tests
  // and benchmarks chose one.
  std::uint8_t kernel_ = 0;
};

}  // namespace md5digest

#endif  // MD5DIGEST_LANES_H
