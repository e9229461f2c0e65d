// md5digest: the errors every part of the library throws.
#ifndef MD5DIGEST_ERROR_H
#define MD5DIGEST_ERROR_H

#include <string>
#include <system_error>

namespace md5digest {

// The digest's own error numbers: the run-time error numbers that VBA and VBScript raise for
// the same faults (5 "Invalid procedure call or argument", 6 "Overflow", 9 "Subscript out of
// range"), so that a script calling the COM server or the C ABI sees the number its own
// language would give. File errors carry the platform's errno instead.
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
  // system: the operating system's own error behind code, where it has its own numbers.
  Error(std::error_code code, const std::string& what, std::error_code system = {});
  int number() const noexcept { return code().value(); }
  // For a file error on Windows, the Windows error (GetLastError's code, in
  // std::system_category()) that code's errno was mapped from, which tells apart what errno
  // folds together; empty elsewhere, and for the digest's own errors.
  std::error_code system_code() const noexcept { return system_; }

 private:
  std::error_code system_;
};

}  // namespace md5digest

template <>
struct std::is_error_code_enum<md5digest::Errc> : std::true_type {};

#endif  // MD5DIGEST_ERROR_H
