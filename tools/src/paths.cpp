#include "paths.h"

namespace md5tool {

#ifdef _WIN32
// path's char8_t form is UTF-8 by definition, whatever the process's code page.
std::filesystem::path PathFromName(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string NameFromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}
#else
std::filesystem::path PathFromName(std::string_view name) { return std::string(name); }

std::string NameFromPath(const std::filesystem::path& path) { return path.native(); }
#endif

}  // namespace md5tool
