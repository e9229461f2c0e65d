/*
 * Turns a size given as digits and an optional unit into bytes.
 */
#include "input/etag_option.h"

#include <charconv>
#include <limits>

namespace md5tool {

std::optional<std::uint64_t> ParsePartSize(std::string_view text) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  // from_chars takes no sign or leading space for an unsigned number, so "-8" stops here.
  if (ec != std::errc() || ptr == text.data() || n == 0) return std::nullopt;
  const std::string_view unit(ptr, static_cast<std::size_t>(end - ptr));
  int shift = 0;
  if (unit == "K" || unit == "KiB") {
    shift = 10;
  } else if (unit == "M" || unit == "MiB") {
    shift = 20;
  } else if (unit == "G" || unit == "GiB") {
    shift = 30;
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  // Tested before the shift, which would silently drop high bits: with G, n may reach 2^34 - 1.
  if (n > std::numeric_limits<std::uint64_t>::max() >> shift) return std::nullopt;
  return n << shift;
}

}  // namespace md5tool
