// md5digest.MD5 from compiled C++, as scripts use it and as a hostile caller might: early
// binding through IMD5, late binding through IDispatch, every kind of array element, malformed
// VARIANTs, one object shared by threads of the multithreaded apartment, reference counting
// and DllCanUnloadNow; md5digest.Hasher beside it. No case may crash, hang, or report a wrong
// digest as success. Usage: md5digest-com-client [SECONDS]  (how long 8 threads share one object;
// default 2); md5digest-com-client marshal: only calls each class through a proxy from another
// apartment (exit 0 when both give the right digest).
#include <windows.h>

#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <initguid.h>  // the header's GUIDs are defined here

#include "md5digest_com.h"

namespace {

int failures = 0;

void Check(const std::string& what, bool ok) {
  if (!ok) {
    std::printf("FAILED %s\n", what.c_str());
    ++failures;
  }
}

constexpr wchar_t kAbc[] = L"900150983CD24FB0D6963F7D28E17F72";
constexpr wchar_t kAb[] = L"187EF4436122D1CC2F40DC2B92F0EBA0";
constexpr wchar_t kEmpty[] = L"D41D8CD98F00B204E9800998ECF8427E";

HRESULT Numbered(int number) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number); }

std::wstring Take(BSTR b) {
  std::wstring s(b ? b : L"", b ? SysStringLen(b) : 0);
  SysFreeString(b);
  return s;
}

// The description the failing call left in its IErrorInfo, or "" when it left none.
std::wstring Description() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return L"";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return Take(text);
}

// A one-dimensional array of element type vt holding values, each converted to vt by Windows
// (an array of variants holds them as doubles).
SAFEARRAY* Array(VARTYPE vt, std::initializer_list<double> values, LONG lower = 0) {
  SAFEARRAYBOUND bound = {static_cast<ULONG>(values.size()), lower};
  SAFEARRAY* array = SafeArrayCreate(vt, 1, &bound);
  LONG index = lower;
  for (const double value : values) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    if (vt != VT_VARIANT) VariantChangeType(&v, &v, 0, vt);
    void* element = vt == VT_VARIANT   ? static_cast<void*>(&v)
                    : vt == VT_BSTR    ? static_cast<void*>(V_BSTR(&v))
                    : vt == VT_DECIMAL ? static_cast<void*>(&V_DECIMAL(&v))
                                       : static_cast<void*>(&V_UI1(&v));
    SafeArrayPutElement(array, &index, element);
    VariantClear(&v);
    ++index;
  }
  return array;
}

// A VARIANT holding array as an array of vt; VariantClear frees it.
VARIANT Holding(SAFEARRAY* array, VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ARRAY | vt;
  V_ARRAY(&v) = array;
  return v;
}

// A new object of a class, in the calling thread's apartment; nullptr (a failed check) if
// there is none.
template <typename I>
I* Create(REFCLSID clsid, REFIID iid, const char* what) {
  I* object = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&object));
  Check(std::string("CoCreateInstance(") + what + ")", object != nullptr);
  return object;
}

// An optional argument left out, as late binding passes it.
VARIANT Omitted() {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ERROR;
  V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
  return v;
}

struct Outcome {
  HRESULT hr;
  std::wstring digest;  // after MD5Final, when MD5Update succeeded
};

// MD5Init, MD5Update(length, buffer), MD5Final.
Outcome Update(IMD5* md5, LONG length, const VARIANT& buffer) {
  md5->MD5Init();
  const HRESULT hr = md5->MD5Update(length, buffer);
  if (FAILED(hr)) return {hr, L""};
  md5->MD5Final();
  BSTR out = nullptr;
  md5->GetValues(&out);
  return {hr, Take(out)};
}

// The digest of bytes, through a byte array: the oracle for arrays of other types.
std::wstring DigestOf(IMD5* md5, std::initializer_list<double> bytes) {
  VARIANT v = Holding(Array(VT_UI1, bytes), VT_UI1);
  const Outcome outcome = Update(md5, static_cast<LONG>(bytes.size()), v);
  VariantClear(&v);
  return outcome.digest;
}

void FriendlyCalls(IMD5* md5) {
  BSTR out = nullptr;
  BSTR abc = SysAllocString(L"abc");
  md5->DigestStrToHexStr(abc, &out);
  SysFreeString(abc);
  Check("DigestStrToHexStr", Take(out) == kAbc);
  md5->MD5Init();
  md5->get_RegisterB(&out);
  Check("RegisterB", Take(out) == L"-271733879");

  // A byte array with lower bound 1 is read from its first element.
  VARIANT bytes = Holding(Array(VT_UI1, {97, 98, 99}, 1), VT_UI1);
  const Outcome streamed = Update(md5, 3, bytes);
  Check("streamed digest", streamed.hr == S_OK && streamed.digest == kAbc);

  // Errors come with their numbers and an IErrorInfo.
  md5->MD5Init();
  Check("error 9", md5->MD5Update(4, bytes) == Numbered(9));
  Check("description names the index", Description().find(L"index 3") != std::wstring::npos);
  ISupportErrorInfo* support = nullptr;
  md5->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support));
  Check("ISupportErrorInfo", support && support->InterfaceSupportsErrorInfo(IID_IMD5) == S_OK);
  if (support) support->Release();
  VariantClear(&bytes);

  BSTR missing = SysAllocString(L"C:\\no such folder\\no such file");
  const HRESULT hr = md5->DigestFileToHexStr(missing, &out);
  Check("file error from Windows", hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
                                       hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  SysFreeString(missing);

  // The description names the file as it was given, whatever its characters.
  missing = SysAllocString(L"C:\\no such folder\\gr\u00FC\u00DFe-\u65E5\u672C");
  Check("a file error names the file",
        FAILED(md5->DigestFileToHexStr(missing, &out)) &&
            Description().find(L"gr\u00FC\u00DFe-\u65E5\u672C") != std::wstring::npos);
  SysFreeString(missing);
}

