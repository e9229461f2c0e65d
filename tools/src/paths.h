// The one crossing between the tool's names and the file system's paths. Names are byte
// strings throughout the tool (parsed from lists, escaped, printed): on POSIX systems the file
// system's own bytes, which need not be UTF-8; on Windows the UTF-8 of its UTF-16 names (an
// unpaired surrogate, which Windows allows in a name, in the three-byte form of utf8.h).
#ifndef MD5DIGEST_TOOLS_PATHS_H
#define MD5DIGEST_TOOLS_PATHS_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace md5tool {

// On Windows a name whose full path is too long for the Win32 calls (MAX_PATH) becomes that
// full path in its \\?\ form, which has no such limit; other names are kept as they are.
// Throws std::filesystem::filesystem_error (illegal_byte_sequence) for a name that is not
// UTF-8 on Windows, which no file has.
std::filesystem::path PathFromName(std::string_view name);
std::string NameFromPath(const std::filesystem::path& path);

// fopen(name, "rb"), by the name's path; errno tells why it returned nullptr.
std::FILE* OpenForReading(std::string_view name);

struct DirectoryEntry {
  std::filesystem::path path;  // the directory's path / the entry's name
  bool directory;              // a directory, or a link to one
  bool link;                   // (when directory) a symbolic link, or on Windows a junction
};

// Appends the entries of the directory at path (as PathFromName gives it), in no order. On
// Windows by FindFirstFileExW on the \\?\ form of its full path where that is long: the
// C library's directory calls, which std::filesystem uses there, stop at MAX_PATH.
std::error_code ListDirectory(const std::filesystem::path& dir,
                              std::vector<DirectoryEntry>& entries);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_PATHS_H
