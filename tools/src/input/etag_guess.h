// -c --etag without a part size: a list from another uploader does not say its part size, but
// each ETag says how many parts ("-N"), and with the file's size that leaves few part sizes.
#ifndef MD5DIGEST_TOOLS_ETAG_GUESS_H
#define MD5DIGEST_TOOLS_ETAG_GUESS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace md5tool {

// The part sizes that cut size bytes into parts parts, within what S3 takes: first the sizes
// uploaders commonly choose, then every whole MiB from 5 MiB, in increasing order. For one
// part, one size: every size of at least the file's gives the same ETag.
std::vector<std::uint64_t> PartSizesFor(std::uint64_t size, std::uint64_t parts);

// The first of those part sizes (but tried, the default's, already compared) for which the
// file's ETag is listed, an ETag's text ("-N" included, digits in either case); nothing if
// none is, the listed text has no "-N", or the file cannot be read.
std::optional<std::uint64_t> MatchingPartSize(const std::string& name, std::uint64_t size,
                                              std::string_view listed, std::uint64_t tried,
                                              unsigned threads);

// "16 MiB parts", "a single part": what the OK line says it matched with.
std::string PartSizeWords(std::uint64_t part_size, std::uint64_t size);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_ETAG_GUESS_H
