// The one crossing between the tool's names and the file system's paths. Names are byte
// strings throughout the tool (parsed from lists, escaped, printed): on POSIX systems the file
// system's own bytes, which need not be UTF-8; on Windows UTF-8, since its names are UTF-16.
#ifndef MD5DIGEST_TOOLS_PATHS_H
#define MD5DIGEST_TOOLS_PATHS_H

#include <filesystem>
#include <string>
#include <string_view>

namespace md5tool {

std::filesystem::path PathFromName(std::string_view name);
std::string NameFromPath(const std::filesystem::path& path);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_PATHS_H
