// DigestFileToHexStr: whole records compressed straight from a large read chunk, the short
// last record left in BlockBuffer, as the record-by-record reading leaves it.
#include "file_io.h"
#include "md5digest/md5.h"

namespace md5digest {

std::string MD5::DigestFileToHexStr(const std::filesystem::path& FileName) {
  // Opened before MD5Init, so that a file that cannot be opened leaves the object untouched.
  detail::File file = detail::OpenForReading(FileName);
  MD5Init();
  // TotalBytes counts exactly the bytes read.
  detail::ReadChunks(file.get(), FileName, [this](auto bytes) { AbsorbRecords(bytes); });
  file.reset();  // closed before MD5Final, which may still fail on the length
  MD5Final();
  return GetValues();
}

}  // namespace md5digest
