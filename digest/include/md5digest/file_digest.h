// md5digest: the digest of a file or stream, read in large chunks with the next read ahead of
// the hashing; the file layer over <md5digest/hasher.h> (which these functions used to be
// declared in).
#ifndef MD5DIGEST_FILE_DIGEST_H
#define MD5DIGEST_FILE_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "md5digest/digest.h"
#include "md5digest/error.h"
#include "md5digest/file_name.h"

namespace md5digest {

class FileReader;  // md5digest/file_reader.h

// Told the size of each chunk as it is read, for progress reports.
using ReadObserver = std::function<void(std::size_t bytes)>;

// The digest of a file's bytes, read in large chunks (as FileReader reads) on a thread of its
// own, ahead of the hashing, once the file is longer than one chunk and the process may run on
// more than one CPU (else, or if no thread can be started, on the caller's thread); the
// observer is called on the caller's thread. size, if given, receives the number of bytes read.
// Throws Error with the platform's error code (errno), naming the file, if it cannot be opened or
// read; Error (InvalidArgument) for a null name or one holding a NUL.
Digest DigestFile(const NativeChar* name, std::uint64_t* size = nullptr,
                  const ReadObserver& observer = {});
inline Digest DigestFile(const std::filesystem::path& name, std::uint64_t* size = nullptr,
                         const ReadObserver& observer = {}) {
  return DigestFile(TerminatedName(name.native()), size, observer);
}
// The same for a file the caller opened (to look at it first: FileReader::OnDisk), read from
// where it stands to its end.
Digest DigestFile(FileReader& file, std::uint64_t* size = nullptr,
                  const ReadObserver& observer = {});

// The same for a stream opened for binary reading (standard input, say) that the caller keeps
// and closes, and does not use until this returns; name is used in error messages.
Digest DigestStream(std::FILE* stream, const NativeChar* name, std::uint64_t* size = nullptr,
                    const ReadObserver& observer = {});
inline Digest DigestStream(std::FILE* stream, const std::filesystem::path& name,
                           std::uint64_t* size = nullptr, const ReadObserver& observer = {}) {
  return DigestStream(stream, TerminatedName(name.native()), size, observer);
}

}  // namespace md5digest

#endif  // MD5DIGEST_FILE_DIGEST_H
