// The entry points of the in-process COM server: the class objects, the unload query and
// self-registration, machine-wide (DllRegisterServer) or per user (DllInstall "user").
#include <windows.h>

#include <olectl.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "classes.h"
#include "com_object.h"
#include "md5digest/component.h"
#include "registration.h"

namespace {

using md5digest::com::ClassInfo;
using md5digest::com::kClasses;
using md5digest::com::live_objects;
using md5digest::com::Scope;
using md5digest::com::server_locks;

class ClassFactory final : public IClassFactory {
 public:
  explicit constexpr ClassFactory(const ClassInfo& info) : create_(info.create) {}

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

// One factory a class, constant-initialized: loading the DLL runs no code.
template <std::size_t... i>
constexpr auto MakeFactories(std::index_sequence<i...>) {
  return std::array<ClassFactory, sizeof...(i)>{ClassFactory(kClasses[i])...};
}
constinit auto factories = MakeFactories(std::make_index_sequence<std::size(kClasses)>());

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
  return md5digest::com::Register(Scope::kMachine);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return md5digest::com::Unregister(Scope::kMachine);
}

// regsvr32 /n /i:user registers for the current user only, without administrator rights;
// regsvr32 /u /n /i:user removes that. No command line: machine-wide, as DllRegisterServer.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllInstall(BOOL install, PCWSTR command_line) {
  Scope scope = Scope::kMachine;
  if (command_line && *command_line) {
    if (CompareStringOrdinal(command_line, -1, L"user", -1, TRUE) != CSTR_EQUAL) {
      return E_INVALIDARG;
    }
    scope = Scope::kUser;
  }
  return install ? md5digest::com::Register(scope) : md5digest::com::Unregister(scope);
}

}  // extern "C"