// Each element is fetched at its own size and converted by Windows, as Basic's CByte does:
// rounding half to even, error 6 outside 0 to 255, 13 for what is no number.
void ArrayElements(IMD5* md5) {
  for (const VARTYPE vt : {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8,
                           VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_DECIMAL, VT_BSTR, VT_VARIANT}) {
    VARIANT abc = Holding(Array(vt, {97, 98, 99}), vt);
    const Outcome outcome = Update(md5, 3, abc);
    Check("abc in elements of type " + std::to_string(vt),
          outcome.hr == S_OK && outcome.digest == kAbc);
    VariantClear(&abc);
  }

  struct Rounding {
    double value;
    int byte;  // -1: error 6
  };
  for (const Rounding& r :
       std::initializer_list<Rounding>{{2.5, 2},
                                       {3.5, 4},
                                       {0.5, 0},
                                       {-0.5, 0},
                                       {97.49, 97},
                                       {254.5, 254},
                                       {255.49, 255},
                                       {255.5, -1},
                                       {256, -1},
                                       {-0.51, -1},
                                       {-1, -1},
                                       {1e300, -1},
                                       {std::numeric_limits<double>::quiet_NaN(), -1}}) {
    for (const VARTYPE vt : {VT_R8, VT_VARIANT}) {
      VARIANT number = Holding(Array(vt, {r.value}), vt);
      const Outcome outcome = Update(md5, 1, number);
      const std::string what = std::to_string(r.value) + " in type " + std::to_string(vt);
      if (r.byte < 0) {
        Check(what + " overflows", outcome.hr == Numbered(6) && !Description().empty());
      } else {
        Check(what + " rounds to " + std::to_string(r.byte),
              outcome.hr == S_OK && outcome.digest == DigestOf(md5, {double(r.byte)}));
      }
      VariantClear(&number);
    }
  }

  // Only the elements an operation reads are converted.
  VARIANT tail = Holding(Array(VT_R8, {97, 98, 256.5}), VT_R8);
  const Outcome ab = Update(md5, 2, tail);
  Check("MD5Update(2, a) with a(2) = 256.5", ab.hr == S_OK && ab.digest == kAb);
  Check("MD5Update(3, a) with a(2) = 256.5", Update(md5, 3, tail).hr == Numbered(6));
  VariantClear(&tail);
  SAFEARRAYBOUND bound65 = {65, 0};
  VARIANT block = Holding(SafeArrayCreate(VT_VARIANT, 1, &bound65), VT_VARIANT);
  VARIANT* cells = nullptr;
  SafeArrayAccessData(V_ARRAY(&block), reinterpret_cast<void**>(&cells));
  for (int i = 0; i < 64; ++i) {
    V_VT(&cells[i]) = VT_I4;
    V_I4(&cells[i]) = i;
  }
  V_VT(&cells[64]) = VT_BSTR;
  V_BSTR(&cells[64]) = SysAllocString(L"no number");
  SafeArrayUnaccessData(V_ARRAY(&block));
  md5->MD5Init();
  Check("MD5Transform reads 64 elements of 65", md5->MD5Transform(block) == S_OK);
  Check("MD5Update(65) reads the 65th", md5->MD5Update(65, block) == Numbered(13));
  VariantClear(&block);

  // What holds no number is a type mismatch, never a byte.
  SAFEARRAYBOUND one = {1, 0};
  for (const VARTYPE vt : {VT_ERROR, VT_DISPATCH, VT_UNKNOWN}) {
    VARIANT nothing = Holding(SafeArrayCreate(vt, 1, &one), vt);
    Check("an element of type " + std::to_string(vt),
          Update(md5, 1, nothing).hr == Numbered(13) && !Description().empty());
    VariantClear(&nothing);
  }
  BSTR word = SysAllocString(L"x");
  VARIANT words = Holding(SafeArrayCreate(VT_BSTR, 1, &one), VT_BSTR);
  LONG zero = 0;
  SafeArrayPutElement(V_ARRAY(&words), &zero, word);
  SysFreeString(word);
  Check("the string \"x\"", Update(md5, 1, words).hr == Numbered(13));
  VariantClear(&words);
  VARIANT odd = Holding(SafeArrayCreate(VT_VARIANT, 1, &one), VT_VARIANT);
  SafeArrayAccessData(V_ARRAY(&odd), reinterpret_cast<void**>(&cells));
  V_VT(&cells[0]) = VT_NULL;
  SafeArrayUnaccessData(V_ARRAY(&odd));
  Check("a Null element", Update(md5, 1, odd).hr == Numbered(13));
  SafeArrayAccessData(V_ARRAY(&odd), reinterpret_cast<void**>(&cells));
  V_VT(&cells[0]) = VT_ARRAY | VT_UI1;
  V_ARRAY(&cells[0]) = Array(VT_UI1, {97});
  SafeArrayUnaccessData(V_ARRAY(&odd));
  Check("an array element", Update(md5, 1, odd).hr == Numbered(13));
  VariantClear(&odd);

  // A VARIANT that calls its array something else is refused, not read as that type.
  VARIANT mislabelled = Holding(Array(VT_VARIANT, {97, 98, 99}), VT_UI1);
  Check("variants called bytes", Update(md5, 3, mislabelled).hr == Numbered(13));
  V_VT(&mislabelled) = VT_ARRAY | VT_DECIMAL;
  Check("variants called decimals", Update(md5, 3, mislabelled).hr == Numbered(13));
  V_VT(&mislabelled) = VT_ARRAY | VT_VARIANT;
  VariantClear(&mislabelled);
  mislabelled = Holding(Array(VT_UI1, {97, 98, 99}), VT_DECIMAL);
  Check("bytes called decimals", Update(md5, 3, mislabelled).hr == Numbered(13));
  V_VT(&mislabelled) = VT_ARRAY | VT_UI1;
  VariantClear(&mislabelled);

  // Empty and two-dimensional arrays, no array at all, a number where an array belongs.
  VARIANT empty = Holding(Array(VT_UI1, {}), VT_UI1);
  const Outcome none = Update(md5, 0, empty);
  Check("an empty array", none.hr == S_OK && none.digest == kEmpty);
  Check("length 1 of an empty array", Update(md5, 1, empty).hr == Numbered(9));
  VariantClear(&empty);
  SAFEARRAYBOUND square[] = {{2, 0}, {2, 0}};
  VARIANT two = Holding(SafeArrayCreate(VT_UI1, 2, square), VT_UI1);
  Check("a 2-D array", Update(md5, 1, two).hr == Numbered(13));
  VariantClear(&two);
  for (const VARTYPE vt : {VT_EMPTY, VT_NULL}) {
    VARIANT nothing;
    VariantInit(&nothing);
    V_VT(&nothing) = vt;
    const Outcome outcome = Update(md5, 0, nothing);
    Check("no array, type " + std::to_string(vt), outcome.hr == S_OK && outcome.digest == kEmpty);
    Check("length 1 of no array", Update(md5, 1, nothing).hr == Numbered(9));
  }
  VARIANT scalar;
  VariantInit(&scalar);
  V_VT(&scalar) = VT_I4;
  V_I4(&scalar) = 97;
  Check("a number for an array", Update(md5, 1, scalar).hr == Numbered(13));
}

