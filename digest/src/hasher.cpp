// The byte-oriented API: its own buffering and padding over the shared block function.
#include "md5digest/hasher.h"

#include <algorithm>
#include <cstring>

#include "block.h"
#include "file_io.h"
#include "hex.h"
#include "read_ahead.h"
#include "split_blocks.h"

namespace md5digest {

std::string ToHex(const Digest& digest, HexCase letters) {
  std::string text(32, '0');
  detail::HexState(detail::StateFromDigest(digest), text.data(), letters);
  return text;
}

Hasher::Hasher() noexcept : state_(detail::kInitialState) {}

void Hasher::Reset() noexcept { *this = Hasher(); }

Hasher& Hasher::Update(std::string_view bytes) noexcept {
  return Update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

Hasher& Hasher::Update(std::span<const std::uint8_t> bytes) noexcept {
  // Whole blocks are compressed as they come; a remainder under 64 bytes waits in buffer_, where
  // Finish finds it by length_ % 64.
  detail::SplitBlocks(length_, buffer_.data(), bytes,
                      [this](const std::uint8_t* blocks, std::size_t count) {
                        detail::Compress(state_, blocks, count);
                      });
  return *this;
}

Digest Hasher::Finish() const noexcept {
  // The padding is compressed into copies of the state and tail, so the hasher can take more bytes
  // after a digest was read.
  auto state = state_;
  const std::size_t buffered = static_cast<std::size_t>(length_ % 64);
  // Padding adds at least 9 bytes, 0x80 and the 64-bit length: 55 buffered bytes still fit one
  // block, 56 need a second, hence room for two.
  std::uint8_t tail[128];
  std::memcpy(tail, buffer_.data(), buffered);
  detail::Compress(state, tail, detail::Pad(tail, buffered, length_));
  return detail::DigestFromState(state);
}

Digest DigestBytes(std::span<const std::uint8_t> bytes) noexcept {
  return Hasher().Update(bytes).Finish();
}

Digest DigestBytes(std::string_view bytes) noexcept { return Hasher().Update(bytes).Finish(); }

namespace {

// Hashes one chunk while the next is read.
Digest DigestAhead(const detail::Fill& fill, std::uint64_t* size, const ReadObserver& observer) {
  Hasher hasher;
  detail::ReadAhead(fill, [&](std::span<const std::uint8_t> bytes) {
    hasher.Update(bytes);
    if (observer && !bytes.empty()) observer(bytes.size());
  });
  // Counts the bytes hashed, not a size asked of the file; if reading throws, *size is left
  // unwritten.
  if (size) *size = hasher.Size();
  return hasher.Finish();
}

}  // namespace

Digest DigestStream(std::FILE* stream, const NativeChar* name, std::uint64_t* size,
                    const ReadObserver& observer) {
  // Read errors are reported under this name, so it must be there before reading starts.
  if (!name) throw Error(Errc::InvalidArgument, "DigestStream: no name");
  return DigestAhead([&](auto buffer) { return detail::ReadFull(stream, buffer, name); }, size,
                     observer);
}

Digest DigestFile(const NativeChar* name, std::uint64_t* size, const ReadObserver& observer) {
  FileReader file(name);
  return DigestFile(file, size, observer);
}

// Starts where the reader stands, so bytes already read are in neither digest nor size; the file
// stays open.
Digest DigestFile(FileReader& file, std::uint64_t* size, const ReadObserver& observer) {
  return DigestAhead([&](auto buffer) { return file.ReadFull(buffer); }, size, observer);
}

}  // namespace md5digest
