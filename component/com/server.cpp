// The four entry points of an in-process COM server: the class objects, the unload query and
// self-registration of md5digest.MD5 and md5digest.Hasher.
#include <windows.h>

#include <olectl.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "com_object.h"
#include "md5digest/component.h"

namespace {

using md5digest::com::live_objects;
using md5digest::com::server_locks;

constexpr wchar_t kLibid[] = L"{A1ECC57E-318C-41B3-99A0-EC4FA80D8A05}";

struct ClassInfo {
  const CLSID* clsid;
  const wchar_t* clsid_text;
  const wchar_t* prog_id;            // version-independent, what scripts name
  const wchar_t* versioned_prog_id;  // CurVer of prog_id
  IUnknown* (*create)() noexcept;    // a new object with one reference, or nullptr
};

constexpr ClassInfo kClasses[] = {
    {&CLSID_MD5, L"{61D10A91-53A9-4F19-AA39-14F078D5497C}", L"md5digest.MD5", L"md5digest.MD5.1",
     []() noexcept -> IUnknown* { return md5digest::com::CreateObject(); }},
    {&CLSID_Hasher, L"{7474886C-6246-4EEC-A05C-95134BCC56CB}", L"md5digest.Hasher",
     L"md5digest.Hasher.1", []() noexcept -> IUnknown* { return md5digest::com::CreateHasher(); }},
};

class ClassFactory final : public IClassFactory {
 public:
  explicit constexpr ClassFactory(IUnknown* (*create)() noexcept) : create_(create) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is static; it counts as a server lock while referenced.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++server_locks) + 1; }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--server_locks) + 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = create_();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++server_locks : --server_locks;
    return S_OK;
  }

 private:
  IUnknown* (*create_)() noexcept;
};

// Constant-initialized: loading the DLL runs no code.
constinit ClassFactory factories[] = {ClassFactory(kClasses[0].create),
                                      ClassFactory(kClasses[1].create)};

// Sets HKEY_CLASSES_ROOT\key's value name (nullptr: its default value) to text.
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  HKEY handle;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result =
      RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

bool DeleteTree(const std::wstring& key) {
  const LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) {
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    DllGetClassObject(REFCLSID rclsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (std::size_t i = 0; i < std::size(kClasses); ++i) {
    if (rclsid == *kClasses[i].clsid) return factories[i].QueryInterface(riid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return live_objects == 0 && server_locks == 0 && md5digest_can_unload_now() ? S_OK : S_FALSE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
  const std::wstring path = md5digest::com::ModulePath();
  for (const ClassInfo& c : kClasses) {
    const std::wstring clsid_key = std::wstring(L"CLSID\\") + c.clsid_text;
    const std::wstring prog_id = c.prog_id, versioned = c.versioned_prog_id;
    const bool written = SetValue(clsid_key, nullptr, prog_id) &&
                         SetValue(clsid_key + L"\\InprocServer32", nullptr, path) &&
                         SetValue(clsid_key + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
                         SetValue(clsid_key + L"\\ProgID", nullptr, versioned) &&
                         SetValue(clsid_key + L"\\VersionIndependentProgID", nullptr, prog_id) &&
                         SetValue(clsid_key + L"\\TypeLib", nullptr, kLibid) &&
                         SetValue(clsid_key + L"\\Version", nullptr, L"1.0") &&
                         SetValue(prog_id, nullptr, prog_id) &&
                         SetValue(prog_id + L"\\CLSID", nullptr, c.clsid_text) &&
                         SetValue(prog_id + L"\\CurVer", nullptr, versioned) &&
                         SetValue(versioned, nullptr, prog_id) &&
                         SetValue(versioned + L"\\CLSID", nullptr, c.clsid_text);
    if (!written) return SELFREG_E_CLASS;
  }
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (SUCCEEDED(hr)) {
    hr = RegisterTypeLib(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
    library->Release();
  }
  return SUCCEEDED(hr) ? S_OK : SELFREG_E_TYPELIB;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
  bool removed = true;
  for (const ClassInfo& c : kClasses) {
    removed = DeleteTree(std::wstring(L"CLSID\\") + c.clsid_text) && DeleteTree(c.prog_id) &&
              DeleteTree(c.versioned_prog_id) && removed;
  }
  const HRESULT hr = UnRegisterTypeLib(LIBID_md5digestLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
  if (!removed) return SELFREG_E_CLASS;
  return SUCCEEDED(hr) || hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED
             ? S_OK
             : SELFREG_E_TYPELIB;
}

}  // extern "C"
