// DigestFileToHexStr: whole records compressed straight from a large read chunk, the short
// last record left in BlockBuffer, as the record-by-record reading leaves it.
#include <memory>

#include "file_io.h"
#include "md5digest/md5.h"

namespace md5digest {

std::string MD5::DigestFileToHexStr(const std::filesystem::path& FileName) {
  // Opened before MD5Init, so that a file that cannot be opened leaves the object untouched.
  detail::File file = detail::OpenForReading(FileName);
  MD5Init();
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(detail::kReadChunk);
  const std::span<std::uint8_t> buffer(chunk.get(), detail::kReadChunk);
  for (;;) {
    const std::size_t got = detail::ReadFull(file.get(), buffer, FileName);
    AbsorbRecords(buffer.first(got));  // TotalBytes counts exactly the bytes read
    if (got < buffer.size()) break;
  }
  file.reset();  // closed before MD5Final, which may still fail on the length
  MD5Final();
  return GetValues();
}

}  // namespace md5digest
