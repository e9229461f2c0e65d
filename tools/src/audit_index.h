// The entries of an audit's list, held compactly: one buffer of all the names, each entry's
// 16-byte digest (and an ETag's number of parts), and two hash tables of entry numbers, by name
// and by digest. A 1,000,000-entry list takes about its names' bytes plus 60 bytes an entry.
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
  bool Accounted(Entry e) const { return accounted_[e] != 0; }
  void Account(Entry e) { accounted_[e] = 1; }

  // The first entry in list order with this digest that is not accounted for and that keep
  // accepts (keep(e) -> bool), if any.
  template <typename Keep>
  std::optional<Entry> FirstWithDigest(const md5digest::Digest& digest, const Keep& keep) const {
    const auto head = FindDigest(digest);
    if (!head) return std::nullopt;
    for (Entry e = *head; e != kNone; e = same_digest_[e]) {
      if (!Accounted(e) && keep(e)) return e;
    }
    return std::nullopt;
  }

 private:
  static constexpr Entry kNone = 0xFFFFFFFF;

  std::size_t Length(Entry e) const { return ends_[e] - (e == 0 ? 0 : ends_[e - 1]); }
  std::optional<Entry> FindDigest(const md5digest::Digest& digest) const;
  void Grow();
  // Slot of a key in a table: where it is, or the empty slot where it would go.
  std::size_t NameSlot(std::string_view name) const;
  std::size_t DigestSlot(const md5digest::Digest& digest) const;

  std::string names_;                       // every name, one after another
  std::vector<std::uint64_t> ends_;         // where each entry's name ends in names_
  std::vector<md5digest::Digest> digests_;  // each entry's digest
  std::vector<std::uint16_t> parts_;        // and its number of parts (at most 10,000)
  std::vector<Entry> same_digest_;          // the next entry with the same digest, or kNone
  std::vector<Entry> last_same_digest_;     // for a digest's first entry: its last so far
  std::vector<std::uint8_t> accounted_;
  // Open addressing, linear probing; entry + 1 in each used slot, 0 in a free one. by_digest_
  // holds each digest's first entry only.
  std::vector<Entry> by_name_, by_digest_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_AUDIT_INDEX_H
