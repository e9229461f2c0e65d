#include "disk_file.h"

#include <windows.h>

#include <string_view>

#include "../ascii_case.h"
#include "automation.h"
#include "file_error.h"
#include "md5digest/file_name.h"

namespace md5digest::com {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t Upper(wchar_t c) { return component::AsciiUpper(c); }

bool Same(std::wstring_view a, std::wstring_view b) {
  return component::EqualIgnoringAsciiCase(a, b);
}

// Whether Windows reads the last part of name as a device: its part before the first dot or
// colon, without trailing spaces, is a device's name ("nul.txt", "COM1 .log", "aux:").
bool NamesDevice(std::wstring_view name) {
  std::size_t start = name.size();
  while (start > 0 && !IsSeparator(name[start - 1])) --start;
  std::wstring_view last = name.substr(start);
  if (start == 0 && last.size() >= 2 && last[1] == L':') last.remove_prefix(2);  // C:com1
  std::wstring_view base = last.substr(0, last.find_first_of(L".:"));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (Same(base, device)) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9, and with the superscript digits Windows also accepts.
  if (base.size() != 4 || !(Same(base.substr(0, 3), L"COM") || Same(base.substr(0, 3), L"LPT"))) {
    return false;
  }
  const wchar_t digit = base[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

// Whether name is in the device namespace (\\.\COM1, \\.\pipe\x, \??\..., \\?\GLOBALROOT\...),
// which names devices, volumes and pipes; \\?\C:\... and \\?\UNC\... are long names of files,
// which Windows takes as they are, without reading a device's name in them.
enum class Namespace { kFiles, kLongFiles, kDevices };
Namespace NamespaceOf(std::wstring_view name) {
  if (name.size() >= 4 && IsSeparator(name[0]) && name[1] == L'?' && name[2] == L'?' &&
      IsSeparator(name[3])) {
    return Namespace::kDevices;  // \??\, the system's own
  }
  if (name.size() < 4 || !IsSeparator(name[0]) || !IsSeparator(name[1]) ||
      (name[2] != L'.' && name[2] != L'?') || !IsSeparator(name[3])) {
    return Namespace::kFiles;
  }
  const std::wstring_view rest = name.substr(4);
  if (name[2] == L'?') {
    const bool drive = rest.size() >= 3 && rest[1] == L':' && IsSeparator(rest[2]) &&
                       Upper(rest[0]) >= L'A' && Upper(rest[0]) <= L'Z';
    if (drive || (rest.size() >= 4 && Same(rest.substr(0, 3), L"UNC") && IsSeparator(rest[3]))) {
      return Namespace::kLongFiles;
    }
  }
  return Namespace::kDevices;
}

[[noreturn]] void NotOnDisk(const std::wstring& name, const char* why) {
  throw Failure{NumberedError(static_cast<int>(Errc::InvalidArgument)),
                "\"" + detail::DisplayName(name.c_str()) + "\" " + why +
                    ": only files on a disk are digested"};
}

}  // namespace

FileReader OpenDiskFile(const std::wstring& name) {
  const Namespace space = NamespaceOf(name);
  if (space == Namespace::kDevices) NotOnDisk(name, "is in the device namespace");
  if (space == Namespace::kFiles && NamesDevice(name)) NotOnDisk(name, "names a device");
  FileReader file(TerminatedName(name));
  if (!file.OnDisk()) NotOnDisk(name, "is a device, pipe or console");
  return file;
}

}  // namespace md5digest::com
