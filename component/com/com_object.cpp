#include "com_object.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "md5digest/md5.h"

namespace md5digest::com {

std::atomic<long> live_objects{0};
std::atomic<long> server_locks{0};

namespace {

using md5digest::Errc;

constexpr wchar_t kSource[] = L"md5digest.MD5";

// The digest's numbered errors reach scripts as Err.Number 5, 6, 9, as a control's do; 13 is
// Basic's own number for a value of the wrong type.
constexpr int kTypeMismatch = 13;
HRESULT NumberedError(int number) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number); }
HRESULT NumberedError(Errc e) { return NumberedError(static_cast<int>(e)); }

HRESULT Report(HRESULT result, const std::string& description) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    const std::wstring text(description.begin(), description.end());
    create->SetGUID(IID_IMD5);
    create->SetSource(const_cast<LPOLESTR>(kSource));
    create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return result;
}

// What Windows itself says about opening the file, for file errors: the library reports the
// C runtime's errno, which folds several Windows errors into one.
DWORD WindowsOpenError(const std::wstring& name, int errno_value) {
  const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  switch (errno_value) {  // it opens now: the error came later, while reading
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_READ_FAULT;
  }
}

// Runs f, turning every exception into an HRESULT with its IErrorInfo.
template <typename F>
HRESULT Guard(F&& f, const std::wstring* file_name = nullptr) noexcept {
  try {
    return f();
  } catch (const md5digest::Error& e) {
    if (&e.code().category() == &md5digest::category()) {
      return Report(NumberedError(e.number()), e.what());
    }
    const DWORD win32 = file_name ? WindowsOpenError(*file_name, e.number()) : ERROR_READ_FAULT;
    return Report(HRESULT_FROM_WIN32(win32), e.what());
  } catch (const std::bad_alloc&) {
    return Report(E_OUTOFMEMORY, "out of memory");
  } catch (...) {
    return Report(E_UNEXPECTED, "internal error");
  }
}

HRESULT ToBstr(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  const std::wstring wide(text.begin(), text.end());  // the results are ASCII
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

constexpr std::size_t kBlockSize = 64;  // the bytes MD5Transform reads

// VT_BYREF|VT_VARIANT chains deeper than this are refused: scripts pass a variable by one
// reference, and a malformed chain may loop.
constexpr int kMaxReferences = 4;

// The VARIANT arg refers to, through references to variants; E_INVALIDARG for a null
// reference or a chain past kMaxReferences.
HRESULT Referent(VARIANT*& arg, const char* name) {
  for (int depth = 0; V_VT(arg) == (VT_BYREF | VT_VARIANT); ++depth) {
    if (depth == kMaxReferences || !V_VARIANTREF(arg)) {
      return Report(E_INVALIDARG, std::string(name) + " is a null or too deeply nested reference");
    }
    arg = V_VARIANTREF(arg);
  }
  if ((V_VT(arg) & VT_BYREF) && !V_BYREF(arg)) {
    return Report(E_INVALIDARG, std::string(name) + " is a null reference");
  }
  return S_OK;
}

// Whether v holds a floating-point NaN, which wine's conversion to VT_UI1 lets through as some
// byte.
bool IsNaN(const VARIANT* v) {
  const bool by_ref = V_VT(v) & VT_BYREF;
  switch (V_VT(v) & ~VT_BYREF) {
    case VT_R4:
      return std::isnan(by_ref ? *V_R4REF(v) : V_R4(v));
    case VT_R8:
      return std::isnan(by_ref ? *V_R8REF(v) : V_R8(v));
    case VT_DATE:
      return std::isnan(by_ref ? *V_DATEREF(v) : V_DATE(v));
    default:
      return false;
  }
}

// Element i of an array argument as a byte, converted as Windows converts to VT_UI1 (Basic's
// CByte: half to even, error 6 outside 0 to 255, 13 for what is no number).
HRESULT ElementByte(VARIANT* element, std::size_t index, const char* name, std::uint8_t& out) {
  const std::string what = std::string(name) + ": element " + std::to_string(index);
  HRESULT hr = Referent(element, what.c_str());
  if (FAILED(hr)) return hr;
  VARIANT byte;
  VariantInit(&byte);
  hr = IsNaN(element) ? DISP_E_OVERFLOW : VariantChangeType(&byte, element, 0, VT_UI1);
  if (hr == DISP_E_OVERFLOW) {
    return Report(NumberedError(Errc::Overflow), what + " is outside 0 to 255 (overflow)");
  }
  if (hr == E_OUTOFMEMORY) return Report(hr, "out of memory");
  if (FAILED(hr)) {
    return Report(NumberedError(kTypeMismatch), what + " is not a number (type mismatch)");
  }
  out = V_UI1(&byte);
  return S_OK;
}

// The size of an array element of type vt, or 0 for a type that holds no number.
std::size_t ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

// The first `limit` bytes of a SAFEARRAY of element type vt (fewer if it has fewer), each
// element read in place at its own size.
HRESULT ArrayBytes(SAFEARRAY* array, VARTYPE vt, std::size_t limit, const char* name,
                   std::vector<std::uint8_t>& out) {
  if (SafeArrayGetDim(array) != 1) {
    return Report(NumberedError(kTypeMismatch), std::string(name) + " must have one dimension");
  }
  VARTYPE own = VT_EMPTY;  // what the array says it holds, when it says
  const std::size_t size = ElementSize(vt);
  if (size == 0 || SafeArrayGetElemsize(array) != size ||
      (SUCCEEDED(SafeArrayGetVartype(array, &own)) && own != vt)) {
    return Report(NumberedError(kTypeMismatch),
                  std::string(name) + " is not an array of numbers of the type it claims");
  }
  const std::size_t count = array->rgsabound[0].cElements;  // from the lower bound on
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    return Report(E_INVALIDARG, std::string(name) + " cannot be read");
  }
  out.resize(std::min(count, limit));
  HRESULT hr = S_OK;
  if (vt == VT_UI1) {
    if (!out.empty()) std::memcpy(out.data(), data, out.size());
  } else {
    for (std::size_t i = 0; i < out.size() && SUCCEEDED(hr); ++i) {
      void* at = static_cast<char*>(data) + i * size;
      VARIANT element;  // a reference to the element where it lies
      VariantInit(&element);
      V_VT(&element) = VT_BYREF | vt;
      V_BYREF(&element) = at;
      hr = ElementByte(vt == VT_VARIANT ? static_cast<VARIANT*>(at) : &element, i, name, out[i]);
    }
  }
  SafeArrayUnaccessData(array);
  return hr;
}

