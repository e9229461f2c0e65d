// The error of a file that cannot be opened or read, for FileReader (which defines it, beside
// the platform calls whose errors these are) and the reading of streams.
#ifndef MD5DIGEST_SRC_FILE_ERROR_H
#define MD5DIGEST_SRC_FILE_ERROR_H

#include <string>
#include <system_error>

#include "md5digest/file_name.h"

namespace md5digest::detail {

// The name as error messages show it: UTF-8 (on Windows, a lone surrogate as U+FFFD).
std::string DisplayName(const NativeChar* name);

// Throws Error with the platform's error code number, naming the file (in UTF-8 on Windows);
// system is the operating system's own error it was mapped from, if any (Error::system_code).
[[noreturn]] void ThrowFileError(const NativeChar* name, int number, std::error_code system = {});

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_FILE_ERROR_H