// References to references: one level is how scripts pass a variable; null references, a
// reference to itself and a long chain fail cleanly.
void MalformedVariants(IMD5* md5) {
  VARIANT bytes = Holding(Array(VT_UI1, {97, 98, 99}), VT_UI1);
  VARIANT by_ref;
  VariantInit(&by_ref);
  V_VT(&by_ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&by_ref) = &bytes;
  const Outcome through = Update(md5, 3, by_ref);
  Check("a variant by reference", through.hr == S_OK && through.digest == kAbc);
  VARIANT array_ref;
  VariantInit(&array_ref);
  V_VT(&array_ref) = VT_BYREF | VT_ARRAY | VT_UI1;
  V_ARRAYREF(&array_ref) = &V_ARRAY(&bytes);
  const Outcome direct = Update(md5, 3, array_ref);
  Check("an array by reference", direct.hr == S_OK && direct.digest == kAbc);

  VARIANT null_variant, null_array, loop, chain[40];
  VariantInit(&null_variant);
  V_VT(&null_variant) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&null_variant) = nullptr;
  VariantInit(&null_array);
  V_VT(&null_array) = VT_BYREF | VT_ARRAY | VT_UI1;
  V_ARRAYREF(&null_array) = nullptr;
  VariantInit(&loop);
  V_VT(&loop) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&loop) = &loop;
  for (int i = 0; i < 40; ++i) {
    V_VT(&chain[i]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&chain[i]) = i + 1 < 40 ? &chain[i + 1] : &bytes;
  }
  struct Case {
    const char* what;
    const VARIANT* arg;
  };
  for (const Case& c :
       {Case{"null variant reference", &null_variant}, Case{"null array reference", &null_array},
        Case{"a reference to itself", &loop}, Case{"40 references deep", &chain[0]}}) {
    md5->MD5Init();
    HRESULT hr = md5->MD5Update(3, *c.arg);
    Check(std::string(c.what) + " in MD5Update",
          (hr == E_INVALIDARG || hr == DISP_E_TYPEMISMATCH) && !Description().empty());
    hr = md5->MD5Transform(*c.arg);
    Check(std::string(c.what) + " in MD5Transform",
          (hr == E_INVALIDARG || hr == DISP_E_TYPEMISMATCH) && !Description().empty());
  }

  // The same inside an array of variants.
  SAFEARRAYBOUND one = {1, 0};
  VARIANT holder = Holding(SafeArrayCreate(VT_VARIANT, 1, &one), VT_VARIANT);
  VARIANT* cell = nullptr;
  for (const VARIANT* bad : {&null_variant, &loop}) {
    SafeArrayAccessData(V_ARRAY(&holder), reinterpret_cast<void**>(&cell));
    *cell = *bad;
    SafeArrayUnaccessData(V_ARRAY(&holder));
    Check("a malformed element", FAILED(Update(md5, 1, holder).hr));
  }
  SafeArrayAccessData(V_ARRAY(&holder), reinterpret_cast<void**>(&cell));
  V_VT(cell) = VT_EMPTY;  // the array owns nothing of the cases above
  SafeArrayUnaccessData(V_ARRAY(&holder));
  VariantClear(&holder);
  VariantClear(&bytes);
}

