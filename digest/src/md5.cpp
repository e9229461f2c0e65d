// The MD5 object's streaming core: registers, MD5Init, MD5Update, MD5Transform, MD5Final,
// and the rotation it offers callers.
//
// The class's byte offsets are signed 16-bit integers by contract, and its limits and error
// points follow from them: MD5Update keeps those offsets exactly (see kMaxOffset) while
// compressing whole blocks straight from the caller's bytes. BlockBuffer
// is kept byte for byte as the block-by-block copy would leave it, because an object continued
// after an error (MD5Final without MD5Init) reads it.
//
// Why the class buffers on its own, three times, rather than through SplitBlocks as Hasher and
// the lanes do: SplitBlocks keeps only the bytes of a block not yet complete and counts in 64
// bits, where the class must fail at its own points (an offset past 32,767, a total past
// 2^31 - 1, a message of 2^28 bytes at MD5Final) and leave BlockBuffer, TotalBytes and the
// registers exactly as those failures leave them, whole blocks included. Each entry has its
// own such points: MD5Update (16-bit offsets into the caller's buffer, here), the file digest
// (a total counted in 31 bits, md5_file.cpp's AbsorbChunk) and the string digest (no failure
// after the conversion, so one padded buffer, string_digest.cpp); md5_test.cpp,
// file_digest_test.cpp and string_digest_test.cpp check the state each leaves.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "block.h"
#include "hex.h"
#include "md5digest/md5.h"

namespace md5digest {

namespace {

constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int16_t>::max();  // 32,767
constexpr std::int32_t kMaxTotal = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMaxMessage = 268'435'456;  // the first length whose bit count needs 33 bits

[[noreturn]] void ThrowShort(const char* operation, const char* array, std::size_t index,
                             std::size_t size) {
  throw Error(Errc::IndexOutOfRange, std::string(operation) + ": " + array +
                                         " has no element at index " + std::to_string(index) +
                                         " (its size is " + std::to_string(size) + ")");
}

// MD5Update's failures where an offset leaves the 16 bits it is counted in.
[[noreturn]] void ThrowOffset(std::size_t len, const char* what) {
  throw Error(Errc::Overflow, "MD5Update: InputLen " + std::to_string(len) + " " + what);
}

}  // namespace

std::string MD5::RegisterA() const { return std::to_string(static_cast<std::int32_t>(State[0])); }
std::string MD5::RegisterB() const { return std::to_string(static_cast<std::int32_t>(State[1])); }
std::string MD5::RegisterC() const { return std::to_string(static_cast<std::int32_t>(State[2])); }
std::string MD5::RegisterD() const { return std::to_string(static_cast<std::int32_t>(State[3])); }

std::string MD5::GetValues() const {
  std::string text(32, '0');
  detail::HexState(State, text.data(), HexCase::Upper);
  return text;
}

void MD5::MD5Init() {
  TotalBytes = 0;
  State = detail::kInitialState;
}

void MD5::MD5Update(std::int32_t InputLen, std::span<const std::uint8_t> InputBuffer) {
  if (InputLen < 0) {
    throw Error(Errc::InvalidArgument,
                "MD5Update: InputLen " + std::to_string(InputLen) + " is negative");
  }
  if (InputLen > kMaxTotal - TotalBytes) {
    throw Error(Errc::Overflow, "MD5Update: " + std::to_string(TotalBytes) +
                                    " bytes plus InputLen " + std::to_string(InputLen) +
                                    " pass the message limit of 2,147,483,647 bytes");
  }
  const std::size_t buffered = static_cast<std::size_t>(TotalBytes) % 64;
  const std::size_t room = 64 - buffered;
  const std::size_t len = static_cast<std::size_t>(InputLen);
  const std::size_t size = InputBuffer.size();
  const std::uint8_t* in = InputBuffer.data();
  TotalBytes += InputLen;  // every later failure comes after the whole length is counted

  // Copies in[from, to) to BlockBuffer[at...] as the byte-by-byte copy would: it stops at the
  // first offset that is past the end of InputBuffer (error 9) or does not fit 16 bits (error 6),
  // having copied the bytes before it.
  const std::size_t readable = std::min(size, static_cast<std::size_t>(kMaxOffset) + 1);
  auto copy_checked = [&](std::size_t from, std::size_t to, std::size_t at) {
    const std::size_t end = std::min(to, std::max(readable, from));
    if (end > from) std::memcpy(BlockBuffer.data() + at, in + from, end - from);
    if (end == to) return;
    if (end > static_cast<std::size_t>(kMaxOffset)) {
      ThrowOffset(len, "reaches offset 32,768, past the 16-bit offset limit");
    }
    ThrowShort("MD5Update", "InputBuffer", end, size);
  };

  std::size_t next = 0;  // first offset of the input not yet absorbed
  std::size_t at = buffered;
  if (len >= room) {
    copy_checked(0, room, buffered);
    detail::Compress(State, BlockBuffer.data(), 1);

    // The loop over the further blocks runs an offset from room to len - 64 in steps of 64;
    // its bound and its counter are 16-bit.
    if (static_cast<std::int32_t>(len) - 64 > kMaxOffset) {
      ThrowOffset(len, "puts the last block offset past the 16-bit limit of 32,767");
    }
    const std::size_t blocks = (len - room) / 64;
    const std::size_t present = readable >= room ? std::min(blocks, (readable - room) / 64) : 0;
    detail::Compress(State, in + room, present);
    if (present != 0) std::memcpy(BlockBuffer.data(), in + room + 64 * (present - 1), 64);
    if (present < blocks) copy_checked(room + 64 * present, room + 64 * present + 64, 0);
    next = room + 64 * blocks;
    if (next > static_cast<std::size_t>(kMaxOffset)) {
      ThrowOffset(len, "moves the block offset past the 16-bit limit of 32,767");
    }
    at = 0;
  }
  // The copy of the rest runs its offset up to len - 1, also 16-bit. From an empty block the
  // checks above already stopped longer inputs; onto a partly filled block this one does.
  if (static_cast<std::int32_t>(len) - 1 > kMaxOffset) {
    ThrowOffset(len, "puts the last offset past the 16-bit limit of 32,767");
  }
  copy_checked(next, len, at);
}

void MD5::MD5Transform(std::span<const std::uint8_t> Buffer) {
  if (Buffer.size() < 64) ThrowShort("MD5Transform", "Buffer", Buffer.size(), Buffer.size());
  detail::Compress(State, Buffer.data(), 1);
}

void MD5::MD5Final() {
  if (TotalBytes >= kMaxMessage) {
    throw Error(Errc::Overflow, "MD5Final: the message of " + std::to_string(TotalBytes) +
                                    " bytes is too long; its length in bits passes 32 bits");
  }
  const auto bits = static_cast<std::uint32_t>(TotalBytes) * 8;
  const std::int32_t buffered = TotalBytes % 64;
  const std::int32_t pad_len = buffered < 56 ? 56 - buffered : 120 - buffered;
  std::uint8_t scratch[73] = {0x80};
  MD5Update(pad_len, scratch);
  for (int i = 0; i < 4; ++i) scratch[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  MD5Update(8, scratch);
}

std::int32_t MD5::LongLeftRotate(std::int32_t value, std::int32_t bits) noexcept {
  const std::int32_t n = bits % 32;  // C++ keeps the sign of bits, as the contract needs
  if (n <= 0) return value;          // 0 rotates nothing; a negative count leaves value as is
  return static_cast<std::int32_t>(std::rotl(static_cast<std::uint32_t>(value), n));
}

}  // namespace md5digest
