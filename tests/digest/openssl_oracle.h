// OpenSSL's MD5, the independent oracle of the tests and the fuzzers.
#ifndef MD5DIGEST_TESTS_OPENSSL_ORACLE_H
#define MD5DIGEST_TESTS_OPENSSL_ORACLE_H

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace md5digest::test {

// OpenSSL's digest of message. OpenSSL failing leaves nothing to compare with: it aborts.
inline std::array<std::uint8_t, 16> OpenSslDigest(std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, 16> digest{};
  unsigned int length = 0;
  if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != digest.size()) {
    std::abort();
  }
  return digest;
}

// The same as 32 upper-case hexadecimal digits, spelled out apart from the library's ToHex.
inline std::string OpenSslHex(std::span<const std::uint8_t> message) {
  std::string hex;
  for (const std::uint8_t b : OpenSslDigest(message)) {
    hex += "0123456789ABCDEF"[b >> 4];
    hex += "0123456789ABCDEF"[b & 15];
  }
  return hex;
}

}  // namespace md5digest::test

#endif  // MD5DIGEST_TESTS_OPENSSL_ORACLE_H
