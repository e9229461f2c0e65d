#ifndef MD5DIGEST_TESTS_TEST_UTIL_H
#define MD5DIGEST_TESTS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "md5digest/error.h"

namespace md5digest::test {

// GetValues() after MD5Init: RFC 1321's initial registers.
inline constexpr const char* kInitialValues = "0123456789ABCDEFFEDCBA9876543210";

inline std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Runs f, expecting an md5digest::Error with the given number; returns its message.
template <typename F>
std::string ExpectError(int number, F&& f) {
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), number) << e.what();
    return e.what();
  }
  ADD_FAILURE() << "no error; expected error " << number;
  return {};
}

}  // namespace md5digest::test

#endif  // MD5DIGEST_TESTS_TEST_UTIL_H
