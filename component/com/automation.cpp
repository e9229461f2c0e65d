#include "automation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace md5digest::com {

std::atomic<long> live_objects{0};
std::atomic<long> server_locks{0};

HRESULT Report(const ErrorSource& source, HRESULT result, const std::string& description) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    // The library's messages are UTF-8 (a file's name in them may be any text).
    std::wstring text(description.size(), L'\0');
    text.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, description.data(), static_cast<int>(description.size()),
                            text.data(), static_cast<int>(text.size()))));
    create->SetGUID(*source.iid);
    create->SetSource(const_cast<LPOLESTR>(source.name));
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

HRESULT ToBstr(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  const std::wstring wide(text.begin(), text.end());  // the results are ASCII
  *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

[[noreturn]] void Fail(HRESULT result, const std::string& description) {
  throw Failure{result, description};
}

// VT_BYREF|VT_VARIANT chains deeper than this are refused: scripts pass a variable by one
// reference, and a malformed chain may loop.
constexpr int kMaxReferences = 4;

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

// Element i of an array argument as a byte.
std::uint8_t ElementByte(VARIANT* element, std::size_t index, const char* name) {
  const std::string what = std::string(name) + ": element " + std::to_string(index);
  element = Referent(element, what);
  VARIANT byte;
  VariantInit(&byte);
  const HRESULT hr =
      IsNaN(element) ? DISP_E_OVERFLOW : VariantChangeType(&byte, element, 0, VT_UI1);
  if (hr == DISP_E_OVERFLOW) Fail(NumberedError(6), what + " is outside 0 to 255 (overflow)");
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) Fail(NumberedError(kTypeMismatch), what + " is not a number (type mismatch)");
  return V_UI1(&byte);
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

// A SAFEARRAY's data, locked against resizing and freeing while it is read.
class ArrayData {
 public:
  ArrayData(SAFEARRAY* array, const char* name) : array_(array) {
    if (FAILED(SafeArrayAccessData(array, &data_))) {
      Fail(E_INVALIDARG, std::string(name) + " cannot be read");
    }
  }
  ~ArrayData() { SafeArrayUnaccessData(array_); }
  ArrayData(const ArrayData&) = delete;
  ArrayData& operator=(const ArrayData&) = delete;
  char* get() const { return static_cast<char*>(data_); }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
};

// The first `limit` elements of a SAFEARRAY of element type vt, each read in place at its own
// size.
void ArrayBytes(SAFEARRAY* array, VARTYPE vt, std::size_t limit, const char* name,
                const std::function<void(std::span<const std::uint8_t>)>& absorb) {
  if (SafeArrayGetDim(array) != 1) {
    Fail(NumberedError(kTypeMismatch), std::string(name) + " must have one dimension");
  }
  VARTYPE own = VT_EMPTY;  // what the array says it holds, when it says
  const std::size_t size = ElementSize(vt);
  if (size == 0 || SafeArrayGetElemsize(array) != size ||
      (SUCCEEDED(SafeArrayGetVartype(array, &own)) && own != vt)) {
    Fail(NumberedError(kTypeMismatch),
         std::string(name) + " is not an array of numbers of the type it claims");
  }
  const std::size_t count = std::min<std::size_t>(array->rgsabound[0].cElements, limit);
  std::vector<std::uint8_t> bytes;
  {
    const ArrayData data(array, name);
    // A descriptor may claim elements with no memory behind them.
    if (!data.get() && array->rgsabound[0].cElements != 0) {
      Fail(E_INVALIDARG, std::string(name) + " claims elements but holds no data");
    }
    if (vt == VT_UI1) {
      return absorb({reinterpret_cast<const std::uint8_t*>(data.get()), count});
    }
    bytes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      void* at = data.get() + i * size;
      VARIANT element;  // a reference to the element where it lies
      VariantInit(&element);
      V_VT(&element) = VT_BYREF | vt;
      V_BYREF(&element) = at;
      bytes[i] = ElementByte(vt == VT_VARIANT ? static_cast<VARIANT*>(at) : &element, i, name);
    }
  }
  absorb(bytes);
}

}  // namespace

VARIANT* Referent(VARIANT* arg, const std::string& name) {
  for (int depth = 0; V_VT(arg) == (VT_BYREF | VT_VARIANT); ++depth) {
    if (depth == kMaxReferences || !V_VARIANTREF(arg)) {
      Fail(E_INVALIDARG, name + " is a null or too deeply nested reference");
    }
    arg = V_VARIANTREF(arg);
  }
  if ((V_VT(arg) & VT_BYREF) && !V_BYREF(arg)) Fail(E_INVALIDARG, name + " is a null reference");
  return arg;
}

void WithBytes(VARIANT* arg, const char* name, std::size_t limit,
               const std::function<void(std::span<const std::uint8_t>)>& absorb) {
  arg = Referent(arg, name);
  const VARTYPE vt = V_VT(arg);
  if (vt == VT_EMPTY || vt == VT_NULL || vt == VT_ERROR) return absorb({});  // no elements
  if (vt & VT_ARRAY) {
    SAFEARRAY* array = (vt & VT_BYREF) ? *V_ARRAYREF(arg) : V_ARRAY(arg);
    if (!array) return absorb({});
    return ArrayBytes(array, vt & VT_TYPEMASK, limit, name, absorb);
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
      Fail(NumberedError(kTypeMismatch), std::string(name) + " is not an array");
    }
    // Grown as elements are read, never sized by the length alone: a length that lies fails
    // at its first missing element, having taken memory only for the elements there are.
    const std::size_t count = std::min(static_cast<std::size_t>(V_I4(&length)), limit);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min<std::size_t>(count, 4096));
    for (std::size_t i = 0; i < count; ++i) {
      VARIANT item;
      VariantInit(&item);
      if (const HRESULT hr = get(std::to_wstring(i), item); FAILED(hr)) {
        VariantClear(&item);
        if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
        // DISP_E_UNKNOWNNAME (a hole, a length past the elements) must not reach scripts as it
        // is: its low word reads as 6 to the usual `Err.Number And &HFFFF`.
        Fail(NumberedError(kTypeMismatch), std::string(name) + ": element " + std::to_string(i) +
                                               " is missing or cannot be read (type mismatch)");
      }
      try {
        bytes.push_back(ElementByte(&item, i, name));
      } catch (...) {
        VariantClear(&item);
        throw;
      }
      VariantClear(&item);
    }
    return absorb(bytes);
  }
  Fail(NumberedError(kTypeMismatch), std::string(name) + " is not an array of bytes");
}

std::wstring ModulePath() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModulePath), &module);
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

HRESULT TypeInfo(REFIID iid, ITypeInfo** info) noexcept {
  static std::mutex mutex;
  static ITypeLib* library = nullptr;  // kept for the life of the process
  std::lock_guard lock(mutex);
  if (!library) {
    try {
      const HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &library);
      if (FAILED(hr)) return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return library->GetTypeInfoOfGuid(iid, info);
}

}  // namespace md5digest::com
