// --etag: the part size it takes, and the text of the digests it gives.
#ifndef MD5DIGEST_TOOLS_ETAG_OPTION_H
#define MD5DIGEST_TOOLS_ETAG_OPTION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <md5digest/hasher.h>

namespace md5tool {

// Digits, then nothing (bytes), K, M or G, or KiB, MiB or GiB (the same: powers of 1024, as
// the AWS CLI reads "8MB"). Nothing for 0, anything else, or a size past 2^64 - 1 bytes.
std::optional<std::uint64_t> ParsePartSize(std::string_view text);

// The digits of an MD5 or an ETag, then "-" and the number of parts if it has parts.
std::string DigestText(const md5digest::Digest& digest, std::size_t parts,
                       md5digest::HexCase letters);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_ETAG_OPTION_H
