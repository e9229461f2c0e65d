#include "word.h"

#include <bit>
#include <string>

#include "md5digest/md5.h"

namespace md5digest {

namespace detail {

std::int32_t LongFromUnsigned(std::int64_t u) {
  if (u < 0 || u > 0xFFFFFFFF) {
    throw Error(Errc::Overflow, "unsigned quantity " + std::to_string(u) + " does not fit a word");
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
}

}  // namespace detail

std::int32_t MD5::LongLeftRotate(std::int32_t value, std::int32_t bits) noexcept {
  const std::int32_t n = bits % 32;  // C++ keeps the sign of bits, as the contract needs
  if (n <= 0) return value;          // 0 rotates nothing; a negative count leaves value as is
  return static_cast<std::int32_t>(std::rotl(static_cast<std::uint32_t>(value), n));
}

}  // namespace md5digest
