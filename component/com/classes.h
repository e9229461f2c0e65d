// The creatable classes of the COM server: what the class factory serves and what
// registration writes, one entry a class. Their GUIDs and interfaces are in md5digest.idl, and
// each class also has a line in md5digest.component.manifest.in for registration-free use.
#ifndef MD5DIGEST_COMPONENT_COM_CLASSES_H
#define MD5DIGEST_COMPONENT_COM_CLASSES_H

#include <windows.h>

#include "com_object.h"

namespace md5digest::com {

struct ClassInfo {
  const CLSID* clsid;
  const wchar_t* prog_id;            // version-independent, what scripts name
  const wchar_t* versioned_prog_id;  // CurVer of prog_id
  const wchar_t* threading_model;
  IUnknown* (*create)() noexcept;  // a new object with one reference, or nullptr
};

inline constexpr ClassInfo kClasses[] = {
    {&CLSID_MD5, L"md5digest.MD5", L"md5digest.MD5.1", L"Both",
     []() noexcept -> IUnknown* { return CreateObject(); }},
    {&CLSID_Hasher, L"md5digest.Hasher", L"md5digest.Hasher.1", L"Both",
     []() noexcept -> IUnknown* { return CreateHasher(); }},
};

}  // namespace md5digest::com

#endif  // MD5DIGEST_COMPONENT_COM_CLASSES_H
