#include "check/digest_set.h"

#include <cstring>

namespace md5tool {

std::size_t DigestHash(const md5digest::Digest& digest, std::uint16_t parts) {
  std::uint64_t low, high;
  std::memcpy(&low, digest.data(), sizeof low);
  std::memcpy(&high, digest.data() + sizeof low, sizeof high);
  // Both halves folded in, then mixed as MurmurHash3's finalizer mixes, so that digests that
  // differ in a few bits anywhere land in unrelated slots.
  std::uint64_t h = low ^ (high * 0x9E3779B97F4A7C15u) ^ parts;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

std::size_t DigestSet::Slot(const md5digest::Digest& digest, std::uint16_t parts) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = DigestHash(digest, parts) & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0 || (digests_[slot - 1] == digest && parts_[slot - 1] == parts)) return i;
  }
}

// At most half full: probes stay short.
void DigestSet::Grow() {
  slots_.assign(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
  for (std::size_t e = 0; e < Size(); ++e) {
    slots_[Slot(digests_[e], parts_[e])] = static_cast<std::uint32_t>(e + 1);
  }
}

bool DigestSet::Add(const md5digest::Digest& digest, std::uint16_t parts) {
  if (Size() >= 0xFFFFFFFEu) return false;
  if (2 * (Size() + 1) > slots_.size()) Grow();
  const std::size_t slot = Slot(digest, parts);
  if (slots_[slot] != 0) return false;
  digests_.push_back(digest);
  parts_.push_back(parts);
  slots_[slot] = static_cast<std::uint32_t>(Size());
  return true;
}

bool DigestSet::Contains(const md5digest::Digest& digest, std::uint16_t parts) const {
  return !slots_.empty() && slots_[Slot(digest, parts)] != 0;
}

}  // namespace md5tool
