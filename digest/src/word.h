// Word arithmetic. The digest keeps its words as std::uint32_t and lets them wrap; these are
// the component's word operations with their defined results, for the places where a word
// meets a signed value: the registers' text, the rotation callers may call, and conversions
// of unsigned quantities, which must be checked.
#ifndef MD5DIGEST_SRC_WORD_H
#define MD5DIGEST_SRC_WORD_H

#include <cstdint>

namespace md5digest::detail {

// The sum of two (four) words modulo 2^32, read as a signed word. Never fails.
constexpr std::int32_t LongAddWrap(std::int32_t x, std::int32_t y) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
}

constexpr std::int32_t LongAddWrap4(std::int32_t w, std::int32_t x, std::int32_t y,
                                    std::int32_t z) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(w) + static_cast<std::uint32_t>(x) +
                                   static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(z));
}

// The word with the bit pattern of an unsigned quantity from 0 to 4,294,967,295; throws
// Error(Errc::Overflow) outside that range.
std::int32_t LongFromUnsigned(std::int64_t u);

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_WORD_H