// Null strings and out-pointers, strings past every limit.
void NullsAndLengths(IMD5* md5) {
  BSTR out = nullptr;
  Check("null string", md5->DigestStrToHexStr(nullptr, &out) == S_OK && Take(out) == kEmpty);
  out = nullptr;
  Check("null file name", FAILED(md5->DigestFileToHexStr(nullptr, &out)) && !out);

  BSTR abc = SysAllocString(L"abc");
  LONG rotated = 0;
  UINT count = 0;
  ITypeInfo* info = nullptr;
  Check("null out-pointers",
        md5->get_RegisterA(nullptr) == E_POINTER && md5->get_RegisterB(nullptr) == E_POINTER &&
            md5->get_RegisterC(nullptr) == E_POINTER && md5->get_RegisterD(nullptr) == E_POINTER &&
            md5->DigestStrToHexStr(abc, nullptr) == E_POINTER &&
            md5->DigestFileToHexStr(abc, nullptr) == E_POINTER &&
            md5->GetValues(nullptr) == E_POINTER &&
            md5->LongLeftRotate(1, 1, nullptr) == E_POINTER &&
            md5->GetTypeInfoCount(nullptr) == E_POINTER &&
            md5->GetTypeInfo(0, 0, nullptr) == E_POINTER &&
            md5->QueryInterface(IID_IMD5, nullptr) == E_POINTER);
  Check("LongLeftRotate", md5->LongLeftRotate(1, 33, &rotated) == S_OK && rotated == 2);
  Check("type information", md5->GetTypeInfoCount(&count) == S_OK && count == 1 &&
                                md5->GetTypeInfo(1, 0, &info) == DISP_E_BADINDEX && !info);
  SysFreeString(abc);

  BSTR long_text = SysAllocStringLen(nullptr, 40000);
  for (UINT i = 0; i < 40000; ++i) long_text[i] = L'x';
  Check("40,000 characters", md5->DigestStrToHexStr(long_text, &out) == Numbered(6) && !out &&
                                 Description().find(L"40000") != std::wstring::npos);
  Check("a file name of 40,000 characters", FAILED(md5->DigestFileToHexStr(long_text, &out)));
  SysFreeString(long_text);

  // A name holding a NUL names no file: it must not be cut short to name the one before it
  // (the client runs beside the DLL).
  static constexpr wchar_t kCut[] = L"md5digest-component.dll\0.txt";
  BSTR cut = SysAllocStringLen(kCut, static_cast<UINT>(std::size(kCut) - 1));
  Check("a file name holding a NUL",
        md5->DigestFileToHexStr(cut, &out) == Numbered(5) && !out && !Description().empty());
  SysFreeString(cut);
}

// Late binding: by name, with arguments of the wrong number or type, unknown members, named
// arguments.
void Dispatch(IMD5* md5) {
  IDispatch* dispatch = nullptr;
  md5->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (!dispatch) return Check("IDispatch", false);
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"DigestStrToHexStr"),
                      const_cast<LPOLESTR>(L"SourceString")};
  DISPID ids[2] = {};
  Check("GetIDsOfNames", dispatch->GetIDsOfNames(IID_NULL, names, 2, 0, ids) == S_OK);
  auto invoke = [&](DISPID id, WORD flags, std::vector<VARIANT> args, std::vector<DISPID> named,
                    VARIANT* result, EXCEPINFO* exception = nullptr) {
    DISPPARAMS params = {args.data(), named.data(), static_cast<UINT>(args.size()),
                         static_cast<UINT>(named.size())};
    const HRESULT hr =
        dispatch->Invoke(id, IID_NULL, 0, flags, &params, result, exception, nullptr);
    for (VARIANT& arg : args) VariantClear(&arg);
    return hr;
  };
  auto text = [](const wchar_t* s) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(s);
    return v;
  };
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = invoke(ids[0], DISPATCH_METHOD, {text(L"message digest")}, {}, &result);
  Check("Invoke", hr == S_OK && V_VT(&result) == VT_BSTR &&
                      std::wstring(V_BSTR(&result)) == L"F96B697D7CB7938D525A2F31AAF161D0");
  VariantClear(&result);
  Check("Invoke without a result",
        invoke(ids[0], DISPATCH_METHOD, {text(L"abc")}, {}, nullptr) == S_OK);

  EXCEPINFO exception = {};
  hr = invoke(ids[0], DISPATCH_METHOD, {text(std::wstring(32768, L'x').c_str())}, {}, &result,
              &exception);
  Check("Invoke reports the error", hr == DISP_E_EXCEPTION && exception.scode == Numbered(6));
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);

  // A named argument is the argument it names; an unknown name's id is refused.
  hr = invoke(ids[0], DISPATCH_METHOD, {text(L"abc")}, {ids[1]}, &result);
  Check("a named argument",
        hr == S_OK && V_VT(&result) == VT_BSTR && std::wstring(V_BSTR(&result)) == kAbc);
  VariantClear(&result);
  Check("a named argument that is none",
        FAILED(invoke(ids[0], DISPATCH_METHOD, {text(L"abc")}, {77}, &result)));

  Check("no argument", FAILED(invoke(ids[0], DISPATCH_METHOD, {}, {}, &result)));
  Check("two arguments",
        FAILED(invoke(ids[0], DISPATCH_METHOD, {text(L"a"), text(L"b")}, {}, &result)));
  VARIANT object;
  VariantInit(&object);
  V_VT(&object) = VT_DISPATCH;
  V_DISPATCH(&object) = nullptr;
  Check("Nothing for a string", FAILED(invoke(ids[0], DISPATCH_METHOD, {object}, {}, &result)));
  Check("an unknown member id",
        invoke(4242, DISPATCH_METHOD, {}, {}, &result) == DISP_E_MEMBERNOTFOUND);
  Check("a read-only property set",
        FAILED(invoke(1, DISPATCH_PROPERTYPUT, {text(L"1")}, {DISPID_PROPERTYPUT}, nullptr)));
  LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
  DISPID id = 0;
  Check("an unknown name",
        dispatch->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id) == DISP_E_UNKNOWNNAME);
  dispatch->Release();
}

