// md5digest: the digest value that the hash core (<md5digest/hasher.h>, <md5digest/lanes.h>)
// and the file layer return, and its hexadecimal form.
#ifndef MD5DIGEST_DIGEST_H
#define MD5DIGEST_DIGEST_H

#include <array>
#include <cstdint>
#include <string>

namespace md5digest {

// The sixteen digest bytes of RFC 1321, in order.
using Digest = std::array<std::uint8_t, 16>;

enum class HexCase { Upper, Lower };

// Two hexadecimal digits per digest byte: 32 characters.
std::string ToHex(const Digest& digest, HexCase letters = HexCase::Upper);

}  // namespace md5digest

#endif  // MD5DIGEST_DIGEST_H
