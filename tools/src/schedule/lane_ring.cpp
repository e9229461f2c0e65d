#include "schedule/lane_ring.h"

#ifdef MD5DIGEST_IO_URING

#include <fcntl.h>
#include <liburing.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef __SANITIZE_THREAD__
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace md5tool {

namespace {

// What the kernel must have: direct descriptors assigned to linked requests at run time, not
// when submitted (5.18), and the three operations.
bool Capable(io_uring& ring) {
  if (!(ring.features & IORING_FEAT_LINKED_FILE)) return false;
  io_uring_probe* probe = io_uring_get_probe_ring(&ring);
  if (!probe) return false;
  const bool ops = io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                   io_uring_opcode_supported(probe, IORING_OP_READ) &&
                   io_uring_opcode_supported(probe, IORING_OP_CLOSE);
  io_uring_free_probe(probe);
  return ops;
}

// The set-up flags to ask for: one thread submits and reaps (its completions' work is run
// when it asks for them, not by interrupting it), or, on a kernel before 6.1, none.
constexpr unsigned kFlags =
    IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_COOP_TASKRUN;

// Asked of the kernel once a process: 0 not yet, 1 with kFlags, 2 without, 3 refused.
std::atomic<int> capability{0};

// ThreadSanitizer does not see liburing map and unmap a ring's memory (system calls of its
// own): one worker's ring may get the addresses another's had, which the kernel orders and
// these tell it.
void RingMapped() noexcept {
#ifdef __SANITIZE_THREAD__
  __tsan_acquire(&capability);
#endif
}
void RingUnmapped() noexcept {
#ifdef __SANITIZE_THREAD__
  __tsan_release(&capability);
#endif
}

// For the fault tests only (tests/fault/fault_test.py), never set otherwise: the environment
// variable MD5DIGEST_TEST_RING_FAULTS makes completions report what the kernel may report but
// rarely does on a local disk: "short" halves every read of more than a byte, "eintr" and
// "eagain" fail every other open and read with that error (a retry then goes through), "eio"
// fails the third read of each ring with EIO, "enfile" the second open of each ring with
// ENFILE (the system's table of open files full: the file waits for a descriptor).
enum class Fault { None, Short, Interrupted, Again, InputOutput, TableFull };

Fault FaultsAsked() {
  const char* value = std::getenv("MD5DIGEST_TEST_RING_FAULTS");
  if (!value) return Fault::None;
  const std::string_view v(value);
  if (v == "short") return Fault::Short;
  if (v == "eintr") return Fault::Interrupted;
  if (v == "eagain") return Fault::Again;
  if (v == "eio") return Fault::InputOutput;
  if (v == "enfile") return Fault::TableFull;
  return Fault::None;
}

constexpr std::uint64_t Tag(std::uint32_t owner, LaneRing::Kind kind) {
  return (std::uint64_t{owner} << 8) | static_cast<std::uint8_t>(kind);
}

class Ring final : public LaneRing {
 public:
  explicit Ring(std::size_t owners)
      : fault_(FaultsAsked()), chained_(fault_ == Fault::None ? 0 : owners) {}
  // The requests still running write into their owners' buffers: cancelled and waited for
  // before the ring goes (a file that blocks its open, say, when the run is stopped).
  ~Ring() override {
    if (!made_) return;
    if (in_flight_ != 0) {
      if (io_uring_sqe* cancel = io_uring_get_sqe(&ring_)) {
        io_uring_prep_cancel64(cancel, 0, IORING_ASYNC_CANCEL_ANY);
        io_uring_sqe_set_data64(cancel, Tag(0, Kind::Close));
        ++in_flight_;
      }
      while (in_flight_ != 0) {
        // Refused on another thread than the ring's: that thread's exit has waited for them.
        const int submitted = io_uring_submit_and_wait(&ring_, 1);
        if (submitted < 0 && submitted != -EINTR) break;
        unsigned head;
        unsigned seen = 0;
        io_uring_cqe* cqe;
        io_uring_for_each_cqe(&ring_, head, cqe)++ seen;
        io_uring_cq_advance(&ring_, seen);
        in_flight_ -= std::min<std::size_t>(seen, in_flight_);
      }
    }
    RingUnmapped();
    io_uring_queue_exit(&ring_);
  }

  // The ring of entries requests and slots direct descriptors, asking for flags.
  bool Init(unsigned entries, unsigned flags, unsigned slots) {
    io_uring_params params{};
    params.flags = flags;
    if (io_uring_queue_init_params(entries, &ring_, &params) != 0) return false;
    made_ = true;
    RingMapped();
    if (!Capable(ring_) || io_uring_register_files_sparse(&ring_, slots) != 0) return false;
    io_uring_register_ring_fd(&ring_);  // fewer steps a call; the ring works as well without
    return true;
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  void OpenAndRead(std::uint32_t owner, std::uint32_t slot, const char* name, std::uint8_t* first,
                   std::size_t first_size, std::uint8_t* next, std::size_t next_size) override {
    Reserve(3);
    io_uring_sqe* open = io_uring_get_sqe(&ring_);
    // Read only, no controlling terminal; a direct descriptor takes no O_CLOEXEC (EINVAL).
    io_uring_prep_openat_direct(open, AT_FDCWD, name, O_RDONLY | O_NOCTTY, 0, slot);
    open->flags |= IOSQE_IO_LINK;  // a failed open cancels the reads
    io_uring_sqe_set_data64(open, Tag(owner, Kind::Open));
    // Both reads from the file's position (-1), so that the second goes on where the first
    // stopped; hard links, as a short read would otherwise cancel the second.
    io_uring_sqe* read = io_uring_get_sqe(&ring_);
    io_uring_prep_read(read, static_cast<int>(slot), first, static_cast<unsigned>(first_size),
                       static_cast<std::uint64_t>(-1));
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    io_uring_sqe_set_data64(read, Tag(owner, Kind::FirstRead));
    io_uring_sqe* more = io_uring_get_sqe(&ring_);
    io_uring_prep_read(more, static_cast<int>(slot), next, static_cast<unsigned>(next_size),
                       static_cast<std::uint64_t>(-1));
    more->flags |= IOSQE_FIXED_FILE;
    io_uring_sqe_set_data64(more, Tag(owner, Kind::NextRead));
    in_flight_ += 3;
  }

  void Read(std::uint32_t owner, std::uint32_t slot, std::uint8_t* buffer, std::size_t size,
            std::uint64_t offset) override {
    Reserve(1);
    io_uring_sqe* read = io_uring_get_sqe(&ring_);
    io_uring_prep_read(read, static_cast<int>(slot), buffer, static_cast<unsigned>(size), offset);
    read->flags |= IOSQE_FIXED_FILE;
    io_uring_sqe_set_data64(read, Tag(owner, Kind::Read));
    ++in_flight_;
  }

  void Close(std::uint32_t slot) override {
    Reserve(1);
    io_uring_sqe* close = io_uring_get_sqe(&ring_);
    io_uring_prep_close_direct(close, slot);
    io_uring_sqe_set_data64(close, Tag(slot, Kind::Close));
    ++in_flight_;
  }

  void Complete(bool wait, const Done& done) override {
    // Not waiting, the submission still runs the work of completions the kernel deferred to
    // this thread (DEFER_TASKRUN): opens and reads that had to wait for the disk.
    const int submitted =
        wait ? io_uring_submit_and_wait(&ring_, 1)
             : (io_uring_sq_ready(&ring_) != 0 ? io_uring_submit_and_get_events(&ring_) : 0);
    if (submitted < 0 && submitted != -EINTR && submitted != -EAGAIN && submitted != -EBUSY) {
      throw std::system_error(-submitted, std::generic_category(), "io_uring_enter");
    }
    unsigned head;
    unsigned seen = 0;
    io_uring_cqe* cqe;
    io_uring_for_each_cqe(&ring_, head, cqe) {
      ++seen;
      --in_flight_;
      const std::uint64_t tag = cqe->user_data;
      const auto owner = static_cast<std::uint32_t>(tag >> 8);
      const auto kind = static_cast<Kind>(tag & 0xff);
      done(owner, kind, fault_ == Fault::None ? cqe->res : Faulted(owner, kind, cqe->res));
    }
    io_uring_cq_advance(&ring_, seen);
  }

  std::size_t InFlight() const noexcept override { return in_flight_; }

 private:
  // Room for count more requests: those made so far go to the kernel if the queue is short.
  void Reserve(unsigned count) {
    if (io_uring_sq_space_left(&ring_) >= count) return;
    const int submitted = io_uring_submit(&ring_);
    if (submitted < 0) throw std::system_error(-submitted, std::generic_category(), "io_uring");
  }

  // The fault seam (see FaultsAsked). A read cut short or an open failed here has really run
  // to its end in the kernel: the request linked after it is then reported as the kernel
  // reports one that did not run, so that the lanes read on from what they were told.
  int Faulted(std::uint32_t owner, Kind kind, int result) {
    if (kind == Kind::Close) return result;
    if (owner < chained_.size() && kind != Kind::Open && chained_[owner] != 0) {
      const int forced = chained_[owner];
      if (kind == Kind::NextRead) chained_[owner] = 0;
      return forced;
    }
    const bool read = kind != Kind::Open;
    switch (fault_) {
      case Fault::Short:
        if (!read || result <= 1) return result;
        if (kind == Kind::FirstRead) chained_[owner] = -EINTR;
        return result / 2;
      case Fault::Interrupted:
      case Fault::Again: {
        if (kind == Kind::NextRead || ++count_ % 2 == 0) return result;
        const int error = fault_ == Fault::Interrupted ? -EINTR : -EAGAIN;
        if (kind == Kind::Open) chained_[owner] = -ECANCELED;
        if (kind == Kind::FirstRead) chained_[owner] = -EINTR;
        return error;
      }
      case Fault::InputOutput:
        if (!read || kind == Kind::NextRead || ++count_ != 3) return result;
        return -EIO;
      case Fault::TableFull:
        if (read || ++count_ != 2) return result;
        chained_[owner] = -ECANCELED;
        return -ENFILE;
      case Fault::None:
        break;
    }
    return result;
  }

  io_uring ring_{};
  bool made_ = false;
  std::size_t in_flight_ = 0;
  const Fault fault_;
  std::vector<int> chained_;  // the result forced on an owner's next linked completions
  unsigned count_ = 0;        // completions the seam has seen, where it counts them
};

}  // namespace

std::unique_ptr<LaneRing> LaneRing::Make(std::size_t slots, std::size_t owners) {
  int known = capability.load(std::memory_order_acquire);
  if (known == 3) return nullptr;
  // Room for each owner's linked open and reads and a close of its last file.
  const auto entries = static_cast<unsigned>(4 * owners);
  const auto table = static_cast<unsigned>(slots);
  auto ring = std::make_unique<Ring>(owners);
  if (known == 0) {
    known = 1;
    if (!ring->Init(entries, kFlags, table)) {
      known = 2;
      ring = std::make_unique<Ring>(owners);
      if (!ring->Init(entries, 0, table)) known = 3;
    }
    capability.store(known, std::memory_order_release);
    if (known == 3) return nullptr;
    return ring;
  }
  if (!ring->Init(entries, known == 1 ? kFlags : 0, table)) return nullptr;
  return ring;
}

}  // namespace md5tool

#else

namespace md5tool {

std::unique_ptr<LaneRing> LaneRing::Make(std::size_t, std::size_t) { return nullptr; }

}  // namespace md5tool

#endif
