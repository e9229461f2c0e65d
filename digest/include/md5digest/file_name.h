// md5digest: file names as the platform's own calls take them.
#ifndef MD5DIGEST_FILE_NAME_H
#define MD5DIGEST_FILE_NAME_H

#include <filesystem>
#include <string>

#include "md5digest/error.h"

namespace md5digest {

// The character of a file name as the platform's calls take it, as std::filesystem::path
// holds it: wchar_t on Windows (UTF-16, for CreateFileW), char elsewhere (bytes, for open).
//
// Every call that opens a file takes its name as a NUL-terminated `const NativeChar*`, or as a
// std::filesystem::path, which the header's inline overload passes on as its c_str(). A
// program that names its files natively never links std::filesystem's code (which brings the
// standard library's locales with it): the loadable component stays small.
using NativeChar = std::filesystem::path::value_type;

// name as a NUL-terminated string for those calls. No file's name holds a NUL, and one cut
// short at it could name another file: such a name throws Error (InvalidArgument).
inline const NativeChar* TerminatedName(const std::basic_string<NativeChar>& name) {
  if (name.find(NativeChar{}) != name.npos) {
    throw Error(Errc::InvalidArgument, "a file name holds a NUL character");
  }
  return name.c_str();
}

}  // namespace md5digest

#endif  // MD5DIGEST_FILE_NAME_H