// The first `limit` bytes of an array argument (fewer if it has fewer): the part the operation
// reads, so that no element past it is converted. The argument is a SAFEARRAY of bytes or of
// numbers, or a script object with length and numbered elements (JScript's arrays), by value
// or by reference. Element lbound + i is byte i.
HRESULT ToBytes(VARIANT* arg, const char* name, std::size_t limit, std::vector<std::uint8_t>& out) {
  if (const HRESULT hr = Referent(arg, name); FAILED(hr)) return hr;
  const VARTYPE vt = V_VT(arg);
  if (vt == VT_EMPTY || vt == VT_NULL || vt == VT_ERROR) return S_OK;  // no array: no elements
  if (vt & VT_ARRAY) {
    SAFEARRAY* array = (vt & VT_BYREF) ? *V_ARRAYREF(arg) : V_ARRAY(arg);
    if (!array) return S_OK;
    return ArrayBytes(array, vt & VT_TYPEMASK, limit, name, out);
  }
  if (vt == VT_DISPATCH && V_DISPATCH(arg)) {
    IDispatch* object = V_DISPATCH(arg);
    auto get = [&](const std::wstring& member, VARIANT& value) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(member.c_str())};
      DISPID id;
      HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
      if (FAILED(hr)) return hr;
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                            nullptr, nullptr);
    };
    VARIANT length;
    VariantInit(&length);
    if (FAILED(get(L"length", length)) || FAILED(VariantChangeType(&length, &length, 0, VT_I4)) ||
        V_I4(&length) < 0) {
      VariantClear(&length);
      return Report(NumberedError(kTypeMismatch), std::string(name) + " is not an array");
    }
    out.resize(std::min(static_cast<std::size_t>(V_I4(&length)), limit));
    for (std::size_t i = 0; i < out.size(); ++i) {
      VARIANT item;
      VariantInit(&item);
      HRESULT hr = get(std::to_wstring(i), item);
      if (SUCCEEDED(hr)) hr = ElementByte(&item, i, name, out[i]);
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  return Report(NumberedError(kTypeMismatch), std::string(name) + " is not an array of bytes");
}

class Object final : public IMD5, public ISupportErrorInfo {
 public:
  Object() { live_objects.fetch_add(1); }
  ~Object() { live_objects.fetch_sub(1); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IMD5) {
      *out = static_cast<IMD5*>(this);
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
    return riid == IID_IMD5 ? S_OK : S_FALSE;
  }

