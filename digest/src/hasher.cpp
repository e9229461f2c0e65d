// The byte-oriented API: its own buffering and padding over the shared block function; no
// file, no thread (those are file_digest.cpp's).
#include "md5digest/hasher.h"

#include <algorithm>
#include <cstring>

#include "block.h"
#include "hex.h"
#include "split_blocks.h"

namespace md5digest {

// The digest is repacked into four words so that HexState can write eight digits at a time; a
// first byte of 0x0F gives "0f" or "0F".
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
  detail::SplitBlocks(length_, buffer_.data(), bytes,
                      [this](const std::uint8_t* blocks, std::size_t count) {
                        detail::Compress(state_, blocks, count);
                      });
  return *this;
}

// Works on copies of the state and the buffered bytes, so the hasher is left as it was and can
// take further Updates.
Digest Hasher::Finish() const noexcept {
  auto state = state_;
  const std::size_t buffered = static_cast<std::size_t>(length_ % 64);
  // Two blocks: 60 buffered bytes plus the 0x80 marker and the 8-byte length make 69, which no
  // longer fits in 64.
  std::uint8_t tail[128];
  std::memcpy(tail, buffer_.data(), buffered);
  // Pad runs before Compress is entered, as its result is the block count argument, so tail is
  // complete when read.
  detail::Compress(state, tail, detail::Pad(tail, buffered, length_));
  return detail::DigestFromState(state);
}

Digest DigestBytes(std::span<const std::uint8_t> bytes) noexcept {
  return Hasher().Update(bytes).Finish();
}

Digest DigestBytes(std::string_view bytes) noexcept { return Hasher().Update(bytes).Finish(); }

}  // namespace md5digest
