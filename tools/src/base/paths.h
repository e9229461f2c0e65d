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

namespace md5tool {

// On Windows a name whose full path is too long for the Win32 calls (MAX_PATH) becomes that
// full path in its \\?\ form, which has no such limit; other names are kept as they are. A
// name that is not UTF-8 on Windows, which no file has, sets error (illegal_byte_sequence) and
// gives an empty path; error is cleared otherwise.
std::filesystem::path PathFromName(std::string_view name, std::error_code& error);
std::string NameFromPath(const std::filesystem::path& path);

// Whether the name is longer than any path the system opens (PATH_MAX; on Windows the
// longest \\?\ path), so that it fails with ENAMETOOLONG without being copied for the system
// to refuse: a list may name a file with a name of any length.
bool LongerThanAnyPath(std::string_view name);

// fopen(name, "rb"), by the name's path; errno tells why it returned nullptr.
std::FILE* OpenForReading(std::string_view name);

#ifdef _WIN32
// A Win32 path in its \\?\ form (absolute, nothing left to resolve) where it is MAX_PATH
// characters or more, which the Win32 calls refuse otherwise; as it is where it is shorter.
std::wstring Openable(std::wstring path);
#endif

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_PATHS_H
