// md5digest: MD5 message digests (RFC 1321) as 32 upper-case hexadecimal digits.
//
// The MD5 class is the component's contract: its limits (32,767 bytes per MD5Update call from
// an empty block, 32,767 characters per string, messages below 268,435,456 bytes), its error
// numbers and the state an object is left in after an error are part of that contract.
// For unbounded byte-oriented hashing use <md5digest/hasher.h>.
#ifndef MD5DIGEST_MD5_H
#define MD5DIGEST_MD5_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace md5digest {

// The digest's own error numbers. File errors carry the platform's errno instead.
enum class Errc : int {
  InvalidArgument = 5,  // an argument no caller may pass (a negative length, a null pointer)
  Overflow = 6,         // a counter, offset or conversion left its range
  IndexOutOfRange = 9,  // an array was read outside its bounds
};

const std::error_category& category() noexcept;
std::error_code make_error_code(Errc e) noexcept;

// Every failure of the library is thrown as an Error. number() is the error number callers
// of the component see: 5, 6 or 9 for the digest's own errors, errno for file errors.
class Error : public std::system_error {
 public:
  Error(Errc e, const std::string& what);
  Error(std::error_code code, const std::string& what);
  int number() const noexcept { return code().value(); }
};

class MD5 {
 public:
  // The four chaining registers as signed decimal text ("-271733879").
  std::string RegisterA() const;
  std::string RegisterB() const;
  std::string RegisterC() const;
  std::string RegisterD() const;

  // Digest of a file's bytes. Throws Error with the platform's error code if the file cannot be
  // opened or read (the object is then untouched if the open failed), Overflow for 268,435,456
  // bytes or more.
  std::string DigestFileToHexStr(const std::filesystem::path& FileName);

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
  // The file digest's absorption: whole 64-byte records counted and compressed, a short last
  // record left in BlockBuffer.
  void AbsorbRecords(std::span<const std::uint8_t> bytes);

  std::array<std::uint32_t, 4> State{};  // A, B, C, D
  std::int32_t TotalBytes = 0;
  std::array<std::uint8_t, 64> BlockBuffer{};
};

}  // namespace md5digest

template <>
struct std::is_error_code_enum<md5digest::Errc> : std::true_type {};

#endif  // MD5DIGEST_MD5_H
