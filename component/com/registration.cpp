#include "registration.h"

#include <olectl.h>

#include <cwchar>
#include <string>
#include <vector>

#include "classes.h"
#include "com_object.h"

namespace md5digest::com {
namespace {

// On 64-bit Windows each bitness has its own view of CLSID and Interface; ProgIDs and TypeLib
// are shared, the type library's path kept under the platform's name.
#ifdef _WIN64
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
constexpr SYSKIND kSysKind = SYS_WIN64;
constexpr wchar_t kPlatform[] = L"win64";
#else
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;  // ignored on 32-bit Windows
constexpr SYSKIND kSysKind = SYS_WIN32;
constexpr wchar_t kPlatform[] = L"win32";
#endif

// The automation marshaler, which marshals dual and oleautomation interfaces by their type
// information.
constexpr wchar_t kAutomationMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring Text(REFGUID guid) {
  wchar_t text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

std::wstring Hex(unsigned long n) {
  wchar_t text[9];
  std::swprintf(text, 9, L"%lx", n);
  return text;
}

// A value to write: key (under ...\Software\Classes), value name (nullptr: the default value).
struct Value {
  std::wstring key;
  const wchar_t* name;
  std::wstring text;
};

// HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER \Software\Classes, in this bitness's view.
class ClassesRoot {
 public:
  explicit ClassesRoot(Scope scope)
      : hive_(scope == Scope::kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE) {}

  bool Set(const Value& value) const {
    HKEY handle;
    if (RegCreateKeyExW(hive_, Path(value.key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const LONG result = RegSetValueExW(
        handle, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
        static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
  }

  // Removes key and everything under it; a key that is not there is no error.
  bool Delete(const std::wstring& key) const {
    const std::wstring path = Path(key);
    const LONG result = RegDeleteTreeW(hive_, path.c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return false;
    const LONG removed = RegDeleteKeyW(hive_, path.c_str());
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
  }

  // The names of key's subkeys; empty when it has none or is not there.
  std::vector<std::wstring> Subkeys(const std::wstring& key) const {
    std::vector<std::wstring> names;
    HKEY handle;
    if (RegOpenKeyExW(hive_, Path(key).c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &handle) !=
        ERROR_SUCCESS) {
      return names;
    }
    wchar_t name[256];  // the longest key name the registry allows, and its terminator
    for (DWORD i = 0;; ++i) {
      DWORD size = 256;
      if (RegEnumKeyExW(handle, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      names.emplace_back(name, size);
    }
    RegCloseKey(handle);
    return names;
  }

  // Whether key is there, in this view or (KEY_WOW64_32KEY, KEY_WOW64_64KEY) another.
  bool Exists(const std::wstring& key, REGSAM view = 0) const {
    HKEY handle;
    if (RegOpenKeyExW(hive_, Path(key).c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(handle);
    return true;
  }

 private:
  static std::wstring Path(const std::wstring& key) { return L"Software\\Classes\\" + key; }
  HKEY hive_;
};

// The type library inside this DLL, and what its registration keys are named by.
class TypeLibrary {
 public:
  TypeLibrary() : path_(ModulePath()) {
    if (FAILED(LoadTypeLibEx(path_.c_str(), REGKIND_NONE, &library_))) return;
    if (FAILED(library_->GetLibAttr(&attributes_))) attributes_ = nullptr;
  }
  ~TypeLibrary() {
    if (attributes_) library_->ReleaseTLibAttr(attributes_);
    if (library_) library_->Release();
  }
  TypeLibrary(const TypeLibrary&) = delete;
  TypeLibrary& operator=(const TypeLibrary&) = delete;

  bool Loaded() const { return attributes_ != nullptr; }
  ITypeLib* Get() const { return library_; }
  const TLIBATTR& Attributes() const { return *attributes_; }
  const std::wstring& Path() const { return path_; }
  std::wstring Id() const { return Text(attributes_->guid); }
  std::wstring Version() const {
    return Hex(attributes_->wMajorVerNum) + L"." + Hex(attributes_->wMinorVerNum);
  }
  std::wstring VersionKey() const { return L"TypeLib\\" + Id() + L"\\" + Version(); }
  std::wstring LocaleKey() const { return VersionKey() + L"\\" + Hex(attributes_->lcid); }
  std::wstring PlatformKey() const { return LocaleKey() + L"\\" + kPlatform; }

  // The interfaces the automation marshaler serves, as their Interface\{IID} keys and names.
  std::vector<std::pair<std::wstring, std::wstring>> Interfaces() const {
    std::vector<std::pair<std::wstring, std::wstring>> found;
    for (UINT i = 0, n = library_->GetTypeInfoCount(); i < n; ++i) {
      ITypeInfo* info = nullptr;
      if (FAILED(library_->GetTypeInfo(i, &info))) continue;
      TYPEATTR* type = nullptr;
      if (SUCCEEDED(info->GetTypeAttr(&type))) {
        if (type->typekind == TKIND_DISPATCH ||
            (type->typekind == TKIND_INTERFACE && (type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION))) {
          BSTR name = nullptr;
          library_->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr);
          found.emplace_back(L"Interface\\" + Text(type->guid), name ? name : L"");
          SysFreeString(name);
        }
        info->ReleaseTypeAttr(type);
      }
      info->Release();
    }
    return found;
  }

 private:
  std::wstring path_;
  ITypeLib* library_ = nullptr;
  TLIBATTR* attributes_ = nullptr;
};

std::wstring ClassKey(const ClassInfo& info) { return L"CLSID\\" + Text(*info.clsid); }

std::vector<Value> ClassValues(const ClassInfo& info, const TypeLibrary& library) {
  const std::wstring key = ClassKey(info), clsid = Text(*info.clsid);
  const std::wstring prog_id = info.prog_id, versioned = info.versioned_prog_id;
  return {
      {key, nullptr, prog_id},
      {key + L"\\InprocServer32", nullptr, library.Path()},
      {key + L"\\InprocServer32", L"ThreadingModel", info.threading_model},
      {key + L"\\ProgID", nullptr, versioned},
      {key + L"\\VersionIndependentProgID", nullptr, prog_id},
      {key + L"\\TypeLib", nullptr, library.Id()},
      {key + L"\\Version", nullptr, library.Version()},
      {prog_id, nullptr, prog_id},
      {prog_id + L"\\CLSID", nullptr, clsid},
      {prog_id + L"\\CurVer", nullptr, versioned},
      {versioned, nullptr, prog_id},
      {versioned + L"\\CLSID", nullptr, clsid},
  };
}

// What RegisterTypeLib writes, for the current user: RegisterTypeLibForUser is not used, as
// some implementations of it write machine-wide.
std::vector<Value> TypeLibValues(const TypeLibrary& library) {
  BSTR doc = nullptr;
  library.Get()->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr);
  const std::wstring version_key = library.VersionKey();
  const std::wstring folder = library.Path().substr(0, library.Path().find_last_of(L'\\'));
  std::vector<Value> values = {
      {version_key, nullptr, doc ? doc : L""},
      {version_key + L"\\FLAGS", nullptr, std::to_wstring(library.Attributes().wLibFlags)},
      {version_key + L"\\HELPDIR", nullptr, folder},
      {library.PlatformKey(), nullptr, library.Path()},
  };
  SysFreeString(doc);
  for (const auto& [key, name] : library.Interfaces()) {
    values.push_back({key, nullptr, name});
    values.push_back({key + L"\\ProxyStubClsid", nullptr, kAutomationMarshaler});
    values.push_back({key + L"\\ProxyStubClsid32", nullptr, kAutomationMarshaler});
    values.push_back({key + L"\\TypeLib", nullptr, library.Id()});
    values.push_back({key + L"\\TypeLib", L"Version", library.Version()});
  }
  return values;
}

// Removes this platform's type library path, and the rest of its registration once no other
// platform's is left; the interfaces' keys are this view's own. UnRegisterTypeLib is not used
// while the other bitness's server is registered: some implementations of it (wine's) delete
// the interfaces' keys from both views, and the other bitness's objects could no longer be
// marshalled between apartments.
bool UnregisterTypeLibrary(const ClassesRoot& root, const TypeLibrary& library) {
  bool removed = root.Delete(library.PlatformKey());
  if (root.Subkeys(library.LocaleKey()).empty()) {
    removed = root.Delete(library.LocaleKey()) && removed;
  }
  bool other_platform = false;
  for (const std::wstring& name : root.Subkeys(library.VersionKey())) {
    other_platform = other_platform || (name != L"FLAGS" && name != L"HELPDIR");
  }
  if (!other_platform) {
    removed = root.Delete(library.VersionKey()) && removed;
    const std::wstring library_key = L"TypeLib\\" + library.Id();
    if (root.Subkeys(library_key).empty()) removed = root.Delete(library_key) && removed;
  }
  for (const auto& entry : library.Interfaces()) removed = root.Delete(entry.first) && removed;
  return removed;
}

}  // namespace

HRESULT Register(Scope scope) noexcept try {
  const ClassesRoot root(scope);
  const TypeLibrary library;
  if (!library.Loaded()) return SELFREG_E_TYPELIB;
  for (const ClassInfo& info : kClasses) {
    for (const Value& value : ClassValues(info, library)) {
      if (!root.Set(value)) {
        Unregister(scope);
        return SELFREG_E_CLASS;
      }
    }
  }
  bool written = true;
  if (scope == Scope::kUser) {
    for (const Value& value : TypeLibValues(library)) written = written && root.Set(value);
  } else {
    written = SUCCEEDED(
        RegisterTypeLib(library.Get(), const_cast<LPOLESTR>(library.Path().c_str()), nullptr));
  }
  if (!written) {
    Unregister(scope);
    return SELFREG_E_TYPELIB;
  }
  return S_OK;
} catch (...) {  // std::bad_alloc
  return E_OUTOFMEMORY;
}

HRESULT Unregister(Scope scope) noexcept try {
  const ClassesRoot root(scope);
  bool removed = true;
  bool other_bitness = false;  // a class still registered in the other view
  for (const ClassInfo& info : kClasses) {
    removed = root.Delete(ClassKey(info)) && removed;
    // The other bitness's registration of the same class still needs its ProgIDs.
    if (root.Exists(ClassKey(info), kOtherView)) {
      other_bitness = true;
    } else {
      removed = root.Delete(info.prog_id) && root.Delete(info.versioned_prog_id) && removed;
    }
  }
  const TypeLibrary library;
  if (!library.Loaded()) return SELFREG_E_TYPELIB;
  bool unregistered = true;
  if (scope == Scope::kUser || other_bitness) {
    unregistered = UnregisterTypeLibrary(root, library);
  } else if (root.Exists(library.PlatformKey())) {  // UnRegisterTypeLib fails when it is not
    const TLIBATTR& a = library.Attributes();
    const HRESULT hr = UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, kSysKind);
    unregistered = SUCCEEDED(hr) || hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED;
  }
  if (!removed) return SELFREG_E_CLASS;
  return unregistered ? S_OK : SELFREG_E_TYPELIB;
} catch (...) {
  return E_OUTOFMEMORY;
}

}  // namespace md5digest::com
