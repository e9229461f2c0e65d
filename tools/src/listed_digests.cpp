/*
 * Reads a checksum list and passes each well-formed entry to a callback as soon as its line is
 * parsed. ReadListedDigests takes lines from LineReader, has CheckListParser classify them, and
 * ParseListedDigest turns the digest text into bytes and a part count. Malformed lines are counted
 * and skipped.
 */
#include "listed_digests.h"

#include <charconv>
#include <system_error>
#include <utility>

#include <md5digest/etag.h>

#include "checklist.h"
#include "line_reader.h"

namespace md5tool {

std::optional<ListedDigest> ParseListedDigest(std::string_view text) {
  ListedDigest listed;
  // 32 hex digits, a dash and at least one more character; with nothing after the dash, the length
  // test below refuses the text.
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
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < listed.digest.size(); ++i) {
    const int high = value(text[2 * i]), low = value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two hex digits make a byte, high one first: "a7" is 10 << 4 | 7, or 167.
    listed.digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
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
    // Ignored lines still advance number, so warnings match the list's own numbering, but a list
    // of nothing else is no error.
    if (kind == LineKind::Ignored) continue;
    any_line = true;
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
  // Next returns false both at the end and on a failed read, so the two are told apart here;
  // entries already passed to each are not taken back.
  if (reader.Error() != 0) {
    out.Error(shown + ": " + std::generic_category().message(reader.Error()));
    return false;
  }
  if (any_line && !any_entry) {
    out.Error(shown + ": no properly formatted checksum lines found");
    return false;
  }
  return true;
}

}  // namespace md5tool
