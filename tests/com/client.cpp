// md5digest.MD5 from compiled C++: early binding through IMD5, late binding through
// IDispatch by name, reference counting and DllCanUnloadNow.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <initguid.h>  // the header's GUIDs are defined here

#include "md5digest_com.h"

namespace {

int failures = 0;

void Check(const char* what, bool ok) {
  if (!ok) {
    std::printf("FAILED %s\n", what);
    ++failures;
  }
}

std::wstring Take(BSTR b) {
  std::wstring s(b ? b : L"", b ? SysStringLen(b) : 0);
  SysFreeString(b);
  return s;
}

SAFEARRAY* Bytes(const char* text, LONG lower) {
  SAFEARRAYBOUND bound = {static_cast<ULONG>(std::strlen(text)), lower};
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
  void* data;
  SafeArrayAccessData(array, &data);
  std::memcpy(data, text, bound.cElements);
  SafeArrayUnaccessData(array);
  return array;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  using CanUnload = HRESULT(STDAPICALLTYPE*)();
  HMODULE dll = LoadLibraryW(L"md5digest-component.dll");
  // Through void (*)(), which GCC lets stand for any function type: FARPROC's return type
  // differs from HRESULT's on 64-bit Windows.
  auto can_unload = dll ? reinterpret_cast<CanUnload>(
                              reinterpret_cast<void (*)()>(GetProcAddress(dll, "DllCanUnloadNow")))
                        : nullptr;
  Check("DllCanUnloadNow is exported", can_unload != nullptr);
  if (!can_unload) return 1;

  IMD5* md5 = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_MD5, nullptr, CLSCTX_INPROC_SERVER, IID_IMD5,
                                reinterpret_cast<void**>(&md5));
  Check("CoCreateInstance", SUCCEEDED(hr) && md5);
  if (!md5) return 1;
  Check("an object is alive", can_unload() == S_FALSE);

  // Early binding.
  BSTR out = nullptr;
  BSTR abc = SysAllocString(L"abc");
  md5->DigestStrToHexStr(abc, &out);
  Check("DigestStrToHexStr", Take(out) == L"900150983CD24FB0D6963F7D28E17F72");
  md5->MD5Init();
  md5->get_RegisterB(&out);
  Check("RegisterB", Take(out) == L"-271733879");

  // A byte array with lower bound 1 is read from its first element.
  VARIANT bytes;
  VariantInit(&bytes);
  V_VT(&bytes) = VT_ARRAY | VT_UI1;
  V_ARRAY(&bytes) = Bytes("abc", 1);
  md5->MD5Init();
  Check("MD5Update", SUCCEEDED(md5->MD5Update(3, bytes)));
  md5->MD5Final();
  md5->GetValues(&out);
  Check("streamed digest", Take(out) == L"900150983CD24FB0D6963F7D28E17F72");

  // Errors come with their numbers and an IErrorInfo.
  md5->MD5Init();
  hr = md5->MD5Update(4, bytes);
  Check("error 9", hr == MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 9));
  IErrorInfo* info = nullptr;
  Check("error info", GetErrorInfo(0, &info) == S_OK && info);
  if (info) {
    BSTR text = nullptr;
    info->GetDescription(&text);
    Check("description names the index", Take(text).find(L"index 3") != std::wstring::npos);
    info->Release();
  }
  ISupportErrorInfo* support = nullptr;
  md5->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support));
  Check("ISupportErrorInfo", support && support->InterfaceSupportsErrorInfo(IID_IMD5) == S_OK);
  if (support) support->Release();
  VariantClear(&bytes);

  BSTR missing = SysAllocString(L"C:\\no such folder\\no such file");
  hr = md5->DigestFileToHexStr(missing, &out);
  Check("file error from Windows", hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
                                       hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  SysFreeString(missing);

  // Late binding by name.
  IDispatch* dispatch = nullptr;
  md5->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  LPOLESTR name = const_cast<LPOLESTR>(L"DigestStrToHexStr");
  DISPID id = 0;
  Check("GetIDsOfNames", dispatch && dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id) == S_OK);
  VARIANT arg, result;
  VariantInit(&arg);
  VariantInit(&result);
  V_VT(&arg) = VT_BSTR;
  V_BSTR(&arg) = SysAllocString(L"message digest");
  DISPPARAMS params = {&arg, nullptr, 1, 0};
  hr = dispatch
           ? dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr)
           : E_FAIL;
  Check("Invoke", SUCCEEDED(hr) && V_VT(&result) == VT_BSTR &&
                      std::wstring(V_BSTR(&result)) == L"F96B697D7CB7938D525A2F31AAF161D0");
  VariantClear(&arg);
  VariantClear(&result);
  EXCEPINFO exception = {};
  V_VT(&arg) = VT_BSTR;
  V_BSTR(&arg) = SysAllocString(std::wstring(32768, L'x').c_str());
  hr = dispatch ? dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception,
                                   nullptr)
                : E_FAIL;
  Check("Invoke reports the error",
        hr == DISP_E_EXCEPTION &&
            exception.scode == MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 6));
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  VariantClear(&arg);

  // Reference counting.
  Check("AddRef", md5->AddRef() == 3);  // md5, dispatch and this one
  Check("Release", md5->Release() == 2);
  if (dispatch) dispatch->Release();
  Check("last Release", md5->Release() == 0);
  SysFreeString(abc);
  Check("nothing alive", can_unload() == S_OK);

  CoUninitialize();
  if (failures == 0) std::printf("c++ client: all passed\n");
  return failures;
}