  // IDispatch, through the type library
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return TypeInfo(info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    ITypeInfo* info = nullptr;
    HRESULT hr = TypeInfo(&info);
    if (FAILED(hr)) return hr;
    hr = DispGetIDsOfNames(info, names, count, ids);
    info->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* bad_arg) override {
    ITypeInfo* info = nullptr;
    HRESULT hr = TypeInfo(&info);
    if (FAILED(hr)) return hr;
    hr = DispInvoke(static_cast<IMD5*>(this), info, id, flags, params, result, exception, bad_arg);
    info->Release();
    return hr;
  }

  // IMD5, in the order of the class interface
  HRESULT STDMETHODCALLTYPE get_RegisterA(BSTR* v) override { return Text(v, &MD5::RegisterA); }
  HRESULT STDMETHODCALLTYPE get_RegisterB(BSTR* v) override { return Text(v, &MD5::RegisterB); }
  HRESULT STDMETHODCALLTYPE get_RegisterC(BSTR* v) override { return Text(v, &MD5::RegisterC); }
  HRESULT STDMETHODCALLTYPE get_RegisterD(BSTR* v) override { return Text(v, &MD5::RegisterD); }

  HRESULT STDMETHODCALLTYPE DigestFileToHexStr(BSTR FileName, BSTR* Digest) override {
    if (!Digest) return E_POINTER;
    *Digest = nullptr;
    const std::wstring name(FileName ? FileName : L"", FileName ? SysStringLen(FileName) : 0);
    return Guard(
        [&] {
          const std::filesystem::path path(name);
          std::lock_guard lock(lock_);
          return ToBstr(md5_.DigestFileToHexStr(path), Digest);
        },
        &name);
  }
  HRESULT STDMETHODCALLTYPE DigestStrToHexStr(BSTR SourceString, BSTR* Digest) override {
    if (!Digest) return E_POINTER;
    *Digest = nullptr;
    const std::u16string_view text(
        reinterpret_cast<const char16_t*>(SourceString ? SourceString : L""),
        SourceString ? SysStringLen(SourceString) : 0);
    return Guard([&] {
      std::lock_guard lock(lock_);
      return ToBstr(md5_.DigestStrToHexStr(text), Digest);
    });
  }
  HRESULT STDMETHODCALLTYPE GetValues(BSTR* Values) override {
    return Text(Values, &MD5::GetValues);
  }
  HRESULT STDMETHODCALLTYPE MD5Init() override {
    std::lock_guard lock(lock_);
    md5_.MD5Init();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MD5Final() override {
    return Guard([&] {
      std::lock_guard lock(lock_);
      md5_.MD5Final();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE MD5Update(LONG InputLen, VARIANT InputBuffer) override {
    return Guard([&] {
      std::vector<std::uint8_t> bytes;  // the InputLen bytes the update reads, or fewer
      const HRESULT hr = ToBytes(&InputBuffer, "MD5Update: InputBuffer",
                                 static_cast<std::size_t>(std::max<LONG>(InputLen, 0)), bytes);
      if (FAILED(hr)) return hr;
      std::lock_guard lock(lock_);
      md5_.MD5Update(InputLen, bytes);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE MD5Transform(VARIANT Buffer) override {
    return Guard([&] {
      std::vector<std::uint8_t> bytes;
      const HRESULT hr = ToBytes(&Buffer, "MD5Transform: Buffer", kBlockSize, bytes);
      if (FAILED(hr)) return hr;
      std::lock_guard lock(lock_);
      md5_.MD5Transform(bytes);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE LongLeftRotate(LONG value, LONG bits, LONG* Result) override {
    if (!Result) return E_POINTER;
    *Result = MD5::LongLeftRotate(value, bits);
    return S_OK;
  }

 private:
  using MD5 = md5digest::MD5;
  HRESULT Text(BSTR* out, std::string (MD5::*read)() const) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&] {
      std::lock_guard lock(lock_);
      return ToBstr((md5_.*read)(), out);
    });
  }

  std::atomic<ULONG> references_{1};
  // ThreadingModel Both lets threads of the multithreaded apartment call one object at once:
  // each call that reads or writes md5_ holds this lock, and only while it does. Arguments are
  // converted before it is taken, since converting may call back into the caller's objects.
  std::mutex lock_;
  MD5 md5_;
};

}  // namespace

IMD5* CreateObject() noexcept { return new (std::nothrow) Object; }

std::wstring ModulePath() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&CreateObject), &module);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

HRESULT TypeInfo(ITypeInfo** info) noexcept {
  static std::mutex mutex;
  static ITypeInfo* cached = nullptr;  // kept for the life of the process
  std::lock_guard lock(mutex);
  if (!cached) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    hr = library->GetTypeInfoOfGuid(IID_IMD5, &cached);
    library->Release();
    if (FAILED(hr)) return hr;
  }
  cached->AddRef();
  *info = cached;
  return S_OK;
}

}  // namespace md5digest::com
