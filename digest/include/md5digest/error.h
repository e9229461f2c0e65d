// md5digest: the errors every part of the library throws.
#ifndef MD5DIGEST_ERROR_H
#define MD5DIGEST_ERROR_H

#include <string>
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

// Every failure of the library is thrown as an Error. number() is 5, 6 or 9 for the digest's
// own errors and the platform's errno for file errors; the loadable component and the COM
// server hand these numbers on to their callers.
class Error : public std::system_error {
 public:
  Error(Errc e, const std::string& what);
  Error(std::error_code code, const std::string& what);
  int number() const noexcept { return code().value(); }
};

}  // namespace md5digest

template <>
struct std::is_error_code_enum<md5digest::Errc> : std::true_type {};

#endif  // MD5DIGEST_ERROR_H
