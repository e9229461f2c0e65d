// DigestFile and DigestStream: a Hasher fed by a read-ahead thread.
#include "md5digest/file_digest.h"

#include "file_io.h"
#include "md5digest/file_reader.h"
#include "md5digest/hasher.h"
#include "read_ahead.h"

namespace md5digest {

namespace {

// Hashes one chunk while the next is read.
Digest DigestAhead(const detail::Fill& fill, std::uint64_t* size, const ReadObserver& observer) {
  Hasher hasher;
  detail::ReadAhead(fill, [&](std::span<const std::uint8_t> bytes) {
    hasher.Update(bytes);
    // The last chunk can be empty, and the observer is called only with counts above zero.
    if (observer && !bytes.empty()) observer(bytes.size());
  });
  // Written only after all input is hashed, so an exception thrown by the reading leaves *size as
  // it was. It counts the bytes hashed, not a size asked of the file.
  if (size) *size = hasher.Size();
  return hasher.Finish();
}

}  // namespace

Digest DigestStream(std::FILE* stream, const NativeChar* name, std::uint64_t* size,
                    const ReadObserver& observer) {
  // Refused before a byte is taken from the stream: ReadFull needs the name to report a read
  // error.
  if (!name) throw Error(Errc::InvalidArgument, "DigestStream: no name");
  return DigestAhead([&](auto buffer) { return detail::ReadFull(stream, buffer, name); }, size,
                     observer);
}

Digest DigestFile(const NativeChar* name, std::uint64_t* size, const ReadObserver& observer) {
  // The reader is local, so it must outlive the hashing, which ends before this call returns.
  FileReader file(name);
  return DigestFile(file, size, observer);
}

Digest DigestFile(FileReader& file, std::uint64_t* size, const ReadObserver& observer) {
  return DigestAhead([&](auto buffer) { return file.ReadFull(buffer); }, size, observer);
}

}  // namespace md5digest