// IDispatch's riid is reserved: every interface ID but IID_NULL is refused, by both classes and
// by both calls, before a name is looked up or a member called.
void DispatchRefusesInterfaceIds(IMD5* md5) {
  IHasher* hasher = Create<IHasher>(CLSID_Hasher, IID_IHasher, "Hasher");
  if (!hasher) return;
  const GUID kOther = {
      0x0C1A6E1B, 0x2F4D, 0x4E35, {0x9B, 0x1E, 0x6A, 0x51, 0x7C, 0x2D, 0x88, 0x03}};
  const struct {
    IUnknown* object;
    const wchar_t* member;
    const char* what;
  } objects[] = {{md5, L"GetValues", "MD5"}, {hasher, L"HexDigest", "Hasher"}};
  const struct {
    const IID* riid;
    const char* what;
  } riids[] = {{&IID_IDispatch, "IID_IDispatch"},
               {&IID_IUnknown, "IID_IUnknown"},
               {&IID_IMD5, "IID_IMD5"},
               {&IID_IHasher, "IID_IHasher"},
               {&kOther, "another GUID"}};
  for (const auto& o : objects) {
    IDispatch* dispatch = nullptr;
    o.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (!dispatch) {
      Check(std::string(o.what) + ": IDispatch", false);
      continue;
    }
    LPOLESTR name = const_cast<LPOLESTR>(o.member);
    DISPID id = DISPID_UNKNOWN;
    Check(std::string(o.what) + ": GetIDsOfNames with IID_NULL",
          dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id) == S_OK);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    for (const auto& r : riids) {
      DISPID other = DISPID_UNKNOWN;
      Check(std::string(o.what) + ": GetIDsOfNames with " + r.what,
            dispatch->GetIDsOfNames(*r.riid, &name, 1, 0, &other) == DISP_E_UNKNOWNINTERFACE);
      VARIANT result;
      VariantInit(&result);
      const HRESULT hr = dispatch->Invoke(id, *r.riid, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                          &none, &result, nullptr, nullptr);
      Check(std::string(o.what) + ": Invoke with " + r.what,
            hr == DISP_E_UNKNOWNINTERFACE && V_VT(&result) == VT_EMPTY);
      VariantClear(&result);
    }
    VARIANT result;
    VariantInit(&result);
    Check(std::string(o.what) + ": Invoke with IID_NULL",
          dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result,
                           nullptr, nullptr) == S_OK &&
              V_VT(&result) == VT_BSTR);
    VariantClear(&result);
    dispatch->Release();
  }
  hasher->Release();
}

// One object called from 8 threads of the multithreaded apartment at once, as ThreadingModel
// Both allows: every call must give the digest it gives alone.
void SharedByThreads(double seconds) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMD5* md5 = Create<IMD5>(CLSID_MD5, IID_IMD5, "MD5 in the MTA");
  if (!md5) return CoUninitialize();

  constexpr int kThreads = 8;
  std::vector<std::vector<std::pair<BSTR, std::wstring>>> work(kThreads);  // text, its digest
  for (int t = 0; t < kThreads; ++t) {
    for (int length : {0, 3, 55, 56, 64, 100, 1000}) {
      BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
      for (int i = 0; i < length; ++i) text[i] = static_cast<wchar_t>(L'a' + (t * 7 + i) % 26);
      BSTR digest = nullptr;
      md5->DigestStrToHexStr(text, &digest);
      work[t].emplace_back(text, Take(digest));
    }
  }
  std::atomic<long> calls{0}, wrong{0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (std::size_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const auto& [text, expected] = work[t][i % work[t].size()];
        BSTR digest = nullptr;
        const HRESULT hr = md5->DigestStrToHexStr(text, &digest);
        if (hr != S_OK || Take(digest) != expected) ++wrong;
        ++calls;
      }
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("c++ client: %d threads, one object, %.0f s: %ld calls, %ld wrong\n", kThreads,
              seconds, calls.load(), wrong.load());
  Check("8 threads sharing one object", wrong == 0 && calls > 0);
  for (auto& texts : work) {
    for (auto& [text, digest] : texts) SysFreeString(text);
  }
  md5->Release();
  CoUninitialize();
}

