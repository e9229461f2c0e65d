// What the server's classes share: errors as IErrorInfo and Err.Number, the bytes of a
// script's array argument, and IUnknown, IDispatch and ISupportErrorInfo over a dual interface.
#ifndef MD5DIGEST_COMPONENT_COM_AUTOMATION_H
#define MD5DIGEST_COMPONENT_COM_AUTOMATION_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <system_error>

#include "com_object.h"
#include "md5digest/error.h"

namespace md5digest::com {

// The class an error comes from, as its IErrorInfo names it.
struct ErrorSource {
  const wchar_t* name;  // the ProgID
  const IID* iid;
};

// Basic's number for a value of the wrong type, beside the digest's 5, 6 and 9.
inline constexpr int kTypeMismatch = 13;

// Err.Number in scripts, as a control's errors reach them.
inline HRESULT NumberedError(int number) {
  return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number);
}

// An argument refused, with what to tell the caller; Guard reports it.
struct Failure {
  HRESULT result;
  std::string description;
};

// Sets the thread's IErrorInfo; returns result.
HRESULT Report(const ErrorSource& source, HRESULT result, const std::string& description);

// Runs f (which returns an HRESULT), turning every exception into an HRESULT with its
// IErrorInfo; a file error is the Windows error the library carries with it.
template <typename F>
HRESULT Guard(const ErrorSource& source, F&& f) noexcept {
  try {
    return f();
  } catch (const Failure& e) {
    return Report(source, e.result, e.description);
  } catch (const md5digest::Error& e) {
    if (&e.code().category() == &md5digest::category()) {
      return Report(source, NumberedError(e.number()), e.what());
    }
    const std::error_code windows = e.system_code();
    const bool known = windows && &windows.category() == &std::system_category();
    const DWORD error = known ? static_cast<DWORD>(windows.value()) : ERROR_READ_FAULT;
    return Report(source, HRESULT_FROM_WIN32(error), e.what());
  } catch (const std::bad_alloc&) {
    return Report(source, E_OUTOFMEMORY, "out of memory");
  } catch (...) {
    return Report(source, E_UNEXPECTED, "internal error");
  }
}

// A BSTR holding ASCII text.
HRESULT ToBstr(const std::string& text, BSTR* out);

// The characters of a BSTR (a null BSTR is empty).
inline std::wstring_view Chars(BSTR text) {
  return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

// The VARIANT arg refers to, through references to variants; Failure (E_INVALIDARG) for a
// null reference or a chain of them too deep to be a script's.
VARIANT* Referent(VARIANT* arg, const std::string& name);

// Passes absorb the first `limit` bytes of an array argument (fewer if it has fewer), in one
// call: a byte array (SAFEARRAY of VT_UI1, as ADODB.Stream.Read returns) where it lies, any
// other array once every element it reads has been converted as Windows converts to VT_UI1
// (Basic's CByte: half to even, error 6 outside 0 to 255, 13 for what is no number), so a
// failing element absorbs nothing. The argument is a SAFEARRAY of bytes or of numbers, or a
// script object with length and numbered elements (JScript's arrays; a missing one is error
// 13), by value or by reference; element lbound + i is byte i. An array descriptor that claims
// elements but has no data is E_INVALIDARG. Throws Failure. Converting may call the caller's
// objects: absorb takes the object's lock, not the caller of this.
void WithBytes(VARIANT* arg, const char* name, std::size_t limit,
               const std::function<void(std::span<const std::uint8_t>)>& absorb);

// IUnknown, IDispatch (through the type library inside this DLL) and ISupportErrorInfo for
// an object whose default interface is the dual interface I.
template <typename I, const IID& kIid>
class DispatchObject : public I, public ISupportErrorInfo {
 public:
  DispatchObject() { live_objects.fetch_add(1); }
  virtual ~DispatchObject() { live_objects.fetch_sub(1); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIid) {
      *out = static_cast<I*>(this);
    } else if (riid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == kIid ? S_OK : S_FALSE;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return TypeInfo(kIid, info);
  }
  // riid is reserved and must be IID_NULL: a caller that passes anything else is not
  // calling this contract, and is told so rather than served by a guess.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = TypeInfo(kIid, &info);
    if (FAILED(hr)) return hr;
    hr = DispGetIDsOfNames(info, names, count, ids);
    info->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* bad_arg) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = TypeInfo(kIid, &info);
    if (FAILED(hr)) return hr;
    hr = DispInvoke(static_cast<I*>(this), info, id, flags, params, result, exception, bad_arg);
    info->Release();
    return hr;
  }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace md5digest::com

#endif  // MD5DIGEST_COMPONENT_COM_AUTOMATION_H
