// The entries of an audit's list, held compactly: one buffer of all the names, each entry's
// 16-byte digest (and an ETag's number of parts), and two hash tables of entry numbers, by name
// and by digest with its parts. A 1,000,000-entry list takes about its names' bytes plus 60 bytes
// an entry.
#ifndef MD5DIGEST_TOOLS_AUDIT_INDEX_H
#define MD5DIGEST_TOOLS_AUDIT_INDEX_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <md5digest/hasher.h>

namespace md5tool {

class AuditIndex {
 public:
  using Entry = std::uint32_t;  // entries are numbered in list order from 0

  // Adds an entry (parts: an ETag's number of parts, or 0); false (and nothing added) if the
  // name is listed already: its first entry is the one compared.
  bool Add(std::string_view name, const md5digest::Digest& digest, std::uint16_t parts = 0);

  std::size_t Size() const noexcept { return digests_.size(); }
  std::string_view Name(Entry e) const {
    return std::string_view(names_).substr(ends_[e] - Length(e), Length(e));
  }
  const md5digest::Digest& DigestOf(Entry e) const { return digests_[e]; }
  std::uint16_t PartsOf(Entry e) const { return parts_[e]; }

  std::optional<Entry> Find(std::string_view name) const;

  // Whether the entry has been accounted for: found by the walk, or the origin of a move.
  bool Accounted(Entry e) const { return (state_[e] & kAccounted) != 0; }
  void Account(Entry e) { state_[e] |= kAccounted; }

  // The first entry in list order with this digest (and number of parts) that is neither
  // accounted for nor refused before, and that keep accepts (keep(e) -> bool), if any. An
  // entry keep refuses is never offered again, and the entries passed over are dropped from
  // the digest's chain, so that any number of calls costs at most one keep an entry: the audit
  // asks whether a listed name is gone once, however many files share its digest.
  template <typename Keep>
  std::optional<Entry> FirstWithDigest(const md5digest::Digest& digest, std::uint16_t parts,
                                       const Keep& keep) {
    const auto head = FindDigest(digest, parts);
    if (!head) return std::nullopt;
    const Entry first = *head;
    if (Offer(first, keep)) return first;  // the head stays: the digest table points at it
    for (Entry e = same_digest_[first]; e != kNone; e = same_digest_[first]) {
      if (Offer(e, keep)) return e;
      same_digest_[first] = same_digest_[e];  // accounted for or refused: passed over
      if (last_same_digest_[first] == e) last_same_digest_[first] = first;
    }
    return std::nullopt;
  }
  template <typename Keep>
  std::optional<Entry> FirstWithDigest(const md5digest::Digest& digest, const Keep& keep) {
    return FirstWithDigest(digest, 0, keep);
  }

 private:
  static constexpr Entry kNone = 0xFFFFFFFF;
  static constexpr std::uint8_t kAccounted = 1, kRefused = 2;

  // Whether e is open and keep takes it; one that keep refuses is marked so.
  template <typename Keep>
  bool Offer(Entry e, const Keep& keep) {
    if (state_[e] != 0) return false;
    if (keep(e)) return true;
    state_[e] |= kRefused;
    return false;
  }

  std::size_t Length(Entry e) const { return ends_[e] - (e == 0 ? 0 : ends_[e - 1]); }
  std::optional<Entry> FindDigest(const md5digest::Digest& digest, std::uint16_t parts) const;
  void Grow();
  // Slot of a key in a table: where it is, or the empty slot where it would go.
  std::size_t NameSlot(std::string_view name) const;
  std::size_t DigestSlot(const md5digest::Digest& digest, std::uint16_t parts) const;

  std::string names_;                       // every name, one after another
  std::vector<std::uint64_t> ends_;         // where each entry's name ends in names_
  std::vector<md5digest::Digest> digests_;  // each entry's digest
  std::vector<std::uint16_t> parts_;        // and its number of parts (at most 10,000)
  std::vector<Entry> same_digest_;          // the next entry with the same digest, or kNone
  std::vector<Entry> last_same_digest_;     // for a digest's first entry: its last so far
  std::vector<std::uint8_t> state_;         // kAccounted, kRefused
  // Open addressing, linear probing; entry + 1 in each used slot, 0 in a free one. by_digest_
  // holds the first entry of each digest and number of parts only.
  std::vector<Entry> by_name_, by_digest_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_AUDIT_INDEX_H
