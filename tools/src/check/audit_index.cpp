/*
 * Builds and searches the two tables that lead from a name or a digest to an entry number. Add
 * grows the tables if needed, probes for the name, appends to the arrays that share the entry's
 * number, and then enters it in the tables. Find and FindDigest probe with the same slot
 * functions, so they look where Add or Grow put an entry.
 */
#include "check/audit_index.h"

#include <functional>

#include "check/digest_set.h"

namespace md5tool {

namespace {

std::size_t HashName(std::string_view name) { return std::hash<std::string_view>{}(name); }

}  // namespace

// Needs a table that is not empty, of a power-of-two size for the mask, with a free slot to end
// the probe; in 1024 slots, 1023 is followed by 0.
std::size_t AuditIndex::NameSlot(std::string_view name) const {
  const std::size_t mask = by_name_.size() - 1;
  for (std::size_t i = HashName(name) & mask;; i = (i + 1) & mask) {
    if (by_name_[i] == 0 || Name(by_name_[i] - 1) == name) return i;
  }
}

std::size_t AuditIndex::DigestSlot(const md5digest::Digest& digest, std::uint16_t parts) const {
  const std::size_t mask = by_digest_.size() - 1;
  for (std::size_t i = DigestHash(digest, parts) & mask;; i = (i + 1) & mask) {
    const Entry slot = by_digest_[i];
    if (slot == 0 || (digests_[slot - 1] == digest && parts_[slot - 1] == parts)) return i;
  }
}

std::optional<AuditIndex::Entry> AuditIndex::Find(std::string_view name) const {
  if (by_name_.empty()) return std::nullopt;
  const Entry slot = by_name_[NameSlot(name)];
  if (slot == 0) return std::nullopt;
  return slot - 1;
}

std::optional<AuditIndex::Entry> AuditIndex::FindDigest(const md5digest::Digest& digest,
                                                        std::uint16_t parts) const {
  if (by_digest_.empty()) return std::nullopt;
  const Entry slot = by_digest_[DigestSlot(digest, parts)];
  if (slot == 0) return std::nullopt;
  return slot - 1;
}

// Tables at most half full: probes stay short.
void AuditIndex::Grow() {
  const std::size_t size = by_name_.empty() ? 1024 : 2 * by_name_.size();
  by_name_.assign(size, 0);
  by_digest_.assign(size, 0);
  // Rising order gives each digest's slot to its first entry again; the chains hold entry numbers,
  // not slots, and stay valid.
  for (Entry e = 0; e < Size(); ++e) {
    by_name_[NameSlot(Name(e))] = e + 1;
    const std::size_t slot = DigestSlot(digests_[e], parts_[e]);
    if (by_digest_[slot] == 0) by_digest_[slot] = e + 1;
  }
}

bool AuditIndex::Add(std::string_view name, const md5digest::Digest& digest, std::uint16_t parts) {
  if (Size() >= kNone - 1) return false;  // entry numbers would overflow: listed too often
  // Comes before NameSlot, whose slot a growth would make stale. With 512 entries, 2 * 513 exceeds
  // 1024 and the tables double.
  if (2 * (Size() + 1) > by_name_.size()) Grow();
  const std::size_t name_slot = NameSlot(name);
  if (by_name_[name_slot] != 0) return false;  // listed already
  const Entry e = static_cast<Entry>(Size());
  names_.append(name);
  ends_.push_back(names_.size());
  digests_.push_back(digest);
  parts_.push_back(parts);
  same_digest_.push_back(kNone);
  last_same_digest_.push_back(kNone);
  state_.push_back(0);
  by_name_[name_slot] = e + 1;
  const std::size_t slot = DigestSlot(digest, parts);
  if (by_digest_[slot] == 0) {
    by_digest_[slot] = e + 1;
    last_same_digest_[e] = e;
  } else {
    // Joins the chain at its tail without a walk, keeping list order: entry 7 after 0 and 4 sets
    // same_digest_[4] and last_same_digest_[0] to 7.
    const Entry first = by_digest_[slot] - 1;
    same_digest_[last_same_digest_[first]] = e;
    last_same_digest_[first] = e;
  }
  return true;
}

}  // namespace md5tool
