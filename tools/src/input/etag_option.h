// --etag and --etag-threshold: the sizes they take (the digests' text is md5digest::ETagText).
#ifndef MD5DIGEST_TOOLS_ETAG_OPTION_H
#define MD5DIGEST_TOOLS_ETAG_OPTION_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace md5tool {

// The parts S3 takes: 5 MiB to 5 GiB each (the last may be smaller), at most 10,000 of them
// (md5digest::kETagMaxParts). The AWS CLI's defaults, 8 MiB parts and a multipart threshold of
// 8 MiB, are md5digest::kETagPartSize.
inline constexpr std::uint64_t kSmallestPart = std::uint64_t{5} << 20;
inline constexpr std::uint64_t kLargestPart = std::uint64_t{5} << 30;

// Digits, then nothing (bytes), K, M or G, or KiB, MiB or GiB (the same: powers of 1024, as
// the AWS CLI reads "8MB"). Nothing for 0, anything else, or a size past 2^64 - 1 bytes.
std::optional<std::uint64_t> ParsePartSize(std::string_view text);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_ETAG_OPTION_H
