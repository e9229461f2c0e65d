/*
 * Finds the part size that turns a file into a listed multipart ETag, by trial. ListedParts takes
 * the part count from the listed text, PartSizesFor turns that count and the file's size into
 * candidates, and MatchingPartSize hashes the file with one after another until the texts agree. A
 * text with no usable count yields no candidates, so the file is not opened.
 */
#include "input/etag_guess.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include <md5digest/etag.h>
#include <md5digest/file_reader.h>

#include "base/paths.h"
#include "input/etag_input.h"
#include "input/etag_option.h"

namespace md5tool {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Rounds up by the remainder, as adding part_size - 1 first could overflow.
std::uint64_t PartsOf(std::uint64_t size, std::uint64_t part_size) {
  return size / part_size + (size % part_size != 0 ? 1 : 0);
}

// The N of an ETag's "-N"; 0 if it has none.
std::uint64_t ListedParts(std::string_view listed) {
  const std::size_t dash = listed.find('-');
  if (dash == std::string_view::npos) return 0;
  std::uint64_t n = 0;
  const char* end = listed.data() + listed.size();
  const auto [ptr, ec] = std::from_chars(listed.data() + dash + 1, end, n);
  // The number must run to the end of the text: "-12x" or a bare "-" counts as 0, like a count
  // above the limit.
  return ec == std::errc() && ptr == end && n <= md5digest::kETagMaxParts ? n : 0;
}

bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; };
    return upper(x) == upper(y);
  });
}

}  // namespace

std::vector<std::uint64_t> PartSizesFor(std::uint64_t size, std::uint64_t parts) {
  std::vector<std::uint64_t> sizes;
  if (parts == 0 || size == 0) return sizes;
  if (parts == 1) {
    // The file's size rounded up to a whole MiB, at least 5: 12.5 MiB gives 13 MiB.
    const std::uint64_t one = std::max(kSmallestPart, (size + kMiB - 1) / kMiB * kMiB);
    if (one <= kLargestPart) sizes.push_back(one);
    return sizes;
  }
  // Sizes seen in the wild: the AWS CLI's and SDKs' 8 MiB, rclone's and others' 5, 15, 16,
  // 64, 100 and 128 MiB, and powers of two above.
  constexpr std::uint64_t kCommon[] = {8,   15,  16,   32,   64,   100, 128,
                                       256, 512, 1024, 2048, 4096, 5120};
  for (const std::uint64_t mib : kCommon) {
    if (PartsOf(size, mib * kMiB) == parts) sizes.push_back(mib * kMiB);
  }
  // Every whole MiB P with (parts - 1) P < size <= parts P.
  const std::uint64_t first =
      std::max(kSmallestPart / kMiB, (size + parts * kMiB - 1) / (parts * kMiB));
  // The count only falls as the size grows, so the first size with too few parts ends the search.
  // For 100 MiB in 10 parts, first is 10; 10 and 11 fit, and 12 gives 9 parts and stops.
  for (std::uint64_t mib = first; mib * kMiB <= kLargestPart; ++mib) {
    if (PartsOf(size, mib * kMiB) != parts) {
      if (PartsOf(size, mib * kMiB) < parts) break;
      continue;
    }
    if (std::find(sizes.begin(), sizes.end(), mib * kMiB) == sizes.end())
      sizes.push_back(mib * kMiB);
  }
  return sizes;
}

std::optional<std::uint64_t> MatchingPartSize(const std::string& name, std::uint64_t size,
                                              std::string_view listed, std::uint64_t tried,
                                              unsigned threads) {
  std::error_code error;
  const auto path = PathFromName(name, error);
  if (error) return std::nullopt;
  for (const std::uint64_t part_size : PartSizesFor(size, ListedParts(listed))) {
    if (part_size == tried) continue;
    InputTask task;
    task.part_size = part_size;
    task.threshold = 1;  // parts, whatever the size: the list says so
    Outcome outcome;
    try {
      // Opened anew for each candidate, so every try reads from the start.
      md5digest::FileReader file(path);
      outcome = ETagOf(file, task, threads, {});
    } catch (...) {
      return std::nullopt;
    }
    // The candidates were worked out for size; if another length was read, none of them holds.
    if (!outcome.Digested() || outcome.Size() != size) return std::nullopt;
    if (SameText(md5digest::ETagText(outcome.Sum(), outcome.Parts()), listed)) return part_size;
  }
  return std::nullopt;
}

std::string PartSizeWords(std::uint64_t part_size, std::uint64_t size) {
  // Tested first, since a part size rounded up past the file's end says nothing about a cut.
  if (part_size >= size) return "a single part";
  if (part_size % kMiB == 0) return std::to_string(part_size / kMiB) + " MiB parts";
  return std::to_string(part_size) + "-byte parts";
}

}  // namespace md5tool