// md5digest.Hasher through IHasher: a byte array as ADODB.Stream.Read returns one (a SAFEARRAY
// of VT_UI1) past the MD5 class's 32,767 bytes, whole and in pieces; 8 threads sharing one
// object. Digests are RFC 1321's (a million "a").
void HasherCalls() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IHasher* h = Create<IHasher>(CLSID_Hasher, IID_IHasher, "Hasher");
  if (!h) return CoUninitialize();
  constexpr wchar_t kMillion[] = L"7707D6AE4E027C70EEA2A935C2296F21";
  SAFEARRAYBOUND bound = {1000000, 0};
  VARIANT as = Holding(SafeArrayCreate(VT_UI1, 1, &bound), VT_UI1);
  void* data = nullptr;
  SafeArrayAccessData(V_ARRAY(&as), &data);
  std::memset(data, 'a', 1000000);
  SafeArrayUnaccessData(V_ARRAY(&as));
  BSTR out = nullptr;
  static constexpr wchar_t kCut[] = L"md5digest-component.dll\0.txt";
  BSTR cut = SysAllocStringLen(kCut, static_cast<UINT>(std::size(kCut) - 1));
  Check("Hasher: a file name holding a NUL", h->DigestFile(cut, &out) == Numbered(5) && !out);
  SysFreeString(cut);
  Check("DigestBytes of a million bytes",
        h->DigestBytes(as, &out) == S_OK && Take(out) == kMillion);
  VARIANT by_ref;
  VariantInit(&by_ref);
  V_VT(&by_ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&by_ref) = &as;
  Check("Update by reference", h->Update(by_ref) == S_OK);
  DOUBLE size = 0;
  Check("Size", h->get_Size(&size) == S_OK && size == 1000000);
  Check("HexDigest", h->get_HexDigest(&out) == S_OK && Take(out) == kMillion);
  VARIANT digest;
  VariantInit(&digest);
  Check("Digest is 16 bytes", h->get_Digest(&digest) == S_OK &&
                                  V_VT(&digest) == (VT_ARRAY | VT_UI1) &&
                                  V_ARRAY(&digest)->rgsabound[0].cElements == 16);
  VariantClear(&digest);
  const VARIANT omitted = Omitted();
  BSTR abc = SysAllocString(L"abc");
  Check("DigestText, encoding omitted",
        h->DigestText(abc, omitted, &out) == S_OK && Take(out) == kAbc);
  SysFreeString(abc);
  Check("null out-pointers",
        h->DigestBytes(as, nullptr) == E_POINTER && h->get_HexDigest(nullptr) == E_POINTER &&
            h->get_Size(nullptr) == E_POINTER && h->get_Digest(nullptr) == E_POINTER);
  VariantClear(&as);

  // 8 threads update one object with pieces of "a": whatever their order, a million of them
  // digest as RFC 1321 says, and no piece may be lost or torn.
  h->Reset();
  SAFEARRAYBOUND piece_bound = {1000, 0};
  VARIANT piece = Holding(SafeArrayCreate(VT_UI1, 1, &piece_bound), VT_UI1);
  SafeArrayAccessData(V_ARRAY(&piece), &data);
  std::memset(data, 'a', 1000);
  SafeArrayUnaccessData(V_ARRAY(&piece));
  std::vector<std::thread> threads;
  std::atomic<long> failed{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < 125; ++i) {
        if (h->Update(piece) != S_OK) ++failed;
        BSTR partial = nullptr;
        if (h->get_HexDigest(&partial) != S_OK) ++failed;  // reads while others write
        SysFreeString(partial);
      }
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  Check("8 threads sharing one hasher",
        failed == 0 && h->get_HexDigest(&out) == S_OK && Take(out) == kMillion);
  VariantClear(&piece);
  Check("last Release of the hasher", h->Release() == 0);
  CoUninitialize();
}

// A script object as JScript hands one to the server: a length and numbered members, found by
// name. A missing element (a hole, or a length that lies) has no name.
class ScriptArray final : public IDispatch {
 public:
  static constexpr int kHole = -1;
  ScriptArray(LONG length, std::vector<int> elements)
      : length_(length), elements_(std::move(elements)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = riid == IID_IUnknown || riid == IID_IDispatch ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the caller's stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID,
                                          DISPID* ids) override {
    const std::wstring name = names[0];
    if (name == L"length") return *ids = 0, S_OK;
    wchar_t* end = nullptr;
    const unsigned long index = std::wcstoul(name.c_str(), &end, 10);
    if (name.empty() || *end || index >= elements_.size() || elements_[index] == kHole) {
      return DISP_E_UNKNOWNNAME;
    }
    *ids = static_cast<DISPID>(index + 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (!result) return E_POINTER;
    V_VT(result) = VT_I4;
    V_I4(result) = id == 0 ? length_ : elements_[static_cast<std::size_t>(id - 1)];
    return S_OK;
  }

 private:
  LONG length_;
  std::vector<int> elements_;
};

// The most memory this process has held at once, in bytes.
std::size_t PeakMemory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
}

