// Self-registration of the COM server: every class in kClasses and the type library inside
// this DLL, machine-wide or for the current user only.
#ifndef MD5DIGEST_COMPONENT_COM_REGISTRATION_H
#define MD5DIGEST_COMPONENT_COM_REGISTRATION_H

#include <windows.h>

namespace md5digest::com {

// Machine: HKEY_LOCAL_MACHINE\Software\Classes, for administrators (DllRegisterServer).
// User: HKEY_CURRENT_USER\Software\Classes, which COM on Windows reads first for that user
// (DllInstall with "user").
enum class Scope { kMachine, kUser };

// Writes every key, or on failure removes what it wrote: S_OK, SELFREG_E_CLASS or
// SELFREG_E_TYPELIB.
HRESULT Register(Scope scope) noexcept;

// Removes what Register wrote for this DLL's bitness, leaving what the other bitness's
// registration still needs (the ProgIDs and the type library's other platform are shared
// between the two registry views): S_OK, SELFREG_E_CLASS or SELFREG_E_TYPELIB.
HRESULT Unregister(Scope scope) noexcept;

}  // namespace md5digest::com

#endif  // MD5DIGEST_COMPONENT_COM_REGISTRATION_H
