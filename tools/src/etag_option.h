// --etag: the part size it takes (the digests' text is md5digest::ETagText).
#ifndef MD5DIGEST_TOOLS_ETAG_OPTION_H
#define MD5DIGEST_TOOLS_ETAG_OPTION_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace md5tool {

// Digits, then nothing (bytes), K, M or G, or KiB, MiB or GiB (the same: powers of 1024, as
// the AWS CLI reads "8MB"). Nothing for 0, anything else, or a size past 2^64 - 1 bytes.
std::optional<std::uint64_t> ParsePartSize(std::string_view text);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_ETAG_OPTION_H