// Arguments a caller can build but no script should: array descriptors without data, script
// objects whose length lies, binary strings of an odd number of bytes, and the names of
// devices where a file's name belongs. Each fails at once with a numbered error and a
// description, or digests every byte it was given.
void HostileArguments(IMD5* md5) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IHasher* h = Create<IHasher>(CLSID_Hasher, IID_IHasher, "Hasher");
  if (!h) return CoUninitialize();
  BSTR out = nullptr;
  auto refused = [](HRESULT hr) {
    return (hr == E_INVALIDARG || hr == Numbered(13)) && !Description().empty();
  };

  // A descriptor of 16 elements whose data pointer is null.
  for (const VARTYPE vt : {VT_UI1, VT_I4, VT_VARIANT}) {
    SAFEARRAY* hollow = nullptr;
    SafeArrayAllocDescriptorEx(vt, 1, &hollow);
    hollow->rgsabound[0] = {16, 0};
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_ARRAY | vt;
    V_ARRAY(&v) = hollow;
    const std::string what = "16 elements of type " + std::to_string(vt) + " and no data";
    Check(what + ": DigestBytes", refused(h->DigestBytes(v, &out)) && !out);
    Check(what + ": Update", refused(h->Update(v)));
    md5->MD5Init();
    Check(what + ": MD5Update", refused(md5->MD5Update(16, v)));
    Check(what + ": MD5Transform", refused(md5->MD5Transform(v)));
    SafeArrayDestroyDescriptor(hollow);
  }

  // Script objects: elements are read as they come, so a length that lies fails at its first
  // missing element, as error 13, without memory for the length it claimed.
  struct ScriptCase {
    const char* what;
    LONG length;
    std::vector<int> elements;
  };
  constexpr int kHole = ScriptArray::kHole;
  ScriptArray abc_object(3, {97, 98, 99});
  VARIANT object;
  VariantInit(&object);
  V_VT(&object) = VT_DISPATCH;
  V_DISPATCH(&object) = &abc_object;
  Check("a script array", h->DigestBytes(object, &out) == S_OK && Take(out) == kAbc);
  const std::size_t peak = PeakMemory();
  for (const ScriptCase& c : {ScriptCase{"length 2147483647, 3 elements", 2147483647, {97, 98, 99}},
                              ScriptCase{"length 2147483647, none", 2147483647, {}},
                              ScriptCase{"a hole", 3, {97, kHole, 99}},
                              ScriptCase{"length 5, 3 elements", 5, {97, 98, 99}}}) {
    ScriptArray script(c.length, c.elements);
    V_DISPATCH(&object) = &script;
    Check(std::string(c.what) + ": DigestBytes",
          h->DigestBytes(object, &out) == Numbered(13) && !out &&
              Description().find(L"element") != std::wstring::npos);
    h->Reset();
    Check(std::string(c.what) + ": Update absorbs nothing", h->Update(object) == Numbered(13) &&
                                                                h->get_HexDigest(&out) == S_OK &&
                                                                Take(out) == kEmpty);
    md5->MD5Init();
    Check(std::string(c.what) + ": MD5Update", md5->MD5Update(4, object) == Numbered(13));
  }
  Check("no memory for a length that lies", PeakMemory() < peak + (64 << 20));

  // A binary string of three bytes: "utf-16le" hashes all three, other encodings refuse it.
  BSTR odd = SysAllocStringByteLen("abc", 3);
  BSTR even = SysAllocStringByteLen("abcd", 4);
  VARIANT encoding;
  VariantInit(&encoding);
  V_VT(&encoding) = VT_BSTR;
  V_BSTR(&encoding) = SysAllocString(L"utf-16le");
  VARIANT code_page;
  VariantInit(&code_page);
  V_VT(&code_page) = VT_I4;
  V_I4(&code_page) = 1200;
  const VARIANT omitted = Omitted();
  Check("3 bytes in utf-16le", h->DigestText(odd, encoding, &out) == S_OK && Take(out) == kAbc);
  Check("3 bytes in code page 1200",
        h->DigestText(odd, code_page, &out) == S_OK && Take(out) == kAbc);
  Check("4 bytes in utf-16le", h->DigestText(even, encoding, &out) == S_OK &&
                                   Take(out) == L"E2FC714C4727EE9395F324CD2E7F331F");
  Check("3 bytes in utf-8",
        h->DigestText(odd, omitted, &out) == Numbered(5) && !out && !Description().empty());
  h->Reset();
  Check("UpdateText of 3 bytes in utf-16le", h->UpdateText(odd, encoding) == S_OK &&
                                                 h->get_HexDigest(&out) == S_OK &&
                                                 Take(out) == kAbc);
  h->Reset();
  Check("UpdateText of 3 bytes in utf-8 absorbs nothing",
        h->UpdateText(odd, omitted) == Numbered(5) && h->get_HexDigest(&out) == S_OK &&
            Take(out) == kEmpty);
  Check("DigestStrToHexStr of 3 bytes",
        md5->DigestStrToHexStr(odd, &out) == Numbered(5) && !out && !Description().empty());
  SysFreeString(odd);
  SysFreeString(even);
  VariantClear(&encoding);

  // Devices, pipes and the console where a file's name belongs: refused by name before they
  // are opened (opening some may block), or once opened (Z:\dev\null, a Unix device through
  // wine's drive of the root folder).
  HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\md5digest-client", PIPE_ACCESS_OUTBOUND,
                                 PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  for (const wchar_t* name : {L"COM1",
                              L"AUX",
                              L"NUL",
                              L"CON",
                              L"PRN",
                              L"CONIN$",
                              L"conout$",
                              L"lpt1.txt",
                              L"Com9 .log",
                              L"aux:",
                              L"C:nul",
                              L"C:\\windows\\com1.log",
                              L"\\\\.\\NUL",
                              L"\\\\.\\COM1",
                              L"\\\\.\\C:",
                              L"\\\\?\\GLOBALROOT\\Device\\Null",
                              L"\\??\\C:\\windows\\win.ini",
                              L"//./pipe/md5digest-client",
                              L"\\\\.\\pipe\\md5digest-client",
                              L"Z:\\dev\\null"}) {
    BSTR device = SysAllocString(name);
    std::string what(name, name + std::wcslen(name));
    Check("Hasher.DigestFile(" + what + ")",
          h->DigestFile(device, &out) == Numbered(5) && !out && !Description().empty());
    Check("MD5.DigestFileToHexStr(" + what + ")",
          md5->DigestFileToHexStr(device, &out) == Numbered(5) && !out && !Description().empty());
    SysFreeString(device);
  }
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  // Names that only look like a device's are files; so are long names (\\?\C:\...).
  wchar_t full[MAX_PATH];
  GetFullPathNameW(L"com10.nul.txt", MAX_PATH, full, nullptr);
  HANDLE file = CreateFileW(full, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, "abc", 3, &written, nullptr);
  CloseHandle(file);
  for (const std::wstring& name : {std::wstring(full), L"\\\\?\\" + std::wstring(full)}) {
    BSTR text = SysAllocString(name.c_str());
    Check("a file named like a device in part",
          h->DigestFile(text, &out) == S_OK && Take(out) == kAbc &&
              md5->DigestFileToHexStr(text, &out) == S_OK && Take(out) == kAbc);
    SysFreeString(text);
  }
  DeleteFileW(full);
  // A folder is no file: Windows' own error, as the library read it.
  BSTR folder = SysAllocString(L"C:\\windows");
  Check("a folder", h->DigestFile(folder, &out) == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  SysFreeString(folder);

  h->Release();
  CoUninitialize();
}

