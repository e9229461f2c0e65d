// A worker's io_uring (Linux, built with liburing): its lanes' files opened, read and closed by
// requests the kernel runs in batches, one system call for many files where the threaded path
// makes four or five a file. Files are held as direct descriptors (slots of the ring's own
// table), so that a read can be linked to the open that makes its descriptor.
//
// Made only where the kernel takes it: io_uring_setup is refused by old kernels,
// kernel.io_uring_disabled, seccomp profiles of containers and sandboxes such as gVisor, and
// then Make returns nothing and the lanes read with system calls of their own, with the same
// results. Elsewhere (other systems, a build without liburing) Make always returns nothing.
#ifndef MD5DIGEST_TOOLS_LANE_RING_H
#define MD5DIGEST_TOOLS_LANE_RING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace md5tool {

class LaneRing {
 public:
  // What a completion finishes; a request's tag is its owner's number with its kind.
  enum class Kind : std::uint8_t {
    Open,       // the open of OpenAndRead
    FirstRead,  // its first read
    NextRead,   // its second read, or nothing if the first ran to its end
    Read,       // a read of Read
    Close,      // the close of Close
  };

  // A ring with `slots` direct descriptors and room for the requests of `owners` files; nothing
  // when the kernel refuses io_uring or lacks what this needs (asked of it once a process).
  static std::unique_ptr<LaneRing> Make(std::size_t slots, std::size_t owners);
  virtual ~LaneRing() = default;

  // Linked: opens name (read only) into slot, then reads up to first_size bytes into first
  // from its start, then up to next_size into next from where the first read ended. The second
  // read runs whatever the first gave (a short read is no failure here), so that a file that
  // ends within the first read has its end confirmed in the same batch. If the open fails,
  // both reads complete with -ECANCELED.
  virtual void OpenAndRead(std::uint32_t owner, std::uint32_t slot, const char* name,
                           std::uint8_t* first, std::size_t first_size, std::uint8_t* next,
                           std::size_t next_size) = 0;
  // Reads up to size bytes of slot's file at offset into buffer.
  virtual void Read(std::uint32_t owner, std::uint32_t slot, std::uint8_t* buffer, std::size_t size,
                    std::uint64_t offset) = 0;
  // Closes slot's file; its completion's owner is the slot.
  virtual void Close(std::uint32_t slot) = 0;

  // Hands the requests made since the last call to the kernel; with wait, also waits for at
  // least one completion (there must be a request not completed). Then calls done(owner,
  // kind, result) for each completion there is, result being the system call's (bytes read,
  // 0, or -errno). Throws std::system_error if the ring itself fails.
  using Done = std::function<void(std::uint32_t owner, Kind kind, int result)>;
  virtual void Complete(bool wait, const Done& done) = 0;
  // Requests made and not yet completed.
  virtual std::size_t InFlight() const noexcept = 0;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LANE_RING_H
