// md5digest: MD5 message digests (RFC 1321) as 32 upper-case hexadecimal digits.
//
// The MD5 class works within fixed limits (32,767 bytes per MD5Update call from an empty
// block, 32,767 characters per string, messages below 268,435,456 bytes). Those limits, its
// error numbers and the state an object is left in after an error are its contract, and
// callers may rely on them. For unbounded byte-oriented hashing use <md5digest/hasher.h>.
#ifndef MD5DIGEST_MD5_H
#define MD5DIGEST_MD5_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "md5digest/error.h"
#include "md5digest/file_name.h"

namespace md5digest {

class FileReader;

class MD5 {
 public:
  // The four chaining registers as signed decimal text ("-271733879").
  std::string RegisterA() const;
  std::string RegisterB() const;
  std::string RegisterC() const;
  std::string RegisterD() const;

  // Digest of a file's bytes. Throws Error with the platform's error code if the file cannot be
  // opened or read (the object is then untouched if the open failed), Overflow for 268,435,456
  // bytes or more, InvalidArgument for a null name or one holding a NUL.
  std::string DigestFileToHexStr(const NativeChar* FileName);
  std::string DigestFileToHexStr(const std::filesystem::path& FileName) {
    return DigestFileToHexStr(TerminatedName(FileName.native()));
  }
  // The same for a file the caller opened (to look at it first: FileReader::OnDisk), read from
  // where it stands to its end.
  std::string DigestFileToHexStr(FileReader& file);

  // Digest of a string of up to 32,767 UTF-16 code units, each mapped to its Windows-1252 byte.
  // Throws Overflow for longer strings and for characters Windows-1252 cannot represent; the
  // object is then left as MD5Init leaves it.
  std::string DigestStrToHexStr(std::u16string_view SourceString);

  // The registers A, B, C, D as 32 hex digits, each word least significant byte first; after
  // MD5Final this is the digest.
  std::string GetValues() const;

  void MD5Init();
  void MD5Final();
  void MD5Update(std::int32_t InputLen, std::span<const std::uint8_t> InputBuffer);
  void MD5Transform(std::span<const std::uint8_t> Buffer);

  // Rotation left by bits modulo 32 (remainder with the sign of bits); a negative remainder
  // leaves value unchanged.
  static std::int32_t LongLeftRotate(std::int32_t value, std::int32_t bits) noexcept;

 private:
  // The file digest up to MD5Final: MD5Init, then every chunk of file.
  void Absorb(FileReader& file);
  // The file digest's absorption of one read chunk: its whole blocks counted and compressed,
  // a short last block left in BlockBuffer.
  void AbsorbChunk(std::span<const std::uint8_t> chunk);

  std::array<std::uint32_t, 4> State{};  // A, B, C, D
  std::int32_t TotalBytes = 0;
  std::array<std::uint8_t, 64> BlockBuffer{};
};

}  // namespace md5digest

#endif  // MD5DIGEST_MD5_H
