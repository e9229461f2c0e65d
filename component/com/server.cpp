// The four entry points of an in-process COM server: the class object, the unload query and
// self-registration of md5digest.MD5.
#include <windows.h>

#include <olectl.h>

#include <string>

#include "com_object.h"
#include "md5digest/component.h"

namespace {

using md5digest::com::CreateObject;
using md5digest::com::live_objects;
using md5digest::com::server_locks;

constexpr wchar_t kProgId[] = L"md5digest.MD5";
constexpr wchar_t kVersionedProgId[] = L"md5digest.MD5.1";
constexpr wchar_t kClsid[] = L"{61D10A91-53A9-4F19-AA39-14F078D5497C}";
constexpr wchar_t kLibid[] = L"{A1ECC57E-318C-41B3-99A0-EC4FA80D8A05}";

class ClassFactory final : public IClassFactory {
 public:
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
    IMD5* object = CreateObject();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++server_locks : --server_locks;
    return S_OK;
  }
};

constinit ClassFactory factory;  // constant-initialized: loading the DLL runs no code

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
  if (rclsid != CLSID_MD5) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, out);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return live_objects == 0 && server_locks == 0 && md5digest_can_unload_now() ? S_OK : S_FALSE;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
  const std::wstring path = md5digest::com::ModulePath();
  const std::wstring clsid_key = std::wstring(L"CLSID\\") + kClsid;
  const bool written = SetValue(clsid_key, nullptr, kProgId) &&
                       SetValue(clsid_key + L"\\InprocServer32", nullptr, path) &&
                       SetValue(clsid_key + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
                       SetValue(clsid_key + L"\\ProgID", nullptr, kVersionedProgId) &&
                       SetValue(clsid_key + L"\\VersionIndependentProgID", nullptr, kProgId) &&
                       SetValue(clsid_key + L"\\TypeLib", nullptr, kLibid) &&
                       SetValue(clsid_key + L"\\Version", nullptr, L"1.0") &&
                       SetValue(kProgId, nullptr, kProgId) &&
                       SetValue(std::wstring(kProgId) + L"\\CLSID", nullptr, kClsid) &&
                       SetValue(std::wstring(kProgId) + L"\\CurVer", nullptr, kVersionedProgId) &&
                       SetValue(kVersionedProgId, nullptr, kProgId) &&
                       SetValue(std::wstring(kVersionedProgId) + L"\\CLSID", nullptr, kClsid);
  if (!written) return SELFREG_E_CLASS;
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (SUCCEEDED(hr)) {
    hr = RegisterTypeLib(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
    library->Release();
  }
  return SUCCEEDED(hr) ? S_OK : SELFREG_E_TYPELIB;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const bool removed = DeleteTree(std::wstring(L"CLSID\\") + kClsid) && DeleteTree(kProgId) &&
                       DeleteTree(kVersionedProgId);
  const HRESULT hr = UnRegisterTypeLib(LIBID_md5digestLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
  if (!removed) return SELFREG_E_CLASS;
  return SUCCEEDED(hr) || hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED
             ? S_OK
             : SELFREG_E_TYPELIB;
}

}  // extern "C"
