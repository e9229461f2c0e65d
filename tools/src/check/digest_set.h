// A set of digests held compactly: --match keeps only the digests of its list, and the audit's
// index hashes its digests the same way.
#ifndef MD5DIGEST_TOOLS_DIGEST_SET_H
#define MD5DIGEST_TOOLS_DIGEST_SET_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <md5digest/hasher.h>

namespace md5tool {

// A hash of all 16 bytes and the parts: lists hold digests that agree in many bytes (zero-
// padded fields, hand-made lists), so no part of a digest may be left out.
std::size_t DigestHash(const md5digest::Digest& digest, std::uint16_t parts);

// The distinct digests of a list: 18 bytes an entry, and a table of entry numbers at most half
// full (4 to 8 bytes an entry). 1,000,000 digests take about 26 MB.
class DigestSet {
 public:
  // Adds a digest; false if it was there already, or if the set is full (4,294,967,294).
  bool Add(const md5digest::Digest& digest, std::uint16_t parts = 0);
  bool Contains(const md5digest::Digest& digest, std::uint16_t parts = 0) const;
  std::size_t Size() const noexcept { return digests_.size(); }

 private:
  // The slot of a digest: where it is, or the free slot where it would go.
  std::size_t Slot(const md5digest::Digest& digest, std::uint16_t parts) const;
  void Grow();

  std::vector<md5digest::Digest> digests_;
  std::vector<std::uint16_t> parts_;
  // Open addressing, linear probing: entry + 1 in each used slot, 0 in a free one.
  std::vector<std::uint32_t> slots_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DIGEST_SET_H