// An object of each class created in the multithreaded apartment and called from a
// single-threaded one, through a proxy: that needs the interfaces' registration, which
// removing the server of the other bitness must leave in place.
int Marshal() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IHasher* h = Create<IHasher>(CLSID_Hasher, IID_IHasher, "Hasher");
  IMD5* md5 = Create<IMD5>(CLSID_MD5, IID_IMD5, "MD5");
  if (!h || !md5) return 1;
  IStream* hasher_stream = nullptr;
  IStream* md5_stream = nullptr;
  const HRESULT hr_hasher = CoMarshalInterThreadInterfaceInStream(IID_IHasher, h, &hasher_stream);
  const HRESULT hr_md5 = CoMarshalInterThreadInterfaceInStream(IID_IMD5, md5, &md5_stream);
  std::wstring hasher_digest, md5_digest;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IHasher* remote_hasher = nullptr;
    IMD5* remote_md5 = nullptr;
    BSTR abc = SysAllocString(L"abc");
    const VARIANT omitted = Omitted();
    BSTR out = nullptr;
    if (hasher_stream &&
        SUCCEEDED(CoGetInterfaceAndReleaseStream(hasher_stream, IID_IHasher,
                                                 reinterpret_cast<void**>(&remote_hasher)))) {
      if (remote_hasher->DigestText(abc, omitted, &out) == S_OK) hasher_digest = Take(out);
      remote_hasher->Release();
    }
    if (md5_stream && SUCCEEDED(CoGetInterfaceAndReleaseStream(
                          md5_stream, IID_IMD5, reinterpret_cast<void**>(&remote_md5)))) {
      if (remote_md5->DigestStrToHexStr(abc, &out) == S_OK) md5_digest = Take(out);
      remote_md5->Release();
    }
    SysFreeString(abc);
    CoUninitialize();
  }).join();
  h->Release();
  md5->Release();
  CoUninitialize();
  std::printf("marshalled: IHasher %08lx %s, IMD5 %08lx %s\n",
              static_cast<unsigned long>(hr_hasher), hasher_digest == kAbc ? "abc" : "wrong",
              static_cast<unsigned long>(hr_md5), md5_digest == kAbc ? "abc" : "wrong");
  return hasher_digest == kAbc && md5_digest == kAbc ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "marshal") == 0) return Marshal();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  using CanUnload = HRESULT(STDAPICALLTYPE*)();
  HMODULE dll = LoadLibraryW(L"md5digest-component.dll");
  // Through void (*)(): FARPROC's return type is not HRESULT's on 64-bit Windows.
  auto can_unload = dll ? reinterpret_cast<CanUnload>(
                              reinterpret_cast<void (*)()>(GetProcAddress(dll, "DllCanUnloadNow")))
                        : nullptr;
  Check("DllCanUnloadNow is exported", can_unload != nullptr);
  if (!can_unload) return 1;

  IMD5* md5 = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_MD5, nullptr, CLSCTX_INPROC_SERVER, IID_IMD5,
                                      reinterpret_cast<void**>(&md5));
  Check("CoCreateInstance", SUCCEEDED(hr) && md5);
  if (!md5) return 1;
  Check("an object is alive", can_unload() == S_FALSE);

  FriendlyCalls(md5);
  ArrayElements(md5);
  MalformedVariants(md5);
  NullsAndLengths(md5);
  Dispatch(md5);
  DispatchRefusesInterfaceIds(md5);
  std::thread(SharedByThreads, seconds).join();
  std::thread(HasherCalls).join();
  std::thread(HostileArguments, md5).join();

  // Reference counting.
  IDispatch* dispatch = nullptr;
  md5->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  Check("AddRef", md5->AddRef() == 3);  // md5, dispatch and this one
  Check("Release", md5->Release() == 2);
  if (dispatch) dispatch->Release();
  Check("last Release", md5->Release() == 0);
  Check("nothing alive", can_unload() == S_OK);

  CoUninitialize();
  if (failures == 0) std::printf("c++ client: all passed\n");
  return failures;
}
