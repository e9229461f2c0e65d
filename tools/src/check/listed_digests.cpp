/*
 * Turns a checksum list into binary digests, handed over one entry at a time. Lines pass through a
 * single CheckListParser, which carries its choice about mode markers from line to line, and the
 * digits it returns are then decoded. A line that fails either step is counted and skipped; only a
 * read error, or lines without one entry among them, fails the list.
 */
#include "check/listed_digests.h"

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

#include <md5digest/etag.h>

#include "base/line_reader.h"
#include "check/checklist.h"

namespace md5tool {

std::optional<ListedDigest> ParseListedDigest(std::string_view text) {
  ListedDigest listed;
  // More than 33 characters means something follows the '-': 32 digits and "-12" give parts 12,
  // while a bare '-' fails the length test below.
  if (text.size() > 33 && text[32] == '-') {
    unsigned parts = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + 33, end, parts);
    if (ec != std::errc() || ptr != end || parts == 0 || parts > md5digest::kETagMaxParts) {
      return std::nullopt;
    }
    listed.parts = static_cast<std::uint16_t>(parts);
    text = text.substr(0, 32);
  }
  if (text.size() != 32) return std::nullopt;
  // Each byte's value as a hexadecimal digit, or 16: lists of millions of lines are read here.
  static constexpr auto kValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(16);
    for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    return values;
  }();
  // Digits are 0 to 15, so bit 16 is set only by a bad character; one test after the loop covers
  // all 32.
  unsigned bad = 0;
  for (std::size_t i = 0; i < listed.digest.size(); ++i) {
    const unsigned high = kValues[static_cast<unsigned char>(text[2 * i])];
    const unsigned low = kValues[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= high | low;
    listed.digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (bad & 16) return std::nullopt;
  return listed;
}

bool ReadListedDigests(
    const Options& o, const ListFile& list, std::size_t& malformed, Output& out,
    const std::function<void(std::uintmax_t, std::string&&, const ListedDigest&)>& each) {
  const std::string& shown = list.Shown();
  LineReader reader(list.Stream());
  CheckListParser parser(o.etag_part_size != 0);
  std::uintmax_t number = 0;
  bool any_line = false, any_entry = false;
  CheckEntry entry;
  for (std::string_view line; reader.Next(line);) {
    ++number;
    const LineKind kind = parser.Parse(line, entry);
    if (kind == LineKind::Ignored) continue;
    any_line = true;
    // The parser accepts a part count of any size, so an entry ending in "-10001" is turned down
    // only here, and counts as malformed too.
    const auto listed = kind == LineKind::Entry ? ParseListedDigest(entry.digest) : std::nullopt;
    if (!listed) {
      ++malformed;
      if (o.verbosity == Verbosity::Warn) {
        out.Error(shown + ": " + std::to_string(number) +
                  ": improperly formatted MD5 checksum line");
      }
      continue;
    }
    any_entry = true;
    each(number, std::move(entry.name), *listed);
  }
  // Entries read before the error have already been passed to each.
  if (reader.Error() != 0) {
    // md5sum's words for a list it cannot read, as -c gives them.
    out.Error(shown + ": read error");
    return false;
  }
  if (any_line && !any_entry) {
    out.Error(shown + ": no properly formatted checksum lines found");
    return false;
  }
  return true;
}

}  // namespace md5tool
