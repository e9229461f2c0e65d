// The digests of a checksum list, for the modes that compare files with one (--audit, --match):
// read through the list reader and parser of --check, so that every form -c reads is read.
#ifndef MD5DIGEST_TOOLS_LISTED_DIGESTS_H
#define MD5DIGEST_TOOLS_LISTED_DIGESTS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <md5digest/hasher.h>

#include "base/parsed_options.h"
#include "check/list_file.h"
#include "text/output.h"

namespace md5tool {

// The digest of a list's entry: an MD5, or an ETag's MD5 with its number of parts.
struct ListedDigest {
  md5digest::Digest digest;
  std::uint16_t parts = 0;  // an ETag's, after its '-'; 0 for an MD5
};

// The digits of an entry as the list parser gives them: 32 hexadecimal digits in either case,
// perhaps followed by '-' and a number of parts (1 to 10,000); nothing for anything else.
std::optional<ListedDigest> ParseListedDigest(std::string_view text);

// Calls each(line number, name, digest) for each entry of the list, in order (ETags with
// --etag). Improperly formatted lines are counted in malformed, each warned of with --warn.
// False, with the message given, when the list cannot be read, or holds lines but no entry.
bool ReadListedDigests(
    const Options& o, const ListFile& list, std::size_t& malformed, Output& out,
    const std::function<void(std::uintmax_t, std::string&&, const ListedDigest&)>& each);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LISTED_DIGESTS_H
